/*
 * Looks up values in INI files through a cache of parsed files that the whole process shares. A
 * lookup by path first checks the file's stamp against the cache, reads and parses the file if
 * that does not settle it, and then searches the parsed contents. Those contents are immutable and
 * held by shared pointers, so a caller can go on using them while another thread replaces the
 * cache entry. The lookups on text in memory use the same parser and bypass the cache. Numbers are
 * converted at lookup time from the stored text.
 */
#include "platform/PrivateProfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tsr {
namespace {

std::string_view Trim(std::string_view s) {
    // Carriage return counts as blank, which is how lines ending in CR LF lose it after the split
    // at the line feed.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string_view Unquote(std::string_view value) {
    // The length check keeps a value that is one lone quote character from being taken as both the
    // opening and the closing quote.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Saturating conversion of the digits at text[i..] in `base` (10 or 16).
long long Digits(std::string_view text, std::size_t i, int base) {
    long long value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        // The cap is one above INT_MAX so that a minus sign can still reach INT_MIN exactly. It
        // also keeps value * base far inside long long, however many digits follow.
        value = std::min<long long>(value * base + digit, static_cast<long long>(INT_MAX) + 1);
    }
    return value;
}

int ParseInt(std::string_view text, bool allowHex) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // With hex allowed "0x1F" gives 31. Without it the decimal reader stops at the 'x' and gives
    // 0.
    const bool hex = allowHex && i + 1 < text.size() && text[i] == '0' &&
                     (text[i + 1] == 'x' || text[i + 1] == 'X');
    long long value = hex ? Digits(text, i + 2, 16) : Digits(text, i, 10);
    if (negative) {
        value = -value;
    }
    // "2147483648" reaches the cap and is clamped to 2147483647, while "-2147483648" comes out as
    // it stands.
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

LoadedProfile Problem(ProfileFileState state, const std::filesystem::path& file,
                      std::string_view what) {
    return {state, file.string() + ": " + std::string(what), nullptr};
}

// Reads and parses the file behind the open descriptor.
LoadedProfile ReadOpen(int fd, const struct stat& st, const std::filesystem::path& file) {
    // The status comes from the open descriptor, so these checks apply to the very file that is
    // read below, even if the path is replaced meanwhile.
    if (!S_ISREG(st.st_mode)) {
        return Problem(ProfileFileState::NotAFile, file, "not a regular file");
    }
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxProfileBytes) {
        return Problem(ProfileFileState::TooLarge, file,
                       "larger than " + std::to_string(kMaxProfileBytes) + " bytes");
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    // The size check above holds only for the moment it was made. If the file grows, this loop
    // stops after passing the limit by at most one buffer, and the check behind it reports the
    // failure.
    while (text.size() <= kMaxProfileBytes) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Problem(ProfileFileState::Unreadable, file, std::strerror(errno));
        }
        if (n == 0) {
            break;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
    if (text.size() > kMaxProfileBytes) {
        return Problem(ProfileFileState::TooLarge, file, "grew while it was read");
    }
    return {ProfileFileState::Ok,
            {},
            std::make_shared<const ProfileContents>(ProfileContents::Parse(text))};
}

// Identifies one version of a file. Device and inode reveal a file put in place under the same
// name, and the change time reveals an edit whose modification time was set back.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const Stamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Stamp StampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

std::int64_t Nanos(const timespec& t) {
    return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// File times come from a coarse clock: a change within this margin of a parse
// might carry the same time as the parsed version.
constexpr std::int64_t kRacyMarginNs = 50'000'000;

struct CacheEntry {
    Stamp stamp;
    // Whether a matching stamp proves the contents current. An entry without it is stored but not
    // used, so the next load parses again and may then set it.
    bool trusted = false;
    std::shared_ptr<const ProfileContents> contents;
};

// Guards the map returned by Cache(); hold it for every access to the map or its entries.
std::mutex gCacheMutex;
std::unordered_map<std::string, CacheEntry>& Cache() {
    static std::unordered_map<std::string, CacheEntry> cache;
    return cache;
}

} // namespace

ProfileContents ProfileContents::Parse(std::string_view content) {
    ProfileContents parsed;
    std::string_view rest(content);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
        rest.remove_prefix(3);
    }
    // Null while in a section whose name came before (only the first counts)
    // or before any section.
    std::unordered_map<std::string, std::string>* section = nullptr;
    while (!rest.empty()) {
        // The last line may lack a line feed: substr then takes the whole rest, and the loop ends.
        const std::size_t eol = rest.find('\n');
        const std::string_view line = Trim(rest.substr(0, eol));
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // "[ Print ] x" gives the name "print": text after the bracket is ignored. Without a
            // closing bracket the rest of the line is the name.
            const std::string name = Lower(
                Trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1)));
            const auto [it, added] = parsed.sections_.try_emplace(name);
            // The pointer stays good while further sections are added, because unordered_map does
            // not move its elements when it rehashes.
            section = added ? &it->second : nullptr;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (section == nullptr || eq == std::string_view::npos) {
            continue;
        }
        // The first '=' splits the line, so a value may contain more of them. Trimming comes
        // before unquoting, which keeps blanks inside the quotes: key = " a=b " stores " a=b "
        // with its blanks. try_emplace leaves an earlier value of the same key alone.
        section->try_emplace(Lower(Trim(line.substr(0, eq))),
                             std::string(Unquote(Trim(line.substr(eq + 1)))));
    }
    return parsed;
}

