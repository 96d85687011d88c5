#pragma once
// The windows of a print run for `tessera`: nothing is shown as a window.
// The result window keeps every PrintResult for the caller; each progress
// window is a bar on the terminal (when standard error is one); a
// printer-error window says what is wrong on standard error and, since
// nobody can press Retry, answers Cancel after `answerWait` as the headless
// program does (the sender's own retries run meanwhile).
//
// When `interrupt` turns true (a signal handler sets it), the run is
// cancelled as a user would cancel it: each job in progress is aborted (the
// printer drops it) and no further file is sent.
//
// Threads: the windows live on a runtime loop of their own
// (CWindowHostThread); results() is read after the run has ended.

#include "print/PrintJob.h"
#include "print/PrintWindows.h"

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

// One printer's bar.
struct BarState {
    std::string printer;
    std::string file; // the file being sent (its name)
    std::uint64_t sent = 0;
    std::uint64_t total = 0;
    enum class End { Running, Finished, Cancelled } end = End::Running;
};

// "ZR520 (10.0.0.5)  report.pdf  [#######-------]  50%", at most `width`
// bytes (whole UTF-8 sequences).
std::string ProgressBarLine(const BarState& bar, std::size_t width);

// Writes text to the terminal (standard error in the program).
using TerminalWriter = std::function<void(std::string_view text)>;

// The bars of a run, redrawn in place below the last line written.
class ProgressBoard {
public:
    // `bars` false: no bars, notes are plain lines. `width` in columns.
    ProgressBoard(bool bars, std::size_t width, TerminalWriter write);

    void Update(std::int32_t slot, const BarState& bar);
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
    std::vector<BarState> states_; // by slot
    std::size_t drawn_ = 0;        // lines of bars on the screen
    std::chrono::steady_clock::time_point lastDraw_{};
};

class CCliPrintWindows final : public IPrintWindows {
public:
    CCliPrintWindows(std::unique_ptr<ProgressBoard> board, Clock::Duration answerWait,
                     const std::atomic<bool>* interrupt = nullptr);
    ~CCliPrintWindows() override;

    TargetHandle handle() const override { return thread_.handle(); }
    // Every result so far, in arrival order.
    std::vector<PrintResult> results() const;

private:
    class Host;
    struct Shared {
        mutable std::mutex mutex;
        std::vector<PrintResult> results;
    };
    std::unique_ptr<ProgressBoard> board_;
    Clock::Duration answerWait_;
    const std::atomic<bool>* interrupt_;
    Shared shared_;
    CWindowHostThread thread_;
};

} // namespace tsr::cli
