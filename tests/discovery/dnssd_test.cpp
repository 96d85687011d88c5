// The DNS-SD source's rules, and the Avahi browser where no daemon answers:
// with no bus at all, and on a private bus the daemon never joined. Neither
// sends anything on any network.

#include "discovery/AvahiBrowser.h"
#include "support/PrivateAvahi.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

using namespace std::chrono_literals;

// DnsSdEnabled is fed parsed setup text, and only the value 1 under [Search] may switch the source
// on. "yes" and 2 stay off, so the value is not read as a general truth value, and the same key
// under [Transport] has no effect.
TEST(DnsSdRules, OnlyDnsSdOneInTheSearchSectionTurnsItOn) {
    const struct {
        const char* setup;
        bool on;
    } cases[] = {
        {"[Main]\nLanguage=auto\n", false}, // absent, as shipped
        {"[Search]\nDnsSd=0\n", false},     {"[Search]\nDnsSd=1\n", true},
        {"[search]\ndnssd = 1 \n", true}, // sections and keys ignore case
        {"[Search]\nDnsSd=yes\n", false},   {"[Search]\nDnsSd=2\n", false},
        {"[Transport]\nDnsSd=1\n", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DnsSdEnabled(ProfileContents::Parse(c.setup)), c.on) << c.setup;
    }
}

TEST(DnsSdRules, OnlyUnicastHostAddressesAreAskedEachOnce) {
    const struct {
        Ipv4Address address;
        bool askable;
    } cases[] = {
        {{10, 231, 0, 10}, true},     {{192, 168, 1, 20}, true},     {{169, 254, 3, 4}, true},
        {{223, 255, 255, 254}, true}, {{0, 0, 0, 0}, false},         {{0, 1, 2, 3}, false},
        {{127, 0, 0, 1}, false},      {{224, 0, 0, 251}, false},     {{239, 255, 255, 250}, false},
        {{240, 0, 0, 1}, false},      {{255, 255, 255, 255}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAskableAnnouncement(c.address), c.askable) << FormatIpv4(c.address);
    }
    std::vector<Ipv4Address> addresses;
    for (const Ipv4Address& a : std::initializer_list<Ipv4Address>{
             {10, 0, 0, 2}, {224, 0, 0, 251}, {10, 0, 0, 1}, {10, 0, 0, 2}, {10, 0, 0, 1}}) {
        AddAnnouncedAddress(addresses, a);
    }
    EXPECT_EQ(addresses, (std::vector<Ipv4Address>{{10, 0, 0, 2}, {10, 0, 0, 1}}));
}

TEST(DnsSdRules, ProblemTexts) {
    EXPECT_EQ(DnsSdProblemText(DnsSdProblem::NoDaemon, ""), "the Avahi daemon is not running");
    EXPECT_EQ(DnsSdProblemText(DnsSdProblem::NoAnswer, ""),
              "the Avahi daemon did not answer in time");
    EXPECT_EQ(DnsSdProblemText(DnsSdProblem::Failed, "Access denied"), "Access denied");
    EXPECT_EQ(DnsSdProblemText(DnsSdProblem::Failed, ""), "the browse failed");
}

TEST(AvahiBrowser, WithoutASystemBusTheDaemonIsMissing) {
    test::TempDir dir;
    // Nothing creates "no-bus" in the new directory, so connecting to it fails. The variable has
    // to be set before the browse, which looks up the system bus through it.
    const std::string address = "unix:path=" + (dir / "no-bus").string();
    test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", address.c_str());
    // The flag stays false throughout, so the outcome cannot come from a cancelled browse.
    const std::atomic<bool> stop{false};
    const DnsSdBrowse browse = CAvahiBrowser().Browse({2s, kMaxDnsSdServices}, stop);
    EXPECT_EQ(browse.problem, DnsSdProblem::NoDaemon) << browse.detail;
    EXPECT_TRUE(browse.addresses.empty());
}

TEST(AvahiBrowser, OnABusWithoutTheDaemonItIsMissing) {
    if (!test::PrivateAvahi::Available()) {
        TSR_SKIP_WITHOUT_PEER("dbus-daemon, avahi-daemon or avahi-utils is not installed");
    }
    // The bus must run before its address is put into the environment. Locals are destroyed in
    // reverse order, so the override ends before the bus object it points to.
    test::PrivateAvahi avahi;
    ASSERT_TRUE(avahi.StartBus()) << avahi.error();
    test::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", avahi.busAddress().c_str());
    const std::atomic<bool> stop{false};
    const DnsSdBrowse browse = CAvahiBrowser().Browse({2s, kMaxDnsSdServices}, stop);
    EXPECT_EQ(browse.problem, DnsSdProblem::NoDaemon) << browse.detail;
    EXPECT_TRUE(browse.addresses.empty());
}

} // namespace
} // namespace tsr
