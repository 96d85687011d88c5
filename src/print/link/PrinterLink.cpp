/*
 * Carries job data to one printer, either through a spool writer for a local queue or through a
 * raw socket for a network printer; the target's kind picks the branch in each call. Open checks
 * the model, fills the capabilities and creates the writer or socket that later calls use. A
 * network job ends by dropping its socket, and Reconnect makes the one for the next job.
 */
#include "print/link/PrinterLink.h"

#include "snmp/DeviceQueries.h"
#include "spooler/LocalStatus.h"

namespace tsr {
namespace {

// The device's own name must occur in the stored model name (which may add
// words, e.g. a series suffix). An empty name proves nothing.
bool ModelMatches(std::string_view storedModel, std::string_view deviceModel) {
    // Stored "X200 Series" accepts a device naming itself "X200", but not the reverse. The empty
    // test is needed because find locates an empty string in any text.
    return !deviceModel.empty() && storedModel.find(deviceModel) != std::string_view::npos;
}

} // namespace

LinkTarget LinkTarget::From(const PrintTarget& target) {
    LinkTarget link;
    link.kind = target.kind;
    link.address = target.address;
    link.queueName = target.queueName.view();
    link.portName = target.portName.view();
    link.modelName = target.modelName.view();
    link.serialNumber = target.serialNumber.view();
    return link;
}

CPrinterLink::CPrinterLink(const LinkTarget& target, MessageLoop& loop, TargetHandle notify,
                           TransportSettings transport, SnmpSettings snmp)
    : target_(target), address_(FormatIpv4(target.address)), loop_(loop), notify_(notify),
      transport_(std::move(transport)), snmp_(std::move(snmp)) {}

CPrinterLink::~CPrinterLink() {
    if (writer_) {
        writer_->Close();
    }
}

// The capabilities count only after a true result: if the final connection fails, those already
// read stay in caps_.
bool CPrinterLink::Open() {
    caps_ = {};
    otherPrinter_ = false;
    return isLocal() ? OpenLocal() : OpenNetwork();
}

bool CPrinterLink::OpenLocal() {
    writer_ = std::make_unique<CSpoolWriter>(0, notify_, transport_.sleep);
    if (!writer_->Open(target_.queueName, target_.portName)) {
        transport_.sleep(kOpenRetryWait);
        if (!writer_->Open(target_.queueName, target_.portName)) {
            return false;
        }
    }
    CLocalStatus status(target_.queueName, transport_.statusService);
    if (!status.valid() && !status.Refresh()) {
        return false;
    }
    const LocalStatusData& data = status.data();
    if (!ModelMatches(target_.modelName, data.model)) {
        return false;
    }
    caps_.hardDisk = data.hasHardDisk();
    caps_.pdfInterpreter = (data.commandSet & CMD_POSTSCRIPT) != 0;
    caps_.pdfPassword = caps_.pdfInterpreter;
    return true;
}

bool CPrinterLink::OpenNetwork() {
    DeviceQueries printer(snmp_);
    // Exactly one answer is required; with none or several there is no single device to check the
    // model of.
    const auto devices = printer.DiscoverAt(address_);
    if (devices.size() != 1 || !ModelMatches(target_.modelName, devices[0].description)) {
        return false;
    }
    // No answer fails the open like any lost printer, and an empty serial number passes. Only a
    // different one sets otherPrinter_, which lets the caller tell a wrong printer from an
    // unreachable one.
    if (transport_.keepIdentity && !target_.serialNumber.empty()) {
        const std::optional<FixedText<256>> serial = printer.QuerySerialNumber(address_);
        if (!serial) {
            return false; // stopped answering, as any question of Open may
        }
        if (!serial->empty() && *serial != target_.serialNumber) {
            otherPrinter_ = true;
            return false;
        }
    }
    caps_.hardDisk = printer.QueryHardDisk(address_) != 0;
    caps_.pdfInterpreter = printer.QueryPdfInterpreter(address_) != 0;
    // Flag 0 allows the PDF password at once, flag 1 only if the follow-up value is 3, and any
    // other flag rules it out.
    if (caps_.pdfInterpreter) {
        const int flag = printer.QueryVendorFlag(address_);
        caps_.pdfPassword = flag == 0 || (flag == 1 && printer.QueryVendorFlagValue(address_) == 3);
    }
    return Connect(printer);
}

// Asks the location (is the printer still there?), then connects.
bool CPrinterLink::Connect(DeviceQueries& printer) {
    // The old socket goes first and the new one is stored only once Connect succeeds, so after a
    // failure SendBlock reports Lost.
    socket_.reset();
    FixedText<256> location;
    if (!printer.QueryLocation(address_, location)) {
        return false;
    }
    auto socket = std::make_unique<CRawSocket>(loop_, notify_, fileIndex_, transport_);
    if (!socket->Connect(transport_.rawPort, address_)) {
        return false;
    }
    socket_ = std::move(socket);
    busy_ = false;
    return true;
}

void CPrinterLink::BeginFile(int fileIndex, std::string_view filePath) {
    // Kept even without a socket, because Connect gives it to the next one for its ready messages.
    fileIndex_ = fileIndex;
    if (writer_) {
        writer_->setFileIndex(fileIndex);
        writer_->BeginDocument(filePath);
    } else if (socket_) {
        socket_->setFileIndex(fileIndex);
    }
}

// The watch belongs to the current socket and is not kept here, so it must be set again after each
// Reconnect.
void CPrinterLink::WatchJob(const PjlJobWatch& watch) {
    if (socket_) {
        socket_->WatchJob(watch);
    }
}

// The report goes with the socket: read it before DropConnection or AbortFile, after which it is a
// default one.
JobReport CPrinterLink::Job() const {
    return socket_ ? socket_->Report() : JobReport{};
}

std::uint32_t CPrinterLink::MultiPageValue() {
    return isLocal() ? 0 : DeviceQueries(snmp_).QueryVendorCode(address_);
}

// For a local queue `block` is not used, and even a missing writer counts as Busy. On the network,
// a refused block is Lost if the socket has an error and otherwise Busy, to be tried again.
SendOutcome CPrinterLink::SendBlock(const void* data, std::size_t length, JobBlock block) {
    if (isLocal()) {
        const bool ok = writer_ && writer_->Write(data, length);
        busy_ = !ok;
        return ok ? SendOutcome::Taken : SendOutcome::Busy;
    }
    if (!socket_) {
        return SendOutcome::Lost;
    }
    const bool ok = socket_->SendBlock(data, length, block);
    busy_ = socket_->busy();
    if (ok) {
        return SendOutcome::Taken;
    }
    return socket_->error() ? SendOutcome::Lost : SendOutcome::Busy;
}

void CPrinterLink::AbortFile() {
    if (isLocal()) {
        if (writer_) {
            writer_->Abort();
        }
    } else {
        // Abort has to come before the reset, which destroys the socket.
        if (socket_) {
            socket_->Abort();
        }
        socket_.reset();
    }
}

void CPrinterLink::DropConnection() {
    if (!isLocal()) {
        socket_.reset();
        transport_.sleep(kDropWait);
    }
}

// The model and serial number are not checked again, and the capabilities from Open stay in force.
// A failed connection returns without the wait.
bool CPrinterLink::Reconnect() {
    if (!isLocal()) {
        DeviceQueries printer(snmp_);
        if (!Connect(printer)) {
            return false;
        }
    }
    transport_.sleep(kReconnectWait);
    return true;
}

std::unique_ptr<IPrinterLink> MakePrinterLink(const PrintTarget& target, MessageLoop& loop,
                                              TargetHandle notify, TransportSettings transport,
                                              SnmpSettings snmp) {
    return std::make_unique<CPrinterLink>(LinkTarget::From(target), loop, notify,
                                          std::move(transport), std::move(snmp));
}

LinkFactory PrinterLinkFactory(TransportSettings transport, SnmpSettings snmp) {
    // The factory owns its settings and copies them into each link, so it can be called many
    // times.
    return [transport = std::move(transport), snmp = std::move(snmp)](
               const PrintTarget& target, MessageLoop& loop, TargetHandle notify) {
        return MakePrinterLink(target, loop, notify, transport, snmp);
    };
}

} // namespace tsr
