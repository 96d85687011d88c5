// The Avahi browser against a private Avahi daemon inside a private network
// namespace with two test subnets (support/TestNetns.h, support/PrivateAvahi.h):
// nothing is browsed or announced anywhere else.

#include "discovery/AvahiBrowser.h"
#include "support/PrivateAvahi.h"
#include "support/TestNetns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace tsr {
namespace {

using namespace std::chrono_literals;
using test::kSubnetA;
using test::kSubnetB;
using test::PrinterAddress;

// Browses a private Avahi daemon and checks which printer addresses come back and what ends the
// browse. SetUp returns at once outside the test namespace; inside it publishes hosts and services
// and points the system bus at the private daemon. Both tests check for the Avahi tools first,
// then enter the namespace, then browse, because the daemon and its bus address exist only in
// there.
class AvahiBrowserNetns : public ::testing::Test {
protected:
    // Three printers on the two subnets: the first announces all three
    // service types, the second two under two names. A web server is no
    // printer.
    bool StartAnnouncing() {
        if (!avahi_.Start()) {
            return false;
        }
        const std::pair<const char*, std::string> hosts[] = {
            {"p-a0", PrinterAddress(kSubnetA, 0)},
            {"p-a1", PrinterAddress(kSubnetA, 1)},
            {"p-b0", PrinterAddress(kSubnetB, 0)},
            {"web", PrinterAddress(kSubnetB, 1)},
        };
        // Six printer services on three hosts, plus one web service. The browse must turn these
        // seven into three addresses.
        const struct {
            const char* host;
            const char* name;
            const char* type;
        } services[] = {
            {"p-a0", "First", "_pdl-datastream._tcp"},
            {"p-a0", "First", "_printer._tcp"},
            {"p-a0", "First", "_ipp._tcp"},
            {"p-a1", "Second", "_pdl-datastream._tcp"},
            {"p-a1", "Second again", "_ipp._tcp"},
            {"p-b0", "Third", "_printer._tcp"},
            {"web", "A web server", "_http._tcp"},
        };
        for (const auto& [host, address] : hosts) {
            if (!avahi_.PublishHost(host, address)) {
                return false;
            }
        }
        // Services name their host, so the hosts are published first.
        for (const auto& s : services) {
            if (!avahi_.PublishService(s.name, s.type, s.host, 9100)) {
                return false;
            }
        }
        // Waiting here keeps a browse from starting before the announcements are out and missing
        // some.
        return avahi_.WaitForAnnouncements();
    }

    void SetUp() override {
        if (!test::InTestNamespace()) {
            return; // the test itself goes into its namespace
        }
        if (!test::PrivateAvahi::Available()) {
            GTEST_SKIP() << "checked outside";
        }
        ASSERT_TRUE(StartAnnouncing()) << avahi_.error();
        // The bus address is known only once the daemon has started, so the override cannot be
        // built with the fixture.
        bus_.emplace("DBUS_SYSTEM_BUS_ADDRESS", avahi_.busAddress().c_str());
    }

    static void SkipWithoutAvahi() {
        if (!test::PrivateAvahi::Available()) {
            TSR_SKIP_WITHOUT_PEER("dbus-daemon, avahi-daemon or avahi-utils is not installed");
        }
    }

    // Declared before bus_, so it is destroyed after it: the daemon outlives the environment
    // override that names it.
    test::PrivateAvahi avahi_;
    std::optional<test::ScopedEnv> bus_;
};

std::vector<Ipv4Address> Sorted(std::vector<Ipv4Address> addresses) {
    std::sort(addresses.begin(), addresses.end());
    return addresses;
}

TEST_F(AvahiBrowserNetns, EveryAnnouncedPrinterOnceAndTheBrowseEndsWhenAllIsSaid) {
    SkipWithoutAvahi();
    TSR_RUN_IN_TEST_NAMESPACE();
    const std::atomic<bool> stop{false};
    const auto started = std::chrono::steady_clock::now();
    const DnsSdBrowse browse = CAvahiBrowser().Browse({30s, kMaxDnsSdServices}, stop);
    // The limit passed is 30 s, so ending within 20 s shows that the browse finished by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "not held to its limit";
    EXPECT_EQ(browse.problem, DnsSdProblem::None) << browse.detail;
    // Both sides are compared in sorted order, since answers may arrive in any order.
    EXPECT_EQ(Sorted(browse.addresses), (std::vector<Ipv4Address>{
                                            *ParseIpv4(PrinterAddress(kSubnetA, 0)),
                                            *ParseIpv4(PrinterAddress(kSubnetA, 1)),
                                            *ParseIpv4(PrinterAddress(kSubnetB, 0)),
                                        }));
}

TEST_F(AvahiBrowserNetns, CapAndStopEndTheBrowse) {
    SkipWithoutAvahi();
    TSR_RUN_IN_TEST_NAMESPACE();
    const std::atomic<bool> go{false};
    const DnsSdBrowse capped = CAvahiBrowser().Browse({30s, 2}, go);
    EXPECT_EQ(capped.problem, DnsSdProblem::None) << capped.detail;
    // The cap counts services, not addresses: two services of p-a0 give one address, services of
    // two hosts give two.
    EXPECT_GE(capped.addresses.size(), 1u);
    EXPECT_LE(capped.addresses.size(), 2u) << "two services resolved at most";

    // The flag is already set when Browse is called, so it must return early and empty, without
    // reporting a problem.
    const std::atomic<bool> stop{true};
    const auto started = std::chrono::steady_clock::now();
    const DnsSdBrowse stopped = CAvahiBrowser().Browse({30s, kMaxDnsSdServices}, stop);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(stopped.problem, DnsSdProblem::None);
    EXPECT_TRUE(stopped.addresses.empty());
}

} // namespace
} // namespace tsr
