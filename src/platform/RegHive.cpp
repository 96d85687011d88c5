/*
 * Keeps a tree of registry keys and typed values in memory and converts it to registry-editor text
 * and back. The tree is stored flat: keys_ is ordered and maps a lower-case full path to the path
 * as first spelled and its values, so the keys below a key form one run of entries with a common
 * prefix. Changes that may add a key check its path first and then go through MakeKey, which fills
 * in missing parents. Serialize and Parse share the same quoting and number forms. No lock is
 * taken here, so threads sharing a hive must take turns.
 */
#include "platform/RegHive.h"

#include "platform/AsciiText.h"

#include <algorithm>
#include <cstdio>

namespace tsr {
namespace {

constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
// Accepted when reading; Serialize writes the other header.
constexpr std::string_view kHeader4 = "REGEDIT4";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
    return out;
}

// Checks a key path: "" (the root) or names of 1..255 bytes without control
// bytes, separated by single backslashes.
bool ValidKeyPath(std::string_view path) {
    if (path.empty()) {
        return true;
    }
    std::size_t depth = 0;
    while (true) {
        const std::size_t sep = path.find('\\');
        const std::string_view name = path.substr(0, sep);
        // The test for an empty name also refuses a leading, doubled or trailing backslash: "a\"
        // leaves an empty name after its separator. The depth is counted before it is compared, so
        // a path of exactly kMaxRegKeyDepth names passes.
        if (name.empty() || name.size() > kMaxRegKeyNameBytes || ++depth > kMaxRegKeyDepth) {
            return false;
        }
        for (char c : name) {
            if (IsControl(c)) {
                return false;
            }
        }
        if (sep == std::string_view::npos) {
            return true;
        }
        path.remove_prefix(sep + 1);
    }
}

// Writes the form TakeQuoted reads back. Escaping control bytes matters for the layout of the
// file: a raw line feed in a value would end its line, so it becomes \x0a.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (IsControl(c)) {
            // Room for the backslash, the 'x', two digits and the terminating zero.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Reads a quoted text at the start of `s` (which begins with '"') and removes
// it from `s`. Nothing on a bad escape or a missing closing quote.
std::optional<std::string> TakeQuoted(std::string_view& s) {
    std::string out;
    std::size_t i = 1;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            // The view now starts after the closing quote, where the caller goes on with '=' or
            // checks that nothing follows.
            s.remove_prefix(i + 1);
            return out;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= s.size()) {
            return std::nullopt;
        }
        const char next = s[i + 1];
        if (next == '\\' || next == '"') {
            out += next;
            // The escape is consumed whole, so in \\" the second backslash does not go on to
            // escape the quote, which then closes the text.
            i += 2;
        } else if (next == 'x' && i + 3 < s.size() && HexDigitValue(s[i + 2]) >= 0 &&
                   HexDigitValue(s[i + 3]) >= 0) {
            out += static_cast<char>(HexDigitValue(s[i + 2]) * 16 + HexDigitValue(s[i + 3]));
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ParseDword(std::string_view s) {
    // Exactly eight digits fill 32 bits, so the sum below cannot overflow. "0000001f" gives 31,
    // while "1f" is refused.
    if (s.size() != 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : s) {
        const int d = HexDigitValue(c);
        if (d < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint32_t>(d);
    }
    return value;
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view s) {
    std::vector<std::uint8_t> bytes;
    s = TrimBlanks(s);
    // Nothing after "hex:" is a valid empty value, which is also how Serialize writes one.
    if (s.empty()) {
        return bytes;
    }
    while (true) {
        const std::size_t comma = s.find(',');
        const std::string_view item = TrimBlanks(s.substr(0, comma));
        // Two digits are needed per item, so "1,02" fails, and so does a trailing comma, because
        // it leaves an empty item at the end.
        if (item.size() != 2 || HexDigitValue(item[0]) < 0 || HexDigitValue(item[1]) < 0) {
            return std::nullopt;
        }
        bytes.push_back(
            static_cast<std::uint8_t>(HexDigitValue(item[0]) * 16 + HexDigitValue(item[1])));
        if (comma == std::string_view::npos) {
            return bytes;
        }
        s.remove_prefix(comma + 1);
    }
}

// Splits the text into lines without their line ends.
std::vector<std::string_view> Lines(std::string_view text) {
    // The views point into the text passed in, which must outlive them. A final line feed adds no
    // empty line at the end, while empty lines in between are kept so that indexes match line
    // numbers.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (eol == std::string_view::npos) {
            break;
        }
        text.remove_prefix(eol + 1);
    }
    return lines;
}

} // namespace

