#include "vprinter/VirtualPrinter.h"

#include "platform/PrivateProfile.h"

#include <fstream>

namespace tsr::vprinter {
namespace {

constexpr const char* kSection = "Printer";
constexpr std::int32_t kStorageRamDisk = 8;
constexpr std::int32_t kStorageHardDisk = 3;
constexpr std::int32_t kAlertPowerSaver = 23;
constexpr const char* kPrtGeneralSerialNumber = "1.3.6.1.2.1.43.5.1.1.17.1";

std::vector<std::int32_t> ParseList(std::string_view text) {
    std::vector<std::int32_t> values;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        if (item.find_first_not_of(" \t") != std::string_view::npos) {
            values.push_back(ParseLeadingInt(item));
        }
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return values;
}

} // namespace

bool LoadPrinterProfile(const std::filesystem::path& file, PrinterProfile& profile,
                        std::string* error) {
    if (!std::ifstream(file)) {
        if (error != nullptr) {
            *error = "cannot read profile " + file.string();
        }
        return false;
    }
    const auto value = [&](std::string_view key) { return ReadProfileValue(file, kSection, key); };
    if (auto v = value("Description")) {
        profile.description = *v;
    }
    if (auto v = value("Location")) {
        profile.location = *v;
    }
    if (auto v = value("DeviceStatus")) {
        profile.deviceStatus = ParseLeadingInt(*v);
    }
    if (auto v = value("PrinterStatus")) {
        profile.printerStatus = ParseLeadingInt(*v);
    }
    if (auto v = value("VendorStatus")) {
        profile.vendorStatus =
            v->empty() ? std::nullopt : std::optional<std::uint32_t>(std::stoul("0" + *v));
    }
    if (auto v = value("VendorCode")) {
        profile.vendorCode =
            v->empty() ? std::nullopt : std::optional<std::uint32_t>(std::stoul("0" + *v));
    }
    if (auto v = value("SerialNumber")) {
        profile.serialNumber = v->empty() ? std::nullopt : std::optional<std::string>(*v);
    }
    if (auto v = value("HardDisk")) {
        profile.hardDisk = ParseLeadingInt(*v) != 0;
    }
    if (auto v = value("PowerSave")) {
        profile.powerSave = ParseLeadingInt(*v) != 0;
    }
    if (auto v = value("Interpreters")) {
        profile.interpreters = ParseList(*v);
    }
    if (auto v = value("Options")) {
        profile.options = ParseList(*v);
    }
    if (auto v = value("Features")) {
        profile.features = ParseList(*v);
    }
    return true;
}

test::FakeSnmpDevice MakeSnmpDevice(const PrinterConfig& printer, std::uint32_t enterprise) {
    using test::SnmpValue;
    const PrinterProfile& p = printer.profile;
    const std::string vendor = "1.3.6.1.4.1." + std::to_string(enterprise) + ".405";
    test::FakeSnmpDevice d(printer.address);
    if (printer.snmpSilent) {
        d.mode = test::ReplyMode::Silent;
    }
    d.replyDelay = printer.snmpDelay;
    const auto column = [&](const std::string& oid, const std::vector<std::int32_t>& values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            d.Set(oid + "." + std::to_string(i + 1), SnmpValue::Integer(values[i]));
        }
    };
    d.Set("1.3.6.1.2.1.1.1.0", SnmpValue::Text(p.description));
    d.Set("1.3.6.1.2.1.1.6.0", SnmpValue::Text(p.location));
    d.Set("1.3.6.1.2.1.25.3.2.1.3.1", SnmpValue::Text(p.description));
    d.Set("1.3.6.1.2.1.25.3.2.1.5.1", SnmpValue::Integer(p.deviceStatus));
    d.Set("1.3.6.1.2.1.25.3.5.1.1.1", SnmpValue::Integer(p.printerStatus));
    column("1.3.6.1.2.1.25.3.6.1.2", p.hardDisk ? std::vector{kStorageRamDisk, kStorageHardDisk}
                                                : std::vector{kStorageRamDisk});
    // prtGeneralConfigChanges: the device implements the Printer MIB even
    // when its other tables are empty.
    d.Set("1.3.6.1.2.1.43.5.1.1.1.1", SnmpValue::Unsigned(kTagCounter, 0));
    if (p.serialNumber) {
        d.Set(kPrtGeneralSerialNumber, SnmpValue::Text(*p.serialNumber));
    }
    column("1.3.6.1.2.1.43.15.1.1.2.1", p.interpreters);
    if (p.powerSave) {
        d.Set("1.3.6.1.2.1.43.18.1.1.7.1.1", SnmpValue::Integer(kAlertPowerSaver));
    }
    if (p.vendorStatus) {
        d.Set(vendor + ".1.4.2.2.1.8.1",
              SnmpValue::Integer(static_cast<std::int32_t>(*p.vendorStatus)));
    }
    column(vendor + ".1.6.3.2.1.2.1", p.options);
    column(vendor + ".1.8.3.6.1.1", p.features);
    if (p.vendorCode) {
        std::string octets(4, '\0');
        for (int i = 0; i < 4; ++i) {
            octets[i] = static_cast<char>(*p.vendorCode >> (8 * i));
        }
        d.Set(vendor + ".1.8.3.7.1.1.1", SnmpValue::Text(octets));
    }
    return d;
}

VirtualPrinters::VirtualPrinters(std::filesystem::path outputDir, std::uint16_t snmpPort,
                                 std::uint32_t enterprise)
    : outputDir_(std::move(outputDir)), snmpPort_(snmpPort), enterprise_(enterprise) {}

VirtualPrinters::~VirtualPrinters() {
    Stop();
}

bool VirtualPrinters::Start(const std::vector<PrinterConfig>& printers, std::string* error) {
    Stop();
    configs_ = printers;
    std::vector<test::FakeSnmpDevice> devices;
    for (const PrinterConfig& p : printers) {
        RawPortConfig raw{p.address, p.rawPort, outputDir_, p.name, p.receiveBuffer};
        auto port = std::make_unique<RawPort>(raw);
        if (!port->Start(error)) {
            Stop();
            return false;
        }
        port->StallAfter(p.stallAfter);
        port->ResetAfter(p.resetAfter);
        port->Refuse(p.refuse);
        port->TalkBack(p.talkBack);
        port->AnswerPjl(p.answerPjl, p.answerPages, p.answerMode);
        port->ResetAfterJob(p.resetAfterJob);
        port->CloseAfterEnd(p.closeAfterEnd);
        raw_.push_back(std::move(port));
        devices.push_back(MakeSnmpDevice(p, enterprise_));
    }
    if (!agent_.Start(std::move(devices), snmpPort_)) {
        if (error != nullptr) {
            *error = agent_.error();
        }
        Stop();
        return false;
    }
    return true;
}

void VirtualPrinters::SetSerialNumber(std::size_t index, std::optional<std::string> serial) {
    PrinterConfig& config = configs_.at(index);
    config.profile.serialNumber = serial;
    agent_.Change(config.address, [&serial](test::FakeSnmpDevice& device) {
        if (serial) {
            device.Set(kPrtGeneralSerialNumber, test::SnmpValue::Text(*serial));
        } else {
            device.Remove(kPrtGeneralSerialNumber);
        }
    });
}

void VirtualPrinters::Stop() {
    agent_.Stop();
    raw_.clear();
}

} // namespace tsr::vprinter
