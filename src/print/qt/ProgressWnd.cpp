#include "print/qt/ProgressWnd.h"

#include "qt/DialogFrame.h"
#include "qt/QtMessageTarget.h"

#include <QLabel>
#include <QProgressBar>

namespace tsr::ui {
namespace {

using qt::ControlKind;

constexpr int kPrinterLabel = 1010;
constexpr int kProgress = 1054;

constexpr qt::ControlTemplate kControls[] = {
    {1084, "IDC_STC_FILE_IMG", ControlKind::Picture, "", {8, 8, 32, 32}},
    {kPrinterLabel, "IDC_LAB_PRINTER_NAME", ControlKind::Label, "", {46, 8, 196, 18}},
    {1052, "IDC_LAB_FILENAME", ControlKind::Label, "", {46, 28, 196, 10}},
    {kProgress, "IDC_PROGRESS", ControlKind::Progress, "", {46, 42, 196, 10}},
    {1079, "IDC_BTN_CANCEL", ControlKind::PushButton, "Cancel", {192, 58, 50, 14}},
    {3, "IDC_BTN_CLOSE", ControlKind::PushButton, "Close", {192, 58, 50, 14}, false},
    {1047, "IDC_CHBOX_VIEW", ControlKind::CheckBox, "", {8, 60, 100, 10}, false},
};

constexpr qt::DialogTemplate kTemplate{keys::IDD_PROGRESS, "Printing", {0, 0, 250, 78}, "Arial", 9,
                                       kControls};

class CProgressWnd final : public qt::CDialogFrame, public IHostedWindow {
public:
    CProgressWnd(const ProgressStart& start, DialogTexts texts)
        : CDialogFrame(kTemplate, texts), sender_(start.sender),
          target_([this](const Message& m) { OnMessage(m); }, this) {
        controlAs<QLabel>(kPrinterLabel)
            ->setText(qt::FormatWithText(qt::WidgetText(texts.Message(keys::IDS_LAB_PRINTER_NAME)),
                                         QString::fromStdString(start.printerText)));
    }
    ~CProgressWnd() override { FreeWindowMessages(target_.close()); }

    bool Announce() {
        if (!sender_.post(WM_PRN_PROGRESS_READY, 0, target_.handle().toLParam())) {
            Close();
            return false;
        }
        show();
        return true;
    }
    bool finished() const override { return target_.isClosed(); }

private:
    void OnMessage(const Message& message) {
        if (message.id == WM_PRN_PROGRESS && message.wParam > 0) {
            const auto sent = static_cast<unsigned long long>(message.lParam);
            controlAs<QProgressBar>(kProgress)->setValue(
                static_cast<int>(std::min<unsigned long long>(100, sent * 100 / message.wParam)));
        } else if (message.id == WM_PRN_FINISHED || message.id == WM_PRN_CANCEL) {
            Close();
        }
    }
    void Close() {
        hide();
        FreeWindowMessages(target_.close());
    }

    TargetHandle sender_;
    QtMessageTarget target_;
};

} // namespace

std::unique_ptr<IHostedWindow> OpenProgressWindow(const PrintWindowKit& kit,
                                                  const ProgressStart& start) {
    auto window = std::make_unique<CProgressWnd>(
        start, DialogTexts(kit.languageFile, keys::IDD_PROGRESS.section));
    if (!window->Announce()) {
        return nullptr;
    }
    return window;
}

} // namespace tsr::ui
