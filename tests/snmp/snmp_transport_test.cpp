/*
 * Runs SnmpClient against a fake agent that plays printers on loopback addresses. The usual path
 * is to start the agent with its devices, build a client aimed at the agent's port, send a
 * location request, then compare the reply with the requests the agent recorded. ExchangeOne is
 * held to one answer from the asked address, while ExchangeMany may ask repeatedly and counts what
 * comes back. Two tests without the agent check blank message records and the settings read from a
 * profile.
 */
#include "snmp/DeviceQueries.h"
#include "snmp/SnmpClient.h"
#include "support/TestEnv.h"
#include "vprinter/FakeSnmpAgent.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using test::FakeSnmpAgent;
using test::FakeSnmpDevice;
using test::ReplyMode;
using test::SnmpValue;

constexpr const char* kLocation = "1.3.6.1.2.1.1.6.0";

// The location text contains the device's own address, so a reply's text shows which device wrote
// it, independently of the peer address the client reports.
FakeSnmpDevice Printer(std::string address) {
    FakeSnmpDevice d(std::move(address));
    d.community = "kestra";
    d.Set(kLocation, SnmpValue::Text("Room " + d.address));
    return d;
}

// The community stays unset here, so the one that reaches the agent is the client's default, which
// has to equal the "kestra" that Printer() sets.
SnmpMessage GetLocation() {
    SnmpMessage request(1);
    request.pduType = kPduGetRequest;
    request.bindings[0].oid = kLocation;
    return request;
}

class SnmpTransportTest : public ::testing::Test {
protected:
    // ASSERT_TRUE can only be used in a function returning void, and it leaves just this helper:
    // the calling test runs on with the failure recorded.
    void Start(std::vector<FakeSnmpDevice> devices) {
        ASSERT_TRUE(agent.Start(std::move(devices))) << agent.error();
    }
    // Call it after Start(), because the agent's port is copied into the settings here. The short
    // timeout keeps the cases with silent devices quick.
    SnmpClient Client(std::vector<Ipv4Address> subnets = {}) {
        SnmpSettings s;
        s.community = {dir / "TSR.ini", dir.path()}; // no setup file: the default community
        s.agentPort = agent.port();
        s.timeout = 300ms;
        // Captured by value, because the client returned from here outlives the parameter.
        s.broadcastList = [subnets] { return subnets; };
        return SnmpClient(s);
    }

    test::TempDir dir;
    FakeSnmpAgent agent;
};

TEST_F(SnmpTransportTest, ExchangeOneGetsTheAnswerOfTheAskedAddress) {
    Start({Printer("127.0.0.2"), Printer("127.0.0.3")});
    SnmpClient client = Client();
    SnmpMessage request = GetLocation();
    SnmpMessage reply(1);
    ASSERT_TRUE(client.ExchangeOne("127.0.0.3", request, reply));
    EXPECT_EQ(reply.peer, (Ipv4Address{127, 0, 0, 3}));
    EXPECT_EQ(reply.pduType, kPduGetResponse);
    EXPECT_EQ(reply.community, "kestra");
    EXPECT_EQ(reply.bindings[0].oid, kLocation);
    EXPECT_EQ(reply.bindings[0].text(), "Room 127.0.0.3");
    // The second device exists only for this check: asking one address must not reach the other.
    EXPECT_EQ(agent.RequestCount("127.0.0.2"), 0u);
    ASSERT_EQ(agent.RequestCount("127.0.0.3"), 1u);
    EXPECT_EQ(agent.Requests("127.0.0.3")[0].pdu.type, kPduGetRequest);
}

TEST_F(SnmpTransportTest, ExchangeOneResolvesHostNames) {
    Start({Printer("127.0.0.1")});
    SnmpClient client = Client();
    SnmpMessage request = GetLocation();
    SnmpMessage reply(1);
    ASSERT_TRUE(client.ExchangeOne("localhost", request, reply));
    EXPECT_EQ(reply.bindings[0].text(), "Room 127.0.0.1");
    // The .invalid domain is reserved and does not resolve, so this covers a failed name lookup
    // without depending on a real host.
    EXPECT_FALSE(client.ExchangeOne("no-such-host.invalid", request, reply));
}

