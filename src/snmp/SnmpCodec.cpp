/*
 * Turns SNMPv1 messages into bytes and back, and converts between the slot-based SnmpMessage a
 * caller fills and the SnmpPdu that mirrors the wire. A request goes through BuildPdu, which draws
 * a request id and parses the OID texts, and then EncodePdu; a datagram goes through DecodeMessage
 * and then PduToMessage. Between the two sides values have one memory form: integers and OID
 * sub-identifiers are 32-bit little-endian, and octets are kept as they are. Writer and Reader
 * handle the tag and length framing, and the first error ends the work. PDUs and slots are meant
 * to be used again, so several routines overwrite old contents instead of starting from empty
 * ones.
 */
#include "snmp/SnmpCodec.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <random>

namespace tsr {
namespace {

// Lengths are written in at most two bytes.
constexpr std::size_t kMaxElementLength = 0xFFFF;
// A message up to its variable list: the four-byte message header, the
// version, the community (below 128 octets), the PDU header, three integers
// and the list's header.
constexpr std::size_t kMaxFrontSize = 4 + 3 + 2 + (kCommunitySize - 1) + 4 + 3 * 6 + 4;

// ---- value forms -------------------------------------------------------

std::uint32_t GetLe32(const std::uint8_t* p) {
    // Assembled byte by byte, so the result does not depend on the host's byte order or on the
    // alignment of `p`. The caller must have checked that four bytes are there.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void SetLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

bool IsUnsignedType(std::uint8_t type) {
    return type == kTagCounter || type == kTagGauge || type == kTagTimeTicks;
}

// One OID's sub-identifiers, kept on the stack while a message is read or written.
struct SubIds {
    // Only the first `size` entries are set; the rest stay uninitialised, so read through view().
    std::array<std::uint32_t, kMaxSubIds> ids;
    std::size_t size = 0;

    std::span<const std::uint32_t> view() const { return {ids.data(), size}; }
};

// The OID value form (32-bit little-endian sub-identifiers); false when it is not one.
bool SubIdsFromValue(std::span<const std::uint8_t> value, SubIds& out) {
    // Checked before anything is stored, because `ids` has a fixed size. Twelve bytes give three
    // sub-identifiers, ten bytes are refused, and an empty value is an OID without
    // sub-identifiers.
    if (value.size() % 4 != 0 || value.size() / 4 > kMaxSubIds) {
        return false;
    }
    out.size = value.size() / 4;
    for (std::size_t i = 0; i < out.size; ++i) {
        out.ids[i] = GetLe32(value.data() + 4 * i);
    }
    return true;
}

void SetOidValue(std::span<const std::uint32_t> ids, std::vector<std::uint8_t>& value) {
    value.resize(4 * ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SetLe32(value.data() + 4 * i, ids[i]);
    }
}

// ---- encoding ------------------------------------------------------------

std::size_t LengthSize(std::size_t length) {
    // Must agree with Writer::header, since EncodePdu computes its lengths from here before it
    // writes. The steps are 127 in one byte, 128 to 255 in two (0x81 and the length), and above
    // that three (0x82 and two length bytes).
    return length < 0x80 ? 1 : length <= 0xFF ? 2 : 3;
}

std::size_t ElementSize(std::size_t contentLength) {
    return 1 + LengthSize(contentLength) + contentLength;
}

// Two's complement, leading bytes dropped while the top nine bits of what remains agree.
std::size_t IntegerContentSize(std::uint32_t v) {
    std::size_t n = 4;
    while (n > 1) {
        // Nine bits, because dropping a byte keeps the value only if that byte repeats the sign
        // bit of the next one. For 128 the loop stops at two bytes (00 80), as 80 alone would read
        // back as -128; -128 itself shrinks to the single byte 80.
        const std::uint32_t top9 = (v >> (8 * n - 9)) & 0x1FF;
        if (top9 != 0 && top9 != 0x1FF) {
            break;
        }
        --n;
    }
    return n;
}

// The significant bytes, and a leading zero when the top bit of the first is set.
std::size_t UnsignedContentSize(std::uint32_t v) {
    std::size_t n = 4;
    while (n > 1 && (v >> (8 * (n - 1))) == 0) {
        --n;
    }
    // Without the extra byte a receiver would take the value for a negative one. 128 becomes 00
    // 80, and 0xFFFFFFFF needs five bytes, which is why Writer::number accepts n = 5.
    return ((v >> (8 * n - 1)) & 1) != 0 ? n + 1 : n;
}

std::size_t Base128Size(std::uint64_t v) {
    // Seven payload bits a byte, rounded up: 127 has 7 bits and takes one byte, 128 has 8 and
    // takes two. The `v | 1` gives zero a width of one bit, so that it still takes a byte.
    return (static_cast<std::size_t>(std::bit_width(v | 1)) + 6) / 7;
}

// The first two arcs share one value.
std::uint64_t FirstOidValue(std::span<const std::uint32_t> oid) {
    // 1.3 becomes 43. The arithmetic is in 64 bits because forty times a 32-bit arc can pass 32
    // bits. The caller must pass at least two sub-identifiers.
    return std::uint64_t{oid[0]} * 40 + oid[1];
}

std::size_t OidContentSize(std::span<const std::uint32_t> oid) {
    if (oid.size() < 2) { // written as 0.0
        return 1;
    }
    std::size_t n = Base128Size(FirstOidValue(oid));
    for (std::size_t i = 2; i < oid.size(); ++i) {
        n += Base128Size(oid[i]);
    }
    return n;
}

// Writes a message into the caller's buffer, or, made without one, only counts
// its bytes, so one routine both measures a message and writes it.
class Writer {
public:
    Writer() = default;
    explicit Writer(std::span<std::uint8_t> buffer)
        : out_(buffer.data()), room_(buffer.size()), counting_(false) {}

    std::size_t size() const { return size_; }
    // True when a write would have run past the buffer.
    bool overran() const { return overran_; }

    void bytes(std::span<const std::uint8_t> data) {
        std::uint8_t* p = reserve(data.size());
        if (p != nullptr && !data.empty()) {
            std::memcpy(p, data.data(), data.size());
        }
    }

    // The minimal form; false for lengths the message cannot carry.
    bool header(std::uint8_t tag, std::size_t length) {
        // The minimal form depends on the length: 100 is written as 64, 200 as 81 C8 and 300 as 82
        // 01 2C. Nothing has been written when this refuses.
        if (length > kMaxElementLength) {
            return false;
        }
        std::array<std::uint8_t, 4> h{tag};
        std::size_t n = 1;
        if (length > 0xFF) {
            h[n++] = 0x82;
            h[n++] = static_cast<std::uint8_t>(length >> 8);
        } else if (length >= 0x80) {
            h[n++] = 0x81;
        }
        h[n++] = static_cast<std::uint8_t>(length);
        bytes({h.data(), n});
        return true;
    }

    // SEQUENCE header in the fixed four-byte form the message and each variable
    // use; its length is set with setLongLength once the content is written.
    std::size_t longSequenceHeader() {
        // The position is returned instead of a pointer, so it means the same whether bytes are
        // stored or only counted. Because the header has a fixed size, the content behind it need
        // not move when its length becomes known.
        const std::size_t at = size_;
        bytes(std::array<std::uint8_t, 4>{kTagSequence, 0x82, 0, 0});
        return at;
    }

    bool setLongLength(std::size_t header, std::size_t length) {
        if (length > kMaxElementLength) {
            return false;
        }
        // `header` must come from longSequenceHeader. The patch is left out when the header itself
        // lies past the buffer; reserve has then already recorded the overrun.
        if (!counting_ && header + 4 <= room_) {
            out_[header + 2] = static_cast<std::uint8_t>(length >> 8);
            out_[header + 3] = static_cast<std::uint8_t>(length);
        }
        return true;
    }

    // `n` content bytes of `v`, big-endian; a fifth byte is a leading zero.
    void number(std::uint8_t tag, std::uint32_t v, std::size_t n) {
        header(tag, n);
        if (std::uint8_t* p = reserve(n)) {
            for (std::size_t i = n; i-- > 0;) {
                *p++ = i >= 4 ? 0 : static_cast<std::uint8_t>(v >> (8 * i));
            }
        }
    }

    void integer(std::int32_t value) {
        const auto v = static_cast<std::uint32_t>(value);
        number(kTagInteger, v, IntegerContentSize(v));
    }

    bool oid(std::span<const std::uint32_t> oid) {
        const std::size_t length = OidContentSize(oid);
        if (!header(kTagOid, length)) {
            return false;
        }
        // The length is counted by reserve even when it returns null, so a missing buffer or an
        // overrun is not an error here. The caller learns of the latter from overran().
        std::uint8_t* p = reserve(length);
        if (p == nullptr) {
            return true;
        }
        if (oid.size() < 2) {
            *p = 0;
            return true;
        }
        p = PutBase128(p, FirstOidValue(oid));
        for (std::size_t i = 2; i < oid.size(); ++i) {
            p = PutBase128(p, oid[i]);
        }
        return true;
    }

private:
    // Room for `n` bytes at the end: where to write them, or null when only
    // counting or when they do not fit.
    std::uint8_t* reserve(std::size_t n) {
        // `size_` grows even when the bytes do not fit, so after an overrun it still tells the
        // full size needed, and EncodePdu relies on that. Once past the room it never comes back,
        // so later writes are refused too and no smaller piece lands behind a gap.
        std::uint8_t* p = nullptr;
        if (!counting_) {
            if (size_ + n <= room_) {
                p = out_ + size_;
            } else {
                overran_ = true;
            }
        }
        size_ += n;
        return p;
    }

    static std::uint8_t* PutBase128(std::uint8_t* p, std::uint64_t v) {
        // The high groups come first, each with its top bit set to say that more follow; the last
        // has it clear. 300 gives 82 2C: 300 >> 7 is 2, with the mark 0x82, and the low seven bits
        // are 0x2C. It writes exactly Base128Size(v) bytes, the room oid() reserved.
        if (v >= 0x80) {
            for (std::size_t shift = 7 * (Base128Size(v) - 1); shift > 0; shift -= 7) {
                *p++ = static_cast<std::uint8_t>((v >> shift) | 0x80);
            }
        }
        *p++ = static_cast<std::uint8_t>(v & 0x7F);
        return p;
    }

    std::uint8_t* out_ = nullptr;
    std::size_t room_ = 0;
    std::size_t size_ = 0;
    bool counting_ = true;
    bool overran_ = false;
};

SnmpError WriteValue(Writer& w, const SnmpVarBind& var) {
    const auto& v = var.value;
    // Each case expects the memory form that DecodeValue produces, so a decoded value of these
    // types can be written again. Numbers need at least four bytes and use the first four; a null
    // ignores whatever value is there.
    switch (var.type) {
    case kTagNull:
        w.header(kTagNull, 0);
        return SnmpError::None;
    case kTagInteger:
        if (v.size() < 4) {
            return SnmpError::BadContent;
        }
        w.integer(static_cast<std::int32_t>(GetLe32(v.data())));
        return SnmpError::None;
    case kTagCounter:
    case kTagGauge:
    case kTagTimeTicks: {
        if (v.size() < 4) {
            return SnmpError::BadContent;
        }
        const std::uint32_t u = GetLe32(v.data());
        w.number(var.type, u, UnsignedContentSize(u));
        return SnmpError::None;
    }
    case kTagOctetString:
    case kTagIpAddress:
        if (!w.header(var.type, v.size())) {
            return SnmpError::TooLong;
        }
        w.bytes(v);
        return SnmpError::None;
    case kTagOid: {
        SubIds ids;
        if (!SubIdsFromValue(v, ids)) {
            return SnmpError::BadContent;
        }
        return w.oid(ids.view()) ? SnmpError::None : SnmpError::TooLong;
    }
    default:
        return SnmpError::UnsupportedType;
    }
}

SnmpError WriteVariable(Writer& w, const SnmpVarBind& var) {
    const std::size_t header = w.longSequenceHeader();
    // Taken behind the header, because the length to be patched in covers only the name and the
    // value.
    const std::size_t start = w.size();
    if (!w.oid(var.name)) {
        return SnmpError::TooLong;
    }
    if (const SnmpError e = WriteValue(w, var); e != SnmpError::None) {
        return e;
    }
    return w.setLongLength(header, w.size() - start) ? SnmpError::None : SnmpError::TooLong;
}

// ---- decoding ------------------------------------------------------------

// Reads elements one after another up to the end of the datagram. Constructed
// elements are entered by reading only their header, so their contents are
// read by the following calls.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : rest_(bytes) {}

    bool atEnd() const { return rest_.empty(); }

    SnmpError header(std::uint8_t& tag, std::size_t& length) {
        if (rest_.size() < 2) {
            return SnmpError::Truncated;
        }
        tag = rest_[0];
        // Low five bits all set announce a tag number that continues in further bytes, a form this
        // reader does not take.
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
            // The low bits tell how many length bytes follow, one to four here: 82 01 2C is 300.
            // 0x80, the indefinite form, has been refused above. Longer encodings than necessary
            // are accepted, so 81 05 reads as 5.
            const std::size_t count = first & 0x7F;
            if (rest_.size() < 2 + count) {
                return SnmpError::Truncated;
            }
            length = 0;
            for (std::size_t i = 0; i < count; ++i) {
                length = length << 8 | rest_[2 + i];
            }
            used += count;
        }
        rest_ = rest_.subspan(used);
        // Checked against what is left behind the header, so anyElement can cut `length` bytes off
        // without a further test.
        if (length > rest_.size()) {
            return SnmpError::Truncated;
        }
        return SnmpError::None;
    }

