// Qt's own texts follow the user's language file: a German, French or
// Japanese user's message boxes have buttons in that language too.

#include "qt/QtTranslation.h"
#include "support/TestEnv.h"

#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace tsr {
namespace {

QString YesText() {
    QMessageBox box(QMessageBox::Question, "Tessera", "?", QMessageBox::Yes | QMessageBox::No);
    return box.button(QMessageBox::Yes)->text();
}

TEST(QtTranslation, MessageBoxButtonsSpeakTheUsersLanguage) {
    const std::filesystem::path folder =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
    if (!std::filesystem::exists(folder / "qtbase_de.qm")) {
        TSR_SKIP_WITHOUT_PEER("Qt's translations (package qt6-translations-l10n) are missing");
    }
    const QString english = YesText();
    EXPECT_EQ(english, QStringLiteral("&Yes"));
    ASSERT_TRUE(qt::InstallQtTranslation("de"));
    EXPECT_EQ(YesText(), QStringLiteral("&Ja"));
    for (const char* code : {"fr", "ja"}) {
        ASSERT_TRUE(qt::InstallQtTranslation(code)) << code;
        EXPECT_NE(YesText(), english) << code;
    }
    // English has no translation: Qt's own texts come back.
    EXPECT_FALSE(qt::InstallQtTranslation(""));
    EXPECT_EQ(YesText(), english);
}

} // namespace
} // namespace tsr
