/*
 * Moves printers between a found list and a selected list. Add, Delete, Move and Search change the
 * vectors found_ and selected_ first and then make the rows anew from them; a found row carries
 * its index into found_, so sorting the view leaves the vector alone. Search gets its result from
 * a modal CSearchingDlg, while supply levels arrive later as posted messages and are kept as tips
 * by address. OK stores found_ in the settings and leaves selected_ for RunSelectPrinterDialog to
 * hand out; Cancel rebuilds found_ from backup_.
 */
#include "discovery/qt/SelectPrinterDlg.h"

#include "app/LanguageFormat.h"
#include "app/MessageBox.h"
#include "discovery/SearchDialogRules.h"
#include "discovery/SupplyRules.h"
#include "discovery/qt/SearchSettingDlg.h"
#include "discovery/qt/SearchingDlg.h"
#include "qt/Images.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

namespace tsr::ui {
namespace {

using qt::ControlKind;
using Self = CSelectPrinterDlg;

constexpr qt::ControlTemplate kControls[] = {
    {Self::kSelectedGroup, ControlKind::GroupBox, "Printers Selected", {7, 4, 258, 120}},
    {Self::kSelectedList, ControlKind::List, "", {14, 17, 222, 86}},
    {Self::kUp, ControlKind::PushButton, "UP", {241, 36, 18, 18}},
    {Self::kDown, ControlKind::PushButton, "Down", {241, 64, 18, 18}},
    {Self::kSelectedCount, ControlKind::Label, "%d printers selected.", {14, 107, 150, 10}},
    {Self::kAdd, ControlKind::PushButton, "A&dd", {78, 129, 54, 14}},
    {Self::kDelete, ControlKind::PushButton, "D&elete", {140, 129, 54, 14}},
    {Self::kFoundGroup, ControlKind::GroupBox, "Printers found", {7, 148, 258, 106}},
    {Self::kFoundList, ControlKind::List, "", {14, 161, 244, 68}},
    {Self::kFoundCount, ControlKind::Label, "%d printers found", {14, 236, 110, 10}},
    {Self::kSearch, ControlKind::PushButton, "&Search", {140, 234, 54, 14}},
    {Self::kSetting, ControlKind::PushButton, "Se&tting...", {200, 234, 58, 14}},
    {Self::kOk, ControlKind::DefaultButton, "OK", {153, 260, 54, 14}},
    {Self::kCancel, ControlKind::PushButton, "Cancel", {211, 260, 54, 14}},
};

constexpr qt::DialogTemplate kTemplate{
    keys::IDD_SELECT_PRINTER, "Select Printer", {0, 0, 272, 280}, "Arial", 9, kControls};

// One more than the limit is enough to know that a choice is too large: even with nothing selected
// yet, MAX_PRINTERS + 1 fails the check in Add, so the rest of a long choice need not be read.
constexpr int kMaxCollected = MAX_PRINTERS + 1;
// The found list's columns are model, location, port and status, counted from 0.
constexpr int kStatusColumn = 3;

// The [Message] texts a tip may use.
constexpr std::string_view kSupplyTipKeys[] = {
    keys::IDS_SUPPLY_PERCENT,     keys::IDS_SUPPLY_SOME, keys::IDS_SUPPLY_UNKNOWN,
    keys::IDS_SUPPLY_UNNAMED,     keys::IDS_ALERT_CODE,  keys::IDS_TIP_LOW_SUPPLY,
    keys::IDS_TIP_CRITICAL_ALERT,
};

QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A local printer's port is a long device address that hides the queue
// name after it in a narrow column.
void AddPortTip(QTreeWidgetItem& row, const PrinterEntry& entry) {
    constexpr int kPortColumn = 2;
    if (entry.isLocal()) {
        row.setToolTip(kPortColumn, row.text(kPortColumn));
    }
}

QString Escaped(std::string_view text) {
    return Q(text).toHtmlEscaped();
}

// Rich text, so that names and levels line up whatever the font.
QString TipHtml(const SupplyTip& tip) {
    if (tip.empty()) {
        return {};
    }
    QString html = QStringLiteral("<qt>");
    if (!tip.low.empty()) {
        html += QStringLiteral("<b>%1</b><table cellspacing='0' cellpadding='0'>")
                    .arg(Escaped(tip.lowHeader));
        for (const auto& [name, level] : tip.low) {
            // Both values go into one arg() call: with two chained calls, a "%2" inside a supply
            // name would be replaced by the level.
            html +=
                QStringLiteral("<tr><td nowrap>%1</td>"
                               "<td nowrap align='right' style='padding-left:12px'>%2</td></tr>")
                    .arg(Escaped(name), Escaped(level));
        }
        html += QStringLiteral("</table>");
    }
    if (!tip.alerts.empty()) {
        html += QStringLiteral("<b>%1</b><table cellspacing='0' cellpadding='0'>")
                    .arg(Escaped(tip.alertHeader));
        for (const std::string& alert : tip.alerts) {
            html += QStringLiteral("<tr><td nowrap>%1</td></tr>").arg(Escaped(alert));
        }
        html += QStringLiteral("</table>");
    }
    return html + QStringLiteral("</qt>");
}

int LocaleCompare(std::string_view a, std::string_view b) {
    return QString::localeAwareCompare(Q(a), Q(b));
}

QString Formatted(const QString& format, int number) {
    return Q(FormatText(format.toStdString(), std::to_string(number)));
}

// Column 2 with "SelectColumnWidth%d" gives "SelectColumnWidth2".
std::string ColumnKey(const char* format, int column) {
    char key[32];
    std::snprintf(key, sizeof key, format, column);
    return key;
}

} // namespace

// One sort order for the whole process, not for one window: a dialog opened later starts with the
// order last chosen. FillFound sorts only if the column is 0 or more.
FoundListSort& FoundSort() {
    static FoundListSort sort;
    return sort;
}

// The stages build on one another: columns come before rows, and the label formats and status
// texts before the filling that uses them. The signals are connected last, so none of the filling
// runs a slot through them.
CSelectPrinterDlg::CSelectPrinterDlg(DialogServices& services, PrintSettings& settings,
                                     ISearchEngine& engine, QWidget* parent)
    : CDialogFrame(kTemplate, parent, DeferredBuild{}), services_(services), settings_(settings),
      engine_(engine), supplyTarget_([this](const Message& m) { OnSupplies(m); }, this) {
    DialogTexts texts(settings.languageFile.view(), keys::IDD_SELECT_PRINTER.section);
    Build(texts);
    setFixedSize(size());

    for (const auto& [id, image] :
         {std::pair{kUp, qt::image::ArrowUp}, std::pair{kDown, qt::image::ArrowDown}}) {
        auto* button = controlAs<QPushButton>(id);
        // The caption, without its mnemonic mark, is saved as accessible name and tip before the
        // text is cleared; an icon alone would give a screen reader nothing to say.
        button->setAccessibleName(button->text().remove(QLatin1Char('&')));
        button->setToolTip(button->accessibleName());
        button->setText({});
        button->setIcon(qt::IconByNumber(image));
        button->setIconSize(button->size() * 3 / 5);
    }
    for (int id : {kSelectedList, kFoundList}) {
        QTreeWidget* rows = list(id);
        rows->setSelectionMode(QAbstractItemView::ExtendedSelection);
        rows->header()->setSectionsMovable(true);
        rows->header()->setStretchLastSection(false);
    }
    InsertColumns(*list(kSelectedList), texts, keys::IDC_LIST_SELECTED_COLUMNS);
    InsertColumns(*list(kFoundList), texts, keys::IDC_LIST_SEARCH_COLUMNS);
    list(kFoundList)->header()->setSectionsClickable(true);

    // The labels still show their "%d" patterns here. They have to be saved before UpdateCounts
    // overwrites them with numbers.
    selectedFormat_ = controlAs<QLabel>(kSelectedCount)->text();
    foundFormat_ = controlAs<QLabel>(kFoundCount)->text();
    over_ = Formatted(qt::WidgetText(texts.Message(keys::IDS_PRINTER_OVER)), MAX_PRINTERS);
    samePrinter_ = qt::WidgetText(texts.Message(keys::IDS_SAME_PRINTER));
    caption_ = qt::WidgetText(texts.Message(keys::IDS_APP_TITLE));
    dnsSdUnavailable_ = qt::WidgetText(texts.Message(keys::IDS_DNSSD_UNAVAILABLE));
    dnsSdNoDaemon_ = qt::WidgetText(texts.Message(keys::IDS_DNSSD_NO_DAEMON));
    dnsSdNoAnswer_ = qt::WidgetText(texts.Message(keys::IDS_DNSSD_NO_ANSWER));
    // StatusText picks from these by position, so the order here and its indexes 0 to 5 must
    // change together.
    const std::string_view statusKeys[] = {keys::IDS_READY,      keys::IDS_WARNING,
                                           keys::IDS_UNKNOWN,    keys::IDS_ERROR,
                                           keys::IDS_POWER_SAVE, keys::IDS_POWER_OFF};
    for (std::size_t i = 0; i < statusTexts_.size(); ++i) {
        statusTexts_[i] = qt::WidgetText(texts.Message(statusKeys[i]));
    }
    for (std::string_view key : kSupplyTipKeys) {
        supplyTexts_.emplace(key, texts.Message(key));
    }

    for (int id : {kUp, kDown, kDelete, kAdd}) {
        control(id)->setEnabled(false);
    }
    // A stored count above MAX_PRINTERS is cut to that limit before the copy.
    selected_.assign(settings.printers.begin(),
                     settings.printers.begin() +
                         std::min<int>(settings.printerCount, MAX_PRINTERS));
    // held_ tells a known list, even an empty one, from no list at all. With foundHeld 1 and
    // nothing found, the window opens with an empty list; with foundHeld 0 and nothing found, it
    // searches as soon as it is shown. backup_ is what Cancel starts from.
    held_ = !settings.found.empty() || settings.foundHeld == 1;
    if (held_) {
        found_ = settings.found;
        backup_ = found_;
        backupHeld_ = true;
    } else {
        searchOnShow_ = true;
    }
    FillSelected();
    FillFound();
    UpdateCounts();
    ReadColumnWidths();
    ReadSupplies();

    connect(controlAs<QPushButton>(kAdd), &QPushButton::clicked, this, &Self::Add);
    connect(controlAs<QPushButton>(kDelete), &QPushButton::clicked, this, &Self::Delete);
    connect(controlAs<QPushButton>(kUp), &QPushButton::clicked, this, [this] { Move(-1); });
    connect(controlAs<QPushButton>(kDown), &QPushButton::clicked, this, [this] { Move(1); });
    connect(controlAs<QPushButton>(kSearch), &QPushButton::clicked, this, &Self::Search);
    connect(controlAs<QPushButton>(kSetting), &QPushButton::clicked, this, &Self::EditSettings);
    connect(controlAs<QPushButton>(1), &QPushButton::clicked, this, &Self::accept);
    connect(controlAs<QPushButton>(2), &QPushButton::clicked, this, &Self::reject);
    connect(list(kSelectedList), &QTreeWidget::itemSelectionChanged, this, &Self::SelectedChanged);
    connect(list(kFoundList), &QTreeWidget::itemSelectionChanged, this, &Self::FoundChanged);
    connect(list(kFoundList), &QTreeWidget::itemDoubleClicked, this, &Self::Add);
    connect(list(kFoundList)->header(), &QHeaderView::sectionClicked, this, &Self::SortBy);
}

// Widths are stored after OK and Cancel alike, while the trees still exist, since the base class
// deletes the child widgets only later. The readings are dropped before the target closes; reports
// already queued are then taken so that their memory is freed.
CSelectPrinterDlg::~CSelectPrinterDlg() {
    StoreColumnWidths();
    supplyReadings_.clear();
    for (const Message& message : supplyTarget_.close()) {
        if (message.id == WM_SUPPLIES_READ) {
            TakeOwned<SupplyReport>(message);
        }
    }
}

void CSelectPrinterDlg::showEvent(QShowEvent* event) {
    CDialogFrame::showEvent(event);
    if (searchOnShow_) {
        // Cleared first, because a show event can come more than once in a window's life and only
        // the first may start a search.
        searchOnShow_ = false;
        // Once the window is up: the searching window is modal over it.
        QTimer::singleShot(0, this, &Self::Search);
    }
}

QTreeWidget* CSelectPrinterDlg::list(int id) const {
    return controlAs<QTreeWidget>(id);
}

QString CSelectPrinterDlg::StatusText(std::int32_t status) const {
    switch (status) {
    case STATUS_READY:
        return statusTexts_[0];
    case STATUS_WARNING:
        return statusTexts_[1];
    case STATUS_ERROR:
        return statusTexts_[3];
    case STATUS_POWER_SAVE:
        return statusTexts_[4];
    case STATUS_POWER_OFF:
        return statusTexts_[5];
    default:
        return statusTexts_[2];
    }
}

// Walks the rows from the top, so the indexes ascend whatever the order of clicking.
// SelectedChanged takes the first and last as the ends of the choice, and Move needs the order for
// its swaps.
std::vector<int> CSelectPrinterDlg::SelectedRows(QTreeWidget* rows) const {
    std::vector<int> indexes;
    for (int i = 0; i < rows->topLevelItemCount(); ++i) {
        if (rows->topLevelItem(i)->isSelected()) {
            indexes.push_back(i);
        }
    }
    return indexes;
}

// Clearing and selecting rows would emit itemSelectionChanged many times; the blocker holds that
// back and SelectedChanged is called once at the end. Printer numbers in the last column are
// positions in selected_ counted from 1.
void CSelectPrinterDlg::FillSelected() {
    QTreeWidget* rows = list(kSelectedList);
    const QSignalBlocker quiet(rows);
    rows->clear();
    for (std::size_t i = 0; i < selected_.size(); ++i) {
        const PrinterEntry& entry = selected_[i];
        AddPortTip(*new QTreeWidgetItem(rows, {Q(entry.modelName), Q(entry.location),
                                               Q(PortText(entry)), QString::number(i + 1)}),
                   entry);
    }
    if (moved_ != 0) {
        for (int row : movedRows_) {
            // The choice follows the printers: after a move up, row 2 becomes row 1. The clamp
            // keeps a row at the edge inside the list, so 0 - 1 gives 0.
            const int at = std::clamp(row + moved_, 0, static_cast<int>(selected_.size()) - 1);
            rows->topLevelItem(at)->setSelected(true);
        }
    }
    SelectedChanged();
}

// Sorts indexes instead of found_ and keeps each row's index under Qt::UserRole, the way back from
// a row to its entry. With models C, A, B in found_, an ascending sort by model gives the order 1,
// 2, 0, and the first row carries 1.
void CSelectPrinterDlg::FillFound() {
    std::vector<int> order(found_.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = static_cast<int>(i);
    }
    const FoundListSort sort = FoundSort();
    if (sort.column >= 0) {
        const StatusTextFn statusText = [this](std::int32_t status) {
            return StatusText(status).toStdString();
        };
        // A direction of -1 swaps the sign of the comparison, while equal stays 0. As the sort is
        // stable, equal printers therefore keep their found_ order in both directions.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return CompareFound(found_[a], found_[b], sort.column, LocaleCompare, statusText) *
                       sort.direction <
                   0;
        });
    }
    QTreeWidget* rows = list(kFoundList);
    const QSignalBlocker quiet(rows);
    rows->clear();
    for (int index : order) {
        const PrinterEntry& entry = found_[index];
        auto* row = new QTreeWidgetItem(rows, {Q(entry.modelName), Q(entry.location),
                                               Q(PortText(entry)), StatusText(entry.status)});
        row->setData(0, Qt::UserRole, index);
        AddPortTip(*row, entry);
        if (!entry.isLocal()) {
            row->setToolTip(kStatusColumn, SupplyTipText(entry.ipAddress));
        }
    }
    rows->header()->setSortIndicatorShown(sort.column >= 0);
    if (sort.column >= 0) {
        rows->header()->setSortIndicator(sort.column, sort.direction > 0 ? Qt::AscendingOrder
                                                                         : Qt::DescendingOrder);
    }
    FoundChanged();
}