const char* RegStatusText(RegStatus status) {
    switch (status) {
    case RegStatus::Ok:
        return "ok";
    case RegStatus::NotFound:
        return "not found";
    case RegStatus::InvalidName:
        return "invalid name";
    case RegStatus::Corrupt:
        return "corrupt hive file";
    case RegStatus::NoAccess:
        return "access denied";
    case RegStatus::IoError:
        return "input/output error";
    }
    return "unknown";
}

RegHive::RegHive(std::string rootName) : rootName_(std::move(rootName)) {
    // The root is the entry with the empty path. DeleteKey refuses to remove it and Parse swaps in
    // the keys of a hive built by this same constructor, so it is there at any time.
    keys_[""];
}

RegHive::Key* RegHive::FindKey(std::string_view key) {
    const auto it = keys_.find(Lower(key));
    return it == keys_.end() ? nullptr : &it->second;
}

const RegHive::Key* RegHive::FindKey(std::string_view key) const {
    const auto it = keys_.find(Lower(key));
    return it == keys_.end() ? nullptr : &it->second;
}

// Walks down the path and creates each key that is missing on the way, so a stored key has its
// parents stored too. It does no checking: the path must have passed ValidKeyPath.
RegHive::Key& RegHive::MakeKey(std::string_view path) {
    Key* key = &keys_[""];
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t sep = path.find('\\', start);
        if (sep == std::string_view::npos) {
            sep = path.size();
        }
        const std::string_view name = path.substr(start, sep - start);
        // Copied before key moves on to the child, whose path is built from it.
        const std::string parentPath = key->path;
        key = &keys_[Lower(path.substr(0, sep))];
        // An empty path marks an entry that was just created. A key that exists keeps its first
        // spelling: if "software" is there, making "Software\App" stores "software\App".
        if (key->path.empty()) {
            key->path =
                parentPath.empty() ? std::string(name) : parentPath + "\\" + std::string(name);
        }
        start = sep + 1;
    }
    return *key;
}

bool RegHive::HasKey(std::string_view key) const {
    return FindKey(key) != nullptr;
}

RegStatus RegHive::CreateKey(std::string_view key) {
    if (!ValidKeyPath(key)) {
        return RegStatus::InvalidName;
    }
    MakeKey(key);
    return RegStatus::Ok;
}

RegStatus RegHive::DeleteKey(std::string_view key) {
    // The root cannot be deleted; an empty path is refused as an invalid name.
    if (key.empty() || !ValidKeyPath(key)) {
        return RegStatus::InvalidName;
    }
    const std::string lower = Lower(key);
    const auto it = keys_.find(lower);
    if (it == keys_.end()) {
        return RegStatus::NotFound;
    }
    keys_.erase(it);
    const std::string prefix = lower + "\\";
    // Searches anew for the prefix instead of going on from the deleted entry, because a key such
    // as "a b" sorts between "a" and "a\c". The backslash in the prefix keeps "ab" from being
    // deleted along with "a".
    for (auto sub = keys_.lower_bound(prefix);
         sub != keys_.end() && sub->first.compare(0, prefix.size(), prefix) == 0;) {
        sub = keys_.erase(sub);
    }
    return RegStatus::Ok;
}

std::vector<std::string> RegHive::SubKeys(std::string_view key) const {
    std::vector<std::string> names;
    if (!HasKey(key)) {
        return names;
    }
    // The root gets an empty prefix, because its children are stored without a leading backslash.
    const std::string prefix = key.empty() ? std::string() : Lower(key) + "\\";
    for (auto it = keys_.lower_bound(prefix);
         it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        // The length test leaves out the root's own entry, and the search for a further backslash
        // leaves out deeper levels: for "soft", "soft\app" counts and "soft\app\x" does not.
        if (it->first.size() > prefix.size() &&
            it->first.find('\\', prefix.size()) == std::string::npos) {
            // Lowering works byte by byte and keeps the length, so the length of the lower-case
            // prefix also cuts the path in its original spelling: "Soft\App" gives "App".
            names.push_back(it->second.path.substr(prefix.size()));
        }
    }
    return names;
}

std::vector<std::string> RegHive::ValueNames(std::string_view key) const {
    std::vector<std::string> names;
    if (const Key* k = FindKey(key)) {
        for (const auto& [name, value] : k->values) {
            names.push_back(name);
        }
    }
    return names;
}

