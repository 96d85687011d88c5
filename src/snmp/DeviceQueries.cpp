/*
 * Asks printers over SNMP who they are, how they are and what they are fitted with, and turns the
 * answers into the program's own values. All requests go through client_, as one question to many
 * devices, a request for a single variable, or a walk along a column with a callback for each
 * value. Discovery and the single requests check the name in an answer before using its value,
 * since an agent may return another variable. Silence has a meaning that depends on the query:
 * powered off for a status, no value for a serial number, zero for the column queries.
 */
#include "snmp/DeviceQueries.h"

#include "app/Records.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tsr {
namespace {

constexpr std::string_view kHrDeviceDescr = "1.3.6.1.2.1.25.3.2.1.3";
constexpr std::string_view kPrinterMib = "1.3.6.1.2.1.43";
constexpr std::string_view kHrDeviceStatus = "1.3.6.1.2.1.25.3.2.1.5.1";
constexpr std::string_view kHrPrinterStatus = "1.3.6.1.2.1.25.3.5.1.1.1";
constexpr std::string_view kPrtAlertCode = "1.3.6.1.2.1.43.18.1.1.7";
constexpr std::string_view kSysLocation = "1.3.6.1.2.1.1.6.0";
constexpr std::string_view kHrDiskStorageMedia = "1.3.6.1.2.1.25.3.6.1.2";
constexpr std::string_view kPrtInterpreterLangFamily = "1.3.6.1.2.1.43.15.1.1.2";
constexpr std::string_view kPrtGeneralSerialNumber = "1.3.6.1.2.1.43.5.1.1.17.1";
// The vendor names are suffixes that start with a dot; VendorOid puts the enterprise prefix in
// front. With enterprise 9999 this one becomes 1.3.6.1.4.1.9999.405.1.4.2.2.1.8.1.
constexpr std::string_view kVendorStatusCode = ".405.1.4.2.2.1.8.1";
constexpr std::string_view kVendorOptionColumn = ".405.1.6.3.2.1.2.1";
constexpr std::string_view kVendorFeatureColumn = ".405.1.8.3.6.1.1";
constexpr std::string_view kVendorCodeColumn = ".405.1.8.3.7.1.1";

constexpr std::int32_t kAlertSubunitPowerSaver = 23;
constexpr std::int32_t kStorageHardDisk = 3;
constexpr std::int32_t kLangPdf = 54;
constexpr std::uint32_t kVendorPowerSave = 40000;
constexpr std::uint32_t kVendorFirstError = 15011;

// Models whose status comes from the vendor's own status code.
constexpr std::array<std::string_view, 3> kVendorStatusModels = {"ZR520", "ZR530", "ZR410"};

// Text up to the first NUL, as the description field holds it.
std::string_view CText(std::string_view text) {
    // Without a NUL, find gives npos and substr returns the whole text.
    return text.substr(0, text.find('\0'));
}

// A GetNext answer lies strictly below what was asked; an equal name is the
// request's own variable echoed back with an error.
bool Below(std::string_view oid, std::string_view root) {
    return oid.size() > root.size() && OidInSubtree(oid, root);
}

} // namespace

std::string_view StatusTextKey(std::int32_t status) {
    switch (status) {
    case STATUS_READY:
        return "IDS_READY";
    case STATUS_WARNING:
        return "IDS_WARNING";
    case STATUS_ERROR:
        return "IDS_ERROR";
    case STATUS_POWER_SAVE:
        return "IDS_POWER_SAVE";
    case STATUS_POWER_OFF:
        return "IDS_POWER_OFF";
    // Takes STATUS_UNKNOWN and every number without a case of its own.
    default:
        return "IDS_UNKNOWN";
    }
}

std::string StatusText(std::int32_t status,
                       const std::function<std::string(std::string_view key)>& messageText) {
    return messageText(StatusTextKey(status));
}

