/*
 * Checks the SNMPv1 codec, mostly against message bytes written out by hand, and the steps around
 * it. BuildPdu turns a request record into a PDU, EncodePdu writes it as a datagram, DecodeMessage
 * reads a datagram back and PduToMessage fills a record from the result. Input for the decoder
 * comes from the encoder, from literal bytes or from Tlv, Reply and ReplyWithValue, which can also
 * carry forms the encoder refuses. The last tests follow the lookup of the community through the
 * setup file, a companion file and the environment.
 */
#include "snmp/SnmpCodec.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace tsr {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes two hex digits per byte, so spaces may stand only between bytes. std::stoi throws on text
// that does not start with a hex digit.
Bytes Hex(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// EXPECT is used because ASSERT cannot return from a function that has a result. When encoding
// fails the count is 0 and the caller gets no bytes.
Bytes Encode(const SnmpPdu& pdu) {
    std::array<std::uint8_t, kMaxPacket> buf{};
    std::size_t n = 0;
    EXPECT_EQ(EncodePdu(pdu, buf, n), SnmpError::None);
    return Bytes(buf.begin(), buf.begin() + n);
}

SnmpVarBind Var(std::string_view oid, std::uint8_t type = kTagNull, Bytes value = {}) {
    SnmpVarBind v;
    EXPECT_TRUE(OidFromText(oid, v.name));
    v.type = type;
    // Has to come before the next line, which moves the bytes out of value.
    v.valueLength = static_cast<std::int32_t>(value.size());
    v.value = std::move(value);
    return v;
}

// Numbers lie in a PDU as four bytes, lowest first, whatever their length on the wire: 300 is 2C
// 01 00 00. An object identifier value is a run of such groups, one per sub-identifier.
Bytes Le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

SnmpPdu Request(std::int32_t id, std::vector<SnmpVarBind> vars,
                std::uint8_t type = kPduGetNextRequest) {
    SnmpPdu pdu;
    // These six letters make the community element 8 bytes long, and the fixed offsets such as 15,
    // 17 and 32 in the encoder tests count on that.
    pdu.community = "public";
    pdu.type = type;
    pdu.requestId = id;
    pdu.variables = std::move(vars);
    return pdu;
}

SnmpError Decode(const Bytes& bytes, SnmpPdu& out) {
    return DecodeMessage(bytes, Ipv4Address{10, 0, 0, 7}, out);
}

TEST(SnmpEncode, DiscoveryRequestMatchesTheReferenceBytes) {
    const Bytes bytes = Encode(Request(41, {Var("1.3.6.1.2.1.25.3.2.1.3"), Var("1.3.6.1.2.1.43")}));
    // The message and each variable have a four-byte header even for short content, while the PDU
    // and the list use the shortest length. From the inside out: variables of 18 and 14 bytes make
    // the list 32 (20); three integers, the list's header and the list make 43 (2B); version,
    // community and the whole PDU make 56 (38).
    const Bytes expected = Cat({
        Hex("30 82 00 38 02 01 00 04 06"),
        Bytes{'p', 'u', 'b', 'l', 'i', 'c'},
        Hex("A1 2B 02 01 29 02 01 00 02 01 00 30 20"),
        Hex("30 82 00 0E 06 0A 2B 06 01 02 01 19 03 02 01 03 05 00"),
        Hex("30 82 00 0A 06 06 2B 06 01 02 01 2B 05 00"),
    });
    EXPECT_EQ(bytes, expected);
}

TEST(SnmpEncode, IntegersUseTheShortestTwosComplement) {
    // A leading byte is kept only where the sign would otherwise change: 128 needs 00 80, since 80
    // alone reads as -128, and -129 needs FF 7F. 8388608 is 80 00 00 in three bytes and takes a
    // fourth for the same reason.
    const struct {
        std::int32_t value;
        const char* bytes;
    } cases[] = {
        {0, "02 01 00"},
        {41, "02 01 29"},
        {127, "02 01 7F"},
        {128, "02 02 00 80"},
        {300, "02 02 01 2C"},
        {-1, "02 01 FF"},
        {-128, "02 01 80"},
        {-129, "02 02 FF 7F"},
        {32767, "02 02 7F FF"},
        {8388608, "02 04 00 80 00 00"},
        {INT_MAX, "02 04 7F FF FF FF"},
        {INT_MIN, "02 04 80 00 00 00"},
    };
    for (const auto& c : cases) {
        // The request id is the first integer in the PDU, so it serves as the carrier for the
        // value under test.
        const Bytes bytes = Encode(Request(c.value, {}));
        // version (3) + community (8) after the 4-byte message header, then PDU tag and length.
        const Bytes expected = Hex(c.bytes);
        ASSERT_GE(bytes.size(), 17 + expected.size());
        EXPECT_EQ(
            Bytes(bytes.begin() + 17, bytes.begin() + 17 + static_cast<long>(expected.size())),
            expected)
            << c.value;
        // Errors and the value of an INTEGER variable use the same form.
        SnmpPdu reply =
            Request(1, {Var("1.3", kTagInteger, Le32(static_cast<std::uint32_t>(c.value)))},
                    kPduGetResponse);
        SnmpPdu decoded;
        ASSERT_EQ(Decode(Encode(reply), decoded), SnmpError::None);
        EXPECT_EQ(decoded.variables.at(0).value, Le32(static_cast<std::uint32_t>(c.value)));
    }
}

TEST(SnmpEncode, UnsignedTypesGetALeadingZeroWhenTheTopBitIsSet) {
    // 0xFFFFFFFF takes five bytes, as it would read as negative without the 00 in front;
    // 0x01000000 has its top bit clear and takes four.
    const struct {
        std::uint32_t value;
        const char* bytes;
    } cases[] = {{0, "43 01 00"},
                 {127, "43 01 7F"},
                 {128, "43 02 00 80"},
                 {0xFFFFFFFF, "43 05 00 FF FF FF FF"},
                 {0x01000000, "43 04 01 00 00 00"}};
    for (const auto& c : cases) {
        const Bytes bytes =
            Encode(Request(0, {Var("1.3", kTagTimeTicks, Le32(c.value))}, kPduGetResponse));
        const Bytes tail = Hex(c.bytes);
        // The value is the last element of the message, so comparing from the back needs no
        // offset.
        EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), bytes.rbegin())) << c.value;
    }
}

