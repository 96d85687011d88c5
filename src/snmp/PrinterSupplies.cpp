/*
 * Turns walked Printer MIB rows into supplies, a page count and alerts, and judges supply levels.
 * ReadPrinterSupplies runs up to three walks through one client and passes their rows to the
 * FromRows functions, which keep no state. Those pick cells by position, so their column numbers
 * must change together with the column lists given to WalkTable. A cell that is absent or of the
 * wrong type becomes an empty optional or text, and the row tests then decide whether enough is
 * left to keep.
 */
#include "snmp/PrinterSupplies.h"

#include "platform/Utf8.h"

namespace tsr {
namespace {

// prtMarkerCounterUnit values that count pages.
constexpr std::int32_t kCounterImpressions = 7;
constexpr std::int32_t kCounterSheets = 8;

// The pointer leads into `row` and lives no longer than it. A row with fewer cells than columns
// gives null.
const WalkCell* Cell(const WalkRow& row, std::size_t column) {
    return column < row.cells.size() ? &row.cells[column] : nullptr;
}

// Nothing, rather than 0, stands for a missing value, because 0 is a real level (an empty supply).
std::optional<std::int32_t> IntegerAt(const WalkRow& row, std::size_t column) {
    const WalkCell* cell = Cell(row, column);
    if (cell == nullptr || !cell->isInteger()) {
        return std::nullopt;
    }
    return cell->integer();
}

// A description up to its first NUL (some printers pad), cut on a character
// boundary.
std::string TextAt(const WalkRow& row, std::size_t column) {
    const WalkCell* cell = Cell(row, column);
    if (cell == nullptr || cell->type != kTagOctetString) {
        return {};
    }
    std::string_view text = cell->octets;
    // Without a NUL, find gives npos and substr keeps the whole text.
    text = text.substr(0, text.find('\0'));
    return std::string(Utf8Prefix(text, kMaxSupplyText));
}

} // namespace

// Rows keep their walk order. A level of -2 still counts as a level here, so such a row stays.
std::vector<SupplyEntry> SuppliesFromRows(const std::vector<WalkRow>& rows) {
    std::vector<SupplyEntry> supplies;
    for (const WalkRow& row : rows) {
        SupplyEntry s;
        s.index = row.index;
        s.supplyClass = IntegerAt(row, 0);
        s.type = IntegerAt(row, 1);
        s.description = TextAt(row, 2);
        s.unit = IntegerAt(row, 3);
        s.maxCapacity = IntegerAt(row, 4);
        s.level = IntegerAt(row, 5);
        // Nothing to show: no name, no kind and no level.
        if (s.description.empty() && !s.type && !s.level) {
            continue;
        }
        supplies.push_back(std::move(s));
    }
    return supplies;
}

// Takes the first usable marker and adds nothing up: rows of unit 3 with 900, then unit 7 with
// 1200, give 1200. A marker without a unit is taken to count pages.
std::optional<std::uint32_t> PageCountFromRows(const std::vector<WalkRow>& rows) {
    for (const WalkRow& row : rows) {
        const WalkCell* count = Cell(row, 1);
        // A negative integer is refused because its raw value would read as a huge count.
        if (count == nullptr ||
            !(count->isUnsigned() || (count->isInteger() && count->integer() >= 0))) {
            continue;
        }
        // A marker that counts in another unit (length, hours) counts no pages.
        const std::optional<std::int32_t> unit = IntegerAt(row, 0);
        if (!unit || *unit == kCounterImpressions || *unit == kCounterSheets) {
            return count->raw;
        }
    }
    return std::nullopt;
}

// Group, group index and location alone do not keep a row: they say where, but not what happened.
std::vector<AlertEntry> AlertsFromRows(const std::vector<WalkRow>& rows) {
    std::vector<AlertEntry> alerts;
    for (const WalkRow& row : rows) {
        AlertEntry a;
        a.index = row.index;
        a.severity = IntegerAt(row, 0);
        a.group = IntegerAt(row, 1);
        a.groupIndex = IntegerAt(row, 2);
        a.location = IntegerAt(row, 3);
        a.code = IntegerAt(row, 4);
        a.description = TextAt(row, 5);
        if (!a.severity && !a.code && a.description.empty()) {
            continue;
        }
        alerts.push_back(std::move(a));
    }
    return alerts;
}

PrinterSupplies ReadPrinterSupplies(SnmpClient& client, std::string_view address,
                                    const SupplyLimits& limits, const std::atomic<bool>* stop) {
    PrinterSupplies out;
    const TableWalk supplies = WalkTable(client, address, kSupplyColumns, limits.supplies, stop);
    out.answered = supplies.answered;
    if (!out.answered) {
        return out; // one time-out is enough to learn that nobody is there
    }
    out.supplies = SuppliesFromRows(supplies.rows);
    out.pageCount =
        PageCountFromRows(WalkTable(client, address, kMarkerColumns, limits.markers, stop).rows);
    const TableWalk alerts = WalkTable(client, address, kAlertColumns, limits.alerts, stop);
    out.alerts = AlertsFromRows(alerts.rows);
    // A walk that ended for another reason may have missed alerts, so its empty list proves
    // nothing.
    out.alertTableRead = alerts.end == WalkEnd::TableEnd;
    return out;
}

// The -3 test comes first: the range test below would turn it into unknown. It needs no capacity.
SupplyLevel ClassifySupplyLevel(std::optional<std::int32_t> maxCapacity,
                                std::optional<std::int32_t> level) {
    if (level && *level == kSupplySomeRemaining) {
        return {SupplyLevel::Kind::SomeRemaining, 0};
    }
    if (!level || !maxCapacity || *maxCapacity <= 0 || *level < 0 || *level > *maxCapacity) {
        return {};
    }
    // Widened because level * 100 leaves 32 bits above 21474836. The division rounds down: 1099 of
    // 10000 gives 10, which still counts as low.
    const auto percent = static_cast<int>(static_cast<std::int64_t>(*level) * 100 / *maxCapacity);
    return {SupplyLevel::Kind::Percent, percent};
}

bool IsLowSupply(const SupplyEntry& supply) {
    const SupplyLevel level = ClassifySupplyLevel(supply.maxCapacity, supply.level);
    return level.kind == SupplyLevel::Kind::Percent && level.percent <= kLowSupplyPercent;
}

// An empty severity compares unequal, so such an alert is not critical.
bool IsCriticalAlert(const AlertEntry& alert) {
    return alert.severity == kAlertSeverityCritical;
}

} // namespace tsr