// The flag in the result is false only for a device status outside 1 to 6, and QueryStandardStatus
// returns it to its caller. A printer status of 0, used there when none came, is in neither list:
// device 3 gives a warning with printer 0, but ready with printer 4.
StatusMapping MapDeviceStatus(std::int32_t deviceStatus, std::int32_t printerStatus) {
    const auto printerIn = [&](std::initializer_list<std::int32_t> values) {
        return std::find(values.begin(), values.end(), printerStatus) != values.end();
    };
    switch (deviceStatus) {
    case 2: // running
    case 4: // testing
        return {STATUS_READY, true};
    case 1: // unknown
    case 6:
        // In the Host Resources MIB 3, 4 and 5 are idle, printing and warming up, so the printer
        // status can vouch for a device whose own status says too little.
        return {printerIn({3, 4, 5}) ? STATUS_READY : STATUS_UNKNOWN, true};
    case 3: // warning: busy printing or warming up is not worth a warning
        return {printerIn({4, 5}) ? STATUS_READY : STATUS_WARNING, true};
    case 5: // down
        return {STATUS_ERROR, true};
    default:
        return {STATUS_UNKNOWN, false};
    }
}

DeviceQueries::DeviceQueries(SnmpSettings settings) : client_(std::move(settings)) {}

std::string DeviceQueries::VendorOid(std::string_view suffix) const {
    return "1.3.6.1.4.1." + std::to_string(client_.settings().vendorEnterprise) +
           std::string(suffix);
}

Discovery DeviceQueries::Discover(std::string_view host, bool requireNoError,
                                  std::size_t capacity) {
    SnmpMessage request(2);
    // GetNext is asked for the roots of two subtrees, so that each device answers with its first
    // variable below them. Requiring both later on leaves out devices that have a description but
    // no printer data.
    request.pduType = kPduGetNextRequest;
    request.bindings[0].oid = kHrDeviceDescr;
    request.bindings[1].oid = kPrinterMib;
    std::vector<SnmpMessage> replies = NewMessages(capacity, 2);
    std::optional<ManyAnswers> answers = client_.ExchangeMany(host, request, replies);
    if (answers && answers->count > replies.size()) {
        // More answered than there was room for: ask again with room for all
        // (within reason: the count is whatever the network sent).
        replies = NewMessages(std::min(answers->count, kMaxDiscoveryAnswers), 2);
        // This round replaces the answers and the count of the first; if it fails, the result is
        // empty.
        answers = client_.ExchangeMany(host, request, replies);
    }
    Discovery found;
    if (!answers) {
        return found;
    }
    found.unreachedSubnets = std::move(answers->unreached);
    // The count may exceed the room even after the second round, so the smaller number bounds the
    // loop: a count of 50 with room for 20 reads 20 replies.
    for (std::size_t i = 0; i < std::min(answers->count, replies.size()); ++i) {
        const SnmpMessage& reply = replies[i];
        if (!Below(reply.bindings[0].oid, kHrDeviceDescr) ||
            !Below(reply.bindings[1].oid, kPrinterMib) ||
            (requireNoError && reply.errorStatus != kSnmpNoError)) {
            continue;
        }
        DiscoveredDevice& device = found.devices.emplace_back();
        device.description = CText(reply.bindings[0].text());
        device.address = reply.peer;
    }
    return found;
}

Discovery DeviceQueries::DiscoverBroadcast() {
    // Here a reply with an error status is dropped, while DiscoverAt accepts one if both names lie
    // below the roots.
    return Discover(kBroadcastHost, true, kDiscoveryCapacity);
}

std::vector<DiscoveredDevice> DeviceQueries::DiscoverAt(std::string_view address) {
    // Hands on the devices alone; the list of unreached subnets is dropped.
    return Discover(address, false, kAddressDiscoveryCapacity).devices;
}

