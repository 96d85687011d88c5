/*
 * Small stateless helpers: parsing a dotted address, shortening names for display, locating the
 * help page and choosing A4 or Letter. The paper choice runs in two steps: PaperLocaleName picks a
 * name from the environment and IsA4Locale judges it, first by the installed locale's own data and
 * then by the territory in the name.
 */
#include "app/SysUtil.h"

#include "platform/FileNames.h"
#include "platform/PrivateProfile.h"
#include "platform/SystemInfo.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

#ifndef TSR_VERSION_TEXT
#define TSR_VERSION_TEXT ""
#endif

namespace tsr {

bool CSysUtil::ParseDottedAddress(std::string_view text, Ipv4Address& bytes) {
    bytes = {};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = text.find('.');
        if (dot == std::string_view::npos) {
            return false;
        }
        // The cast keeps the low eight bits, so a field of 300 is stored as 44 rather than
        // refused.
        bytes[i] = static_cast<std::uint8_t>(ParseLeadingInt(text.substr(0, dot)));
        text.remove_prefix(dot + 1);
    }
    // With no further dot, find gives npos and the whole rest is kept; "1.2.3.4.5" leaves "4" here
    // and the tail is ignored.
    const std::string_view last = text.substr(0, text.find('.'));
    if (last.empty()) {
        return false;
    }
    bytes[3] = static_cast<std::uint8_t>(ParseLeadingInt(last));
    return true;
}

std::string CSysUtil::FileNameOnly(std::string_view path) {
    return std::string(FileNameOf(path));
}

std::string CSysUtil::ShortDisplayName(std::string_view path) {
    const std::string root = !path.empty() && path.front() == '/' ? "/" : "";
    return root + ".../" + FileNameOnly(path);
}

std::filesystem::path CSysUtil::HelpFilePath() {
    const std::filesystem::path program = ProgramPath();
    if (program.empty()) {
        return {};
    }
    return program.parent_path() / "help" / "index.html";
}

bool CSysUtil::GetFileVersionText(std::string& out) {
    out = TSR_VERSION_TEXT;
    return !out.empty();
}

std::size_t CSysUtil::TruncateText(std::string_view source, std::string& destination, std::size_t n,
                                   TruncateFrom from) {
    destination = from == TruncateFrom::Start ? Utf8Prefix(source, n) : Utf8Suffix(source, n);
    return destination.size();
}

int CSysUtil::IsA4Country() {
    return IsA4Locale(PaperLocaleName());
}

std::string PaperLocaleName() {
    for (const char* name : {"LC_ALL", "LC_PAPER", "LANG"}) {
        // A variable that is set but empty counts as unset, so the search moves on to the next
        // name.
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return {};
}

int IsA4Locale(std::string_view localeName) {
    const std::size_t underscore = localeName.find('_');
    if (localeName.empty() || localeName == "C" || localeName == "POSIX" ||
        localeName.substr(0, 2) == "C." || underscore == std::string_view::npos) {
        return 0; // no locale: the classic default country code 1, Letter
    }
    const std::string name(localeName);
    // newlocale gives a null handle for a locale that is not installed; the territory list below
    // then decides.
    if (locale_t loc = newlocale(LC_PAPER_MASK, name.c_str(), static_cast<locale_t>(0))) {
        // Numeric items come back in the pointer's value.
        const auto width = static_cast<unsigned>(
            reinterpret_cast<std::uintptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, loc)));
        // The width was already taken as a number, so nothing points into the locale once it is
        // released.
        freelocale(loc);
        return width == 216 ? 0 : 1;
    }
    // "en_US.UTF-8" becomes "US.UTF-8" and then "US"; a modifier such as "@euro" is cut the same
    // way.
    std::string_view territory = localeName.substr(underscore + 1);
    territory = territory.substr(0, territory.find_first_of(".@"));
    static constexpr std::string_view kLetterTerritories[] = {
        "US", "CA", "PR", "MX", "BO", "CL", "CO", "CR", "GT", "NI", "PA", "SV", "VE", "PH"};
    return std::find(std::begin(kLetterTerritories), std::end(kLetterTerritories), territory) !=
                   std::end(kLetterTerritories)
               ? 0
               : 1;
}

} // namespace tsr
