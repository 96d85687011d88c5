/*
 * Turns profile files into printer descriptions and plays those printers, with a raw job port each
 * and one shared SNMP agent. LoadPrinterProfile reads INI text into a PrinterProfile,
 * MakeSnmpDevice turns a PrinterConfig holding that profile into a set of SNMP objects, and
 * VirtualPrinters::Start hands those to the agent after opening the raw ports. After a successful
 * Start, entry i of configs_ and of raw_ belong to the same printer, which the index-based calls
 * rely on. Start begins with Stop, and a failed Start also ends with it, so no half-started set is
 * left.
 */
#include "vprinter/VirtualPrinter.h"

#include "platform/PrivateProfile.h"

#include <fstream>

namespace tsr::vprinter {
namespace {

constexpr const char* kSection = "Printer";
// This and the next value are hrDiskStorageMedia codes of the Host Resources MIB.
constexpr std::int32_t kStorageRamDisk = 8;
constexpr std::int32_t kStorageHardDisk = 3;
constexpr std::int32_t kAlertPowerSaver = 23;
// Shared by MakeSnmpDevice and SetSerialNumber, so that a live change replaces or removes the very
// object the device started with.
constexpr const char* kPrtGeneralSerialNumber = "1.3.6.1.2.1.43.5.1.1.17.1";
constexpr std::int32_t kCounterImpressions = 7;

// Cuts the text at commas and skips blank items, so "5,3,,54" gives 5, 3, 54 and an empty text
// gives an empty list.
std::vector<std::int32_t> ParseList(std::string_view text) {
    std::vector<std::int32_t> values;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        if (item.find_first_not_of(" \t") != std::string_view::npos) {
            values.push_back(ParseLeadingInt(item));
        }
        // The last item has to empty the text to end the loop: npos + 1 wraps to 0, so a plain
        // substr would return the same item for ever.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return values;
}

// "a:b:c:rest" -> the first `numbers` fields as integers and the rest as
// text (which may hold colons itself).
bool SplitRow(std::string_view row, std::size_t numbers, std::vector<std::int32_t>& values,
              std::string& text) {
    // The caller reuses one vector for all rows, so values of the row before must go first.
    values.clear();
    for (std::size_t i = 0; i < numbers; ++i) {
        const std::size_t colon = row.find(':');
        if (colon == std::string_view::npos) {
            // Too few colons: with 5 numbers, "3:21:7" fails at the third field. By then values
            // holds 3 and 21 and text is untouched, so neither may be used after a false.
            return false;
        }
        values.push_back(ParseLeadingInt(row.substr(0, colon)));
        row.remove_prefix(colon + 1);
    }
    text = std::string(row);
    return true;
}

// The returned views point into the caller's text, which must outlive them. Blank rows are
// dropped, so a trailing bar adds no row.
std::vector<std::string_view> Rows(std::string_view text) {
    std::vector<std::string_view> rows;
    while (!text.empty()) {
        const std::size_t bar = text.find('|');
        const std::string_view row = text.substr(0, bar);
        if (row.find_first_not_of(" \t") != std::string_view::npos) {
            rows.push_back(row);
        }
        text = bar == std::string_view::npos ? std::string_view() : text.substr(bar + 1);
    }
    return rows;
}

// Returns false in every case so that a caller can report and leave in one statement; error may be
// null.
bool Fail(std::string* error, const std::filesystem::path& file, const std::string& what) {
    if (error != nullptr) {
        *error = "profile " + file.string() + ": bad " + what;
    }
    return false;
}

} // namespace

// Applies the keys one by one straight to profile; a key for which ReadProfileValue returns
// nothing leaves its field alone. There is no rollback: a bad Supplies or Alerts row returns false
// with the earlier keys already stored.
bool LoadPrinterProfile(const std::filesystem::path& file, PrinterProfile& profile,
                        std::string* error) {
    // Checked up front because the lookups below report no error: a key that yields nothing just
    // keeps its default.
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
    // An empty value means no object at all, which differs from 0. The "0" in front gives stoul a
    // digit to start on, so text without a number reads as 0 instead of throwing; parsing is in
    // base 10, so "010000" is still 10000.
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
    std::vector<std::int32_t> n;
    std::string text;
    if (auto v = value("Supplies")) {
        // Makes the file's rows replace the defaults; without it a profile listing one toner would
        // still show the default drum and waste box.
        profile.supplies.clear();
        for (std::string_view row : Rows(*v)) {
            if (!SplitRow(row, 5, n, text)) {
                return Fail(error, file, "Supplies row \"" + std::string(row) + "\"");
            }
            // For "4:4:19:-2:-3:Waste toner box" the numbers are 4, 4, 19, -2, -3. They fill
            // ProfileSupply by position, so its field order and the row format must change
            // together.
            profile.supplies.push_back({n[0], n[1], n[2], n[3], n[4], text});
        }
    }
    if (auto v = value("PageCount")) {
        profile.pageCount =
            v->empty() ? std::nullopt : std::optional<std::uint32_t>(std::stoul("0" + *v));
    }
    if (auto v = value("Alerts")) {
        profile.alerts.clear();
        for (std::string_view row : Rows(*v)) {
            if (!SplitRow(row, 3, n, text)) {
                return Fail(error, file, "Alerts row \"" + std::string(row) + "\"");
            }
            profile.alerts.push_back({n[0], n[1], n[2], text});
        }
    }
    return true;
}

// Takes a snapshot: later changes to the config do not reach the device, which is why
// SetSerialNumber updates both. Optional values that are absent leave their objects out rather
// than reporting a zero.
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
        // Rows count from 1, so {5, 3, 6, 54} fills .1 to .4; an empty list sets nothing.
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
    // Only the alert code is set for this row, unlike the profile's alerts below, which fill
    // columns 2 to 9.
    if (p.powerSave) {
        d.Set("1.3.6.1.2.1.43.18.1.1.7.1.1", SnmpValue::Integer(kAlertPowerSaver));
    }
    // Printer MIB rows are indexed hrDeviceIndex (1) . row.
    const auto row = [](std::string_view entry, int column, std::size_t index) {
        // With the supplies entry, column 6 and index 2 this gives "1.3.6.1.2.1.43.11.1.1.6.1.2",
        // the description of the second supply.
        return std::string(entry) + "." + std::to_string(column) + ".1." + std::to_string(index);
    };
    for (std::size_t i = 0; i < p.supplies.size(); ++i) {
        const ProfileSupply& s = p.supplies[i];
        const std::string_view entry = "1.3.6.1.2.1.43.11.1.1";
        d.Set(row(entry, 2, i + 1), SnmpValue::Integer(1)); // marker
        d.Set(row(entry, 3, i + 1), SnmpValue::Integer(0)); // no colorant
        d.Set(row(entry, 4, i + 1), SnmpValue::Integer(s.supplyClass));
        d.Set(row(entry, 5, i + 1), SnmpValue::Integer(s.type));
        d.Set(row(entry, 6, i + 1), SnmpValue::Text(s.description));
        d.Set(row(entry, 7, i + 1), SnmpValue::Integer(s.unit));
        d.Set(row(entry, 8, i + 1), SnmpValue::Integer(s.maxCapacity));
        d.Set(row(entry, 9, i + 1), SnmpValue::Integer(s.level));
    }
    if (p.pageCount) {
        const std::string_view entry = "1.3.6.1.2.1.43.10.2.1";
        d.Set(row(entry, 2, 1), SnmpValue::Integer(3)); // electrophotographicLED
        d.Set(row(entry, 3, 1), SnmpValue::Integer(kCounterImpressions));
        d.Set(row(entry, 4, 1), SnmpValue::Unsigned(kTagCounter, *p.pageCount));
    }
    // After the power-save alert, which holds the first row.
    for (std::size_t i = 0; i < p.alerts.size(); ++i) {
        const ProfileAlert& a = p.alerts[i];
        const std::string_view entry = "1.3.6.1.2.1.43.18.1.1";
        // The first profile alert gets row 2 even when powerSave is off and row 1 is absent, so
        // its row does not depend on that flag.
        const std::size_t index = i + 2;
        d.Set(row(entry, 2, index), SnmpValue::Integer(a.severity));
        d.Set(row(entry, 3, index), SnmpValue::Integer(3)); // trained
        d.Set(row(entry, 4, index), SnmpValue::Integer(a.group));
        d.Set(row(entry, 5, index), SnmpValue::Integer(1));
        d.Set(row(entry, 6, index), SnmpValue::Integer(-2)); // location unknown
        d.Set(row(entry, 7, index), SnmpValue::Integer(a.code));
        d.Set(row(entry, 8, index), SnmpValue::Text(a.description));
        d.Set(row(entry, 9, index), SnmpValue::Unsigned(kTagTimeTicks, 0));
    }
    if (p.vendorStatus) {
        // SNMP integers are signed 32-bit, so a status above 2147483647 is sent as a negative
        // number: 4294967295 becomes -1.
        d.Set(vendor + ".1.4.2.2.1.8.1",
              SnmpValue::Integer(static_cast<std::int32_t>(*p.vendorStatus)));
    }
    column(vendor + ".1.6.3.2.1.2.1", p.options);
    column(vendor + ".1.8.3.6.1.1", p.features);
    if (p.vendorCode) {
        // The code goes out as four octets, lowest byte first: 300 (0x12C) becomes 2C 01 00 00.
        // The string has a fixed length of 4, so zero bytes count as content.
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
            // The port that failed is still held by the local pointer and goes with it; Stop
            // clears those opened before it.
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
    // Comes last because the agent takes the devices of all printers in one go.
    if (!agent_.Start(std::move(devices), snmpPort_)) {
        if (error != nullptr) {
            *error = agent_.error();
        }
        Stop();
        return false;
    }
    return true;
}

// A bad index throws std::out_of_range before anything changes. The config is updated along with
// the device so that config() tells the same serial number; the next Start replaces it with the
// one from its own list.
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

// Runs before each start, after a failed one and from the destructor, so it must cope with a set
// that is not running. Clearing raw_ destroys the ports, so their jobs() must be read before;
// configs_ stays.
void VirtualPrinters::Stop() {
    agent_.Stop();
    raw_.clear();
}

} // namespace tsr::vprinter
