// Subnet broadcasts and the local broadcast list, each test inside its own
// private network namespace with two test subnets (see support/TestNetns.h).
#include "platform/LocalInterfaces.h"
#include "snmp/DeviceQueries.h"
#include "support/TestNetns.h"
#include "vprinter/FakeSnmpAgent.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using test::FakeSnmpAgent;
using test::FakeSnmpDevice;
using test::kSubnetA;
using test::kSubnetB;
using test::PrinterAddress;
using test::ReplyMode;
using test::SnmpValue;

constexpr Ipv4Address kBroadcastA{10, 231, 0, 255};
constexpr Ipv4Address kBroadcastB{10, 232, 0, 255};

// Index 0 stands for host .10, so index 19 is .29. Both values sit one step below the object
// identifiers that DiscoveryRequest names, so a get-next request reaches them.
FakeSnmpDevice Printer(const char* subnet, int index) {
    FakeSnmpDevice d(PrinterAddress(subnet, index));
    d.broadcast = std::string(subnet) + ".255";
    d.Set("1.3.6.1.2.1.25.3.2.1.3.1", SnmpValue::Text("ZR520 #" + d.address));
    d.Set("1.3.6.1.2.1.43.5.1.1.1.1", SnmpValue::Integer(1));
    return d;
}

// The short time-out matters because a broadcast cannot know when the last answer has come. The
// setup file path points nowhere, so that a setup on the test machine cannot change the community.
SnmpSettings Settings(const FakeSnmpAgent& agent) {
    SnmpSettings s;
    s.agentPort = agent.port();
    s.timeout = 300ms;
    s.community.setupFile = "/nonexistent/TSR.ini";
    return s; // the real local broadcast list
}

// Get-next returns the first object after the one named, so the request can name a table column
// and needs no row number. The two bindings match the 2 passed to NewMessages in the tests.
SnmpMessage DiscoveryRequest() {
    SnmpMessage request(2);
    request.pduType = kPduGetNextRequest;
    request.bindings[0].oid = "1.3.6.1.2.1.25.3.2.1.3";
    request.bindings[1].oid = "1.3.6.1.2.1.43";
    return request;
}

TEST(SnmpNetns, LocalBroadcastListHasOneEntryPerSubnet) {
    TSR_RUN_IN_TEST_NAMESPACE();
    EXPECT_EQ(LocalBroadcastList(), (std::vector<Ipv4Address>{kBroadcastA, kBroadcastB}));
    const std::vector<InterfaceAddress> rows = ReadInterfaceAddresses();
    ASSERT_FALSE(rows.empty());
    // The rows include loopback, which sorts last because 127 is above 10, yet the broadcast list
    // above leaves it out.
    EXPECT_EQ(rows[0].address, (Ipv4Address{10, 231, 0, 1})) << "address order, not the kernel's";
    EXPECT_EQ(rows.back().address, (Ipv4Address{127, 0, 0, 1}));
}

TEST(SnmpNetns, SixtyPrintersOnTwoSubnetsAreAllFound) {
    TSR_RUN_IN_TEST_NAMESPACE();
    std::vector<FakeSnmpDevice> devices;
    for (int i = 0; i < 40; ++i) {
        devices.push_back(Printer(kSubnetA, i));
    }
    for (int i = 0; i < 20; ++i) {
        devices.push_back(Printer(kSubnetB, i));
    }
    // Index 45 is past the 40 printers of subnet A, so the silent device has an address of its
    // own. It must add nothing to the 60.
    FakeSnmpDevice silent(PrinterAddress(kSubnetA, 45));
    silent.mode = ReplyMode::Silent;
    devices.push_back(silent);
    FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start(devices)) << agent.error();
    DeviceQueries queries(Settings(agent));

    // Capacity 50: 50 stored, 60 counted, subnet A's answers first.
    SnmpMessage request = DiscoveryRequest();
    std::vector<SnmpMessage> replies = NewMessages(50, 2);
    // The count can exceed the size of the reply array, so a caller must not use it as an index
    // bound. The 40 answers of subnet A leave room for 10 of subnet B, and the last of those is
    // index 9, 10.232.0.19.
    EXPECT_EQ(queries.client().ExchangeMany(kBroadcastHost, request, replies).value().count, 60u);
    EXPECT_EQ(replies[0].peer, (Ipv4Address{10, 231, 0, 10}));
    EXPECT_EQ(replies[49].peer, (Ipv4Address{10, 232, 0, 19}));
    EXPECT_EQ(replies[49].bindings[0].text(), "ZR520 #10.232.0.19");

    // Discovery asks again with room for everyone.
    const std::vector<DiscoveredDevice> found = queries.DiscoverBroadcast().devices;
    ASSERT_EQ(found.size(), 60u);
    EXPECT_EQ(found[0].description, "ZR520 #10.231.0.10");
    EXPECT_EQ(found[59].address, (Ipv4Address{10, 232, 0, 29}));
    // This printer was among the ten whose answers did not fit above, but it was asked in every
    // round. Discovery takes two rounds: the first finds 60 answers, the second has room to keep
    // them.
    const auto asked = agent.Requests(PrinterAddress(kSubnetB, 19));
    ASSERT_EQ(asked.size(), 3u) << "one exchange above, two for the discovery";
    EXPECT_TRUE(asked[0].viaBroadcast);

    // A unicast address that never answers is asked once per subnet.
    EXPECT_EQ(queries.client().ExchangeMany(silent.address, request, replies).value().count, 0u);
    EXPECT_EQ(agent.RequestCount(silent.address), 2u);
    EXPECT_FALSE(agent.Requests(silent.address)[0].viaBroadcast);
}

