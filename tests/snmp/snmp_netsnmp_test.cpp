// Both sides checked against net-snmp: our client against a real snmpd, and
// our test agent against snmpget and snmpwalk.
#include "snmp/DeviceQueries.h"
#include "support/PrivateSnmpd.h"
#include "vprinter/FakeSnmpAgent.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using test::FakeSnmpAgent;
using test::FakeSnmpDevice;
using test::PrivateSnmpd;
using test::RunProgram;
using test::SnmpValue;

class OurClientAgainstSnmpd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PrivateSnmpd::Available()) {
            TSR_SKIP_WITHOUT_PEER("net-snmp's snmpd is not installed (package snmpd)");
        }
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

    const std::vector<DiscoveredDevice> found = queries.DiscoverAt("127.0.0.1");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].description, "Corvane ZR520");
    EXPECT_EQ(found[0].address, (Ipv4Address{127, 0, 0, 1}));

    std::int32_t status = -5;
    EXPECT_TRUE(queries.QueryStatus("Other model", "127.0.0.1", status));
    EXPECT_EQ(status, 0) << "warning while printing counts as ready";
    EXPECT_EQ(queries.QueryHardDisk("127.0.0.1"), 1);
    EXPECT_EQ(queries.QueryPdfInterpreter("127.0.0.1"), 1);
    EXPECT_EQ(queries.QueryVendorCode("127.0.0.1"), 0x44434241u);

    SnmpMessage reply;
    EXPECT_EQ(queries.client().GetOne("127.0.0.1", "1.3.6.1.2.1.1.99.0", reply), kSnmpNoSuchName);
}

TEST_F(OurClientAgainstSnmpd, AnotherCommunityGetsNoAnswer) {
    SnmpMessage request(1);
    request.pduType = kPduGetRequest;
    request.community = "wrong";
    request.bindings[0].oid = "1.3.6.1.2.1.1.6.0";
    SnmpMessage reply(1);
    queries.client().setTimeout(300ms);
    EXPECT_FALSE(queries.client().ExchangeOne("127.0.0.1", request, reply));
}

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
        d.Set("1.3.6.1.2.1.1.3.0", SnmpValue::Unsigned(kTagTimeTicks, 4294967295u));
        d.Set("1.3.6.1.2.1.1.6.0", SnmpValue::Text("Room 4"));
        d.Set("1.3.6.1.2.1.4.20.1.1.10.0.0.7", SnmpValue::Ip({10, 0, 0, 7}));
        d.Set("1.3.6.1.2.1.25.3.2.1.5.1", SnmpValue::Integer(-300));
        d.Set("1.3.6.1.2.1.43.15.1.1.2.1.1", SnmpValue::Integer(47));
        d.Set("1.3.6.1.2.1.43.15.1.1.2.1.2", SnmpValue::Integer(54));
        d.Set("1.3.6.1.4.1.4242.405.1.4.2.2.1.8.1", SnmpValue::Unsigned(kTagGauge, 40000));
        d.Set("1.3.6.1.4.1.4242.405.1.9", SnmpValue::Unsigned(kTagCounter, 2147483648u));
        ASSERT_TRUE(agent.Start({d})) << agent.error();
        target = "127.0.0.2:" + std::to_string(agent.port());
    }

    std::string Run(const std::string& tool, const std::vector<std::string>& oids,
                    const std::string& community = "kestra") {
        std::vector<std::string> argv = {tool, "-v1", "-c", community, "-On", "-m",
                                         "",   "-r",  "0",  "-t",      "1",   target};
        argv.insert(argv.end(), oids.begin(), oids.end());
        std::string out;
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
    EXPECT_EQ(walk, ".1.3.6.1.2.1.43.15.1.1.2.1.1 = INTEGER: 47\n"
                    ".1.3.6.1.2.1.43.15.1.1.2.1.2 = INTEGER: 54\n");
    const std::string missing = Run("snmpget", {"1.3.6.1.2.1.1.7.0"});
    EXPECT_NE(missing.find("noSuchName"), std::string::npos) << missing;
    const std::string wrong = Run("snmpget", {"1.3.6.1.2.1.1.6.0"}, "public");
    EXPECT_NE(wrong.find("Timeout"), std::string::npos) << wrong;
}

} // namespace
} // namespace tsr