TEST(SnmpEncode, VariablesAlwaysUseTheFourByteHeaderAndLengthsAreMinimal) {
    // 12 bytes of name, 3 of value header, 185 of text: 200 bytes of content.
    const std::string text(185, 'x');
    SnmpPdu pdu = Request(
        1, {Var("1.3.6.1.2.1.25.3.2.1.3", kTagOctetString, Bytes(text.begin(), text.end()))},
        kPduGetResponse);
    // The variable's 200 bytes and its 4-byte header make a list of 204 (CC); the list's own
    // header of 3 and the integers' 9 bring the PDU to 216 (D8). Both lengths lie between 128 and
    // 255 and so take the form 81 and one byte.
    Bytes bytes = Encode(pdu);
    // message 4, version 3, community 8, PDU A2 82 00 D7, three integers 9, list 30 81 CC.
    EXPECT_EQ(Bytes(bytes.begin() + 15, bytes.begin() + 19), Hex("A2 81 D8 02"));
    EXPECT_EQ(Bytes(bytes.begin() + 27, bytes.begin() + 34), Hex("30 81 CC 30 82 00 C8"));
    EXPECT_EQ(Bytes(bytes.begin() + 34, bytes.begin() + 36), Hex("06 0A"));
    EXPECT_EQ(Bytes(bytes.begin() + 46, bytes.begin() + 49), Hex("04 81 B9"));

    // 256 and more: 82 and two bytes.
    pdu.variables[0].value.assign(300, 'y');
    // valueLength still says 185 here; the expected total shows that the encoder goes by the size
    // of value. 12 + 4 + 300 make 316, the headers of variable and list add 4 each and the
    // integers 9, which gives 333 or 01 4D.
    bytes = Encode(pdu);
    EXPECT_EQ(Bytes(bytes.begin() + 15, bytes.begin() + 19), Hex("A2 82 01 4D"));
}

TEST(SnmpEncode, OidsPackTheFirstArcsAndUseBase128) {
    // The first two arcs share one byte, 40 * 1 + 3 = 43 (2B). The others go out in groups of
    // seven bits, with the top bit set on all but the last: 405 is 3 * 128 + 21, hence 83 15. A
    // name of fewer than two arcs is written as a single zero byte.
    const struct {
        const char* oid;
        const char* bytes;
    } cases[] = {
        {"1.3.6.1.4.1.405", "06 07 2B 06 01 04 01 83 15"},
        {"1.3.127.128.16383.16384", "06 09 2B 7F 81 00 FF 7F 81 80 00"},
        {"1.3.4294967295", "06 06 2B 8F FF FF FF 7F"},
        {"1", "06 01 00"},
        {"", "06 01 00"},
    };
    for (const auto& c : cases) {
        const Bytes bytes = Encode(Request(0, {Var(c.oid)}));
        const Bytes name = Hex(c.bytes);
        // 32 is the message header 4, version 3, community 8, PDU header 2, integers 9, list
        // header 2 and variable header 4.
        ASSERT_GE(bytes.size(), 32 + name.size());
        EXPECT_EQ(Bytes(bytes.begin() + 32, bytes.begin() + 32 + static_cast<long>(name.size())),
                  name)
            << c.oid;
    }
}

