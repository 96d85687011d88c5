// The main window: Apply and Print enabling, copies shared over printers,
// the file list's limits, Select... and Option..., keys that must not end it.

#include "GuiTest.h"
#include "MainWindowFixture.h"
#include "app/MainRules.h"
#include "support/QtWait.h"
#include "ui/AboutDlg.h"
#include "ui/DesktopSeams.h"
#include "ui/FileListPanel.h"
#include "ui/OptionDlg.h"
#include "ui/SupportModelDlg.h"
#include "ui/TesseraDlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gmock/gmock.h>

namespace tsr {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ui::CTesseraDlg;

FileTypeEntry Type(std::string_view name, std::vector<std::string_view> extensions,
                   std::string_view language = "PDF") {
    FileTypeEntry type;
    type.name = name;
    type.language = language;
    // extCount is the next free slot while filling and the number of valid entries afterwards. An
    // empty list leaves it at 0, so a caller can go on filling from the first slot.
    for (std::string_view ext : extensions) {
        type.extensions[type.extCount++] = ext;
    }
    return type;
}

TEST(FileFilter, TextAndQtFiltersFollowTheFileTypes) {
    ModelEntry caps;
    caps.fileTypes = {Type("PDF", {"pdf"}), Type("TIFF", {"tif", "tiff"})};
    const std::string text = ui::FileFilterText(caps);
    // A type gives a label and a pattern part, each closed by a bar. The label joins its patterns
    // with a bare semicolon, while the pattern part ends each one with a semicolon and a space,
    // even the last.
    EXPECT_EQ(text, "PDF(*.pdf)|*.pdf; |TIFF(*.tif;*.tiff)|*.tif; *.tiff; |");
    // The default comes from the first extension of the first type.
    EXPECT_EQ(ui::DefaultExtension(caps), "pdf");
    // Only the label parts are used, and the semicolons inside them become spaces, which is how Qt
    // separates the patterns of one name filter.
    EXPECT_THAT(ui::QtNameFilters(text), ElementsAre("PDF(*.pdf)", "TIFF(*.tif *.tiff)"));

    // A type that would pass the 511 characters is left out whole; a shorter
    // one after it still fits.
    const auto wide = [](char letter) { // 274 characters of filter
        // The name has 31 characters and the extensions four each, such as xxxa. The empty list
        // leaves all the slots for the loop below.
        FileTypeEntry type = Type(std::string(31, letter), {});
        for (char last = 'a'; last < 'a' + FileTypeEntry::kMaxExtensions; ++last) {
            type.extensions[type.extCount++] = std::string(3, letter) + last;
        }
        return type;
    };
    ModelEntry one;
    one.fileTypes = {wide('x')};
    ModelEntry many;
    // x takes 274 characters, and y would bring the text to 548, past the limit, so y is dropped.
    // The 19 characters of the PDF entry still fit, for 293 in all.
    many.fileTypes = {wide('x'), wide('y'), Type("PDF", {"pdf"})};
    EXPECT_EQ(ui::FileFilterText(many), ui::FileFilterText(one) + "PDF(*.pdf)|*.pdf; |");
}

TEST(SelectionCaps, FileTypesJoinAndPaperListsIntersect) {
    PrintSettings settings;
    ModelEntry pdfOnly;
    pdfOnly.modelName = "PDF model";
    pdfOnly.fileTypes = {Type("PDF", {"pdf"})};
    pdfOnly.papers = {
        {FixedText<32>("A4"), {}}, {FixedText<32>("A5"), {}}, {FixedText<32>("Letter"), {}}};
    ModelEntry tiffOnly;
    tiffOnly.modelName = "TIFF model";
    tiffOnly.fileTypes = {Type("TIFF", {"tif", "tiff"})};
    // Letter comes before A4 here but after it in the other model, so the expected result also
    // shows whose order wins.
    tiffOnly.papers = {{FixedText<32>("Letter"), {}}, {FixedText<32>("A4"), {}}};
    settings.models = {pdfOnly, tiffOnly};
    settings.printerCount = 2;
    settings.printers[0].modelName = "PDF model";
    settings.printers[1].modelName = "TIFF model";

    // There are no earlier capabilities to fall back on, so the result is empty unless a printer's
    // model is found, and it must be checked before it is dereferenced.
    const auto caps = ui::BuildSelectionCaps(settings, std::nullopt);
    ASSERT_TRUE(caps);
    EXPECT_EQ(ui::FileFilterText(*caps), "PDF(*.pdf)|*.pdf; |TIFF(*.tif;*.tiff)|*.tif; *.tiff; |");
    std::vector<std::string> papers;
    for (const ChoiceEntry& p : caps->papers) {
        papers.push_back(p.name.str());
    }
    // A5 is dropped because only one of the two models has it. The rest keep the order of the
    // first printer's model.
    EXPECT_THAT(papers, ElementsAre("A4", "Letter"));

    // One printer of a model the table lacks keeps what was there.
    settings.printerCount = 1;
    settings.printers[0].modelName = "Unknown";
    // The second argument holds the capabilities in use so far. With no known model to build from,
    // it comes back unchanged instead of an empty set.
    EXPECT_EQ(ui::BuildSelectionCaps(settings, caps), caps);
}

// The dialog works on the fixture's members, not on copies made here. Each test holds its dialog
// in a local variable, so the dialog is gone before the members it refers to.
class MainDialogTest : public test::MainWindowTest {
protected:
    std::unique_ptr<CTesseraDlg> Open() {
        // Starting from the stored settings makes the window open without differences. It also
        // means that a second Open drops any edits in working_ that were not saved.
        working_ = services_.stored;
        auto dialog = std::make_unique<CTesseraDlg>(services_, working_, files_, &select_);
        dialog->show();
        return dialog;
    }
    static QTreeWidget& Printers(CTesseraDlg& d) {
        return *d.controlAs<QTreeWidget>(CTesseraDlg::kPrinterList);
    }
    // Column 3 holds the copies of a row. toInt gives 0 for text that is not a number, so an empty
    // cell and a cell showing 0 read the same.
    static std::vector<int> RowCopies(CTesseraDlg& d) {
        std::vector<int> copies;
        for (int i = 0; i < Printers(d).topLevelItemCount(); ++i) {
            copies.push_back(Printers(d).topLevelItem(i)->text(3).toInt());
        }
        return copies;
    }
    static bool Enabled(CTesseraDlg& d, int id) { return d.control(id)->isEnabled(); }

