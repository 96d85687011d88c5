/*
 * Runs one search and turns its posted report into the dialog's result. The constructor starts the
 * run, and two timers move the bar and the picture without touching the search. The window ends in
 * Finish, when the WM_SEARCH_DONE report arrives; Abort only asks the run to stop, freezes the
 * display and leaves the window waiting for that same report.
 */
#include "discovery/qt/SearchingDlg.h"

#include "discovery/SearchDialogRules.h"
#include "qt/BitmapPainter.h"
#include "qt/Images.h"

#include <QProgressBar>
#include <QPushButton>

namespace tsr::ui {
namespace {

using qt::ControlKind;

constexpr qt::ControlTemplate kControls[] = {
    {CSearchingDlg::kAnimation, ControlKind::Custom, "", {10, 10, 32, 32}},
    {CSearchingDlg::kMessage, ControlKind::Label, "Searching a device...", {50, 10, 128, 20}},
    {CSearchingDlg::kProgress, ControlKind::Progress, "", {50, 33, 128, 9}},
    {CSearchingDlg::kAbort, ControlKind::DefaultButton, "Abort", {68, 57, 50, 14}},
};

constexpr qt::DialogTemplate kTemplate{
    keys::IDD_SEARCHING, "Device searching", {0, 0, 187, 81}, "Arial", 9, kControls};

} // namespace

CSearchingDlg::CSearchingDlg(const SearchRequest& request, ISearchEngine& engine, QWidget* parent)
    : CDialogFrame(kTemplate, parent, DeferredBuild{}),
      target_([this](const Message& m) { OnMessage(m); }, this) {
    DialogTexts texts(request.languageFile.view(), keys::IDD_SEARCHING.section);
    Build(texts);
    setFixedSize(size());
    waitText_ = qt::WidgetText(texts.Message(keys::IDS_WAIT));
    connect(controlAs<QPushButton>(kAbort), &QPushButton::clicked, this, &CSearchingDlg::Abort);

    totalTicks_ = EstimatedSearchTicks(request);
    progressTimer_.setInterval(kSearchTickMs);
    animationTimer_.setInterval(kSearchTickMs);
    connect(&progressTimer_, &QTimer::timeout, this, &CSearchingDlg::ProgressTick);
    connect(&animationTimer_, &QTimer::timeout, this, &CSearchingDlg::AnimationTick);
    progressTimer_.start();

    run_ = engine.Start(target_.handle(), request);
    if (!run_) {
        // Posted rather than handled here, because exec() has not begun yet and a done() now would
        // not end it.
        target_.handle().post(WM_SEARCH_DONE, 0, 0); // nothing runs: end as a search without array
    }
    animationTimer_.start();
}

CSearchingDlg::~CSearchingDlg() {
    // Messages still queued carry heap objects that no handler will take any more. TakeOwned
    // returns each in a unique_ptr, which frees it as the unused result goes away.
    for (const Message& message : target_.close()) {
        if (message.id == WM_SEARCH_DONE) {
            TakeOwned<SearchResult>(message);
        } else if (message.id == WM_SEARCH_DNSSD) {
            TakeOwned<DnsSdNote>(message);
        }
    }
}

QWidget* CSearchingDlg::MakeCustomControl(const qt::ControlTemplate& control) {
    if (control.id != kAnimation) {
        return nullptr;
    }
    animation_ = new CBitmapPicture(qt::image::FirstSearchFrame, BitmapFit::Stretch);
    return animation_;
}

std::optional<SearchResult> CSearchingDlg::TakeResults() {
    // A moved-from optional would still count as filled; the exchange leaves it empty, so a second
    // call yields nothing.
    return std::exchange(results_, std::nullopt);
}

void CSearchingDlg::ProgressTick() {
    if (aborted_) {
        return;
    }
    // tick_ starts at 1: with 40 ticks in all, the first step shows 100 / 40 = 2 and the 20th
    // shows 50. A search slower than the estimate passes 100, where the bar stays.
    const int percent = totalTicks_ > 0 ? tick_ * 100 / totalTicks_ : 100;
    if (percent > shown_) {
        shown_ = percent;
        controlAs<QProgressBar>(kProgress)->setValue(std::min(percent, 100));
    }
    ++tick_;
}

void CSearchingDlg::AnimationTick() {
    if (aborted_) {
        return;
    }
    // The frame number goes on while the window is minimized; only the drawing is skipped.
    frame_ = (frame_ + 1) % qt::image::SearchFrameCount;
    if (!isMinimized() && animation_ != nullptr) {
        animation_->setBitmap(qt::image::FirstSearchFrame + frame_);
    }
}

// The base reject() is not called, as it would close the window before the report.
void CSearchingDlg::reject() {
    Abort();
}

void CSearchingDlg::Abort() {
    if (aborted_) {
        return;
    }
    if (run_) {
        run_->Abort();
    }
    SetControlText(kMessage, waitText_);
    controlAs<QProgressBar>(kProgress)->setValue(0);
    controlAs<QPushButton>(kAbort)->setEnabled(false);
    progressTimer_.stop();
    animationTimer_.stop();
    aborted_ = true;
}

void CSearchingDlg::OnMessage(const Message& message) {
    if (message.id == WM_SEARCH_DONE) {
        Finish(message);
    } else if (message.id == WM_SEARCH_DNSSD) {
        if (const std::unique_ptr<DnsSdNote> note = TakeOwned<DnsSdNote>(message)) {
            dnsSdNote_ = *note;
        }
    }
}

// Also ends an aborted search: a result that comes after Abort still gives Accepted. run_ is empty
// if the start failed, and results_ is filled before done() so that the caller finds it.
void CSearchingDlg::Finish(const Message& report) {
    std::unique_ptr<SearchResult> result = TakeOwned<SearchResult>(report);
    progressTimer_.stop();
    animationTimer_.stop();
    if (run_) {
        run_->Reported();
        run_.reset();
    }
    if (!result) {
        done(QDialog::Rejected);
        return;
    }
    controlAs<QProgressBar>(kProgress)->setValue(100);
    results_ = std::move(*result);
    done(QDialog::Accepted);
}

} // namespace tsr::ui
