#pragma once
// The program's print windows: the Qt form of the stand-in windows. One host
// per run lives on the GUI thread; it takes the run's and the senders'
// requests (PrintWindows.h), makes each window on the GUI thread and keeps
// it until the window is finished or the run's windows go.
//
// Threads: made, used and destroyed on the GUI thread; handle() is posted
// to from any thread.

#include "print/PrintWindows.h"
#include "print/qt/HostedWindow.h"
#include "qt/QtMessageTarget.h"

#include <memory>
#include <vector>

namespace tsr::ui {

class CQtPrintWindows final : public IPrintWindows {
public:
    explicit CQtPrintWindows(PrintWindowKit kit);
    ~CQtPrintWindows() override;

    TargetHandle handle() const override { return host_.handle(); }

private:
    void OnMessage(const Message& message);

    PrintWindowKit kit_;
    std::vector<std::unique_ptr<IHostedWindow>> windows_;
    QtMessageTarget host_;
};

// The factory for CEnginePrintRun: Qt windows for every run.
PrintWindowsFactory QtPrintWindowsFactory();

} // namespace tsr::ui
