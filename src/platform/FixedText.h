#pragma once
// Fixed-capacity text for record fields. `N` is the width of the field
// including the terminator, so at most N-1 bytes are kept. Assignment cuts
// to fit without splitting a UTF-8 sequence. Plain value type: copies are
// independent and the object is always zero-terminated.

#include "platform/Utf8.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace tsr {

template <std::size_t N> class FixedText {
    static_assert(N >= 1, "room for the terminator is needed");

public:
    static constexpr std::size_t kCapacity = N - 1;

    FixedText() = default;
    explicit FixedText(std::string_view text) { assign(text); }
    explicit FixedText(const char* text) {
        assign(text ? std::string_view(text) : std::string_view());
    }
    explicit FixedText(const std::string& text) { assign(text); }

    FixedText& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    FixedText& operator=(const char* text) {
        assign(text ? std::string_view(text) : std::string_view());
        return *this;
    }
    FixedText& operator=(const std::string& text) {
        assign(text);
        return *this;
    }

    // Returns the number of bytes kept. Every byte behind the text is zero,
    // so only what the old text used behind the new one is cleared.
    std::size_t assign(std::string_view text) {
        const std::size_t n = Utf8PrefixLength(text, kCapacity);
        if (n > 0) {
            std::memmove(buf_.data(), text.data(), n);
        }
        if (size_ > n) {
            std::memset(buf_.data() + n, 0, size_ - n);
        }
        size_ = n;
        return n;
    }

    void clear() { assign({}); }

    const char* c_str() const { return buf_.data(); }
    std::string_view view() const { return {buf_.data(), size_}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const { return view(); } // NOLINT: reads like a string
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    friend bool operator==(const FixedText& a, const FixedText& b) { return a.view() == b.view(); }
    friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

private:
    std::array<char, N> buf_{};
    std::size_t size_ = 0;
};

} // namespace tsr