// The pointer leads into the hive's own storage. Copy the value before changing the hive, as a
// deletion or a successful Parse ends its life.
const RegValue* RegHive::GetValue(std::string_view key, std::string_view name) const {
    const Key* k = FindKey(key);
    if (k == nullptr) {
        return nullptr;
    }
    for (const auto& [n, value] : k->values) {
        if (EqualsIgnoreAsciiCase(n, name)) {
            return &value;
        }
    }
    return nullptr;
}

std::optional<std::string> RegHive::GetString(std::string_view key, std::string_view name) const {
    const RegValue* v = GetValue(key, name);
    // A value of another type counts as missing here and in the two getters below; nothing is
    // converted.
    const auto* s = v ? std::get_if<std::string>(v) : nullptr;
    return s ? std::optional(*s) : std::nullopt;
}

std::optional<std::uint32_t> RegHive::GetDword(std::string_view key, std::string_view name) const {
    const RegValue* v = GetValue(key, name);
    const auto* d = v ? std::get_if<std::uint32_t>(v) : nullptr;
    return d ? std::optional(*d) : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> RegHive::GetBinary(std::string_view key,
                                                            std::string_view name) const {
    const RegValue* v = GetValue(key, name);
    const auto* b = v ? std::get_if<std::vector<std::uint8_t>>(v) : nullptr;
    return b ? std::optional(*b) : std::nullopt;
}

RegStatus RegHive::SetValue(std::string_view key, std::string_view name, RegValue value) {
    // Both limits are checked before MakeKey runs, so a refused call leaves no new keys behind.
    if (!ValidKeyPath(key) || name.size() > kMaxRegValueNameBytes) {
        return RegStatus::InvalidName;
    }
    Key& k = MakeKey(key);
    for (auto& [n, v] : k.values) {
        if (EqualsIgnoreAsciiCase(n, name)) {
            // Replacing a value, even by one of another type, keeps the place and spelling of the
            // name that was there first.
            v = std::move(value);
            return RegStatus::Ok;
        }
    }
    k.values.emplace_back(std::string(name), std::move(value));
    return RegStatus::Ok;
}

RegStatus RegHive::DeleteValue(std::string_view key, std::string_view name) {
    Key* k = FindKey(key);
    if (k == nullptr) {
        return RegStatus::NotFound;
    }
    for (auto it = k->values.begin(); it != k->values.end(); ++it) {
        if (EqualsIgnoreAsciiCase(it->first, name)) {
            k->values.erase(it);
            return RegStatus::Ok;
        }
    }
    return RegStatus::NotFound;
}

std::string RegHive::Serialize() const {
    std::string out(kHeader5);
    out += "\n";
    for (const auto& [lower, key] : keys_) {
        // The root gets a section only when it holds values. Other keys are written even when
        // empty, or they would be lost on the next Parse.
        if (lower.empty() && key.values.empty()) {
            continue;
        }
        out += "\n[" + rootName_;
        if (!key.path.empty()) {
            out += "\\" + key.path;
        }
        out += "]\n";
        for (const auto& [name, value] : key.values) {
            // The value without a name is written as a bare '@', and Parse turns that back into an
            // empty name.
            if (name.empty()) {
                out += '@';
            } else {
                AppendQuoted(out, name);
            }
            out += '=';
            if (const auto* s = std::get_if<std::string>(&value)) {
                AppendQuoted(out, *s);
            } else if (const auto* d = std::get_if<std::uint32_t>(&value)) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(*d));
                out += buf;
            } else {
                out += "hex:";
                const auto& bytes = std::get<std::vector<std::uint8_t>>(value);
                for (std::size_t i = 0; i < bytes.size(); ++i) {
                    char buf[4];
                    // The comma goes before every byte but the first: 01 and ff give "hex:01,ff".
                    // The longest piece, ",ff" with its terminating zero, just fills the buffer.
                    std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", bytes[i]);
                    out += buf;
                }
            }
            out += '\n';
        }
    }
    return out;
}

