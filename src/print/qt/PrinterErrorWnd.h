#pragma once
// The printer-error window of one sender: hidden while printing goes well,
// shown when the sender says so (WM_PRN_SENDER_SHOW) with the message the
// sender chose (communication error or printer busy) under the printer's
// name. Retry posts WM_PRN_RETRY to the sender; Cancel, Enter, Esc and the
// close command post WM_PRN_CANCEL_REST and hide the window. The sender's
// next-file question is a Yes/No message box (MessageBox, with its test
// seam), answered with WM_PRN_NEXT_FILE_ANSWER.
//
// It talks to its sender only by posted messages and closes for good on
// WM_PRN_CLOSE_WINDOW, or when its sender is gone.
//
// Threads: GUI thread only.

#include "print/qt/HostedWindow.h"
#include "print/windows/PrintWindows.h"
#include "qt/DialogFrame.h"
#include "qt/QtMessageTarget.h"

#include <memory>

namespace tsr::ui {

class CPrinterErrorWnd final : public qt::CDialogFrame, public IHostedWindow {
    Q_OBJECT
public:
    // The control ids, from the control list of keys::IDD_PRINT_EXE.
    enum Id : int { TSR_IDD_PRINT_EXE_CONTROLS(TSR_CONTROL_ID) };

    // `texts`: the reader on the window's section of the language file.
    CPrinterErrorWnd(const SenderWindowStart& start, DialogTexts texts);
    ~CPrinterErrorWnd() override;

    TargetHandle handle() const { return target_.handle(); }
    // Posts WM_PRN_SENDER_WINDOW_READY; false (and closed) when the sender is gone.
    bool Announce();
    bool finished() const override { return target_.isClosed() && !asking_; }

signals:
    // The sender has shown the window: it could not reach its printer.
    void shown();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override; // Esc and the close command

private:
    void OnMessage(const Message& message);
    void ShowMessage();
    void Retry();
    void CancelRest();
    void AskNextFile();
    void Close();

    TargetHandle sender_;
    SenderText text_ = SenderText::PrinterBusy;
    QString communicationError_;
    QString printerBusy_;
    QString nextFileQuestion_;
    QString appTitle_;
    bool asking_ = false;
    QtMessageTarget target_;
};

// Makes and announces the window; nothing when the sender is gone.
std::unique_ptr<IHostedWindow> OpenPrinterErrorWindow(const PrintWindowKit& kit,
                                                      const SenderWindowStart& start);

} // namespace tsr::ui