    // Holds the edits of the open window. A value that differs here from services_.stored was
    // changed but not saved.
    PrintSettings working_;
    test::FakeSelect select_;
};

TEST_F(MainDialogTest, ApplyStartsDisabledWithAStoredPasswordAndFollowsChanges) {
    UsePrinters({Printer("Corvane ZR520", 1)});
    // Filling the password field from the stored settings while the window opens must not count as
    // a change by the user.
    services_.stored.password = "secret";
    services_.stored.savePassword = 1;
    auto dialog = Open();
    EXPECT_TRUE(dialog->controlAs<QCheckBox>(CTesseraDlg::kSavePassword)->isChecked());
    EXPECT_FALSE(Enabled(*dialog, CTesseraDlg::kApply));

    // setText emits textChanged but not textEdited, so a window that listened only for typed edits
    // would leave Apply disabled here.
    dialog->controlAs<QLineEdit>(CTesseraDlg::kCopies)->setText("4");
    EXPECT_TRUE(Enabled(*dialog, CTesseraDlg::kApply));
    // Apply depends on a comparison with the stored values, not on a flag that stays set after the
    // first edit: 1 to 4 and back to 1 leaves nothing to save.
    dialog->controlAs<QLineEdit>(CTesseraDlg::kCopies)->setText("1");
    EXPECT_FALSE(Enabled(*dialog, CTesseraDlg::kApply)) << "back to the stored count";

    dialog->controlAs<QCheckBox>(CTesseraDlg::kCollate)->click();
    // click() does nothing on a disabled button, so going on without this would only produce
    // misleading failures below.
    ASSERT_TRUE(Enabled(*dialog, CTesseraDlg::kApply));
    dialog->controlAs<QPushButton>(CTesseraDlg::kApply)->click();
    EXPECT_EQ(services_.saveAll, 1);
    EXPECT_EQ(services_.stored.collate, 1);
    EXPECT_FALSE(Enabled(*dialog, CTesseraDlg::kApply));
}

TEST_F(MainDialogTest, APaperOnlyChangeLeavesApplyDisabled) {
    UsePrinters({Printer("Corvane ZR520", 1)});
    auto dialog = Open();
    std::string chosen;
    // This has to be arranged before the click on Option..., because the dialog is modal and the
    // click does not return until it has closed.
    test::WhenModal<ui::COptionDlg>([&](ui::COptionDlg& options) {
        auto* paper = options.controlAs<QComboBox>(ui::COptionDlg::kPaper);
        // Moves to the next paper and wraps at the end. It gives a different paper only if the
        // list has at least two.
        paper->setCurrentIndex((paper->currentIndex() + 1) % paper->count());
        chosen = paper->currentText().toStdString();
        EXPECT_TRUE(options.control(ui::COptionDlg::kApply)->isEnabled());
        options.controlAs<QPushButton>(ui::COptionDlg::kOk)->click();
    });
    dialog->controlAs<QPushButton>(CTesseraDlg::kOption)->click();
    // OK in the options dialog changes the working settings only; the stored paper stays as it was
    // until something saves it.
    EXPECT_EQ(working_.paperSize.str(), chosen);
    EXPECT_NE(working_.paperSize, services_.stored.paperSize);
    // Two clicks make the window work out Apply again and leave Collate as it began. The paper is
    // then the only difference, and it does not count for this button.
    dialog->controlAs<QCheckBox>(CTesseraDlg::kCollate)->click();
    dialog->controlAs<QCheckBox>(CTesseraDlg::kCollate)->click();
    EXPECT_FALSE(Enabled(*dialog, CTesseraDlg::kApply));
}

TEST_F(MainDialogTest, TandemSharesTheCopiesOverTheCheckedPrinters) {
    UsePrinters(
        {Printer("Corvane ZR520", 1), Printer("Corvane ZR520", 2), Printer("Corvane ZR530", 3)});
    // With a file in the list, the checked printers alone decide whether Print is enabled at the
    // end of this test.
    AddFiles(1);
    auto dialog = Open();
    ASSERT_TRUE(dialog->controlAs<QRadioButton>(CTesseraDlg::kTandem)->isChecked());
    dialog->controlAs<QLineEdit>(CTesseraDlg::kCopies)->setText("5");
    // The total is divided evenly and the remainder goes to the first rows, one copy each: 5 over
    // 3 gives 1 each with 2 left over.
    EXPECT_THAT(RowCopies(*dialog), ElementsAre(2, 2, 1));

    Printers(*dialog).topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    // Unchecking a row shares the total again over the others and sets its own count to 0, so 5
    // over 2 gives 3 and 2.
    EXPECT_THAT(RowCopies(*dialog), ElementsAre(3, 2, 0));
    EXPECT_TRUE(Enabled(*dialog, CTesseraDlg::kTandem));

    Printers(*dialog).topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_THAT(RowCopies(*dialog), ElementsAre(5, 0, 0));
    EXPECT_FALSE(Enabled(*dialog, CTesseraDlg::kTandem)) << "one printer: no mode to choose";
    // The mode is only greyed out, not cleared, so the choice is still there when a second printer
    // is checked again.
    EXPECT_TRUE(dialog->controlAs<QRadioButton>(CTesseraDlg::kTandem)->isChecked());

    Printers(*dialog).topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(Enabled(*dialog, CTesseraDlg::kPrint)) << "no printer checked";
    Printers(*dialog).topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(Enabled(*dialog, CTesseraDlg::kPrint));
}

TEST_F(MainDialogTest, TheTotalStaysWithinOneTo999) {
    UsePrinters({Printer("Corvane ZR520", 1)});
    auto dialog = Open();
    auto* copies = dialog->controlAs<QLineEdit>(CTesseraDlg::kCopies);
    // Typed keys go to the focused widget of the active window, so the dialog has to be active
    // before the field can receive them.
    ASSERT_TRUE(test::ShowActive(*dialog));
    copies->setFocus();
    // The selection makes the typed digit replace the old text instead of being added to it.
    copies->selectAll();
    test::Type("0");
    EXPECT_EQ(copies->text(), "1");
    // The corrected 1 is left selected, so the next digit replaces it. Otherwise typing 0 and then
    // 5 would give 15.
    EXPECT_EQ(copies->selectedText(), "1");
    copies->setText("998");
    // The first press goes from 998 to 999 and the second must stop there.
    test::Press(Qt::Key_Up);
    test::Press(Qt::Key_Up);
    EXPECT_EQ(copies->text(), "999");
    EXPECT_THAT(RowCopies(*dialog), ElementsAre(999));
}

TEST_F(MainDialogTest, AddingPastTenFilesAddsNoneOfTheBatch) {
    UsePrinters({Printer("Corvane ZR520", 1)});
    AddFiles(8);
    auto dialog = Open();
    auto* add = dialog->controlAs<QPushButton>(CTesseraDlg::kFileAdd);
    auto* list = dialog->controlAs<QTreeWidget>(CTesseraDlg::kFileList);

    // Eight listed and three new would make 11, so the whole batch is refused, although two of the
    // files would have fitted.
    ui::FileOpenDialog::SetNextFileNames({"/new/a.pdf", "/new/b.pdf", "/new/c.pdf"});
    add->click();
    // Taking the boxes also empties the record, so the next check counts only those shown after
    // this point.
    const auto shown = MessageBox::TakeShown();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].text, "Too many files. You can print up to 10 files at a time.");
    EXPECT_EQ(files_.count, 8);
    EXPECT_EQ(list->topLevelItemCount(), 8);

    // Two more files fill the list to exactly ten, which is allowed. The capital extension is
    // accepted, and the second path is already in the list, which brings a warning but does not
    // keep it out.
    ui::FileOpenDialog::SetNextFileNames({"/new/a.PDF", "/docs/file0.pdf"});
    add->click();
    const auto warned = MessageBox::TakeShown();
    ASSERT_EQ(warned.size(), 1U);
    EXPECT_EQ(warned[0].icon, MessageBox::Icon::Warning) << "already listed: added anyway";
    EXPECT_EQ(files_.count, 10);
    EXPECT_EQ(list->topLevelItem(8)->text(1), "/new/a.PDF");
    EXPECT_FALSE(add->isEnabled());

    EXPECT_TRUE(list->topLevelItem(0)->isSelected()) << "Add selects the first row";
    // Remove needs exactly one selected row, so the row that Add selected is cleared before the
    // last one is chosen.
    list->clearSelection();
    list->topLevelItem(9)->setSelected(true);
    dialog->controlAs<QPushButton>(CTesseraDlg::kFileDel)->click();
    EXPECT_EQ(files_.count, 9);
    EXPECT_TRUE(add->isEnabled());
}

