#pragma once
// A printer's supplies, page counter and alerts in words: a supply's name
// and level, a small bar for a terminal, an alert's severity and text, the
// keywords of the JSON output, and what the found list's tool tip on the
// status cell says (low supplies and critical alerts; nothing otherwise).
// Every text comes from section [Message] through the caller's lookup; the
// printer's own descriptions are taken as they are (cut for the tip). Pure
// functions; any thread.

#include "snmp/PrinterSupplies.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsr {

using MessageTextFn = std::function<std::string(std::string_view key)>;

// "42%", "some remaining" or "unknown".
std::string SupplyLevelText(const SupplyEntry& supply, const MessageTextFn& text);
// The printer's description, or "Supply N" (N = `position` + 1) without one.
std::string SupplyName(const SupplyEntry& supply, std::size_t position, const MessageTextFn& text);
// "[####------]" for a percentage (0..100), `cells` wide inside the brackets.
std::string SupplyBar(int percent, std::size_t cells = 10);

// The severity's text key: critical, warning (warning events too), other.
std::string_view AlertSeverityKey(const AlertEntry& alert);
// The printer's description, or "alert code N" without one.
std::string AlertText(const AlertEntry& alert, const MessageTextFn& text);

// Keywords of the JSON output, the same in every language.
std::string_view SupplyLevelKeyword(const SupplyEntry& supply); // percent, some-remaining, unknown
std::string_view AlertSeverityKeyword(const AlertEntry& alert); // critical, warning, other

// The found list's tool tip: headed lists of the low supplies (name, level)
// and of the critical alerts, each at most kMaxTipLines long, names cut to
// kMaxTipName bytes. Empty when there is neither.
inline constexpr std::size_t kMaxTipLines = 8;
inline constexpr std::size_t kMaxTipName = 60;
struct SupplyTip {
    std::string lowHeader;
    std::vector<std::pair<std::string, std::string>> low; // name, level
    std::string alertHeader;
    std::vector<std::string> alerts;
    bool empty() const { return low.empty() && alerts.empty(); }
};
SupplyTip MakeSupplyTip(const PrinterSupplies& supplies, const MessageTextFn& text);

} // namespace tsr
