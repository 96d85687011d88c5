/*
 * Gathers the results a print run posts into a sortable list and keeps the window's layout between
 * uses. The constructor builds the controls, measures their margins and only then restores the
 * stored place and widths; OpenResultWindow gives the run the handle that OnMessage serves. A
 * result goes through AddRow into rows_ and into a list item, tied together by the row's index, so
 * rows_ must not be reordered or shortened. The ways to close meet in CloseNow, which saves, shuts
 * the target and tells the run.
 */
#include "print/qt/ResultWnd.h"

#include "qt/ColouredRowList.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTreeWidget>

#include <algorithm>

namespace tsr::ui {

namespace {

// The control ids, from the control list of keys::IDD_DLG_RESULT.
enum Id : int { TSR_IDD_DLG_RESULT_CONTROLS(TSR_CONTROL_ID) };

using qt::ControlKind;
// The list is a Custom control, which Build() obtains from MakeCustomControl; the other two are
// made from their kind.
constexpr qt::ControlTemplate kControls[] = {
    {kList, ControlKind::Custom, "", {7, 7, 386, 144}},
    {kAutoClose, ControlKind::CheckBox, "Close the progress windows", {7, 158, 250, 10}},
    {kClose, ControlKind::PushButton, "Close", {343, 156, 50, 14}},
};
const qt::DialogTemplate kTemplate{
    keys::IDD_DLG_RESULT, "Results", {0, 0, 400, 178}, "Arial", 9, kControls};

// The built-in widths of the stored columns, used when none is stored.
constexpr int kDefaultWidths[kStoredResultColumns] = {140, 80, 110, 140};

// A string_view need not end in a zero, so the length is passed along.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Read once at construction, as rows are made long after the reader is gone.
OutcomeTexts ReadOutcomeTexts(DialogTexts& texts) {
    OutcomeTexts outcome;
    outcome.sendError = texts.Message(keys::IDS_SEND_ERROR);
    outcome.sent = texts.Message(keys::IDS_SEND);
    outcome.printed = texts.Message(keys::IDS_PRINTED);
    outcome.cancelled = texts.Message(keys::IDS_CANCEL);
    outcome.noHardDisk = texts.Message(keys::IDS_HDD_NOT_INST);
    outcome.tooLarge = texts.Message(keys::IDS_FILESIZE_ERR);
    outcome.notSupported = texts.Message(keys::IDS_NOT_SUPPORT);
    outcome.openError = texts.Message(keys::IDS_OPEN_ERR);
    outcome.otherPrinter = texts.Message(keys::IDS_OTHER_PRINTER);
    outcome.endedAbruptly = texts.Message(keys::IDS_NOTE_RESET);
    outcome.cancelledAfterJob = texts.Message(keys::IDS_NOTE_LATE_CANCEL);
    outcome.printerCancelled = texts.Message(keys::IDS_NOTE_PRN_CANCEL);
    return outcome;
}

// The row's number lives beside the item data: its top 8 bits hold the key
// only up to 256 rows.
constexpr int kRowKeyRole = CColouredRowList::ItemDataRole + 1;

// Packs the key into the top byte over blue, green and red. Key 3 with red 255, green 128, blue 0
// gives 0x030080FF; key 259 would give the same top byte, which is why RowKey reads kRowKeyRole
// instead.
std::uint32_t ItemDataOf(const ResultRow& row) {
    const std::uint32_t colour = row.colour.red | (row.colour.green << 8) |
                                 (static_cast<std::uint32_t>(row.colour.blue) << 16);
    return (static_cast<std::uint32_t>(row.key & 0xFF) << 24) | colour;
}

int LocaleCompare(std::string_view a, std::string_view b) {
    return QString::localeAwareCompare(Text(a), Text(b));
}

Rect RectOf(const QWidget& widget) {
    const QRect r = widget.geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void Place(QWidget& widget, const Rect& rect) {
    widget.setGeometry(rect.x, rect.y, rect.width, rect.height);
}

} // namespace

// The build is deferred to the body because a virtual call from the base constructor would not
// reach this class's MakeCustomControl. Build() must come first there: it sets list_, which the
// following lines use.
CResultWnd::CResultWnd(TargetHandle run, const PrintWindowKit& kit, DialogTexts& texts)
    : qt::CDialogFrame(kTemplate, nullptr, DeferredBuild{}), run_(run),
      saveAutoClose_(kit.saveProgressAutoClose), storeLayout_(kit.storeResultLayout),
      liveAutoClose_(kit.progressAutoClose), outcomeTexts_(ReadOutcomeTexts(texts)),
      target_([this](const Message& m) { OnMessage(m); }, this) {
    Build(texts);

    InsertColumns(*list_, texts, keys::IDC_LIST_RESULT_COLUMNS);
    QHeaderView& header = *list_->header();
    // The status column's width is not stored: it takes what the list has left.
    header.setStretchLastSection(true);
    header.setSectionsMovable(true);
    header.setSectionsClickable(true);
    header.setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto* check = controlAs<QCheckBox>(kAutoClose);
    auto* close = controlAs<QPushButton>(kClose);
    // Taken while the window still has its template size; after PlaceWindow has resized it, the
    // controls' distances to the edges would no longer be the designed ones.
    margins_ =
        TakeResultMargins(width(), height(), {RectOf(*list_), RectOf(*close), RectOf(*check)});
    // From here on resizeEvent has margins to work with, so the resize in PlaceWindow can lay the
    // controls out.
    layoutReady_ = true;
    PlaceWindow(kit, texts);

    // Kept so that CloseNow saves the setting only if the user left it different.
    autoCloseAtStart_ = kit.settings != nullptr && kit.settings->progressAutoClose == 1;
    // Set before the signal is connected, so that filling in the box does not write to the live
    // flag.
    check->setChecked(autoCloseAtStart_);
    connect(check, &QCheckBox::toggled, this, [this](bool on) {
        // Progress windows read this flag when their sender finishes, so a click takes effect
        // during the run, before anything is saved.
        if (liveAutoClose_ != nullptr) {
            *liveAutoClose_ = on ? 1 : 0;
        }
    });
    // Closing waits for the end of the run; Esc closes at any time.
    close->setEnabled(false);
    // Keeps Enter from clicking the button when it has the focus.
    close->setAutoDefault(false);
    SetCloseLocked(true);
    connect(close, &QPushButton::clicked, this, &CResultWnd::CloseNow);
    connect(&header, &QHeaderView::sectionClicked, this, &CResultWnd::SortBy);
    // Qt emits this for resizes by code as well as by mouse; fitting_ tells FitColumns's own
    // apart. It is connected after PlaceWindow, so restoring the widths does not pass through it.
    connect(&header, &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (!fitting_ && column >= 0 && column < kStoredResultColumns) {
            ownWidths_[static_cast<std::size_t>(column)] = width; // the user's own
        }
    });
    autoClose_.setSingleShot(true);
    connect(&autoClose_, &QTimer::timeout, this, &CResultWnd::CloseNow);
}

CResultWnd::~CResultWnd() {
    FreeWindowMessages(target_.close());
}

QWidget* CResultWnd::MakeCustomControl(const qt::ControlTemplate& control) {
    if (control.id != kList) {
        return nullptr;
    }
    list_ = new CColouredRowList(this);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setAllColumnsShowFocus(true);
    // Qt's own sorting would order by item text; SortBy compares the ResultRow records instead.
    list_->setSortingEnabled(false);
    return list_;
}

// Gives the item's index in rows_, or -1 for no item.
int CResultWnd::RowKey(const QTreeWidgetItem* item) {
    return item != nullptr ? item->data(0, kRowKeyRole).toInt() : -1;
}

// Works out a default place and size, lets the stored layout override them, then applies the
// result. With a work area of 1920 x 1040 at 0,0 and a window of 800 x 356, the centred default is
// 560,342.
void CResultWnd::PlaceWindow(const PrintWindowKit& kit, DialogTexts& texts) {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    const QSize screenSize = screen != nullptr ? screen->geometry().size() : size();
    // The language file's place for the window, counted from the work area's
    // corner (a panel may hold the screen's); without one, where a dialog
    // opens by itself: in the middle of the work area.
    QPoint place(available.x() + (available.width() - width()) / 2,
                 available.y() + (available.height() - height()) / 2);
    if (const std::optional<TextRect> title = texts.ReadTitle()) {
        place = available.topLeft() + ToPixels(title->rect).topLeft();
    }
    const Rect defaults{place.x(), place.y(), width(), height()};
    ResultLayout wanted;
    wanted.left = defaults.x;
    wanted.top = defaults.y;
    wanted.width = defaults.width;
    wanted.height = defaults.height;
    std::copy(std::begin(kDefaultWidths), std::end(kDefaultWidths), wanted.columnWidths.begin());
    // The loader gets the defaults as its argument; without a loader they serve as the stored
    // layout.
    const ResultLayout stored = kit.loadResultLayout ? kit.loadResultLayout(wanted) : wanted;

    const Rect rect = ResultWindowRect(stored, defaults, screenSize.width(), screenSize.height());
    move(rect.x, rect.y);
    resize(rect.width, rect.height);
    // ownWidths_ starts from the stored widths and is the base from which FitColumns widens.
    ownWidths_ = ResultColumnWidths(stored, kDefaultWidths);
    for (int i = 0; i < kStoredResultColumns; ++i) {
        list_->header()->resizeSection(i, ownWidths_[static_cast<std::size_t>(i)]);
    }
}

void CResultWnd::OnMessage(const Message& message) {
    switch (message.id) {
    case WM_PRN_RESULT:
        // The message owns its record; TakeOwned moves it into this scope, which frees it once the
        // row is made.
        if (const auto record = TakeOwned<PrintResult>(message)) {
            AddRow(*record);
        }
        break;
    case WM_PRN_ALL_DONE:
        controlAs<QPushButton>(kClose)->setEnabled(true);
        SetCloseLocked(false);
        // Without a delay the window stays open until the user or WM_PRN_CLOSE_WINDOW closes it.
        if (const auto delay = ResultAutoCloseDelay(message.wParam)) {
            autoClose_.start(*delay);
        }
        break;
    case WM_PRN_CLOSE_WINDOW:
        CloseNow();
        break;
    default:
        break;
    }
}

void CResultWnd::AddRow(const PrintResult& record) {
    // The key is the index the new row is about to get, so it has to be read before the append.
    const int key = static_cast<int>(rows_.size());
    const ResultRow& row = rows_.emplace_back(MakeResultRow(key, record, outcomeTexts_));
    auto* item = new QTreeWidgetItem;
    for (int column = 0; column < kResultColumns; ++column) {
        const QString text = Text(ResultCellText(row, static_cast<ResultColumn>(column)));
        item->setText(column, text);
        item->setToolTip(column, text); // a narrow column cuts its texts
    }
    CColouredRowList::SetItemData(item, ItemDataOf(row));
    // The item stores the key and not a pointer, so it stays right when rows_ grows and when
    // sorting moves the item.
    item->setData(0, kRowKeyRole, key);
    list_->addTopLevelItem(item);
    FitColumns();
}

// The status column stretches over what the list has left; columns that cut
// their texts take from that room what the status texts do not need. The
// widths start from the stored or the user's own ones each time, so that a
// longer status that comes later gets its room back.
void CResultWnd::FitColumns() {
    QHeaderView& header = *list_->header();
    const QAbstractItemView& view = *list_; // where the content widths are public
    const int status = kStoredResultColumns;
    // The stretched section is whichever stands last on screen, so the sum below holds only while
    // that is the status column.
    if (header.logicalIndex(header.count() - 1) != status) {
        return; // the user moved another column to the end
    }
    ResultColumnArray needed{};
    int used = 0;
    for (int i = 0; i < kStoredResultColumns; ++i) {
        // A column needs room for its widest content or its heading, whichever is wider.
        needed[static_cast<std::size_t>(i)] =
            std::max(view.sizeHintForColumn(i), header.sectionSizeHint(i));
        used += ownWidths_[static_cast<std::size_t>(i)];
    }
    // A hidden list's viewport has not followed its size yet.
    const int room =
        list_->isVisible() ? list_->viewport()->width() : list_->maximumViewportSize().width();
    // With a room of 760, own widths of 140, 80, 110 and 140 (470 in all) and a status column
    // needing 200, 90 pixels are left to share out. The value is negative when the list is too
    // narrow.
    const int spare =
        room - used - std::max(view.sizeHintForColumn(status), header.sectionSizeHint(status));
    const ResultColumnArray fitted = WidenCutColumns(ownWidths_, needed, spare);
    // Without this flag the fitted widths would be recorded in ownWidths_ as the user's, and the
    // columns could not give their room back later.
    fitting_ = true;
    for (int i = 0; i < kStoredResultColumns; ++i) {
        header.resizeSection(i, fitted[static_cast<std::size_t>(i)]);
    }
    fitting_ = false;
}

void CResultWnd::SortBy(int column) {
    if (column < 0 || column >= kResultColumns) {
        return;
    }
    sortOrder_.Click(static_cast<ResultColumn>(column));
    // Click() has to leave a column set, as it is dereferenced unchecked.
    const ResultColumn by = *sortOrder_.column();
    const int direction = sortOrder_.direction();
    // Sorting moves the items only; rows_ keeps its order, so the keys still find their records.
    list_->sortRowsBy([this, by, direction](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        return CompareResultRows(row(RowKey(a)), row(RowKey(b)), by, direction, LocaleCompare) < 0;
    });
    // Follows the selection to its new place. The selected rows need not come in list order, so
    // the smallest index, the topmost row, is looked for.
    QModelIndexList selected = list_->selectionModel()->selectedRows();
    if (!selected.isEmpty()) {
        list_->scrollTo(*std::min_element(selected.begin(), selected.end()));
    }
}

void CResultWnd::resizeEvent(QResizeEvent* event) {
    qt::CDialogFrame::resizeEvent(event);
    // Resizes before the margins are taken have nothing to lay out by.
    if (!layoutReady_) {
        return;
    }
    const ResultControlRects rects = PlaceResultControls(margins_, width(), height());
    Place(*list_, rects.list);
    Place(*control(kClose), rects.close);
    Place(*control(kAutoClose), rects.check);
    // The list's width has changed, and with it the room to share; an empty list has no texts that
    // could be cut.
    if (list_->topLevelItemCount() > 0) {
        FitColumns();
    }
}

void CResultWnd::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        // Accepted here so that the dialog does not look for a button to press.
        event->accept();
        return;
    }
    qt::CDialogFrame::keyPressEvent(event);
}

