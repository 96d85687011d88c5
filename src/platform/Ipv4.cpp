/*
 * Converts IPv4 addresses between dotted text, the four-byte record form and in_addr. Both
 * syntaxes share one loop that cuts a field at each dot and reads it with ExactField or
 * ParseLeadingInt. The formatters turn the four bytes back into decimal text.
 */
#include "platform/Ipv4.h"

#include "platform/PrivateProfile.h"

#include <cstdio>
#include <cstring>

namespace tsr {

namespace {

// One field of an exact address: 1 to 3 digits, no leading zero, at most 255.
std::optional<std::uint8_t> ExactField(std::string_view field) {
    // "0" passes and "01" fails. The limit of three digits also keeps the sum below at 999 or
    // less, so it cannot overflow.
    if (field.empty() || field.size() > 3 || (field.size() > 1 && field.front() == '0')) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

} // namespace

bool ParseIpv4(std::string_view text, Ipv4Syntax syntax, Ipv4Address& bytes) {
    bytes = {};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const bool last = i + 1 == bytes.size();
        const std::size_t dot = text.find('.');
        if (!last && dot == std::string_view::npos) {
            return false;
        }
        // The last field may have no dot; substr with npos then takes all the remaining text.
        const std::string_view field = text.substr(0, dot);
        if (syntax == Ipv4Syntax::Exact) {
            const std::optional<std::uint8_t> value = ExactField(field);
            // A dot after the fourth field is refused here, so "1.2.3.4.5" fails, while the
            // Lenient branch reads it as 1.2.3.4.
            if (!value || (last && dot != std::string_view::npos)) {
                return false;
            }
            bytes[i] = *value;
        } else {
            if (last && field.empty()) {
                return false;
            }
            // The cast keeps the low eight bits, so "300" is stored as 44.
            bytes[i] = static_cast<std::uint8_t>(ParseLeadingInt(field));
        }
        if (!last) {
            text.remove_prefix(dot + 1);
        }
    }
    return true;
}

std::optional<Ipv4Address> ParseIpv4(std::string_view text) {
    Ipv4Address out{};
    if (!ParseIpv4(text, Ipv4Syntax::Exact, out)) {
        return std::nullopt;
    }
    return out;
}

std::string FormatIpv4(const Ipv4Address& address) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
    return text;
}

std::string FormatIpv4Padded(const Ipv4Address& address) {
    char text[16];
    std::snprintf(text, sizeof text, "%03u.%03u.%03u.%03u", address[0], address[1], address[2],
                  address[3]);
    return text;
}

// in_addr holds the bytes in network order, which is the records' order.
in_addr ToInAddr(const Ipv4Address& address) {
    in_addr out{};
    std::memcpy(&out.s_addr, address.data(), address.size());
    return out;
}

Ipv4Address FromInAddr(const in_addr& address) {
    Ipv4Address out{};
    std::memcpy(out.data(), &address.s_addr, out.size());
    return out;
}

} // namespace tsr