TEST_F(MainDialogTest, UpMovesASelectedBlockAndKeepsItSelected) {
    UsePrinters({Printer("Corvane ZR520", 1)});
    AddFiles(4);
    auto dialog = Open();
    auto* list = dialog->controlAs<QTreeWidget>(CTesseraDlg::kFileList);
    list->topLevelItem(2)->setSelected(true);
    list->topLevelItem(3)->setSelected(true);
    EXPECT_FALSE(dialog->control(CTesseraDlg::kFileDel)->isEnabled()) << "two rows selected";
    // Files 2 and 3 move up one place together and file 1 drops below them, so the order 0, 1, 2,
    // 3 becomes 0, 2, 3, 1.
    dialog->controlAs<QPushButton>(CTesseraDlg::kFileUp)->click();
    EXPECT_EQ(files_.files[1].str(), "/docs/file2.pdf");
    EXPECT_EQ(files_.files[2].str(), "/docs/file3.pdf");
    EXPECT_EQ(files_.files[3].str(), "/docs/file1.pdf");
    // The selection follows the files to their new rows, so pressing Up again would move the same
    // block.
    EXPECT_TRUE(list->topLevelItem(1)->isSelected());
    EXPECT_TRUE(list->topLevelItem(2)->isSelected());
    EXPECT_FALSE(list->topLevelItem(3)->isSelected());
}