TEST(SnmpEncode, RefusesWhatItCannotWrite) {
    std::array<std::uint8_t, kMaxPacket> buf{};
    // Starts at 1 so that the check for 0 proves that a failed call resets the count.
    std::size_t n = 1;
    SnmpPdu pdu = Request(1, {Var("1.3.6", 0x44, Bytes{1})});
    EXPECT_EQ(EncodePdu(pdu, buf, n), SnmpError::UnsupportedType);
    EXPECT_EQ(n, 0u);

    pdu = Request(1, {Var("1.3.6", kTagOctetString, Bytes(1600, 'a'))});
    EXPECT_EQ(EncodePdu(pdu, buf, n), SnmpError::NoRoom);

    pdu = Request(1, {Var("1.3.6")});
    pdu.community.assign(128, 'c');
    EXPECT_EQ(EncodePdu(pdu, buf, n), SnmpError::TooLong);
    pdu.community.assign(127, 'c');
    EXPECT_EQ(EncodePdu(pdu, buf, n), SnmpError::None);

    std::array<std::uint8_t, 10> small{};
    EXPECT_EQ(EncodePdu(pdu, small, n), SnmpError::NoRoom);
}

TEST(SnmpEncode, FillsABufferOfExactlyTheMessagesSize) {
    const SnmpPdu pdu =
        Request(300, {Var("1.3.6.1.2.1.25.3.2.1.3"),
                      Var("1.3.6.1.4.1.49721.2", kTagOctetString, Bytes(200, 'x'))});
    const Bytes whole = Encode(pdu);
    // Filled with 0xEE so that a byte left unwritten would show up in the comparison. The call
    // also proves that encoding needs no spare room.
    Bytes exact(whole.size(), 0xEE);
    std::size_t n = 0;
    ASSERT_EQ(EncodePdu(pdu, exact, n), SnmpError::None);
    EXPECT_EQ(n, whole.size());
    EXPECT_EQ(exact, whole);

    Bytes oneShort(whole.size() - 1);
    EXPECT_EQ(EncodePdu(pdu, oneShort, n), SnmpError::NoRoom);
    EXPECT_EQ(n, 0u);
}

TEST(SnmpDecode, ReadsEveryValueTypeOfAReply) {
    SnmpPdu reply = Request(-5, {}, kPduGetResponse);
    reply.community = "another";
    reply.errorStatus = 2;
    reply.errorIndex = 1;
    // Values at awkward edges: 70000 needs three base-128 bytes, -2 has a sign, and the counter
    // 0x80000000 takes a leading zero on the wire.
    reply.variables = {
        Var("1.3.6.1.2.1.25.3.2.1.3.1", kTagOctetString, Bytes{'Z', 'R', '5', '2', '0'}),
        Var("1.3.6.1.2.1.1.2.0", kTagOid, Cat({Le32(1), Le32(3), Le32(6), Le32(70000)})),
        Var("1.3.6.1.2.1.25.3.2.1.5.1", kTagInteger, Le32(static_cast<std::uint32_t>(-2))),
        Var("1.3.6.1.2.1.4.20.1.1", kTagIpAddress, Bytes{192, 168, 1, 20}),
        Var("1.3.6.1.2.1.2.2.1.10.1", kTagCounter, Le32(0x80000000)),
        Var("1.3.6.1.2.1.43.5.1", kTagNull),
    };
    SnmpPdu decoded;
    ASSERT_EQ(Decode(Encode(reply), decoded), SnmpError::None);
    EXPECT_EQ(decoded.peer, (Ipv4Address{10, 0, 0, 7}));
    EXPECT_EQ(decoded.community, "another");
    EXPECT_EQ(decoded.type, kPduGetResponse);
    EXPECT_EQ(decoded.requestId, -5);
    EXPECT_EQ(decoded.errorStatus, 2);
    EXPECT_EQ(decoded.errorIndex, 1);
    ASSERT_EQ(decoded.variables.size(), reply.variables.size());
    for (std::size_t i = 0; i < reply.variables.size(); ++i) {
        EXPECT_EQ(decoded.variables[i].name, reply.variables[i].name) << i;
        EXPECT_EQ(decoded.variables[i].type, reply.variables[i].type) << i;
        EXPECT_EQ(decoded.variables[i].value, reply.variables[i].value) << i;
        // valueLength counts the stored bytes, not those on the wire: 4 for the integer, 16 for
        // the identifier of four sub-identifiers, 0 for NULL.
        EXPECT_EQ(decoded.variables[i].valueLength, reply.variables[i].valueLength) << i;
    }
}

