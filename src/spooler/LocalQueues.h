#pragma once
// The printer queues of the local CUPS scheduler as printer entries, for the
// local printer search. Any thread; each call opens its own connection.

#include "app/Records.h"

#include <string>
#include <string_view>
#include <vector>

namespace tsr {

// PORT_LOCAL_USB when the device URI names a USB port ("USB" anywhere, or the
// usb: scheme of CUPS), otherwise PORT_LOCAL_OTHER.
PortKind LocalPortKind(std::string_view portName);

// A queue's device URI against a stored port name. Port names are kept in a
// 63-byte field, so a longer URI matches its stored, cut form too.
bool SamePort(std::string_view deviceUri, std::string_view portName);

// One zero-filled entry per queue in the scheduler's order: queue name,
// location, port name (device URI), driver name (make and model), port kind.
// Empty when the scheduler cannot be asked or has no queue.
std::vector<PrinterEntry> EnumLocalQueues();

struct LocalQueueList {
    std::vector<PrinterEntry> entries; // as EnumLocalQueues
    std::string server;                // the scheduler asked, as the user set it
    // Set when the scheduler could not be asked: "the CUPS server S: why".
    std::string problem;
};
LocalQueueList ListLocalQueues();

} // namespace tsr
