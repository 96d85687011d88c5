#pragma once
// The searching window: runs one device search through an ISearchEngine,
// shows an estimated progress bar and a six-frame animation meanwhile, and
// ends when the search reports: Accepted with the result array, or Rejected
// when the search had no array to give. A note that DNS-SD was unavailable
// is kept for the caller either way. Abort (also Enter, Esc and the close
// command) asks the search to stop and shows the waiting text; the window
// still waits for the report, so no search outlives it.
//
// The search talks to the window only by posted messages; the GUI thread
// never waits on it.
//
// Threads: GUI thread only.

#include "discovery/SearchEngine.h"
#include "qt/DialogFrame.h"
#include "qt/QtMessageTarget.h"

#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

namespace tsr {
class CBitmapPicture;
}

namespace tsr::ui {

class CSearchingDlg final : public qt::CDialogFrame {
    Q_OBJECT
public:
    // The control ids, from the control list of keys::IDD_SEARCHING.
    enum Id : int { TSR_IDD_SEARCHING_CONTROLS(TSR_CONTROL_ID) };

    // Starts the search at once; `request` and `engine` outlive the window.
    CSearchingDlg(const SearchRequest& request, ISearchEngine& engine, QWidget* parent = nullptr);
    ~CSearchingDlg() override;

    // After Accepted: the result (the caller's from now on).
    std::optional<SearchResult> TakeResults();
    // Set when the search said DNS-SD was asked for but unavailable.
    std::optional<DnsSdNote> TakeDnsSdNote() { return std::exchange(dnsSdNote_, std::nullopt); }

    // The two 500 ms timers' steps (public for tests in virtual time).
    void ProgressTick();
    void AnimationTick();
    int totalTicks() const { return totalTicks_; }
    int frame() const { return frame_; }
    bool aborted() const { return aborted_; }

public slots:
    void reject() override; // Esc and the close command: abort

protected:
    QWidget* MakeCustomControl(const qt::ControlTemplate& control) override;

private:
    void OnMessage(const Message& message);
    void Abort();
    void Finish(const Message& report);

    QtMessageTarget target_;
    std::unique_ptr<ISearchRun> run_;
    std::optional<SearchResult> results_;
    std::optional<DnsSdNote> dnsSdNote_;
    QString waitText_;
    QTimer progressTimer_;
    QTimer animationTimer_;
    int tick_ = 1;
    int shown_ = 0;
    int totalTicks_ = 0;
    int frame_ = 0;
    bool aborted_ = false;
    CBitmapPicture* animation_ = nullptr;
};

} // namespace tsr::ui
