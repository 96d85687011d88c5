#pragma once
// RegHive: the contents of one registry hive in memory, and its text form in
// the ".reg" format of the Windows registry editor (UTF-8):
//
//   Windows Registry Editor Version 5.00      (or REGEDIT4)
//
//   [HKEY_CURRENT_USER\Software\Corvane\TSR]
//   "Copies"=dword:00000001
//   "Paper Size"="A4"
//   "EncPassword"=hex:01,02,00
//   @="default value"
//
// Keys are paths of names separated by "\" below the hive root ("" is the
// root); key and value names compare ignoring ASCII case and keep the case
// they were created with. Values are strings, 32-bit numbers or bytes.
// Strings escape "\" and '"' as the editor does, and control bytes as \xHH
// (the editor has no escape for them). Parsing checks every line and fails
// with a line number rather than guess; hex values may continue over lines
// ending in "\". Import-only forms (deletions "[-key]", "name"=-) and other
// value types (hex(N):) are rejected. Not thread-safe; a plain value.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tsr {

enum class RegStatus {
    Ok,
    NotFound,    // no such key or value
    InvalidName, // empty, too long or control bytes in a key name; the root key
    Corrupt,     // the hive file does not parse (a ".bad" copy was kept)
    NoAccess,    // permission denied or read-only file system
    IoError,
};

const char* RegStatusText(RegStatus status);

using RegValue = std::variant<std::string, std::uint32_t, std::vector<std::uint8_t>>;

inline constexpr std::size_t kMaxRegKeyNameBytes = 255;
inline constexpr std::size_t kMaxRegKeyDepth = 512;
inline constexpr std::size_t kMaxRegValueNameBytes = 16383;

class RegHive {
public:
    // `rootName` is the hive's name in the file, e.g. "HKEY_CURRENT_USER".
    explicit RegHive(std::string rootName = "HKEY_CURRENT_USER");

    const std::string& rootName() const { return rootName_; }

    // Replaces the contents with the parsed text; on failure the hive is left
    // as it was and `error` (when given) says what and on which line.
    bool Parse(std::string_view text, std::string* error = nullptr);
    std::string Serialize() const;

    bool HasKey(std::string_view key) const;
    // Creates the key and every missing parent.
    RegStatus CreateKey(std::string_view key);
    // Removes the key with all its sub-keys and values.
    RegStatus DeleteKey(std::string_view key);
    // Names of the direct sub-keys, in order ignoring case.
    std::vector<std::string> SubKeys(std::string_view key) const;
    std::vector<std::string> ValueNames(std::string_view key) const;

    const RegValue* GetValue(std::string_view key, std::string_view name) const;
    // Typed reads: nothing when the value is missing or has another type.
    std::optional<std::string> GetString(std::string_view key, std::string_view name) const;
    std::optional<std::uint32_t> GetDword(std::string_view key, std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> GetBinary(std::string_view key,
                                                       std::string_view name) const;

    // Sets a value, creating the key.
    RegStatus SetValue(std::string_view key, std::string_view name, RegValue value);
    RegStatus DeleteValue(std::string_view key, std::string_view name);

    friend bool operator==(const RegHive&, const RegHive&) = default;

private:
    struct Key {
        std::string path; // as first created
        std::vector<std::pair<std::string, RegValue>> values;
        friend bool operator==(const Key&, const Key&) = default;
    };
    Key* FindKey(std::string_view key);
    const Key* FindKey(std::string_view key) const;
    Key& MakeKey(std::string_view normalisedPath);

    std::string rootName_;
    std::map<std::string, Key> keys_; // by lower-case path; the root "" is always there
};

} // namespace tsr
