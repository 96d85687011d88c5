#pragma once
// UTF-8 aware cutting. Texts are UTF-8 throughout; cutting never splits a
// multi-byte sequence. Pure functions, callable from any thread.

#include <cstddef>
#include <string_view>

namespace tsr {

// Length of the longest prefix of `text` of at most `maxBytes` bytes that ends
// on a sequence boundary.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t maxBytes);

// Length of the longest suffix of `text` of at most `maxBytes` bytes that
// starts on a sequence boundary.
std::size_t Utf8SuffixLength(std::string_view text, std::size_t maxBytes);

inline std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    return text.substr(0, Utf8PrefixLength(text, maxBytes));
}

inline std::string_view Utf8Suffix(std::string_view text, std::size_t maxBytes) {
    return text.substr(text.size() - Utf8SuffixLength(text, maxBytes));
}

} // namespace tsr
