/*
 * Translates SNMP version 1 messages between datagram bytes, the decoded SnmpPdu and the fixed
 * slots of SnmpMessage. A request goes through BuildPdu, which fills in community and request id,
 * and then EncodePdu; a reply goes through DecodeMessage and then PduToMessage. In between,
 * numbers and object identifiers are held in a variable's value as 32-bit words, least significant
 * byte first, and only the Append and Decode helpers know the wire form. Steps report an SnmpError
 * or false, and the first failure ends the work.
 */
#include "discovery/SnmpCodec.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace tsr {
namespace {

// ---- value forms -------------------------------------------------------

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Shifting instead of copying memory keeps the result the same on every host: 0x01020304 is
    // stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// Checks no length: the caller must have four readable bytes at `p`, which is why AppendValue
// tests the size first.
std::uint32_t GetLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool IsUnsignedType(std::uint8_t type) {
    return type == kTagCounter || type == kTagGauge || type == kTagTimeTicks;
}

// ---- encoding ------------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

// Picks the shortest length form: 100 becomes 64, 200 becomes 81 C8 and 300 becomes 82 01 2C
// (hex). Above 65535 it appends nothing and returns false.
bool AppendLength(Bytes& out, std::size_t length) {
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
    } else if (length <= 0xFF) {
        out.insert(out.end(), {0x81, static_cast<std::uint8_t>(length)});
    } else if (length <= 0xFFFF) {
        out.insert(out.end(), {0x82, static_cast<std::uint8_t>(length >> 8),
                               static_cast<std::uint8_t>(length)});
    } else {
        return false;
    }
    return true;
}

// SEQUENCE header in the fixed four-byte form the message and each variable use.
bool AppendLongSequenceHeader(Bytes& out, std::size_t length) {
    // The two length bytes are written even for small contents, so 5 becomes 82 00 05 and the
    // header is four bytes long whatever it encloses.
    if (length > 0xFFFF) {
        return false;
    }
    out.insert(out.end(), {kTagSequence, 0x82, static_cast<std::uint8_t>(length >> 8),
                           static_cast<std::uint8_t>(length)});
    return true;
}

// The tag is already in `out` when the length is refused, so after false the caller must drop the
// buffer, as EncodePdu does.
bool AppendElement(Bytes& out, std::uint8_t tag, std::span<const std::uint8_t> content) {
    out.push_back(tag);
    if (!AppendLength(out, content.size())) {
        return false;
    }
    out.insert(out.end(), content.begin(), content.end());
    return true;
}

