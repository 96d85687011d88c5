// The Printer MIB's supplies, page counter and alerts: the bounded table walk
// against agents that keep to SNMPv1 and agents that do not, the meaning of
// the values (levels, garbage), and the virtual printer's ready profiles read
// through the program's own questions.

#include "snmp/PrinterSupplies.h"
#include "support/TestEnv.h"
#include "vprinter/FakeSnmpAgent.h"
#include "vprinter/VirtualPrinter.h"

#include <gtest/gtest.h>

#include <climits>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using test::FakeSnmpAgent;
using test::FakeSnmpDevice;
using test::ReplyMode;
using test::SnmpValue;
using Kind = SupplyLevel::Kind;

// Columns 6 and 9 of one Printer MIB table, a supply's description and its level. Their order in
// kBoth is the order of the cells in a row.
constexpr std::string_view kColA = "1.3.6.1.2.1.43.11.1.1.6";
constexpr std::string_view kColB = "1.3.6.1.2.1.43.11.1.1.9";
constexpr std::string_view kBoth[] = {kColA, kColB};

std::string At(std::string_view column, std::string_view index) {
    return std::string(column) + "." + std::string(index);
}

class TableWalkTest : public ::testing::Test {
protected:
    // Takes the device by value, so the address set here stays out of the caller's copy. A failed
    // ASSERT leaves only this helper; the test body would go on.
    void Start(FakeSnmpDevice device) {
        device.address = "127.0.0.1";
        ASSERT_TRUE(agent.Start({std::move(device)})) << agent.error();
    }
    SnmpClient Client(std::chrono::milliseconds timeout = 300ms) {
        SnmpSettings s;
        s.community = {dir / "TSR.ini", dir.path()};
        s.agentPort = agent.port();
        s.timeout = timeout;
        return SnmpClient(s);
    }

    test::TempDir dir;
    FakeSnmpAgent agent;
};

// After index 1.1 the next object is 1.2 in column A but 1.10 in column B. The walk must make row
// 1.2 with an empty second cell and keep -3 for row 1.10, or the level of "Waste" would land on
// "Drum".
TEST_F(TableWalkTest, RowsInLockstepWithHolesEndWhereTheTableEnds) {
    FakeSnmpDevice d;
    d.Set(At(kColA, "1.1"), SnmpValue::Text("Black"));
    d.Set(At(kColA, "1.2"), SnmpValue::Text("Drum"));
    d.Set(At(kColA, "1.10"), SnmpValue::Text("Waste"));
    d.Set(At(kColB, "1.1"), SnmpValue::Integer(40));
    d.Set(At(kColB, "1.10"), SnmpValue::Integer(-3));
    // Gives column B a successor outside the table, so that the end shows as names that leave both
    // columns and not as an error status.
    d.Set("1.3.6.1.2.1.43.12.1.1.4.1.1", SnmpValue::Text("next table"));
    Start(d);
    SnmpClient client = Client();
    const TableWalk walk = WalkTable(client, "127.0.0.1", kBoth);
    EXPECT_EQ(walk.end, WalkEnd::TableEnd);
    ASSERT_EQ(walk.rows.size(), 3u);
    EXPECT_EQ(walk.rows[0].index, "1.1");
    EXPECT_EQ(walk.rows[0].cells[0].octets, "Black");
    EXPECT_EQ(walk.rows[0].cells[1].integer(), 40);
    EXPECT_EQ(walk.rows[1].index, "1.2");
    EXPECT_FALSE(walk.rows[1].cells[1].present()) << "column B has a hole at 1.2";
    EXPECT_EQ(walk.rows[2].index, "1.10") << "index order is numeric, not textual";
    EXPECT_EQ(walk.rows[2].cells[1].integer(), -3);
    EXPECT_EQ(walk.exchanges, 4u) << "one GetNext per row and one to see the end";
    EXPECT_EQ(agent.RequestCount("127.0.0.1"), 4u);
    EXPECT_EQ(client.settings().timeout, 300ms) << "the caller's time-out comes back";
}

