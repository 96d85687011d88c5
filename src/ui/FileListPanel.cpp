/*
 * Takes paths from the file dialog or a drop, filters them through CheckFiles and keeps the
 * accepted ones in two places: the caller's FileList and the rows of the tree widget. Row i stands
 * for files_.files[i], and moving and deleting rely on that. Add and Drop append to both sides,
 * while Move and Delete edit the FileList first and let Fill rebuild the rows from it. Rebuilding
 * loses the selection, so those two call OnSelectionChanged themselves to set the buttons. SetCaps
 * has to come before files are offered, since CheckFiles accepts nothing without capabilities.
 */
#include "ui/FileListPanel.h"

#include "app/MainRules.h"
#include "app/MessageBox.h"
#include "app/TesseraApp.h"
#include "platform/FileNames.h"
#include "platform/Shortcut.h"
#include "qt/DialogFrame.h"
#include "ui/DesktopSeams.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTreeWidget>

#include <algorithm>

namespace tsr::ui {
namespace {

// The longest path taken, in bytes of the std::string: a UTF-8 path with non-ASCII letters reaches
// it with fewer characters.
constexpr std::size_t kMaxPath = MAX_PATH_TEXT - 1;
constexpr std::string_view kLineBreak = "\r\n";
constexpr int kPathColumn = 1;
constexpr int kPathMargin = 20;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// Changes nothing but its result; the caller appends `added` to the list. Length and type are
// tested before the limit, so a path refused by either uses up no place in the list.
FileBatch CheckFiles(const std::vector<std::string>& paths, const FileList& listed,
                     const ModelEntry* caps) {
    FileBatch batch;
    const auto supported = [&](const std::string& path) {
        return caps != nullptr && IsSupportedExtension(path, *caps);
    };
    std::size_t count = listed.count;
    // Each path is a copy, because a shortcut's target replaces it below.
    for (std::string path : paths) {
        if (path.size() > kMaxPath) {
            batch.tooLong.append(kLineBreak).append(path);
            continue;
        }
        // The path's own extension is tried first; a shortcut is resolved only when that one is
        // not supported.
        if (!supported(path)) {
            const ShortcutResolution link = ResolveShortcut(path);
            if (!link.isShortcut || !supported(link.path)) {
                batch.notSupported.append(kLineBreak).append(ShortDisplayName(link.path));
                continue;
            }
            // A link's target can be longer than the link; cut, it would name no file.
            if (link.path.size() > kMaxPath) {
                batch.tooLong.append(kLineBreak).append(link.path);
                continue;
            }
            // From here on the target stands for the link, in the duplicate check as well as in
            // the list.
            path = link.path;
        }
        // With 8 files listed and 3 acceptable paths, the first two raise count to 10 and the
        // third ends here. A fresh batch is returned, so paths and messages gathered so far are
        // dropped too.
        if (count == MAX_FILES) {
            FileBatch over;
            over.overLimit = true;
            return over;
        }
        ++count;
        // A path that is already listed is reported but still added. The comparison covers the
        // files listed before this batch, not the batch's own paths.
        for (std::size_t i = 0; i < listed.count; ++i) {
            if (listed.files[i] == path) {
                batch.alreadyListed.append(kLineBreak).append(ShortDisplayName(path));
            }
        }
        batch.added.push_back(path);
    }
    return batch;
}

// The panel keeps a reference to `files` and plain pointers to the widgets, so these must outlive
// its use; the dialog, as QObject parent, deletes the panel.
CFileListPanel::CFileListPanel(Widgets widgets, FileList& files, Texts texts, QWidget* dialog)
    : QObject(dialog), w_(widgets), files_(files), texts_(std::move(texts)), dialog_(dialog) {
    w_.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    w_.list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The row order is the order of the FileList. Sorting the view, also by a click on the header,
    // would break the match between row and file index.
    w_.list->setSortingEnabled(false);
    w_.list->header()->setSectionsClickable(false);
    connect(w_.list, &QTreeWidget::itemSelectionChanged, this, &CFileListPanel::OnSelectionChanged);
    connect(w_.add, &QPushButton::clicked, this, &CFileListPanel::Add);
    connect(w_.up, &QPushButton::clicked, this, &CFileListPanel::MoveUp);
    connect(w_.down, &QPushButton::clicked, this, &CFileListPanel::MoveDown);
    connect(w_.del, &QPushButton::clicked, this, &CFileListPanel::Delete);
    // The Delete key in the list does what the Del button does, when it may.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, w_.list);
    deleteKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(deleteKey, &QShortcut::activated, this, [this] {
        if (w_.del->isEnabled()) {
            Delete();
        }
    });
}

// Keeps the pointer, so the entry must stay alive until the next call. With null the previous
// filter and extension stay as they are, but CheckFiles then supports no file.
void CFileListPanel::SetCaps(const ModelEntry* caps) {
    caps_ = caps;
    if (caps_ != nullptr) {
        filter_ = FileFilterText(*caps_);
        defaultExtension_ = DefaultExtension(*caps_);
    }
}

void CFileListPanel::Fill() {
    // Read before clear(), which empties the list and with it the scroll range.
    const int h = w_.list->horizontalScrollBar()->value();
    const int v = w_.list->verticalScrollBar()->value();
    // Without the blocker, clearing a list with a selection would run OnSelectionChanged in the
    // middle of the rebuild.
    const QSignalBlocker block(w_.list);
    w_.list->clear();
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < files_.count; ++i) {
        paths.push_back(files_.files[i].str());
    }
    AppendRows(paths);
    // Sized to the widest path, but never narrower than its own header.
    w_.list->setColumnWidth(kPathColumn, w_.list->header()->sectionSizeHint(kPathColumn));
    for (const std::string& path : paths) {
        WidenPathColumn(Q(path), false);
    }
    w_.list->horizontalScrollBar()->setValue(h);
    w_.list->verticalScrollBar()->setValue(v);
}

void CFileListPanel::AppendRows(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        auto* item = new QTreeWidgetItem(w_.list);
        // The item joined the list in its constructor, so the count already includes it and the
        // first row is numbered 1.
        item->setText(0, QString::number(w_.list->topLevelItemCount()));
        item->setText(kPathColumn, Q(path));
    }
}

