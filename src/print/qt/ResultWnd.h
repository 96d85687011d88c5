#pragma once
// The result window of a run: one row per file and printer with the
// printer's model, location and address, the file name and the outcome, each
// row in its outcome's colour (sent black, cancelled blue, failures red).
// A click on a column header sorts by it (again: the other way round); the
// file column sorts by the full path. The check box sets the live flag that
// decides whether progress windows close by themselves, and is stored when
// the window closes with it changed, as are the window's size, place and
// first four column widths.
//
// Messages (PrintWindows.h): it announces itself to the run with
// WM_PRN_RESULT_READY, takes WM_PRN_RESULT (owning the record from then on),
// WM_PRN_ALL_DONE (Close becomes usable and, for a time above 0, the window
// closes itself that many seconds later) and WM_PRN_CLOSE_WINDOW, and posts
// WM_PRN_RESULT_CLOSED to the run once it has closed, whatever closed it.
// Until WM_PRN_ALL_DONE only Esc closes it; Enter never does anything.
//
// Threads: GUI thread only.

#include "print/qt/HostedWindow.h"
#include "print/windows/PrintWindows.h"
#include "print/windows/ResultRules.h"
#include "qt/DialogFrame.h"
#include "qt/QtMessageTarget.h"

#include <QPoint>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QResizeEvent;
class QTreeWidgetItem;

namespace tsr {
class CColouredRowList;
}

namespace tsr::ui {

class CResultWnd final : public qt::CDialogFrame, public IHostedWindow {
    Q_OBJECT
public:
    CResultWnd(TargetHandle run, const PrintWindowKit& kit, DialogTexts& texts);
    ~CResultWnd() override;

    TargetHandle handle() const { return target_.handle(); }
    bool finished() const override { return finished_; }

    CColouredRowList& list() const { return *list_; }
    // The record of a row as it came, by the row's key.
    const ResultRow& row(int key) const { return rows_[static_cast<std::size_t>(key)]; }
    // The key of a list row (its number at insertion; not limited to 8 bits).
    static int RowKey(const QTreeWidgetItem* item);
    // Armed by WM_PRN_ALL_DONE with a time above 0.
    const QTimer& autoCloseTimer() const { return autoClose_; }

protected:
    QWidget* MakeCustomControl(const qt::ControlTemplate& control) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void OnMessage(const Message& message);
    void AddRow(const PrintResult& record);
    void FitColumns();
    void SortBy(int column);
    void PlaceWindow(const PrintWindowKit& kit, DialogTexts& texts);
    void CloseNow();

    TargetHandle run_;
    std::function<void(bool)> saveAutoClose_;
    std::function<void(const ResultLayout&)> storeLayout_;
    std::atomic<int>* liveAutoClose_ = nullptr;
    bool autoCloseAtStart_ = false;
    OutcomeTexts outcomeTexts_;
    std::vector<ResultRow> rows_; // by key
    CColouredRowList* list_ = nullptr;
    ResultSortOrder sortOrder_;
    ResultMargins margins_;
    bool layoutReady_ = false;
    ResultColumnArray ownWidths_{}; // stored or set by the user, before FitColumns
    bool fitting_ = false;
    bool finished_ = false;
    QTimer autoClose_;
    QtMessageTarget target_;
};

// Makes, shows and announces the run's result window; nothing (and no
// window shown) when the run is gone.
std::unique_ptr<IHostedWindow> OpenResultWindow(const PrintWindowKit& kit, TargetHandle run);

} // namespace tsr::ui
