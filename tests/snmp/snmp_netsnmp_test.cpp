// Both sides checked against net-snmp: our client against a real snmpd, and
// our test agent against snmpget and snmpwalk. The Printer MIB's supplies,
// page counter and alerts: snmpd worlds of three printers (a nearly empty
// toner, a paper jam, no tables) and the virtual printer, each read by us and
// by snmpwalk, which must see the same values.
#include "snmp/DeviceQueries.h"
#include "snmp/PrinterSupplies.h"
#include "support/PrivateSnmpd.h"
#include "vprinter/FakeSnmpAgent.h"
#include "vprinter/VirtualPrinter.h"

#include <gtest/gtest.h>

#include <map>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using test::FakeSnmpAgent;
using test::FakeSnmpDevice;
using test::PrivateSnmpd;
using test::RunProgram;
using test::SnmpValue;

// The daemon serves the listed objects beside its own system group, which holds the location given
// to Start. Each test gets a fresh daemon, and the queries are built afterwards because they need
// its port.
class OurClientAgainstSnmpd : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before Start so that a machine without the program is not reported as a failed
        // start.
        if (!PrivateSnmpd::Available()) {
            TSR_SKIP_WITHOUT_PEER("net-snmp's snmpd is not installed (package snmpd)");
        }
        // "kestra" must be the community the client falls back to, because the settings below name
        // a setup file that does not exist. Each further string is an OID, a type and a value.
        ASSERT_TRUE(snmpd.Start("kestra", "Second floor, room 12",
                                {
                                    "1.3.6.1.2.1.25.3.2.1.3.1 octet_str \"Corvane ZR520\"",
                                    "1.3.6.1.2.1.25.3.2.1.5.1 integer 3",
                                    "1.3.6.1.2.1.25.3.5.1.1.1 integer 4",
                                    "1.3.6.1.2.1.25.3.6.1.2.1 integer 4",
                                    "1.3.6.1.2.1.25.3.6.1.2.2 integer 3",
                                    "1.3.6.1.2.1.43.5.1.1.1.1 integer 1",
                                    "1.3.6.1.2.1.43.15.1.1.2.1.1 integer 47",
                                    "1.3.6.1.2.1.43.15.1.1.2.1.2 integer 54",
                                    "1.3.6.1.4.1.4242.405.1.8.3.7.1.1.1 octet_str \"ABCD\"",
                                }))
            << snmpd.error();
        SnmpSettings s;
        s.community.setupFile = "/nonexistent/TSR.ini"; // the default community
        s.agentPort = snmpd.port();
        // Longer than the 300ms used with the in-process agent, because a late answer from the
        // separate daemon would count as none.
        s.timeout = 2s;
        s.vendorEnterprise = 4242;
        s.broadcastList = [] { return std::vector<Ipv4Address>{}; };
        queries = DeviceQueries(s);
    }

    PrivateSnmpd snmpd;
    DeviceQueries queries;
};

TEST_F(OurClientAgainstSnmpd, GetGetNextAndWalk) {
    FixedText<256> location;
    ASSERT_TRUE(queries.QueryLocation("127.0.0.1", location));
    EXPECT_EQ(location, "Second floor, room 12");

    // Works because 43.5.1.1.1.1 is set above: it is what GetNext from the Printer MIB root finds.
    const std::vector<DiscoveredDevice> found = queries.DiscoverAt("127.0.0.1");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].description, "Corvane ZR520");
    EXPECT_EQ(found[0].address, (Ipv4Address{127, 0, 0, 1}));

    std::int32_t status = -5;
    // The model name leads to the standard status objects, where device status 3 with printer
    // status 4 gives ready. Starting from -5 shows that the 0 was really written.
    EXPECT_TRUE(queries.QueryStatus("Other model", "127.0.0.1", status));
    EXPECT_EQ(status, 0) << "warning while printing counts as ready";
    EXPECT_EQ(queries.QueryHardDisk("127.0.0.1"), 1);
    EXPECT_EQ(queries.QueryPdfInterpreter("127.0.0.1"), 1);
    // "ABCD" is 41 42 43 44 in hex, and the first byte becomes the lowest.
    EXPECT_EQ(queries.QueryVendorCode("127.0.0.1"), 0x44434241u);

    SnmpMessage reply;
    // The system group exists but has no object 99, so the daemon answers with an error. That is
    // not the same as the missing answer in the next test.
    EXPECT_EQ(queries.client().GetOne("127.0.0.1", "1.3.6.1.2.1.1.99.0", reply), kSnmpNoSuchName);
}