void CSelectPrinterDlg::UpdateCounts() {
    SetControlText(kSelectedCount, Formatted(selectedFormat_, static_cast<int>(selected_.size())));
    SetControlText(kFoundCount, Formatted(foundFormat_, static_cast<int>(found_.size())));
}

// Sets the buttons from the ends of the choice: with rows 0 and 1 of three chosen, Up is off and
// Down is on. moved_ is taken and cleared at once, so that only the refill after a Move shifts the
// focus: when a printer reaches the edge, the button just used is disabled and the opposite one
// takes the focus.
void CSelectPrinterDlg::SelectedChanged() {
    const std::vector<int> rows = SelectedRows(list(kSelectedList));
    auto* up = controlAs<QPushButton>(kUp);
    auto* down = controlAs<QPushButton>(kDown);
    const int moved = std::exchange(moved_, 0);
    if (rows.empty()) {
        up->setEnabled(false);
        down->setEnabled(false);
        control(kDelete)->setEnabled(false);
        return;
    }
    control(kDelete)->setEnabled(true);
    up->setEnabled(rows.front() != 0);
    down->setEnabled(rows.back() != static_cast<int>(selected_.size()) - 1);
    if (moved < 0 && !up->isEnabled()) {
        down->setFocus();
    } else if (moved > 0 && !down->isEnabled()) {
        up->setFocus();
    }
}

