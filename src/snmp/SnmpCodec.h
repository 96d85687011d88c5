#pragma once
// SNMPv1 messages in BER, manager side only: GetRequest/GetNextRequest are
// built and encoded byte for byte in one fixed layout, and whatever comes
// back is decoded with every read checked against the end of the datagram.
//
// Two forms of a message:
//  - SnmpMessage: the caller-facing record with fixed-width value slots that
//    requests are filled in and replies are read from;
//  - SnmpPdu: the decoded form the encoder takes and the decoder yields.
//
// Value forms (slots and variables alike): INTEGER, Counter, Gauge and
// TimeTicks hold the 32-bit value little-endian in four bytes; OCTET STRING
// and IpAddress hold their octets; OBJECT IDENTIFIER holds its sub-identifiers
// as 32-bit little-endian numbers; every other type holds nothing.
//
// Every function is re-entrant; request ids come from a per-thread generator.

#include "platform/FixedText.h"
#include "platform/Ipv4.h"
#include "snmp/SnmpCommunity.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tsr {

inline constexpr std::size_t kMaxPacket = 1536;        // largest message built or datagram read
inline constexpr std::size_t kMaxSubIds = 128;         // sub-identifiers in one OID
inline constexpr std::size_t kOidTextSize = 256;       // OID text with its terminator
inline constexpr std::size_t kCommunitySize = 128;     // community text with its terminator
inline constexpr std::size_t kMaxReplyCommunity = 128; // octets accepted in a reply
inline constexpr std::size_t kSlotValueSize = 1539;

using Oid = std::vector<std::uint32_t>;

// ASN.1 tags of the PDUs and values that occur.
enum SnmpTag : std::uint8_t {
    kTagInteger = 0x02,
    kTagOctetString = 0x04,
    kTagNull = 0x05,
    kTagOid = 0x06,
    kTagSequence = 0x30,
    kTagIpAddress = 0x40,
    kTagCounter = 0x41,
    kTagGauge = 0x42,
    kTagTimeTicks = 0x43,
    kPduGetRequest = 0xA0,
    kPduGetNextRequest = 0xA1,
    kPduGetResponse = 0xA2,
    kPduTrap = 0xA4,
};

// SNMPv1 error status values that matter here.
inline constexpr std::int32_t kSnmpNoError = 0;
inline constexpr std::int32_t kSnmpNoSuchName = 2;

enum class SnmpError {
    None,
    Truncated,         // an element runs past the bytes that remain
    BadTag,            // high tag number form, or not the tag this place needs
    UnsupportedLength, // indefinite length (80) or a length of more than four bytes
    TooLong,           // integer, community, OID or value longer than allowed
    BadVersion,        // not SNMPv1
    BadContent,        // empty integer, unfinished or oversized sub-identifier, bad value form
    UnsupportedType,   // a variable type or PDU that cannot be encoded
    NoRoom,            // the message does not fit the caller's buffer
};

// The value's bytes behind valueLength are zero (a string reads as
// NUL-terminated, a short one as zero-padded). The codec keeps that when it
// fills or clears a slot, zeroing only what the old value used; whoever
// writes a value by hand writes only within the valueLength it sets.
struct VarBindSlot {
    FixedText<kOidTextSize> oid; // dotted decimal
    std::uint8_t type = 0;       // value tag; 0 on a request stands for NULL
    std::array<std::uint8_t, kSlotValueSize> value{};
    std::int32_t valueLength = 0;

    // INTEGER and the unsigned types: the value in the first four bytes.
    std::int32_t integer() const;
    std::uint32_t unsignedValue() const { return static_cast<std::uint32_t>(integer()); }
    // OCTET STRING and IpAddress: the octets.
    std::string_view text() const;
    bool isInteger() const { return type == kTagInteger; }
};

struct SnmpMessage {
    Ipv4Address peer{};       // reply: source of the datagram
    std::uint8_t pduType = 0; // request: GetRequest or GetNextRequest; reply: as received
    FixedText<kCommunitySize> community; // empty on a request: ReadCommunity supplies it
    std::int32_t errorStatus = 0;
    std::int32_t errorIndex = 0;
    std::vector<VarBindSlot> bindings; // request: all sent; reply: the capacity

    SnmpMessage() = default;
    explicit SnmpMessage(std::size_t slotCount) : bindings(slotCount) {}
};

struct SnmpVarBind {
    Oid name;
    std::uint8_t type = kTagNull;
    std::vector<std::uint8_t> value; // in the forms above
    std::int32_t valueLength = 0;    // bytes of `value`, or the declared length of a skipped type
};

struct SnmpTrapFields {
    Oid enterprise;
    Ipv4Address agentAddress{};
    std::int32_t genericTrap = 0;
    std::int32_t specificTrap = 0;
    std::uint32_t timeStamp = 0;
};

struct SnmpPdu {
    std::int32_t version = 0;
    Ipv4Address peer{};
    std::string community; // octets
    std::uint8_t type = kPduGetRequest;
    std::int32_t requestId = 0;
    std::int32_t errorStatus = 0;
    std::int32_t errorIndex = 0;
    SnmpTrapFields trap; // only for kPduTrap
    std::vector<SnmpVarBind> variables;
};

// Each run of decimal digits is one sub-identifier; any other character
// separates runs. Fails on more than kMaxSubIds runs or a run above 2^32-1.
bool OidFromText(std::string_view text, Oid& out);
// Dotted decimal; fails when the text with its terminator exceeds kOidTextSize.
bool OidToText(std::span<const std::uint32_t> oid, std::string& out);

// Request record -> PDU with a fresh request id (0..32767). An empty community
// comes from RunCommunity (the files are read once per run) and is written
// back into the record.
SnmpError BuildPdu(SnmpMessage& request, const CommunitySource& communitySource, SnmpPdu& out);

// Writes the message into `buffer` (pass kMaxPacket bytes) and sets `written`.
// Any PDU type but Trap; version 0 only.
SnmpError EncodePdu(const SnmpPdu& pdu, std::span<std::uint8_t> buffer, std::size_t& written);

// Replaces all of `out`; a PDU decoded into again reuses the room its
// variables already have.
SnmpError DecodeMessage(std::span<const std::uint8_t> bytes, const Ipv4Address& peer, SnmpPdu& out);

// Fills the record's slots in order; variables beyond its slot count are
// dropped and unused slots are cleared.
SnmpError PduToMessage(const SnmpPdu& pdu, SnmpMessage& out);

// Pseudo-random request id in 0..32767 from this thread's generator.
std::int32_t NextRequestId();

} // namespace tsr
