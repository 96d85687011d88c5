#pragma once
// The local broadcast list: one broadcast address per IPv4 subnet this
// computer is attached to, without duplicates, in ascending order of the local
// addresses (the order of an SNMP address table, not the kernel's listing
// order). Read afresh on every call (interfaces come and go); any failure
// gives an empty list. Thread-safe.

#include "platform/Ipv4.h"

#include <array>
#include <cstdint>
#include <vector>

namespace tsr {

struct InterfaceAddress {
    Ipv4Address address{};
    Ipv4Address mask{};
    std::array<std::uint8_t, 6> hardware{}; // all zeros when the interface has none
};

// IPv4 addresses of the interfaces that are up, from getifaddrs, in address order.
std::vector<InterfaceAddress> ReadInterfaceAddresses();

// `rows` sorted by address, numerically ascending; equal addresses keep their order.
std::vector<InterfaceAddress> InAddressOrder(std::vector<InterfaceAddress> rows);

// Leaves out loopback 127.0.0.1, unset 0.0.0.0, interfaces without a hardware
// address and the pseudo addresses of dial-up adapters (44 45 53 54 ..,
// 00 53 45 00 00 00); each remaining address gives address | ~mask once.
std::vector<Ipv4Address> BroadcastListFrom(const std::vector<InterfaceAddress>& rows);

std::vector<Ipv4Address> LocalBroadcastList();

} // namespace tsr