void CSelectPrinterDlg::FoundChanged() {
    control(kAdd)->setEnabled(!list(kFoundList)->selectedItems().isEmpty());
}

// Moves the chosen found printers into selected_. If they do not all fit, none is added; a printer
// whose port is already selected is refused alone, and the others still go over. Double-clicking a
// found row comes here too.
void CSelectPrinterDlg::Add() {
    QTreeWidget* rows = list(kFoundList);
    std::vector<int> collected;
    for (int row : SelectedRows(rows)) {
        collected.push_back(rows->topLevelItem(row)->data(0, Qt::UserRole).toInt());
        if (collected.size() == kMaxCollected) {
            break;
        }
    }
    if (collected.empty()) {
        return;
    }
    if (selected_.size() + collected.size() > MAX_PRINTERS) {
        MessageBox::Show(over_.toStdString(), caption_.toStdString(), MessageBox::Icon::Warning);
        return;
    }
    // Printers are only marked in the loop and removed afterwards, because removing one at once
    // would shift the indexes still waiting in collected. A refused printer is not marked and
    // stays in found_.
    std::vector<bool> taken(found_.size(), false);
    for (int index : collected) {
        const PrinterEntry& entry = found_[index];
        // selected_ grows during the loop, so two chosen rows with the same port name are caught
        // as well: the first goes in and the second is refused.
        const bool samePort =
            std::any_of(selected_.begin(), selected_.end(), [&](const PrinterEntry& chosen) {
                return chosen.portName == entry.portName;
            });
        if (samePort) {
            MessageBox::Show(samePrinter_.toStdString(), caption_.toStdString(),
                             MessageBox::Icon::Error);
            continue;
        }
        selected_.push_back(entry);
        taken[index] = true;
    }
    std::vector<PrinterEntry> kept;
    for (std::size_t i = 0; i < found_.size(); ++i) {
        if (!taken[i]) {
            kept.push_back(found_[i]);
        }
    }
    found_ = std::move(kept);
    controlAs<QPushButton>(1)->setDefault(true);
    FillSelected();
    FillFound();
    for (int id : {kAdd, kUp, kDown, kDelete}) {
        control(id)->setEnabled(false);
    }
    UpdateCounts();
    // The button that had the focus has just been disabled, so the focus is passed on.
    qt::FocusNextTabStop(*control(kAdd));
}