// SNMPv1 answers a GetNext past the agent's last object with noSuchName for
// the whole request: the column named is over, the others go on.
TEST_F(TableWalkTest, ColumnPastTheEndOfTheAgentIsDroppedAndTheOthersGoOn) {
    FakeSnmpDevice d;
    d.Set(At(kColA, "1.1"), SnmpValue::Text("Black"));
    d.Set(At(kColA, "1.2"), SnmpValue::Text("Drum"));
    d.Set(At(kColB, "1.1"), SnmpValue::Integer(40)); // the agent's last object
    Start(d);
    SnmpClient client = Client();
    const TableWalk walk = WalkTable(client, "127.0.0.1", kBoth);
    // Past 1.1 a request that names column B fails as a whole, so row 1.2 has to come from column
    // A alone. This still counts as a normal end of the table.
    EXPECT_EQ(walk.end, WalkEnd::TableEnd);
    ASSERT_EQ(walk.rows.size(), 2u);
    EXPECT_EQ(walk.rows[1].cells[0].octets, "Drum");
}

// Each case is set up so that one limit or fault is met first, with the other limits far off. The
// 200 rows of 200 bytes come to 40,000 bytes, well below 1 << 20.
TEST_F(TableWalkTest, EveryWalkIsBounded) {
    FakeSnmpDevice many;
    for (int i = 1; i <= 200; ++i) {
        many.Set(At(kColA, "1." + std::to_string(i)), SnmpValue::Text(std::string(200, 'x')));
    }
    // The limits are rows, bytes and time, in that order. A cap of 1000 bytes is met by the fifth
    // text of 200, and a circling agent gets one row in before its repetition is noticed.
    const struct {
        const char* name;
        ReplyMode mode;
        std::chrono::milliseconds delay;
        WalkLimits limits;
        WalkEnd end;
        std::size_t rows;
    } cases[] = {
        {"rows", ReplyMode::Normal, 0ms, {10, 1 << 20, 10s}, WalkEnd::RowCap, 10},
        {"bytes", ReplyMode::Normal, 0ms, {100, 1000, 10s}, WalkEnd::ByteCap, 5},
        {"time", ReplyMode::Normal, 60ms, {100, 1 << 20, 250ms}, WalkEnd::TimeCap, 3},
        {"circles", ReplyMode::Circling, 0ms, {100, 1 << 20, 10s}, WalkEnd::NotIncreasing, 1},
        {"silence", ReplyMode::Silent, 0ms, {100, 1 << 20, 10s}, WalkEnd::NoAnswer, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSnmpDevice d = many;
        d.address = "127.0.0.1";
        d.mode = c.mode;
        d.replyDelay = c.delay;
        FakeSnmpAgent one;
        ASSERT_TRUE(one.Start({d})) << one.error();
        SnmpSettings s;
        s.community = {dir / "TSR.ini", dir.path()};
        s.agentPort = one.port();
        // Longer than the 60 ms reply delay, so the slow case loses no reply and ends on the time
        // cap, not on NoAnswer.
        s.timeout = 200ms;
        SnmpClient client(s);
        const auto start = std::chrono::steady_clock::now();
        const TableWalk walk = WalkTable(client, "127.0.0.1", std::span(kBoth, 1), c.limits);
        EXPECT_EQ(walk.end, c.end);
        if (c.end == WalkEnd::TimeCap) {
            // Replies 60 ms apart within 250 ms: three or four rows.
            EXPECT_GE(walk.rows.size(), 2u);
            EXPECT_LE(walk.rows.size(), 4u);
            // Without the time cap the walk would run on to 100 rows at 60 ms each, about 6 s, so
            // 2 s tells the two apart and leaves room for a busy machine.
            EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "the cap did not hold";
        } else {
            EXPECT_EQ(walk.rows.size(), c.rows);
        }
    }
}

TEST_F(TableWalkTest, ErrorStatusAndStopEndTheWalk) {
    FakeSnmpDevice d;
    d.Set(At(kColA, "1.1"), SnmpValue::Text("Black"));
    // This status ends the walk, unlike noSuchName, which only drops a column.
    d.errorStatus = 5; // genErr
    d.errorIndex = 1;
    Start(d);
    SnmpClient client = Client();
    EXPECT_EQ(WalkTable(client, "127.0.0.1", kBoth).end, WalkEnd::ErrorStatus);
    // The flag is set before the walk begins, so not even the first request may go out.
    const std::atomic<bool> stop{true};
    const TableWalk stopped = WalkTable(client, "127.0.0.1", kBoth, {}, &stop);
    EXPECT_EQ(stopped.end, WalkEnd::Stopped);
    EXPECT_EQ(stopped.exchanges, 0u);
}

TEST(SupplyLevelRules, LevelAgainstCapacity) {
    const std::optional<std::int32_t> none;
    // The percentage is level times 100 over capacity with the fraction dropped: 480 of 12000 is
    // 4, 1 of 3 is 33. "Some remaining" wins even where the capacity is unknown. A pair that gives
    // no ratio yields a default SupplyLevel; a capacity of 0 is among them, as it cannot be
    // divided by.
    const struct {
        std::optional<std::int32_t> max;
        std::optional<std::int32_t> level;
        SupplyLevel want;
    } cases[] = {
        {100, 4, {Kind::Percent, 4}},
        {12000, 480, {Kind::Percent, 4}},
        {3, 1, {Kind::Percent, 33}},
        {100, 0, {Kind::Percent, 0}},
        {100, 100, {Kind::Percent, 100}},
        {INT_MAX, INT_MAX, {Kind::Percent, 100}}, // no overflow on the way
        {100, kSupplySomeRemaining, {Kind::SomeRemaining, 0}},
        {kSupplyUnknown, kSupplySomeRemaining, {Kind::SomeRemaining, 0}},
        {100, kSupplyUnknown, {}},
        {100, kSupplyNoRestriction, {}},
        {kSupplyNoRestriction, 50, {}},
        {0, 0, {}},
        {100, 150, {}}, // more than fits: the numbers contradict each other
        {100, -7, {}},
        {none, 50, {}},
        {100, none, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifySupplyLevel(c.max, c.level), c.want)
            << c.max.value_or(-99) << " / " << c.level.value_or(-99);
    }
    // With a capacity of 1000 the limit is 10 percent after rounding down: 109 is 10.9, hence 10
    // and low, while 110 is 11 and not low. "Some remaining" has no percentage and is not taken as
    // low.
    SupplyEntry s;
    s.maxCapacity = 1000;
    for (const auto& [level, low] : {std::pair{100, true},
                                     {109, true},
                                     {110, false},
                                     {0, true},
                                     {kSupplySomeRemaining, false}}) {
        s.level = level;
        EXPECT_EQ(IsLowSupply(s), low) << level;
    }
}

WalkRow Row(std::string index, std::vector<WalkCell> cells) {
    return {std::move(index), std::move(cells)};
}
// A cell keeps its number as 32 unsigned bits, so -2 is stored as 0xFFFFFFFE and turns negative
// again only when read as an INTEGER.
WalkCell Int(std::int32_t v) {
    return {kTagInteger, static_cast<std::uint32_t>(v), {}};
}
WalkCell Text(std::string text) {
    return {kTagOctetString, 0, std::move(text)};
}
WalkCell Counter(std::uint32_t v) {
    return {kTagCounter, v, {}};
}
const WalkCell kNone{};

// What a printer sends is taken only where it has the right form.
TEST(SupplyRows, GarbageIsNoValueAndARowOfGarbageIsNoRow) {
    // The length of 8 keeps the four zero bytes; without it the string would end at "Cyan". The
    // expected description has the padding removed.
    std::string padded("Cyan\0\0\0\0", 8);
    std::string longName(300, 'a');
    // The two bytes sit at offsets 254 and 255, so a plain cut would keep 0xC3 without 0xA9 and
    // leave invalid UTF-8.
    longName.replace(254, 2, "\xC3\xA9"); // an e-acute across the 255-byte cut
    // The second cell is the type, the third the description, the last the level. Rows 1.2 and 1.5
    // still hold valid numbers such as 3 and 100, yet those alone do not keep a row.
    const std::vector<WalkRow> supplies = {
        Row("1.1", {Int(3), Int(21), Text("Black"), Int(19), Int(100), Int(4)}),
        Row("1.2", {Int(3), Text("toner"), Int(7), Text("19"), Int(100), Text("4")}),
        Row("1.3", {Int(3), kNone, Text(padded), kNone, kNone, kNone}),
        Row("1.4", {Int(3), kNone, Text(longName), kNone, kNone, kNone}),
        Row("1.5", {Int(3), kNone, kNone, Int(19), Int(100), kNone}), // nothing to show
        Row("1.6", {}),                                               // a short row
    };
    const std::vector<SupplyEntry> s = SuppliesFromRows(supplies);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].description, "Black");
    EXPECT_EQ(s[0].level, 4);
    EXPECT_EQ(s[0].type, 21);
    EXPECT_EQ(s[1].index, "1.3") << "the row of wrong types has nothing left";
    EXPECT_EQ(s[1].description, "Cyan");
    EXPECT_EQ(s[2].description, std::string(254, 'a')) << "cut before the split character";

    // The first cell is the severity, where 3 is critical, and the fifth is the code. Row 1.2 has
    // no cell of the right type and goes; row 1.3 stays on its code alone and, without a severity,
    // is not critical.
    const std::vector<WalkRow> alerts = {
        Row("1.1", {Int(3), Int(13), Int(1), Int(-2), Int(8), Text("Paper jam")}),
        Row("1.2", {Text("3"), Text("x"), kNone, kNone, Text("8"), Int(5)}),
        Row("1.3", {kNone, kNone, kNone, kNone, Int(23), kNone}),
    };
    const std::vector<AlertEntry> a = AlertsFromRows(alerts);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_TRUE(IsCriticalAlert(a[0]));
    EXPECT_EQ(a[0].description, "Paper jam");
    EXPECT_EQ(a[1].code, 23);
    EXPECT_FALSE(IsCriticalAlert(a[1]));

    // The first cell is the counter's unit, the second the count. Units 7 and 8 and a missing unit
    // pass, 3 does not, so 9999 is skipped in favour of 77 in the next row. The count must carry
    // the Counter tag, so Int(-5) and the text "12" give no value.
    const struct {
        std::vector<WalkRow> rows;
        std::optional<std::uint32_t> pages;
    } markers[] = {
        {{Row("1.1", {Int(7), Counter(4000000000u)})}, 4000000000u},
        {{Row("1.1", {kNone, Counter(12)})}, 12},
        {{Row("1.1", {Int(3), Counter(9999)}), Row("1.2", {Int(8), Counter(77)})}, 77},
        {{Row("1.1", {Int(7), Int(-5)}), Row("1.2", {Int(7), Text("12")})}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& m : markers) {
        EXPECT_EQ(PageCountFromRows(m.rows), m.pages);
    }
}

