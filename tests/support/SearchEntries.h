/*
 * Builds printer entries and address ranges from a few arguments; fields not set here keep their
 * defaults.
 */
#pragma once
// Printer entries and address-list entries as searches and the search
// windows see them, for tests.

#include "app/Records.h"

#include <string_view>

namespace tsr::test {

inline PrinterEntry NetworkPrinter(Ipv4Address address, std::int32_t status = STATUS_READY,
                                   std::string_view model = "Corvane ZR520") {
    PrinterEntry entry;
    entry.modelName = model;
    entry.ipAddress = address;
    // The port name is the address as text, so the two fields agree.
    entry.portName = FormatIpv4(address);
    entry.status = status;
    return entry;
}

inline PrinterEntry LocalPrinter(std::string_view port, std::string_view queue,
                                 std::string_view model = "Corvane ZR410") {
    PrinterEntry entry;
    entry.modelName = model;
    entry.portKind = PORT_LOCAL_USB;
    entry.portName = port;
    entry.queueName = queue;
    return entry;
}

inline AddressRange Range(Ipv4Address start, Ipv4Address end) {
    return {start, end, 1};
}

// The third field differs between the two forms: 0 here, with an empty end address, and 1 in
// Range.
inline AddressRange Single(Ipv4Address address) {
    return {address, {}, 0};
}

} // namespace tsr::test