// Puts the chosen printers back at the end of found_ and keeps the order of the rest. held_
// becomes true since there is now a found list, even if no search gave one. ReadSupplies is called
// because a returned printer may never have been asked for its supplies.
void CSelectPrinterDlg::Delete() {
    const std::vector<int> rows = SelectedRows(list(kSelectedList));
    if (rows.empty()) {
        return;
    }
    std::vector<PrinterEntry> kept;
    for (std::size_t i = 0; i < selected_.size(); ++i) {
        if (std::find(rows.begin(), rows.end(), static_cast<int>(i)) != rows.end()) {
            found_.push_back(selected_[i]);
        } else {
            kept.push_back(selected_[i]);
        }
    }
    selected_ = std::move(kept);
    held_ = true;
    FoundSort() = FoundListSort{};
    controlAs<QPushButton>(1)->setDefault(true);
    FillSelected();
    FillFound();
    UpdateCounts();
    ReadSupplies();
    control(kUp)->setEnabled(false);
    control(kDown)->setEnabled(false);
    control(kDelete)->setEnabled(false);
    qt::FocusNextTabStop(*control(kDelete));
}

// Walks from the edge the printers move toward, so that a block stays together. With A, B, C, D
// and rows 1 and 2 moved down, C swaps with D and then B with D, giving A, D, B, C. From the top
// instead, B would swap with C and then with D, and C would end up above its old place.
void CSelectPrinterDlg::Move(int step) {
    std::vector<int> rows = SelectedRows(list(kSelectedList));
    const int last = static_cast<int>(selected_.size()) - 1;
    if (step > 0) {
        std::reverse(rows.begin(), rows.end());
    }
    for (int row : rows) {
        if ((step < 0 && row > 0) || (step > 0 && row < last)) {
            std::swap(selected_[row], selected_[row + step]);
        }
    }
    // Both must be set before FillSelected, which uses them to choose the moved rows again;
    // SelectedChanged then clears moved_.
    moved_ = step;
    movedRows_ = rows;
    FillSelected();
}