TEST_F(SnmpTransportTest, ExchangeOneTakesOnlyAWellFormedAnswerToItsRequest) {
    // A bad answer is skipped, not taken as the end of the wait: ForgedThenReal must still deliver
    // the real text, while the modes with nothing but a bad answer end as unanswered.
    const struct {
        ReplyMode mode;
        bool answered;
    } cases[] = {
        {ReplyMode::Silent, false},         {ReplyMode::WrongVersion, false},
        {ReplyMode::WrongRequestId, false}, {ReplyMode::OtherAddress, false},
        {ReplyMode::ForgedThenReal, true},  {ReplyMode::Twice, true},
    };
    for (const auto& c : cases) {
        FakeSnmpDevice d = Printer("127.0.0.2");
        d.mode = c.mode;
        d.otherAddress = "127.0.0.4";
        Start({d});
        SnmpClient client = Client();
        SnmpMessage request = GetLocation();
        SnmpMessage reply(1);
        EXPECT_EQ(client.ExchangeOne("127.0.0.2", request, reply), c.answered)
            << static_cast<int>(c.mode);
        if (c.answered) {
            EXPECT_EQ(reply.bindings[0].text(), "Room 127.0.0.2");
        }
        // The fixture has one agent for all rounds, so it is stopped before the next round starts
        // it with the same address.
        agent.Stop();
    }
}

// An SNMP error is still an answer: ExchangeOne returns true and the caller has to look at
// errorStatus. The error index counts from 1, so 1 means bindings[0]. A community set in the
// request takes the place of the client's default.
TEST_F(SnmpTransportTest, ExchangeOneHandsOnErrorStatusAndCommunity) {
    FakeSnmpDevice d = Printer("127.0.0.2");
    d.community.clear();
    Start({d});
    SnmpClient client = Client();
    SnmpMessage request(1);
    request.pduType = kPduGetRequest;
    request.bindings[0].oid = "1.3.6.1.2.1.1.99.0";
    request.community = "other";
    SnmpMessage reply(1);
    ASSERT_TRUE(client.ExchangeOne("127.0.0.2", request, reply));
    EXPECT_EQ(reply.errorStatus, kSnmpNoSuchName);
    EXPECT_EQ(reply.errorIndex, 1);
    EXPECT_EQ(reply.community, "other");
    EXPECT_EQ(agent.Requests("127.0.0.2").at(0).pdu.community, "other");
}

// The subnet list sets the number of attempts even for a unicast host. Two subnets give 2 requests
// to the silent device, and the empty list adds 1, which makes the 3 checked below, since the
// agent's counts run on across clients.
TEST_F(SnmpTransportTest, ExchangeManyAsksAUnicastHostOncePerSubnetUntilItAnswers) {
    FakeSnmpDevice silent = Printer("127.0.0.5");
    silent.mode = ReplyMode::Silent;
    Start({Printer("127.0.0.2"), silent});
    const std::vector<Ipv4Address> twoSubnets = {{10, 1, 255, 255}, {10, 2, 255, 255}};

    SnmpMessage request = GetLocation();
    std::vector<SnmpMessage> replies = NewMessages(3, 1);
    EXPECT_EQ(Client(twoSubnets).ExchangeMany("127.0.0.5", request, replies).value().count, 0u);
    EXPECT_EQ(agent.RequestCount("127.0.0.5"), 2u);
    EXPECT_EQ(Client({}).ExchangeMany("127.0.0.5", request, replies).value().count, 0u);
    EXPECT_EQ(agent.RequestCount("127.0.0.5"), 3u) << "an empty list still makes one attempt";

    EXPECT_EQ(Client(twoSubnets).ExchangeMany("127.0.0.2", request, replies).value().count, 1u);
    EXPECT_EQ(agent.RequestCount("127.0.0.2"), 1u) << "the host's own answer ends the exchange";
    EXPECT_EQ(replies[0].peer, (Ipv4Address{127, 0, 0, 2}));
    EXPECT_EQ(replies[0].bindings[0].text(), "Room 127.0.0.2");

    // A host that cannot be resolved, or an empty one, gives a result that tests false. That
    // differs from a host that stays silent, where the result holds a count of 0.
    EXPECT_FALSE(Client(twoSubnets).ExchangeMany("printer.invalid", request, replies));
    EXPECT_FALSE(Client(twoSubnets).ExchangeMany("", request, replies));
}

