// The dialog frame: controls made at their template places in dialog units,
// and the language file applied to them (texts, places, title, font, columns).

#include "qt/DialogFrame.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace tsr {
namespace {

using qt::ControlKind;

using keys::Record;

// A small template of a label, an edit, a list and a button is combined with a language-file
// section written for each test, and the resulting dialog is compared with what the two together
// call for. Make() writes the section, loads it into texts_ and builds the dialog; Pixels() turns
// expected dialog units into pixels through that dialog's own font. Later tests replace a control
// through a subclass, and check window flags, closing, tooltips and text formatting. The template
// has to list the same ids in the same order as the key table.
constexpr keys::ControlKey kControlKeys[] = {{10, "IDC_LAB_NAME", Record::Text},
                                             {11, "IDC_EBOX_NAME", Record::Rect},
                                             {12, "IDC_LIST", Record::Rect},
                                             {1, "IDOK", Record::Text}};
constexpr keys::DialogKeys kKeys{"IDD_TEST", 999, kControlKeys};
// The last number is a width in pixels, not dialog units: a column without a language entry is
// expected to measure exactly 40.
constexpr keys::ColumnKey kColumns[] = {{"IDC_LIST_A", "Alpha", 70}, {"IDC_LIST_B", "Beta", 40}};

// The ids run 10, 11, 12, 1, just as in kControlKeys. Adding or moving a control means changing
// both tables together.
constexpr qt::ControlTemplate kControls[] = {
    {10, ControlKind::Label, "Name:", {5, 5, 40, 10}},
    {11, ControlKind::Edit, "", {50, 4, 100, 12}},
    {12, ControlKind::List, "", {5, 20, 150, 50}},
    {1, ControlKind::DefaultButton, "OK", {105, 75, 50, 14}},
};
constexpr qt::DialogTemplate kTemplate{kKeys, "Test", {0, 0, 160, 95}, "DejaVu Sans", 9, kControls};

class DialogFrameTest : public ::testing::Test {
protected:
    // A dialog built from kTemplate with `section` as its language-file section.
    std::unique_ptr<qt::CDialogFrame> Make(const std::string& section) {
        // Each call writes the same file name and replaces texts_, so after a second call *texts_
        // belongs to the newer dialog. A test that passes *texts_ on should do so before making
        // another dialog.
        const auto file = dir_.write("Lang.ini", "[IDD_TEST]\n" + section);
        texts_ = std::make_unique<DialogTexts>(file.string(), "IDD_TEST");
        return std::make_unique<qt::CDialogFrame>(kTemplate, *texts_);
    }
    // The base units are taken from the dialog's current font, so an expected rectangle stays
    // right when ID_FONT has changed the font.
    static QRect Pixels(const qt::CDialogFrame& dialog, Rect du) {
        const qt::BaseUnits base = qt::FontBaseUnits(dialog.font());
        const Rect px = MapDialogRect(du, base.x, base.y);
        return {px.x, px.y, px.width, px.height};
    }

    test::TempDir dir_;
    std::unique_ptr<DialogTexts> texts_;
};

TEST_F(DialogFrameTest, TextsAndPlacesComeFromTheSectionAndMissingKeysKeepTheTemplate) {
    // Quotes let a text contain a comma: the button's text is the whole of "Yes, print", and the
    // four numbers after it are its place. The file holds a backslash and an n, which the label
    // must show as a real line break.
    const auto dialog = Make("IDOK=\"Yes, print\",90,70,65,16\n"
                             "IDC_LAB_NAME=Line one\\nline two,5,5,40,20\n"
                             "IDC_EBOX_NAME=bad,4\n"); // malformed: the template place stays
    auto* ok = dialog->controlAs<QPushButton>(1);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->objectName(), "IDOK");
    EXPECT_EQ(ok->text(), "Yes, print");
    EXPECT_EQ(ok->geometry(), Pixels(*dialog, {90, 70, 65, 16}));
    EXPECT_EQ(dialog->controlAs<QLabel>(10)->text(), "Line one\nline two");
    EXPECT_EQ(dialog->control(11)->geometry(), Pixels(*dialog, {50, 4, 100, 12}));
    // The list has no entry at all in this section, so its template rectangle is expected, just as
    // for the malformed edit entry.
    EXPECT_EQ(dialog->control(12)->geometry(), Pixels(*dialog, {5, 20, 150, 50}));
    EXPECT_EQ(dialog->windowTitle(), "Test");
    EXPECT_EQ(dialog->size(), Pixels(*dialog, {0, 0, 160, 95}).size());
}