std::optional<std::string_view> ProfileContents::Find(std::string_view section,
                                                      std::string_view key) const {
    // The names asked for are trimmed and lowered just as Parse did with the stored ones;
    // otherwise they would not match.
    const auto s = sections_.find(Lower(Trim(section)));
    if (s == sections_.end()) {
        return std::nullopt;
    }
    const auto k = s->second.find(Lower(Trim(key)));
    if (k == s->second.end()) {
        return std::nullopt;
    }
    return std::string_view(k->second);
}

LoadedProfile LoadProfile(const std::filesystem::path& file) {
    const std::string key = file.string();
    struct stat st {};
    if (stat(key.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return {ProfileFileState::Missing, {}, nullptr};
        }
        return Problem(ProfileFileState::Unreadable, file, std::strerror(errno));
    }
    {
        // The lock covers the lookup but not the reading and parsing below, so a slow file does
        // not hold up other threads. Two threads may then parse the same file at once; each gets
        // valid contents, and the later one's entry stays.
        std::lock_guard lock(gCacheMutex);
        const auto it = Cache().find(key);
        if (it != Cache().end() && it->second.trusted && it->second.stamp == StampOf(st)) {
            return {ProfileFileState::Ok, {}, it->second.contents};
        }
    }
    // Taken before the file is opened, so a change made during the read cannot look older than the
    // parse.
    timespec parsedAt{};
    clock_gettime(CLOCK_REALTIME, &parsedAt);
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait for one. This way it opens
    // at once and ReadOpen turns it away as not a regular file.
    const int fd = open(key.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT ? LoadedProfile{ProfileFileState::Missing, {}, nullptr}
                               : Problem(ProfileFileState::Unreadable, file, std::strerror(errno));
    }
    struct stat opened {};
    LoadedProfile loaded = fstat(fd, &opened) == 0
                               ? ReadOpen(fd, opened, file)
                               : Problem(ProfileFileState::Unreadable, file, std::strerror(errno));
    close(fd);
    if (loaded.state == ProfileFileState::Ok) {
        // A file modified at 10.000 s and parsed at 10.030 s is not trusted, as 10.050 is not
        // below 10.030; parsed at 10.060 s it is.
        const bool trusted = Nanos(opened.st_mtim) + kRacyMarginNs < Nanos(parsedAt);
        std::lock_guard lock(gCacheMutex);
        // Stores the stamp of the file that was opened, not that of the earlier stat, since the
        // path may have changed hands in between.
        Cache()[key] = {StampOf(opened), trusted, loaded.contents};
    }
    return loaded;
}

std::optional<std::string> ReadProfileValue(const std::filesystem::path& file,
                                            std::string_view section, std::string_view key) {
    // This copy of the shared pointer keeps the contents alive until the value has been copied
    // out, even if the cache entry is replaced meanwhile.
    const LoadedProfile loaded = LoadProfile(file);
    if (!loaded.contents) {
        return std::nullopt;
    }
    const auto value = loaded.contents->Find(section, key);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::optional<std::string> FindProfileValue(std::string_view content, std::string_view section,
                                            std::string_view key) {
    // Find's view points into the parsed contents: they must outlive it.
    const ProfileContents parsed = ProfileContents::Parse(content);
    const auto value = parsed.Find(section, key);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

std::string ReadProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view defaultValue) {
    auto value = ReadProfileValue(file, section, key);
    // The default stands in for a missing key only; a key with an empty value gives the empty
    // string.
    return value ? std::move(*value) : std::string(defaultValue);
}

int ParseLeadingInt(std::string_view text) {
    return ParseInt(text, false);
}

int ParseProfileInt(std::string_view text) {
    return ParseInt(text, true);
}

std::string ProfileContents::GetString(std::string_view section, std::string_view key,
                                       std::string_view defaultValue) const {
    return std::string(Find(section, key).value_or(defaultValue));
}

int ProfileContents::GetInt(std::string_view section, std::string_view key,
                            int defaultValue) const {
    const auto value = Find(section, key);
    return value ? ParseProfileInt(*value) : defaultValue;
}

int ReadProfileInt(const std::filesystem::path& file, std::string_view section,
                   std::string_view key, int defaultValue) {
    const auto value = ReadProfileValue(file, section, key);
    // A value that is present but holds no number, such as "abc", gives 0 and not the default.
    return value ? ParseProfileInt(*value) : defaultValue;
}

} // namespace tsr
