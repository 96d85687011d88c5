#pragma once
// The progress window of one sender: the printer, the file in hand, a bar
// and a small animation, Cancel while the files go out and Close at the end.
// Several senders' windows tile the work area from its bottom-left corner.
//
// It talks to its sender by posted messages only (PrintWindows.h): it
// announces itself with WM_PRN_PROGRESS_READY, takes WM_PRN_PROGRESS,
// WM_PRN_FILE_NAME, WM_PRN_CANCEL_ENABLE, WM_PRN_FINISHED and WM_PRN_CANCEL,
// and posts WM_PRN_CANCEL when the user presses Cancel. Cancel stays disabled
// from the press until the sender answers. At WM_PRN_FINISHED it closes at
// once when the live auto-close flag is set, else it shows Close and a full
// bar; the title bar's close does nothing until then, and Enter and Esc
// never do anything.
//
// Threads: GUI thread only.

#include "print/PrintWindows.h"
#include "print/qt/HostedWindow.h"
#include "qt/DialogFrame.h"
#include "qt/QtMessageTarget.h"

#include <QTimer>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

class QKeyEvent;

namespace tsr::ui {

class CProgressWnd final : public qt::CDialogFrame, public IHostedWindow {
    Q_OBJECT
public:
    CProgressWnd(const ProgressStart& start, const PrintWindowKit& kit, DialogTexts& texts);
    ~CProgressWnd() override;

    TargetHandle handle() const { return target_.handle(); }
    // Places the window among its sender's siblings on the work area.
    void Tile();
    bool finished() const override { return finished_; }

    // The animation frame shown (0 .. 7) and the timer that steps it.
    int frame() const { return frame_; }
    const QTimer& animationTimer() const { return animation_; }
    // The bar's position as the messages say; the bar itself follows at most
    // every kBarRefresh, when this timer runs out.
    int position() const { return position_; }
    const QTimer& barRefreshTimer() const { return barRefresh_; }

protected:
    QWidget* MakeCustomControl(const qt::ControlTemplate& control) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void OnMessage(const Message& message);
    void ShowFile(std::string_view path);
    void ShowFrame();
    void ShowPosition(int percent);
    void SetBar(int percent);
    void Cancel();
    void Finish();
    void CloseNow();

    TargetHandle sender_;
    int ordinal_ = 0;
    int senderCount_ = 0;
    std::atomic<int>* autoClose_ = nullptr;
    std::string fileFormat_; // IDS_LAB_FILENAME
    int frame_ = 0;
    int position_ = 0;
    bool closingAllowed_ = false;
    bool finished_ = false;
    QTimer animation_;
    QTimer barRefresh_;
    QtMessageTarget target_;
};

// Makes, shows and announces the window of `start`'s sender; nothing (and
// no window shown) when the sender is gone.
std::unique_ptr<IHostedWindow> OpenProgressWindow(const PrintWindowKit& kit,
                                                  const ProgressStart& start);

} // namespace tsr::ui