bool DeviceQueries::QueryStatus(std::string_view description, std::string_view address,
                                std::int32_t& status) {
    // The model name may stand anywhere in the description, but its case must match: "Office ZR520
    // PS" takes the vendor's way, "zr520" the standard one.
    const bool vendorModel = std::any_of(
        kVendorStatusModels.begin(), kVendorStatusModels.end(),
        [&](std::string_view model) { return description.find(model) != description.npos; });
    return vendorModel ? QueryVendorStatus(address, status) : QueryStandardStatus(address, status);
}

bool DeviceQueries::QueryStandardStatus(std::string_view address, std::int32_t& status) {
    // Asked first because MapDeviceStatus has no power-save result; a match settles the status
    // without the other two requests.
    if (ColumnHasInteger(address, kPrtAlertCode, kAlertSubunitPowerSaver)) {
        status = STATUS_POWER_SAVE;
        return true;
    }
    // Set ahead of the requests, so the early returns with false below leave this status behind.
    status = STATUS_POWER_OFF;
    SnmpMessage reply;
    if (client_.GetOne(address, kHrDeviceStatus, reply) != 0 ||
        !OidInSubtree(reply.bindings[0].oid, kHrDeviceStatus)) {
        return false;
    }
    // Copied out now because the next request reuses `reply`.
    const std::int32_t device = reply.bindings[0].integer();
    std::int32_t printer = 0;
    // A failed request leaves `printer` at 0 and the device status decides alone; an answer under
    // another name ends the query.
    if (client_.GetOne(address, kHrPrinterStatus, reply) == 0) {
        if (!OidInSubtree(reply.bindings[0].oid, kHrPrinterStatus)) {
            return false;
        }
        printer = reply.bindings[0].integer();
    }
    const StatusMapping mapped = MapDeviceStatus(device, printer);
    status = mapped.status;
    return mapped.known;
}

// Returns true in every case, since silence and an answer under another name are turned into a
// status too.
bool DeviceQueries::QueryVendorStatus(std::string_view address, std::int32_t& status) {
    const std::string oid = VendorOid(kVendorStatusCode);
    SnmpMessage reply;
    if (client_.GetOne(address, oid, reply) != 0) {
        status = STATUS_POWER_OFF;
    } else if (!OidInSubtree(reply.bindings[0].oid, oid)) {
        status = STATUS_UNKNOWN;
    } else {
        const std::uint32_t code = reply.bindings[0].unsignedValue();
        // Power save is tested first because 40000 lies above the first error code and would
        // otherwise count as an error. So 15010 is ready, 15011 an error and 40000 power save.
        status = code == kVendorPowerSave   ? STATUS_POWER_SAVE
                 : code < kVendorFirstError ? STATUS_READY
                                            : STATUS_ERROR;
    }
    return true;
}

// `location` is written only when the result is true; on failure it keeps what the caller had in
// it.
bool DeviceQueries::QueryLocation(std::string_view address, FixedText<256>& location) {
    SnmpMessage reply;
    if (client_.GetOne(address, kSysLocation, reply) != 0 ||
        !OidInSubtree(reply.bindings[0].oid, kSysLocation)) {
        return false;
    }
    location = CText(reply.bindings[0].text());
    return true;
}

std::optional<FixedText<256>> DeviceQueries::QuerySerialNumber(std::string_view address) {
    SnmpMessage reply;
    const int status = client_.GetOne(address, kPrtGeneralSerialNumber, reply);
    // Keeps two cases apart: no value when no reply came or the name was too long to ask for, and
    // an empty text when the device answered without a usable serial number.
    if (status == kGetNoReply || status == kGetOidTooLong) {
        return std::nullopt;
    }
    const VarBindSlot& slot = reply.bindings[0];
    // The name must be equal, not just lie in the subtree, since exactly this variable was asked
    // for.
    if (status != kSnmpNoError || slot.type != kTagOctetString ||
        slot.oid.view() != kPrtGeneralSerialNumber) {
        return FixedText<256>();
    }
    // Some agents pad the field with blanks or NULs.
    std::string_view serial = CText(slot.text());
    // Blanks go from both ends. In "  AB12 " the first other character is at 2 and the last at 5,
    // so 5 - 2 + 1 = 4 characters stay. The last search cannot fail once the first has found
    // something.
    const std::size_t first = serial.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return FixedText<256>();
    }
    return FixedText<256>(serial.substr(first, serial.find_last_not_of(' ') - first + 1));
}

