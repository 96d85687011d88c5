#pragma once
// The road to one printer for one sender: a raw TCP connection per job to a
// network printer, or held CUPS jobs in a local queue. Open() first checks
// that the device is the expected model and learns the capabilities the job
// composer needs (hard disk, PDF interpreter, PDF password).
//
// Readiness is posted to the sender as WM_PRN_READY (wParam = file index):
// for a network printer when the connection is made or can take data again,
// when the printer has closed its side after the job's last block, and when
// the connection fails; for a local queue after every document start and
// write.
//
// A network job is the printer's only once the printer has closed the
// connection after the last block (see CRawSocket); until then that block
// reports busy. A local job's end needs nothing: the queue holds the job.
//
// Waits (between tries, after dropping and reconnecting) go through
// TransportSettings::sleep. Threads: the owner thread of `loop` only.

#include "app/Records.h"
#include "discovery/SnmpClient.h"
#include "platform/FixedText.h"
#include "platform/MessageLoop.h"
#include "print/JobBlock.h"
#include "print/PrinterCaps.h"
#include "print/RawSocket.h"
#include "print/SpoolWriter.h"
#include "print/TransportSettings.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tsr {

// The part of a print target that the link works from.
struct LinkTarget {
    std::uint16_t kind = PORT_NETWORK; // PortKind
    Ipv4Address address{};
    FixedText<256> queueName; // local queue
    FixedText<64> portName;   // local queue's device URI as stored
    FixedText<256> modelName;

    static LinkTarget From(const PrinterEntry& printer);
};

class CPrinterLink {
public:
    static constexpr std::chrono::milliseconds kOpenRetryWait{200};
    static constexpr std::chrono::milliseconds kDropWait{100};
    static constexpr std::chrono::milliseconds kReconnectWait{300};

    CPrinterLink(const LinkTarget& target, MessageLoop& loop, TargetHandle notify,
                 TransportSettings transport, SnmpSettings snmp);
    ~CPrinterLink();
    CPrinterLink(const CPrinterLink&) = delete;
    CPrinterLink& operator=(const CPrinterLink&) = delete;

    // True when the printer is the expected model and can take jobs.
    bool Open();
    // Local: starts the file's held job (named by its path). Network: the
    // index for the following ready messages.
    void BeginFile(int fileIndex, std::string_view filePath);
    // True when the whole block was handed over (the last one: and the
    // printer has taken the job); otherwise busy() (offer the same block
    // again later) or error() (the connection is lost) tells why.
    bool SendBlock(const void* data, std::size_t length, JobBlock block);
    // Local: cancels the current job. Network: resets the connection (the
    // printer drops the unfinished job) and reconnects. Always true.
    bool AbortFile();
    // Network: closes the connection (the end of a job) and waits 100 ms.
    void DropConnection();
    // Network: checks the printer still answers, then connects again; false
    // when it does not. Then waits 300 ms.
    bool Reconnect();

    bool busy() const { return busy_; }
    bool error() const { return error_; }
    const PrinterCaps& caps() const { return caps_; }
    bool isLocal() const { return target_.kind != PORT_NETWORK; }
    // A network printer with the pause between blocks lifted.
    bool backToBack() const { return !isLocal() && transport_.blockPause.count() == 0; }

private:
    bool OpenLocal();
    bool OpenNetwork();
    bool Connect(SnmpClient& snmp);

    LinkTarget target_;
    std::string address_; // dotted, network printers
    MessageLoop& loop_;
    TargetHandle notify_;
    TransportSettings transport_;
    SnmpSettings snmp_;
    int fileIndex_ = 0;
    bool busy_ = false;
    bool error_ = false;
    PrinterCaps caps_;
    std::unique_ptr<CRawSocket> socket_;
    std::unique_ptr<CSpoolWriter> writer_;
};

} // namespace tsr