// A second click on the same column turns the direction round; another column starts ascending.
void CSelectPrinterDlg::SortBy(int column) {
    FoundListSort& sort = FoundSort();
    if (sort.column == column) {
        sort.direction = -sort.direction;
    } else {
        sort = FoundListSort{column, 1};
    }
    // The rows are made anew: the chosen printers and the current one stay so.
    QTreeWidget* rows = list(kFoundList);
    // Rows are remembered by their index into found_, which the sort does not change; row numbers
    // and item pointers would not outlast FillFound. With no current row, -1 matches none.
    std::vector<int> chosen;
    for (int row : SelectedRows(rows)) {
        chosen.push_back(rows->topLevelItem(row)->data(0, Qt::UserRole).toInt());
    }
    const QTreeWidgetItem* current = rows->currentItem();
    const int currentIndex = current != nullptr ? current->data(0, Qt::UserRole).toInt() : -1;
    FillFound();
    {
        const QSignalBlocker quiet(rows);
        for (int row = 0; row < rows->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = rows->topLevelItem(row);
            const int index = item->data(0, Qt::UserRole).toInt();
            if (index == currentIndex) {
                // Without NoUpdate, making the row current would also change which rows are
                // selected.
                rows->setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
            }
            item->setSelected(std::find(chosen.begin(), chosen.end(), index) != chosen.end());
        }
    }
    // The call inside FillFound saw fresh rows with nothing selected and switched Add off, so it
    // is repeated once the choice is back.
    FoundChanged();
    if (!chosen.empty()) {
        rows->scrollToItem(rows->selectedItems().front());
    }
}

