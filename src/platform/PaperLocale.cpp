/*
 * Decides between A4 and Letter in two steps: pick a locale name from the environment, then ask
 * the C library for that locale's paper width. A fixed list of territories answers when the
 * library cannot load the locale.
 */
#include "platform/PaperLocale.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <langinfo.h>
#include <locale.h>

namespace tsr {

std::string PaperLocaleName() {
    for (const char* name : {"LC_ALL", "LC_PAPER", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty is passed over like an unset one.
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
    if (locale_t loc = newlocale(LC_PAPER_MASK, name.c_str(), static_cast<locale_t>(0))) {
        // Numeric items come back in the pointer's value.
        const auto width = static_cast<unsigned>(
            reinterpret_cast<std::uintptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, loc)));
        // The width is a plain number by now, so the locale can be freed.
        freelocale(loc);
        return width == 216 ? 0 : 1;
    }
    // Cuts out the part between the underscore and the codeset or modifier: "de_DE.UTF-8" gives
    // "DE", which is not listed, so A4.
    std::string_view territory = localeName.substr(underscore + 1);
    territory = territory.substr(0, territory.find_first_of(".@"));
    static constexpr std::string_view kLetterTerritories[] = {
        "US", "CA", "PR", "MX", "BO", "CL", "CO", "CR", "GT", "NI", "PA", "SV", "VE", "PH"};
    return std::find(std::begin(kLetterTerritories), std::end(kLetterTerritories), territory) !=
                   std::end(kLetterTerritories)
               ? 0
               : 1;
}

int IsA4Country() {
    return IsA4Locale(PaperLocaleName());
}

} // namespace tsr
