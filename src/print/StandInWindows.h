#pragma once
// The windows of a print run for a program without its print windows: the
// result window writes one readable line per result, the printer-error
// window writes its message when it would show, and the progress window
// only says that it is ready. The lines go to `write` (standard error in
// the program), one call per line, from several threads.

#include "print/PrintJob.h"
#include "print/PrintWindows.h"

#include <functional>
#include <string>
#include <string_view>

namespace tsr {

using LineWriter = std::function<void(std::string_view line)>;

// Writes each line to standard error, whole.
LineWriter StandardErrorLines();

// "report.pdf on ZR520 (192.168.0.5), Lab: sent"
std::string ResultLine(const PrintResult& result);
std::string_view SenderTextLine(SenderText text);

class CStandInPrintWindows final : public IPrintWindows {
public:
    explicit CStandInPrintWindows(LineWriter write);

    std::unique_ptr<IResultWindow> StartResultWindow(std::int32_t autoClose) override;
    std::unique_ptr<ISenderWindow> CreateSenderWindow(MessageLoop& senderLoop,
                                                      const SenderWindowStart& start) override;
    std::unique_ptr<IProgressWindow> StartProgressWindow(MessageLoop& senderLoop,
                                                         const ProgressStart& start) override;

private:
    LineWriter write_;
};

} // namespace tsr