// One element with its length in the shortest form.
Bytes Tlv(std::uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    const std::size_t n = content.size();
    // Content of 127 bytes gets the length 7F, 128 gets 81 80 and 256 gets 82 01 00. Two length
    // bytes reach to 65535.
    if (n >= 256) {
        out.insert(out.end(),
                   {0x82, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    } else if (n >= 128) {
        out.insert(out.end(), {0x81, static_cast<std::uint8_t>(n)});
    } else {
        out.push_back(static_cast<std::uint8_t>(n));
    }
    return Cat({out, content});
}

// A GetResponse with request id 1 whose variable list holds `variables`.
Bytes Reply(const Bytes& community, const Bytes& variables) {
    return Tlv(0x30,
               Cat({Hex("02 01 00"), Tlv(0x04, community),
                    Tlv(0xA2, Cat({Hex("02 01 01 02 01 00 02 01 00"), Tlv(0x30, variables)}))}));
}

// A reply with one variable, 1.3.6, whose value element is `value`.
Bytes ReplyWithValue(const Bytes& value) {
    return Reply({'c'}, Tlv(0x30, Cat({Hex("06 02 2B 06"), value})));
}

TEST(SnmpDecode, ValueFormsAndLimits) {
    // An INTEGER may have at most four bytes, so a fifth is refused even with a leading zero.
    // Unsigned types may have five if the first is 00; with 01 in front the value would pass 32
    // bits. A single FF is filled up with ones, so 43 01 FF becomes 0xFFFFFFFF. In identifiers 86
    // 00 is 6 * 128 = 768, and 78 is 120, split as 2 * 40 + 40, since a first arc of 2 takes
    // everything from 80 up.
    const struct {
        const char* value;
        SnmpError error;
        Bytes stored;
        std::int32_t length;
    } cases[] = {
        {"02 01 FF", SnmpError::None, Le32(0xFFFFFFFF), 4},
        {"02 02 00 80", SnmpError::None, Le32(128), 4},
        {"02 04 80 00 00 00", SnmpError::None, Le32(0x80000000), 4},
        {"02 05 00 80 00 00 00", SnmpError::TooLong, {}, 0},
        {"02 00", SnmpError::BadContent, {}, 0},
        {"42 05 00 FF FF FF FF", SnmpError::None, Le32(0xFFFFFFFF), 4},
        {"41 05 01 00 00 00 00", SnmpError::TooLong, {}, 0},
        {"43 01 FF", SnmpError::None, Le32(0xFFFFFFFF), 4},
        {"04 00", SnmpError::None, {}, 0},
        {"05 00", SnmpError::None, {}, 0},
        {"44 03 01 02 03", SnmpError::None, {}, 3}, // Opaque: skipped, length kept
        {"80 00", SnmpError::None, {}, 0},          // exception tag
        {"06 03 2B 86 00", SnmpError::None, Cat({Le32(1), Le32(3), Le32(768)}), 12},
        {"06 02 2B 86", SnmpError::BadContent, {}, 0},             // unfinished sub-identifier
        {"06 06 2B 90 80 80 80 00", SnmpError::BadContent, {}, 0}, // above 32 bits
        {"06 01 78", SnmpError::None, Cat({Le32(2), Le32(40)}), 8},
    };
    for (const auto& c : cases) {
        SnmpPdu pdu;
        ASSERT_EQ(Decode(ReplyWithValue(Hex(c.value)), pdu), c.error) << c.value;
        if (c.error == SnmpError::None) {
            ASSERT_EQ(pdu.variables.size(), 1u);
            EXPECT_EQ(pdu.variables[0].value, c.stored) << c.value;
            EXPECT_EQ(pdu.variables[0].valueLength, c.length) << c.value;
        } else {
            EXPECT_TRUE(pdu.variables.empty()) << "partial results are discarded";
        }
    }
}

TEST(SnmpDecode, RefusesBrokenMessages) {
    const Bytes good = ReplyWithValue(Hex("02 01 05"));
    SnmpPdu pdu;
    ASSERT_EQ(Decode(good, pdu), SnmpError::None);

    // Puts the given bytes in the place of one byte of the valid message; the lengths around it
    // stay as they were.
    const auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes b = good;
        b.erase(b.begin() + static_cast<long>(at));
        b.insert(b.begin() + static_cast<long>(at), bytes);
        return b;
    };
    // In the valid message of 30 bytes the version number is at 4, the community tag at 5, the
    // list tag at 19, the variable tag at 21 and the name tag at 23. Everything before the changed
    // byte stays readable, so the error comes from the spot named. 7F claims 127 bytes where 28
    // follow.
    const struct {
        const char* what;
        Bytes bytes;
        SnmpError error;
    } cases[] = {
        {"SNMPv2c version", with(4, {0x01}), SnmpError::BadVersion},
        {"not a sequence", with(0, {0x31}), SnmpError::BadTag},
        {"high tag number form", with(0, {0x3F}), SnmpError::BadTag},
        {"indefinite length", with(1, {0x80}), SnmpError::UnsupportedLength},
        {"five length bytes", with(1, {0x85}), SnmpError::UnsupportedLength},
        {"length past the end", with(1, {0x7F}), SnmpError::Truncated},
        {"version not an integer", with(2, {0x04}), SnmpError::BadTag},
        {"community not a string", with(5, {0x02}), SnmpError::BadTag},
        {"variable list not a sequence", with(19, {0x31}), SnmpError::BadTag},
        {"variable not a sequence", with(21, {0x04}), SnmpError::BadTag},
        {"name not an OID", with(23, {0x04}), SnmpError::BadTag},
        {"cut inside a variable", Bytes(good.begin(), good.end() - 1), SnmpError::Truncated},
        {"empty", {}, SnmpError::Truncated},
        {"one byte", {0x30}, SnmpError::Truncated},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Decode(c.bytes, pdu), c.error) << c.what;
    }
}

