#pragma once
// The coloured-row list: a report list whose rows draw their text in the
// colour held in the low 24 bits of the row's item data, a Windows colour
// value 0x00BBGGRR. The top 8 bits belong to the owner (a row key, say). The
// item data sits on the row's first item (ItemDataRole), so it, and with it
// the colour, moves with the row whenever rows are reordered. Selected rows
// keep the style's highlight colours.
//
// Threads: GUI thread only.

#include <QColor>
#include <QTreeWidget>

#include <cstdint>
#include <functional>

namespace tsr {

class CColouredRowList : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int ItemDataRole = Qt::UserRole;

    explicit CColouredRowList(QWidget* parent = nullptr);

    // Item data 0x00BBGGRR (top 8 bits ignored) as a colour.
    static QColor TextColour(std::uint32_t itemData);

    static std::uint32_t ItemData(const QTreeWidgetItem* row);
    static void SetItemData(QTreeWidgetItem* row, std::uint32_t itemData);

    // Reorders the rows by the owner's comparison of their item data (negative:
    // first row goes first); rows that compare equal keep their order. The
    // selection and the current row stay on their rows.
    using RowCompare = std::function<int(std::uint32_t first, std::uint32_t second)>;
    void sortRows(const RowCompare& compare);
};

} // namespace tsr
