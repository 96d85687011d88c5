#pragma once
// SNMPv1 over UDP, and the questions the program asks printers.
//
// An SnmpClient is made for a run of queries on one thread and carries the
// settings they share (agent port, time-out, community source, vendor
// number). Every exchange opens and closes its own socket, so clients on
// different threads never share anything; an exchange blocks its thread and
// cannot be interrupted.
//
// Replies are untrusted datagrams: only a well-formed GetResponse-shaped
// message carrying the request id that was sent counts as an answer, and
// ExchangeOne takes answers only from the address it asked. Anything else is
// dropped and the wait goes on until the time-out.

#include "snmp/SnmpCodec.h"
#include "snmp/SnmpCommunity.h"
#include "platform/Ipv4.h"
#include "platform/PrivateProfile.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tsr {

inline constexpr std::uint16_t kSnmpAgentPort = 161;
inline constexpr std::uint32_t kDefaultVendorEnterprise = 49721;
// As a host, a broadcast on every local subnet.
inline constexpr std::string_view kBroadcastHost = "255.255.255.255";
inline constexpr std::size_t kDiscoveryCapacity = 50;
// A unicast discovery ends at the host's own answer, so a few records do
// (more answers make it ask again with room for all, as a broadcast does).
// Hundreds of per-address searches run at once: 50 records each would cost
// 180 KB apiece.
inline constexpr std::size_t kAddressDiscoveryCapacity = 4;
// A column walk ends after this many rows even if the agent never leaves the column.
inline constexpr std::size_t kMaxWalkSteps = 1000;
// Discovery asks again with room for every answer counted, but never more
// than this: answers beyond it are lost rather than memory.
inline constexpr std::size_t kMaxDiscoveryAnswers = 2048;
// Sources remembered per destination of an ExchangeMany (see collectLimit).
inline constexpr std::size_t kMaxHeardSources = 4096;

// GetOne results besides 0 and the reply's error status.
inline constexpr int kGetOidTooLong = 7;
inline constexpr int kGetNoReply = 8;

struct SnmpSettings {
    CommunitySource community;
    std::uint16_t agentPort = kSnmpAgentPort;
    std::chrono::milliseconds timeout = std::chrono::seconds(3); // each wait for an answer
    // An ExchangeMany listens to one destination until a full time-out passes
    // without an answer from a source not heard before (a host repeating
    // itself buys no time), and never longer than this after sending.
    std::chrono::milliseconds collectLimit = std::chrono::seconds(100);
    std::uint32_t vendorEnterprise = kDefaultVendorEnterprise;
    // The subnet broadcast addresses an ExchangeMany walks; unset: LocalBroadcastList.
    std::function<std::vector<Ipv4Address>()> broadcastList;
};

// [SNMP] EnterpriseNumber and AgentPort of the setup file as the application
// read it (defaults when missing); `setupFile` is where it lies, the
// community source.
SnmpSettings LoadSnmpSettings(const ProfileContents& setup, const std::filesystem::path& setupFile);

// `count` zeroed records of `slotsPerRecord` zeroed slots each.
std::vector<SnmpMessage> NewMessages(std::size_t count, std::size_t slotsPerRecord);

struct DiscoveredDevice {
    FixedText<256> description; // hrDeviceDescr
    Ipv4Address address{};      // where the answer came from
};

// What an ExchangeMany collected.
struct ManyAnswers {
    std::size_t count = 0; // may exceed the room given: ask again with more
    // Destinations the request could not be sent to, once each.
    std::vector<Ipv4Address> unreached;
};

struct Discovery {
    std::vector<DiscoveredDevice> devices;
    // Subnets the question could not be sent to: their devices are missing.
    std::vector<Ipv4Address> unreachedSubnets;
};

enum class WalkStep { Continue, Stop };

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

// True when `oid` is `root` or lies below it (dotted texts).
bool OidInSubtree(std::string_view oid, std::string_view root);

class SnmpClient {
public:
    explicit SnmpClient(SnmpSettings settings = {});

    const SnmpSettings& settings() const { return settings_; }
    void setTimeout(std::chrono::milliseconds timeout) { settings_.timeout = timeout; }

    // ---- transport ----
    // Sends the request once to `host` (dotted address or host name) and
    // converts the first answer from that address into `reply`.
    bool ExchangeOne(std::string_view host, SnmpMessage& request, SnmpMessage& reply);

    // Sends the request and collects answers into `replies` in arrival order.
    // kBroadcastHost: one broadcast per local subnet (the limited broadcast
    // when there is none), each collecting until a full time-out passes
    // without a new source answering (see collectLimit). A dotted unicast
    // host: asked once per local subnet (at least once) until it answers. A
    // destination the request cannot be sent to is noted and passed over;
    // the answers of the others are kept. Nothing when the request cannot be
    // encoded or the host is no address.
    std::optional<ManyAnswers> ExchangeMany(std::string_view host, SnmpMessage& request,
                                            std::span<SnmpMessage> replies);

    // ---- device queries (addresses are dotted texts) ----
    Discovery DiscoverBroadcast();
    // Answers from other hosts are kept too (with their own address).
    std::vector<DiscoveredDevice> DiscoverAt(std::string_view address);

    // 0 with a one-slot `reply`, kGetOidTooLong, kGetNoReply, or the reply's
    // non-zero error status.
    int GetOne(std::string_view address, std::string_view oid, SnmpMessage& reply);

    // GetNext through the column until the agent leaves it, fails, `test`
    // says Stop, or kMaxWalkSteps rows were seen. Returns the rows seen.
    std::size_t WalkColumn(std::string_view address, std::string_view column,
                           const std::function<WalkStep(const VarBindSlot&)>& test);

    // Status code into `status`; false when the device must be rejected.
    bool QueryStatus(std::string_view description, std::string_view address, std::int32_t& status);
    bool QueryLocation(std::string_view address, FixedText<256>& location);
    int QueryHardDisk(std::string_view address);
    std::uint16_t QueryOptionBits(std::string_view address);
    int QueryPdfInterpreter(std::string_view address);
    int QueryVendorFlag(std::string_view address);
    std::int32_t QueryVendorFlagValue(std::string_view address);
    std::uint32_t QueryVendorCode(std::string_view address);

    // E.suffix, E being the vendor's private enterprise arc.
    std::string VendorOid(std::string_view suffix) const;

private:
    Discovery Discover(std::string_view host, bool requireNoError, std::size_t capacity);
    bool QueryStandardStatus(std::string_view address, std::int32_t& status);
    bool QueryVendorStatus(std::string_view address, std::int32_t& status);
    std::optional<std::int32_t> FirstInteger(std::string_view address, std::string_view column);
    bool ColumnHasInteger(std::string_view address, std::string_view column, std::int32_t value);

    SnmpSettings settings_;
};

} // namespace tsr
