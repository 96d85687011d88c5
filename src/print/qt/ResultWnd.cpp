#include "print/qt/ResultWnd.h"

#include "print/StandInWindows.h"
#include "qt/DialogFrame.h"
#include "qt/QtMessageTarget.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace tsr::ui {
namespace {

using qt::ControlKind;

constexpr int kList = 1082;
constexpr int kClose = 3;

constexpr qt::ControlTemplate kControls[] = {
    {kList, "IDC_LIST_RESULT", ControlKind::List, "", {7, 7, 386, 144}},
    {1047, "IDC_CHBOX_VIEW", ControlKind::CheckBox, "", {7, 158, 250, 10}},
    {kClose, "IDC_BTN_CLOSE", ControlKind::PushButton, "Close", {343, 156, 50, 14}},
};

constexpr qt::DialogTemplate kTemplate{
    keys::IDD_DLG_RESULT, "Results", {0, 0, 400, 178}, "Arial", 9, kControls};

class CResultWnd final : public qt::CDialogFrame, public IHostedWindow {
public:
    CResultWnd(TargetHandle run, DialogTexts texts)
        : CDialogFrame(kTemplate, texts), run_(run),
          target_([this](const Message& m) { OnMessage(m); }, this) {
        InsertColumns(*controlAs<QTreeWidget>(kList), texts, keys::IDC_LIST_RESULT_COLUMNS);
        connect(controlAs<QPushButton>(kClose), &QPushButton::clicked, this, &QDialog::close);
    }
    ~CResultWnd() override { FreeWindowMessages(target_.close()); }

    bool Announce() {
        if (!run_.post(WM_PRN_RESULT_READY, 0, target_.handle().toLParam())) {
            Close();
            return false;
        }
        show();
        return true;
    }
    bool finished() const override { return target_.isClosed(); }

protected:
    void done(int result) override {
        CDialogFrame::done(result);
        Close();
    }

private:
    void OnMessage(const Message& message) {
        if (message.id == WM_PRN_RESULT) {
            const auto result = TakeOwned<PrintResult>(message);
            new QTreeWidgetItem(controlAs<QTreeWidget>(kList),
                                {QString::fromStdString(ResultLine(*result))});
        } else if (message.id == WM_PRN_ALL_DONE && message.wParam > 0) {
            constexpr WParam kLongest = 24 * 3600;
            QTimer::singleShot(static_cast<int>(std::min(message.wParam, kLongest)) * 1000, this,
                               &QDialog::close);
        } else if (message.id == WM_PRN_CLOSE_WINDOW) {
            close();
        }
    }
    void Close() {
        hide();
        if (!target_.isClosed()) {
            FreeWindowMessages(target_.close());
            run_.post(WM_PRN_RESULT_CLOSED);
        }
    }

    TargetHandle run_;
    QtMessageTarget target_;
};

} // namespace

std::unique_ptr<IHostedWindow> OpenResultWindow(const PrintWindowKit& kit, TargetHandle run) {
    auto window = std::make_unique<CResultWnd>(
        run, DialogTexts(kit.languageFile, keys::IDD_DLG_RESULT.section));
    if (!window->Announce()) {
        return nullptr;
    }
    return window;
}

} // namespace tsr::ui