TEST_F(DialogFrameTest, WithoutIdFontTheTemplateFontStaysAndIdFontReplacesIt) {
    const auto plain = Make("IDOK=Print,105,75,50,14\n");
    // QFontInfo reports the font actually found, not the one asked for, so this also fails on a
    // machine where DejaVu Sans is not installed.
    EXPECT_EQ(QFontInfo(plain->font()).family(), "DejaVu Sans");
    EXPECT_EQ(plain->font().pointSize(), 9);
    EXPECT_EQ(plain->control(1)->font(), plain->font());

    // The record is a face name followed by numbers in the order of a Windows LOGFONT. The height
    // of -20 becomes a pixel size of 20, 700 becomes bold, and the next 1, 1, 0 switch italic and
    // underline on and strike-out off.
    const auto styled = Make("ID_FONT=\"DejaVu Serif\",-20,0,0,0,700,1,1,0,0,0,0,0,0\n");
    const QFont font = styled->control(1)->font();
    EXPECT_EQ(QFontInfo(font).family(), "DejaVu Serif");
    EXPECT_EQ(font.pixelSize(), 20);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_FALSE(font.strikeOut());
    // The dialog units follow the font: the same template gives larger controls.
    EXPECT_GT(styled->control(1)->width(), plain->control(1)->width());
    // The dialog must report the units of the replaced font; stale units would place controls by
    // the template font's measure.
    EXPECT_EQ(styled->baseUnits().x, qt::FontBaseUnits(font).x);
}

TEST_F(DialogFrameTest, TitleSetsCaptionAndConvertedSizeAndKeepsThePosition) {
    // Only the 200 by 100 is used from this record. The 30, 40 is a position that must not move
    // the window.
    const auto dialog = Make("ID_TITLE=Printer Error,30,40,200,100\n");
    dialog->move(50, 60);
    dialog->show();
    const QPoint framePosition = dialog->frameGeometry().topLeft();
    // The frame's thickness is measured rather than assumed, since it depends on the platform and
    // may be zero. Right and bottom are subtracted the other way round so that all four margins
    // come out positive or zero.
    const QMargins frame(dialog->geometry().left() - dialog->frameGeometry().left(),
                         dialog->geometry().top() - dialog->frameGeometry().top(),
                         dialog->frameGeometry().right() - dialog->geometry().right(),
                         dialog->frameGeometry().bottom() - dialog->geometry().bottom());
    ASSERT_TRUE(dialog->SetTitle(*texts_));
    EXPECT_EQ(dialog->windowTitle(), "Printer Error");
    EXPECT_EQ(dialog->size(), Pixels(*dialog, {0, 0, 200, 100}).size());
    // The size in the record is that of the client area, so the outer window must be larger by
    // exactly the frame margins.
    EXPECT_EQ(dialog->frameGeometry().size(), dialog->size().grownBy(frame));
    EXPECT_EQ(dialog->frameGeometry().topLeft(), framePosition);
    dialog->hide();
}

TEST_F(DialogFrameTest, ColumnsTakeReadHeadersAndWidthsOrTheBuiltInOnes) {
    // Column A takes both values from the entry: 120 replaces the built-in 70, and the quoted
    // comma stays in the heading. Column B has no entry and falls back to "Beta" and 40.
    const auto dialog = Make("IDC_LIST_A=\"Model, name\",120\n");
    auto& list = *dialog->controlAs<QTreeWidget>(12);
    qt::CDialogFrame::InsertColumns(list, *texts_, kColumns);
    ASSERT_EQ(list.columnCount(), 2);
    EXPECT_EQ(list.headerItem()->text(0), "Model, name");
    EXPECT_EQ(list.columnWidth(0), 120);
    EXPECT_EQ(list.headerItem()->text(1), "Beta");
    EXPECT_EQ(list.columnWidth(1), 40);
}

