/*
 * Checks how interface rows turn into the list of broadcast addresses. Hand-made rows go through
 * BroadcastListFrom, first for the address arithmetic and the merging of equal subnets, then for
 * rows that must yield nothing. The last test reads the real interfaces, so it asserts only what
 * must hold on any host.
 */
#include "discovery/LocalInterfaces.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

constexpr std::array<std::uint8_t, 6> kMac{0x02, 0x11, 0x22, 0x33, 0x44, 0x55};

InterfaceAddress Row(Ipv4Address address, Ipv4Address mask,
                     std::array<std::uint8_t, 6> hardware = kMac) {
    return {address, mask, hardware};
}

TEST(LocalInterfaces, EachSubnetGivesItsBroadcastAddressOnce) {
    const std::vector<InterfaceAddress> rows = {
        Row({192, 168, 1, 20}, {255, 255, 255, 0}),
        Row({10, 1, 2, 3}, {255, 255, 0, 0}),
        Row({192, 168, 1, 77}, {255, 255, 255, 0}), // same subnet as the first
        Row({172, 16, 5, 9}, {255, 255, 255, 255}),
    };
    EXPECT_EQ(BroadcastListFrom(rows),
              (std::vector<Ipv4Address>{{192, 168, 1, 255}, {10, 1, 255, 255}, {172, 16, 5, 9}}));
}

TEST(LocalInterfaces, SkipsLoopbackUnsetAndPseudoAdapters) {
    const struct {
        const char* what;
        InterfaceAddress row;
    } skipped[] = {
        {"loopback", Row({127, 0, 0, 1}, {255, 0, 0, 0})},
        {"unset address", Row({0, 0, 0, 0}, {255, 255, 255, 0})},
        {"no hardware address", Row({10, 9, 0, 1}, {255, 255, 255, 0}, {})},
        {"dial-up adapter", Row({10, 9, 0, 2}, {255, 255, 255, 0}, {'D', 'E', 'S', 'T', 0, 0})},
        {"dial-up pseudo address",
         Row({10, 9, 0, 3}, {255, 255, 255, 0}, {0, 0x53, 0x45, 0, 0, 0})},
    };
    for (const auto& s : skipped) {
        EXPECT_TRUE(BroadcastListFrom({s.row}).empty()) << s.what;
    }
    // This differs from the skipped pseudo address only in its last byte, so the whole hardware
    // address has to match, not just its start.
    EXPECT_EQ(BroadcastListFrom({Row({10, 9, 0, 4}, {255, 255, 255, 0}, {0, 0x53, 0x45, 0, 0, 1})})
                  .size(),
              1u);
}

TEST(LocalInterfaces, ReadsThisMachinesInterfaces) {
    // Whatever this machine has: IPv4 rows only, and never a loopback broadcast.
    for (const InterfaceAddress& row : ReadInterfaceAddresses()) {
        EXPECT_NE(row.mask, (Ipv4Address{0, 0, 0, 0}));
    }
    for (const Ipv4Address& b : LocalBroadcastList()) {
        EXPECT_NE(b[0], 127);
    }
}

} // namespace
} // namespace tsr