// Writes the shortest two's complement form that keeps the sign: 127 takes one byte, 128 takes two
// (00 80) because 80 alone would read as -128, and -1 is the single byte FF.
void AppendInteger(Bytes& out, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    int n = 4;
    // Drop leading bytes while the top nine bits of what remains agree.
    while (n > 1) {
        // These are the leading byte and the top bit of the byte after it. Only when all nine are
        // equal can the leading byte go without changing the sign. The loop stops at n = 1, where
        // the shift count would be negative.
        const std::uint32_t top9 = (v >> (8 * n - 9)) & 0x1FF;
        if (top9 != 0 && top9 != 0x1FF) {
            break;
        }
        --n;
    }
    out.push_back(kTagInteger);
    out.push_back(static_cast<std::uint8_t>(n));
    for (int i = n - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// Used for values without a sign, which still must not look negative on the wire: 0x80 is written
// as 00 80, and 0xFFFFFFFF takes five bytes.
void AppendUnsigned(Bytes& out, std::uint8_t tag, std::uint32_t v) {
    Bytes content;
    for (int i = 3; i >= 0; --i) {
        const auto b = static_cast<std::uint8_t>(v >> (8 * i));
        // Skips leading zero bytes; `i > 0` keeps the last one, so the value 0 still has one
        // content byte.
        if (content.empty() && b == 0 && i > 0) {
            continue;
        }
        if (content.empty() && (b & 0x80) != 0) {
            content.push_back(0);
        }
        content.push_back(b);
    }
    // The content is five bytes at most, so the length always fits and the result need not be
    // looked at.
    AppendElement(out, tag, content);
}

// Splits the value into groups of seven bits, lowest first, and writes them in reverse with the
// top bit set on each but the last: 300 gives 82 2C. Ten groups are enough for 64 bits.
void AppendBase128(Bytes& out, std::uint64_t v) {
    std::uint8_t groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1) {
        out.push_back(groups[--n] | 0x80);
    }
    out.push_back(groups[0]);
}

// The first two sub-identifiers share one number, first * 40 + second, so 1.3 becomes 43. It is
// computed in 64 bits because the product can exceed 32. A name with fewer than two is written as
// a single zero byte, which DecodeOid reads back as 0.0.
bool AppendOid(Bytes& out, std::span<const std::uint32_t> oid) {
    Bytes content;
    if (oid.size() < 2) {
        content.push_back(0);
    } else {
        AppendBase128(content, std::uint64_t{oid[0]} * 40 + oid[1]);
        for (std::size_t i = 2; i < oid.size(); ++i) {
            AppendBase128(content, oid[i]);
        }
    }
    return AppendElement(out, kTagOid, content);
}

// Turns the stored form of a value back into its wire form, the reverse of DecodeValue for the
// types listed here. For a null the stored bytes are ignored.
SnmpError AppendValue(Bytes& out, const SnmpVarBind& var) {
    const auto& v = var.value;
    switch (var.type) {
    case kTagNull:
        out.insert(out.end(), {kTagNull, 0x00});
        return SnmpError::None;
    case kTagInteger:
        // GetLe32 reads four bytes unconditionally; bytes past the fourth are not used.
        if (v.size() < 4) {
            return SnmpError::BadContent;
        }
        AppendInteger(out, static_cast<std::int32_t>(GetLe32(v.data())));
        return SnmpError::None;
    case kTagCounter:
    case kTagGauge:
    case kTagTimeTicks:
        if (v.size() < 4) {
            return SnmpError::BadContent;
        }
        AppendUnsigned(out, var.type, GetLe32(v.data()));
        return SnmpError::None;
    case kTagOctetString:
    case kTagIpAddress:
        return AppendElement(out, var.type, v) ? SnmpError::None : SnmpError::TooLong;
    case kTagOid: {
        // Each sub-identifier takes four stored bytes, so a size that is not a multiple of four
        // cannot be a whole name.
        if (v.size() % 4 != 0 || v.size() / 4 > kMaxSubIds) {
            return SnmpError::BadContent;
        }
        Oid oid(v.size() / 4);
        for (std::size_t i = 0; i < oid.size(); ++i) {
            oid[i] = GetLe32(v.data() + 4 * i);
        }
        return AppendOid(out, oid) ? SnmpError::None : SnmpError::TooLong;
    }
    default:
        return SnmpError::UnsupportedType;
    }
}

// ---- decoding ------------------------------------------------------------

// Reads elements one after another up to the end of the datagram. Constructed
// elements are entered by reading only their header, so their contents are
// read by the following calls.
class Reader {
public:
    // Keeps only a view: the datagram must outlive the reader and the content spans it hands out.
    explicit Reader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

    bool atEnd() const { return rest_.empty(); }

    // Consumes tag and length and leaves the reader at the first content byte. On success `length`
    // is no more than what remains, which anyElement relies on when it takes the content.
    SnmpError header(std::uint8_t& tag, std::size_t& length) {
        if (rest_.size() < 2) {
            return SnmpError::Truncated;
        }
        tag = rest_[0];
        // Five set low bits announce a tag number that goes on in further bytes, a form not read
        // here.
        if ((tag & 0x1F) == 0x1F) {
            return SnmpError::BadTag;
        }
        std::size_t used = 2;
        const std::uint8_t first = rest_[1];
        if (first < 0x80) {
            length = first;
        } else if (first == 0x80 || first > 0x84) {
            return SnmpError::UnsupportedLength;
        } else {
            const std::size_t count = first & 0x7F;
            if (rest_.size() < 2 + count) {
                return SnmpError::Truncated;
            }
            length = 0;
            // The length bytes come most significant first: 82 01 2C gives 1 * 256 + 44 = 300.
            for (std::size_t i = 0; i < count; ++i) {
                length = length << 8 | rest_[2 + i];
            }
            used += count;
        }
        // The header has to be dropped before the comparison, so that the length is measured
        // against the content bytes alone.
        rest_ = rest_.subspan(used);
        if (length > rest_.size()) {
            return SnmpError::Truncated;
        }
        return SnmpError::None;
    }

    // Drops the element's length once header has checked that it fits, so nothing stops later
    // reads at the end of this element; they are bounded by the datagram.
    SnmpError enter(std::uint8_t expectedTag) {
        std::uint8_t tag = 0;
        std::size_t length = 0;
        const SnmpError e = header(tag, length);
        if (e != SnmpError::None) {
            return e;
        }
        return tag == expectedTag ? SnmpError::None : SnmpError::BadTag;
    }

    // Steps over the element as a whole and returns its content as a view, without entering nested
    // elements.
    SnmpError anyElement(std::uint8_t& tag, std::span<const std::uint8_t>& content) {
        std::size_t length = 0;
        const SnmpError e = header(tag, length);
        if (e != SnmpError::None) {
            return e;
        }
        content = rest_.first(length);
        rest_ = rest_.subspan(length);
        return SnmpError::None;
    }

    // The element is consumed even when its tag is the wrong one, so a caller cannot try again
    // with another tag.
    SnmpError element(std::uint8_t expectedTag, std::span<const std::uint8_t>& content) {
        std::uint8_t tag = 0;
        const SnmpError e = anyElement(tag, content);
        if (e != SnmpError::None) {
            return e;
        }
        return tag == expectedTag ? SnmpError::None : SnmpError::BadTag;
    }

private:
    std::span<const std::uint8_t> rest_;
};

// Accepts one to four bytes, most significant first. `out` is left unchanged on failure.
SnmpError DecodeInteger(std::span<const std::uint8_t> c, std::int32_t& out) {
    if (c.empty()) {
        return SnmpError::BadContent;
    }
    if (c.size() > 4) {
        return SnmpError::TooLong;
    }
    // Starting from all ones extends the sign of a short negative number: the single byte 80
    // becomes FFFFFF80, which is -128, while 00 80 becomes 128.
    std::uint32_t v = (c[0] & 0x80) != 0 ? 0xFFFFFFFFu : 0u;
    for (const std::uint8_t b : c) {
        v = v << 8 | b;
    }
    out = static_cast<std::int32_t>(v);
    return SnmpError::None;
}

SnmpError DecodeUnsigned(std::span<const std::uint8_t> c, std::uint32_t& out) {
    // Five bytes with a leading zero are how AppendUnsigned writes values from 0x80000000 up;
    // DecodeInteger would refuse them as too long.
    if (c.size() == 5 && c[0] == 0) {
        c = c.subspan(1);
        out = static_cast<std::uint32_t>(c[0]) << 24 | static_cast<std::uint32_t>(c[1]) << 16 |
              static_cast<std::uint32_t>(c[2]) << 8 | c[3];
        return SnmpError::None;
    }
    // Four bytes or fewer share the signed path and the bits are then taken as unsigned, so FF FF
    // FF FF without a leading zero also gives 4294967295.
    std::int32_t v = 0;
    const SnmpError e = DecodeInteger(c, v);
    out = static_cast<std::uint32_t>(v);
    return e;
}

// Collects seven bits per byte until one has its top bit clear. The bytes 2B 06 01 give 43, 6 and
// 1, and so the name 1.3.6.1. Empty content gives an empty name without an error; after a failure
// `out` may hold the part read so far.
SnmpError DecodeOid(std::span<const std::uint8_t> c, Oid& out) {
    out.clear();
    std::uint64_t value = 0;
    bool open = false;
    for (const std::uint8_t b : c) {
        value = value << 7 | (b & 0x7F);
        open = true;
        // Checked after each byte, so the 64-bit accumulator cannot overflow however many
        // continuation bytes follow.
        if (value > 0xFFFFFFFFu) {
            return SnmpError::BadContent;
        }
        if ((b & 0x80) != 0) {
            continue;
        }
        open = false;
        // The first number adds two sub-identifiers and each later one adds one, so the room
        // needed depends on whether the name is still empty.
        if (out.size() + (out.empty() ? 2 : 1) > kMaxSubIds) {
            return SnmpError::TooLong;
        }
        if (!out.empty()) {
            out.push_back(static_cast<std::uint32_t>(value));
        } else if (value < 80) {
            // Undoes first * 40 + second for first arcs 0 and 1: 43 gives 1 and 3.
            out.push_back(static_cast<std::uint32_t>(value / 40));
            out.push_back(static_cast<std::uint32_t>(value % 40));
        } else { // joint-iso-itu-t: the second arc takes the rest
            out.push_back(2);
            // For example 1079 gives 2.999, since 2 * 40 + 999 = 1079.
            out.push_back(static_cast<std::uint32_t>(value - 80));
        }
        value = 0;
    }
    // Still open means that the last byte promised a continuation that never came.
    return open ? SnmpError::BadContent : SnmpError::None;
}

// Brings a value into the stored form AppendValue and VarBindSlot::integer expect. A type without
// a branch here is no error: it keeps its tag and wire length, but its value stays empty.
SnmpError DecodeValue(std::uint8_t tag, std::span<const std::uint8_t> c, SnmpVarBind& var) {
    var.type = tag;
    var.valueLength = static_cast<std::int32_t>(c.size());
    var.value.clear();
    if (tag == kTagInteger || IsUnsignedType(tag)) {
        std::uint32_t v = 0;
        std::int32_t i = 0;
        const SnmpError e = tag == kTagInteger ? DecodeInteger(c, i) : DecodeUnsigned(c, v);
        if (e != SnmpError::None) {
            return e;
        }
        PutLe32(var.value, tag == kTagInteger ? static_cast<std::uint32_t>(i) : v);
        // Replaces the wire length, which may be one byte for a small number, by the length of the
        // stored form.
        var.valueLength = 4;
    } else if (tag == kTagOctetString || tag == kTagIpAddress) {
        var.value.assign(c.begin(), c.end());
    } else if (tag == kTagOid) {
        Oid oid;
        const SnmpError e = DecodeOid(c, oid);
        if (e != SnmpError::None) {
            return e;
        }
        for (const std::uint32_t s : oid) {
            PutLe32(var.value, s);
        }
        // Each sub-identifier now takes four bytes, so 1.3.6 has a length of 12 although it came
        // in two.
        var.valueLength = static_cast<std::int32_t>(var.value.size());
    }
    return SnmpError::None;
}

// Reads the fields that a trap has in place of request id and error fields. Their order is fixed
// by the format, and after a failure the remaining steps are skipped.
SnmpError DecodeTrapFields(Reader& r, SnmpTrapFields& trap) {
    std::span<const std::uint8_t> c;
    std::uint8_t tag = 0;
    SnmpError e = r.element(kTagOid, c);
    if (e == SnmpError::None) {
        e = DecodeOid(c, trap.enterprise);
    }
    if (e == SnmpError::None) {
        e = r.anyElement(tag, c);
    }
    if (e == SnmpError::None) {
        // The address may be tagged as a plain octet string as well, but it must have exactly four
        // bytes before it is copied.
        if ((tag != kTagIpAddress && tag != kTagOctetString) || c.size() != 4) {
            return SnmpError::BadContent;
        }
        std::copy(c.begin(), c.end(), trap.agentAddress.begin());
        e = r.element(kTagInteger, c);
    }
    if (e == SnmpError::None) {
        e = DecodeInteger(c, trap.genericTrap);
    }
    if (e == SnmpError::None) {
        e = r.element(kTagInteger, c);
    }
    if (e == SnmpError::None) {
        e = DecodeInteger(c, trap.specificTrap);
    }
    if (e == SnmpError::None) {
        e = r.element(kTagTimeTicks, c);
    }
    if (e == SnmpError::None) {
        e = DecodeUnsigned(c, trap.timeStamp);
    }
    return e;
}

// May leave `out` half filled on failure; DecodeMessage clears it then.
SnmpError DecodeInto(std::span<const std::uint8_t> bytes, SnmpPdu& out) {
    Reader r(bytes);
    std::span<const std::uint8_t> c;
    SnmpError e = r.enter(kTagSequence);
    if (e == SnmpError::None) {
        e = r.element(kTagInteger, c);
    }
    if (e == SnmpError::None) {
        e = DecodeInteger(c, out.version);
    }
    // Version 1 of the protocol is sent as the number 0.
    if (e == SnmpError::None && out.version != 0) {
        e = SnmpError::BadVersion;
    }
    if (e == SnmpError::None) {
        e = r.element(kTagOctetString, c);
    }
    if (e != SnmpError::None) {
        return e;
    }
    if (c.size() > kMaxReplyCommunity) {
        return SnmpError::TooLong;
    }
    out.community.assign(c.begin(), c.end());

    std::size_t pduLength = 0;
    // Read with header rather than enter because the tag is not known beforehand: it is the PDU
    // type, and it decides which fields follow.
    e = r.header(out.type, pduLength);
    if (e != SnmpError::None) {
        return e;
    }
    if (out.type == kPduTrap) {
        e = DecodeTrapFields(r, out.trap);
    } else {
        // The order of the list is the order on the wire.
        for (std::int32_t* field : {&out.requestId, &out.errorStatus, &out.errorIndex}) {
            if (e == SnmpError::None) {
                e = r.element(kTagInteger, c);
            }
            if (e == SnmpError::None) {
                e = DecodeInteger(c, *field);
            }
        }
    }
    if (e == SnmpError::None) {
        e = r.enter(kTagSequence);
    }
    // The list's own length is not the bound: variables run to the datagram's end.
    while (e == SnmpError::None && !r.atEnd()) {
        // Added before it is decoded, so a variable that fails is left incomplete at the end of
        // the list. The reference holds for this turn only, as the next emplace_back may move the
        // elements.
        SnmpVarBind& var = out.variables.emplace_back();
        std::uint8_t tag = 0;
        e = r.enter(kTagSequence);
        if (e == SnmpError::None) {
            e = r.element(kTagOid, c);
        }
        if (e == SnmpError::None) {
            e = DecodeOid(c, var.name);
        }
        if (e == SnmpError::None) {
            e = r.anyElement(tag, c);
        }
        if (e == SnmpError::None) {
            e = DecodeValue(tag, c, var);
        }
    }
    return e;
}

} // namespace

