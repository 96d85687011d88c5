/*
 * Renders a print run on a terminal: progress states become one-row text bars that are redrawn in
 * place, and messages are written above them. Calls to the report go to the board, which remembers
 * the latest state per slot and how many rows it has on the screen. Each write erases those rows
 * before drawing again, so the row count must stay exact. Print results take a separate path into
 * a list guarded by a mutex.
 */
#include "cli/CliPrintWindows.h"

#include "platform/PrintableText.h"
#include "platform/Utf8.h"

#include <algorithm>

namespace tsr::cli {
namespace {

constexpr std::size_t kBarCells = 20;
constexpr auto kRedrawPause = std::chrono::milliseconds(100);

// A newline left in a name would split a bar over two rows and spoil the row count that Erase
// moves up by.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return EscapeControl(text);
}

} // namespace

std::string ProgressBarLine(const ProgressState& bar, std::size_t width) {
    std::string state;
    switch (bar.end) {
    case ProgressState::End::Finished:
        state = "done";
        break;
    case ProgressState::End::Cancelled:
        state = "cancelled";
        break;
    case ProgressState::End::Running: {
        // Nothing known yet counts as nothing sent.
        const std::uint64_t total = std::max<std::uint64_t>(bar.total, 1);
        const std::uint64_t sent = bar.total == 0 ? 0 : std::min(bar.sent, total);
        // Integer division rounds down, so 1 of 3 bytes gives 6 cells and 33%, and the bar is full
        // only when sent equals total.
        const auto cells = static_cast<std::size_t>(sent * kBarCells / total);
        state = "[" + std::string(cells, '#') + std::string(kBarCells - cells, '-') + "] " +
                std::to_string(sent * 100 / total) + "%";
        break;
    }
    }
    std::string line = OneLine(bar.printer) + "  " + OneLine(bar.file);
    // The state stays whole; the names give way.
    const std::size_t room = width > state.size() + 2 ? width - state.size() - 2 : 0;
    line = std::string(Utf8Prefix(line, room));
    return line + "  " + state;
}

// The floor of 40 keeps some room for names: Draw passes 39, and a 100% state of 27 bytes plus the
// gap leaves 10.
ProgressBoard::ProgressBoard(bool bars, std::size_t width, TerminalWriter write)
    : bars_(bars), width_(std::max<std::size_t>(width, 40)), write_(std::move(write)) {}

void ProgressBoard::Update(std::int32_t slot, const ProgressState& bar) {
    if (!bars_ || slot < 0 || slot >= MAX_PRINTERS) {
        return;
    }
    const auto index = static_cast<std::size_t>(slot);
    if (states_.size() <= index) {
        states_.resize(index + 1);
    }
    // Stored even when the pause below skips the redraw, so the next draw or Close shows it.
    states_[index] = bar;
    const auto now = std::chrono::steady_clock::now();
    if (bar.end != ProgressState::End::Running || now - lastDraw_ >= kRedrawPause) {
        lastDraw_ = now;
        Erase();
        Draw();
    }
}

void ProgressBoard::Note(std::string_view line) {
    Erase();
    write_(EscapeControl(line) + "\n");
    Draw();
}

void ProgressBoard::Close() {
    if (bars_ && drawn_ > 0) {
        Erase();
        Draw();
    }
    // With no rows counted and bars off, later notes print below the final bars without erasing
    // them.
    drawn_ = 0;
    bars_ = false;
}

void ProgressBoard::Erase() {
    // A count of zero would still move the cursor up one row on common terminals.
    if (drawn_ > 0) {
        // Up to the first bar's line, then clear to the end of the screen.
        write_("\x1B[" + std::to_string(drawn_) + "A\r\x1B[J");
        drawn_ = 0;
    }
}

void ProgressBoard::Draw() {
    if (!bars_) {
        return;
    }
    std::string text;
    for (const ProgressState& bar : states_) {
        // One column short of the width: a full line would wrap on some terminals.
        text += ProgressBarLine(bar, width_ - 1) + "\n";
    }
    drawn_ = states_.size();
    write_(text);
}

void CCliPrintWindows::Report::Result(const PrintResult& result) {
    std::lock_guard lock(mutex_);
    results_.push_back(result);
}

void CCliPrintWindows::Report::PrinterWaiting(const std::string& printer, SenderText text,
                                              Clock::Duration wait) {
    // Rounded up, so 4.2 s reads as 5 and a wait with time left is not shown as 0.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    board_->Note(printer + ": " + std::string(SenderTextLine(text)) + "; giving up in " +
                 std::to_string(seconds) + " s");
}

void CCliPrintWindows::Report::PrinterGivenUp(const std::string& printer) {
    board_->Note(printer + ": no answer from the printer; cancelled");
}

void CCliPrintWindows::Report::Progress(std::int32_t slot, const ProgressState& state) {
    board_->Update(slot, state);
}

std::vector<PrintResult> CCliPrintWindows::Report::results() const {
    std::lock_guard lock(mutex_);
    return results_;
}

CCliPrintWindows::CCliPrintWindows(std::unique_ptr<ProgressBoard> board, Clock::Duration answerWait,
                                   const std::atomic<bool>* interrupt)
    : report_(std::move(board)), windows_(report_, answerWait, interrupt) {}

std::vector<PrintResult> CCliPrintWindows::results() const {
    return report_.results();
}

} // namespace tsr::cli
