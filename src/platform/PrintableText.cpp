/*
 * Makes text fit to print by escaping control bytes, splitting it at CR LF and writing the
 * finished block to standard error in one go.
 */
#include "platform/PrintableText.h"

#include <cstdio>
#include <mutex>

namespace tsr {

std::string EscapeControl(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes are negative and would pass for control bytes without
        // this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            // Byte 0x1B becomes \x1B: the high half picks '1', the low half 'B'.
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

std::string PrintableLines(std::string_view text) {
    std::string block;
    while (true) {
        const std::size_t crlf = text.find("\r\n");
        const std::size_t end = crlf == std::string_view::npos ? text.size() : crlf;
        block += EscapeControl(text.substr(0, end));
        block += '\n';
        // The rest after the last CR LF is a line too, even when empty: "a\r\n" gives "a" and an
        // empty line.
        if (crlf == std::string_view::npos) {
            break;
        }
        text.remove_prefix(crlf + 2);
    }
    return block;
}

void WriteErrorLines(std::string_view text) {
    const std::string block = PrintableLines(text);
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(block.data(), 1, block.size(), stderr);
    std::fflush(stderr);
}

} // namespace tsr