// Runs a modal search and takes over what it delivers. A rejected search leaves found_ and the
// supply tips as they were. An empty result clears the list and held_, so that a window opened on
// these stored settings searches again by itself.
void CSelectPrinterDlg::Search() {
    const SearchRequest request = MakeSearchRequest(settings_);
    CSearchingDlg searching(request, engine_, this);
    const bool delivered = searching.exec() == QDialog::Accepted;
    if (delivered) {
        std::optional<SearchResult> result = searching.TakeResults();
        if (!result || result->empty()) {
            found_.clear();
            held_ = false;
        } else {
            // The backup keeps the whole result, while found_ gets what UsableFound leaves in view
            // of the present selected_. Cancel needs the whole, since it drops that selection.
            backup_ = *result;
            backupHeld_ = true;
            found_ = UsableFound(*result, selected_);
            held_ = true;
        }
        // A new search: what the printers said before may no longer hold.
        supplyReadings_.clear();
        // Without this, ReadSupplies would skip each address asked before the search, and its tip
        // would stay empty.
        suppliesAsked_.clear();
        supplyTips_.clear();
    }
    FillFound();
    UpdateCounts();
    StoreFound();
    ReadSupplies();
    // Over the list the rest of the search filled (an aborted one filled none).
    const std::optional<DnsSdNote> note = searching.TakeDnsSdNote();
    if (delivered && note) {
        ShowDnsSdUnavailable(*note);
    }
}

