/*
 * Reads typed values out of an INI file: texts, integers and comma-separated records. A read
 * settles its section with UseSection, gets the raw text from Lookup and converts it; record reads
 * also cut the text in ReadRecordValue, split it with SplitRecord and assign their outputs once
 * the whole record has parsed. Lookup answers from the copy Load took when there is one, else from
 * the file. The current section carries over between calls, so the order of reads matters whenever
 * an empty section is passed.
 */
#include "app/IniFile.h"

#include "platform/PrivateProfile.h"
#include "platform/SystemInfo.h"
#include "platform/Utf8.h"

#include <system_error>

namespace tsr {

std::optional<std::vector<std::string_view>> SplitRecord(std::string_view value,
                                                         std::size_t fieldCount) {
    std::vector<std::string_view> fields;
    std::optional<std::string_view> rest = value; // nothing once the value has ended
    while (fields.size() < fieldCount) {
        if (!rest) {
            return std::nullopt; // a field before the last had no separator after it
        }
        // The quote may lie behind a comma: in 5,"a",7 open is 2 and close is 4, so the first
        // field is a and the 5 is passed over. The rest is then 7.
        const std::size_t open = rest->find('"');
        std::size_t fieldEnd = 0; // where the search for the separator starts
        if (open != std::string_view::npos) {
            const std::size_t close = rest->find('"', open + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            fields.push_back(rest->substr(open + 1, close - open - 1));
            fieldEnd = close + 1;
        }
        // Starting behind the closing quote keeps commas inside the quotes from ending the field:
        // in "a,b",1 the quote closes at 4, so the comma at 5 is found and not the one at 2.
        const std::size_t comma = rest->find(',', fieldEnd);
        if (open == std::string_view::npos) {
            fields.push_back(rest->substr(0, comma));
        }
        // An empty rest differs from no rest. With three fields wanted, 1,2, leaves an empty rest
        // that becomes an empty third field, while 1,2 leaves nothing and fails.
        rest =
            comma == std::string_view::npos ? std::nullopt : std::optional(rest->substr(comma + 1));
    }
    return fields;
}

std::string ExpandLineBreaks(std::string_view text) {
    std::string out(text);
    // Written as i + 1 < size because size - 1 would wrap for an empty text. The backslash has no
    // escape of its own: after two backslashes and an n, the second still pairs with the n.
    for (std::size_t i = 0; i + 1 < out.size(); ++i) {
        if (out[i] == '\\' && out[i + 1] == 'n') {
            out[i] = '\r';
            out[i + 1] = '\n';
            ++i;
        }
    }
    return out;
}

namespace {

std::optional<Rect> RectFrom(const std::vector<std::string_view>& f, std::size_t first) {
    // Needs first + 4 entries in f. An empty height rejects the rectangle, while the other numbers
    // may be empty: 1,2,3, gives nothing and ,,,4 gives a height of 4.
    if (f[first + 3].empty()) {
        return std::nullopt;
    }
    return Rect{ParseLeadingInt(f[first]), ParseLeadingInt(f[first + 1]),
                ParseLeadingInt(f[first + 2]), ParseLeadingInt(f[first + 3])};
}

} // namespace

std::optional<Rect> ParseRectRecord(std::string_view value) {
    const auto f = SplitRecord(value, 4);
    return f ? RectFrom(*f, 0) : std::nullopt;
}

std::optional<TextRect> ParseTextRectRecord(std::string_view value) {
    const auto f = SplitRecord(value, 5);
    if (!f) {
        return std::nullopt;
    }
    const auto rect = RectFrom(*f, 1);
    if (!rect) {
        return std::nullopt;
    }
    return TextRect{std::string((*f)[0]), *rect};
}

std::optional<TextNumber> ParseTextNumberRecord(std::string_view value) {
    const auto f = SplitRecord(value, 2);
    if (!f) {
        return std::nullopt;
    }
    return TextNumber{std::string((*f)[0]), ParseLeadingInt((*f)[1])}; // empty number is 0
}

std::optional<LogFont> ParseFontRecord(std::string_view value) {
    const auto f = SplitRecord(value, 14);
    if (!f || (*f)[13].empty()) {
        return std::nullopt;
    }
    auto num = [&](std::size_t i) { return ParseLeadingInt((*f)[i]); };
    // Keeps the low 8 bits, so a field of 300 is stored as 44.
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(num(i)); };
    LogFont font;
    font.faceName = (*f)[0];
    font.height = num(1);
    font.width = num(2);
    font.escapement = num(3);
    font.orientation = num(4);
    font.weight = num(5);
    font.italic = byte(6);
    font.underline = byte(7);
    font.strikeOut = byte(8);
    font.charSet = byte(9);
    font.outPrecision = byte(10);
    font.clipPrecision = byte(11);
    font.quality = byte(12);
    font.pitchAndFamily = byte(13);
    return font;
}

void IniFile::SetFile(std::string_view name) {
    SetPath(ProgramFolder() / name);
}

void IniFile::SetPath(std::filesystem::path path) {
    path_ = std::move(path);
    // The old copy has to go with the old path, or Lookup would match the new path_ and answer
    // with the previous file's values.
    loaded_.reset();
    loadedSize_ = 0;
}

void IniFile::Load() {
    static const auto kEmpty = std::make_shared<const ProfileContents>();
    // Must come before the call to Exists below, which would otherwise return the size kept from
    // an earlier Load.
    loaded_.reset();
    LoadedProfile profile = path_.empty() ? LoadedProfile{} : LoadProfile(path_);
    loadedSize_ = profile.contents ? Exists() : 0;
    // A file that gave no contents still leaves a non-null copy, so later reads count as loaded
    // and do not go back to the file.
    loaded_ = profile.contents ? std::move(profile.contents) : kEmpty;
}

const ProfileContents& IniFile::contents() const {
    // The reference returned from a loaded copy lasts only while something still holds that copy;
    // SetPath or another Load lets go of it.
    static const ProfileContents kEmpty;
    return loaded_ ? *loaded_ : kEmpty;
}

std::optional<std::string> IniFile::Lookup(const std::filesystem::path& file,
                                           std::string_view section, std::string_view key) const {
    // Paths compare by their text, so another spelling of the same file misses the copy and is
    // read from disk.
    if (loaded_ && file == path_) {
        const auto value = loaded_->Find(section, key);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    }
    return file.empty() ? std::nullopt : ReadProfileValue(file, section, key);
}

std::uintmax_t IniFile::Exists() const {
    if (loaded_) {
        return loadedSize_;
    }
    std::error_code ec;
    if (path_.empty() || !std::filesystem::is_regular_file(path_, ec)) {
        return 0;
    }
    // On an error file_size returns the largest value instead of throwing, hence the test of ec
    // before the size is used.
    const auto size = std::filesystem::file_size(path_, ec);
    return ec ? 0 : size;
}

// The result is a view into section_, good until a later call names another section.
std::string_view IniFile::UseSection(std::string_view section) {
    if (!section.empty()) {
        section_ = section;
    }
    return section_;
}

bool IniFile::ReadString(std::string& out, std::size_t size, std::string_view key,
                         std::string_view section) {
    const std::string_view sec = UseSection(section);
    const auto value = Lookup(path_, sec, key);
    // The size counts a terminator: 10 takes at most 9 bytes, and 0 is caught before size - 1 can
    // wrap. The cut comes before the expansion, so one falling between a backslash and its n
    // leaves the backslash as it is.
    out = value ? ExpandLineBreaks(Utf8Prefix(*value, size > 0 ? size - 1 : 0)) : std::string();
    return !out.empty();
}

int IniFile::ReadInt(std::string_view key, std::string_view section,
                     const std::filesystem::path& otherFile) {
    // The section becomes current for this object even when the value comes from otherFile.
    const std::string_view sec = UseSection(section);
    const auto value = Lookup(otherFile.empty() ? path_ : otherFile, sec, key);
    return value ? ParseProfileInt(*value) : 0;
}

std::optional<std::string> IniFile::ReadRecordValue(std::string_view key, std::string_view section,
                                                    const std::filesystem::path& file) {
    const std::string_view sec = UseSection(section);
    auto value = Lookup(file.empty() ? path_ : file, sec, key);
    if (value) {
        // Keeps at most 255 bytes. A longer record can lose its last fields or a closing quote
        // here, and SplitRecord then fails.
        value->resize(Utf8PrefixLength(*value, kRecordBufferSize - 1));
    }
    return value;
}

bool IniFile::ReadTextRect(std::string_view key, std::string_view section, std::string& text,
                           Rect& rect) {
    const auto value = ReadRecordValue(key, section, {});
    const auto record = value ? ParseTextRectRecord(*value) : std::nullopt;
    if (!record) {
        return false;
    }
    text = record->text;
    rect = record->rect;
    return true;
}

bool IniFile::ReadRect(std::string_view key, std::string_view section,
                       const std::filesystem::path& file, Rect& rect) {
    const auto value = ReadRecordValue(key, section, file);
    const auto record = value ? ParseRectRecord(*value) : std::nullopt;
    if (!record) {
        return false;
    }
    rect = *record;
    return true;
}

bool IniFile::ReadTextNumber(std::string_view key, std::string_view section, std::string& text,
                             int& number) {
    const auto value = ReadRecordValue(key, section, {});
    const auto record = value ? ParseTextNumberRecord(*value) : std::nullopt;
    if (!record) {
        return false;
    }
    text = record->text;
    number = record->number;
    return true;
}

bool IniFile::ReadFont(std::string_view key, std::string_view section, LogFont& font) {
    const auto value = ReadRecordValue(key, section, {});
    const auto record = value ? ParseFontRecord(*value) : std::nullopt;
    if (!record) {
        return false;
    }
    font = *record;
    return true;
}

} // namespace tsr