TEST_F(MainDialogTest, EnterAndEscapeNeitherPrintNorClose) {
    UsePrinters({Printer("Corvane ZR520", 1)});
    // Print must be enabled for this test to mean anything, since a disabled button would ignore
    // Return in any case.
    AddFiles(1);
    auto dialog = Open();
    ASSERT_TRUE(test::ShowActive(*dialog));
    // A text field, a list and a button treat these keys differently. In a QDialog, Return on a
    // focused push button normally clicks it and Escape normally rejects the dialog.
    for (int id : {CTesseraDlg::kCopies, CTesseraDlg::kPrinterList, CTesseraDlg::kPrint}) {
        dialog->control(id)->setFocus();
        test::Press(Qt::Key_Return);
        test::Press(Qt::Key_Escape);
        EXPECT_TRUE(dialog->isVisible()) << id;
    }
    // A real click still prints: the dialog closes as accepted, which tells the caller to start
    // the run.
    dialog->controlAs<QPushButton>(CTesseraDlg::kPrint)->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(MainDialogTest, SelectKeepsTheSearchResultAndChangedSearchSettingsEvenOnCancel) {
    UsePrinters({Printer("Corvane ZR520", 1)});
    // Stands in for the Select... dialog. It changes the settings as a search would and then ends
    // with Cancel.
    select_.answer = [](PrintSettings& settings, std::vector<PrinterEntry>&) {
        settings.found = {Printer("Corvane ZR530", 9)};
        settings.timeout = 17;
        settings.searchSettingsChanged = 1;
        return DialogEnd::Cancel;
    };
    auto dialog = Open();
    dialog->controlAs<QPushButton>(CTesseraDlg::kSelect)->click();
    // The results reach the stored settings without a click on Apply and in spite of the Cancel,
    // so a search need not be repeated.
    EXPECT_EQ(services_.stored.found.size(), 1U);
    EXPECT_EQ(services_.stored.timeout, 17);
    EXPECT_EQ(services_.stored.searchSettingsChanged, 1);

    select_.answer = [](PrintSettings&, std::vector<PrinterEntry>& chosen) {
        chosen = {Printer("Corvane ZR410", 5), Printer("Corvane ZR530", 6)};
        // The printer comes back switched off, so the check mark expected below must be set by the
        // main window.
        chosen[1].output = 0;
        return DialogEnd::Ok;
    };
    dialog->controlAs<QPushButton>(CTesseraDlg::kSelect)->click();
    EXPECT_EQ(working_.printerCount, 2);
    EXPECT_EQ(Printers(*dialog).topLevelItem(1)->checkState(0), Qt::Checked)
        << "newly chosen printers start checked";
    // The new choice of printers is marked as changed in the working settings.
    EXPECT_EQ(working_.printersChanged, 1);
}

TEST_F(MainDialogTest, ContextMenuItemsExistOnlyWithTheirTexts) {
    UsePrinters({Printer("Corvane ZR520", 1)});
    auto dialog = Open();
    EXPECT_NE(dialog->aboutAction(), nullptr);
    EXPECT_NE(dialog->supportModelAction(), nullptr);
    // The first window is closed before the text is emptied, so the check below looks at a menu
    // made afterwards.
    dialog.reset();
    install_.set_value("English.ini", "IDD_TESSERA_DIALOG", "IDS_ABOUTBOX", "");
    dialog = Open();
    EXPECT_EQ(dialog->aboutAction(), nullptr);
    EXPECT_NE(dialog->supportModelAction(), nullptr);
}

TEST_F(MainDialogTest, WindowPlaceAndColumnWidthsAreStoredAndAPlaceOfZeroIsNotRestored) {
    UsePrinters({Printer("Corvane ZR520", 1)});
    auto dialog = Open();
    Printers(*dialog).setColumnWidth(1, 123);
    dialog->move(120, 140);
    // Cancel throws away the edited settings, but the window place and the column widths are still
    // stored.
    dialog->controlAs<QPushButton>(CTesseraDlg::kCancel)->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    const UserProfile& profile = services_.profile();
    EXPECT_EQ(profile.GetInt("Settings", "PrnColumnWidth1", 0), 123);
    EXPECT_EQ(profile.GetInt("Settings", "MainLeft", 0), 120);
    EXPECT_EQ(profile.GetInt("Settings", "MainTop", 0), 140);
    // The new window is built before the assignment destroys the old one, so what it restores must
    // have been stored when the old one closed.
    dialog = Open();
    EXPECT_EQ(Printers(*dialog).columnWidth(1), 123);
    EXPECT_EQ(dialog->pos(), QPoint(120, 140));

    // Each pair sets one coordinate to 0 and keeps the other at a value that was restored above,
    // so a single zero is enough to give up the stored place.
    for (const auto& [left, top] : {std::pair{0, 140}, std::pair{120, 0}}) {
        dialog.reset();
        ASSERT_TRUE(profile.WriteInt("Settings", "MainLeft", left));
        ASSERT_TRUE(profile.WriteInt("Settings", "MainTop", top));
        dialog = Open();
        EXPECT_NE(dialog->pos(), QPoint(left, top)) << "the system places the window";
    }
}

TEST_F(MainDialogTest, AWindowClosedMaximisedStoresWhereItStoodWhenNormal) {
    UsePrinters({Printer("Corvane ZR520", 1)});
    auto dialog = Open();
    dialog->show();
    dialog->move(150, 130);
    // A window system may carry out a move later. Waiting makes sure that the normal position is
    // really taken before the window is maximised.
    ASSERT_TRUE(QTest::qWaitFor([&dialog] { return dialog->pos() == QPoint(150, 130); }));
    dialog->setWindowState(Qt::WindowMaximized);
    // Without this wait the window could be closed while still at its normal place, and the test
    // would pass without having tried the maximised case.
    ASSERT_TRUE(QTest::qWaitFor([&dialog] { return dialog->pos() != QPoint(150, 130); }));
    dialog->controlAs<QPushButton>(CTesseraDlg::kCancel)->click();
    const UserProfile& profile = services_.profile();
    EXPECT_EQ(profile.GetInt("Settings", "MainLeft", 0), 150);
    EXPECT_EQ(profile.GetInt("Settings", "MainTop", 0), 130);
}

} // namespace
} // namespace tsr