// Two kinds of problem have a translated reason; for the rest the note's own detail text is shown.
void CSelectPrinterDlg::ShowDnsSdUnavailable(const DnsSdNote& note) {
    const QString reason = note.problem == DnsSdProblem::NoDaemon   ? dnsSdNoDaemon_
                           : note.problem == DnsSdProblem::NoAnswer ? dnsSdNoAnswer_
                                                                    : Q(note.detail);
    MessageBox::Show(qt::FormatWithText(dnsSdUnavailable_, reason).toStdString(),
                     caption_.toStdString(), MessageBox::Icon::Warning);
}

// A printer that has not answered yet gets an empty text, which means no tool tip.
QString CSelectPrinterDlg::SupplyTipText(const Ipv4Address& address) const {
    const auto tip = supplyTips_.find(Ipv4ToHost(address));
    return tip != supplyTips_.end() ? tip->second : QString();
}

// Asks for the supplies of found printers by network address, once per address until the next
// delivered search. insert().second is false for an address already in the set, so repeated calls
// and two entries sharing an address add no second question. The insert comes last in the
// condition to keep local printers and zero addresses out of the set.
void CSelectPrinterDlg::ReadSupplies() {
    std::vector<Ipv4Address> printers;
    for (const PrinterEntry& entry : found_) {
        if (!entry.isLocal() && Ipv4ToHost(entry.ipAddress) != 0 &&
            suppliesAsked_.insert(Ipv4ToHost(entry.ipAddress)).second) {
            printers.push_back(entry.ipAddress);
        }
    }
    if (printers.empty()) {
        return;
    }
    if (std::unique_ptr<SupplyReading> reading =
            engine_.ReadSupplies(supplyTarget_.handle(), std::move(printers))) {
        // The reading is held until a new search or the destructor drops it; an empty pointer
        // means there is nothing to hold.
        supplyReadings_.push_back(std::move(reading));
    }
}

// Takes over the report, words it with the texts saved by the constructor and files the tip by
// address, not by row. A report for a printer that has meanwhile moved to the selected list is
// thus kept, and FillFound shows it if Delete brings the printer back. A text key that was not
// saved gives an empty string.
void CSelectPrinterDlg::OnSupplies(const Message& message) {
    if (message.id != WM_SUPPLIES_READ) {
        return;
    }
    const std::unique_ptr<SupplyReport> report = TakeOwned<SupplyReport>(message);
    if (!report) {
        return;
    }
    const SupplyTip tip = MakeSupplyTip(report->supplies, [this](std::string_view key) {
        const auto text = supplyTexts_.find(key);
        return text != supplyTexts_.end() ? text->second : std::string();
    });
    supplyTips_[Ipv4ToHost(report->address)] = TipHtml(tip);
    ShowSupplyTips();
}

// Changes the tips on the existing rows instead of filling the list again, which would lose the
// user's choice each time a printer answers.
void CSelectPrinterDlg::ShowSupplyTips() {
    QTreeWidget* rows = list(kFoundList);
    for (int row = 0; row < rows->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = rows->topLevelItem(row);
        const int index = item->data(0, Qt::UserRole).toInt();
        if (index >= 0 && index < static_cast<int>(found_.size()) && !found_[index].isLocal()) {
            item->setToolTip(kStatusColumn, SupplyTipText(found_[index].ipAddress));
        }
    }
}

