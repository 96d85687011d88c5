#pragma once
// The records a print run hands around: what one sender prints to
// (PrintTarget) and the outcome of one file on one printer (PrintResult),
// with the texts built from them. Plain values; a PrintResult travels to the
// result window by address with WM_PRN_RESULT and is owned by the receiver.

#include "app/Records.h"
#include "platform/FixedText.h"
#include "platform/runtime/Message.h"
#include "print/PrinterCaps.h"
#include "print/ResultCodes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tsr {

struct PrintTarget {
    FixedText<256> modelName;
    FixedText<256> location;
    std::uint16_t kind = PORT_NETWORK;
    Ipv4Address address{};
    FixedText<64> portName;
    std::uint16_t copies = 0;
    std::uint16_t modelIndex = 0;
    TargetHandle resultWindow;
    FixedText<256> queueName; // local printers only
    FixedText<256> driverName;
    std::int32_t ordinal = 0;
    std::int32_t senderCount = 0;
    PrinterCaps caps; // filled from the link once it is open
    // Network printers: the serial number stored with the printer, which the
    // device must still report where the setup keeps identities; empty: no
    // check.
    FixedText<256> serialNumber;

    bool isLocal() const { return kind != PORT_NETWORK; }
};

// What a result adds to its code, the weightiest when several apply.
enum class ResultNote : std::uint8_t {
    None,
    EndedAbruptly,     // sent: the printer took the job, then reset the connection
    CancelledAfterJob, // sent: the cancel came after the printer had the whole job
    PrinterCancelled,  // sent: the printer reported the job cancelled (not printed)
};

struct PrintResult {
    FixedText<256> modelName;
    FixedText<328> addressText;
    FixedText<256> location;
    PathText filePath;
    std::uint16_t resultCode = RESULT_SENT;
    std::uint16_t sizeLimitMB = 0; // 0 when the printer has no model record
    // Sent files only: the printer reported the end of every job of the file
    // (proof of printing), with this many pages in all.
    bool printed = false;
    std::uint32_t printedPages = 0;
    ResultNote note = ResultNote::None;
};

// The target of one stored printer; ordinals are given by the print run.
PrintTarget MakePrintTarget(const PrinterEntry& printer, TargetHandle resultWindow,
                            std::int32_t ordinal, std::int32_t senderCount);

// Network: the dotted address; local: "port (queue)".
std::string ResultAddressText(const PrintTarget& target);

// The printer as the sender's window and progress window name it: network
// "model (a.b.c.d)", local "model\n(port (queue))".
std::string PrinterDisplayText(const PrintTarget& target);

PrintResult MakePrintResult(const PrintTarget& target, const ModelEntry* model,
                            std::string_view filePath, PrintResultCode code);

// The model record of a printer: the entry at the target's model index when
// it fits, else the first entry that fits, else none. A network printer fits
// a model of exactly its name; a local one a model whose name occurs in its own.
const ModelEntry* FindModelRecord(const std::vector<ModelEntry>& models, const PrintTarget& target);

} // namespace tsr