    SnmpError enter(std::uint8_t expectedTag) {
        std::uint8_t tag = 0;
        std::size_t length = 0;
        const SnmpError e = header(tag, length);
        if (e != SnmpError::None) {
            return e;
        }
        // A wrong tag is found only after the header has been consumed. There is no way back, so
        // callers must stop at the first error and not try another tag. The length is dropped: it
        // was checked against the datagram but does not bound the reads that follow.
        return tag == expectedTag ? SnmpError::None : SnmpError::BadTag;
    }

    SnmpError anyElement(std::uint8_t& tag, std::span<const std::uint8_t>& content) {
        std::size_t length = 0;
        const SnmpError e = header(tag, length);
        if (e != SnmpError::None) {
            return e;
        }
        // `content` points into the datagram and copies nothing, so it is good only while the
        // caller's bytes are.
        content = rest_.first(length);
        rest_ = rest_.subspan(length);
        return SnmpError::None;
    }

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

SnmpError DecodeInteger(std::span<const std::uint8_t> c, std::int32_t& out) {
    if (c.empty()) {
        return SnmpError::BadContent;
    }
    if (c.size() > 4) {
        return SnmpError::TooLong;
    }
    // Starting from all ones extends the sign of a short negative number: FF 7F ends as
    // 0xFFFFFF7F, which is -129. Starting from zero would make it 65407.
    std::uint32_t v = (c[0] & 0x80) != 0 ? 0xFFFFFFFFu : 0u;
    for (const std::uint8_t b : c) {
        v = v << 8 | b;
    }
    out = static_cast<std::int32_t>(v);
    return SnmpError::None;
}

SnmpError DecodeUnsigned(std::span<const std::uint8_t> c, std::uint32_t& out) {
    // Five bytes are accepted only with a leading zero, the form UnsignedContentSize gives to
    // values from 0x80000000 up. Four bytes with the top bit set are accepted as well: they pass
    // through DecodeInteger as a negative number, and the cast restores the same bits.
    if (c.size() == 5 && c[0] == 0) {
        c = c.subspan(1);
        out = static_cast<std::uint32_t>(c[0]) << 24 | static_cast<std::uint32_t>(c[1]) << 16 |
              static_cast<std::uint32_t>(c[2]) << 8 | c[3];
        return SnmpError::None;
    }
    std::int32_t v = 0;
    const SnmpError e = DecodeInteger(c, v);
    out = static_cast<std::uint32_t>(v);
    return e;
}

SnmpError DecodeOid(std::span<const std::uint8_t> c, SubIds& out) {
    out.size = 0;
    std::uint64_t value = 0;
    // True while the last byte seen promised another one. Content that ends so is cut short and
    // refused; empty content never sets it and gives an empty OID.
    bool open = false;
    for (const std::uint8_t b : c) {
        value = value << 7 | (b & 0x7F);
        open = true;
        // Tested at each byte, so `value` stays within 32 bits before the next shift and the
        // 64-bit variable cannot overflow, however many continuation bytes come.
        if (value > 0xFFFFFFFFu) {
            return SnmpError::BadContent;
        }
        if ((b & 0x80) != 0) {
            continue;
        }
        open = false;
        // The first value yields two sub-identifiers and the others one each, so the room is
        // tested before either kind is stored.
        if (out.size + (out.size == 0 ? 2 : 1) > kMaxSubIds) {
            return SnmpError::TooLong;
        }
        if (out.size != 0) {
            // Undoes FirstOidValue for the first value only. 2B is 43, hence 1.3; 88 37 is 8 * 128
            // + 55 = 1079, which is not below 80 and becomes 2.999.
            out.ids[out.size++] = static_cast<std::uint32_t>(value);
        } else if (value < 80) {
            out.ids[0] = static_cast<std::uint32_t>(value / 40);
            out.ids[1] = static_cast<std::uint32_t>(value % 40);
            out.size = 2;
        } else { // joint-iso-itu-t: the second arc takes the rest
            out.ids[0] = 2;
            out.ids[1] = static_cast<std::uint32_t>(value - 80);
            out.size = 2;
        }
        value = 0;
    }
    return open ? SnmpError::BadContent : SnmpError::None;
}

SnmpError DecodeOid(std::span<const std::uint8_t> c, Oid& out) {
    // Decoded on the stack first, so `out` keeps its old contents on failure and its storage can
    // be used again on success.
    SubIds ids;
    const SnmpError e = DecodeOid(c, ids);
    if (e == SnmpError::None) {
        out.assign(ids.ids.begin(), ids.ids.begin() + static_cast<std::ptrdiff_t>(ids.size));
    }
    return e;
}

// Stores the value into `var` over whatever it held.
SnmpError DecodeValue(std::uint8_t tag, std::span<const std::uint8_t> c, SnmpVarBind& var) {
    var.type = tag;
    // The wire length is kept only where the value's form does not change. Numbers end with 4 and
    // OIDs with four bytes per sub-identifier, while for other tags the value is emptied but this
    // length stays, so `valueLength` can be larger than `value`.
    var.valueLength = static_cast<std::int32_t>(c.size());
    if (tag == kTagInteger || IsUnsignedType(tag)) {
        std::uint32_t v = 0;
        std::int32_t i = 0;
        const SnmpError e = tag == kTagInteger ? DecodeInteger(c, i) : DecodeUnsigned(c, v);
        if (e != SnmpError::None) {
            return e;
        }
        var.value.resize(4);
        SetLe32(var.value.data(), tag == kTagInteger ? static_cast<std::uint32_t>(i) : v);
        var.valueLength = 4;
    } else if (tag == kTagOctetString || tag == kTagIpAddress) {
        var.value.assign(c.begin(), c.end());
    } else if (tag == kTagOid) {
        SubIds ids;
        const SnmpError e = DecodeOid(c, ids);
        if (e != SnmpError::None) {
            return e;
        }
        SetOidValue(ids.view(), var.value);
        var.valueLength = static_cast<std::int32_t>(var.value.size());
    } else {
        var.value.clear();
    }
    return SnmpError::None;
}

SnmpError DecodeTrapFields(Reader& r, SnmpTrapFields& trap) {
    std::span<const std::uint8_t> c;
    std::uint8_t tag = 0;
    // The fields must come in this order: enterprise, agent address, generic trap, specific trap,
    // time stamp. `c` is used again for each, so a field has to be decoded before the next one is
    // read; after an error the remaining steps are skipped and that first error is returned.
    SnmpError e = r.element(kTagOid, c);
    if (e == SnmpError::None) {
        e = DecodeOid(c, trap.enterprise);
    }
    if (e == SnmpError::None) {
        e = r.anyElement(tag, c);
    }
    if (e == SnmpError::None) {
        // The address may be tagged as an IpAddress or a plain octet string, but it must have
        // exactly four octets, which the copy below depends on.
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

// Elements from the reader's place to where they stop, as room to reserve.
std::size_t CountElements(Reader r) {
    // `r` is a copy, so counting does not move the caller's reader. It stops quietly at the first
    // malformed element, which the real decoding then reports.
    std::size_t n = 0;
    std::uint8_t tag = 0;
    std::span<const std::uint8_t> content;
    while (!r.atEnd() && r.anyElement(tag, content) == SnmpError::None) {
        ++n;
    }
    return n;
}

// Variables already in `out` are decoded over, so a PDU used for one datagram
// after another allocates only when a later one needs more room.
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
    // Version 1 of the protocol is sent as 0. The test comes before the community and the PDU are
    // read, so messages of later versions end here.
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
    e = r.header(out.type, pduLength);
    if (e != SnmpError::None) {
        return e;
    }
    if (out.type == kPduTrap) {
        e = DecodeTrapFields(r, out.trap);
    } else {
        // Outside traps these three integers have one layout, so any other PDU tag is accepted
        // here, and whether the type is the expected one is left to the caller.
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
    if (e == SnmpError::None && out.variables.empty()) {
        out.variables.reserve(CountElements(r));
    }
    std::size_t count = 0;
    while (e == SnmpError::None && !r.atEnd()) {
        // Elements left from an earlier datagram are overwritten first. With five held and two
        // received, entries 0 and 1 are decoded over and the resize below drops the other three,
        // which would otherwise look like part of this message.
        if (count == out.variables.size()) {
            out.variables.emplace_back();
        }
        SnmpVarBind& var = out.variables[count++];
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
    out.variables.resize(count);
    return e;
}

// An empty PDU that keeps the storage of its community and variables.
void ResetKeepingStorage(SnmpPdu& pdu) {
    // Both are moved out before the assignment, which would discard their storage, and are put
    // back after it. The community is emptied but the variables keep their old contents, so a
    // caller must overwrite them and resize the list, as BuildPdu and DecodeInto do.
    std::string community = std::move(pdu.community);
    std::vector<SnmpVarBind> variables = std::move(pdu.variables);
    pdu = SnmpPdu{};
    community.clear();
    pdu.community = std::move(community);
    pdu.variables = std::move(variables);
}

// ---- OID text ------------------------------------------------------------

bool ParseOidText(std::string_view text, SubIds& out) {
    out.size = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // Whatever is not a digit only separates numbers, so ".1.3.6" and "1.3.6" both give 1, 3,
        // 6, and a text without digits gives an empty OID and true.
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        std::uint64_t v = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
            // Tested after each digit, so a long run of digits cannot overflow `v`. On failure
            // `out` keeps the numbers read before: "1.3.4294967296" leaves 1.3.
            if (v > 0xFFFFFFFFu) {
                return false;
            }
        }
        if (out.size == kMaxSubIds) {
            return false;
        }
        out.ids[out.size++] = static_cast<std::uint32_t>(v);
    }
    return true;
}

// Dotted decimal, with room for one more sub-identifier past the limit.
struct OidText {
    std::array<char, kOidTextSize + 11> chars;
    std::size_t size = 0;

    std::string_view view() const { return {chars.data(), size}; }
};

// False when the text with its terminator exceeds kOidTextSize.
bool FormatOid(std::span<const std::uint32_t> oid, OidText& out) {
    char* const begin = out.chars.data();
    char* const end = begin + out.chars.size();
    char* p = begin;
    out.size = 0;
    for (std::size_t i = 0; i < oid.size(); ++i) {
        if (i > 0) {
            *p++ = '.';
        }
        // Most arcs are below 100.
        const std::uint32_t v = oid[i];
        if (v < 10) {
            *p++ = static_cast<char>('0' + v);
        } else if (v < 100) {
            *p++ = static_cast<char>('0' + v / 10);
            *p++ = static_cast<char>('0' + v % 10);
        } else {
            p = std::to_chars(p, end, v).ptr;
        }
        // Tested after writing, which is why the array has 11 characters more than the limit: a
        // dot and up to ten digits. `size` is still 0 on this path, so a failed OID shows as empty
        // text and not as a shortened one.
        if (static_cast<std::size_t>(p - begin) + 1 > kOidTextSize) {
            return false;
        }
    }
    out.size = static_cast<std::size_t>(p - begin);
    return true;
}

// A request slot as a variable, over whatever the variable held.
bool VariableFromSlot(const VarBindSlot& slot, SnmpVarBind& var) {
    // Type 0 marks a slot that only names an OID, as in a Get, and goes out as a null without a
    // value.
    var.type = slot.type == 0 ? std::uint8_t{kTagNull} : slot.type;
    var.value.clear();
    var.valueLength = 0;
    if (!OidFromText(slot.oid.view(), var.name)) {
        return false;
    }
    if (slot.type == 0) {
        return true;
    }
    // Compared before the copy, because the slot's length is a signed number set by the caller and
    // the range below is built from it.
    if (slot.valueLength < 0 || static_cast<std::size_t>(slot.valueLength) > slot.value.size()) {
        return false;
    }
    var.value.assign(slot.value.begin(), slot.value.begin() + slot.valueLength);
    var.valueLength = slot.valueLength;
    return true;
}

// Behind a slot's value length its bytes are zero (VarBindSlot), so a slot
// is cleared, or takes a shorter value, by zeroing only what the value it
// held may have used.
std::size_t UsedBytes(const VarBindSlot& slot) {
    return static_cast<std::size_t>(
        std::clamp<std::int32_t>(slot.valueLength, 0, static_cast<std::int32_t>(kSlotValueSize)));
}

void ClearSlot(VarBindSlot& slot) {
    slot.oid.clear();
    slot.type = 0;
    std::fill_n(slot.value.begin(), UsedBytes(slot), 0);
    slot.valueLength = 0;
}

} // namespace

std::int32_t VarBindSlot::integer() const {
    return static_cast<std::int32_t>(GetLe32(value.data()));
}

std::string_view VarBindSlot::text() const {
    // The view points into the slot, so it changes or dies with it. A negative length gives an
    // empty text.
    const auto n = static_cast<std::size_t>(std::clamp<std::int32_t>(valueLength, 0, kMaxPacket));
    return {reinterpret_cast<const char*>(value.data()), n};
}

bool OidFromText(std::string_view text, Oid& out) {
    SubIds ids;
    const bool ok = ParseOidText(text, ids);
    // Runs on failure too, so `out` then holds the sub-identifiers read before the one that
    // failed; go by the result and not by whether `out` is empty.
    out.assign(ids.ids.begin(), ids.ids.begin() + static_cast<std::ptrdiff_t>(ids.size));
    return ok;
}

bool OidToText(std::span<const std::uint32_t> oid, std::string& out) {
    OidText text;
    const bool ok = FormatOid(oid, text);
    out.assign(text.view());
    return ok;
}

std::int32_t NextRequestId() {
    // One generator per thread, so clients on different threads need no lock. The ids stay at or
    // below 32767, which fits two content bytes, and they can repeat.
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<std::int32_t>(0, 32767)(generator);
}

SnmpError BuildPdu(SnmpMessage& request, const CommunitySource& communitySource, SnmpPdu& out) {
    ResetKeepingStorage(out);
    // The community is stored in the request itself, so sending the same request again does not
    // ask the source a second time. The request id, in contrast, is drawn anew at each call.
    if (request.community.empty()) {
        request.community = RunCommunity(communitySource);
    }
    out.community = request.community.view();
    out.type = request.pduType;
    out.requestId = NextRequestId();
    out.variables.resize(request.bindings.size());
    for (std::size_t i = 0; i < request.bindings.size(); ++i) {
        if (!VariableFromSlot(request.bindings[i], out.variables[i])) {
            // Cuts off variables left from earlier use, so that the one that failed is the last in
            // the list.
            out.variables.resize(i + 1);
            return SnmpError::BadContent;
        }
    }
    return SnmpError::None;
}

SnmpError EncodePdu(const SnmpPdu& pdu, std::span<std::uint8_t> buffer, std::size_t& written) {
    written = 0;
    if (pdu.version != 0) {
        return SnmpError::BadVersion;
    }
    if (pdu.type == kPduTrap) {
        return SnmpError::UnsupportedType;
    }
    // Keeps the community's header at two bytes, as kMaxFrontSize assumes.
    if (pdu.community.size() >= kCommunitySize) {
        return SnmpError::TooLong;
    }
    // The variables are written once, behind room for the longest possible
    // front part; the front part, whose lengths they decide, is then written
    // just before them, and the message moved to the buffer's start.
    const std::size_t reserved = std::min(kMaxFrontSize, buffer.size());
    // In a buffer no larger than the front room this writer has no space at all, but it still
    // counts, so `listSize` is right either way.
    Writer list(buffer.subspan(reserved));
    for (const SnmpVarBind& var : pdu.variables) {
        if (const SnmpError e = WriteVariable(list, var); e != SnmpError::None) {
            return e;
        }
    }
    const std::size_t listSize = list.size();
    const auto integerSize = [](std::int32_t v) {
        return ElementSize(IntegerContentSize(static_cast<std::uint32_t>(v)));
    };
    const std::size_t pduSize = integerSize(pdu.requestId) + integerSize(pdu.errorStatus) +
                                integerSize(pdu.errorIndex) + ElementSize(listSize);
    // The 3 is the version, 02 01 00. The outer header is not in this sum; it always takes four
    // bytes and is added in `total`.
    const std::size_t messageSize = 3 + ElementSize(pdu.community.size()) + ElementSize(pduSize);
    if (listSize > kMaxElementLength || pduSize > kMaxElementLength ||
        messageSize > kMaxElementLength) {
        return SnmpError::TooLong;
    }
    const std::size_t total = 4 + messageSize;
    if (total > buffer.size()) {
        return SnmpError::NoRoom;
    }
    // With the community "public", request id 1000 and one null variable named 1.3.6.1.2.1.1.1.0,
    // the list has 16 bytes, the PDU 28 and the message 41. `total` is then 45 and the front part
    // 29, so with 162 bytes reserved it starts at 133 and ends where the list begins.
    const std::size_t frontSize = total - listSize;
    std::size_t start = reserved - std::min(frontSize, reserved);
    if (list.overran() || frontSize > reserved) {
        // The message fits, but not behind the reserved room: write the
        // variables again where they belong.
        start = 0;
        // Happens with small buffers: in 200 bytes a list of 60 overruns the 38 left behind a
        // reserve of 162, although 29 + 60 = 89 bytes fit. The results are not looked at, as the
        // same variables passed the first time.
        Writer again(buffer.subspan(frontSize));
        for (const SnmpVarBind& var : pdu.variables) {
            WriteVariable(again, var);
        }
    }

    Writer w(buffer.subspan(start, frontSize));
    w.setLongLength(w.longSequenceHeader(), messageSize);
    w.integer(0);
    w.header(kTagOctetString, pdu.community.size());
    w.bytes({reinterpret_cast<const std::uint8_t*>(pdu.community.data()), pdu.community.size()});
    w.header(pdu.type, pduSize);
    w.integer(pdu.requestId);
    w.integer(pdu.errorStatus);
    w.integer(pdu.errorIndex);
    w.header(kTagSequence, listSize);
    // The lengths in the headers were computed before anything was written, so a front part of
    // another size would leave a gap or cover the list. `written` is still 0 here.
    if (w.overran() || w.size() != frontSize) {
        return SnmpError::NoRoom;
    }
    if (start != 0) {
        // memmove, because the old and new places overlap when the message is longer than `start`.
        std::memmove(buffer.data(), buffer.data() + start, total);
    }
    written = total;
    return SnmpError::None;
}

SnmpError DecodeMessage(std::span<const std::uint8_t> bytes, const Ipv4Address& peer,
                        SnmpPdu& out) {
    ResetKeepingStorage(out);
    const SnmpError e = DecodeInto(bytes, out);
    if (e != SnmpError::None) {
        // A half-decoded message is not left behind: `out` becomes empty, and its kept storage is
        // given up.
        out = SnmpPdu{};
        return e;
    }
    out.peer = peer;
    return SnmpError::None;
}

SnmpError PduToMessage(const SnmpPdu& pdu, SnmpMessage& out) {
    out.peer = pdu.peer;
    out.pduType = pdu.type;
    // The community is cut at its first zero byte, and the search is bounded by its size.
    out.community =
        std::string_view(pdu.community.data(), strnlen(pdu.community.data(), pdu.community.size()));
    out.errorStatus = pdu.errorStatus;
    out.errorIndex = pdu.errorIndex;
    for (std::size_t i = 0; i < out.bindings.size(); ++i) {
        VarBindSlot& slot = out.bindings[i];
        // The number of slots is the caller's choice: slots without a variable are cleared, and
        // variables beyond the last slot are dropped without an error.
        if (i >= pdu.variables.size()) {
            ClearSlot(slot);
            continue;
        }
        const SnmpVarBind& var = pdu.variables[i];
        OidText oid;
        // Both lengths are tested because they can differ: for a tag DecodeValue does not know,
        // the value is empty while `valueLength` still holds the wire length. On failure the slots
        // before this one are already filled and those behind it keep their old contents.
        if (var.value.size() >= kMaxPacket ||
            var.valueLength >= static_cast<std::int32_t>(kMaxPacket) || !FormatOid(var.name, oid)) {
            ClearSlot(slot);
            return SnmpError::TooLong;
        }
        // The value, then zeros over what the old one used behind it.
        slot.oid = oid.view();
        slot.type = var.type;
        // Must be read before `valueLength` is replaced, as it tells how far the old value
        // reached. If that was 10 bytes and the new one has 4, bytes 4 to 9 are zeroed; a longer
        // new value leaves nothing to clear, and the range would run backwards.
        const std::size_t used = UsedBytes(slot);
        const auto end = std::copy(var.value.begin(), var.value.end(), slot.value.begin());
        const auto usedEnd = slot.value.begin() + static_cast<std::ptrdiff_t>(used);
        if (end < usedEnd) {
            std::fill(end, usedEnd, 0);
        }
        slot.valueLength = var.valueLength;
    }
    return SnmpError::None;
}

} // namespace tsr