TEST(SnmpNetns, BroadcastKeepsEveryAnswerAndChecksErrors) {
    TSR_RUN_IN_TEST_NAMESPACE();
    FakeSnmpDevice twice = Printer(kSubnetA, 0);
    twice.mode = ReplyMode::Twice;
    FakeSnmpDevice failing = Printer(kSubnetB, 0);
    failing.errorStatus = 5;
    FakeSnmpDevice forged = Printer(kSubnetB, 1);
    forged.mode = ReplyMode::WrongRequestId;
    FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({twice, failing, forged})) << agent.error();
    DeviceQueries queries(Settings(agent));

    SnmpMessage request = DiscoveryRequest();
    std::vector<SnmpMessage> replies = NewMessages(5, 2);
    // Two answers from the doubled device and one with an error status make 3. The forged answer
    // carries another request id and is dropped before it is counted.
    EXPECT_EQ(queries.client().ExchangeMany(kBroadcastHost, request, replies).value().count, 3u)
        << "both answers of one device, the error answer, not the forged one";
    EXPECT_EQ(replies[0].peer, replies[1].peer);

    const auto found = queries.DiscoverBroadcast().devices;
    // Discovery removes the error answer but does not merge duplicates, so one device fills both
    // places and a caller has to expect repeated addresses.
    ASSERT_EQ(found.size(), 2u) << "an answer with an error status is no discovered device";
    EXPECT_EQ(found[0].address, found[1].address);
    // Asked directly, the same failing device is still listed, unlike in the broadcast search.
    EXPECT_EQ(queries.DiscoverAt(failing.address).size(), 1u);
}

TEST(SnmpNetns, ASubnetThatCannotBeReachedCostsOnlyItsOwnAnswers) {
    TSR_RUN_IN_TEST_NAMESPACE();
    // Sends to this subnet fail at once, as on an interface that just went down.
    constexpr Ipv4Address kUnreachable{10, 99, 0, 255};
    // This changes the routing table, so it has to come after the switch into the private
    // namespace, or it would alter the machine's own routes.
    ASSERT_EQ(std::system("ip route add unreachable 10.99.0.0/24"), 0);
    FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({Printer(kSubnetA, 0), Printer(kSubnetA, 1), Printer(kSubnetB, 0)}))
        << agent.error();
    SnmpSettings s = Settings(agent);
    // The unreachable subnet stands in the middle, so the test fails if the first send error ends
    // the loop.
    s.broadcastList = [] {
        return std::vector<Ipv4Address>{kBroadcastA, kUnreachable, kBroadcastB};
    };
    DeviceQueries queries(s);

    SnmpMessage request = DiscoveryRequest();
    std::vector<SnmpMessage> replies = NewMessages(5, 2);
    const std::optional<ManyAnswers> answers =
        queries.client().ExchangeMany(kBroadcastHost, request, replies);
    // One failed subnet does not empty the result. The failure is reported beside the answers, in
    // unreached, and a caller has to look there to know that the list is incomplete.
    ASSERT_TRUE(answers);
    EXPECT_EQ(answers->count, 3u) << "subnet A's answers before the failure, subnet B's after it";
    EXPECT_EQ(answers->unreached, std::vector<Ipv4Address>{kUnreachable});

    const Discovery found = queries.DiscoverBroadcast();
    ASSERT_EQ(found.devices.size(), 3u);
    // The two printers of subnet A come first, so the third device proves that the subnet after
    // the failure was asked.
    EXPECT_EQ(found.devices[2].address, (Ipv4Address{10, 232, 0, 10}));
    EXPECT_EQ(found.unreachedSubnets, std::vector<Ipv4Address>{kUnreachable});
}

TEST(SnmpNetns, WithoutSubnetsOneLimitedBroadcastIsSent) {
    TSR_RUN_IN_TEST_NAMESPACE();
    FakeSnmpDevice d = Printer(kSubnetA, 0);
    // The fake device listens for the limited broadcast address here, because an empty subnet list
    // leaves no subnet address to send to.
    d.broadcast = "255.255.255.255";
    FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({d})) << agent.error();
    SnmpSettings s = Settings(agent);
    s.broadcastList = [] { return std::vector<Ipv4Address>{}; };
    SnmpClient client(s);

    SnmpMessage request = DiscoveryRequest();
    std::vector<SnmpMessage> replies = NewMessages(2, 2);
    EXPECT_EQ(client.ExchangeMany(kBroadcastHost, request, replies).value().count, 1u);
    // Exactly one request shows that the limited broadcast is sent once and not repeated.
    ASSERT_EQ(agent.RequestCount(d.address), 1u);
    EXPECT_TRUE(agent.Requests(d.address)[0].viaBroadcast);
}

} // namespace
} // namespace tsr