namespace tsr {
namespace {

TEST_F(MainDialogTest, HelpOpensTheInstalledHelpPage) {
    UsePrinters({Printer("Corvane ZR520", 1)});
    auto dialog = Open();
    QUrl opened;
    // Catches the address instead of starting a browser; returning true reports that the page was
    // opened.
    ui::HelpViewer::SetOpener([&](const QUrl& url) {
        opened = url;
        return true;
    });
    dialog->controlAs<QPushButton>(CTesseraDlg::kHelp)->click();
    // The opener refers to a local variable, so it is removed before this test ends and a later
    // help request can reach it.
    ui::HelpViewer::SetOpener({});
    ASSERT_TRUE(opened.isLocalFile());
    EXPECT_TRUE(opened.toLocalFile().endsWith("/help/index.html"));
    EXPECT_TRUE(std::filesystem::exists(opened.toLocalFile().toStdString()))
        << "installed with the data";
}

TEST_F(MainDialogTest, SupportedModelsListFurtherTypesAndKeepTheirColumnWidths) {
    ModelEntry model;
    model.fileTypes = {Type("All", {"pdf"}), Type("PDF", {"pdf"}), Type("TIFF", {"tif"}),
                       Type("JPEG", {"jpg"})};
    // The leading All entry is not listed among the further types, and with nothing after it the
    // text is empty.
    EXPECT_EQ(ui::FurtherFileTypes(model), "PDF, TIFF, JPEG");
    model.fileTypes.resize(1);
    EXPECT_EQ(ui::FurtherFileTypes(model), "");

    auto open = [this] { return std::make_unique<ui::CSupportModelDlg>(services_, &settings_); };
    auto models = open();
    auto* list = models->controlAs<QTreeWidget>(ui::CSupportModelDlg::kList);
    ASSERT_EQ(list->topLevelItemCount(), static_cast<int>(settings_.models.size()));
    EXPECT_EQ(list->topLevelItem(0)->text(0).toStdString(), settings_.models[0].modelName.str());
    list->setColumnWidth(2, 77);
    models->accept();
    // The second dialog is built while the first still exists, so the width of 77 must have been
    // stored by the time accept() returned.
    models = open();
    EXPECT_EQ(models->controlAs<QTreeWidget>(ui::CSupportModelDlg::kList)->columnWidth(2), 77);
}

TEST(AboutVersion, FileVersionTwiceAndTheLanguageFileVersion) {
    // The second argument is joined with a dot to the repeated version, inside the brackets.
    EXPECT_EQ(ui::AboutVersionText("1.2.0.0", "03"), "1.2.0.0 (1.2.0.0.03)");
}

} // namespace
} // namespace tsr

