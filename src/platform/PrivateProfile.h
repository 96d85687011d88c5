#pragma once
// Reading INI ("private profile") files with the classic Windows rules:
// sections and keys compare ignoring ASCII case, the first match wins, blanks
// around keys and values are trimmed, lines starting with ';' are comments, a
// value wholly enclosed in one pair of double quotes loses them, and a missing
// file, section or key gives the default. Files are UTF-8 (a BOM is skipped).
// Files larger than kMaxProfileBytes are treated as missing.
//
// Stateless and thread-safe: every call reads the file afresh.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tsr {

inline constexpr std::size_t kMaxProfileBytes = 16u * 1024u * 1024u;

// The value of `key` in `section`, or nothing when the file, section or key is missing.
std::optional<std::string> ReadProfileValue(const std::filesystem::path& file,
                                            std::string_view section, std::string_view key);

// The same lookup on file contents already in memory.
std::optional<std::string> FindProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key);

std::string ReadProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view defaultValue = {});

// Plain decimal conversion of the value: leading blanks and a sign allowed,
// text after the digits ignored, no digits reads as 0. Missing key gives
// `defaultValue`.
int ReadProfileInt(const std::filesystem::path& file, std::string_view section,
                   std::string_view key, int defaultValue);

// The decimal conversion used for profile integers and record fields.
int ParseLeadingInt(std::string_view text);

} // namespace tsr
