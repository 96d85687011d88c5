// The INI reader (setup, model and language files) on arbitrary files.
// Input layout: "section\0key\0file".
//
// One key looked up every way must agree: in the file parsed once (as
// IniFile::Load keeps it), through the file on disk, and by a plain scan of
// the lines for just that key with the reader's documented rules; so must
// the records read from it. Language texts filled with a value never grow by
// more than the value.

#include "app/IniFile.h"
#include "app/LanguageFormat.h"
#include "platform/PrivateProfile.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

using namespace tsr;

namespace {

const std::string& FilePath() {
    static const std::string path = [] {
        char name[] = "/tmp/ini_fuzz_XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
        }
        std::atexit([] { unlink(FilePath().c_str()); });
        return std::string(name);
    }();
    return path;
}

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The first value of `key` in the first section named `section`, scanning
// the lines once.
std::optional<std::string> ScanForKey(std::string_view file, std::string_view section,
                                      std::string_view key) {
    section = Trim(section);
    key = Trim(key);
    if (file.substr(0, 3) == "\xEF\xBB\xBF") {
        file.remove_prefix(3);
    }
    bool inSection = false;
    bool sectionSeen = false;
    while (!file.empty()) {
        const std::size_t eol = file.find('\n');
        const std::string_view line = Trim(file.substr(0, eol));
        file = eol == file.npos ? std::string_view() : file.substr(eol + 1);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            const std::string_view name = Trim(line.substr(1, line.find(']') - 1));
            if (sectionSeen) {
                return std::nullopt; // a later section of the same name is ignored
            }
            inSection = sectionSeen = SameIgnoringCase(name, section);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inSection || eq == line.npos || !SameIgnoringCase(Trim(line.substr(0, eq)), key)) {
            continue;
        }
        std::string_view value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        return std::string(value);
    }
    return std::nullopt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t s = input.find('\0');
    const std::size_t k = s == input.npos ? s : input.find('\0', s + 1);
    if (k == input.npos) {
        return 0;
    }
    const std::string_view section = input.substr(0, s);
    const std::string_view key = input.substr(s + 1, k - s - 1);
    const std::string_view file = input.substr(k + 1);

    const std::optional<std::string> scanned = ScanForKey(file, section, key);
    if (FindProfileValue(file, section, key) != scanned) {
        std::abort();
    }

    {
        std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
        out.write(file.data(), static_cast<std::streamsize>(file.size()));
    }
    if (ReadProfileValue(FilePath(), section, key) != scanned) {
        std::abort();
    }
    IniFile looked(FilePath());
    IniFile loaded(FilePath());
    loaded.Load();
    std::string fromFile;
    std::string fromCopy;
    looked.ReadString(fromFile, 4096, key, section);
    loaded.ReadString(fromCopy, 4096, key, section);
    if (fromFile != fromCopy || looked.ReadInt(key, section) != loaded.ReadInt(key, section)) {
        std::abort();
    }
    // Dialog texts and fonts are records in the language file.
    std::string texts[2];
    Rect rects[2];
    LogFont fonts[2];
    if (looked.ReadTextRect(key, section, texts[0], rects[0]) !=
            loaded.ReadTextRect(key, section, texts[1], rects[1]) ||
        texts[0] != texts[1] || !(rects[0] == rects[1]) ||
        looked.ReadFont(key, section, fonts[0]) != loaded.ReadFont(key, section, fonts[1]) ||
        !(fonts[0] == fonts[1])) {
        std::abort();
    }

    if (scanned && FormatText(*scanned, key).size() > scanned->size() + key.size()) {
        std::abort();
    }
    return 0;
}
