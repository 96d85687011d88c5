#pragma once
// The road to one printer for one sender: a raw TCP connection per job to a
// network printer, or held CUPS jobs in a local queue. Open() first checks
// that the device is the expected model and learns the capabilities the job
// composer needs (hard disk, PDF interpreter, PDF password).
//
// Where the transport settings keep identities and the target names a
// serial number, Open() also asks a network printer for its serial number
// (one SNMP exchange) before it connects: a printer that reports another one
// is not connected to (OtherPrinter()); one that reports none passes.
//
// Readiness is posted to the sender as WM_PRN_READY (wParam = file index):
// for a network printer when the connection is made or can take data again,
// when the printer has closed its side after the job's last block, and when
// the connection fails; for a local queue after every document start and
// write.
//
// A network job is the printer's only once the printer has taken it after
// the last block (see CRawSocket); until then that block reports busy. A local job's end needs
// nothing: the queue holds the job.
//
// The multi-page value of a network printer is its vendor code, asked by
// SNMP. Waits (between tries, after dropping and reconnecting) go through
// TransportSettings::sleep. Threads: the owner thread of `loop` only.

#include "app/Records.h"
#include "platform/FixedText.h"
#include "platform/runtime/MessageLoop.h"
#include "print/PrinterCaps.h"
#include "print/link/JobBlock.h"
#include "print/link/RawSocket.h"
#include "print/link/SenderLink.h"
#include "print/link/SpoolWriter.h"
#include "print/link/TransportSettings.h"
#include "snmp/SnmpClient.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tsr {

class DeviceQueries;

// The part of a print target that the link works from.
struct LinkTarget {
    std::uint16_t kind = PORT_NETWORK; // PortKind
    Ipv4Address address{};
    FixedText<256> queueName; // local queue
    FixedText<64> portName;   // local queue's device URI as stored
    FixedText<256> modelName;
    FixedText<256> serialNumber; // network: the one the printer must report

    static LinkTarget From(const PrintTarget& target);
};

class CPrinterLink final : public IPrinterLink {
public:
    static constexpr std::chrono::milliseconds kOpenRetryWait{200};
    static constexpr std::chrono::milliseconds kDropWait{100};
    static constexpr std::chrono::milliseconds kReconnectWait{300};

    CPrinterLink(const LinkTarget& target, MessageLoop& loop, TargetHandle notify,
                 TransportSettings transport, SnmpSettings snmp);
    ~CPrinterLink() override;
    CPrinterLink(const CPrinterLink&) = delete;
    CPrinterLink& operator=(const CPrinterLink&) = delete;

    // True when the printer is the expected model (and printer) and can
    // take jobs.
    bool Open() override;
    bool OtherPrinter() const override { return otherPrinter_; }
    PrinterCaps Caps() const override { return caps_; }
    // Network: the vendor code (0 when the printer has none); local: 0.
    std::uint32_t MultiPageValue() override;
    // Local: starts the file's held job (named by its path). Network: the
    // index for the following ready messages.
    void BeginFile(int fileIndex, std::string_view filePath) override;
    // A local queue that does not take the data is busy, never lost.
    SendOutcome SendBlock(const void* data, std::size_t length, JobBlock block) override;
    bool Busy() const override { return busy_; }
    // Local: cancels the current job. Network: resets the connection (the
    // printer drops the unfinished job); Reconnect makes the next one.
    void AbortFile() override;
    // Network: closes the connection (the end of a job) and waits 100 ms.
    void DropConnection() override;
    // Network: checks the printer still answers, then connects again; false
    // when it does not. Then waits 300 ms.
    bool Reconnect() override;

    bool isLocal() const { return target_.kind != PORT_NETWORK; }
    // A network printer with the pause between blocks lifted.
    bool BackToBack() const override { return !isLocal() && transport_.blockPause.count() == 0; }
    // Network printers only, when the setup file turns it on.
    bool AsksProof() const override { return !isLocal() && transport_.proofOfPrinting; }
    void WatchJob(const PjlJobWatch& watch) override;
    JobReport Job() const override;

private:
    bool OpenLocal();
    bool OpenNetwork();
    bool Connect(DeviceQueries& printer);

    LinkTarget target_;
    std::string address_; // dotted, network printers
    MessageLoop& loop_;
    TargetHandle notify_;
    TransportSettings transport_;
    SnmpSettings snmp_;
    int fileIndex_ = 0;
    bool busy_ = false;
    bool otherPrinter_ = false;
    PrinterCaps caps_;
    std::unique_ptr<CRawSocket> socket_;
    std::unique_ptr<CSpoolWriter> writer_;
};

// The sender's links: CPrinterLink for the target.
std::unique_ptr<IPrinterLink> MakePrinterLink(const PrintTarget& target, MessageLoop& loop,
                                              TargetHandle notify, TransportSettings transport,
                                              SnmpSettings snmp);
LinkFactory PrinterLinkFactory(TransportSettings transport, SnmpSettings snmp);

} // namespace tsr
