#pragma once
// The paper size the user's locale asks for.
//
// The paper locale is the first set of LC_ALL, LC_PAPER and LANG. Unset,
// "C", "POSIX" or a name without a territory count as the classic country
// code 1 (Letter). An installed locale answers with its own paper width
// (216 mm = the US Letter family); for one that is not installed its
// territory decides (the territories whose locales use Letter). Reads the
// environment and the installed locales only; thread-safe.

#include <string>
#include <string_view>

namespace tsr {

// The paper locale name from the environment ("" when none is set).
std::string PaperLocaleName();

// 1 = A4, 0 = Letter for a locale name.
int IsA4Locale(std::string_view localeName);

// 1 = A4, 0 = Letter, from the environment's paper locale.
int IsA4Country();

} // namespace tsr
