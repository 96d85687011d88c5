#pragma once
// The questions the program asks printers over SNMP, and the meaning given
// to each answer: discovery through the Host Resources and Printer MIBs,
// status, location, the installed options and the vendor's private values.
//
// A DeviceQueries owns the SnmpClient it asks through and follows its rules:
// made for a run of questions on one thread, every exchange blocks that
// thread until its answer or the time-out. Addresses are dotted texts. A
// printer that does not answer reads as "nothing there" (false, 0 or no
// devices); no question throws.

#include "platform/FixedText.h"
#include "platform/Ipv4.h"
#include "snmp/SnmpClient.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsr {

inline constexpr std::size_t kDiscoveryCapacity = 50;
// A unicast discovery ends at the host's own answer, so a few records do
// (more answers make it ask again with room for all, as a broadcast does).
// Hundreds of per-address searches run at once: 50 records each would cost
// 180 KB apiece.
inline constexpr std::size_t kAddressDiscoveryCapacity = 4;
// Discovery asks again with room for every answer counted, but never more
// than this: answers beyond it are lost rather than memory.
inline constexpr std::size_t kMaxDiscoveryAnswers = 2048;

struct DiscoveredDevice {
    FixedText<256> description; // hrDeviceDescr
    Ipv4Address address{};      // where the answer came from
};

struct Discovery {
    std::vector<DiscoveredDevice> devices;
    // Subnets the question could not be sent to: their devices are missing.
    std::vector<Ipv4Address> unreachedSubnets;
};

// The six device status codes with their text keys in section [Message].
std::string_view StatusTextKey(std::int32_t status);
// The status text through the caller's lookup of [Message] keys.
std::string StatusText(std::int32_t status,
                       const std::function<std::string(std::string_view key)>& messageText);

struct StatusMapping {
    std::int32_t status = 2;
    bool known = false; // false when hrDeviceStatus is outside 1..6
};
// hrDeviceStatus and hrPrinterStatus -> status code (also used for local queues).
StatusMapping MapDeviceStatus(std::int32_t deviceStatus, std::int32_t printerStatus);

class DeviceQueries {
public:
    explicit DeviceQueries(SnmpSettings settings = {});

    // The transport the questions go through.
    SnmpClient& client() { return client_; }

    Discovery DiscoverBroadcast();
    // Answers from other hosts are kept too (with their own address).
    std::vector<DiscoveredDevice> DiscoverAt(std::string_view address);

    // Status code into `status`; false when the device must be rejected.
    bool QueryStatus(std::string_view description, std::string_view address, std::int32_t& status);
    bool QueryLocation(std::string_view address, FixedText<256>& location);
    int QueryHardDisk(std::string_view address);
    std::uint16_t QueryOptionBits(std::string_view address);
    int QueryPdfInterpreter(std::string_view address);
    int QueryVendorFlag(std::string_view address);
    std::int32_t QueryVendorFlagValue(std::string_view address);
    std::uint32_t QueryVendorCode(std::string_view address);
    // prtGeneralSerialNumber of the first printer, without surrounding
    // blanks and cut to the width the program keeps: "" when the printer
    // reports none, nothing when it does not answer.
    std::optional<FixedText<256>> QuerySerialNumber(std::string_view address);

    // E.suffix, E being the vendor's private enterprise arc.
    std::string VendorOid(std::string_view suffix) const;

private:
    Discovery Discover(std::string_view host, bool requireNoError, std::size_t capacity);
    bool QueryStandardStatus(std::string_view address, std::int32_t& status);
    bool QueryVendorStatus(std::string_view address, std::int32_t& status);
    std::optional<std::int32_t> FirstInteger(std::string_view address, std::string_view column);
    bool ColumnHasInteger(std::string_view address, std::string_view column, std::int32_t value);

    SnmpClient client_;
};

} // namespace tsr