namespace tsr {
namespace {

TEST_F(MainDialogTest, ACopiesCellTypedByHandStaysUntilTheTotalChanges) {
    UsePrinters(
        {Printer("Corvane ZR520", 1), Printer("Corvane ZR520", 2), Printer("Corvane ZR520", 3)});
    settings_.printers[2].output = 0;
    settings_.printers[2].copies = 0;
    // Open reads the stored settings, so the changes just made to the third printer have to be
    // copied there to reach the window.
    services_.stored = settings_;
    auto dialog = Open();
    ASSERT_TRUE(test::ShowActive(*dialog));
    QTreeWidget& list = Printers(*dialog);
    // Opens the cell's editor, types and ends the edit with the given key. It returns false
    // without typing if no editor took the focus, so the keys cannot end up in another widget.
    const auto editCell = [&](int row, const QString& typed, Qt::Key key) {
        list.setCurrentItem(list.topLevelItem(row));
        // Emits the signal directly for the copies column, which avoids working out where the cell
        // lies on the screen.
        emit list.itemDoubleClicked(list.topLevelItem(row), 3);
        // An editor that ended is hidden until the event loop deletes it.
        const auto editors = list.findChildren<QLineEdit*>("IDC_EBOX_COPIES_CELL");
        if (std::none_of(editors.begin(), editors.end(),
                         [](QLineEdit* e) { return e->isVisible() && e->hasFocus(); })) {
            return false;
        }
        test::Type(typed);
        test::Press(key);
        // Nothing to wait for: the key ends the edit at once, and Esc or a
        // refused count must leave the row as it was.
        test::DeliverPosted();
        return true;
    };
    ASSERT_TRUE(editCell(0, "7", Qt::Key_Return));
    // Only the edited row changes; the second row is not shared out again to make up for it.
    EXPECT_THAT(RowCopies(*dialog), ElementsAre(7, 1, 0));
    EXPECT_FALSE(editCell(2, "5", Qt::Key_Return)) << "an unchecked row has no editor";
    ASSERT_TRUE(editCell(1, "4", Qt::Key_Escape));
    EXPECT_THAT(RowCopies(*dialog), ElementsAre(7, 1, 0)) << "Esc keeps the old count";
    ASSERT_TRUE(editCell(1, "0", Qt::Key_Return));
    EXPECT_THAT(RowCopies(*dialog), ElementsAre(7, 1, 0)) << "0 is stored as 1";

    list.topLevelItem(2)->setCheckState(0, Qt::Checked);
    // Checking a printer normally shares the total again, but counts typed by hand hold that back,
    // so the newly checked row stays at 0.
    EXPECT_THAT(RowCopies(*dialog), ElementsAre(7, 1, 0)) << "typed counts stay";
    dialog->controlAs<QLineEdit>(CTesseraDlg::kCopies)->setText("3");
    // A new total ends the hand-typed state, and 3 copies over three checked printers give one
    // each.
    EXPECT_THAT(RowCopies(*dialog), ElementsAre(1, 1, 1));
}

TEST_F(MainDialogTest, DroppedFilesAreCheckedAndAFullListRefusesTheWholeDrop) {
    UsePrinters({Printer("Corvane ZR520", 1)});
    AddFiles(8);
    auto dialog = Open();
    const auto drop = [&](const std::vector<std::string>& paths) {
        dialog->filePanel().Drop(paths);
    };
    // All three paths count towards the limit before their types are looked at. The two PDF files
    // alone would have made exactly ten, but 8 and 3 make 11, so none is added.
    drop({"/in/a.pdf", "/in/b.doc", "/in/c.pdf"});
    auto shown = MessageBox::TakeShown();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].text, "Too many files. You can print up to 10 files at a time.");
    EXPECT_EQ(files_.count, 8);

