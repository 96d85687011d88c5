/*
 * Turns the language setting and the process's locale variables into the name of a language file.
 * LanguageFileFor passes a named file through and sends "auto" by way of LocaleLanguageCode to the
 * table of known languages.
 */
#include "app/LanguageChoice.h"

#include "platform/AsciiText.h"

#include <cstdlib>

namespace tsr {
namespace {

std::string EnvText(const char* name) {
    const char* value = std::getenv(name);
    // Building a std::string from a null pointer is undefined, so an unset variable becomes an
    // empty text.
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace

LocaleNames ProcessLocaleNames() {
    return {EnvText("LC_ALL"), EnvText("LC_MESSAGES"), EnvText("LANG")};
}

bool IsAutoLanguage(std::string_view setting) {
    return EqualsIgnoreAsciiCase(setting, kAutoLanguage);
}

std::string_view LocaleLanguageCode(const LocaleNames& locale) {
    // The first non-empty name decides even if its language is unknown; later names are not tried.
    // The returned view points into locale, which must outlive it.
    for (const std::string* name : {&locale.all, &locale.messages, &locale.lang}) {
        if (!name->empty()) {
            const std::string_view text = *name;
            return text.substr(0, text.find_first_of("_.@"));
        }
    }
    return {};
}

std::string_view LocaleLanguageFile(const LocaleNames& locale) {
    const std::string_view code = LocaleLanguageCode(locale);
    for (const LocaleLanguage& language : kLocaleLanguages) {
        if (code == language.code) {
            return language.file;
        }
    }
    return kFallbackLanguageFile;
}

std::string_view LanguageCodeOf(std::string_view languageFile) {
    for (const LocaleLanguage& language : kLocaleLanguages) {
        if (EqualsIgnoreAsciiCase(languageFile, language.file)) {
            return language.code;
        }
    }
    return {};
}

std::string LanguageFileFor(std::string_view setting, const LocaleNames& locale) {
    return std::string(IsAutoLanguage(setting) ? LocaleLanguageFile(locale) : setting);
}

} // namespace tsr
