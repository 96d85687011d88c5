#pragma once
// SNMPv1 over UDP: one request to one agent, a request to many (broadcast),
// a single Get and a column walk. What the questions mean to a printer is
// DeviceQueries' business.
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

#include "platform/Ipv4.h"
#include "platform/PrivateProfile.h"
#include "snmp/SnmpCodec.h"
#include "snmp/SnmpCommunity.h"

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
// A column walk ends after this many rows even if the agent never leaves the column.
inline constexpr std::size_t kMaxWalkSteps = 1000;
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

// What an ExchangeMany collected.
struct ManyAnswers {
    std::size_t count = 0; // may exceed the room given: ask again with more
    // Destinations the request could not be sent to, once each.
    std::vector<Ipv4Address> unreached;
};

enum class WalkStep { Continue, Stop };

// True when `oid` is `root` or lies below it (dotted texts).
bool OidInSubtree(std::string_view oid, std::string_view root);

class SnmpClient {
public:
    explicit SnmpClient(SnmpSettings settings = {});

    const SnmpSettings& settings() const { return settings_; }
    void setTimeout(std::chrono::milliseconds timeout) { settings_.timeout = timeout; }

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

    // A Get of `oid` from `address`: 0 with a one-slot `reply`, kGetOidTooLong,
    // kGetNoReply, or the reply's non-zero error status.
    int GetOne(std::string_view address, std::string_view oid, SnmpMessage& reply);

    // GetNext through the column until the agent leaves it, fails, `test`
    // says Stop, or kMaxWalkSteps rows were seen. Returns the rows seen.
    std::size_t WalkColumn(std::string_view address, std::string_view column,
                           const std::function<WalkStep(const VarBindSlot&)>& test);

private:
    SnmpSettings settings_;
};

} // namespace tsr