bool DeviceQueries::ColumnHasInteger(std::string_view address, std::string_view column,
                                     std::int32_t value) {
    // A match does not end the walk: like every walk but the vendor flag and
    // code, it reads its column to the end.
    bool found = false;
    client_.WalkColumn(address, column, [&](const VarBindSlot& slot) {
        // An earlier match is kept when later values differ, and the type is tested before the
        // integer is read.
        found = found || (slot.isInteger() && slot.integer() == value);
        return WalkStep::Continue;
    });
    return found;
}

// 0 covers a device that lists no such storage as well as one that gave no answer.
int DeviceQueries::QueryHardDisk(std::string_view address) {
    return ColumnHasInteger(address, kHrDiskStorageMedia, kStorageHardDisk) ? 1 : 0;
}

std::uint16_t DeviceQueries::QueryOptionBits(std::string_view address) {
    std::uint16_t bits = 0;
    client_.WalkColumn(address, VendorOid(kVendorOptionColumn), [&](const VarBindSlot& slot) {
        // Values 1 to 4 set bits 0 to 3, and the range test keeps other values out of the shift. A
        // column holding 1 and 3 gives 1 + 4 = 5; a repeated value changes nothing.
        if (slot.isInteger() && slot.integer() >= 1 && slot.integer() <= 4) {
            bits |= static_cast<std::uint16_t>(1u << (slot.integer() - 1));
        }
        return WalkStep::Continue;
    });
    return bits;
}

int DeviceQueries::QueryPdfInterpreter(std::string_view address) {
    return ColumnHasInteger(address, kPrtInterpreterLangFamily, kLangPdf) ? 1 : 0;
}

// Values of other types are passed over, and the first integer ends the walk. Without an integer
// the result stays empty, which the two flag queries below read differently.
std::optional<std::int32_t> DeviceQueries::FirstInteger(std::string_view address,
                                                        std::string_view column) {
    std::optional<std::int32_t> value;
    client_.WalkColumn(address, column, [&](const VarBindSlot& slot) {
        if (slot.isInteger()) {
            value = slot.integer();
            return WalkStep::Stop;
        }
        return WalkStep::Continue;
    });
    return value;
}

int DeviceQueries::QueryVendorFlag(std::string_view address) {
    // Presence is what counts: an integer 0 in the column still gives 1 here, whereas
    // QueryVendorFlagValue gives 0 both for that and for no integer at all.
    return FirstInteger(address, VendorOid(kVendorFeatureColumn)) ? 1 : 0;
}

std::int32_t DeviceQueries::QueryVendorFlagValue(std::string_view address) {
    return FirstInteger(address, VendorOid(kVendorFeatureColumn)).value_or(0);
}

std::uint32_t DeviceQueries::QueryVendorCode(std::string_view address) {
    std::uint32_t code = 0;
    // Takes the first octet string and reads its first four bytes with the lowest byte first: "AB"
    // is 0x41 and 0x42, which gives 0x4241 = 16961. Without an octet string the code stays 0, the
    // same as for an empty one.
    client_.WalkColumn(address, VendorOid(kVendorCodeColumn), [&](const VarBindSlot& slot) {
        if (slot.type != kTagOctetString) {
            return WalkStep::Continue;
        }
        // The value field is zero-filled, so a shorter string reads as zero-padded.
        code = static_cast<std::uint32_t>(slot.value[0]) |
               static_cast<std::uint32_t>(slot.value[1]) << 8 |
               static_cast<std::uint32_t>(slot.value[2]) << 16 |
               static_cast<std::uint32_t>(slot.value[3]) << 24;
        return WalkStep::Stop;
    });
    return code;
}

} // namespace tsr
