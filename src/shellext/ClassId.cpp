#include "shellext/ClassId.h"

#include "platform/AsciiText.h"

namespace tsr {

std::optional<ClassId> ClassIdFromString(std::string_view text) {
    static constexpr std::string_view kPattern = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    if (text.size() != kPattern.size()) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> written{}; // the bytes in the order of the text
    std::size_t n = 0;
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
        if (kPattern[i] != 'x') {
            if (text[i] != kPattern[i]) {
                return std::nullopt;
            }
            continue;
        }
        const int digit = HexDigitValue(text[i]);
        if (digit < 0) {
            return std::nullopt;
        }
        written[n / 2] = static_cast<std::uint8_t>(written[n / 2] << 4 | digit);
        ++n;
    }
    // Data1 (4 bytes), Data2 and Data3 (2 bytes each) are stored little-endian.
    ClassId id = written;
    std::swap(id[0], id[3]);
    std::swap(id[1], id[2]);
    std::swap(id[4], id[5]);
    std::swap(id[6], id[7]);
    return id;
}

} // namespace tsr
