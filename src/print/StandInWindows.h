#pragma once
// The windows of a print run for a program without its print windows, or
// without a display: the result window writes one readable line per result,
// the printer-error window writes its message when it would show, and the
// progress window only says that it is ready. The lines go to `write`
// (standard error in the program), one call per line, from several threads.
//
// Nobody can press Retry or Cancel here, so a printer-error window that stays
// up for `answerWait` answers Cancel by itself and says so: the sender's own
// retries run meanwhile, and a run against a printer that is off still ends.
// The wait runs on the sender loop's clock (virtual time in tests).

#include "print/PrintJob.h"
#include "print/PrintWindows.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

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

class CStandInPrintWindows final : public IPrintWindows {
public:
    CStandInPrintWindows(LineWriter write, Clock::Duration answerWait);

    std::unique_ptr<IResultWindow> StartResultWindow(std::int32_t autoClose) override;
    std::unique_ptr<ISenderWindow> CreateSenderWindow(MessageLoop& senderLoop,
                                                      const SenderWindowStart& start) override;
    std::unique_ptr<IProgressWindow> StartProgressWindow(MessageLoop& senderLoop,
                                                         const ProgressStart& start) override;

    // Results the result windows have written so far, and how many of them
    // were not "sent".
    int results() const { return results_; }
    int notSent() const { return notSent_; }

private:
    LineWriter write_;
    std::atomic<int> results_{0};
    std::atomic<int> notSent_{0};
    Clock::Duration answerWait_;
};

} // namespace tsr
