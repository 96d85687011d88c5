/*
 * Turns one printer's supplies, page counter and alerts into aligned text lines for people and
 * into JSON members for programs. Both forms take the level from the same classification, so a
 * percentage in one matches the other. The text form measures its columns before it builds any
 * row, while the JSON form writes straight into the caller's writer. Both keep "not reported"
 * apart from an empty alert list.
 */
#include "cli/CliSupplies.h"

#include "app/DialogKeys.h"

#include <algorithm>

namespace tsr::cli {
namespace {

constexpr std::size_t kLabelWidth = 13; // "Page count:  "
// Limits the padding, not the name: a 55-character name is printed whole and only its own row
// shifts right.
constexpr std::size_t kMaxNameColumn = 40;

// Characters, not bytes, for lining up columns.
std::size_t Width(std::string_view text) {
    // UTF-8 continuation bytes have the top bits 10 and are skipped, so the two bytes C3 A9 count
    // as one character.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string Padded(std::string text, std::size_t width) {
    const std::size_t w = Width(text);
    return w >= width ? text : text + std::string(width - w, ' ');
}

std::string Label(std::string_view label, bool first) {
    // Only the first row of a group carries the label; the rest get 13 blanks so that their text
    // starts in the same column.
    return first ? Padded(std::string(label), kLabelWidth) : std::string(kLabelWidth, ' ');
}

void NumberOrNull(JsonWriter& json, std::string_view key, const std::optional<std::int32_t>& v) {
    // The key is written in either case, so a reader finds the same members for every entry, and a
    // reported 0 stays distinct from null.
    json.Key(key);
    if (v) {
        json.Number(*v);
    } else {
        json.Null();
    }
}

} // namespace

std::vector<std::string> SupplyLines(const PrinterSupplies& supplies, const MessageTextFn& text,
                                     SupplyBars bars) {
    std::vector<std::string> lines;
    if (!supplies.SuppliesReported()) {
        lines.push_back(Label("Supplies:", true) + text(keys::IDS_SUPPLY_NOT_REPORTED));
    } else {
        std::vector<std::string> names;
        // A first pass over the names is needed because the column width must be known before the
        // first row is padded.
        std::size_t nameWidth = 0;
        for (std::size_t i = 0; i < supplies.supplies.size(); ++i) {
            names.push_back(SupplyName(supplies.supplies[i], i, text));
            nameWidth = std::max(nameWidth, std::min(Width(names.back()), kMaxNameColumn));
        }
        for (std::size_t i = 0; i < supplies.supplies.size(); ++i) {
            const SupplyEntry& supply = supplies.supplies[i];
            const SupplyLevel level = ClassifySupplyLevel(supply.maxCapacity, supply.level);
            std::string line = Label("Supplies:", i == 0) + Padded(names[i], nameWidth) + "  ";
            // A bar needs a percentage; other kinds of level go straight from the name to the
            // level text.
            if (bars == SupplyBars::On && level.kind == SupplyLevel::Kind::Percent) {
                line += SupplyBar(level.percent) + " ";
            }
            lines.push_back(line + SupplyLevelText(supply, text));
        }
    }
    // A counter of 0 is printed as 0; only an absent value gives the "not reported" text.
    lines.push_back(Label("Page count:", true) + (supplies.pageCount
                                                      ? std::to_string(*supplies.pageCount)
                                                      : text(keys::IDS_SUPPLY_NOT_REPORTED)));
    if (!supplies.AlertsReported()) {
        lines.push_back(Label("Alerts:", true) + text(keys::IDS_SUPPLY_NOT_REPORTED));
    } else if (supplies.alerts.empty()) {
        lines.push_back(Label("Alerts:", true) + text(keys::IDS_ALERT_NONE));
    } else {
        // Severity words come from the caller's lookup, so their width is measured at run time;
        // unlike supply names, this column has no upper limit.
        std::size_t severityWidth = 0;
        for (const AlertEntry& alert : supplies.alerts) {
            severityWidth = std::max(severityWidth, Width(text(AlertSeverityKey(alert))));
        }
        for (std::size_t i = 0; i < supplies.alerts.size(); ++i) {
            const AlertEntry& alert = supplies.alerts[i];
            lines.push_back(Label("Alerts:", i == 0) +
                            Padded(text(AlertSeverityKey(alert)), severityWidth) + "  " +
                            AlertText(alert, text));
        }
    }
    return lines;
}

// The caller must have an object open in the writer and must close it afterwards, as only members
// are written here.
void AddSupplyMembers(JsonWriter& json, const PrinterSupplies& supplies) {
    json.Key("supplies");
    if (!supplies.SuppliesReported()) {
        json.Null();
    } else {
        json.BeginArray();
        for (const SupplyEntry& s : supplies.supplies) {
            const SupplyLevel level = ClassifySupplyLevel(s.maxCapacity, s.level);
            json.BeginObject().Key("index").String(s.index);
            json.Key("description").String(s.description);
            NumberOrNull(json, "class", s.supplyClass);
            NumberOrNull(json, "type", s.type);
            NumberOrNull(json, "unit", s.unit);
            NumberOrNull(json, "maxCapacity", s.maxCapacity);
            NumberOrNull(json, "level", s.level);
            json.Key("state").String(SupplyLevelKeyword(s));
            // Derived from the level and capacity, whose raw numbers are also written above; null
            // when the level is not of the percent kind.
            json.Key("percent");
            if (level.kind == SupplyLevel::Kind::Percent) {
                json.Number(level.percent);
            } else {
                json.Null();
            }
            json.Key("low").Bool(IsLowSupply(s)).EndObject();
        }
        json.EndArray();
    }
    json.Key("pageCount");
    if (supplies.pageCount) {
        json.Number(*supplies.pageCount);
    } else {
        json.Null();
    }
    json.Key("alerts");
    if (!supplies.AlertsReported()) {
        json.Null();
        // Alerts are the last member, so returning here leaves nothing out.
        return;
    }
    json.BeginArray();
    for (const AlertEntry& a : supplies.alerts) {
        json.BeginObject().Key("index").String(a.index);
        NumberOrNull(json, "severity", a.severity);
        json.Key("severityName").String(AlertSeverityKeyword(a));
        NumberOrNull(json, "group", a.group);
        NumberOrNull(json, "groupIndex", a.groupIndex);
        NumberOrNull(json, "location", a.location);
        NumberOrNull(json, "code", a.code);
        json.Key("description").String(a.description).EndObject();
    }
    json.EndArray();
}

} // namespace tsr::cli
