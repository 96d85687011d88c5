#pragma once
// The program's print windows: the Qt form of the headless windows. One host
// per run lives on the GUI thread; it takes the run's and the senders'
// requests (PrintWindows.h), makes each window on the GUI thread (one per
// turn of the event loop, in the order asked) and keeps it until the window
// is finished or the run's windows go.
//
// A sender that has not reached its printer within kConnectingDelay gets its
// progress window early, saying it is connecting: the window becomes the
// sender's progress window when the sender asks for one, and goes when the
// sender shows its printer-error window instead.
//
// Threads: made, used and destroyed on the GUI thread; handle() is posted
// to from any thread.

#include "print/qt/HostedWindow.h"
#include "print/windows/PrintWindows.h"
#include "qt/QtMessageTarget.h"

#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

namespace tsr::ui {

class CProgressWnd;

class CQtPrintWindows final : public IPrintWindows {
public:
    static constexpr std::chrono::milliseconds kConnectingDelay{700};

    explicit CQtPrintWindows(PrintWindowKit kit);
    ~CQtPrintWindows() override;

    TargetHandle handle() const override { return host_.handle(); }

private:
    // A sender that has not asked for its progress window yet.
    struct Connecting {
        SenderWindowStart start;
        CProgressWnd* window = nullptr; // shown after the delay; owned by windows_
    };

    void OnMessage(const Message& message);
    void OpenNext();
    void Open(const Message& message);
    void ShowConnecting(TargetHandle sender);
    std::unique_ptr<IHostedWindow> OpenProgress(const ProgressStart& start);
    void EndConnecting(TargetHandle sender);

    PrintWindowKit kit_;
    std::vector<std::unique_ptr<IHostedWindow>> windows_;
    std::vector<Connecting> connecting_;
    std::deque<Message> pending_; // windows asked for, not made yet
    QtMessageTarget host_;
    QTimer opening_; // makes the next pending window
};

// The factory for CEnginePrintRun: Qt windows for every run.
PrintWindowsFactory QtPrintWindowsFactory();

} // namespace tsr::ui
