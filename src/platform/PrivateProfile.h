#pragma once
// Reading INI ("private profile") files with the classic Windows rules:
// sections and keys compare ignoring ASCII case, the first match wins (only
// the first section of a name counts), blanks around keys and values are
// trimmed, lines starting with ';' are comments, a value wholly enclosed in
// one matching pair of double or single quotes loses them, and a missing
// file, section or key gives the default. Integers read as the platform's
// profile reader reads them: decimal, or hexadecimal after 0x / 0X. Files
// are UTF-8 (a BOM is skipped). Files larger than kMaxProfileBytes, and
// anything that is not a regular file, are treated as missing.
//
// Each file is parsed once and kept in memory by path for the rest of the
// run, so a lookup costs a stat and two hash look-ups, not a read of the
// file. A file whose identity, size or times changed since is parsed again;
// one changed so recently that the file system's clock cannot tell a later
// change apart is parsed again on every use until it is older.
//
// Thread-safe.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tsr {

inline constexpr std::size_t kMaxProfileBytes = 16u * 1024u * 1024u;

// One INI file's contents, parsed: the first section of each name and, in
// it, the first value of each key, with the lookup rules above.
class ProfileContents {
public:
    static ProfileContents Parse(std::string_view content);
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
    // As ReadProfileString and ReadProfileInt below, on these contents.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue = {}) const;
    int GetInt(std::string_view section, std::string_view key, int defaultValue) const;

private:
    // Lower-case section name -> lower-case key -> value.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> sections_;
};

// What became of opening an INI file.
enum class ProfileFileState { Ok, Missing, NotAFile, Unreadable, TooLarge };

struct LoadedProfile {
    ProfileFileState state = ProfileFileState::Missing;
    std::string problem; // for a state other than Ok and Missing: what and which file
    std::shared_ptr<const ProfileContents> contents; // set when Ok
};

// The parsed file (see above about the cache).
LoadedProfile LoadProfile(const std::filesystem::path& file);

// The value of `key` in `section`, or nothing when the file, section or key is missing.
std::optional<std::string> ReadProfileValue(const std::filesystem::path& file,
                                            std::string_view section, std::string_view key);

// The same lookup on file contents already in memory.
std::optional<std::string> FindProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key);

std::string ReadProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view defaultValue = {});

// The profile integer of the value (see ParseProfileInt); a missing key
// gives `defaultValue`.
int ReadProfileInt(const std::filesystem::path& file, std::string_view section,
                   std::string_view key, int defaultValue);

// Plain decimal conversion, as records use it: leading blanks and a sign
// allowed, text after the digits ignored, no digits reads as 0; saturates.
int ParseLeadingInt(std::string_view text);

// The profile integer: as ParseLeadingInt, and after the sign "0x" or "0X"
// starts hexadecimal digits ("0x" alone reads as 0).
int ParseProfileInt(std::string_view text);

} // namespace tsr