// Esc, and the title bar's close once the lock is off.
void CResultWnd::reject() {
    CloseNow();
}

void CResultWnd::CloseNow() {
    // The button, the timer, Esc and the run's message can all lead here; only the first call
    // saves and reports.
    if (finished_) {
        return;
    }
    finished_ = true;
    autoClose_.stop();
    const bool on = controlAs<QCheckBox>(kAutoClose)->isChecked();
    if (on != autoCloseAtStart_ && saveAutoClose_) {
        saveAutoClose_(on);
    }
    ResultLayout layout;
    for (int i = 0; i < kStoredResultColumns; ++i) {
        layout.columnWidths[static_cast<std::size_t>(i)] = list_->header()->sectionSize(i);
    }
    // A maximized or minimized window stores the size it would return to, not the one it has now.
    const bool normalState = !isMaximized() && !isMinimized();
    const QRect normal = normalState ? geometry() : normalGeometry();
    const QPoint place = NormalFramePlace();
    layout.left = place.x();
    layout.top = place.y();
    layout.width = normal.width();
    layout.height = normal.height();
    if (storeLayout_) {
        storeLayout_(layout);
    }
    // Closed before the dialog ends, so no further result is taken by a finished window.
    FreeWindowMessages(target_.close());
    qt::CDialogFrame::done(QDialog::Rejected);
    // Posted last: when the run hears of the closing, the setting and the layout have already been
    // handed to their savers.
    run_.post(WM_PRN_RESULT_CLOSED);
}

std::unique_ptr<IHostedWindow> OpenResultWindow(const PrintWindowKit& kit, TargetHandle run) {
    DialogTexts texts(kit.languageFile, keys::IDD_DLG_RESULT.section);
    auto window = std::make_unique<CResultWnd>(run, kit, texts);
    // Announced before it is shown, so with the run gone no window appears. It is then destroyed
    // without CloseNow, and no layout is stored.
    if (!run.post(WM_PRN_RESULT_READY, 0, window->handle().toLParam())) {
        return nullptr;
    }
    window->show();
    return window;
}

} // namespace tsr::ui
