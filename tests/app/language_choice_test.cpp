// Which language file Language=auto gives for a locale, and that every
// reader of the setup file goes by it.

#include "app/LanguageChoice.h"

#include "app/SetupTables.h"
#include "support/InstallFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tsr {
namespace {

// The first variable that is not empty decides alone: with C in LC_ALL the answer is English even
// though LC_MESSAGES names French. Its language part ends at the underscore, dot or at sign, and a
// language without a file of its own falls back to English.ini.
TEST(LanguageChoice, AutoFollowsTheFirstLocaleVariableThatIsSet) {
    const struct {
        // An initializer lists LC_ALL, LC_MESSAGES and LANG in that order.
        LocaleNames locale;
        std::string_view file;
    } cases[] = {
        {{"", "", "de_DE.UTF-8"}, "German.ini"},
        {{"", "", "de_AT"}, "German.ini"},
        {{"", "", "de"}, "German.ini"},
        {{"", "", "de@euro"}, "German.ini"},
        {{"", "", "fr_CA.UTF-8"}, "French.ini"},
        {{"", "", "fr"}, "French.ini"},
        {{"", "", "ja_JP.eucJP"}, "Japanese.ini"},
        {{"", "", "ja"}, "Japanese.ini"},
        {{"", "", "en_US.UTF-8"}, "English.ini"},
        {{"", "", "C.UTF-8"}, "English.ini"},
        {{"", "", "POSIX"}, "English.ini"},
        {{"", "", ""}, "English.ini"},
        // Only the language part counts, compared as it is written.
        {{"", "", "deu_DE"}, "English.ini"},
        {{"", "", "DE_de"}, "English.ini"},
        {{"", "", "_DE"}, "English.ini"},
        // LC_ALL before LC_MESSAGES before LANG; an empty one is not set.
        {{"ja_JP.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8"}, "Japanese.ini"},
        {{"", "fr_FR.UTF-8", "de_DE.UTF-8"}, "French.ini"},
        {{"C", "fr_FR.UTF-8", "de_DE.UTF-8"}, "English.ini"},
        {{"", "en_GB.UTF-8", "de_DE.UTF-8"}, "English.ini"},
    };
    for (const auto& c : cases) {
        const std::string what = "LC_ALL=" + c.locale.all + " LC_MESSAGES=" + c.locale.messages +
                                 " LANG=" + c.locale.lang;
        EXPECT_EQ(LanguageFileFor("auto", c.locale), c.file) << what;
        // The word auto is matched in capitals as well, unlike the locale's language code.
        EXPECT_EQ(LanguageFileFor("AUTO", c.locale), c.file) << what;
    }
}

TEST(LanguageChoice, ANamedFileIsTheInstallationsChoiceForEveryLocale) {
    const LocaleNames german{"", "", "de_DE.UTF-8"};
    EXPECT_EQ(LanguageFileFor("French.ini", german), "French.ini");
    EXPECT_EQ(LanguageFileFor("lang/English.ini", german), "lang/English.ini");
    // Only the whole word auto asks for the locale, so a file name that begins with it is taken as
    // it is.
    EXPECT_EQ(LanguageFileFor("auto.ini", german), "auto.ini");
    EXPECT_EQ(LanguageFileFor("", german), "") << "no language file stays none";
}

TEST(LanguageChoice, ShippedSetupFileChoosesByLocaleAndEveryFileIsThere) {
    // ReadSetupFile takes no path and finds this installation's files, so the fixture must live
    // through the whole test.
    test::InstallFixture install;
    for (const LocaleLanguage& language : kLocaleLanguages) {
        PrintSettings settings;
        SetupTexts texts;
        // Passing the code as LC_ALL makes the outcome independent of the environment the test
        // runs in.
        ASSERT_TRUE(
            LoadSetupFile(ReadSetupFile(), {std::string(language.code), "", ""}, settings, texts))
            << language.file;
        EXPECT_EQ(settings.languageFile, language.file);
        // Display names come from that file too.
        IniFile file;
        file.SetFile(language.file);
        std::string pdf;
        file.ReadString(pdf, 32, "IDS_TYPE_PDF", "Message");
        const auto& types = settings.models.at(0).fileTypes;
        // The PDF type is searched for by its translated name; names taken from another language's
        // file would go unmatched where the translations differ.
        EXPECT_TRUE(std::any_of(types.begin(), types.end(),
                                [&](const FileTypeEntry& t) { return t.name == pdf; }))
            << language.file << " " << pdf;
    }
    PrintSettings settings;
    SetupTexts texts;
    // With no locale name at all the shipped file gives English.
    ASSERT_TRUE(LoadSetupFile(ReadSetupFile(), LocaleNames{}, settings, texts));
    EXPECT_EQ(settings.languageFile, "English.ini");
}

} // namespace
} // namespace tsr