// The texts are literals, so the pointer stays valid. The question mark answers a value outside
// the enumeration.
const char* SnmpErrorName(SnmpError error) {
    switch (error) {
    case SnmpError::None:
        return "none";
    case SnmpError::Truncated:
        return "truncated";
    case SnmpError::BadTag:
        return "bad tag";
    case SnmpError::UnsupportedLength:
        return "unsupported length form";
    case SnmpError::TooLong:
        return "too long";
    case SnmpError::BadVersion:
        return "bad version";
    case SnmpError::BadContent:
        return "bad content";
    case SnmpError::UnsupportedType:
        return "unsupported type";
    case SnmpError::NoRoom:
        return "no room";
    }
    return "?";
}

// Does not look at the type: the result has a meaning only for values stored as a 32-bit word.
std::int32_t VarBindSlot::integer() const {
    return static_cast<std::int32_t>(GetLe32(value.data()));
}

// The length is clamped because it is a plain signed field: a negative one gives an empty text.
// The view points into the slot and ends with it.
std::string_view VarBindSlot::text() const {
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(valueLength, 0, kMaxPacket));
    return {reinterpret_cast<const char*>(value.data()), n};
}

// Takes each run of digits as one sub-identifier and everything else as a separator, so ".1.3.6"
// and "1.3.6" give the same name. Text without digits gives an empty name and true.
bool OidFromText(std::string_view text, Oid& out) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::uint64_t v = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
            // Testing after each digit stops a long run of digits before the 64-bit value could
            // wrap.
            if (v > 0xFFFFFFFFu) {
                return false;
            }
        }
        if (out.size() == kMaxSubIds) {
            return false;
        }
        out.push_back(static_cast<std::uint32_t>(v));
    }
    return true;
}

