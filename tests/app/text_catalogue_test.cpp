/*
 * Checks the text layer that reads messages, department code rules and dialog layouts from an INI
 * language file. Apart from the shipped-file check, the reading tests write a small lang.ini
 * through the install fixture, open it by bare name and compare the parsed records. Malformed
 * input matters as much as good input here: a bad record is dropped or replaced by a default, and
 * the rest of its section still loads. The last two tests need no file, covering the dialog unit
 * arithmetic and the built-in key tables.
 */
#include "app/DialogTexts.h"

#include "support/InstallFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tsr {
namespace {

using ::testing::ElementsAre;

TEST(TextCatalogue, ShippedLanguageFileHasEveryMessage) {
    test::InstallFixture install;
    TextCatalogue texts("English.ini");
    ASSERT_TRUE(texts.Exists());
    // Message gives an empty string for a missing key, so a non-empty result shows that the
    // shipped file holds the entry.
    for (const std::string_view key : keys::MESSAGE_KEYS) {
        EXPECT_FALSE(texts.Message(key).empty()) << key;
    }
    EXPECT_EQ(texts.DeptCodeLimit(), 8);
    EXPECT_FALSE(texts.DeptCodeAllowsLetters());
    EXPECT_FALSE(texts.Version().empty());
}

TEST(TextCatalogue, MessagesAndDepartmentCodeRules) {
    test::InstallFixture install;
    install.write("lang.ini", "[Message]\n"
                              "TWO_LINES=first\\nsecond\n"
                              "LONG=" +
                                  std::string(300, 'x') +
                                  "\n"
                                  "[DeptCode]\n"
                                  "Alphabet=true\n");
    TextCatalogue texts("lang.ini");
    // The file holds a backslash followed by n, which the catalogue turns into CR LF.
    EXPECT_EQ(texts.Message("TWO_LINES"), "first\r\nsecond");
    // Longer values are cut, here from 300 characters to 255.
    EXPECT_EQ(texts.Message("LONG").size(), 255u);
    EXPECT_EQ(texts.Message("MISSING"), "");
    EXPECT_FALSE(texts.DeptCodeAllowsLetters()) << "only exactly TRUE";

    // Values from 1 to 500 are accepted. Anything else falls back to 8 rather than to the nearest
    // bound, so 501 gives 8, not 500.
    const std::pair<const char*, int> limits[] = {{"1", 1}, {"500", 500}, {"501", 8},
                                                  {"0", 8}, {"-4", 8},    {"abc", 8}};
    for (const auto& [value, expected] : limits) {
        install.set_value("lang.ini", "DeptCode", "LimitText", value);
        // The same catalogue object must see each new value, so the limit cannot be cached when it
        // is constructed.
        EXPECT_EQ(texts.DeptCodeLimit(), expected) << value;
    }
    install.erase_value("lang.ini", "DeptCode", "LimitText");
    EXPECT_EQ(texts.DeptCodeLimit(), 8);
    EXPECT_FALSE(TextCatalogue("absent.ini").Exists());
}

TEST(DialogTexts, ReadsTitleControlsColumnsAndFont) {
    test::InstallFixture install;
    install.write("lang.ini", "[IDD_SUPPORT_MODEL]\n"
                              "ID_TITLE=Supported models, 0, 0, 200, 100\n"
                              "ID_FONT=Arial,-12,0,0,0,400,0,0,0,0,3,2,1,34\n"
                              "IDOK=\"OK, close\",10,20,50,14\n"
                              "IDC_LIST_SUPPORT=7,8,180,60\n"
                              "IDC_LIST_SUPPORT_MO=Model,111\n"
                              "IDC_LIST_SUPPORT_LO=broken\n"
                              "[IDD_ABOUTBOX]\n"
                              "IDOK=OK,1,2,3,\n"
                              "IDC_LAB_APPNAME=Tessera,1,2,3,4\n");
    DialogTexts dialog("lang.ini", keys::IDD_SUPPORT_MODEL.section);
    const auto title = dialog.ReadTitle();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text, "Supported models");
    EXPECT_EQ(title->rect, (Rect{0, 0, 200, 100}));