TEST_F(DialogFrameTest, ControlsWithoutTextAreNamedByTheirLabelAndTabInTemplateOrder) {
    // The edit has no text of its own, so a screen reader gets the label placed before it in the
    // template. The ampersand only marks the shortcut letter and must not appear in the name.
    const auto dialog = Make("IDC_LAB_NAME=&Owner:,5,5,40,10\n");
    EXPECT_EQ(dialog->control(11)->accessibleName(), "Owner:");
    EXPECT_EQ(dialog->control(11)->objectName(), "IDC_EBOX_NAME");
    // The template's controls in the order Tab visits them (inner widgets skipped).
    std::vector<QString> order;
    // The focus chain is a ring, so the walk starts at the edit, the first expected stop, and is
    // limited to 20 steps in case three matches never turn up. The parent test skips widgets
    // inside the list, and the focus policy test skips the label.
    QWidget* widget = dialog->control(11);
    for (int i = 0; i < 20 && order.size() < 3; ++i, widget = widget->nextInFocusChain()) {
        if (widget->parentWidget() == dialog.get() && widget->focusPolicy() != Qt::NoFocus) {
            order.push_back(widget->objectName());
        }
    }
    EXPECT_EQ(order, (std::vector<QString>{"IDC_EBOX_NAME", "IDC_LIST", "IDOK"}));
}

TEST_F(DialogFrameTest, TheCloseLockIgnoresCloseRequestsUntilLifted) {
    const auto dialog = Make("");
    dialog->show();
    dialog->SetCloseLocked(true);
    // Qt hides a shown window when its flags are changed through setWindowFlags(), so visibility
    // is checked right after locking as well as after the close request.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    // This lock refuses even the program's own close(), unlike qt::LockCloseCommand(), under which
    // dialog.close() still succeeds.
    EXPECT_FALSE(dialog->close());
    EXPECT_TRUE(dialog->isVisible());
    dialog->SetCloseLocked(false);
    EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(dialog->close());
    EXPECT_FALSE(dialog->isVisible());
}

// The rule every template meets at compile time (DialogTemplate is
// consteval): it places each listed control once, in the list's order.
TEST(DialogTemplateRule, ATemplatePlacesEachListedControlOnceInTheListsOrder) {
    const keys::ControlKey name{10, "IDC_LAB_NAME", Record::Text};
    const keys::ControlKey ok{1, "IDOK", Record::Text};
    struct Case {
        const char* what;
        std::vector<int> placed;
        std::vector<keys::ControlKey> listed;
        bool accepted;
    };
    // In the two duplicate cases the placed ids match the listed ones in number and order, so only
    // the check for repeated ids or keys can reject them. The last case likewise fails only for
    // its empty key.
    const Case cases[] = {
        {"the listed controls in their order", {10, 1}, {name, ok}, true},
        {"another order", {1, 10}, {name, ok}, false},
        {"a listed control left out", {10}, {name, ok}, false},
        {"an unlisted control", {10, 1, 12}, {name, ok}, false},
        {"an id listed twice", {10, 10}, {name, {10, "IDOK", Record::Text}}, false},
        {"a key listed twice", {10, 1}, {name, {1, "IDC_LAB_NAME", Record::Text}}, false},
        {"a control without a key", {10, 1}, {name, {1, "", Record::None}}, false},
    };
    // The rule is called as an ordinary function here, because a template that breaks it would
    // stop the build. Kind, text and rectangle are fillers.
    for (const Case& c : cases) {
        std::vector<qt::ControlTemplate> controls;
        for (const int id : c.placed) {
            controls.push_back({id, ControlKind::Label, "", {}});
        }
        EXPECT_EQ(qt::PlacesListedControls(controls, c.listed), c.accepted) << c.what;
    }
}

// A dialog whose list is a widget of its own making.
class CustomListDialog : public qt::CDialogFrame {
public:
    static constexpr keys::ControlKey kCustomKeys[] = {{12, "IDC_LIST", Record::Rect}};
    static constexpr keys::DialogKeys kCustomDialog{"IDD_TEST", 999, kCustomKeys};
    static constexpr qt::ControlTemplate kCustom[] = {
        {12, ControlKind::Custom, "", {5, 20, 150, 50}},
    };
    static constexpr qt::DialogTemplate kCustomTemplate{kCustomDialog, "Custom", {0, 0, 160, 95},
                                                        "DejaVu Sans", 9,        kCustom};
    // While a base constructor runs, virtual calls do not reach the derived class. DeferredBuild
    // therefore holds back the creation of controls, and Build() is called from this body, where
    // MakeCustomControl() resolves to the override below.
    explicit CustomListDialog(DialogTexts& texts)
        : CDialogFrame(kCustomTemplate, nullptr, DeferredBuild{}) {
        Build(texts);
    }

protected:
    // The widget is returned without a parent. The frame must adopt it, which also settles who
    // deletes it; the test checks parentWidget() for this.
    QWidget* MakeCustomControl(const qt::ControlTemplate&) override { return new QTreeWidget; }
};