bool OidToText(std::span<const std::uint32_t> oid, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < oid.size(); ++i) {
        if (i > 0) {
            out += '.';
        }
        out += std::to_string(oid[i]);
        // The text must stay shorter than kOidTextSize. It is cleared on failure, so no cut name,
        // which would be a different valid one, gets out.
        if (out.size() + 1 > kOidTextSize) {
            out.clear();
            return false;
        }
    }
    return true;
}

// One generator per thread needs no lock. The ids run from 0 to 32767 and are random, so they can
// repeat.
std::int32_t NextRequestId() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<std::int32_t>(0, 32767)(generator);
}

SnmpError BuildPdu(SnmpMessage& request, const CommunitySource& communitySource, SnmpPdu& out) {
    out = SnmpPdu{};
    // The community read is also stored in the caller's message, so building from it again does
    // not go back to the files once one was found.
    if (request.community.empty()) {
        request.community = ReadCommunity(communitySource);
    }
    out.community = request.community.str();
    out.type = request.pduType;
    out.requestId = NextRequestId();
    // Every slot becomes a variable, in slot order.
    for (const VarBindSlot& slot : request.slots) {
        SnmpVarBind& var = out.variables.emplace_back();
        if (!OidFromText(slot.oid.view(), var.name)) {
            return SnmpError::BadContent;
        }
        // Type 0 marks a slot without a value; it goes out as a null, the way a request names what
        // it asks for.
        var.type = slot.type == 0 ? std::uint8_t{kTagNull} : slot.type;
        if (slot.type != 0) {
            // The negative case is tested first, because the cast would turn it into a huge
            // number; both tests protect the copy below.
            if (slot.valueLength < 0 ||
                static_cast<std::size_t>(slot.valueLength) > slot.value.size()) {
                return SnmpError::BadContent;
            }
            var.value.assign(slot.value.begin(), slot.value.begin() + slot.valueLength);
            var.valueLength = slot.valueLength;
        }
    }
    return SnmpError::None;
}