// The virtual printer's profiles, as the program reads them.
class VirtualPrinterSupplies : public ::testing::Test {
protected:
    // The first printer keeps the default profile; the others load theirs from the source tree. A
    // fatal failure here makes GoogleTest skip the test body.
    void SetUp() override {
        const char* names[] = {"healthy", "toner-low", "paper-jam", "no-tables"};
        for (int i = 0; i < 4; ++i) {
            // p refers into configs_ and may dangle after the next emplace_back, so it is used
            // only within its own turn of the loop.
            vprinter::PrinterConfig& p = configs_.emplace_back();
            p.name = names[i];
            p.address = "127.0.0." + std::to_string(i + 1);
            p.rawPort = 0;
            if (i > 0) {
                ASSERT_TRUE(vprinter::LoadPrinterProfile(std::filesystem::path(TSR_SOURCE_DIR) /
                                                             "tools/vprinter/profiles" /
                                                             (std::string(names[i]) + ".ini"),
                                                         p.profile));
            }
        }
        std::string error;
        ASSERT_TRUE(printers_.Start(configs_, &error)) << error;
    }
    PrinterSupplies Read(const std::string& address) {
        SnmpSettings s;
        s.community = {dir_ / "TSR.ini", dir_.path()};
        s.agentPort = printers_.snmpPort();
        s.timeout = 300ms;
        SnmpClient client(s);
        return ReadPrinterSupplies(client, address);
    }

