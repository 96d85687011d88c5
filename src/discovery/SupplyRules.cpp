/*
 * Turns classified supply levels and alert severities into display texts and fixed keywords, and
 * builds the tool tip from them. Text and keyword of a level both start from ClassifySupplyLevel,
 * and an alert's keyword is derived from its text key, so the two outputs cannot disagree.
 * MakeSupplyTip picks the entries worth showing and shortens the names and alert texts; the other
 * functions leave the printer's text uncut.
 */
#include "discovery/SupplyRules.h"

#include "app/DialogKeys.h"
#include "app/LanguageFormat.h"
#include "platform/Utf8.h"

#include <algorithm>

namespace tsr {
namespace {

// A printer's text in a tip line: one line, at most kMaxTipName bytes.
std::string TipText(std::string text) {
    // The cast matters where char is signed: bytes of a multi-byte character would be negative
    // there and count as control characters.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    if (text.size() <= kMaxTipName) {
        return text;
    }
    // The ellipsis takes three bytes in UTF-8, so 60 - 3 = 57 are left for the text.
    return std::string(Utf8Prefix(text, kMaxTipName - 3)) + "\u2026";
}

} // namespace

std::string SupplyLevelText(const SupplyEntry& supply, const MessageTextFn& text) {
    const SupplyLevel level = ClassifySupplyLevel(supply.maxCapacity, supply.level);
    switch (level.kind) {
    case SupplyLevel::Kind::Percent:
        return FormatText(text(keys::IDS_SUPPLY_PERCENT), std::to_string(level.percent));
    case SupplyLevel::Kind::SomeRemaining:
        return text(keys::IDS_SUPPLY_SOME);
    case SupplyLevel::Kind::Unknown:
        break;
    }
    return text(keys::IDS_SUPPLY_UNKNOWN);
}

std::string SupplyName(const SupplyEntry& supply, std::size_t position, const MessageTextFn& text) {
    if (!supply.description.empty()) {
        return supply.description;
    }
    return FormatText(text(keys::IDS_SUPPLY_UNNAMED), std::to_string(position + 1));
}

// Rounds down: 42 percent of 10 cells gives 4, and 99 percent still shows one cell empty. The
// clamp keeps `filled` from exceeding `cells`, where the subtraction would wrap.
std::string SupplyBar(int percent, std::size_t cells) {
    const auto filled = static_cast<std::size_t>(std::clamp(percent, 0, 100)) * cells / 100;
    return "[" + std::string(filled, '#') + std::string(cells - filled, '-') + "]";
}

std::string_view AlertSeverityKey(const AlertEntry& alert) {
    // An alert without a severity counts as other.
    switch (alert.severity.value_or(kAlertSeverityOther)) {
    case kAlertSeverityCritical:
        return keys::IDS_ALERT_CRITICAL;
    case kAlertSeverityWarning:
    case kAlertSeverityWarningEvent:
        return keys::IDS_ALERT_WARNING;
    default:
        return keys::IDS_ALERT_OTHER;
    }
}

std::string AlertText(const AlertEntry& alert, const MessageTextFn& text) {
    if (!alert.description.empty()) {
        return alert.description;
    }
    return FormatText(text(keys::IDS_ALERT_CODE), std::to_string(alert.code.value_or(0)));
}

std::string_view SupplyLevelKeyword(const SupplyEntry& supply) {
    switch (ClassifySupplyLevel(supply.maxCapacity, supply.level).kind) {
    case SupplyLevel::Kind::Percent:
        return "percent";
    case SupplyLevel::Kind::SomeRemaining:
        return "some-remaining";
    case SupplyLevel::Kind::Unknown:
        break;
    }
    return "unknown";
}

std::string_view AlertSeverityKeyword(const AlertEntry& alert) {
    const std::string_view key = AlertSeverityKey(alert);
    return key == keys::IDS_ALERT_CRITICAL  ? "critical"
           : key == keys::IDS_ALERT_WARNING ? "warning"
                                            : "other";
}

SupplyTip MakeSupplyTip(const PrinterSupplies& supplies, const MessageTextFn& text) {
    SupplyTip tip;
    // `i` counts all supplies, not just the low ones, so an unnamed third supply is still called
    // number 3.
    for (std::size_t i = 0; i < supplies.supplies.size() && tip.low.size() < kMaxTipLines; ++i) {
        const SupplyEntry& supply = supplies.supplies[i];
        if (IsLowSupply(supply)) {
            tip.low.emplace_back(TipText(SupplyName(supply, i, text)),
                                 SupplyLevelText(supply, text));
        }
    }
    for (const AlertEntry& alert : supplies.alerts) {
        if (tip.alerts.size() == kMaxTipLines) {
            break;
        }
        if (IsCriticalAlert(alert)) {
            tip.alerts.push_back(TipText(AlertText(alert, text)));
        }
    }
    // A header is set only for a list that has entries.
    if (!tip.low.empty()) {
        tip.lowHeader = text(keys::IDS_TIP_LOW_SUPPLY);
    }
    if (!tip.alerts.empty()) {
        tip.alertHeader = text(keys::IDS_TIP_CRITICAL_ALERT);
    }
    return tip;
}

} // namespace tsr