TEST_F(OurClientAgainstSnmpd, AnotherCommunityGetsNoAnswer) {
    // Built by hand because GetOne takes no community. The object asked for does exist, which
    // leaves the community as the one reason for failure.
    SnmpMessage request(1);
    request.pduType = kPduGetRequest;
    request.community = "wrong";
    request.bindings[0].oid = "1.3.6.1.2.1.1.6.0";
    SnmpMessage reply(1);
    // An SNMPv1 agent drops a request with a wrong community without replying, so the client waits
    // out the whole timeout. The shorter one keeps that from taking two seconds.
    queries.client().setTimeout(300ms);
    EXPECT_FALSE(queries.client().ExchangeOne("127.0.0.1", request, reply));
}

// Here the roles are swapped: the fake agent serves one device and net-snmp's own programs judge
// its encoding, so a mistake shared by our client and our agent would still show.
class NetSnmpToolsAgainstOurAgent : public ::testing::Test {
protected:
    void SetUp() override {
        std::string out;
        if (RunProgram({"snmpget", "-V"}, out) != 0) {
            TSR_SKIP_WITHOUT_PEER("net-snmp's snmpget is not installed (package snmp)");
        }
        FakeSnmpDevice d("127.0.0.2");
        d.community = "kestra";
        d.Set("1.3.6.1.2.1.1.2.0", SnmpValue::ObjectId("1.3.6.1.4.1.4242.1"));
        // The largest unsigned 32-bit value, in hundredths of a second: 42949672.95 seconds, which
        // snmpget shows as 497 days, 2:27:52.95.
        d.Set("1.3.6.1.2.1.1.3.0", SnmpValue::Unsigned(kTagTimeTicks, 4294967295u));
        d.Set("1.3.6.1.2.1.1.6.0", SnmpValue::Text("Room 4"));
        d.Set("1.3.6.1.2.1.4.20.1.1.10.0.0.7", SnmpValue::Ip({10, 0, 0, 7}));
        // A negative number that does not fit in one byte, so both the sign and the length of the
        // encoding are tested.
        d.Set("1.3.6.1.2.1.25.3.2.1.5.1", SnmpValue::Integer(-300));
        d.Set("1.3.6.1.2.1.43.15.1.1.2.1.1", SnmpValue::Integer(47));
        d.Set("1.3.6.1.2.1.43.15.1.1.2.1.2", SnmpValue::Integer(54));
        d.Set("1.3.6.1.4.1.4242.405.1.4.2.2.1.8.1", SnmpValue::Unsigned(kTagGauge, 40000));
        // This is 2 to the power of 31, with the top bit set. BER integers are signed, so it needs
        // a leading zero byte, or the reader would take it for a negative number.
        d.Set("1.3.6.1.4.1.4242.405.1.9", SnmpValue::Unsigned(kTagCounter, 2147483648u));
        ASSERT_TRUE(agent.Start({d})) << agent.error();
        // Read after the start, once the agent has its port.
        target = "127.0.0.2:" + std::to_string(agent.port());
    }

    std::string Run(const std::string& tool, const std::vector<std::string>& oids,
                    const std::string& community = "kestra") {
        // The empty -m loads no MIB files and -On prints numeric OIDs, so the text does not depend
        // on what the machine has installed. With -r 0 and -t 1 an unanswered request fails after
        // one second without being repeated.
        std::vector<std::string> argv = {tool, "-v1", "-c", community, "-On", "-m",
                                         "",   "-r",  "0",  "-t",      "1",   target};
        argv.insert(argv.end(), oids.begin(), oids.end());
        std::string out;
        // The exit code is ignored because some tests expect the tool to fail and read its
        // message. Those messages go to standard error, so the captured text has to include it.
        RunProgram(argv, out);
        return out;
    }