// Both modes leave the column at least as wide as before. A 300 pixel path in a 310 pixel column
// has less than the margin of 20 left, so the column grows to 320; at 330 it stays.
void CFileListPanel::WidenPathColumn(const QString& path, bool onlyWhenWider) {
    const int width = w_.list->fontMetrics().horizontalAdvance(path);
    const int current = w_.list->columnWidth(kPathColumn);
    if (!onlyWhenWider || width > current - kPathMargin) {
        w_.list->setColumnWidth(kPathColumn,
                                std::max(onlyWhenWider ? 0 : current, width + kPathMargin));
    }
}

void CFileListPanel::ShowBatchMessages(const FileBatch& batch) {
    const auto show = [&](const std::string& text, const std::string& list, MessageBox::Icon icon) {
        if (!list.empty()) {
            // Each entry of the list starts with its own line break, so the one added here leaves
            // an empty line between the message and the first name.
            MessageBox::Show(text + std::string(kLineBreak) + list, texts_.title, icon);
        }
    };
    show(texts_.notSupported, batch.notSupported, MessageBox::Icon::Error);
    show(texts_.sameFile, batch.alreadyListed, MessageBox::Icon::Warning);
    show(texts_.nameTooLong, batch.tooLong, MessageBox::Icon::Error);
}