// Builds from the inside out, since each header needs the finished length of what it encloses.
// `written` stays 0 and the buffer untouched on any failure.
SnmpError EncodePdu(const SnmpPdu& pdu, std::span<std::uint8_t> buffer, std::size_t& written) {
    written = 0;
    if (pdu.version != 0) {
        return SnmpError::BadVersion;
    }
    if (pdu.type == kPduTrap) {
        return SnmpError::UnsupportedType;
    }
    if (pdu.community.size() >= kCommunitySize) {
        return SnmpError::TooLong;
    }
    Bytes list;
    for (const SnmpVarBind& var : pdu.variables) {
        Bytes body;
        if (!AppendOid(body, var.name)) {
            return SnmpError::TooLong;
        }
        if (const SnmpError e = AppendValue(body, var); e != SnmpError::None) {
            return e;
        }
        // The header goes in ahead of the variable's bytes, so the body has to be complete by now.
        if (!AppendLongSequenceHeader(list, body.size())) {
            return SnmpError::TooLong;
        }
        list.insert(list.end(), body.begin(), body.end());
    }
    Bytes pduContent;
    AppendInteger(pduContent, pdu.requestId);
    AppendInteger(pduContent, pdu.errorStatus);
    AppendInteger(pduContent, pdu.errorIndex);
    // The version field ready made: tag, length 1, value 0.
    Bytes message = {kTagInteger, 0x01, 0x00};
    const auto* community = reinterpret_cast<const std::uint8_t*>(pdu.community.data());
    // The order of these calls matters: the variable list must be inside the PDU content before
    // that is appended, and the community must precede the PDU.
    if (!AppendElement(pduContent, kTagSequence, list) ||
        !AppendElement(message, kTagOctetString, {community, pdu.community.size()}) ||
        !AppendElement(message, pdu.type, pduContent)) {
        return SnmpError::TooLong;
    }
    Bytes whole;
    if (!AppendLongSequenceHeader(whole, message.size())) {
        return SnmpError::TooLong;
    }
    // The outer header counts too: a message of 100 bytes needs a buffer of 104.
    if (whole.size() + message.size() > buffer.size()) {
        return SnmpError::NoRoom;
    }
    std::copy(whole.begin(), whole.end(), buffer.begin());
    std::copy(message.begin(), message.end(), buffer.begin() + whole.size());
    written = whole.size() + message.size();
    return SnmpError::None;
}

