#pragma once
// The windows of a print run for a program without its print windows, or
// without a display: the result window writes one readable line per result,
// the printer-error window writes its message when it would show, and the
// progress window only says that it is ready. The lines go to `write`
// (standard error in the program), one call per line, from the windows'
// thread.
//
// Nobody can press Retry or Cancel here, so a printer-error window that stays
// up for `answerWait` answers Cancel by itself and says so: the sender's own
// retries run meanwhile, and a run against a printer that is off still ends.
// The wait runs on the windows' loop clock (virtual time in tests).

#include "print/PrintJob.h"
#include "print/PrintWindows.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tsr {

using LineWriter = std::function<void(std::string_view line)>;

// Writes each line to standard error, whole, control bytes escaped.
LineWriter StandardErrorLines();

// How long the stand-in printer-error window waits before it answers
// Cancel: two of the sender's retry periods, so a printer that comes back
// within that time is still printed on.
Clock::Duration StandInAnswerWait(std::uint32_t retrySeconds);

// "report.pdf on ZR520 (192.168.0.5), Lab: sent"
std::string ResultLine(const PrintResult& result);
std::string_view SenderTextLine(SenderText text);

// Counts what the stand-in result windows have written.
struct StandInTally {
    std::atomic<int> results{0};
    std::atomic<int> notSent{0};
};

// The stand-in windows' host, on the loop of the thread it is made on (that
// loop plays the GUI thread). The answer timer runs on that loop's clock.
class CStandInWindowHost final : public CWindowHostThread::Host {
public:
    CStandInWindowHost(MessageLoop& loop, LineWriter write, Clock::Duration answerWait,
                       StandInTally& tally);
    ~CStandInWindowHost() override;

    TargetHandle handle() const override { return target_.handle(); }

private:
    class Window;
    void OnMessage(const Message& message);

    MessageLoop& loop_;
    LineWriter write_;
    Clock::Duration answerWait_;
    StandInTally& tally_;
    std::vector<std::unique_ptr<Window>> windows_;
    MessageTarget target_;
};

// The stand-in windows of one run, on a thread of their own.
class CStandInPrintWindows final : public IPrintWindows {
public:
    CStandInPrintWindows(LineWriter write, Clock::Duration answerWait,
                         Clock& clock = Clock::steady());

    TargetHandle handle() const override { return thread_.handle(); }

    // Results the result windows have written so far, and how many of them
    // were not "sent".
    int results() const { return tally_.results; }
    int notSent() const { return tally_.notSent; }

private:
    StandInTally tally_;
    CWindowHostThread thread_;
};

} // namespace tsr
