// tessera discover inside a private network namespace with two test subnets
// (support/TestNetns.h): its broadcasts never leave the namespace, nor does
// the DNS-SD browse of the private Avahi daemon started there.

#include "snmp/SnmpClient.h"
#include "support/PrivateAvahi.h"
#include "support/TestNetns.h"
#include "vprinter/FakeSnmpAgent.h"

#include "TesseraRun.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using test::kSubnetA;
using test::kSubnetB;
using test::PrinterAddress;
using test::SubnetPrinter;

// Broadcast answers on both subnets, a printer only found at its listed
// address, and devices that are no supported model: only the supported
// printers are listed, broadcast answers first, in the JSON shape.
TEST(CliDiscoverNetns, ListsSupportedPrintersOfTheSubnetsAndTheListedAddresses) {
    TSR_RUN_IN_TEST_NAMESPACE();
    test::FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({
        SubnetPrinter(kSubnetA, 0, "Corvane ZR520", true),
        SubnetPrinter(kSubnetA, 1, "Acme Laser 9", true),
        SubnetPrinter(kSubnetB, 0, "Corvane ZR410", true),
        SubnetPrinter(kSubnetB, 1, "Corvane ZR530", false), // only asked by address
        SubnetPrinter(kSubnetB, 2, "Corvane ZR530", false), // not listed: never found
    })) << agent.error();
    test::TesseraInstall t;
    t.install.set_value("TSR.ini", "SNMP", "AgentPort", std::to_string(agent.port()));

    const test::ProgramRun run = t.Tessera(
        {"discover", "--json", "--timeout", "1", "--address", PrinterAddress(kSubnetB, 1)}, 60s);
    ASSERT_TRUE(run.ended) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto entry = [](const char* subnet, int index, const char* model) {
        const std::string address = PrinterAddress(subnet, index);
        return "{\"address\":\"" + address + "\",\"queue\":null,\"port\":null,\"model\":\"" +
               model + "\",\"location\":\"Room " + address +
               "\",\"status\":\"ready\",\"statusText\":\"Ready\",\"hardDisk\":true}";
    };
    const std::string a = entry(kSubnetA, 0, "Corvane ZR520");
    const std::string b = entry(kSubnetB, 0, "Corvane ZR410");
    const std::string listed = entry(kSubnetB, 1, "Corvane ZR530");
    // The subnets are asked in the kernel's order of interfaces. The CUPS
    // server named for the test is not there: its queues are missed, and said so.
    const std::string warning = "],\"warnings\":[\"local queues not listed: the CUPS server " +
                                (t.work / "no-cups.sock").string() + ": cannot connect: ";
    EXPECT_TRUE(run.out.rfind("{\"printers\":[" + a + "," + b + "," + listed + warning, 0) == 0 ||
                run.out.rfind("{\"printers\":[" + b + "," + a + "," + listed + warning, 0) == 0)
        << run.out;

    const test::ProgramRun text = t.Tessera({"discover", "--timeout", "1"}, 60s);
    ASSERT_TRUE(text.ended) << text.err;
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find(PrinterAddress(kSubnetA, 0) + "  Corvane ZR520  Ready  Room " +
                            PrinterAddress(kSubnetA, 0) + "\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find(PrinterAddress(kSubnetB, 1)), std::string::npos)
        << "not listed, not broadcast: not found";
    EXPECT_NE(text.err.find("tessera: local queues not listed: the CUPS server "),
              std::string::npos)
        << text.err;
}

// A printer only announced by DNS-SD is found when --dns-sd or DnsSd=1 in
// the setup file asks for it, never otherwise.
TEST(CliDiscoverNetns, AnnouncedPrintersOnlyWhenDnsSdIsOn) {
    TSR_RUN_IN_TEST_NAMESPACE();
    if (!test::PrivateAvahi::Available()) {
        TSR_SKIP_WITHOUT_PEER("dbus-daemon, avahi-daemon or avahi-utils is not installed");
    }
    const std::string address = PrinterAddress(kSubnetA, 2);
    test::FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({SubnetPrinter(kSubnetA, 2, "Corvane ZR530", false)})) << agent.error();
    test::PrivateAvahi avahi;
    ASSERT_TRUE(avahi.Start()) << avahi.error();
    ASSERT_TRUE(avahi.PublishHost("zr530", address)) << avahi.error();
    ASSERT_TRUE(avahi.PublishService("Corvane ZR530", "_pdl-datastream._tcp", "zr530", 9100))
        << avahi.error();
    ASSERT_TRUE(avahi.WaitForAnnouncements()) << avahi.error();
    test::TesseraInstall t;
    t.install.set_value("TSR.ini", "SNMP", "AgentPort", std::to_string(agent.port()));
    t.SetEnv("DBUS_SYSTEM_BUS_ADDRESS", avahi.busAddress());
    const std::string line = address + "  Corvane ZR530  Ready  Room " + address + "\n";

    const test::ProgramRun off = t.Tessera({"discover", "--timeout", "2"}, 60s);
    ASSERT_TRUE(off.ended) << off.err;
    EXPECT_EQ(off.exitCode, 0) << off.err;
    EXPECT_EQ(off.out.find(address), std::string::npos) << "off as shipped";

    const test::ProgramRun option = t.Tessera({"discover", "--dns-sd", "--timeout", "2"}, 60s);
    ASSERT_TRUE(option.ended) << option.err;
    EXPECT_EQ(option.exitCode, 0) << option.err;
    EXPECT_NE(option.out.find(line), std::string::npos) << option.out << option.err;
    EXPECT_EQ(option.err.find("DNS-SD"), std::string::npos) << option.err;

    t.install.set_value("TSR.ini", "Search", "DnsSd", "1");
    const test::ProgramRun setup = t.Tessera({"discover", "--timeout", "2"}, 60s);
    ASSERT_TRUE(setup.ended) << setup.err;
    EXPECT_NE(setup.out.find(line), std::string::npos) << setup.out << setup.err;
}

TEST(CliDiscoverNetns, WithoutTheAvahiDaemonDnsSdIsSaidUnavailableAndTheSearchGoesOn) {
    TSR_RUN_IN_TEST_NAMESPACE();
    test::FakeSnmpAgent agent;
    ASSERT_TRUE(agent.Start({SubnetPrinter(kSubnetA, 0, "Corvane ZR520", true)})) << agent.error();
    test::TesseraInstall t;
    t.install.set_value("TSR.ini", "SNMP", "AgentPort", std::to_string(agent.port()));
    t.SetEnv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (t.work / "no-bus").string());

    const test::ProgramRun run =
        t.Tessera({"discover", "--dns-sd", "--json", "--timeout", "1"}, 60s);
    ASSERT_TRUE(run.ended) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("tessera: DNS-SD unavailable: the Avahi daemon is not running\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("\"address\":\"" + PrinterAddress(kSubnetA, 0) + "\""),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"warnings\":[\"DNS-SD unavailable: the Avahi daemon is not running\""),
              std::string::npos)
        << run.out;
}

} // namespace
} // namespace tsr