// An answer from another address counts but does not end the exchange, so both attempts are made.
// The count is 2 although there is room for one record, so a caller must not use it to index
// replies without checking their size.
TEST_F(SnmpTransportTest, ExchangeManyCountsAnswersFromOtherAddressesAndKeepsAsking) {
    FakeSnmpDevice d = Printer("127.0.0.2");
    d.mode = ReplyMode::OtherAddress;
    d.otherAddress = "127.0.0.6";
    Start({d});
    SnmpMessage request = GetLocation();
    std::vector<SnmpMessage> replies = NewMessages(1, 1);
    EXPECT_EQ(Client({{10, 1, 255, 255}, {10, 2, 255, 255}})
                  .ExchangeMany("127.0.0.2", request, replies)
                  .value()
                  .count,
              2u);
    EXPECT_EQ(agent.RequestCount("127.0.0.2"), 2u);
    EXPECT_EQ(replies[0].peer, (Ipv4Address{127, 0, 0, 6}));
}

// Unlike an answer from a foreign address, one with the wrong request id or version is not counted
// at all.
TEST_F(SnmpTransportTest, ExchangeManyDropsForgedAndForeignVersionAnswers) {
    FakeSnmpDevice forged = Printer("127.0.0.2");
    forged.mode = ReplyMode::WrongRequestId;
    FakeSnmpDevice v2 = Printer("127.0.0.3");
    v2.mode = ReplyMode::WrongVersion;
    Start({forged, v2});
    SnmpMessage request = GetLocation();
    std::vector<SnmpMessage> replies = NewMessages(2, 1);
    EXPECT_EQ(Client().ExchangeMany("127.0.0.2", request, replies).value().count, 0u);
    EXPECT_EQ(Client().ExchangeMany("127.0.0.3", request, replies).value().count, 0u);
}

// The last binding of each record is the one inspected, so a record with only its first binding
// set up would fail.
TEST(SnmpMessages, NewMessagesMakesZeroedRecords) {
    const std::vector<SnmpMessage> records = NewMessages(3, 2);
    ASSERT_EQ(records.size(), 3u);
    for (const SnmpMessage& m : records) {
        ASSERT_EQ(m.bindings.size(), 2u);
        EXPECT_TRUE(m.bindings[1].oid.empty());
        EXPECT_EQ(m.bindings[1].valueLength, 0);
        EXPECT_EQ(m.errorStatus, 0);
    }
}

TEST(SnmpSettingsFile, ReadsVendorNumberAndAgentPort) {
    const std::filesystem::path ini = "/opt/tessera/TSR.ini";
    SnmpSettings s = LoadSnmpSettings(
        ProfileContents::Parse("[SNMP]\nEnterpriseNumber=1234\nAgentPort=16161\n"), ini);
    EXPECT_EQ(s.vendorEnterprise, 1234u);
    EXPECT_EQ(s.agentPort, 16161);
    EXPECT_EQ(s.community.setupFile, ini);
    // The vendor number goes between the enterprises prefix and the suffix, which brings its own
    // leading dot: 1.3.6.1.4.1 + .1234 + .405.1.
    EXPECT_EQ(DeviceQueries(s).VendorOid(".405.1"), "1.3.6.1.4.1.1234.405.1");

    // An empty profile must give the defaults for each key, not zeros.
    s = LoadSnmpSettings(ProfileContents{}, ini);
    EXPECT_EQ(s.vendorEnterprise, kDefaultVendorEnterprise);
    EXPECT_EQ(s.agentPort, kSnmpAgentPort);
    EXPECT_EQ(s.timeout, std::chrono::seconds(3));
}

} // namespace
} // namespace tsr