// Gives a complete PDU or an empty one, never a partial one. The sender is not part of the
// datagram, so the caller supplies it.
SnmpError DecodeMessage(std::span<const std::uint8_t> bytes, const Ipv4Address& peer,
                        SnmpPdu& out) {
    out = SnmpPdu{};
    const SnmpError e = DecodeInto(bytes, out);
    if (e != SnmpError::None) {
        out = SnmpPdu{};
        return e;
    }
    out.peer = peer;
    return SnmpError::None;
}

// Variables beyond the number of slots are dropped and slots without a variable are cleared. On
// TooLong the slots before the failing one are already filled.
SnmpError PduToMessage(const SnmpPdu& pdu, SnmpMessage& out) {
    out.peer = pdu.peer;
    out.pduType = pdu.type;
    // Ends the community at its first zero byte; passing the size keeps strnlen inside the string.
    out.community =
        std::string_view(pdu.community.data(), strnlen(pdu.community.data(), pdu.community.size()));
    out.errorStatus = pdu.errorStatus;
    out.errorIndex = pdu.errorIndex;
    std::string oidText;
    for (std::size_t i = 0; i < out.slots.size(); ++i) {
        VarBindSlot& slot = out.slots[i];
        // Cleared first, so that a reused message keeps nothing of its earlier contents, whether
        // or not a variable follows.
        slot = VarBindSlot{};
        if (i >= pdu.variables.size()) {
            continue;
        }
        const SnmpVarBind& var = pdu.variables[i];
        // Both are checked because they can differ: for a type DecodeValue does not store, the
        // length is kept while the value is empty.
        if (var.value.size() >= kMaxPacket ||
            var.valueLength >= static_cast<std::int32_t>(kMaxPacket)) {
            return SnmpError::TooLong;
        }
        if (!OidToText(var.name, oidText)) {
            return SnmpError::TooLong;
        }
        slot.oid = oidText;
        slot.type = var.type;
        std::copy(var.value.begin(), var.value.end(), slot.value.begin());
        slot.valueLength = var.valueLength;
    }
    return SnmpError::None;
}

} // namespace tsr
