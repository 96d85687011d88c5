/*
 * Gives a test its own copy of the program's data folder and edits single files in it. The
 * constructor copies the data before pointing the program path into the copy; the destructor
 * resets that path while the folder member still exists. The INI editors read a whole file, pass
 * its text through EditIni and write the result back, so comments and the order of the other lines
 * survive.
 */
#include "support/InstallFixture.h"

#include "platform/SystemInfo.h"

#include <optional>
#include <sstream>
#include <vector>

namespace tsr::test {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string Trimmed(std::string_view text) {
    // A carriage return counts as blank, so headers and keys also match in files with CRLF line
    // ends.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// Rewrites one key of an INI text; nothing for `value` removes the line.
std::string EditIni(const std::string& text, std::string_view section, std::string_view key,
                    std::optional<std::string_view> value) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    const std::string wantedSection = "[" + Lower(section) + "]";
    const std::string wantedKey = Lower(key);
    std::optional<std::size_t> sectionLine;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trimmed(lines[i]);
        if (!line.empty() && line[0] == '[') {
            inSection = Lower(line) == wantedSection;
            // If a section occurs twice, keys are matched in both parts, but a new key goes below
            // the first header.
            if (inSection && !sectionLine) {
                sectionLine = i;
            }
            continue;
        }
        const auto eq = line.find('=');
        if (inSection && eq != std::string::npos &&
            Lower(Trimmed(line.substr(0, eq))) == wantedKey) {
            if (value) {
                lines[i] = std::string(key) + "=" + std::string(*value);
            } else {
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            }
            // An empty value tells the block after the loop that nothing is left to add.
            value.reset();
            break;
        }
    }
    // With "[A]" and "x=1" in the text, setting y to 2 in section "a" gives "[A]", "y=2", "x=1";
    // an empty text gets the header and the entry.
    if (value) {
        const std::string entry = std::string(key) + "=" + std::string(*value);
        if (sectionLine) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*sectionLine) + 1, entry);
        } else {
            lines.push_back("[" + std::string(section) + "]");
            lines.push_back(entry);
        }
    }
    std::string out;
    for (const auto& line : lines) {
        out += line + "\n";
    }
    return out;
}

} // namespace

InstallFixture::InstallFixture() {
    std::filesystem::copy(TSR_DATA_DIR, dir_.path(), std::filesystem::copy_options::recursive);
    SetProgramPathForTesting(dir_ / "TSR");
}

InstallFixture::~InstallFixture() {
    SetProgramPathForTesting({});
}

std::filesystem::path InstallFixture::write(std::string_view name, std::string_view content) const {
    return dir_.write(name, content);
}

void InstallFixture::remove(std::string_view name) const {
    std::filesystem::remove(dir_ / name);
}

void InstallFixture::set_value(std::string_view name, std::string_view section,
                               std::string_view key, std::string_view value) const {
    write(name, EditIni(ReadFile(dir_ / name), section, key, value));
}

void InstallFixture::erase_value(std::string_view name, std::string_view section,
                                 std::string_view key) const {
    write(name, EditIni(ReadFile(dir_ / name), section, key, std::nullopt));
}

} // namespace tsr::test
