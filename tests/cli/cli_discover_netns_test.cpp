// tessera discover inside a private network namespace with two test subnets
// (support/TestNetns.h): its broadcasts never leave the namespace.

#include "snmp/SnmpClient.h"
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

} // namespace
} // namespace tsr
