#include "platform/Utf8.h"

namespace tsr {
namespace {
bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}
} // namespace

std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text.size();
    }
    // Step back while the first byte left out continues a sequence we keep.
    std::size_t n = maxBytes;
    while (n > 0 && IsContinuation(static_cast<unsigned char>(text[n]))) {
        --n;
    }
    return n;
}

std::size_t Utf8SuffixLength(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text.size();
    }
    std::size_t start = text.size() - maxBytes;
    while (start < text.size() && IsContinuation(static_cast<unsigned char>(text[start]))) {
        ++start;
    }
    return text.size() - start;
}

} // namespace tsr
