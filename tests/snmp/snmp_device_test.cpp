/*
 * Checks the device queries end to end: fake printers answer SNMP on loopback addresses, and the
 * tests compare what the queries return and, in several cases, which requests went out. A fixture
 * test describes its devices first and then hands copies to Start, which launches the agent and
 * builds the queries around its port, so objects set on a device afterwards are not served. The
 * agent logs requests per address, so a count depends on what was asked earlier in the same test.
 * The status mapping tests work on plain values and need no agent.
 */
#include "app/Records.h"
#include "snmp/DeviceQueries.h"
#include "support/TestEnv.h"
#include "vprinter/FakeSnmpAgent.h"

#include <gtest/gtest.h>

#include <functional>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using test::FakeSnmpAgent;
using test::FakeSnmpDevice;
using test::ReplyMode;
using test::SnmpValue;

// Has to equal the last number of kE. The fixture gives this value to the queries as the vendor
// enterprise, while the tests place vendor objects under kE; if the two differ, the queries ask
// for objects no device holds.
constexpr std::uint32_t kVendor = 4242;
const std::string kE = "1.3.6.1.4.1.4242";
// A bare column, like kAlert: a row such as ".1" or ".1.1" is appended before use. The two status
// constants already end in their row, and kLocation in the .0 of a scalar.
constexpr const char* kDescr = "1.3.6.1.2.1.25.3.2.1.3";
constexpr const char* kDeviceStatus = "1.3.6.1.2.1.25.3.2.1.5.1";
constexpr const char* kPrinterStatus = "1.3.6.1.2.1.25.3.5.1.1.1";
constexpr const char* kAlert = "1.3.6.1.2.1.43.18.1.1.7";
constexpr const char* kLocation = "1.3.6.1.2.1.1.6.0";

// Gives a device what DiscoverAt looks for: a description row and an object inside the Printer
// MIB, 1.3.6.1.2.1.43. Neither status object is set, so status tests add the ones they need and
// leave the rest out to get an error answer.
FakeSnmpDevice Printer(std::string address, std::string_view model = "ZR520") {
    FakeSnmpDevice d(std::move(address));
    d.Set(std::string(kDescr) + ".1", SnmpValue::Text(model));
    d.Set("1.3.6.1.2.1.43.5.1.1.1.1", SnmpValue::Integer(1));
    d.Set(kLocation, SnmpValue::Text("Room 4"));
    return d;
}

class SnmpDeviceTest : public ::testing::Test {
protected:
    // ASSERT_TRUE returns from this function and not from the calling test, and it needs the void
    // return type. Tests with several cases call this once per case, with agent.Stop() in between.
    void Start(std::vector<FakeSnmpDevice> devices) {
        ASSERT_TRUE(agent.Start(std::move(devices))) << agent.error();
        SnmpSettings s;
        // The tests write no TSR.ini into this temporary directory, so the community is the
        // default one and does not depend on the machine.
        s.community = {dir / "TSR.ini", dir.path()};
        s.agentPort = agent.port();
        // A request to a silent device waits this long, so the value also sets how slow those
        // tests are.
        s.timeout = 300ms;
        s.vendorEnterprise = kVendor;
        s.broadcastList = [] { return std::vector<Ipv4Address>{}; };
        queries = DeviceQueries(s);
    }
    // Gets asked of 127.0.0.2 so far.
    std::vector<std::string> Gets() const {
        std::vector<std::string> out;
        for (const auto& r : agent.Requests("127.0.0.2")) {
            std::string oid;
            // Walk steps and discovery are GetNext requests and are left out. An empty result
            // therefore still allows for a walk, which the power saver test relies on.
            if (r.pdu.type == kPduGetRequest && OidToText(r.pdu.variables.at(0).name, oid)) {
                out.push_back(oid);
            }
        }
        return out;
    }

    // Declared first so that it is destroyed last, after the queries and the agent.
    test::TempDir dir;
    FakeSnmpAgent agent;
    DeviceQueries queries;
};

