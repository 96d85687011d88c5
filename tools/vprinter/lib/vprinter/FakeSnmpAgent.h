#pragma once
// A small SNMPv1 agent that plays any number of devices, each on its own
// local IPv4 address, all on one UDP port. Each device answers Get and
// GetNext from an OID table with typed values and can be told to misbehave
// (stay silent, answer twice, answer as SNMPv2c, with another request id,
// from another address, walk in circles, or put an error status into every
// reply). A device
// with a broadcast address also answers requests sent there, from its own
// address, as a printer on that subnet would.
//
// Answers on its own thread from Start to Stop; every member is thread-safe.
// Knows no test framework: the virtual printer answers with it, and tests
// drive it directly for the finer misbehaviours.

#include "snmp/SnmpCodec.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tsr::test {

struct SnmpValue {
    std::uint8_t type = kTagNull;
    std::vector<std::uint8_t> bytes; // value forms of the codec

    static SnmpValue Integer(std::int32_t value);
    static SnmpValue Unsigned(std::uint8_t type, std::uint32_t value); // Counter, Gauge, TimeTicks
    static SnmpValue Text(std::string_view text);
    static SnmpValue ObjectId(std::string_view dotted);
    static SnmpValue Ip(const Ipv4Address& address);
    static SnmpValue Null() { return {}; }
};

enum class ReplyMode {
    Normal,
    Silent,         // never answers
    Twice,          // sends every reply two times
    WrongVersion,   // replies with version 1 (SNMPv2c)
    WrongRequestId, // replies with an id the manager did not use
    OtherAddress,   // replies from `otherAddress`
    ForgedThenReal, // first a reply with another request id, then the true one
    Circling,       // answers every GetNext with its first object (a walk never ends)
};

struct FakeSnmpDevice {
    std::string address;   // a local address: the device listens and answers there
    std::string broadcast; // optional: also answers requests sent to this address
    std::string community; // optional: requests with another community are ignored
    ReplyMode mode = ReplyMode::Normal;
    std::string otherAddress;     // the reply source in OtherAddress mode
    std::int32_t errorStatus = 0; // when not 0, put into every reply (the values stay)
    std::int32_t errorIndex = 0;
    std::chrono::milliseconds replyDelay{0}; // answers this much later (0: at once)
    std::map<Oid, SnmpValue> table;          // GetNext follows this order

    FakeSnmpDevice() = default;
    explicit FakeSnmpDevice(std::string addressText) : address(std::move(addressText)) {}
    FakeSnmpDevice& Set(std::string_view oid, SnmpValue value);
    FakeSnmpDevice& Remove(std::string_view oid);
};

struct ReceivedRequest {
    std::string from; // "address:port" of the manager
    bool viaBroadcast = false;
    SnmpPdu pdu;
};

class FakeSnmpAgent {
public:
    FakeSnmpAgent();
    ~FakeSnmpAgent();
    FakeSnmpAgent(const FakeSnmpAgent&) = delete;
    FakeSnmpAgent& operator=(const FakeSnmpAgent&) = delete;

    // Binds every address the devices name to one port and starts answering.
    // Port 0 picks a free port (again on a clash). False when an address
    // cannot be bound; `error` says which.
    bool Start(std::vector<FakeSnmpDevice> devices, std::uint16_t port = 0);
    void Stop();
    std::uint16_t port() const;
    const std::string& error() const;

    // Changes the device at `address` while the agent runs.
    void Change(std::string_view address, const std::function<void(FakeSnmpDevice&)>& change);
    // The well-formed requests that reached the device at `address`, in order.
    std::vector<ReceivedRequest> Requests(std::string_view address) const;
    std::size_t RequestCount(std::string_view address) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tsr::test