    FakeSnmpAgent agent;
    std::string target;
};

TEST_F(NetSnmpToolsAgainstOurAgent, SnmpgetReadsEveryValueType) {
    const std::string out =
        Run("snmpget", {"1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.1.6.0",
                        "1.3.6.1.2.1.4.20.1.1.10.0.0.7", "1.3.6.1.2.1.25.3.2.1.5.1",
                        "1.3.6.1.4.1.4242.405.1.4.2.2.1.8.1", "1.3.6.1.4.1.4242.405.1.9"});
    // Each line is searched for separately, so a failure names the value type that was encoded
    // wrongly.
    for (const char* line : {
             ".1.3.6.1.2.1.1.2.0 = OID: .1.3.6.1.4.1.4242.1",
             ".1.3.6.1.2.1.1.3.0 = Timeticks: (4294967295) 497 days, 2:27:52.95",
             ".1.3.6.1.2.1.1.6.0 = STRING: \"Room 4\"",
             ".1.3.6.1.2.1.4.20.1.1.10.0.0.7 = IpAddress: 10.0.0.7",
             ".1.3.6.1.2.1.25.3.2.1.5.1 = INTEGER: -300",
             ".1.3.6.1.4.1.4242.405.1.4.2.2.1.8.1 = Gauge32: 40000",
             ".1.3.6.1.4.1.4242.405.1.9 = Counter32: 2147483648",
         }) {
        EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
    }
}

TEST_F(NetSnmpToolsAgainstOurAgent, SnmpwalkFollowsTheTableAndErrorsAreUnderstood) {
    const std::string walk = Run("snmpwalk", {"1.3.6.1.2.1.43.15.1.1.2"});
    // Compared as a whole: the agent's next object is outside the table, and a walk that ran on
    // would add its line.
    EXPECT_EQ(walk, ".1.3.6.1.2.1.43.15.1.1.2.1.1 = INTEGER: 47\n"
                    ".1.3.6.1.2.1.43.15.1.1.2.1.2 = INTEGER: 54\n");
    const std::string missing = Run("snmpget", {"1.3.6.1.2.1.1.7.0"});
    EXPECT_NE(missing.find("noSuchName"), std::string::npos) << missing;
    // The agent must stay silent on a wrong community, as a real one does. An error reply would
    // produce another message than Timeout.
    const std::string wrong = Run("snmpget", {"1.3.6.1.2.1.1.6.0"}, "public");
    EXPECT_NE(wrong.find("Timeout"), std::string::npos) << wrong;
}

// ---- supplies, page counter and alerts ----

bool HaveSnmpwalk() {
    std::string out;
    return RunProgram({"snmpwalk", "-V"}, out) == 0;
}

// snmpwalk's view of `subtree` at `target`: numeric OID (no leading dot) ->
// the value as it prints it, quotes taken off strings.
std::map<std::string, std::string> Snmpwalk(const std::string& target, const std::string& subtree) {
    std::string out;
    // The community is fixed here, so every printer read this way has to use "kestra". Without MIB
    // files enumerations print as bare numbers, which is what the comparisons with std::to_string
    // need.
    RunProgram(
        {"snmpwalk", "-v1", "-c", "kestra", "-On", "-m", "", "-r", "0", "-t", "1", target, subtree},
        out);
    std::map<std::string, std::string> values;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\n', at);
        // Output that ends without a newline still yields its last line; "at" then passes the size
        // and the loop ends.
        end = end == std::string::npos ? out.size() : end;
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        const std::size_t eq = line.find(" = ");
        // Searched from the equals sign on, so the first ": " is the one after the type name, and
        // a later one inside the text stays part of the value.
        const std::size_t colon = line.find(": ", eq);
        // Keeps lines of the form ".OID = TYPE: value" and drops the rest, such as messages from
        // the tool. The test for an empty line must come before line[0].
        if (line.empty() || line[0] != '.' || eq == std::string::npos ||
            colon == std::string::npos) {
            continue;
        }
        std::string value = line.substr(colon + 2);
        // The size test keeps a single quote character from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // Position 0 is the leading dot. In ".1.3 = INTEGER: 7" the separator is at 4, so three
        // characters from position 1 give "1.3", the form in which our own OIDs are written.
        values[line.substr(1, eq - 1)] = value;
    }
    return values;
}