TEST_F(SnmpDeviceTest, DiscoverAtFindsPrintersOnly) {
    FakeSnmpDevice computer("127.0.0.3"); // a host MIB but no Printer MIB
    computer.Set(std::string(kDescr) + ".1", SnmpValue::Text("Ethernet adapter"));
    // GetNext from 1.3.6.1.2.1.43 lands here, on 44.1. The answer is a valid one without an error,
    // so the device can be turned down only by seeing that the returned OID lies outside the
    // Printer MIB.
    computer.Set("1.3.6.1.2.1.44.1", SnmpValue::Integer(1));
    FakeSnmpDevice bare("127.0.0.4"); // the MIB ends before the Printer MIB: an error echo
    bare.Set(std::string(kDescr) + ".1", SnmpValue::Text("Router"));
    FakeSnmpDevice failing = Printer("127.0.0.5");
    // The variables are those of a proper printer and the error status alone differs, so this
    // device shows that the status by itself does not rule an answer out.
    failing.errorStatus = 5;
    Start({Printer("127.0.0.2", "Corvane ZR520"), computer, bare, failing});

    const std::vector<DiscoveredDevice> found = queries.DiscoverAt("127.0.0.2");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].description, "Corvane ZR520");
    EXPECT_EQ(found[0].address, (Ipv4Address{127, 0, 0, 2}));
    const SnmpPdu asked = agent.Requests("127.0.0.2").at(0).pdu;
    EXPECT_EQ(asked.type, kPduGetNextRequest);
    ASSERT_EQ(asked.variables.size(), 2u);
    // The second variable is the root of the Printer MIB and not a particular object, so any
    // object below it is enough to mark a printer.
    EXPECT_EQ(asked.variables[1].name, (Oid{1, 3, 6, 1, 2, 1, 43}));

    EXPECT_TRUE(queries.DiscoverAt("127.0.0.3").empty());
    EXPECT_TRUE(queries.DiscoverAt("127.0.0.4").empty());
    EXPECT_EQ(queries.DiscoverAt("127.0.0.5").size(), 1u) << "an address answer may carry an error";
    EXPECT_TRUE(queries.DiscoverAt("127.0.0.9").empty()) << "nobody there";
}

TEST_F(SnmpDeviceTest, DescriptionsAreCutAt255Bytes) {
    Start({Printer("127.0.0.2", std::string(300, 'd'))});
    const auto found = queries.DiscoverAt("127.0.0.2");
    ASSERT_EQ(found.size(), 1u);
    // Comparing with the full 255 bytes catches a cut that is too short as well as one that is
    // missing.
    EXPECT_EQ(found[0].description.view(), std::string(255, 'd'));
}

// One return value covers success (0), an error status sent by the device, and the client's own
// failures, so callers can tell a device that refused from one that did not answer.
TEST_F(SnmpDeviceTest, GetOneReportsWhatWentWrong) {
    FakeSnmpDevice silent("127.0.0.3");
    silent.mode = ReplyMode::Silent;
    Start({Printer("127.0.0.2"), silent});
    SnmpClient& client = queries.client();
    SnmpMessage reply;
    ASSERT_EQ(client.GetOne("127.0.0.2", kLocation, reply), 0);
    EXPECT_EQ(reply.bindings.at(0).text(), "Room 4");
    // Printer() sets no such object. The device does answer here, unlike the silent one below.
    EXPECT_EQ(client.GetOne("127.0.0.2", "1.3.6.1.2.1.1.7.0", reply), kSnmpNoSuchName);
    EXPECT_EQ(client.GetOne("127.0.0.3", kLocation, reply), kGetNoReply);
    // Sent to the device that answers, so the result can come only from the length of the OID.
    EXPECT_EQ(client.GetOne("127.0.0.2", std::string(256, '1'), reply), kGetOidTooLong);
}

