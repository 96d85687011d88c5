/*
 * Carries one sender's jobs either to a local queue through a spool writer or to a network printer
 * through a raw socket. Opening checks the model and fills the capabilities; BeginFile then sets
 * the file index, and SendBlock leaves busy or error to be read after a false return. Dropping or
 * aborting a network job discards the socket, so a reconnect has to succeed before the next block.
 */
#include "print/PrinterLink.h"

#include "spooler/LocalStatus.h"

namespace tsr {
namespace {

// The device's own name must occur in the stored model name (which may add
// words, e.g. a series suffix). An empty name proves nothing.
bool ModelMatches(std::string_view storedModel, std::string_view deviceModel) {
    // Stored "ABC 200 Series" matches a device that reports "ABC 200", but not the other way
    // round.
    return !deviceModel.empty() && storedModel.find(deviceModel) != std::string_view::npos;
}

} // namespace

CPrinterLink::CPrinterLink(const LinkTarget& target, MessageLoop& loop, TargetHandle notify,
                           TransportSettings transport, SnmpSettings snmp)
    : target_(target), address_(FormatIpv4(target.address)), loop_(loop), notify_(notify),
      transport_(std::move(transport)), snmp_(std::move(snmp)) {}

CPrinterLink::~CPrinterLink() {
    if (writer_) {
        writer_->Close();
    }
}

bool CPrinterLink::Open() {
    caps_ = {};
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
    // Valid data the status object already holds is used as it is; a refresh is tried only when
    // there is none.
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
    SnmpClient snmp(snmp_);
    const auto devices = snmp.DiscoverAt(address_);
    if (devices.size() != 1 || !ModelMatches(target_.modelName, devices[0].description)) {
        return false;
    }
    caps_.hardDisk = snmp.QueryHardDisk(address_) != 0;
    caps_.pdfInterpreter = snmp.QueryPdfInterpreter(address_) != 0;
    if (caps_.pdfInterpreter) {
        const int flag = snmp.QueryVendorFlag(address_);
        // The second query goes out only for flag 1, which then needs the value 3; flag 0 is
        // enough alone, and any other flag means no password.
        caps_.pdfPassword = flag == 0 || (flag == 1 && snmp.QueryVendorFlagValue(address_) == 3);
    }
    return Connect(snmp);
}

// Asks the location (is the printer still there?), then connects.
bool CPrinterLink::Connect(SnmpClient& snmp) {
    // The old connection is closed before the query and the new connect, so the link never holds
    // two at once.
    socket_.reset();
    FixedText<256> location;
    if (!snmp.QueryLocation(address_, location)) {
        return false;
    }
    // The new socket takes the current file index, so ready messages after a reconnect in mid-file
    // still name that file.
    auto socket = std::make_unique<CRawSocket>(loop_, notify_, fileIndex_, transport_);
    if (!socket->Connect(transport_.rawPort, address_)) {
        return false;
    }
    socket_ = std::move(socket);
    busy_ = error_ = false;
    return true;
}

void CPrinterLink::BeginFile(int fileIndex, std::string_view filePath) {
    fileIndex_ = fileIndex;
    if (writer_) {
        writer_->setFileIndex(fileIndex);
        writer_->BeginDocument(filePath);
    } else if (socket_) {
        socket_->setFileIndex(fileIndex);
    }
}

bool CPrinterLink::SendBlock(const void* data, std::size_t length, JobBlock block) {
    if (isLocal()) {
        const bool ok = writer_ && writer_->Write(data, length);
        // A failed local write counts as busy, never as an error, so the caller is told to offer
        // the block again.
        busy_ = !ok;
        return ok;
    }
    if (!socket_) {
        error_ = true;
        return false;
    }
    const bool ok = socket_->SendBlock(data, length, block);
    busy_ = socket_->busy();
    error_ = socket_->error();
    return ok;
}

bool CPrinterLink::AbortFile() {
    if (isLocal()) {
        if (writer_) {
            writer_->Abort();
        }
    } else {
        if (socket_) {
            socket_->Abort();
        }
        socket_.reset();
        // A failed reconnect shows only later: socket_ is then null and the next SendBlock sets
        // error_.
        Reconnect();
    }
    return true;
}

void CPrinterLink::DropConnection() {
    if (!isLocal()) {
        socket_.reset();
        transport_.sleep(kDropWait);
    }
}

bool CPrinterLink::Reconnect() {
    if (!isLocal()) {
        SnmpClient snmp(snmp_);
        if (!Connect(snmp)) {
            return false;
        }
    }
    transport_.sleep(kReconnectWait);
    return true;
}

} // namespace tsr