    // Ten would fit, so now each file is judged by itself: the PDF is added as the ninth, and the
    // other is named in the message with its folder shortened.
    drop({"/in/a.pdf", "/in/b.doc"});
    shown = MessageBox::TakeShown();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].text, "File type not supported by the printer.\r\n\r\n/.../b.doc");
    EXPECT_EQ(files_.count, 9);
    EXPECT_EQ(files_.files[8].str(), "/in/a.pdf");

    // A link whose target is too long for the list is refused as too long, not cut.
    const test::TempDir links;
    // The path is too long as a whole, while its parts of 200 and 64 characters stay within the
    // usual limit for one name.
    const std::string target =
        links.path().string() + "/" + std::string(200, 'd') + "/" + std::string(60, 'f') + ".pdf";
    // The target need not exist for the link to be made. The link's own name is short and has no
    // extension, so the message can only come from following it.
    std::filesystem::create_symlink(target, links.path() / "report");
    drop({(links.path() / "report").string()});
    shown = MessageBox::TakeShown();
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].text, "These file names are too long to print. Move or rename the files "
                             "and try again.\r\n\r\n" +
                                 target);
    EXPECT_EQ(shown[0].icon, MessageBox::Icon::Error);
    EXPECT_EQ(files_.count, 9);
}

TEST_F(MainDialogTest, TheRegisteredQuitMessageEndsTheDialogOnlyWithItsParameters) {
    UsePrinters({Printer("Corvane ZR520", 1)});
    auto dialog = Open();
    const MessageId quit = RegisterMessage("CVC command message");
    // Each of these two messages has one fitting parameter and one that does not fit, so neither
    // parameter is enough alone.
    dialog->handle().post(quit, 0, 2);
    dialog->handle().post(quit, 1, 3);
    test::DeliverPosted(); // nothing to wait for: these must not end it
    EXPECT_TRUE(dialog->isVisible());
    // The low 16 bits of 0x10002 are 2, so a comparison of the whole second parameter with 2 would
    // miss this message.
    dialog->handle().post(quit, 1, 0x10002);
    TSR_TRY_EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), CTesseraDlg::kQuitResult);
}

// Tests the options dialog by itself, over settings_ and a small hand-made set of capabilities.
// The dialog is given the address of caps_, which as a member outlives it.
class OptionDialogTest : public test::MainWindowTest {
protected:
    void SetUp() override {
        // The base class prepares its settings first; the values below are set afterwards so that
        // they stand.
        MainWindowTest::SetUp();
        caps_.papers = {{FixedText<32>("A4"), {}}, {FixedText<32>("Letter"), {}}};
        caps_.media = {{FixedText<32>("Plain"), {}}};
        // The unnamed entry in the middle makes table and list positions differ: Tray 3 is third
        // in the table but second in the box.
        caps_.trays = {{FixedText<32>("Tray 1"), {}}, {}, {FixedText<32>("Tray 3"), {}}};
        // All the values match entries in the tables, so a new dialog starts with no difference
        // and Apply disabled.
        settings_.paperSize = "A4";
        settings_.mediaType = "Plain";
        settings_.paperSource = "Tray 1";
        settings_.duplex = 0;
    }
    std::unique_ptr<ui::COptionDlg> Open() {
        // The dialog is not shown here, so a test that depends on focus has to show and activate
        // it itself.
        return std::make_unique<ui::COptionDlg>(services_, settings_, &caps_);
    }
    static QComboBox& Box(ui::COptionDlg& d, int id) { return *d.controlAs<QComboBox>(id); }
    ModelEntry caps_;
};

TEST_F(OptionDialogTest, ApplyFollowsTheDifferenceAndStoresAtOnce) {
    auto options = Open();
    EXPECT_FALSE(options->control(ui::COptionDlg::kApply)->isEnabled());
    ASSERT_EQ(Box(*options, ui::COptionDlg::kSource).count(), 2) << "the unnamed tray is left out";
    Box(*options, ui::COptionDlg::kPaper).setCurrentIndex(1);
    EXPECT_TRUE(options->control(ui::COptionDlg::kApply)->isEnabled());
    Box(*options, ui::COptionDlg::kPaper).setCurrentIndex(0);
    EXPECT_FALSE(options->control(ui::COptionDlg::kApply)->isEnabled());

    // Index 1 is Tray 3, because the unnamed tray has no row. Using the box index on the table
    // would pick the unnamed entry instead.
    Box(*options, ui::COptionDlg::kSource).setCurrentIndex(1);
    options->controlAs<QRadioButton>(ui::COptionDlg::kShortEdge)->click();
    ASSERT_TRUE(test::ShowActive(*options));
    // click() does not move the focus, so it is set by hand. Apply disables itself once it has
    // stored, and the focus must then go on to a control that can take it.
    options->control(ui::COptionDlg::kApply)->setFocus();
    options->controlAs<QPushButton>(ui::COptionDlg::kApply)->click();
    EXPECT_TRUE(Box(*options, ui::COptionDlg::kPaper).hasFocus()) << "the next tab stop, round";
    EXPECT_EQ(services_.savePaper, 1);
    EXPECT_EQ(settings_.paperSource.str(), "Tray 3");
    EXPECT_EQ(settings_.duplex, 2);
    EXPECT_FALSE(options->control(ui::COptionDlg::kApply)->isEnabled());

    Box(*options, ui::COptionDlg::kPaper).setCurrentIndex(1);
    // The change to Letter made after Apply is dropped, while the values applied before it stay.
    options->controlAs<QPushButton>(ui::COptionDlg::kCancel)->click();
    EXPECT_EQ(settings_.paperSize.str(), "A4") << "Cancel keeps what Apply set";
    EXPECT_EQ(settings_.paperSource.str(), "Tray 3");
}

