#pragma once
// The windows of a print run for a program without its print windows, or
// without a display, or for the command line: nothing is shown as a window.
// What the windows learn goes to a HeadlessReport on the windows' thread: the
// results, a printer-error window that would show, each progress window's
// state. CHeadlessLines reports as readable lines (standard error in the
// program).
//
// Nobody can press Retry or Cancel here, so each printer-error window tells
// its sender so, with `answerWait`: a fault that lasts that long makes the
// sender give up by itself (its own retries run meanwhile, and a run against
// a printer that is off still ends); the window says when it shows and when
// the sender gave up.
//
// When `interrupt` turns true (a signal handler sets it), the run is
// cancelled as a user would cancel it: each job in progress is aborted
// through its progress window (the printer drops it), a wait for a printer
// is cancelled, and no further file is sent.

#include "print/PrintRecords.h"
#include "print/windows/PrintWindows.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tsr {

using LineWriter = std::function<void(std::string_view line)>;

// Writes each line to standard error, whole, control bytes escaped.
LineWriter StandardErrorLines();

// How long a fault may last where nobody can answer: two of the sender's
// retry periods, so a printer that comes back within that time is still
// printed on.
Clock::Duration HeadlessAnswerWait(std::uint32_t retrySeconds);

// "report.pdf on ZR520 (192.168.0.5), Lab: sent"
std::string ResultLine(const PrintResult& result);
std::string_view SenderTextLine(SenderText text);
// "" for no note.
std::string_view ResultNoteLine(ResultNote note);

// One progress window's state.
struct ProgressState {
    std::string printer; // on one line
    std::string file;    // the file being sent (its name)
    std::uint64_t sent = 0;
    std::uint64_t total = 0;
    enum class End { Running, Finished, Cancelled } end = End::Running;
};

// What the headless windows learn, told on their thread. `printer` is the
// printer's text on one line.
class HeadlessReport {
public:
    virtual ~HeadlessReport() = default;
    virtual void Result(const PrintResult& result) = 0;
    // The result window has closed: the run is over.
    virtual void RunEnded() {}
    // A printer-error window would show now; its sender gives up after `wait`.
    virtual void PrinterWaiting(const std::string& printer, SenderText text,
                                Clock::Duration wait) = 0;
    // ... and it has given up.
    virtual void PrinterGivenUp(const std::string& printer) = 0;
    // `slot`: the sender's ordinal.
    virtual void Progress(std::int32_t /*slot*/, const ProgressState& /*state*/) {}
    // The interrupt was seen; the run is being cancelled.
    virtual void Interrupted() {}
};

// Reports as lines: one per result and one for each printer-error window
// that shows or gives up; counts the results.
class CHeadlessLines final : public HeadlessReport {
public:
    explicit CHeadlessLines(LineWriter write) : write_(std::move(write)) {}

    void Result(const PrintResult& result) override;
    void PrinterWaiting(const std::string& printer, SenderText text, Clock::Duration wait) override;
    void PrinterGivenUp(const std::string& printer) override;

    // Results written so far, and how many of them were not "sent".
    int results() const { return results_; }
    int notSent() const { return notSent_; }

private:
    LineWriter write_;
    std::atomic<int> results_{0};
    std::atomic<int> notSent_{0};
};

// The headless windows' host, on the loop of the thread it is made on (that
// loop plays the GUI thread). The answer timer runs on that loop's clock.
class CHeadlessWindowHost final : public CWindowHostThread::Host {
public:
    CHeadlessWindowHost(MessageLoop& loop, HeadlessReport& report, Clock::Duration answerWait,
                        const std::atomic<bool>* interrupt = nullptr);
    ~CHeadlessWindowHost() override;

    TargetHandle handle() const override { return target_.handle(); }

private:
    class Window;
    void OnMessage(const Message& message);

    MessageLoop& loop_;
    HeadlessReport& report_;
    Clock::Duration answerWait_;
    const std::atomic<bool>* interrupt_;
    bool interrupted_ = false;
    std::vector<std::unique_ptr<Window>> windows_;
    MessageTarget target_;
};

// The headless windows of one run, on a thread of their own, reporting to
// `report` (which outlives them).
class CHeadlessPrintWindows final : public IPrintWindows {
public:
    CHeadlessPrintWindows(HeadlessReport& report, Clock::Duration answerWait,
                          const std::atomic<bool>* interrupt = nullptr,
                          Clock& clock = Clock::steady());

    TargetHandle handle() const override { return thread_.handle(); }

private:
    CWindowHostThread thread_;
};

} // namespace tsr
