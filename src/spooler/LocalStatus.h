#pragma once
// Status of a printer on a local CUPS queue, as its vendor status monitor
// publishes it: a named POSIX shared-memory block holding the printer's
// IEEE 1284 device identifier, whose "VSTATUS:" field carries raw status bytes.
//
// Naming: the queue's status monitor is its CUPS port monitor (the
// `port-monitor` attribute, declared by the driver with `*cupsPortMonitor`
// and chosen with `lpadmin -o port-monitor=NAME`); "none" means no monitor.
// The block is "/" + monitor name + device URI, with '%' and '/' written as
// %25 and %2F so the result is one valid shared-memory name.
//
// Block layout: bytes 0-1 the identifier's length (high byte first, the two
// bytes included), the identifier text from byte 2, fields "KEY:value;" in
// any order; the status data follows "VSTATUS:" directly.
//
// Refresh asks the status service (a UNIX seqpacket socket; the path is a
// transport setting) to renew the block: the request is the queue name as one
// message, the service answers with one message of at most 256 bytes.
//
// One object per use, on one thread. Failures only leave the status invalid.

#include "platform/FixedText.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tsr {

enum CommandSetFlags : std::uint16_t {
    CMD_PCL = 0x1,
    CMD_POSTSCRIPT = 0x2,
};

struct LocalStatusData {
    bool valid = false;
    FixedText<33> manufacturer;     // MFG:, at most 32 characters
    FixedText<33> model;            // MDL:, at most 32 characters
    std::uint16_t commandSet = 0;   // CommandSetFlags from CMD:
    std::uint8_t firstFlags = 0;    // status byte 0
    std::uint8_t secondFlags = 0;   // status byte 1; 0x10 = hard disk
    std::uint16_t statusCode = 0;   // status bytes 43-44, high byte first
    std::uint8_t deviceStatus = 0;  // status byte 167
    std::uint8_t printerStatus = 0; // status byte 168

    bool hasHardDisk() const { return (secondFlags & 0x10) != 0; }
};

// Reads a block into `data` and returns (and sets) its validity. Fields found
// before a failure stay set, as in the block.
bool ParseStatusBlock(std::span<const std::uint8_t> block, LocalStatusData& data);

// The shared-memory name of a monitor's block for a port; empty when there is
// no monitor or the name would not be a valid shared-memory name.
std::string StatusBlockName(std::string_view monitor, std::string_view port);

class CLocalStatus {
public:
    // Finds the queue's block through the scheduler and reads it when it exists.
    CLocalStatus(std::string_view queueName, std::string serviceSocket);

    // Asks the status service to renew the block, then reads it again.
    bool Refresh();

    bool valid() const { return data_.valid; }
    const LocalStatusData& data() const { return data_; }
    const std::string& blockName() const { return blockName_; }
    // Set when the scheduler could not be asked for the queue:
    // "the CUPS server S: why".
    const std::string& serverProblem() const { return serverProblem_; }

private:
    bool ReadBlock();

    std::string queueName_;
    std::string serviceSocket_;
    std::string blockName_;
    std::string serverProblem_;
    LocalStatusData data_;
};

// True when a queue whose device URI equals `portName` exactly holds a job
// that has not completed.
bool PortHasPendingJob(std::string_view portName);

} // namespace tsr
