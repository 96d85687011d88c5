#pragma once
// IniFile: one INI file (setup file, model file, language file) and a current
// section, with the value formats the program uses:
//   plain text      "\n" (backslash + n) stands for a line break (CR LF)
//   integer         plain decimal conversion, default 0
//   records         comma-separated fields, see SplitRecord:
//                   text-and-rectangle  text, x, y, width, height
//                   rectangle           x, y, width, height
//                   text-and-number     text, number
//                   font description    face, 5 numbers, 8 byte-sized numbers
// Lookup follows the private-profile rules (platform/PrivateProfile.h); the
// file is looked up by every call and no handle is kept, unless Load took a
// copy: then every read of this file answers from the copy. Reads that name
// a section make it the current one; an empty section means the current one.
// Failed reads leave record outputs untouched. Not shared between threads.

#include "platform/FixedText.h"
#include "platform/PrivateProfile.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tsr {

// Every record value is cut to this buffer (terminator included) before it
// is split.
inline constexpr std::size_t kRecordBufferSize = 256;

// Splits a record value into `fieldCount` fields. One step takes the next
// field from the rest of the value:
//  1. if the rest holds a double quote anywhere, the field is the text from
//     that quote to the next one (commas allowed inside) and the rest goes on
//     after the first "," following the closing quote; no closing quote fails;
//  2. otherwise the field is the text up to the next ",", and the rest goes
//     on after it;
//  3. with no "," left, the field is the whole rest and the value ends.
// Fails (nothing) when the value ends before the last field. Text after the
// last field is ignored. Fields are views into `value`.
std::optional<std::vector<std::string_view>> SplitRecord(std::string_view value,
                                                         std::size_t fieldCount);

// Replaces every backslash + "n" by CR LF (same length, so it never grows).
std::string ExpandLineBreaks(std::string_view text);

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The font description in the classic LOGFONT field order.
struct LogFont {
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t escapement = 0;
    std::int32_t orientation = 0;
    std::int32_t weight = 0;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = 0;
    std::uint8_t outPrecision = 0;
    std::uint8_t clipPrecision = 0;
    std::uint8_t quality = 0;
    std::uint8_t pitchAndFamily = 0;
    FixedText<32> faceName; // up to 31 bytes
    friend bool operator==(const LogFont&, const LogFont&) = default;
};

// Record parsers on a value (already taken from the file); used by the
// readers below and usable on their own.
std::optional<Rect> ParseRectRecord(std::string_view value);
struct TextRect {
    std::string text;
    Rect rect;
};
std::optional<TextRect> ParseTextRectRecord(std::string_view value);
struct TextNumber {
    std::string text;
    int number = 0;
};
std::optional<TextNumber> ParseTextNumberRecord(std::string_view value);
std::optional<LogFont> ParseFontRecord(std::string_view value);

class IniFile {
public:
    IniFile() = default;
    explicit IniFile(std::filesystem::path path, std::string_view section = {})
        : path_(std::move(path)), section_(section) {}

    // path = folder of the running program + `name` (may hold a sub-path).
    void SetFile(std::string_view name);
    void SetPath(std::filesystem::path path);

    // Reads the file once, now; a missing or unusable file reads as empty.
    // Copies of this object share the copy read.
    void Load();
    // The copy Load read (empty before Load).
    const ProfileContents& contents() const;

    const std::filesystem::path& path() const { return path_; }
    const std::string& section() const { return section_; }

    // The file's size; 0 when it is absent (so an empty file counts as absent).
    std::uintmax_t Exists() const;

    // Reads at most size-1 bytes (cut on a UTF-8 boundary), then expands
    // line breaks. `out` is "" when the key is missing. True when the result
    // is not empty.
    bool ReadString(std::string& out, std::size_t size, std::string_view key,
                    std::string_view section = {});
    template <std::size_t N>
    bool ReadString(FixedText<N>& out, std::string_view key, std::string_view section = {}) {
        std::string text;
        const bool ok = ReadString(text, N, key, section);
        out = text;
        return ok;
    }

    // The private-profile integer (default 0); `otherFile`, when not empty,
    // is read instead of this file.
    int ReadInt(std::string_view key, std::string_view section = {},
                const std::filesystem::path& otherFile = {});

    bool ReadTextRect(std::string_view key, std::string_view section, std::string& text,
                      Rect& rect);
    // `file`, when not empty, is read instead of this file.
    bool ReadRect(std::string_view key, std::string_view section, const std::filesystem::path& file,
                  Rect& rect);
    bool ReadTextNumber(std::string_view key, std::string_view section, std::string& text,
                        int& number);
    bool ReadFont(std::string_view key, std::string_view section, LogFont& font);

private:
    std::string_view UseSection(std::string_view section);
    std::optional<std::string> Lookup(const std::filesystem::path& file, std::string_view section,
                                      std::string_view key) const;
    // The value cut to the record buffer, or nothing when the key is missing.
    std::optional<std::string> ReadRecordValue(std::string_view key, std::string_view section,
                                               const std::filesystem::path& file);

    std::filesystem::path path_;
    std::string section_;
    std::shared_ptr<const ProfileContents> loaded_;
    std::uintmax_t loadedSize_ = 0;
};

} // namespace tsr
