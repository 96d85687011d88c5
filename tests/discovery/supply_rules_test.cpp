// Supplies and alerts in words: levels, the terminal bar, alert texts, JSON
// keywords and the found list's tool tip, from the shipped language files.

#include "app/DialogKeys.h"
#include "app/DialogTexts.h"
#include "discovery/SupplyRules.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

// Builds supply and alert records by hand and compares the wording made from them with fixed
// expectations. Supply and Alert fill in just the fields the rules look at, while Texts loads one
// language file and hands back a lookup function that the tests pass to the rules. That function
// shares ownership of the catalogue, so the catalogue outlives the call to Texts and lasts as long
// as a copy of the function does. Severity and level keywords are checked without a lookup, since
// they take no language.
MessageTextFn Texts(const char* file) {
    auto catalogue = std::make_shared<TextCatalogue>(file);
    catalogue->file().Load();
    return [catalogue](std::string_view key) { return catalogue->Message(key); };
}

SupplyEntry Supply(std::string description, std::optional<std::int32_t> max,
                   std::optional<std::int32_t> level) {
    SupplyEntry s;
    s.description = std::move(description);
    s.maxCapacity = max;
    s.level = level;
    return s;
}

AlertEntry Alert(std::optional<std::int32_t> severity, std::int32_t code, std::string text) {
    AlertEntry a;
    a.severity = severity;
    a.code = code;
    a.description = std::move(text);
    return a;
}

TEST(SupplyRules, LevelsNamesAndKeywordsInEachLanguage) {
    const struct {
        const char* file;
        const char* percent;
        const char* some;
        const char* unknown;
        const char* unnamed;
    } languages[] = {
        {"English.ini", "4%", "some remaining", "unknown", "Supply 2"},
        {"German.ini", "4 %", "Rest vorhanden", "unbekannt", "Verbrauchsmaterial 2"},
        {"French.ini", "4 %", "il en reste", "inconnu", "Consommable 2"},
        {"Japanese.ini", "4%", "残量あり", "不明", "消耗品 2"},
    };
    for (const auto& l : languages) {
        // Adds the language file's name to a failure, as the same expectations run once per row.
        SCOPED_TRACE(l.file);
        const MessageTextFn text = Texts(l.file);
        // The share is level over capacity: 480 of 12000 is 4%. The space before the percent sign
        // comes from the language.
        EXPECT_EQ(SupplyLevelText(Supply("", 12000, 480), text), l.percent);
        // A special level takes precedence over the capacity: 100 is a usable maximum, yet no
        // percentage is given.
        EXPECT_EQ(SupplyLevelText(Supply("", 100, kSupplySomeRemaining), text), l.some);
        EXPECT_EQ(SupplyLevelText(Supply("", 100, kSupplyUnknown), text), l.unknown);
        // The index counts from zero but the name shown counts from one, so index 1 gives "Supply
        // 2".
        EXPECT_EQ(SupplyName(Supply("", 100, 5), 1, text), l.unnamed);
        EXPECT_EQ(SupplyName(Supply("Cyan", 100, 5), 1, text), "Cyan");
    }
    EXPECT_EQ(SupplyLevelKeyword(Supply("", 100, 5)), "percent");
    EXPECT_EQ(SupplyLevelKeyword(Supply("", -2, -3)), "some-remaining");
    // A plain level of 7 can't become a share when the capacity is negative, so it counts as
    // unknown.
    EXPECT_EQ(SupplyLevelKeyword(Supply("", -2, 7)), "unknown");
}

TEST(SupplyRules, BarFillsItsCellsByThePercentage) {
    const struct {
        int percent;
        std::size_t cells;
        const char* bar;
    } cases[] = {
        {0, 10, "[----------]"},  {4, 10, "[----------]"},   {10, 10, "[#---------]"},
        {55, 10, "[#####-----]"}, {100, 10, "[##########]"}, {150, 4, "[####]"},
        {-5, 4, "[----]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SupplyBar(c.percent, c.cells), c.bar) << c.percent;
    }
}

TEST(SupplyRules, AlertSeverityAndText) {
    const MessageTextFn text = Texts("English.ini");
    const struct {
        std::optional<std::int32_t> severity;
        std::string_view key;
        std::string_view keyword;
    } cases[] = {
        {3, keys::IDS_ALERT_CRITICAL, "critical"}, {4, keys::IDS_ALERT_WARNING, "warning"},
        {5, keys::IDS_ALERT_WARNING, "warning"},   {1, keys::IDS_ALERT_OTHER, "other"},
        {99, keys::IDS_ALERT_OTHER, "other"},      {std::nullopt, keys::IDS_ALERT_OTHER, "other"},
    };
    for (const auto& c : cases) {
        const AlertEntry alert = Alert(c.severity, 8, "");
        EXPECT_EQ(AlertSeverityKey(alert), c.key);
        EXPECT_EQ(AlertSeverityKeyword(alert), c.keyword);
    }
    EXPECT_EQ(AlertText(Alert(3, 8, "Paper jam"), text), "Paper jam");
    // Without a description, the text falls back to the numeric code.
    EXPECT_EQ(AlertText(Alert(3, 1104, ""), text), "alert code 1104");
}

TEST(SupplyRules, TipNamesLowSuppliesAndCriticalAlertsOnly) {
    const MessageTextFn text = Texts("English.ini");
    PrinterSupplies healthy;
    // The levels -3 and -2 are not shares, so neither supply counts as low.
    healthy.supplies = {Supply("Black", 100, 80), Supply("Waste", -2, -3), Supply("Drum", -2, -2)};
    healthy.alerts = {Alert(4, 1104, "Toner low"), Alert(std::nullopt, 23, "")};
    EXPECT_TRUE(MakeSupplyTip(healthy, text).empty()) << "warnings and healthy levels say nothing";

    PrinterSupplies poor = healthy;
    // Follows three copied supplies, so it sits at index 3 and is named "Supply 4".
    poor.supplies.push_back(Supply("", 12000, 480));
    poor.supplies.push_back(Supply("Cyan\n\x1b[2Jtoner " + std::string(80, 'c'), 100, 10));
    poor.alerts.push_back(Alert(3, 8, "Paper jam"));
    poor.alerts.push_back(Alert(3, 1101, ""));
    const SupplyTip tip = MakeSupplyTip(poor, text);
    EXPECT_EQ(tip.lowHeader, "Low supply:");
    // Stops the test here on a wrong count, because the next lines index both entries.
    ASSERT_EQ(tip.low.size(), 2u);
    EXPECT_EQ(tip.low[0], (std::pair<std::string, std::string>{"Supply 4", "4%"}));
    EXPECT_EQ(tip.low[1].first.size(), kMaxTipName) << "cut, with an ellipsis";
    EXPECT_EQ(tip.low[1].first.find_first_of("\n\x1b"), std::string::npos)
        << "one line, nothing for a terminal";
    EXPECT_EQ(tip.alertHeader, "Critical alert:");
    EXPECT_EQ(tip.alerts, (std::vector<std::string>{"Paper jam", "alert code 1101"}));

    PrinterSupplies flood;
    for (int i = 0; i < 64; ++i) {
        flood.supplies.push_back(Supply("Toner", 100, 1));
        flood.alerts.push_back(Alert(3, 8, "Jam"));
    }
    const SupplyTip bounded = MakeSupplyTip(flood, text);
    EXPECT_EQ(bounded.low.size(), kMaxTipLines);
    EXPECT_EQ(bounded.alerts.size(), kMaxTipLines);
}

} // namespace
} // namespace tsr