TEST_F(DialogFrameTest, ACustomControlIsMadeByTheSubclassAndPlacedLikeAnyOther) {
    // Make() would build a plain CDialogFrame, so this test loads its own texts. They are declared
    // before the dialog and so outlive it.
    const auto file = dir_.write("Lang.ini", "[IDD_TEST]\nIDC_LIST=10,25,100,40\n");
    DialogTexts texts(file.string(), "IDD_TEST");
    CustomListDialog dialog(texts);
    auto* list = dialog.controlAs<QTreeWidget>(12);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->parentWidget(), &dialog);
    EXPECT_EQ(list->objectName(), "IDC_LIST");
    EXPECT_EQ(list->geometry(), Pixels(dialog, {10, 25, 100, 40}));
}

TEST_F(DialogFrameTest, ADialogAsksForADialogFrameWithoutMinimiseMaximiseOrHelp) {
    const auto dialog = Make("");
    const Qt::WindowFlags flags = dialog->windowFlags();
    // The window type is a group of overlapping bits, and Qt::Dialog includes the bit of
    // Qt::Window. Masking and comparing the whole group tells the two apart, which testing a
    // single flag could not.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << "only the buttons asked for";
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    for (const Qt::WindowType hint : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                      Qt::WindowContextHelpButtonHint}) {
        EXPECT_FALSE(flags.testFlag(hint)) << hint;
    }
}

TEST_F(DialogFrameTest, ACutListCellShowsItsWholeTextAsItsTipAndAWholeOneNone) {
    const auto dialog = Make("");
    auto* list = dialog->controlAs<QTreeWidget>(12);
    qt::CDialogFrame::InsertColumns(*list, *texts_, kColumns);
    // At 40 pixels the long text is cut, while the "B" in the second column still fits. The second
    // row has the same cut text but carries a tip of its own.
    list->setColumnWidth(0, 40);
    const QString longText = "Desk 127.0.0.2, second floor, by the window";
    auto* item = new QTreeWidgetItem(QStringList{longText, "B"});
    list->addTopLevelItem(item);
    auto* own = new QTreeWidgetItem(QStringList{longText, "B"});
    own->setToolTip(0, "queue: office");
    list->addTopLevelItem(own);
    dialog->show();

    // The tooltip event is sent straight to the viewport, so no real hovering is needed. The point
    // lies 5 pixels into the column and 3 below the row's top, in viewport coordinates; when no
    // tip is visible the result is an empty string.
    auto tipAt = [&](QTreeWidgetItem* row, int column) {
        const QPoint at = list->visualItemRect(row).topLeft() +
                          QPoint(list->header()->sectionPosition(column) + 5, 3);
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    // A tip once shown fades with a delay: the whole cell comes first.
    EXPECT_EQ(tipAt(item, 1), "") << "the whole text shows: no tip";
    EXPECT_EQ(tipAt(item, 0), longText);
    EXPECT_EQ(tipAt(own, 0), "queue: office") << "a cell's own tip stays";
}

TEST(DialogTextFormat, FormatWithTextReplacesTheFirstPlaceholderOnly) {
    // The inserted text is not scanned again, so the %d inside the printer name survives as plain
    // characters.
    EXPECT_EQ(qt::FormatWithText("Printer: %s", "ZR520 %d (1.2.3.4)"),
              "Printer: ZR520 %d (1.2.3.4)");
    EXPECT_EQ(qt::FormatWithText("%s and %s", "a"), "a and %s");
    EXPECT_EQ(qt::FormatWithText("No place", "a"), "No place");
    EXPECT_EQ(qt::WidgetText("one\r\ntwo"), "one\ntwo");
}

} // namespace
} // namespace tsr