    test::TempDir dir_;
    std::vector<vprinter::PrinterConfig> configs_;
    // Built from dir_, so it has to be declared after it; it is then also destroyed before the
    // directory.
    vprinter::VirtualPrinters printers_{dir_ / "jobs", 0, kDefaultVendorEnterprise};
};

TEST_F(VirtualPrinterSupplies, EachProfileReadsAsItSays) {
    const PrinterSupplies healthy = Read("127.0.0.1");
    ASSERT_EQ(healthy.supplies.size(), 3u);
    EXPECT_EQ(healthy.supplies[0],
              (SupplyEntry{"1.1", "Black toner cartridge", 3, 21, 7, 12000, 9600}));
    EXPECT_EQ(ClassifySupplyLevel(healthy.supplies[0].maxCapacity, healthy.supplies[0].level),
              (SupplyLevel{Kind::Percent, 80}));
    EXPECT_EQ(ClassifySupplyLevel(healthy.supplies[2].maxCapacity, healthy.supplies[2].level).kind,
              Kind::SomeRemaining);
    EXPECT_EQ(healthy.pageCount, 48213u);
    EXPECT_TRUE(healthy.alerts.empty());
    EXPECT_TRUE(healthy.AlertsReported()) << "an empty alert table beside the others: no alerts";

    const PrinterSupplies low = Read("127.0.0.2");
    ASSERT_FALSE(low.supplies.empty());
    EXPECT_TRUE(IsLowSupply(low.supplies[0]));
    EXPECT_EQ(low.pageCount, 131072u);
    ASSERT_EQ(low.alerts.size(), 1u);
    EXPECT_FALSE(IsCriticalAlert(low.alerts[0]));

    const PrinterSupplies jam = Read("127.0.0.3");
    ASSERT_EQ(jam.alerts.size(), 1u);
    EXPECT_EQ(jam.alerts[0], (AlertEntry{"1.2", 3, 13, 1, -2, 8, "Paper jam in the fuser area"}));

    const PrinterSupplies bare = Read("127.0.0.4");
    EXPECT_TRUE(bare.answered);
    EXPECT_FALSE(bare.SuppliesReported());
    EXPECT_FALSE(bare.pageCount);
    EXPECT_FALSE(bare.AlertsReported()) << "nothing of the Printer MIB: not reported";
}

