#pragma once
// Which language file a user gets. The setup file's `Language` names the
// installation's language file; the value "auto" stands for the file of the
// user's locale instead: the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty decides by its language part ("de_AT.UTF-8" and "de"
// are German, see kLocaleLanguages), and any other locale, or none, gets
// English.ini. Pure rules, and one reader of the process environment.

#include <array>
#include <string>
#include <string_view>

namespace tsr {

// The locale variables that choose the language, in the order they decide;
// an empty text is a variable that is not set.
struct LocaleNames {
    std::string all;      // LC_ALL
    std::string messages; // LC_MESSAGES
    std::string lang;     // LANG
};

// This process's locale variables.
LocaleNames ProcessLocaleNames();

struct LocaleLanguage {
    std::string_view code; // the language part of a locale name
    std::string_view file; // its language file
};

inline constexpr std::string_view kAutoLanguage = "auto";
inline constexpr std::string_view kFallbackLanguageFile = "English.ini";
inline constexpr std::array<LocaleLanguage, 3> kLocaleLanguages{{
    {"de", "German.ini"},
    {"fr", "French.ini"},
    {"ja", "Japanese.ini"},
}};

// The value "auto", in any case.
bool IsAutoLanguage(std::string_view setting);

// The language part of the deciding locale name ("" when none is set):
// "de_DE.UTF-8" gives "de", "ja" gives "ja", "C.UTF-8" gives "C".
std::string_view LocaleLanguageCode(const LocaleNames& locale);

// The language file of a locale: one of kLocaleLanguages, else English.ini.
std::string_view LocaleLanguageFile(const LocaleNames& locale);

// The language code of a shipped language file ("German.ini" gives "de");
// "" for English.ini and any other file.
std::string_view LanguageCodeOf(std::string_view languageFile);

// The language file for the setup file's `Language` value: with "auto" the
// locale's, else the value as it is (empty stays empty: no language file).
std::string LanguageFileFor(std::string_view setting, const LocaleNames& locale);

} // namespace tsr
