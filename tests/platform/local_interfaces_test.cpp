/*
 * Checks how rows of address, mask and hardware address turn into a list of broadcast addresses.
 * Most tests feed hand-made rows to BroadcastListFrom, which drops unusable rows and repeats but
 * keeps the order it is given, so InAddressOrder has to run first where order matters. The last
 * test reads the real interfaces and can check only what holds on any machine.
 */
#include "platform/LocalInterfaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace tsr {
namespace {

// An ordinary hardware address that passes the adapter filter, so rows using it are judged by
// address and mask alone.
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
        // Each row goes in alone, so an empty list proves that this very row was dropped.
        EXPECT_TRUE(BroadcastListFrom({s.row}).empty()) << s.what;
    }
    // Differs from the skipped pseudo address in the last byte only, so a match on the first five
    // bytes would wrongly drop it.
    EXPECT_EQ(BroadcastListFrom({Row({10, 9, 0, 4}, {255, 255, 255, 0}, {0, 0x53, 0x45, 0, 0, 1})})
                  .size(),
              1u);
}

TEST(LocalInterfaces, RowsComeInNumericAddressOrder) {
    // Orders that byte-swapped or textual comparison would get wrong.
    const std::vector<InterfaceAddress> rows = {
        Row({192, 168, 1, 20}, {255, 255, 255, 0}), Row({10, 0, 0, 2}, {255, 0, 0, 0}),
        Row({127, 0, 0, 1}, {255, 0, 0, 0}),        Row({9, 0, 0, 3}, {255, 0, 0, 0}),
        Row({10, 0, 0, 10}, {255, 255, 0, 0}),      Row({10, 0, 0, 2}, {255, 255, 255, 0}),
    };
    std::vector<std::pair<Ipv4Address, Ipv4Address>> got;
    for (const InterfaceAddress& row : InAddressOrder(rows)) {
        got.emplace_back(row.address, row.mask);
    }
    EXPECT_EQ(got, (std::vector<std::pair<Ipv4Address, Ipv4Address>>{
                       {{9, 0, 0, 3}, {255, 0, 0, 0}},
                       {{10, 0, 0, 2}, {255, 0, 0, 0}},
                       {{10, 0, 0, 2}, {255, 255, 255, 0}}, // equal addresses keep their order
                       {{10, 0, 0, 10}, {255, 255, 0, 0}},
                       {{127, 0, 0, 1}, {255, 0, 0, 0}},
                       {{192, 168, 1, 20}, {255, 255, 255, 0}},
                   }));
    // The list follows the local addresses, not the broadcast addresses.
    EXPECT_EQ(BroadcastListFrom(InAddressOrder(rows)),
              (std::vector<Ipv4Address>{{9, 255, 255, 255},
                                        {10, 255, 255, 255},
                                        {10, 0, 0, 255},
                                        {10, 0, 255, 255},
                                        {192, 168, 1, 255}}));
}

TEST(LocalInterfaces, ReadsThisMachinesInterfaces) {
    // Whatever this machine has: IPv4 rows only, in address order, and never
    // a loopback broadcast.
    const std::vector<InterfaceAddress> rows = ReadInterfaceAddresses();
    // A machine without interfaces gives no rows and passes, as the loops then check nothing.
    for (const InterfaceAddress& row : rows) {
        EXPECT_NE(row.mask, (Ipv4Address{0, 0, 0, 0}));
    }
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                               [](const InterfaceAddress& a, const InterfaceAddress& b) {
                                   // Strictly less, so neighbours with equal addresses, such as
                                   // one address under two masks, still count as sorted.
                                   return a.address < b.address;
                               }));
    for (const Ipv4Address& b : LocalBroadcastList()) {
        EXPECT_NE(b[0], 127);
    }
}

} // namespace
} // namespace tsr
