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

#include "print/qt/HostedWindow.h"
#include "print/windows/PrintWindows.h"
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
    // Connecting: the sender is still trying to reach its printer; the
    // window says so, with Cancel greyed, until Begin().
    enum class Stage { Connecting, Sending };
    CProgressWnd(const ProgressStart& start, const PrintWindowKit& kit, DialogTexts& texts,
                 Stage stage = Stage::Sending);
    ~CProgressWnd() override;

    // Shows `start`'s file and announces the window to its sender
    // (WM_PRN_PROGRESS_READY); false when the sender is gone.
    bool Begin(const ProgressStart& start);
    // Closes the window for good, whatever its state.
    void CloseNow();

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
    bool event(QEvent* event) override;
    QWidget* MakeCustomControl(const qt::ControlTemplate& control) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void OnMessage(const Message& message);
    void ShowSending(const ProgressStart& start);
    void ShowFile(std::string_view path);
    void ShowFrame();
    void ShowPosition(int percent);
    void SetBar(int percent);
    void Cancel();
    void Finish();

    TargetHandle sender_;
    int ordinal_ = 0;
    int senderCount_ = 0;
    QSize tiledFrame_; // the frame's share of the size when last tiled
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

// Makes and shows the window of `start`'s sender while it is still trying to
// reach its printer; Begin() hands it over to the sender.
std::unique_ptr<CProgressWnd> OpenConnectingWindow(const PrintWindowKit& kit,
                                                   const SenderWindowStart& start);

} // namespace tsr::ui
