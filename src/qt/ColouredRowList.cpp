/*
 * Draws the rows of a tree widget in colours taken from their item data, and sorts them without
 * losing the selection. The delegate reads the colour each time a cell is drawn, so SetItemData is
 * enough to recolour a row.
 */
#include "qt/ColouredRowList.h"

#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

namespace tsr {
namespace {

class RowColourDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The data sits on column 0 only, so the other cells look there too; a row without data
        // reads as 0, which is black.
        const QModelIndex first = index.siblingAtColumn(0);
        const auto data = first.data(CColouredRowList::ItemDataRole).toUInt();
        option->palette.setColor(QPalette::Text, CColouredRowList::TextColour(data));
    }
};

} // namespace

CColouredRowList::CColouredRowList(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setItemDelegate(new RowColourDelegate(this));
}

QColor CColouredRowList::TextColour(std::uint32_t itemData) {
    // Red is the lowest byte: 0x050000FF gives pure red, and the 05 is ignored.
    return QColor(static_cast<int>(itemData & 0xFF), static_cast<int>((itemData >> 8) & 0xFF),
                  static_cast<int>((itemData >> 16) & 0xFF));
}

std::uint32_t CColouredRowList::ItemData(const QTreeWidgetItem* row) {
    return row != nullptr ? row->data(0, ItemDataRole).toUInt() : 0;
}

void CColouredRowList::SetItemData(QTreeWidgetItem* row, std::uint32_t itemData) {
    if (row != nullptr)
        row->setData(0, ItemDataRole, QVariant::fromValue<uint>(itemData));
}

void CColouredRowList::sortRows(const RowCompare& compare) {
    if (!compare)
        return;
    QTreeWidgetItem* current = currentItem();
    const QList<QTreeWidgetItem*> selected = selectedItems();

    // Taking the rows out deletes none of them, so the saved pointers stay valid, but the view
    // loses its selection and current row.
    QList<QTreeWidgetItem*> taken = invisibleRootItem()->takeChildren();
    std::vector<QTreeWidgetItem*> rows(taken.begin(), taken.end());
    std::stable_sort(rows.begin(), rows.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return compare(ItemData(a), ItemData(b)) < 0;
    });
    addTopLevelItems(QList<QTreeWidgetItem*>(rows.begin(), rows.end()));

    // NoUpdate moves the current row without selecting it; the selection is put back separately
    // below.
    if (current != nullptr)
        setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* row : selected)
        row->setSelected(true);
}

} // namespace tsr
