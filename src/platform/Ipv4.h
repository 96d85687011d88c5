#pragma once
// An IPv4 address as the records keep it: four bytes in network order, the
// first dotted number first. Every conversion to and from the other forms the
// program meets (dotted text, a 32-bit number, the socket API's in_addr) is
// here, so byte order is decided in one place. Pure functions, thread-safe.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <netinet/in.h>

namespace tsr {

using Ipv4Address = std::array<std::uint8_t, 4>;

// How dotted text is read.
enum class Ipv4Syntax {
    // Exactly "a.b.c.d": four decimal numbers 0..255 without leading zeros or
    // signs, nothing before or after. What the user types and the hosts the
    // program sends to are held to.
    Exact,
    // The settings files' reading, which stored addresses have always had:
    // each field is the decimal value of the text before its "." as
    // ParseLeadingInt reads it (blanks, sign, trailing junk; empty is 0),
    // taken modulo 256. The first three fields must each end in "."; the
    // fourth must not be empty and may be followed by "." and anything.
    Lenient,
};

// Reads `text` into `bytes` under `syntax`; true when it is an address.
// `bytes` is zeroed first, so a failed parse keeps the fields read before
// the fault and zeros after them.
bool ParseIpv4(std::string_view text, Ipv4Syntax syntax, Ipv4Address& bytes);

// The Exact syntax; anything else is no address.
std::optional<Ipv4Address> ParseIpv4(std::string_view text);

// "192.168.1.20"
std::string FormatIpv4(const Ipv4Address& address);
// "192.168.001.020": every number in three digits.
std::string FormatIpv4Padded(const Ipv4Address& address);

// The address as a number with the first dotted byte most significant, so
// addresses compare and count as numbers.
constexpr std::uint32_t Ipv4ToHost(const Ipv4Address& address) {
    return std::uint32_t{address[0]} << 24 | std::uint32_t{address[1]} << 16 |
           std::uint32_t{address[2]} << 8 | address[3];
}
constexpr Ipv4Address Ipv4FromHost(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

in_addr ToInAddr(const Ipv4Address& address);
Ipv4Address FromInAddr(const in_addr& address);

} // namespace tsr
