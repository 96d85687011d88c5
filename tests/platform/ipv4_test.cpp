#include "platform/Ipv4.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

namespace tsr {
namespace {

TEST(Ipv4, ParsesOnlyFourPlainDecimalNumbers) {
    const struct {
        const char* text;
        std::optional<Ipv4Address> bytes;
    } cases[] = {
        {"192.168.1.10", Ipv4Address{192, 168, 1, 10}},
        {"0.0.0.0", Ipv4Address{0, 0, 0, 0}},
        {"255.255.255.255", Ipv4Address{255, 255, 255, 255}},
        {"192.168.1.256", std::nullopt},
        {"192.168.1.1000", std::nullopt},
        {"192.168.01.1", std::nullopt}, // a leading zero reads as octal elsewhere
        {"192.168.1", std::nullopt},
        {"192.168.1.", std::nullopt},
        {"192.168.1.1.", std::nullopt},
        {".168.1.1", std::nullopt},
        {" 192.168.1.1", std::nullopt},
        {"192.168.1.1 ", std::nullopt},
        {"+1.2.3.4", std::nullopt},
        {"1..3.4", std::nullopt},
        {"printer.local", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseIpv4(c.text), c.bytes) << c.text;
        // The socket library agrees on every case.
        in_addr in{};
        const bool ok = inet_pton(AF_INET, c.text, &in) == 1;
        EXPECT_EQ(ok, c.bytes.has_value()) << c.text;
        if (ok && c.bytes) {
            EXPECT_EQ(FromInAddr(in), *c.bytes) << c.text;
        }
    }
}

// Stored settings have always been read this way; a bad text keeps the bytes
// before the fault, which the settings reader relies on.
TEST(Ipv4, LenientSyntaxReadsEveryFieldModulo256) {
    const struct {
        const char* text;
        bool ok;
        Ipv4Address bytes;
    } cases[] = {
        {"192.168.1.10", true, {192, 168, 1, 10}},
        {"192.168.1.300", true, {192, 168, 1, 44}}, // low 8 bits, no range check
        {"10.0.0.1.junk", true, {10, 0, 0, 1}},     // text after a fourth "." ignored
        {" 10.+2.-1.7x", true, {10, 2, 255, 7}},
        {"...5", true, {0, 0, 0, 5}},
        {"192.168.1.", false, {192, 168, 1, 0}}, // empty fourth field
        {"192.168.1", false, {192, 168, 0, 0}},  // bytes read before the fault are kept
        {"", false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Ipv4Address bytes{9, 9, 9, 9};
        EXPECT_EQ(ParseIpv4(c.text, Ipv4Syntax::Lenient, bytes), c.ok) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
        // The exact syntax takes only the first, which both read alike.
        EXPECT_EQ(ParseIpv4(c.text).has_value(), c.text == std::string_view("192.168.1.10"))
            << c.text;
    }
}

TEST(Ipv4, FormatsDottedAndPadded) {
    const Ipv4Address a{10, 0, 200, 7};
    EXPECT_EQ(FormatIpv4(a), "10.0.200.7");
    EXPECT_EQ(FormatIpv4Padded(a), "010.000.200.007");
    EXPECT_EQ(FormatIpv4(Ipv4Address{255, 255, 255, 255}), "255.255.255.255");
    EXPECT_EQ(ParseIpv4(FormatIpv4(a)), a);
}

TEST(Ipv4, NumberHasTheFirstDottedByteMostSignificant) {
    const Ipv4Address a{192, 168, 1, 2};
    EXPECT_EQ(Ipv4ToHost(a), 0xC0A80102u);
    EXPECT_EQ(Ipv4FromHost(0xC0A80102u), a);
    EXPECT_LT(Ipv4ToHost({10, 0, 0, 255}), Ipv4ToHost({10, 0, 1, 0}));
    EXPECT_EQ(Ipv4FromHost(Ipv4ToHost({10, 0, 0, 255}) + 1), (Ipv4Address{10, 0, 1, 0}));
}

TEST(Ipv4, InAddrHoldsNetworkOrder) {
    const Ipv4Address loopback{127, 0, 0, 1};
    EXPECT_EQ(ToInAddr(loopback).s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(FromInAddr(ToInAddr(loopback)), loopback);
    EXPECT_EQ(ntohl(ToInAddr(loopback).s_addr), Ipv4ToHost(loopback));
}

} // namespace
} // namespace tsr