TEST_F(SnmpDeviceTest, WalkColumnFollowsTheColumnAndIsBounded) {
    FakeSnmpDevice d = Printer("127.0.0.2");
    for (int i = 1; i <= 3; ++i) {
        d.Set("1.3.6.1.2.1.25.3.6.1.2." + std::to_string(i), SnmpValue::Integer(i * 10));
    }
    // Follows row 2.3 directly in OID order, so the fourth step lands on it. Its text also begins
    // with the text of the walked column, "...6.1.2", so comparing OIDs as plain strings would
    // take 99 for a fourth row.
    d.Set("1.3.6.1.2.1.25.3.6.1.20.1", SnmpValue::Integer(99)); // another column
    // Must stay above kMaxWalkSteps. With fewer rows the walk would end at the column's end and
    // the limit would not be tested.
    for (int i = 1; i <= 1200; ++i) {
        d.Set(kE + ".405.1.8.3.6.1.1." + std::to_string(i), SnmpValue::Text("row"));
    }
    Start({d});

    SnmpClient& client = queries.client();
    std::vector<std::int32_t> seen;
    // The result counts the rows handed to the callback, not the requests: three rows here for
    // four requests.
    EXPECT_EQ(client.WalkColumn("127.0.0.2", "1.3.6.1.2.1.25.3.6.1.2",
                                [&](const VarBindSlot& s) {
                                    seen.push_back(s.integer());
                                    return WalkStep::Continue;
                                }),
              3u);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{10, 20, 30}));
    // Has to be read before the walks below, which add to the same count.
    EXPECT_EQ(agent.RequestCount("127.0.0.2"), 4u) << "each row plus the step that leaves";
    const auto steps = agent.Requests("127.0.0.2");
    // Each step asks for the successor of the name the last answer carried: the second request
    // starts from row 1, not from the column.
    EXPECT_EQ(steps[1].pdu.variables.at(0).name, (Oid{1, 3, 6, 1, 2, 1, 25, 3, 6, 1, 2, 1}));
    EXPECT_EQ(steps[3].pdu.community, steps[0].pdu.community);

    // The row on which the callback stops is counted too, hence 1 and not 0.
    EXPECT_EQ(client.WalkColumn("127.0.0.2", "1.3.6.1.2.1.25.3.6.1.2",
                                [](const VarBindSlot&) { return WalkStep::Stop; }),
              1u);
    EXPECT_EQ(client.WalkColumn("127.0.0.2", kE + ".405.1.8.3.6.1.1",
                                [](const VarBindSlot&) { return WalkStep::Continue; }),
              kMaxWalkSteps);
    EXPECT_EQ(client.WalkColumn("127.0.0.9", "1.3.6",
                                [](const VarBindSlot&) { return WalkStep::Continue; }),
              0u);
}

TEST(SnmpStatusMapping, DeviceAndPrinterStatusGiveTheStatusCode) {
    const struct {
        std::int32_t device, printer, status;
        // Separates a device that says it does not know from a value the mapping does not cover.
        // {1, 1} and {0, 3} both give STATUS_UNKNOWN, but the first is known and the second is
        // not.
        bool known;
    } cases[] = {
        {2, 1, STATUS_READY, true},    {4, 7, STATUS_READY, true},   {1, 3, STATUS_READY, true},
        {6, 5, STATUS_READY, true},    {1, 1, STATUS_UNKNOWN, true}, {1, 0, STATUS_UNKNOWN, true},
        {3, 4, STATUS_READY, true},    {3, 5, STATUS_READY, true},   {3, 1, STATUS_WARNING, true},
        {3, 3, STATUS_WARNING, true},  {5, 3, STATUS_ERROR, true},   {0, 3, STATUS_UNKNOWN, false},
        {7, 3, STATUS_UNKNOWN, false},
    };
    for (const auto& c : cases) {
        const StatusMapping m = MapDeviceStatus(c.device, c.printer);
        EXPECT_EQ(m.status, c.status) << c.device << "/" << c.printer;
        EXPECT_EQ(m.known, c.known) << c.device << "/" << c.printer;
    }
}

// Codes without a text of their own, here 5 and -7, fall back to IDS_UNKNOWN instead of failing.
TEST(SnmpStatusMapping, EveryCodeHasItsText) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "IDS_READY"},      {1, "IDS_WARNING"},    {2, "IDS_UNKNOWN"}, {3, "IDS_ERROR"},
        {4, "IDS_POWER_SAVE"}, {-1, "IDS_POWER_OFF"}, {5, "IDS_UNKNOWN"}, {-7, "IDS_UNKNOWN"},
    };
    for (const auto& [status, key] : cases) {
        EXPECT_EQ(StatusTextKey(status), key);
    }
    // StatusText turns the code into a key and leaves the wording to the lookup it is given: 4
    // becomes IDS_POWER_SAVE, which the lambda prefixes.
    EXPECT_EQ(StatusText(4, [](std::string_view key) { return "text of " + std::string(key); }),
              "text of IDS_POWER_SAVE");
}