void CFileListPanel::Add() {
    QStringList filters;
    for (const std::string& filter : QtNameFilters(filter_)) {
        filters << Q(filter);
    }
    // filterIndex_ goes in as the preselected filter and comes back as the chosen one, so the next
    // Add starts with the filter used last.
    const std::optional<QStringList> chosen =
        FileOpenDialog::GetOpenFileNames(dialog_, filters, Q(defaultExtension_), filterIndex_);
    if (!chosen) {
        return;
    }
    std::vector<std::string> paths;
    for (const QString& path : *chosen) {
        paths.push_back(path.toStdString());
    }
    const FileBatch batch = CheckFiles(paths, files_, caps_);
    // Tested before anything is touched: an over-full batch leaves the list, the changed flag and
    // the buttons alone.
    if (batch.overLimit) {
        MessageBox::Show(texts_.fileOver, texts_.title, MessageBox::Icon::Error);
        return;
    }
    ShowBatchMessages(batch);
    changed_ = true;
    for (const std::string& path : batch.added) {
        files_.files[files_.count++] = path;
        WidenPathColumn(Q(path), true);
    }
    AppendRows(batch.added);
    files_.count = static_cast<std::uint16_t>(w_.list->topLevelItemCount());
    if (QTreeWidgetItem* first = w_.list->topLevelItem(0)) {
        // Unlike in Drop, signals are not blocked here, so a changed selection reaches
        // OnSelectionChanged and updates Up, Down and Del.
        w_.list->setCurrentItem(first);
        first->setSelected(true);
    }
    UpdateAddButton();
    emit filesChanged();
}

void CFileListPanel::Drop(const std::vector<std::string>& paths) {
    // Counts every dropped path before any check. With 9 files listed, a drop of one good and one
    // unsupported file is refused as a whole, where Add would take the good one. Once past this
    // test, CheckFiles cannot run over the limit.
    if (w_.list->topLevelItemCount() + paths.size() > static_cast<std::size_t>(MAX_FILES)) {
        MessageBox::Show(texts_.fileOver, texts_.title, MessageBox::Icon::Error);
        return;
    }
    const FileBatch batch = CheckFiles(paths, files_, caps_);
    changed_ = true;
    ShowBatchMessages(batch);
    for (const std::string& path : batch.added) {
        files_.files[files_.count++] = path;
        WidenPathColumn(Q(path), true);
    }
    {
        // Appending leaves the user's selection as it was, so no selection signal is wanted.
        const QSignalBlocker block(w_.list);
        AppendRows(batch.added);
    }
    files_.count = static_cast<std::uint16_t>(w_.list->topLevelItemCount());
    UpdateAddButton();
    emit filesChanged();
}

void CFileListPanel::MoveUp() {
    Move(true);
}

void CFileListPanel::MoveDown() {
    Move(false);
}

// Shifts each selected row by one place in the FileList, then redraws the list and selects the
// rows at their new places. `moved` collects those places in the order of the swaps.
void CFileListPanel::Move(bool up) {
    std::vector<int> rows;
    for (int i = 0; i < w_.list->topLevelItemCount(); ++i) {
        if (w_.list->topLevelItem(i)->isSelected()) {
            rows.push_back(i);
        }
    }
    if (rows.empty()) {
        return;
    }
    const int last = static_cast<int>(files_.count) - 1;
    std::vector<int> moved;
    // Upwards the topmost row goes first, which keeps a block together: with C and D selected in A
    // B C D, the swaps give A C B D and then A C D B. The other order would push C below its old
    // place. Downwards the walk is reversed for the same reason.
    if (up) {
        for (int row : rows) {
            if (row > 0) {
                std::swap(files_.files[row], files_.files[row - 1]);
                moved.push_back(row - 1);
            } else {
                moved.push_back(row);
            }
        }
    } else {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (*it < last) {
                std::swap(files_.files[*it], files_.files[*it + 1]);
                moved.push_back(*it + 1);
            } else {
                moved.push_back(*it);
            }
        }
    }
    // movedUp_ and movedDown_ tell OnSelectionChanged below which button was used; they are
    // cleared again at the end, so later selection changes do not move the focus.
    changed_ = true;
    (up ? movedUp_ : movedDown_) = true;
    Fill();
    {
        const QSignalBlocker block(w_.list);
        for (int row : moved) {
            w_.list->topLevelItem(row)->setSelected(true);
        }
        // NoUpdate sets the current row without replacing the selection just restored.
        w_.list->setCurrentItem(w_.list->topLevelItem(moved.back()), 0,
                                QItemSelectionModel::NoUpdate);
    }
    // Keep the moved block in view: one row beyond it where there is one.
    const auto [lo, hi] = std::minmax_element(moved.begin(), moved.end());
    // Rows now at 1 and 2 after a move up scroll to row 0; rows at 3 and 4 of five after a move
    // down stay with row 4.
    const int edge = up ? std::max(0, *lo - 1) : std::min(last, *hi + 1);
    w_.list->scrollToItem(w_.list->topLevelItem(edge));
    OnSelectionChanged();
    movedUp_ = movedDown_ = false;
}