TEST_F(OptionDialogTest, AStoredNameMissingFromItsTableSelectsTheFirstAndEnablesApply) {
    settings_.paperSize = "A3";
    auto options = Open();
    EXPECT_EQ(Box(*options, ui::COptionDlg::kPaper).currentText(), "A4");
    // The box shows A4 but the settings still say A3, and that difference is what enables Apply.
    EXPECT_TRUE(options->control(ui::COptionDlg::kApply)->isEnabled());
    options->controlAs<QPushButton>(ui::COptionDlg::kOk)->click();
    // OK writes the paper shown into the settings, so the unknown name is replaced even if the
    // user touched nothing.
    EXPECT_EQ(settings_.paperSize.str(), "A4");
    EXPECT_EQ(services_.savePaper, 0) << "OK stores nothing by itself";
}

} // namespace
} // namespace tsr

namespace tsr {
namespace {

// What the keyboard reaches: the group boxes' access keys, the ticked copy
// mode, the Delete key in the file list and F1.
TEST_F(MainDialogTest, KeysReachTheGroupsTheTickedModeAndActAsTheirButtons) {
    UsePrinters({Printer("Corvane ZR520", 1), Printer("Corvane ZR520", 2)});
    AddFiles(3);
    services_.stored.copyMode = 0; // Tandem Print ticked
    auto dialog = Open();
    ASSERT_TRUE(test::ShowActive(*dialog));
    auto focused = [] { return QApplication::focusWidget(); };

    const std::pair<Qt::Key, int> groups[] = {{Qt::Key_F, CTesseraDlg::kFileList},
                                              {Qt::Key_R, CTesseraDlg::kPrinterList},
                                              {Qt::Key_W, CTesseraDlg::kPassword}};
    for (const auto& [key, id] : groups) {
        // Starting from the same button each time means that the focus can only have reached the
        // group through its key.
        dialog->control(CTesseraDlg::kOption)->setFocus();
        test::Press(key, Qt::AltModifier);
        EXPECT_EQ(focused(), dialog->control(id))
            << "Alt+" << QKeySequence(key).toString().toStdString();
    }

    // Into the copy mode from either side: the ticked button, even when it
    // is not the first.
    dialog->control(CTesseraDlg::kCollate)->setFocus();
    test::Press(Qt::Key_Tab);
    EXPECT_EQ(focused(), dialog->control(CTesseraDlg::kTandem));
    dialog->control(CTesseraDlg::kPassword)->setFocus();
    test::Press(Qt::Key_Backtab);
    EXPECT_EQ(focused(), dialog->control(CTesseraDlg::kTandem));
    // Delivery is ticked now, so the same Tab from Collate must lead to it instead of Tandem.
    dialog->controlAs<QRadioButton>(CTesseraDlg::kDelivery)->click();
    dialog->control(CTesseraDlg::kCollate)->setFocus();
    test::Press(Qt::Key_Tab);
    EXPECT_EQ(focused(), dialog->control(CTesseraDlg::kDelivery));

    auto* list = dialog->controlAs<QTreeWidget>(CTesseraDlg::kFileList);
    list->setFocus();
    list->clearSelection();
    // One selected row is what the Remove button requires, and the Delete key acts as that button.
    list->topLevelItem(1)->setSelected(true);
    test::Press(Qt::Key_Delete);
    EXPECT_EQ(files_.count, 2);
    // With file 1 gone, file 2 moves up from position 2 to position 1.
    EXPECT_EQ(files_.files[1].str(), "/docs/file2.pdf");

    QUrl opened;
    ui::HelpViewer::SetOpener([&](const QUrl& url) {
        opened = url;
        return true;
    });
    // The focus is still in the file list, so F1 has to work from inside a control.
    test::Press(Qt::Key_F1);
    ui::HelpViewer::SetOpener({});
    EXPECT_TRUE(opened.toLocalFile().endsWith("/help/index.html"));
}

} // namespace
} // namespace tsr
