// What a printer's Printer MIB rows may hold, on arbitrary bytes: each cell
// is a type byte, a length byte and that many bytes (an INTEGER's first four
// little-endian), six cells a row. Whatever comes, the readings keep their
// bounds: descriptions within kMaxSupplyText, levels 0..100 where they are a
// share, the tool tip within its lines and its name width.
#include "discovery/SupplyRules.h"

#include <cstdlib>

using namespace tsr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<WalkRow> rows;
    std::size_t at = 0;
    while (at + 2 <= size && rows.size() < 256) {
        if (rows.empty() || rows.back().cells.size() == 6) {
            rows.push_back({std::to_string(rows.size() + 1), {}});
        }
        WalkCell cell;
        cell.type = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        const std::uint8_t* bytes = data + at + 2;
        cell.octets.assign(reinterpret_cast<const char*>(bytes), length);
        for (std::size_t i = 0; i < std::min<std::size_t>(length, 4); ++i) {
            cell.raw |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
        }
        rows.back().cells.push_back(std::move(cell));
        at += 2 + length;
    }
    PrinterSupplies supplies;
    supplies.answered = true;
    supplies.supplies = SuppliesFromRows(rows);
    supplies.alerts = AlertsFromRows(rows);
    supplies.pageCount = PageCountFromRows(rows);
    for (const SupplyEntry& s : supplies.supplies) {
        const SupplyLevel level = ClassifySupplyLevel(s.maxCapacity, s.level);
        if (s.description.size() > kMaxSupplyText || (level.kind == SupplyLevel::Kind::Percent &&
                                                      (level.percent < 0 || level.percent > 100))) {
            std::abort();
        }
    }
    for (const AlertEntry& a : supplies.alerts) {
        if (a.description.size() > kMaxSupplyText) {
            std::abort();
        }
    }
    const SupplyTip tip =
        MakeSupplyTip(supplies, [](std::string_view key) { return std::string(key) + " %d"; });
    if (tip.low.size() > kMaxTipLines || tip.alerts.size() > kMaxTipLines) {
        std::abort();
    }
    for (const auto& [name, level] : tip.low) {
        if (name.size() > kMaxTipName) {
            std::abort();
        }
    }
    return 0;
}