    const auto texts = dialog.ReadControlTexts(keys::IDD_SUPPORT_MODEL.controls);
    // Only IDOK has both text and four numbers; its quotes keep the comma inside the label.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].id, 1);
    EXPECT_EQ(texts[0].text, "OK, close");
    EXPECT_EQ(texts[0].rect, (Rect{10, 20, 50, 14}));

    const auto rects = dialog.ReadControlRects(keys::IDD_SUPPORT_MODEL.controls);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].id, 1098);
    EXPECT_EQ(rects[0].rect, (Rect{7, 8, 180, 60}));

    std::vector<std::string> columns;
    for (const auto& c : dialog.ReadColumns(keys::IDC_LIST_SUPPORT_COLUMNS)) {
        columns.push_back(c.header + "/" + std::to_string(c.width));
    }
    // The broken record and the column without one take their default header and width, so the
    // list still gets three columns.
    EXPECT_THAT(columns, ElementsAre("Model/111", "Version/50", "File/200"));

    const auto font = dialog.LoadDialogFont();
    ASSERT_TRUE(font);
    EXPECT_EQ(font->faceName, "Arial");
    // Height is the second field of ID_FONT, weight the sixth, and pitch and family the last of
    // fourteen.
    EXPECT_EQ(font->height, -12);
    EXPECT_EQ(font->weight, 400);
    EXPECT_EQ(font->pitchAndFamily, 34);

    // A malformed control record is skipped; a section without ID_FONT or
    // ID_TITLE leaves the template's.
    DialogTexts about("lang.ini", keys::IDD_ABOUTBOX.section);
    const auto aboutTexts = about.ReadControlTexts(keys::IDD_ABOUTBOX.controls);
    // IDOK lacks its fourth number here, so only the application name remains.
    ASSERT_EQ(aboutTexts.size(), 1u);
    EXPECT_EQ(aboutTexts[0].id, 1066);
    EXPECT_FALSE(about.LoadDialogFont());
    EXPECT_FALSE(about.ReadTitle());
}

TEST(DialogTexts, DialogUnitsConvertCornerByCorner) {
    EXPECT_EQ(MapDialogRect({0, 0, 200, 100}, 6, 13), (Rect{0, 0, 300, 163}));
    // Corners are scaled by 7/4 and 15/8, rounded, then subtracted. The right edge 3+7=10 becomes
    // 17.5, so 18, and the left edge 5.25 becomes 5, giving width 13; scaling the width 7 directly
    // would give 12.
    EXPECT_EQ(MapDialogRect({3, 5, 7, 9}, 7, 15), (Rect{5, 9, 13, 17}));
}

TEST(DialogKeys, EveryDialogHasItsSectionAndDistinctControls) {
    for (const keys::DialogKeys* dialog :
         {&keys::IDD_ABOUTBOX, &keys::IDD_TESSERA_DIALOG, &keys::IDD_PRINT_EXE,
          &keys::IDD_TESSERA_OPTION, &keys::IDD_PROGRESS, &keys::IDD_SELECT_PRINTER,
          &keys::IDD_DLG_RESULT, &keys::IDD_SUPPORT_MODEL, &keys::IDD_SEARCHING,
          &keys::IDD_SEARCHSETTING}) {
        std::vector<int> ids;
        for (const auto& c : dialog->controls) {
            ids.push_back(c.id);
        }
        // adjacent_find compares neighbours only, so equal ids must first be sorted together.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << dialog->section;
    }
    EXPECT_EQ(keys::KeyOf(keys::IDD_TESSERA_DIALOG, 1018), "IDOK")
        << "IDOK labels the Print button";
}

} // namespace
} // namespace tsr
