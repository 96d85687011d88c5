/*
 * Checks how CUPS queues become printer entries and how their ports are classified and compared.
 * The listing test uses two queues on a private scheduler; the port tests are plain string checks.
 */
#include "spooler/LocalQueues.h"

#include "support/CupsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tsr {
namespace {

class LocalQueuesCups : public test::CupsTest {
protected:
    static void SetUpTestSuite() {
        // The base class creates the scheduler that AddQueue() talks to, so it goes first. A queue
        // that cannot be added makes the tests skip.
        CupsTest::SetUpTestSuite();
        AddQueue("zr_raw", printerUri(), "Room 5");
        AddQueue("zr_usb", "usb://Corvane/ZR520?serial=1");
    }
};

TEST_F(LocalQueuesCups, ListsEachQueueAsAPrinterEntry) {
    const auto entries = EnumLocalQueues();
    ASSERT_EQ(entries.size(), 2u);
    const auto find = [&](const char* name) {
        return std::find_if(entries.begin(), entries.end(),
                            [&](const PrinterEntry& e) { return e.queueName == name; });
    };
    const auto raw = find("zr_raw");
    ASSERT_NE(raw, entries.end());
    EXPECT_EQ(raw->location, "Room 5");
    EXPECT_EQ(raw->portName, printerUri());
    EXPECT_EQ(raw->driverName, "Local Raw Printer");
    EXPECT_EQ(raw->portKind, PORT_LOCAL_OTHER);
    EXPECT_EQ(raw->ipAddress, (std::array<std::uint8_t, 4>{}));
    EXPECT_TRUE(raw->modelName.empty());
    const auto usb = find("zr_usb");
    ASSERT_NE(usb, entries.end());
    EXPECT_EQ(usb->portKind, PORT_LOCAL_USB);
}

TEST(LocalPortKind, UsbPortsAreTold) {
    EXPECT_EQ(LocalPortKind("usb://Corvane/ZR520?serial=1"), PORT_LOCAL_USB);
    // A bare USB port name counts as well, not just a usb: URI.
    EXPECT_EQ(LocalPortKind("USB001"), PORT_LOCAL_USB);
    EXPECT_EQ(LocalPortKind("socket://10.0.0.5:9100"), PORT_LOCAL_OTHER);
    EXPECT_EQ(LocalPortKind("parallel:/dev/lp0"), PORT_LOCAL_OTHER);
}

TEST(SamePort, LongUrisMatchTheirStoredCutForm) {
    const std::string uri = "usb://Corvane/ZR520?serial=" + std::string(60, '7');
    PrinterEntry e;
    e.portName = uri;
    EXPECT_TRUE(SamePort(uri, e.portName));
    EXPECT_TRUE(SamePort(uri, uri));
    EXPECT_FALSE(SamePort(uri, "usb://Corvane/ZR520"));
    EXPECT_FALSE(SamePort("usb://a", "usb://ab"));
}

} // namespace
} // namespace tsr
