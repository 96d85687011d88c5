/*
 * Turns the kernel's interface list into the IPv4 broadcast addresses to send to. Data runs one
 * way: the list is read into rows of address, mask and hardware address, the rows are sorted, and
 * the filter then derives one broadcast address per subnet. Nothing is kept between calls, and a
 * failed read travels through as an empty list.
 */
#include "platform/LocalInterfaces.h"

#include <algorithm>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <map>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <utility>

namespace tsr {
namespace {

// Gives the zero address for a null or non-IPv4 entry, the same value BroadcastListFrom skips as
// unset.
Ipv4Address ToAddress(const sockaddr* sa) {
    if (sa == nullptr || sa->sa_family != AF_INET) {
        return {};
    }
    return FromInAddr(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr);
}

// An address label such as "eth0:1" belongs to the interface "eth0".
std::string InterfaceName(const char* label) {
    std::string name = label != nullptr ? label : "";
    return name.substr(0, name.find(':'));
}

} // namespace

std::vector<InterfaceAddress> ReadInterfaceAddresses() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return {};
    }
    // Hardware addresses arrive as list entries of their own, apart from the IPv4 ones. Collecting
    // them in a first pass makes the result independent of the order of the list.
    std::map<std::string, std::array<std::uint8_t, 6>> hardware;
    for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr != nullptr && it->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
            std::array<std::uint8_t, 6> mac{};
            // A shorter hardware address leaves the zeros in place, which later counts as having
            // none.
            if (ll->sll_halen >= mac.size()) {
                std::memcpy(mac.data(), ll->sll_addr, mac.size());
            }
            hardware.emplace(InterfaceName(it->ifa_name), mac);
        }
    }
    std::vector<InterfaceAddress> rows;
    for (const ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET ||
            it->ifa_netmask == nullptr || (it->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        InterfaceAddress row;
        row.address = ToAddress(it->ifa_addr);
        row.mask = ToAddress(it->ifa_netmask);
        // Both passes cut the label at the colon, so an address labelled "eth0:1" finds the
        // hardware address stored under "eth0".
        if (const auto hw = hardware.find(InterfaceName(it->ifa_name)); hw != hardware.end()) {
            row.hardware = hw->second;
        }
        rows.push_back(row);
    }
    // The rows hold copies by now, so nothing points into the list when it is freed.
    freeifaddrs(list);
    return InAddressOrder(std::move(rows));
}

std::vector<InterfaceAddress> InAddressOrder(std::vector<InterfaceAddress> rows) {
    // The bytes are in network order, so comparing them in turn is numeric order.
    std::stable_sort(
        rows.begin(), rows.end(),
        [](const InterfaceAddress& a, const InterfaceAddress& b) { return a.address < b.address; });
    return rows;
}

std::vector<Ipv4Address> BroadcastListFrom(const std::vector<InterfaceAddress>& rows) {
    constexpr Ipv4Address kLoopback{127, 0, 0, 1};
    constexpr Ipv4Address kUnset{0, 0, 0, 0};
    constexpr std::array<std::uint8_t, 6> kNoHardware{};
    constexpr std::array<std::uint8_t, 6> kDialUpPseudo{0x00, 0x53, 0x45, 0x00, 0x00, 0x00};
    constexpr std::array<std::uint8_t, 4> kDialUpPrefix{'D', 'E', 'S', 'T'};

    std::vector<Ipv4Address> out;
    for (const InterfaceAddress& row : rows) {
        if (row.address == kLoopback || row.address == kUnset || row.hardware == kNoHardware ||
            row.hardware == kDialUpPseudo ||
            std::equal(kDialUpPrefix.begin(), kDialUpPrefix.end(), row.hardware.begin())) {
            continue;
        }
        Ipv4Address broadcast{};
        for (std::size_t i = 0; i < broadcast.size(); ++i) {
            broadcast[i] = static_cast<std::uint8_t>(row.address[i] | ~row.mask[i]);
        }
        // Two addresses in one subnet give the same broadcast address. The first keeps its place,
        // so the order of the rows carries over.
        if (std::find(out.begin(), out.end(), broadcast) == out.end()) {
            out.push_back(broadcast);
        }
    }
    return out;
}

std::vector<Ipv4Address> LocalBroadcastList() {
    return BroadcastListFrom(ReadInterfaceAddresses());
}

} // namespace tsr