// Reads into a separate hive and stops at the first bad line, so on failure this hive is
// unchanged. The line number in the message counts from 1; 0 stands for a problem of the text as a
// whole.
bool RegHive::Parse(std::string_view text, std::string* error) {
    auto fail = [&](std::size_t line, std::string_view what) {
        if (error) {
            *error = line ? "line " + std::to_string(line) + ": " + std::string(what)
                          : std::string(what);
        }
        return false;
    };
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    if (text.empty()) {
        return fail(0, "empty file");
    }
    // Serialize ends its last line with a line feed, so text without one has probably been cut
    // short, perhaps in the middle of a value that would still parse.
    if (text.back() != '\n') {
        return fail(0, "truncated: the last line has no line end");
    }
    const auto lines = Lines(text);
    const std::string_view header = TrimBlanks(lines[0]);
    if (header != kHeader5 && header != kHeader4) {
        return fail(1, "not a registry file (unknown header)");
    }

    RegHive parsed(rootName_);
    std::optional<std::string> currentPath; // nothing before the first key line
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::size_t lineNo = i + 1;
        std::string_view line = TrimBlanks(lines[i]);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                return fail(lineNo, "key line without closing ']'");
            }
            std::string_view path = line.substr(1, line.size() - 2);
            if (!path.empty() && path.front() == '-') {
                return fail(lineNo, "key deletions are not supported");
            }
            // The character after the root name must be a backslash or the end; otherwise a key
            // that merely begins with the same letters would pass as one under this root.
            if (!EqualsIgnoreAsciiCase(path.substr(0, rootName_.size()), rootName_) ||
                (path.size() > rootName_.size() && path[rootName_.size()] != '\\')) {
                return fail(lineNo, "key outside " + rootName_);
            }
            // Removes the root name and its backslash. For the root alone there is no backslash,
            // and min keeps the count within the text, leaving the empty path.
            path.remove_prefix(std::min(path.size(), rootName_.size() + 1));
            if (!ValidKeyPath(path)) {
                return fail(lineNo, "invalid key name");
            }
            // For the root this is an empty string, which still counts as set, so values may
            // follow.
            currentPath = parsed.MakeKey(path).path;
            continue;
        }
        if (line.front() != '"' && line.front() != '@') {
            return fail(lineNo, "unexpected text");
        }
        if (!currentPath) {
            return fail(lineNo, "value before the first key");
        }
        std::string name;
        if (line.front() == '@') {
            line.remove_prefix(1);
        } else {
            auto quoted = TakeQuoted(line);
            if (!quoted) {
                return fail(lineNo, "bad value name");
            }
            name = std::move(*quoted);
        }
        // SetValue applies the same limit, but its result is not looked at below. Checking here
        // turns a long name into an error with a line number.
        if (name.size() > kMaxRegValueNameBytes) {
            return fail(lineNo, "value name too long");
        }
        line = TrimBlanks(line);
        if (line.empty() || line.front() != '=') {
            return fail(lineNo, "missing '='");
        }
        line = TrimBlanks(line.substr(1));
        RegValue value;
        if (!line.empty() && line.front() == '"') {
            auto s = TakeQuoted(line);
            // After the closing quote nothing but blanks may follow.
            if (!s || !TrimBlanks(line).empty()) {
                return fail(lineNo, "bad string value");
            }
            value = std::move(*s);
        } else if (line.substr(0, 6) == "dword:") {
            const auto d = ParseDword(line.substr(6));
            if (!d) {
                return fail(lineNo, "bad dword value (8 hex digits expected)");
            }
            value = *d;
        } else if (line.substr(0, 4) == "hex:") {
            std::string joined(line.substr(4));
            // A backslash at the end continues the value on the next line: "hex:01,\" followed by
            // "  02" is joined to "01,02". Advancing i here also keeps the outer loop from reading
            // the continuation lines again as lines of their own. Errors name the line where the
            // value began.
            while (!joined.empty() && joined.back() == '\\') {
                joined.pop_back();
                if (++i >= lines.size()) {
                    return fail(lineNo, "truncated hex value");
                }
                joined += TrimBlanks(lines[i]);
            }
            auto bytes = ParseHexBytes(joined);
            if (!bytes) {
                return fail(lineNo, "bad hex value");
            }
            value = std::move(*bytes);
        } else if (line == "-") {
            return fail(lineNo, "value deletions are not supported");
        } else {
            return fail(lineNo, "unsupported value type");
        }
        // A name given twice: the later line wins, as on import.
        parsed.SetValue(*currentPath, name, std::move(value));
    }
    // Reached only when every line was accepted; the old keys go as a whole and are not merged
    // with the new ones.
    keys_ = std::move(parsed.keys_);
    return true;
}

} // namespace tsr