TEST(SnmpDecode, AcceptsLongLengthFormsUpToFourBytes) {
    Bytes b = ReplyWithValue(Hex("04 84 00 00 00 05 68 65 6C 6C 6F"));
    SnmpPdu pdu;
    ASSERT_EQ(Decode(b, pdu), SnmpError::None);
    EXPECT_EQ(pdu.variables.at(0).value, (Bytes{'h', 'e', 'l', 'l', 'o'}));
}

TEST(SnmpDecode, CommunityOf128OctetsIsTheLimit) {
    SnmpPdu pdu;
    // An empty variable list is valid too, so only the community decides the outcome. 128 octets
    // are accepted here, though EncodePdu stops at 127.
    EXPECT_EQ(Decode(Reply(Bytes(128, 'c'), {}), pdu), SnmpError::None);
    EXPECT_EQ(pdu.community.size(), 128u);
    EXPECT_EQ(Decode(Reply(Bytes(129, 'c'), {}), pdu), SnmpError::TooLong);
}

TEST(SnmpDecode, OidsOfMoreThan128SubIdentifiersAreRefused) {
    // 2B carries two arcs; each further 01 one more.
    const auto reply = [](std::size_t subIds) {
        // subIds must be at least 2. 128 of them make 127 content bytes and 129 make 128, where
        // Tlv changes to the longer length form.
        const Bytes oid = Tlv(0x06, Cat({Hex("2B"), Bytes(subIds - 2, 0x01)}));
        return Reply({}, Tlv(0x30, Cat({oid, Hex("05 00")})));
    };
    SnmpPdu pdu;
    ASSERT_EQ(Decode(reply(128), pdu), SnmpError::None);
    EXPECT_EQ(pdu.variables.at(0).name.size(), 128u);
    EXPECT_EQ(Decode(reply(129), pdu), SnmpError::TooLong);
}

TEST(SnmpDecode, ReadsVariablesToTheEndOfTheDatagramAndTraps) {
    // The list claims no content; the variable behind it is read all the same.
    Bytes b =
        Hex("30 1A 02 01 00 04 00 A2 13 02 01 07 02 01 00 02 01 00 30 00 30 06 06 01 2B 02 01 09");
    SnmpPdu pdu;
    ASSERT_EQ(Decode(b, pdu), SnmpError::None);
    ASSERT_EQ(pdu.variables.size(), 1u);
    EXPECT_EQ(pdu.requestId, 7);
    EXPECT_EQ(pdu.variables[0].value, Le32(9));

    b = Hex(
        "30 2B 02 01 00 04 00 A4 24 06 06 2B 06 01 04 01 03 40 04 0A 00 00 01 02 01 06 02 01 11 "
        "43 05 00 80 00 00 01 30 00 30 05 06 01 2B 05 00");
    // A trap has no request id or error fields; enterprise, agent address, two trap numbers and
    // the time stamp stand in their place. The byte 11 is 17, and 80 00 00 01 has 00 in front to
    // stay unsigned. The list is again empty, with its variable behind it.
    ASSERT_EQ(Decode(b, pdu), SnmpError::None);
    EXPECT_EQ(pdu.type, kPduTrap);
    EXPECT_EQ(pdu.trap.enterprise, (Oid{1, 3, 6, 1, 4, 1, 3}));
    EXPECT_EQ(pdu.trap.agentAddress, (Ipv4Address{10, 0, 0, 1}));
    EXPECT_EQ(pdu.trap.genericTrap, 6);
    EXPECT_EQ(pdu.trap.specificTrap, 17);
    EXPECT_EQ(pdu.trap.timeStamp, 0x80000001u);
    EXPECT_EQ(pdu.variables.size(), 1u);
}

// Compares field by field so that a failure points to the field. A field added to SnmpPdu has to
// be added here too, or leftovers in it go unseen. The ASSERT on the sizes returns before the loop
// could index past the shorter list.
void ExpectSamePdu(const SnmpPdu& a, const SnmpPdu& b, const std::string& what) {
    EXPECT_EQ(a.version, b.version) << what;
    EXPECT_EQ(a.peer, b.peer) << what;
    EXPECT_EQ(a.community, b.community) << what;
    EXPECT_EQ(a.type, b.type) << what;
    EXPECT_EQ(a.requestId, b.requestId) << what;
    EXPECT_EQ(a.errorStatus, b.errorStatus) << what;
    EXPECT_EQ(a.errorIndex, b.errorIndex) << what;
    EXPECT_EQ(a.trap.enterprise, b.trap.enterprise) << what;
    EXPECT_EQ(a.trap.agentAddress, b.trap.agentAddress) << what;
    EXPECT_EQ(a.trap.genericTrap, b.trap.genericTrap) << what;
    EXPECT_EQ(a.trap.specificTrap, b.trap.specificTrap) << what;
    EXPECT_EQ(a.trap.timeStamp, b.trap.timeStamp) << what;
    ASSERT_EQ(a.variables.size(), b.variables.size()) << what;
    for (std::size_t i = 0; i < a.variables.size(); ++i) {
        EXPECT_EQ(a.variables[i].name, b.variables[i].name) << what << " " << i;
        EXPECT_EQ(a.variables[i].type, b.variables[i].type) << what << " " << i;
        EXPECT_EQ(a.variables[i].value, b.variables[i].value) << what << " " << i;
        EXPECT_EQ(a.variables[i].valueLength, b.variables[i].valueLength) << what << " " << i;
    }
}

