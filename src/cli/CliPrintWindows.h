#pragma once
// The windows of a print run for `tessera`: the headless windows, reporting
// on the terminal. Every PrintResult is kept for the caller; each progress
// window is a bar (when standard error is a terminal); a printer-error
// window says what is wrong, and answers Cancel after `answerWait` as the
// headless program does. An `interrupt` cancels the run as a user would.
//
// Threads: the report is told on the windows' own thread; results() is read
// after the run has ended.

#include "print/PrintRecords.h"
#include "print/windows/HeadlessWindows.h"
#include "print/windows/PrintWindows.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tsr::cli {

// "ZR520 (10.0.0.5)  report.pdf  [#######-------]  50%", at most `width`
// bytes (whole UTF-8 sequences).
std::string ProgressBarLine(const ProgressState& bar, std::size_t width);

// Writes text to the terminal (standard error in the program).
using TerminalWriter = std::function<void(std::string_view text)>;

// The bars of a run, redrawn in place below the last line written.
class ProgressBoard {
public:
    // `bars` false: no bars, notes are plain lines. `width` in columns.
    ProgressBoard(bool bars, std::size_t width, TerminalWriter write);

    void Update(std::int32_t slot, const ProgressState& bar);
    // A line above the bars.
    void Note(std::string_view line);
    // The bars' final state stays on the screen.
    void Close();

private:
    void Erase();
    void Draw();

    bool bars_;
    std::size_t width_;
    TerminalWriter write_;
    std::vector<ProgressState> states_; // by slot
    std::size_t drawn_ = 0;             // lines of bars on the screen
    std::chrono::steady_clock::time_point lastDraw_{};
};

class CCliPrintWindows final : public IPrintWindows {
public:
    CCliPrintWindows(std::unique_ptr<ProgressBoard> board, Clock::Duration answerWait,
                     const std::atomic<bool>* interrupt = nullptr);

    TargetHandle handle() const override { return windows_.handle(); }
    // Every result so far, in arrival order.
    std::vector<PrintResult> results() const;

private:
    class Report final : public HeadlessReport {
    public:
        explicit Report(std::unique_ptr<ProgressBoard> board) : board_(std::move(board)) {}
        void Result(const PrintResult& result) override;
        void RunEnded() override { board_->Close(); }
        void PrinterWaiting(const std::string& printer, SenderText text,
                            Clock::Duration wait) override;
        void PrinterGivenUp(const std::string& printer) override;
        void Progress(std::int32_t slot, const ProgressState& state) override;
        void Interrupted() override { board_->Note("interrupted: cancelling"); }
        std::vector<PrintResult> results() const;

    private:
        std::unique_ptr<ProgressBoard> board_;
        mutable std::mutex mutex_;
        std::vector<PrintResult> results_;
    };
    Report report_;
    CHeadlessPrintWindows windows_;
};

} // namespace tsr::cli
