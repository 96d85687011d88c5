/*
 * Turns the sender's messages into changes of a dialog and the user's clicks and keys into posts
 * back. The constructor readies texts and buttons while the window is hidden; Announce then gives
 * the sender the handle whose messages reach OnMessage. A refused post in Announce, Retry or
 * CancelRest means the sender is gone and leads to Close. Hiding is not closing: a hidden window
 * can be shown again, but one whose target_ is closed is finished.
 */
#include "print/qt/PrinterErrorWnd.h"

#include "app/MessageBox.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace tsr::ui {
namespace {

using qt::ControlKind;

constexpr qt::ControlTemplate kControls[] = {
    {CPrinterErrorWnd::kPrinterLabel, ControlKind::Label, "Printer: %s", {10, 7, 220, 26}},
    {CPrinterErrorWnd::kMessageLabel, ControlKind::Label, "", {10, 37, 220, 36}},
    {CPrinterErrorWnd::kRetry, ControlKind::PushButton, "&Retry", {62, 80, 50, 14}},
    {CPrinterErrorWnd::kCancel, ControlKind::PushButton, "Cancel", {128, 80, 50, 14}},
};

constexpr qt::DialogTemplate kTemplate{
    keys::IDD_PRINT_EXE, "Printer Error", {0, 0, 240, 101}, "Arial", 9, kControls};

} // namespace

// target_ is the last member declared, so the members that OnMessage touches exist before a
// message can reach it.
CPrinterErrorWnd::CPrinterErrorWnd(const SenderWindowStart& start, DialogTexts texts)
    : CDialogFrame(kTemplate, texts), sender_(start.sender),
      target_([this](const Message& m) { OnMessage(m); }, this) {
    setFixedSize(size());
    auto* printerLabel = controlAs<QLabel>(kPrinterLabel);
    printerLabel->setText(
        qt::FormatWithText(printerLabel->text(), QString::fromStdString(start.printerText)));
    // The texts are copied into members because the reader is not kept after construction.
    communicationError_ = qt::WidgetText(texts.Message(keys::IDS_COMMUNICATION_ERROR));
    printerBusy_ = qt::WidgetText(texts.Message(keys::IDS_PRINTER_BUSY));
    nextFileQuestion_ = qt::WidgetText(texts.Message(keys::IDS_NEXT_FILE_PRINT));
    appTitle_ = qt::WidgetText(texts.Message(keys::IDS_APP_TITLE));
    if (appTitle_.isEmpty()) {
        appTitle_ = QStringLiteral("Message");
    }
    // Enter cancels, as Esc does: no button is the default.
    for (int id : {kRetry, kCancel}) {
        // Push buttons in a dialog are auto-default unless told otherwise: with the focus on
        // Retry, Enter would click it and not reach keyPressEvent.
        controlAs<QPushButton>(id)->setAutoDefault(false);
    }
    connect(controlAs<QPushButton>(kRetry), &QPushButton::clicked, this, &CPrinterErrorWnd::Retry);
    connect(controlAs<QPushButton>(kCancel), &QPushButton::clicked, this,
            &CPrinterErrorWnd::CancelRest);
}

CPrinterErrorWnd::~CPrinterErrorWnd() {
    // After Close() this is the second close() of the same target, so close() has to bear
    // repeating.
    FreeWindowMessages(target_.close());
}

bool CPrinterErrorWnd::Announce() {
    if (!sender_.post(WM_PRN_SENDER_WINDOW_READY, 0, target_.handle().toLParam())) {
        Close();
        return false;
    }
    return true;
}

void CPrinterErrorWnd::OnMessage(const Message& message) {
    switch (message.id) {
    case WM_PRN_SENDER_TEXT:
        // A value other than CommunicationError counts as PrinterBusy, so text_ holds one of the
        // two texts there are.
        text_ = static_cast<SenderText>(message.wParam) == SenderText::CommunicationError
                    ? SenderText::CommunicationError
                    : SenderText::PrinterBusy;
        // While hidden, the choice just waits in text_ until WM_PRN_SENDER_SHOW puts it on the
        // label.
        if (isVisible()) {
            ShowMessage();
        }
        break;
    case WM_PRN_SENDER_SHOW:
        ShowMessage();
        show();
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
            raise(); // drawn off screen there is no stacking to change
        }
        activateWindow();
        // Space therefore retries, while Enter still cancels through keyPressEvent.
        controlAs<QPushButton>(kRetry)->setFocus();
        emit shown();
        break;
    case WM_PRN_SENDER_HIDE:
        hide();
        break;
    case WM_PRN_ASK_NEXT_FILE:
        AskNextFile();
        break;
    case WM_PRN_CLOSE_WINDOW:
        Close();
        break;
    default:
        break;
    }
}

void CPrinterErrorWnd::ShowMessage() {
    SetControlText(kMessageLabel,
                   text_ == SenderText::CommunicationError ? communicationError_ : printerBusy_);
}

void CPrinterErrorWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        CancelRest();
        return;
    }
    CDialogFrame::keyPressEvent(event);
}

// The base reject() is left out on purpose of reuse: the dialog is hidden, not ended, and the
// sender may show it again.
void CPrinterErrorWnd::reject() {
    CancelRest();
}

void CPrinterErrorWnd::Retry() {
    if (!sender_.post(WM_PRN_RETRY)) {
        Close();
    }
}

void CPrinterErrorWnd::CancelRest() {
    hide();
    if (!sender_.post(WM_PRN_CANCEL_REST)) {
        Close();
    }
}

void CPrinterErrorWnd::AskNextFile() {
    // A close message handled while the question is up closes target_; asking_ keeps finished()
    // false until then, so the window is not taken for done while this method still needs its
    // members.
    asking_ = true;
    const MessageBox::Answer answer =
        MessageBox::Show(nextFileQuestion_.toStdString(), appTitle_.toStdString(),
                         MessageBox::Icon::Question, MessageBox::Buttons::YesNo);
    asking_ = false;
    // An answer other than Yes is sent as 0.
    sender_.post(WM_PRN_NEXT_FILE_ANSWER, answer == MessageBox::Answer::Yes ? 1 : 0);
}

void CPrinterErrorWnd::Close() {
    hide();
    FreeWindowMessages(target_.close());
}

std::unique_ptr<IHostedWindow> OpenPrinterErrorWindow(const PrintWindowKit& kit,
                                                      const SenderWindowStart& start) {
    auto window = std::make_unique<CPrinterErrorWnd>(
        start, DialogTexts(kit.languageFile, keys::IDD_PRINT_EXE.section));
    if (!window->Announce()) {
        return nullptr;
    }
    // Still hidden here; showing it is left to WM_PRN_SENDER_SHOW.
    return window;
}

} // namespace tsr::ui