TEST(SnmpDecode, APduDecodedAgainKeepsNothingOfTheMessageBefore) {
    SnmpPdu big = Request(-7, {}, kPduGetResponse);
    big.errorStatus = 2;
    big.errorIndex = 3;
    big.variables = {
        Var("1.3.6.1.2.1.25.3.2.1.3.1", kTagOctetString, Bytes(40, 'd')),
        Var("1.3.6.1.2.1.1.2.0", kTagOid, Cat({Le32(1), Le32(3), Le32(6), Le32(70000)})),
        Var("1.3.6.1.2.1.25.3.2.1.5.1", kTagInteger, Le32(2)),
    };
    const struct {
        const char* what;
        Bytes bytes;
    } messages[] = {
        {"three variables", Encode(big)},
        {"one NULL", ReplyWithValue(Hex("05 00"))},
        {"one counter", ReplyWithValue(Hex("41 05 00 FF FF FF FF"))},
        {"no variables", Reply(Bytes(20, 'c'), {})},
        {"trap", Hex("30 2B 02 01 00 04 00 A4 24 06 06 2B 06 01 04 01 03 40 04 0A 00 00 01 02 01 "
                     "06 02 01 11 43 05 00 80 00 00 01 30 00 30 05 06 01 2B 05 00")},
        {"broken", ReplyWithValue(Hex("06 02 2B 86"))},
    };
    // Runs all 36 ordered pairs, a message after itself included. Order matters: a short message
    // after a long one shows leftovers that the reverse would hide.
    for (const auto& first : messages) {
        for (const auto& second : messages) {
            SnmpPdu reused;
            SnmpPdu fresh;
            // The result is ignored because the first message may be the broken one; a PDU must be
            // reusable after a failed decode as well.
            Decode(first.bytes, reused);
            const SnmpError e = Decode(second.bytes, reused);
            EXPECT_EQ(e, Decode(second.bytes, fresh));
            ExpectSamePdu(reused, fresh, std::string(first.what) + ", then " + second.what);
        }
    }
}