// The list and its flag are stored together, as the constructor needs both to tell an empty list
// from none.
void CSelectPrinterDlg::StoreFound() {
    settings_.found = found_;
    settings_.foundHeld = held_ ? 1 : 0;
}

// The settings window works on a temporary request, and its values are taken over only after OK,
// because the time-out in the request already changes during typing. The next Search builds its
// request from the settings and so uses them.
void CSelectPrinterDlg::EditSettings() {
    SearchRequest copy = MakeSearchRequest(settings_);
    CSearchSettingDlg dialog(copy, this);
    if (dialog.exec() == QDialog::Accepted && copy.searchSettingsChanged == 1) {
        settings_.timeout = copy.timeout;
        settings_.addressList = copy.addressList;
        settings_.addressTotal = copy.addressTotal;
        settings_.searchSettingsChanged = copy.searchSettingsChanged;
        settings_.useIpOption = copy.useIpOption;
    }
}

void CSelectPrinterDlg::accept() {
    StoreFound();
    CDialogFrame::accept();
}

// Cancel starts from the last non-empty search result, or from the list the window opened with if
// there was none. It is matched against the printers stored in the settings, not selected_,
// because the choice made in this window is given up. The outcome is stored, so a search done
// before Cancel is not lost.
void CSelectPrinterDlg::reject() {
    const std::span<const PrinterEntry> stored(
        settings_.printers.data(), std::min<std::size_t>(settings_.printerCount, MAX_PRINTERS));
    found_ = FoundAfterCancel(backup_, stored);
    held_ = backupHeld_;
    StoreFound();
    CDialogFrame::reject();
}

void CSelectPrinterDlg::ReadColumnWidths() {
    const UserProfile::Snapshot stored = services_.profile().Read();
    for (const auto& [id, format] : {std::pair{kSelectedList, "SelectColumnWidth%d"},
                                     std::pair{kFoundList, "SearchColumnWidth%d"}}) {
        QTreeWidget* rows = list(id);
        for (int column = 0; column < rows->columnCount(); ++column) {
            const int width =
                stored.GetInt(kLayoutSection, ColumnKey(format, column), rows->columnWidth(column));
            // Limits what the profile may ask for: a stored -5 becomes 0 and 9000 becomes 4000.
            rows->setColumnWidth(column, std::clamp(width, 0, 4000));
        }
    }
}

// Uses the same key patterns as ReadColumnWidths, and the two must stay alike for widths to be
// found again. The widths of both lists are gathered first and applied in one call.
void CSelectPrinterDlg::StoreColumnWidths() {
    UserProfile::Changes changes;
    for (const auto& [id, format] : {std::pair{kSelectedList, "SelectColumnWidth%d"},
                                     std::pair{kFoundList, "SearchColumnWidth%d"}}) {
        QTreeWidget* rows = list(id);
        for (int column = 0; column < rows->columnCount(); ++column) {
            changes.SetInt(kLayoutSection, ColumnKey(format, column), rows->columnWidth(column));
        }
    }
    services_.profile().Apply(changes);
}

// chosen is written only after OK and keeps its old content on Cancel. The dialog does not put the
// choice into settings.printers; the found list and search settings in settings may have changed
// in either case.
DialogEnd RunSelectPrinterDialog(QWidget* parent, DialogServices& services, PrintSettings& settings,
                                 ISearchEngine& engine, std::vector<PrinterEntry>& chosen) {
    CSelectPrinterDlg dialog(services, settings, engine, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return DialogEnd::Cancel;
    }
    chosen = dialog.selected();
    return DialogEnd::Ok;
}

DialogEnd CQtSelectPrinterDialog::Run(DialogServices& app, PrintSettings& settings,
                                      std::vector<PrinterEntry>& chosen) {
    return RunSelectPrinterDialog(nullptr, app, settings, engine_, chosen);
}

} // namespace tsr::ui