// The answer comes from two objects, and they are not equally needed. Without the printer status
// the query still succeeds, as in {1, none}; without the device status it fails and reports power
// off, although the device is answering.
TEST_F(SnmpDeviceTest, StandardStatusAsksAlertsThenDeviceAndPrinter) {
    const struct {
        const char* what;
        std::optional<std::int32_t> device, printer;
        bool ok;
        std::int32_t status;
    } cases[] = {
        {"warning while printing", 3, 4, true, STATUS_READY},
        {"warning otherwise", 3, 1, true, STATUS_WARNING},
        {"unknown, no printer status", 1, std::nullopt, true, STATUS_UNKNOWN},
        {"down", 5, 3, true, STATUS_ERROR},
        {"out of range", 9, 3, false, STATUS_UNKNOWN},
        {"no device status", std::nullopt, 3, false, STATUS_POWER_OFF},
    };
    for (const auto& c : cases) {
        FakeSnmpDevice d = Printer("127.0.0.2", "Other 100");
        // An alert that does not settle the status, so the query has to go on to the device
        // status.
        d.Set(std::string(kAlert) + ".1.1", SnmpValue::Integer(8));
        if (c.device) {
            d.Set(kDeviceStatus, SnmpValue::Integer(*c.device));
        }
        if (c.printer) {
            d.Set(kPrinterStatus, SnmpValue::Integer(*c.printer));
        }
        Start({d});
        // Matches none of the expected codes, so a query that returned without writing the status
        // would be noticed, also in the cases where it returns false.
        std::int32_t status = 77;
        EXPECT_EQ(queries.QueryStatus("Other 100", "127.0.0.2", status), c.ok) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        agent.Stop();
    }
}

TEST_F(SnmpDeviceTest, PowerSaverAlertSettlesTheStatusAtOnce) {
    FakeSnmpDevice d = Printer("127.0.0.2", "Other 100");
    d.Set(std::string(kAlert) + ".1.1", SnmpValue::Integer(8));
    // The deciding alert is in the second row, so the walk must go past the 8 in the first.
    d.Set(std::string(kAlert) + ".1.2", SnmpValue::Integer(23));
    // The device says it is down at the same time; the result shows that the alert takes
    // precedence.
    d.Set(kDeviceStatus, SnmpValue::Integer(5));
    Start({d});
    std::int32_t status = 0;
    EXPECT_TRUE(queries.QueryStatus("Other 100", "127.0.0.2", status));
    EXPECT_EQ(status, STATUS_POWER_SAVE);
    EXPECT_TRUE(Gets().empty()) << "no device status question after the alert";
}

TEST_F(SnmpDeviceTest, SilentDeviceFailsTheStandardStatus) {
    FakeSnmpDevice d("127.0.0.2");
    d.mode = ReplyMode::Silent;
    Start({d});
    std::int32_t status = 0;
    EXPECT_FALSE(queries.QueryStatus("Other", "127.0.0.2", status));
    EXPECT_EQ(status, STATUS_POWER_OFF);
    // Two also means that nothing is sent again after a timeout and that the printer status is not
    // asked once the device status has failed.
    EXPECT_EQ(agent.RequestCount("127.0.0.2"), 2u) << "the alert walk's first step and one Get";
}

// The model text passed to QueryStatus selects this path. One vendor object replaces the alert,
// device and printer questions, and the query returns true even when that object is missing.
TEST_F(SnmpDeviceTest, VendorModelsUseTheVendorStatusCode) {
    const struct {
        std::optional<std::uint32_t> code;
        std::int32_t status;
    } cases[] = {
        {15010, STATUS_READY}, {15011, STATUS_ERROR}, {40000, STATUS_POWER_SAVE},
        {0, STATUS_READY},     {40001, STATUS_ERROR}, {std::nullopt, STATUS_POWER_OFF},
    };
    for (const auto& c : cases) {
        FakeSnmpDevice d = Printer("127.0.0.2");
        d.Set(kDeviceStatus, SnmpValue::Integer(5)); // not asked for these models
        if (c.code) {
            d.Set(kE + ".405.1.4.2.2.1.8.1", SnmpValue::Unsigned(kTagGauge, *c.code));
        }
        Start({d});
        std::int32_t status = 77;
        EXPECT_TRUE(queries.QueryStatus("Corvane ZR530 series", "127.0.0.2", status));
        EXPECT_EQ(status, c.status) << (c.code ? *c.code : 0);
        // Exactly one Get per case, so the agent's log must not carry requests over from the case
        // before.
        EXPECT_EQ(Gets(), std::vector<std::string>{kE + ".405.1.4.2.2.1.8.1"});
        agent.Stop();
    }
    // The opposite of the standard path: there a silent device makes QueryStatus return false,
    // here it returns true with the same STATUS_POWER_OFF.
    FakeSnmpDevice silent("127.0.0.2");
    silent.mode = ReplyMode::Silent;
    Start({silent});
    std::int32_t status = 0;
    EXPECT_TRUE(queries.QueryStatus("ZR410", "127.0.0.2", status)) << "a silent vendor model stays";
    EXPECT_EQ(status, STATUS_POWER_OFF);
}

