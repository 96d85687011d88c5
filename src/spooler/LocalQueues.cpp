/*
 * Each listing opens one scheduler connection, asks for its queues and copies them into printer
 * entries; EnumLocalQueues keeps just the entries of the fuller result, which also tells a failed
 * request from a scheduler without queues.
 */
#include "spooler/LocalQueues.h"

#include "spooler/CupsClient.h"

namespace tsr {

PortKind LocalPortKind(std::string_view portName) {
    const bool usb =
        portName.find("USB") != std::string_view::npos || portName.substr(0, 4) == "usb:";
    return usb ? PORT_LOCAL_USB : PORT_LOCAL_OTHER;
}

bool SamePort(std::string_view deviceUri, std::string_view portName) {
    return deviceUri == portName || decltype(PrinterEntry::portName)(deviceUri) == portName;
}

std::vector<PrinterEntry> EnumLocalQueues() {
    return ListLocalQueues().entries;
}

LocalQueueList ListLocalQueues() {
    cups::CupsConnection cups;
    const auto queues = cups::ListQueues(cups);
    LocalQueueList list;
    list.server = cups.server();
    // An empty vector counts as success here and leaves the problem text empty.
    if (!queues) {
        list.problem = cups.Describe();
        return list;
    }
    std::vector<PrinterEntry>& entries = list.entries;
    entries.reserve(queues->size());
    for (const auto& queue : *queues) {
        PrinterEntry& entry = entries.emplace_back();
        entry.queueName = queue.name;
        entry.location = queue.location;
        entry.portName = queue.deviceUri;
        entry.driverName = queue.makeAndModel;
        // Judged from the whole URI, since the copy in portName may be cut.
        entry.portKind = LocalPortKind(queue.deviceUri);
    }
    return list;
}

} // namespace tsr
