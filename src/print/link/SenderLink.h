#pragma once
// What a print sender needs of its printer link, so that the sender can be
// driven by the real transports or by test fakes.
//
// A link is made for one opening attempt and lives on the sender's thread.
// It announces with WM_PRN_READY (wParam = file index) to the sender's target
// when it can take data: when a connection is made, when it can take data
// again after a block was refused as busy, when the printer has taken a job
// whose last block waited for it, when the connection fails, and after a
// local document start or write.

#include "platform/runtime/Message.h"
#include "platform/runtime/MessageLoop.h"
#include "print/JobReport.h"
#include "print/PrintRecords.h"
#include "print/PrinterCaps.h"
#include "print/job/PjlAnswers.h"
#include "print/link/JobBlock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace tsr {

// What became of a block offered to a link.
enum class SendOutcome : std::uint8_t {
    Taken, // handed over whole
    Busy,  // not now: keep the block and offer it again
    Lost,  // the connection is lost
};

class IPrinterLink {
public:
    virtual ~IPrinterLink() = default;

    // Checks the device and connects; true when the printer can take jobs.
    virtual bool Open() = 0;
    // After an Open that failed: another printer than the one stored
    // answers at the address (its serial number differs). Trying again
    // cannot help.
    virtual bool OtherPrinter() const { return false; }
    // What Open found out (hard disk, PDF interpreter, PDF password).
    virtual PrinterCaps Caps() const = 0;
    // The printer's multi-page value (network: its vendor code, 0 when it
    // has none). Asked once per file.
    virtual std::uint32_t MultiPageValue() = 0;

    // A job for the file begins (a local queue starts a held document).
    virtual void BeginFile(int fileIndex, std::string_view path) = 0;
    // The job's last block counts as taken only once the printer has taken
    // the job; until then it is busy.
    virtual SendOutcome SendBlock(const void* data, std::size_t length, JobBlock block) = 0;
    // The last block offered was refused as busy, and no connection has been
    // made since.
    virtual bool Busy() const = 0;
    // True when blocks go out back to back, with no pause after each: the
    // sender may then hand over a few in one round.
    virtual bool BackToBack() const { return false; }

    // Proof of printing: true when jobs should ask the printer to report
    // their end. The sender names each job's watch after its header is
    // composed.
    virtual bool AsksProof() const { return false; }
    virtual void WatchJob(const PjlJobWatch& /*watch*/) {}
    // What the printer made of the job in hand: once its last block was
    // offered, whether the printer has it whole; once taken, how it ended
    // and what the printer reported.
    virtual JobReport Job() const { return {}; }

    // Throws the job in hand away (a local job is cancelled, a network
    // connection is broken off); Reconnect before the next job.
    virtual void AbortFile() = 0;
    // Between two jobs: close the connection, then make a fresh one.
    virtual void DropConnection() = 0;
    virtual bool Reconnect() = 0;
};

// Makes the link of one opening attempt; `notify` receives its ready messages.
using LinkFactory = std::function<std::unique_ptr<IPrinterLink>(
    const PrintTarget& target, MessageLoop& loop, TargetHandle notify)>;

} // namespace tsr