TEST_F(SnmpDeviceTest, LocationIsCutTo255Bytes) {
    FakeSnmpDevice d = Printer("127.0.0.2");
    d.Set(kLocation, SnmpValue::Text(std::string(300, 'L')));
    FakeSnmpDevice none = Printer("127.0.0.3");
    none.Remove(kLocation);
    Start({d, none});
    FixedText<256> location;
    ASSERT_TRUE(queries.QueryLocation("127.0.0.2", location));
    EXPECT_EQ(location.view(), std::string(255, 'L'));
    // A device without the object and an address without a device give the same false; the caller
    // cannot tell them apart.
    EXPECT_FALSE(queries.QueryLocation("127.0.0.3", location));
    EXPECT_FALSE(queries.QueryLocation("127.0.0.9", location));
}

TEST_F(SnmpDeviceTest, CapabilityColumns) {
    FakeSnmpDevice d = Printer("127.0.0.2");
    d.Set("1.3.6.1.2.1.25.3.6.1.2.1", SnmpValue::Integer(4));
    d.Set("1.3.6.1.2.1.25.3.6.1.2.2", SnmpValue::Integer(3));
    d.Set("1.3.6.1.2.1.43.15.1.1.2.1.1", SnmpValue::Integer(47));
    d.Set("1.3.6.1.2.1.43.15.1.1.2.1.2", SnmpValue::Integer(54));
    // Five rows, but the expected 0x5 has just bits 0 and 2 set, so not every row contributes a
    // bit of its own.
    const std::string options = kE + ".405.1.6.3.2.1.2.1.";
    d.Set(options + "1", SnmpValue::Integer(1));
    d.Set(options + "2", SnmpValue::Text("3"));
    d.Set(options + "3", SnmpValue::Integer(3));
    d.Set(options + "4", SnmpValue::Integer(7));
    d.Set(options + "5", SnmpValue::Integer(3));
    // The expected value is the 3 of the second row: the text before it is passed over and the
    // later 5 does not replace it.
    const std::string feature = kE + ".405.1.8.3.6.1.1.";
    d.Set(feature + "1", SnmpValue::Text("x"));
    d.Set(feature + "2", SnmpValue::Integer(3));
    d.Set(feature + "3", SnmpValue::Integer(5));
    // The integer row is passed over and the first text is used. Its first four bytes are read
    // lowest first, 01 02 03 04 giving 0x04030201; the fifth byte and the later "zzzz" have no
    // effect.
    const std::string code = kE + ".405.1.8.3.7.1.1.";
    d.Set(code + "1", SnmpValue::Integer(12));
    d.Set(code + "2", SnmpValue::Text("\x01\x02\x03\x04\x05"));
    d.Set(code + "3", SnmpValue::Text("zzzz"));

    // A near miss for each query: it has the same disk and language columns but without the 3 and
    // the 54 that count as a match, and no option or feature rows.
    FakeSnmpDevice plain = Printer("127.0.0.3");
    plain.Set("1.3.6.1.2.1.25.3.6.1.2.1", SnmpValue::Integer(4));
    plain.Set("1.3.6.1.2.1.43.15.1.1.2.1.1", SnmpValue::Integer(47));
    plain.Set(code + "1", SnmpValue::Text("AB"));
    Start({d, plain});

    EXPECT_EQ(queries.QueryHardDisk("127.0.0.2"), 1);
    EXPECT_EQ(queries.QueryPdfInterpreter("127.0.0.2"), 1);
    EXPECT_EQ(queries.QueryOptionBits("127.0.0.2"), 0x5);
    EXPECT_EQ(queries.QueryVendorFlag("127.0.0.2"), 1);
    EXPECT_EQ(queries.QueryVendorFlagValue("127.0.0.2"), 3);
    EXPECT_EQ(queries.QueryVendorCode("127.0.0.2"), 0x04030201u);

    EXPECT_EQ(queries.QueryHardDisk("127.0.0.3"), 0);
    EXPECT_EQ(queries.QueryPdfInterpreter("127.0.0.3"), 0);
    EXPECT_EQ(queries.QueryOptionBits("127.0.0.3"), 0);
    EXPECT_EQ(queries.QueryVendorFlag("127.0.0.3"), 0);
    EXPECT_EQ(queries.QueryVendorFlagValue("127.0.0.3"), 0);
    EXPECT_EQ(queries.QueryVendorCode("127.0.0.3"), 0x4241u) << "a short string reads zero-padded";
    // No answer gives 0, so this result does not show whether a device is there.
    EXPECT_EQ(queries.QueryVendorCode("127.0.0.9"), 0u);
}