// Removes one row, the lowest selected one; Del is enabled for a single selected row anyway.
void CFileListPanel::Delete() {
    int row = -1;
    for (int i = 0; i < w_.list->topLevelItemCount(); ++i) {
        if (w_.list->topLevelItem(i)->isSelected()) {
            row = i;
        }
    }
    if (row < 0) {
        return;
    }
    // Closes the gap: deleting row 1 of 4 copies entries 2 and 3 to 1 and 2, and the freed slot 3
    // is emptied as the count drops to 3.
    for (int i = row; i + 1 < files_.count; ++i) {
        files_.files[i] = files_.files[i + 1];
    }
    files_.files[--files_.count] = FileEntry{};
    changed_ = true;
    // Comes before Fill, while Del is still enabled: with the rows rebuilt nothing is selected,
    // and OnSelectionChanged disables the button.
    qt::FocusNextTabStop(*w_.del);
    Fill();
    OnSelectionChanged();
    UpdateAddButton();
    emit filesChanged();
}

// Up needs the first row unselected, Down the last one, and Del exactly one selected row. With a
// single file in the list, only Del can be enabled.
void CFileListPanel::OnSelectionChanged() {
    const int count = w_.list->topLevelItemCount();
    int selected = 0;
    bool first = false;
    bool last = false;
    for (int i = 0; i < count; ++i) {
        if (w_.list->topLevelItem(i)->isSelected()) {
            ++selected;
            first = first || i == 0;
            last = last || i == count - 1;
        }
    }
    if (selected == 0) {
        w_.up->setEnabled(false);
        w_.down->setEnabled(false);
        w_.del->setEnabled(false);
        return;
    }
    // The button that moved the block is about to go grey: the focus goes
    // to the other one first, not to whatever follows in the tab order.
    if (first && movedUp_ && !last) {
        // Enabled first, because a disabled widget cannot take the focus.
        w_.down->setEnabled(true);
        w_.down->setFocus();
    }
    if (last && movedDown_ && !first) {
        w_.up->setEnabled(true);
        w_.up->setFocus();
    }
    w_.up->setEnabled(!first);
    w_.down->setEnabled(!last);
    w_.del->setEnabled(selected == 1);
}

void CFileListPanel::UpdateAddButton() {
    w_.add->setEnabled(files_.count < MAX_FILES);
}

void CFileListPanel::Transfer() {
    if (!changed_) {
        return;
    }
    // Bounds the copy by the size of the file list, whatever the number of rows.
    const int rows = std::min(w_.list->topLevelItemCount(), MAX_FILES);
    files_.count = static_cast<std::uint16_t>(rows);
    for (int i = 0; i < rows; ++i) {
        files_.files[i] = w_.list->topLevelItem(i)->text(kPathColumn).toStdString();
    }
}

} // namespace tsr::ui