TEST(SnmpConvert, FillsSlotsUpToTheRecordsCapacity) {
    SnmpPdu pdu = Request(3,
                          {Var("1.3.6.1.2.1.1.5.0", kTagOctetString, Bytes{'a', 'b'}),
                           Var("1.3.6.1.2.1.1.6.0", kTagInteger, Le32(7)),
                           Var("1.3.6.1.2.1.1.7.0", kTagInteger, Le32(8))},
                          kPduGetResponse);
    pdu.peer = {192, 168, 0, 9};
    pdu.errorStatus = 5;
    // Two slots for three variables: the third is dropped without an error.
    SnmpMessage msg(2);
    ASSERT_EQ(PduToMessage(pdu, msg), SnmpError::None);
    EXPECT_EQ(msg.peer, pdu.peer);
    EXPECT_EQ(msg.pduType, kPduGetResponse);
    EXPECT_EQ(msg.community, "public");
    EXPECT_EQ(msg.errorStatus, 5);
    EXPECT_EQ(msg.bindings[0].oid, "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(msg.bindings[0].text(), "ab");
    EXPECT_EQ(msg.bindings[0].value[2], 0);
    EXPECT_EQ(msg.bindings[1].integer(), 7);

    // A shorter reply into the same record leaves no stale slot behind.
    pdu.variables.resize(1);
    ASSERT_EQ(PduToMessage(pdu, msg), SnmpError::None);
    EXPECT_TRUE(msg.bindings[1].oid.empty());
    EXPECT_EQ(msg.bindings[1].valueLength, 0);
}

TEST(SnmpConvert, AShorterValueLeavesZerosBehindIt) {
    SnmpPdu pdu =
        Request(3, {Var("1.3.6.1.2.1.1.5.0", kTagOctetString, Bytes(300, 'v'))}, kPduGetResponse);
    SnmpMessage msg(1);
    ASSERT_EQ(PduToMessage(pdu, msg), SnmpError::None);
    pdu.variables[0] = Var("1.3.6.1.2.1.1.5.0", kTagOctetString, Bytes{'a', 'b'});
    ASSERT_EQ(PduToMessage(pdu, msg), SnmpError::None);
    EXPECT_EQ(msg.bindings[0].text(), "ab");
    EXPECT_TRUE(std::all_of(msg.bindings[0].value.begin() + 2, msg.bindings[0].value.end(),
                            [](std::uint8_t b) { return b == 0; }));

    // A value that cannot be taken clears its slot.
    pdu.variables[0].valueLength = 1536;
    // Only valueLength was raised; value still has two bytes. The claimed length alone must lead
    // to the refusal, and the slot comes back empty, not with the old "ab".
    EXPECT_EQ(PduToMessage(pdu, msg), SnmpError::TooLong);
    EXPECT_TRUE(msg.bindings[0].oid.empty());
    EXPECT_EQ(msg.bindings[0].value[0], 0);
}

TEST(SnmpConvert, ValuesOf1536BytesMakeTheReplyUnusable) {
    SnmpPdu pdu =
        Request(3, {Var("1.3.6.1.2.1.1.5.0", kTagOctetString, Bytes(1535, 'v'))}, kPduGetResponse);
    SnmpMessage msg(1);
    // 1535 bytes leave room for the closing zero at offset 1535; one byte more is refused, not
    // cut.
    ASSERT_EQ(PduToMessage(pdu, msg), SnmpError::None);
    EXPECT_EQ(msg.bindings[0].valueLength, 1535);
    EXPECT_EQ(msg.bindings[0].text(), std::string(1535, 'v'));
    EXPECT_EQ(msg.bindings[0].value[1535], 0);

    pdu.variables[0].value.push_back('v');
    pdu.variables[0].valueLength = 1536;
    EXPECT_EQ(PduToMessage(pdu, msg), SnmpError::TooLong);
}

TEST(SnmpOidText, ParsesRunsOfDigitsAndLimitsTheSize) {
    Oid oid;
    // Dots, the space and the letter only separate runs of digits, and empty runs count for
    // nothing, so "6..1 x42" gives 6, 1, 42.
    ASSERT_TRUE(OidFromText(".1.3.6..1 x42", oid));
    EXPECT_EQ(oid, (Oid{1, 3, 6, 1, 42}));
    // 4294967296 is 2 to the power of 32, one more than a sub-identifier can hold.
    EXPECT_FALSE(OidFromText("1.3.4294967296", oid));
    std::string text;
    for (int i = 0; i < 128; ++i) {
        text += "1.";
    }
    ASSERT_TRUE(OidFromText(text, oid));
    EXPECT_FALSE(OidFromText(text + "1", oid));

    std::string out;
    ASSERT_TRUE(OidToText(Oid{1, 3, 4294967295u}, out));
    EXPECT_EQ(out, "1.3.4294967295");
    // 25 sub-ids of 10 digits make 274 characters: too long for the 256-byte field.
    EXPECT_FALSE(OidToText(Oid(25, 4000000000u), out));
    EXPECT_TRUE(OidToText(Oid(23, 4000000000u), out)); // 252 characters
}

TEST(SnmpBuild, FillsTheCommunityOnceAndSendsNulls) {
    test::TempDir dir;
    const CommunitySource source{dir.write("TSR.ini", "[SNMP]\nDefaultCommunity=fromini\n"),
                                 dir.path()};
    // The record's empty community makes BuildPdu look it up in the source and write the result
    // back into the record.
    SnmpMessage request(2);
    request.pduType = kPduGetNextRequest;
    request.bindings[0].oid = "1.3.6.1.2.1.25.3.2.1.3";
    request.bindings[1].oid = "1.3.6.1.2.1.1.6.0";
    request.bindings[1].type = kTagInteger;
    request.bindings[1].valueLength = 4;
    request.bindings[1].value[0] = 9;
    SnmpPdu pdu;
    ASSERT_EQ(BuildPdu(request, source, pdu), SnmpError::None);
    EXPECT_EQ(pdu.community, "fromini");
    EXPECT_EQ(request.community, "fromini");
    EXPECT_EQ(pdu.type, kPduGetNextRequest);
    // BuildPdu chooses the id, so only its range can be checked; 32767 still fits two bytes on the
    // wire.
    EXPECT_GE(pdu.requestId, 0);
    EXPECT_LE(pdu.requestId, 32767);
    ASSERT_EQ(pdu.variables.size(), 2u);
    EXPECT_EQ(pdu.variables[0].type, kTagNull);
    EXPECT_TRUE(pdu.variables[0].value.empty());
    EXPECT_EQ(pdu.variables[1].value, Le32(9));

    // The record now carries the community; the setup file is not read again.
    std::filesystem::remove(source.setupFile);
    ASSERT_EQ(BuildPdu(request, source, pdu), SnmpError::None);
    EXPECT_EQ(pdu.community, "fromini");

    // This length does not match the slot's content. Copying by it could read past the buffer, so
    // it has to be refused.
    request.bindings[0].valueLength = 5000;
    request.bindings[0].type = kTagOctetString;
    EXPECT_EQ(BuildPdu(request, source, pdu), SnmpError::BadContent);
}

TEST(SnmpBuild, LooksTheCommunityUpOncePerRun) {
    test::TempDir dir;
    // The result is kept per source while the process runs. A test that needs other content
    // therefore needs a path of its own.
    const CommunitySource source{dir.write("TSR.ini", "[SNMP]\nDefaultCommunity=first\n"),
                                 dir.path()};
    SnmpPdu pdu;
    SnmpMessage request(1);
    request.bindings[0].oid = "1.3.6.1.2.1.1.5.0";
    ASSERT_EQ(BuildPdu(request, source, pdu), SnmpError::None);
    EXPECT_EQ(pdu.community, "first");

    // A new record from the same source: the files are not read again.
    dir.write("TSR.ini", "[SNMP]\nDefaultCommunity=second\n");
    SnmpMessage next(1);
    next.bindings[0].oid = "1.3.6.1.2.1.1.6.0";
    ASSERT_EQ(BuildPdu(next, source, pdu), SnmpError::None);
    EXPECT_EQ(pdu.community, "first");
    EXPECT_EQ(ReadCommunity(source), "second") << "the uncached lookup still reads the file";

    test::TempDir other;
    const CommunitySource otherSource{other.write("TSR.ini", "[SNMP]\nDefaultCommunity=other\n"),
                                      other.path()};
    SnmpMessage third(1);
    ASSERT_EQ(BuildPdu(third, otherSource, pdu), SnmpError::None);
    EXPECT_EQ(pdu.community, "other");
}

TEST(SnmpBuild, APduBuiltAgainKeepsNothingOfItsDecodedReply) {
    SnmpPdu pdu;
    ASSERT_EQ(Decode(Encode(Request(5,
                                    {Var("1.3.6.1.2.1.1.5.0", kTagOctetString, Bytes(30, 'n')),
                                     Var("1.3.6.1.2.1.1.6.0", kTagInteger, Le32(9))},
                                    kPduGetResponse)),
                     pdu),
              SnmpError::None);
    SnmpMessage request(1);
    request.pduType = kPduGetRequest;
    request.community = "public";
    request.bindings[0].oid = "1.3.6.1.2.1.25.3.2.1.3.1";
    ASSERT_EQ(BuildPdu(request, {}, pdu), SnmpError::None);
    SnmpPdu fresh;
    ASSERT_EQ(BuildPdu(request, {}, fresh), SnmpError::None);
    // The two builds may draw different ids, so the id is levelled before the rest is compared.
    fresh.requestId = pdu.requestId;
    ExpectSamePdu(pdu, fresh, "built over a reply");
}

class CommunityTest : public ::testing::Test {
protected:
    std::filesystem::path Companion(std::string_view content) {
        return dir.write("home/Corvane/Corvane-LUX/Lanshare/Lanshare.ini", content);
    }
    CommunitySource Source() const { return {setup, dir / "home"}; }

    test::TempDir dir;
    // Declared after dir, since its initializer writes into it. The Company key is what sends the
    // lookup to the companion file.
    std::filesystem::path setup = dir.write("TSR.ini", "[Main]\nCompany=Corvane\n");
};

TEST_F(CommunityTest, ComesFromTheCompanionFileOrFallsBack) {
    // With the Company key set, the lookup wants ComName in [SearchOption]; a missing file, an
    // empty value or the wrong section all lead to the built-in default.
    EXPECT_EQ(ReadCommunity(Source()), "kestra") << "no companion file";
    Companion("[SearchOption]\nComName=secret1\n");
    EXPECT_EQ(ReadCommunity(Source()), "secret1");
    Companion("[SearchOption]\nComName=\n");
    EXPECT_EQ(ReadCommunity(Source()), "kestra") << "empty ComName";
    Companion("[Other]\nComName=x\n");
    EXPECT_EQ(ReadCommunity(Source()), "kestra") << "key in another section";

    // The companion file gets a good value again first, so the checks that follow show that it is
    // not used without the Company key, nor when the setup file is missing.
    Companion("[SearchOption]\nComName=secret1\n");
    dir.write("TSR.ini", "[Main]\nName=x\n[SNMP]\nDefaultCommunity=site\n");
    EXPECT_EQ(ReadCommunity(Source()), "site") << "no Company key: the setting applies";
    EXPECT_EQ(ReadCommunity({dir / "missing.ini", dir / "home"}), "kestra");
}

TEST_F(CommunityTest, UsesTheConfigHomeOfTheEnvironment) {
    Companion("[SearchOption]\nComName=fromenv\n");
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // The pointer from getenv may not survive setenv, so the text is copied at once; old serves
    // later only to tell whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("XDG_CONFIG_HOME", (dir / "home").c_str(), 1);
    // The empty config home in the source makes the lookup use the environment. With EXPECT
    // instead of ASSERT a failure still reaches the restoring code below.
    EXPECT_EQ(ReadCommunity({setup, {}}), "fromenv");
    if (old) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

} // namespace
} // namespace tsr