std::size_t RowsOf(const std::map<std::string, std::string>& walk, std::string_view column) {
    return static_cast<std::size_t>(std::count_if(walk.begin(), walk.end(), [&](const auto& v) {
        // The length test leaves out an entry for the column itself, which would be in the subtree
        // without being a row.
        return OidInSubtree(v.first, column) && v.first.size() > column.size();
    }));
}

std::string Shown(const std::optional<std::int32_t>& v) {
    // The same "(none)" stands for a row missing from snmpwalk's output, so a value absent on both
    // sides compares equal while an absent one and a 0 do not.
    return v ? std::to_string(*v) : "(none)";
}

// A text we hold as empty may be one the printer never sent.
std::string Shown(const std::string& text, const std::string& walked) {
    // The walked value is taken over in just that one case. If snmpwalk shows a text and ours is
    // empty, the empty text is returned and the comparison fails.
    return text.empty() && walked == "(none)" ? walked : text;
}

// Our reading of a printer against snmpwalk's of the same tables.
void ExpectSnmpwalkAgrees(const PrinterSupplies& ours, const std::string& target) {
    const auto supplies = Snmpwalk(target, "1.3.6.1.2.1.43.11.1.1");
    // The loop below goes over our rows, so it would not notice one we missed; comparing the
    // number of rows does.
    EXPECT_EQ(RowsOf(supplies, kSupplyColumns[2]), ours.supplies.size());
    for (const SupplyEntry& s : ours.supplies) {
        SCOPED_TRACE("supply " + s.index);
        // Looks a cell up by column and by our row index, so a row read under a wrong index shows
        // up as "(none)".
        const auto at = [&](std::size_t column) {
            const auto v = supplies.find(std::string(kSupplyColumns[column]) + "." + s.index);
            return v != supplies.end() ? v->second : "(none)";
        };
        EXPECT_EQ(at(0), Shown(s.supplyClass));
        EXPECT_EQ(at(1), Shown(s.type));
        EXPECT_EQ(at(2), Shown(s.description, at(2)));
        EXPECT_EQ(at(3), Shown(s.unit));
        EXPECT_EQ(at(4), Shown(s.maxCapacity));
        EXPECT_EQ(at(5), Shown(s.level));
    }
    const auto markers = Snmpwalk(target, std::string(kMarkerColumns[1]));
    if (ours.pageCount) {
        // Guards begin() on an empty map. A failure leaves this function, so the alerts are then
        // not compared.
        ASSERT_FALSE(markers.empty());
        EXPECT_EQ(markers.begin()->second, std::to_string(*ours.pageCount));
    } else {
        // Having no page count must mean that the printer has no counter row, not that the counter
        // is 0.
        EXPECT_TRUE(markers.empty());
    }
    const auto alerts = Snmpwalk(target, "1.3.6.1.2.1.43.18.1.1");
    // Rows are counted in the code column. Of the alert columns, those at positions 2 and 3 are
    // not compared below.
    EXPECT_EQ(RowsOf(alerts, kAlertColumns[4]), ours.alerts.size());
    for (const AlertEntry& a : ours.alerts) {
        SCOPED_TRACE("alert " + a.index);
        const auto at = [&](std::size_t column) {
            const auto v = alerts.find(std::string(kAlertColumns[column]) + "." + a.index);
            return v != alerts.end() ? v->second : "(none)";
        };
        EXPECT_EQ(at(0), Shown(a.severity));
        EXPECT_EQ(at(1), Shown(a.group));
        EXPECT_EQ(at(4), Shown(a.code));
        EXPECT_EQ(at(5), Shown(a.description, at(5)));
    }
}

