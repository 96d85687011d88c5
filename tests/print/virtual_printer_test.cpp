/*
 * Runs two virtual printers on loopback addresses and questions them over SNMP through
 * DeviceQueries, so profile loading, the simulated agents and the query code are checked together.
 * One printer is described by a profile written to a temporary folder, the other by fields set in
 * code. The queries take their port from the printers once these have started. Later steps change
 * a running device or the client timeout, and those changes stay in force for the steps after
 * them.
 */
#include "app/Records.h"
#include "snmp/DeviceQueries.h"

#include "support/TestEnv.h"
#include "vprinter/VirtualPrinter.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;

// The virtual printer as the program's own device queries see it.
TEST(VirtualPrinter, AnswersTheDeviceQueriesFromItsProfile) {
    // Declared first and so destroyed last: the jobs path and the community's configHome both
    // point into it.
    test::TempDir dir;
    const auto profile = dir.write("zr530.ini", "[Printer]\n"
                                                "Description=Corvane ZR530\n"
                                                "Location=Room 7\n"
                                                "VendorStatus=15011\n"
                                                "HardDisk=0\n"
                                                "Interpreters=5, 3\n"
                                                "Options=4,1,9\n"
                                                "Features=1,3\n"
                                                "VendorCode=305419896\n");
    vprinter::PrinterConfig zr530;
    zr530.rawPort = 0;
    ASSERT_TRUE(vprinter::LoadPrinterProfile(profile, zr530.profile));
    vprinter::PrinterConfig asleep;
    asleep.address = "127.0.0.2";
    asleep.rawPort = 0;
    asleep.profile.description = "Corvane ZX100"; // standard status objects
    asleep.profile.powerSave = true;
    vprinter::VirtualPrinters printers(dir / "jobs", 0, kDefaultVendorEnterprise);
    std::string error;
    ASSERT_TRUE(printers.Start({zr530, asleep}, &error)) << error;

    SnmpSettings settings;
    settings.agentPort = printers.snmpPort();
    settings.timeout = 300ms;
    settings.community.configHome = dir.path();
    // The loopback broadcast address keeps broadcasts from this list off the real network.
    settings.broadcastList = [] { return std::vector<Ipv4Address>{{127, 255, 255, 255}}; };
    DeviceQueries queries(settings);

    const auto found = queries.DiscoverAt("127.0.0.1");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].description, "Corvane ZR530");
    std::int32_t status = -2;
    ASSERT_TRUE(queries.QueryStatus("Corvane ZR530", "127.0.0.1", status));
    EXPECT_EQ(status, STATUS_ERROR); // vendor code 15011
    FixedText<256> location;
    ASSERT_TRUE(queries.QueryLocation("127.0.0.1", location));
    EXPECT_EQ(location, "Room 7");
    EXPECT_EQ(queries.QueryHardDisk("127.0.0.1"), 0);
    EXPECT_EQ(queries.QueryPdfInterpreter("127.0.0.1"), 0);
    // Option n is bit n - 1: 1 gives 0x1 and 4 gives 0x8, together 0x9. Option 9 would be 0x100
    // and does not appear in the answer.
    EXPECT_EQ(queries.QueryOptionBits("127.0.0.1"), 0x9);
    EXPECT_EQ(queries.QueryVendorFlag("127.0.0.1"), 1);
    EXPECT_EQ(queries.QueryVendorFlagValue("127.0.0.1"), 1);
    // 305419896 is 0x12345678; its four bytes differ, so a wrong byte order would show.
    EXPECT_EQ(queries.QueryVendorCode("127.0.0.1"), 305419896u);

    ASSERT_TRUE(queries.QueryStatus("Corvane ZX100", "127.0.0.2", status));
    EXPECT_EQ(status, STATUS_POWER_SAVE);
    // This profile sets neither disk nor interpreters, so the defaults answer 1 where the first
    // printer gave 0.
    EXPECT_EQ(queries.QueryHardDisk("127.0.0.2"), 1);
    EXPECT_EQ(queries.QueryPdfInterpreter("127.0.0.2"), 1);

    // Late and missing answers.
    printers.snmp().Change("127.0.0.2", [](test::FakeSnmpDevice& d) { d.replyDelay = 150ms; });
    // 150 ms is late but within the 300 ms timeout.
    EXPECT_TRUE(queries.QueryLocation("127.0.0.2", location));
    // With the same delay still set, a 50 ms limit makes the query fail.
    queries.client().setTimeout(50ms);
    EXPECT_FALSE(queries.QueryLocation("127.0.0.2", location));
    printers.snmp().Change("127.0.0.1",
                           [](test::FakeSnmpDevice& d) { d.mode = test::ReplyMode::Silent; });
    EXPECT_TRUE(queries.DiscoverAt("127.0.0.1").empty());
}

TEST(VirtualPrinter, MissingProfileIsAnError) {
    vprinter::PrinterProfile profile;
    std::string error;
    EXPECT_FALSE(vprinter::LoadPrinterProfile("/no/such/profile.ini", profile, &error));
    EXPECT_NE(error.find("/no/such/profile.ini"), std::string::npos);
    // A failed load leaves the default description in place.
    EXPECT_EQ(profile.description, "Corvane ZR520");
}

} // namespace
} // namespace tsr
