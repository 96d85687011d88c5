#pragma once
// What `tessera status` says of a printer's supplies, page counter and
// alerts: text lines (with a small bar per supply on a terminal) and the
// members of its JSON object. Texts come from the language file through the
// caller's lookup; JSON carries the printer's numbers and fixed keywords.

#include "cli/Json.h"
#include "discovery/SupplyRules.h"

#include <string>
#include <vector>

namespace tsr::cli {

enum class SupplyBars { Off, On };

// "Supplies:", "Page count:" and "Alerts:" lines, labels padded like the
// other lines of `status`.
std::vector<std::string> SupplyLines(const PrinterSupplies& supplies, const MessageTextFn& text,
                                     SupplyBars bars);

// "supplies", "pageCount" and "alerts" members; null where the printer
// reports nothing.
void AddSupplyMembers(JsonWriter& json, const PrinterSupplies& supplies);

} // namespace tsr::cli
