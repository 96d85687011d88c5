#include "platform/Ipv4.h"

#include <cstdio>
#include <cstring>

namespace tsr {

std::optional<Ipv4Address> ParseIpv4(std::string_view text) {
    Ipv4Address out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i > 0) {
            if (text.empty() || text.front() != '.') {
                return std::nullopt;
            }
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        unsigned value = 0;
        while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[digits] - '0');
            ++digits;
        }
        const bool leadingZero = digits > 1 && text.front() == '0';
        if (digits == 0 || digits > 3 || leadingZero || value > 255) {
            return std::nullopt;
        }
        out[i] = static_cast<std::uint8_t>(value);
        text.remove_prefix(digits);
    }
    if (!text.empty()) {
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