TEST_F(SnmpDeviceTest, PresenceColumnsAreWalkedToTheirEnd) {
    const std::string disk = "1.3.6.1.2.1.25.3.6.1.2.";
    const std::string lang = "1.3.6.1.2.1.43.15.1.1.2.1.";
    FakeSnmpDevice d = Printer("127.0.0.2");
    // Two matches in each column, neither in the first row.
    for (const auto& [row, value] : {std::pair{1, 4}, {2, 3}, {3, 1}, {4, 3}}) {
        d.Set(disk + std::to_string(row), SnmpValue::Integer(value));
    }
    for (const auto& [row, value] : {std::pair{1, 47}, {2, 54}, {3, 54}, {4, 2}, {5, 10}}) {
        d.Set(lang + std::to_string(row), SnmpValue::Integer(value));
    }
    Start({d});
    const struct {
        const char* what;
        std::function<int()> query;
        std::size_t rows;
    } cases[] = {
        {"hard disk", [&] { return queries.QueryHardDisk("127.0.0.2"); }, 4},
        {"PDF interpreter", [&] { return queries.QueryPdfInterpreter("127.0.0.2"); }, 5},
    };
    for (const auto& c : cases) {
        // The count covers the whole test, so the requests of one query are the difference. For
        // the disk column that is 5: four rows and the leaving step, although row 2 already
        // matched.
        const std::size_t before = agent.RequestCount("127.0.0.2");
        EXPECT_EQ(c.query(), 1) << c.what;
        EXPECT_EQ(agent.RequestCount("127.0.0.2") - before, c.rows + 1)
            << c.what << ": every row plus the step that leaves the column";
    }
}

// What the printer reports is kept as the program compares it: blanks and
// NULs around it dropped, cut to the field; anything but a text at the
// object is no serial number, and no answer is no answer.
TEST_F(SnmpDeviceTest, SerialNumberIsTheTextThePrinterReports) {
    constexpr const char* kSerial = "1.3.6.1.2.1.43.5.1.1.17.1";
    const struct {
        const char* address;
        std::optional<SnmpValue> value;
        // Set in every case, which the dereference in the loop below depends on. The object that
        // is missing altogether also expects an empty text and not a missing result.
        std::optional<std::string> serial;
    } cases[] = {
        {"127.0.0.2", SnmpValue::Text("CV520-0042"), "CV520-0042"},
        {"127.0.0.3", SnmpValue::Text("  CV 7  "), "CV 7"},
        {"127.0.0.4", SnmpValue::Text(std::string("CV8\0\0\0", 6)), "CV8"},
        {"127.0.0.5", SnmpValue::Text("   "), ""},
        {"127.0.0.6", SnmpValue::Integer(42), ""},
        {"127.0.0.7", std::nullopt, ""},
        {"127.0.0.8", SnmpValue::Text(std::string(300, 'S')), std::string(255, 'S')},
    };
    // Each case has an address of its own, so a single Start serves them all.
    std::vector<FakeSnmpDevice> devices;
    for (const auto& c : cases) {
        devices.push_back(Printer(c.address));
        if (c.value) {
            devices.back().Set(kSerial, *c.value);
        }
    }
    Start(devices);
    for (const auto& c : cases) {
        const std::optional<FixedText<256>> serial = queries.QuerySerialNumber(c.address);
        ASSERT_TRUE(serial.has_value()) << c.address;
        EXPECT_EQ(serial->view(), *c.serial) << c.address;
    }
    EXPECT_FALSE(queries.QuerySerialNumber("127.0.0.9").has_value()) << "nothing answers there";
}

} // namespace
} // namespace tsr
