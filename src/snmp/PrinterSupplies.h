#pragma once
// A printer's consumables, page counter and active alerts as the Printer MIB
// (RFC 3805) publishes them: prtMarkerSuppliesTable, prtMarkerLifeCount and
// prtAlertTable, each read with a bounded table walk (TableWalk.h), and the
// meaning given to their values.
//
// Printers that lack the tables, or fill them with garbage, are common: a
// value of the wrong type is no value, a row with nothing usable is no row,
// and what is left may well be nothing ("not reported"). Nothing here fails.
//
// ReadPrinterSupplies blocks its thread for at most three walks' time caps
// (a silent printer costs one time-out: the later tables are not asked).

#include "snmp/SnmpClient.h"
#include "snmp/TableWalk.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsr {

// prtMarkerSuppliesLevel and prtMarkerSuppliesMaxCapacity below zero.
inline constexpr std::int32_t kSupplyNoRestriction = -1; // "other"
inline constexpr std::int32_t kSupplyUnknown = -2;
inline constexpr std::int32_t kSupplySomeRemaining = -3;
// prtAlertSeverityLevel
inline constexpr std::int32_t kAlertSeverityOther = 1;
inline constexpr std::int32_t kAlertSeverityCritical = 3;
inline constexpr std::int32_t kAlertSeverityWarning = 4;
inline constexpr std::int32_t kAlertSeverityWarningEvent = 5; // warningBinaryChangeEvent
// A supply at or below this share of its capacity counts as low.
inline constexpr int kLowSupplyPercent = 10;
// Texts kept of a description (the MIB allows 255 octets).
inline constexpr std::size_t kMaxSupplyText = 255;

struct SupplyEntry {
    std::string index;       // the row's index (hrDeviceIndex.prtMarkerSuppliesIndex)
    std::string description; // octets as the printer sent them, cut to kMaxSupplyText
    std::optional<std::int32_t> supplyClass; // 3 consumed, 4 receptacle filled
    std::optional<std::int32_t> type; // PrtMarkerSuppliesTypeTC (3 toner, 21 toner cartridge...)
    std::optional<std::int32_t> unit; // PrtMarkerSuppliesSupplyUnitTC (19 percent...)
    std::optional<std::int32_t> maxCapacity;
    std::optional<std::int32_t> level;
    friend bool operator==(const SupplyEntry&, const SupplyEntry&) = default;
};

struct AlertEntry {
    std::string index;                    // hrDeviceIndex.prtAlertIndex
    std::optional<std::int32_t> severity; // 1 other, 3 critical, 4 warning, 5 warning event
    std::optional<std::int32_t> group;    // PrtAlertGroupTC (8 input, 13 media path...)
    std::optional<std::int32_t> groupIndex;
    std::optional<std::int32_t> location;
    std::optional<std::int32_t> code; // PrtAlertCodeTC (8 jam, 1101 toner empty...)
    std::string description;
    friend bool operator==(const AlertEntry&, const AlertEntry&) = default;
};

struct PrinterSupplies {
    bool answered = false; // the printer answered some question
    std::vector<SupplyEntry> supplies;
    std::optional<std::uint32_t> pageCount; // the first marker's life count in pages
    std::vector<AlertEntry> alerts;
    // The alert table was read to its end: empty then means "no alerts",
    // not "not reported" (see AlertsReported).
    bool alertTableRead = false;

    bool SuppliesReported() const { return !supplies.empty(); }
    // Alerts mean something when some are listed, or when the table was read
    // to its end on a printer that shows the Printer MIB's other tables (an
    // empty alert table cannot be told from a missing one on its own).
    bool AlertsReported() const {
        return !alerts.empty() || (alertTableRead && (SuppliesReported() || pageCount));
    }
    friend bool operator==(const PrinterSupplies&, const PrinterSupplies&) = default;
};

struct SupplyLimits {
    WalkLimits supplies{64, 32 * 1024, std::chrono::seconds(5)};
    WalkLimits markers{16, 1024, std::chrono::seconds(3)};
    WalkLimits alerts{64, 32 * 1024, std::chrono::seconds(5)};
};

// Reads the three tables at `address` through `client`. A `stop` that
// becomes true ends the reading before its next exchange.
PrinterSupplies ReadPrinterSupplies(SnmpClient& client, std::string_view address,
                                    const SupplyLimits& limits = {},
                                    const std::atomic<bool>* stop = nullptr);

// The meaning of the walked rows (free of the network, for tests and fuzzing).
// Rows come with the columns in the order of the k...Columns below.
std::vector<SupplyEntry> SuppliesFromRows(const std::vector<WalkRow>& rows);
std::optional<std::uint32_t> PageCountFromRows(const std::vector<WalkRow>& rows);
std::vector<AlertEntry> AlertsFromRows(const std::vector<WalkRow>& rows);

// prtMarkerSuppliesEntry columns: class, type, description, unit, max capacity, level.
inline constexpr std::string_view kSupplyColumns[] = {
    "1.3.6.1.2.1.43.11.1.1.4", "1.3.6.1.2.1.43.11.1.1.5", "1.3.6.1.2.1.43.11.1.1.6",
    "1.3.6.1.2.1.43.11.1.1.7", "1.3.6.1.2.1.43.11.1.1.8", "1.3.6.1.2.1.43.11.1.1.9",
};
// prtMarkerEntry columns: counter unit, life count.
inline constexpr std::string_view kMarkerColumns[] = {
    "1.3.6.1.2.1.43.10.2.1.3",
    "1.3.6.1.2.1.43.10.2.1.4",
};
// prtAlertEntry columns: severity, group, group index, location, code, description.
inline constexpr std::string_view kAlertColumns[] = {
    "1.3.6.1.2.1.43.18.1.1.2", "1.3.6.1.2.1.43.18.1.1.4", "1.3.6.1.2.1.43.18.1.1.5",
    "1.3.6.1.2.1.43.18.1.1.6", "1.3.6.1.2.1.43.18.1.1.7", "1.3.6.1.2.1.43.18.1.1.8",
};

// How much of a supply is left.
struct SupplyLevel {
    enum class Kind { Percent, SomeRemaining, Unknown };
    Kind kind = Kind::Unknown;
    int percent = 0; // 0..100, for Percent
    friend bool operator==(const SupplyLevel&, const SupplyLevel&) = default;
};
// A share of the capacity only where both numbers say one (0 <= level <=
// max, max > 0); -3 is "some remaining"; everything else is unknown.
SupplyLevel ClassifySupplyLevel(std::optional<std::int32_t> maxCapacity,
                                std::optional<std::int32_t> level);
bool IsLowSupply(const SupplyEntry& supply);
bool IsCriticalAlert(const AlertEntry& alert);

} // namespace tsr
