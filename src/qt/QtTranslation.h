#pragma once
// Qt's own texts (the standard buttons of message boxes, the file dialog,
// the edit menus) in the language of the user's language file, from the
// translations Qt ships (Debian: qt6-translations-l10n). GUI thread.

#include <string_view>

namespace tsr::qt {

// Installs Qt's translation for `languageCode` ("de"), replacing one
// installed before; false when there is none (English, or the translations
// are not installed), and Qt's English texts stay.
bool InstallQtTranslation(std::string_view languageCode);

} // namespace tsr::qt