TEST_F(VirtualPrinterSupplies, SilentPrinterCostsOneTimeOut) {
    printers_.snmp().Change("127.0.0.2", [](FakeSnmpDevice& d) { d.mode = ReplyMode::Silent; });
    // Silence on the first question must end the read: asking for the other tables too would cost
    // a further 300 ms each.
    const PrinterSupplies silent = Read("127.0.0.2");
    EXPECT_EQ(silent, PrinterSupplies{});
    EXPECT_EQ(printers_.snmp().RequestCount("127.0.0.2"), 1u);
}

// Types a printer has no business sending, in every column: the report says
// "not reported" where nothing is left, and never fails.
TEST_F(VirtualPrinterSupplies, GarbageTablesReadAsNotReported) {
    printers_.snmp().Change("127.0.0.1", [](FakeSnmpDevice& d) {
        // Only the values change and the names stay, so the walks still find objects to go
        // through, but no column accepts an object identifier.
        for (auto& [oid, value] : d.table) {
            std::string text;
            OidToText(oid, text);
            if (OidInSubtree(text, "1.3.6.1.2.1.43.11") ||
                OidInSubtree(text, "1.3.6.1.2.1.43.18") ||
                OidInSubtree(text, "1.3.6.1.2.1.43.10")) {
                value = SnmpValue::ObjectId("1.3.6.1.4.1.99");
            }
        }
    });
    const PrinterSupplies garbage = Read("127.0.0.1");
    EXPECT_TRUE(garbage.answered);
    EXPECT_FALSE(garbage.SuppliesReported());
    EXPECT_FALSE(garbage.pageCount);
    // In the healthy profile an empty alert table counted as reported thanks to the tables beside
    // it. Here those hold nothing usable, so that evidence is gone.
    EXPECT_FALSE(garbage.AlertsReported());
}

} // namespace
} // namespace tsr