struct SnmpdWorld {
    const char* name;
    // Passed to the daemon unchanged, in the same form of OID, type and value as above.
    std::vector<std::string> overrides;
};

// Three printers as snmpd plays them: only these objects beside the system group.
const SnmpdWorld kWorlds[] = {
    {"toner nearly empty",
     {
         "1.3.6.1.2.1.43.5.1.1.1.1 counter 3",
         "1.3.6.1.2.1.43.10.2.1.3.1.1 integer 7",
         "1.3.6.1.2.1.43.10.2.1.4.1.1 counter 5150",
         "1.3.6.1.2.1.43.11.1.1.4.1.1 integer 3",
         "1.3.6.1.2.1.43.11.1.1.5.1.1 integer 21",
         "1.3.6.1.2.1.43.11.1.1.6.1.1 octet_str \"Black toner cartridge\"",
         "1.3.6.1.2.1.43.11.1.1.7.1.1 integer 7",
         "1.3.6.1.2.1.43.11.1.1.8.1.1 integer 12000",
         "1.3.6.1.2.1.43.11.1.1.9.1.1 integer 480",
         "1.3.6.1.2.1.43.11.1.1.4.1.2 integer 4",
         "1.3.6.1.2.1.43.11.1.1.5.1.2 integer 4",
         "1.3.6.1.2.1.43.11.1.1.6.1.2 octet_str \"Waste toner box\"",
         "1.3.6.1.2.1.43.11.1.1.7.1.2 integer 19",
         "1.3.6.1.2.1.43.11.1.1.8.1.2 integer -2",
         "1.3.6.1.2.1.43.11.1.1.9.1.2 integer -3",
     }},
    {"paper jam",
     {
         "1.3.6.1.2.1.43.5.1.1.1.1 counter 9",
         "1.3.6.1.2.1.43.10.2.1.3.1.1 integer 8",
         "1.3.6.1.2.1.43.10.2.1.4.1.1 counter 777",
         "1.3.6.1.2.1.43.18.1.1.2.1.4 integer 3",
         "1.3.6.1.2.1.43.18.1.1.4.1.4 integer 13",
         "1.3.6.1.2.1.43.18.1.1.5.1.4 integer 1",
         "1.3.6.1.2.1.43.18.1.1.6.1.4 integer -2",
         "1.3.6.1.2.1.43.18.1.1.7.1.4 integer 8",
         "1.3.6.1.2.1.43.18.1.1.8.1.4 octet_str \"Paper jam in tray 2\"",
     }},
    {"no tables", {}},
};

class SuppliesAgainstSnmpd : public ::testing::TestWithParam<int> {};

