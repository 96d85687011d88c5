#pragma once
// Print-run windows for tests: they record what the senders show and post,
// answer the next-file question from a script, and let the test press
// buttons by posting the users' messages to a sender.
//
// Threads: the windows and their host live on a runtime loop of their own,
// which plays the GUI thread, and take every request and message posted, as
// the program's windows do; the records are guarded and read from any
// thread. A ResultCollector stands for a result window on the test's own
// loop, for single-thread tests.

#include "platform/runtime/MessageLoop.h"
#include "platform/runtime/WorkerThread.h"
#include "print/PrintRecords.h"
#include "print/windows/PrintWindows.h"

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tsr::test {

// Takes the PrintResults posted to it; stands for the result window.
class ResultCollector {
public:
    explicit ResultCollector(MessageLoop& loop);
    ~ResultCollector();

    TargetHandle handle() const { return target_.handle(); }
    std::vector<PrintResult> results() const;
    std::vector<std::uint16_t> codes() const;
    std::optional<WParam> allDone() const; // the auto-close time of WM_PRN_ALL_DONE
    // Stops taking messages: posts fail from now on, as for a closed window.
    void Close();

private:
    void OnMessage(const Message& message);

    mutable std::mutex mutex_;
    std::vector<PrintResult> results_;
    std::optional<WParam> allDone_;
    MessageTarget target_;
};

struct SenderWindowRecord {
    TargetHandle sender;
    std::string printerText;
    bool visible = false;
    SenderText text = SenderText::PrinterBusy;
    std::vector<std::string>
        events; // "show communication-error", "show printer-busy", "hide", "ask", "gave up"
    int questions = 0;
    bool ended = false;
};

struct ProgressRecord {
    ProgressStart start;
    TargetHandle window;
    std::vector<Message> messages;
    bool ended = false;

    std::vector<Message> of(MessageId id) const;
};

class ScriptedPrintWindows final : public IPrintWindows {
public:
    ScriptedPrintWindows();
    ~ScriptedPrintWindows() override;

    TargetHandle handle() const override { return thread_.handle(); }
    // Returns once the windows have handled everything posted to them so
    // far; true when they handled anything since the last call (they may
    // have posted answers then).
    bool Settle();

    // A factory for the program's print run that lends these windows to
    // every run and keeps the kit it was given.
    PrintWindowsFactory Factory();
    std::optional<PrintWindowKit> kit() const;

    // Printer-error windows made from now on tell their senders that nobody
    // can answer them, and to give up after `after` (as the stand-ins do).
    void SetGiveUp(std::chrono::milliseconds after) {
        std::lock_guard lock(mutex_);
        giveUp_ = after;
    }

    // Answers to the next-file questions in order; without one queued the
    // question stays open until Answer().
    void QueueAnswers(std::vector<bool> answers);
    void Answer(std::size_t sender, bool yes);

    std::vector<SenderWindowRecord> senders() const;
    SenderWindowRecord sender(std::size_t index) const;
    std::vector<ProgressRecord> progress() const;
    ProgressRecord progressOf(std::size_t index) const;

    // Result window of the run.
    std::vector<PrintResult> results() const;
    std::optional<WParam> allDone() const;
    int resultWindowsStarted() const;

private:
    friend class ScriptedHost;
    friend class ScriptedWindow;

    mutable std::mutex mutex_;
    std::deque<bool> answers_;
    std::chrono::milliseconds giveUp_{0};
    std::vector<SenderWindowRecord> senders_;
    std::vector<ProgressRecord> progress_;
    std::vector<PrintResult> results_;
    std::optional<WParam> allDone_;
    int resultWindows_ = 0;
    std::optional<PrintWindowKit> kit_;
    std::uint64_t handled_ = 0;
    std::uint64_t settled_ = 0;
    CWindowHostThread thread_; // last: ends before the records go
};

} // namespace tsr::test