// The parameter is a position in kWorlds. It selects the objects to serve and the expectations in
// the switch, so reordering the worlds means reordering the cases.
TEST_P(SuppliesAgainstSnmpd, OurReadingIsWhatSnmpwalkSees) {
    if (!PrivateSnmpd::Available() || !HaveSnmpwalk()) {
        TSR_SKIP_WITHOUT_PEER("net-snmp's snmpd and snmpwalk are not installed (snmpd, snmp)");
    }
    const SnmpdWorld& world = kWorlds[GetParam()];
    SCOPED_TRACE(world.name);
    PrivateSnmpd snmpd;
    ASSERT_TRUE(snmpd.Start("kestra", "Room 12", world.overrides)) << snmpd.error();
    SnmpSettings s;
    // With neither place present the client uses its default community, which has to be the one
    // the daemon was started with.
    s.community.setupFile = "/nonexistent/TSR.ini";
    s.community.configHome = "/nonexistent";
    s.agentPort = snmpd.port();
    s.timeout = 2s;
    SnmpClient client(s);
    const PrinterSupplies ours = ReadPrinterSupplies(client, "127.0.0.1");
    // Holds for the printer without tables too: being answered is separate from having anything to
    // report.
    EXPECT_TRUE(ours.answered);
    switch (GetParam()) {
    case 0:
        ASSERT_EQ(ours.supplies.size(), 2u);
        // 480 left of a capacity of 12000 is 4 percent.
        EXPECT_TRUE(IsLowSupply(ours.supplies[0]));
        // The waste box has a capacity of -2 and a level of -3. These negative numbers are codes
        // and not amounts, so no percentage may be worked out from them.
        EXPECT_EQ(ClassifySupplyLevel(ours.supplies[1].maxCapacity, ours.supplies[1].level).kind,
                  SupplyLevel::Kind::SomeRemaining);
        EXPECT_EQ(ours.pageCount, 5150u);
        EXPECT_TRUE(ours.alerts.empty());
        // The list is empty and still counts as reported, while the printer without tables below
        // reports none. This keeps "no alerts" apart from "nothing known about alerts".
        EXPECT_TRUE(ours.AlertsReported());
        break;
    case 1:
        // This printer has a counter and an alert but no supply rows; the parts are judged
        // separately, and one missing table does not spoil the others.
        EXPECT_FALSE(ours.SuppliesReported());
        EXPECT_EQ(ours.pageCount, 777u);
        ASSERT_EQ(ours.alerts.size(), 1u);
        EXPECT_TRUE(IsCriticalAlert(ours.alerts[0]));
        EXPECT_EQ(ours.alerts[0].description, "Paper jam in tray 2");
        break;
    default:
        EXPECT_FALSE(ours.SuppliesReported());
        EXPECT_FALSE(ours.pageCount);
        EXPECT_FALSE(ours.AlertsReported());
        break;
    }
    // Runs while the daemon is still alive, as snmpd is a local of this test.
    ExpectSnmpwalkAgrees(ours, "127.0.0.1:" + std::to_string(snmpd.port()));
}

// One value for each entry of kWorlds; 2 reaches the default branch. A new world is not run until
// its position is added here.
INSTANTIATE_TEST_SUITE_P(Worlds, SuppliesAgainstSnmpd, ::testing::Values(0, 1, 2));

// The virtual printer's tables, read by us and by snmpwalk.
TEST(SuppliesOfTheVirtualPrinter, OurReadingIsWhatSnmpwalkSees) {
    if (!HaveSnmpwalk()) {
        TSR_SKIP_WITHOUT_PEER("net-snmp's snmpwalk is not installed (package snmp)");
    }
    // Declared before the printers, so the directory that holds their jobs is removed after they
    // are gone.
    test::TempDir dir;
    vprinter::PrinterConfig low;
    low.rawPort = 0;
    // The path is built from the source directory, so the test does not depend on the directory it
    // is run from.
    ASSERT_TRUE(vprinter::LoadPrinterProfile(std::filesystem::path(TSR_SOURCE_DIR) /
                                                 "tools/vprinter/profiles/toner-low.ini",
                                             low.profile));
    // Added after the profile is loaded, on top of what the file provides.
    low.profile.alerts.push_back({3, 13, 8, "Paper jam"});
    low.profile.powerSave = true;
    vprinter::VirtualPrinters printers(dir / "jobs", 0, kDefaultVendorEnterprise);
    std::string error;
    ASSERT_TRUE(printers.Start({low}, &error)) << error;
    SnmpSettings s;
    s.community.setupFile = "/nonexistent/TSR.ini";
    s.community.configHome = "/nonexistent";
    s.agentPort = printers.snmpPort();
    s.timeout = 1s;
    SnmpClient client(s);
    const PrinterSupplies ours = ReadPrinterSupplies(client, "127.0.0.1");
    // The number of supplies comes from the profile file, so adding or removing one there changes
    // this test.
    ASSERT_EQ(ours.supplies.size(), 3u);
    // Just the jam is pushed as an alert above; the power save one follows from the flag and the
    // third from the profile's low toner.
    ASSERT_EQ(ours.alerts.size(), 3u); // power save, toner low, paper jam
    ExpectSnmpwalkAgrees(ours, "127.0.0.1:" + std::to_string(printers.snmpPort()));
}

} // namespace
} // namespace tsr
