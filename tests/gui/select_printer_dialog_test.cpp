// The select printer window on a canned search: the first opening searches,
// later ones show the kept result; Add, Delete, Up and Down with their rules
// and messages; sorting; Cancel; the settings window; stored column widths;
// the status cell's tool tip for low supplies and critical alerts (canned,
// and read from virtual printers by the real engine).

#include "app/DialogTexts.h"
#include "app/MessageBox.h"
#include "discovery/qt/SearchSettingDlg.h"
#include "discovery/qt/SelectPrinterDlg.h"
#include "gui/GuiTest.h"
#include "gui/ProfileServices.h"
#include "support/QtWait.h"
#include "support/SearchEntries.h"
#include "support/TestEnv.h"
#include "vprinter/VirtualPrinter.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace tsr {
namespace {

using test::LocalPrinter;
using test::NetworkPrinter;
using ui::CSelectPrinterDlg;

std::string Text(std::string_view key) {
    // Read from this dialog's own section, as the same key is looked up per dialog.
    return qt::WidgetText(DialogTexts("English.ini", keys::IDD_SELECT_PRINTER.section).Message(key))
        .toStdString();
}

// Settings, profile and engine live longer than a window, so a test can open several windows in
// turn and see what one leaves to the next.
class SelectPrinterDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBox::Reset();
        // The sort is shared by the whole process; without the reset a header click in one test
        // would order the lists of the next.
        ui::FoundSort() = {};
        settings_.languageFile = "English.ini";
        settings_.timeout = 3;
    }
    void TearDown() override {
        // The window goes first, so that a box it might show while closing is cleared as well.
        window_.reset();
        MessageBox::Reset();
    }

    // Does what a caller does with a finished choice. The target has a fixed size and std::copy
    // does not grow it, so the vector must fit. Entries beyond the new count are left as they are.
    void Store(std::vector<PrinterEntry> printers) {
        settings_.printerCount = static_cast<std::uint16_t>(printers.size());
        std::copy(printers.begin(), printers.end(), settings_.printers.begin());
    }
    void Open() {
        // The new window is built before the assignment destroys the old one. Where the old one
        // has to save something first, the test must reset window_ itself.
        window_ = std::make_unique<CSelectPrinterDlg>(services_, settings_, engine_);
        window_->show();
        // Showing posts a first opening's search, which runs here in its own
        // modal window; later openings must post none, so this delivers what
        // showing posted rather than waiting for a search.
        test::DeliverPosted();
        ASSERT_TRUE(test::ShowActive(*window_));
    }
    QTreeWidget* List(int id) const { return window_->controlAs<QTreeWidget>(id); }
    // One column of a list, top to bottom.
    QStringList Column(int id, int column) const {
        QStringList texts;
        for (int i = 0; i < List(id)->topLevelItemCount(); ++i) {
            texts << List(id)->topLevelItem(i)->text(column);
        }
        return texts;
    }
    // Clears the selection first, so exactly the given rows are chosen. The rows must exist, as
    // topLevelItem() returns null for others.
    void Choose(int id, std::initializer_list<int> rows) {
        List(id)->clearSelection();
        for (int row : rows) {
            List(id)->topLevelItem(row)->setSelected(true);
        }
    }
    // click() does nothing on a disabled button, so what a test expects of a click also depends on
    // the enabling rules.
    void Click(int id) { window_->controlAs<QPushButton>(id)->click(); }
    void ClickHeader(int column) {
        QHeaderView* header = List(CSelectPrinterDlg::kFoundList)->header();
        // The header takes its mouse events on the viewport. The section's viewport position stays
        // right when the list is scrolled sideways; 4 pixels lead into the section.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 4, 4));
    }
    bool Enabled(int id) const { return window_->control(id)->isEnabled(); }

    test::ProfileServices services_;
    PrintSettings settings_;
    CCannedSearchEngine engine_;
    // Last member, so destroyed first: settings, services and engine are still there while the
    // window closes.
    std::unique_ptr<CSelectPrinterDlg> window_;
};

TEST_F(SelectPrinterDialogTest, FirstOpeningSearchesLaterOpeningsShowTheKeptResult) {
    PrinterEntry gone = NetworkPrinter({10, 0, 0, 9});
    // An entry without a model name is left out of the found list.
    gone.modelName = "";
    Store({NetworkPrinter({10, 0, 0, 5})});
    engine_.SetResult(SearchResult{NetworkPrinter({10, 0, 0, 5}), gone,
                                   NetworkPrinter({10, 0, 0, 7}),
                                   LocalPrinter("usb://Corvane/ZR410", "Office")});
    Open();
    EXPECT_EQ(engine_.starts(), 1);
    // The time-out set in SetUp reaches the search request.
    EXPECT_EQ(engine_.lastRequest().timeout, 3);
    EXPECT_EQ(Column(CSelectPrinterDlg::kFoundList, 2),
              (QStringList{"10.0.0.7", "usb://Corvane/ZR410 (Office)"}));
    EXPECT_EQ(settings_.found.size(), 2u);

    Choose(CSelectPrinterDlg::kFoundList, {0});
    Click(CSelectPrinterDlg::kAdd);
    Click(1); // OK
    EXPECT_EQ(window_->result(), QDialog::Accepted);
    EXPECT_EQ(window_->selected().size(), 2u);
    // The window hands its choice out through selected(); storing it is up to the caller, and the
    // next opening depends on it.
    Store(window_->selected());

    Open(); // again: no search, the kept result without the chosen printer
    EXPECT_EQ(engine_.starts(), 1);
    EXPECT_EQ(Column(CSelectPrinterDlg::kFoundList, 2),
              QStringList{"usb://Corvane/ZR410 (Office)"});
    // This column holds the position in the choice, counted from 1.
    EXPECT_EQ(Column(CSelectPrinterDlg::kSelectedList, 3), (QStringList{"1", "2"}));

    // Every found printer chosen: the emptied result is still the result.
    Choose(CSelectPrinterDlg::kFoundList, {0});
    Click(CSelectPrinterDlg::kAdd);
    Click(1);
    Store(window_->selected());
    Open();
    // An empty found list alone therefore does not count as a first opening; otherwise this one
    // would have searched again.
    EXPECT_EQ(engine_.starts(), 1);
    EXPECT_TRUE(Column(CSelectPrinterDlg::kFoundList, 0).isEmpty());
}

TEST_F(SelectPrinterDialogTest, AddingPastEightPrintersIsRefusedWhole) {
    std::vector<PrinterEntry> seven;
    // These addresses differ from those in the found list, so the limit is tested without the rule
    // against choosing a port twice.
    for (std::uint8_t i = 1; i <= 7; ++i) {
        seven.push_back(NetworkPrinter({10, 0, 1, i}));
    }
    Store(seven);
    settings_.found = {NetworkPrinter({10, 0, 0, 7}), NetworkPrinter({10, 0, 0, 8})};
    Open();
    // A found list that is already filled counts as an earlier result, so opening does not search.
    EXPECT_EQ(engine_.starts(), 0);
    // 7 + 2 = 9 is over the limit. Add stays enabled, as the limit is checked on the click.
    Choose(CSelectPrinterDlg::kFoundList, {0, 1});
    EXPECT_TRUE(Enabled(CSelectPrinterDlg::kAdd));
    Click(CSelectPrinterDlg::kAdd);
    const auto shown = MessageBox::TakeShown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "You can select up to 8 printers.");
    EXPECT_EQ(shown[0].icon, MessageBox::Icon::Warning);
    EXPECT_EQ(shown[0].caption, Text(keys::IDS_APP_TITLE));
    // Neither printer moved, although one of them would still have fitted.
    EXPECT_EQ(window_->selected().size(), 7u);
    EXPECT_EQ(window_->found().size(), 2u);

    // One alone makes 7 + 1 = 8, which is allowed.
    Choose(CSelectPrinterDlg::kFoundList, {1});
    Click(CSelectPrinterDlg::kAdd);
    EXPECT_TRUE(MessageBox::TakeShown().empty());
    EXPECT_EQ(window_->selected().size(), 8u);
}

TEST_F(SelectPrinterDialogTest, APortCanBeChosenOnce) {
    Store({LocalPrinter("usb://Corvane/ZR410", "Office")});
    // Two entries share a network port under different models, and the queue has the URI of the
    // stored one under another name. The port decides in both cases, not the model or the name.
    settings_.found = {NetworkPrinter({10, 0, 0, 7}, STATUS_READY, "Corvane ZR520"),
                       NetworkPrinter({10, 0, 0, 7}, STATUS_READY, "Corvane ZR530"),
                       LocalPrinter("usb://Corvane/ZR410", "Hall")};
    Open();
    // A local queue's name can be read whatever the column's width.
    EXPECT_EQ(List(CSelectPrinterDlg::kFoundList)->topLevelItem(2)->toolTip(2),
              "usb://Corvane/ZR410 (Hall)");
    // The rows are taken in order: ZR520 is added, ZR530 then meets the port just taken, and the
    // queue meets the stored one. Unlike the limit of eight, a duplicate stops its own row only.
    Choose(CSelectPrinterDlg::kFoundList, {0, 1, 2});
    Click(CSelectPrinterDlg::kAdd);
    const auto shown = MessageBox::TakeShown();
    // One box per refused printer.
    ASSERT_EQ(shown.size(), 2u);
    for (const MessageBox::Request& box : shown) {
        EXPECT_EQ(box.text, Text(keys::IDS_SAME_PRINTER));
        EXPECT_EQ(box.icon, MessageBox::Icon::Error);
    }
    EXPECT_EQ(Column(CSelectPrinterDlg::kSelectedList, 0),
              (QStringList{"Corvane ZR410", "Corvane ZR520"}));
    // Refused printers stay in the found list, in their old order.
    EXPECT_EQ(Column(CSelectPrinterDlg::kFoundList, 0),
              (QStringList{"Corvane ZR530", "Corvane ZR410"}));
    EXPECT_EQ(window_->controlAs<QLabel>(CSelectPrinterDlg::kSelectedCount)->text(),
              "Printers selected: 2");
    EXPECT_EQ(window_->controlAs<QLabel>(CSelectPrinterDlg::kFoundCount)->text(),
              "Printers found: 2");
    // No row is left chosen after Add, and without one the button is disabled.
    EXPECT_FALSE(Enabled(CSelectPrinterDlg::kAdd));
}

TEST_F(SelectPrinterDialogTest, SortingByPortAndByStatus) {
    settings_.found = {NetworkPrinter({192, 168, 0, 2}, STATUS_READY),
                       NetworkPrinter({10, 0, 0, 5}, STATUS_ERROR),
                       NetworkPrinter({10, 0, 0, 40}, STATUS_WARNING),
                       NetworkPrinter({9, 9, 9, 9}, STATUS_POWER_SAVE)};
    Open();
    ClickHeader(2);
    EXPECT_EQ(Column(CSelectPrinterDlg::kFoundList, 2),
              (QStringList{"9.9.9.9", "10.0.0.5", "10.0.0.40", "192.168.0.2"}));
    // A second click on the same header reverses the order.
    ClickHeader(2);
    EXPECT_EQ(Column(CSelectPrinterDlg::kFoundList, 2),
              (QStringList{"192.168.0.2", "10.0.0.40", "10.0.0.5", "9.9.9.9"}));
    Choose(CSelectPrinterDlg::kFoundList, {0});
    ClickHeader(3); // ascending: from the highest status text to the lowest
    EXPECT_EQ(Column(CSelectPrinterDlg::kFoundList, 3),
              (QStringList{"Warning", "Ready", "Power save", "Error"}));
    // The chosen printer stays chosen at its new row.
    QTreeWidget* found = List(CSelectPrinterDlg::kFoundList);
    ASSERT_EQ(found->selectedItems().size(), 1);
    // Sorting by status puts Warning above it, so the chosen printer moves from row 0 to row 1.
    EXPECT_EQ(found->indexOfTopLevelItem(found->selectedItems().front()), 1);
    EXPECT_TRUE(Enabled(CSelectPrinterDlg::kAdd));

    // Add keeps the order; each row still stands for its own printer.
    Click(CSelectPrinterDlg::kAdd);
    // The row clicked is not the printer's place in the unsorted list. Taking the wrong one of the
    // two would add another printer here.
    EXPECT_EQ(Column(CSelectPrinterDlg::kSelectedList, 2), QStringList{"192.168.0.2"});
    EXPECT_EQ(Column(CSelectPrinterDlg::kFoundList, 3),
              (QStringList{"Warning", "Power save", "Error"}));

    // Delete puts the printer last and forgets the sort.
    Choose(CSelectPrinterDlg::kSelectedList, {0});
    Click(CSelectPrinterDlg::kDelete);
    EXPECT_EQ(ui::FoundSort().column, -1);
    EXPECT_EQ(Column(CSelectPrinterDlg::kFoundList, 2),
              (QStringList{"10.0.0.5", "10.0.0.40", "9.9.9.9", "192.168.0.2"}));
    EXPECT_TRUE(Column(CSelectPrinterDlg::kSelectedList, 2).isEmpty());
}

TEST_F(SelectPrinterDialogTest, UpAndDownOrderTheChoice) {
    Store({NetworkPrinter({10, 0, 0, 1}), NetworkPrinter({10, 0, 0, 2}),
           NetworkPrinter({10, 0, 0, 3})});
    // A filled found list keeps the opening from searching.
    settings_.found = {NetworkPrinter({10, 0, 0, 9})};
    Open();
    // Nothing is chosen yet, so there is nothing to move or delete.
    EXPECT_FALSE(Enabled(CSelectPrinterDlg::kUp));
    EXPECT_FALSE(Enabled(CSelectPrinterDlg::kDelete));
    Choose(CSelectPrinterDlg::kSelectedList, {2});
    EXPECT_TRUE(Enabled(CSelectPrinterDlg::kUp));
    // The last row cannot go further down.
    EXPECT_FALSE(Enabled(CSelectPrinterDlg::kDown));
    EXPECT_TRUE(Enabled(CSelectPrinterDlg::kDelete));

    Click(CSelectPrinterDlg::kUp);
    // The selection travels with the printer, so the second click moves the same one: 1 2 3, then
    // 1 3 2, then 3 1 2.
    Click(CSelectPrinterDlg::kUp);
    EXPECT_EQ(Column(CSelectPrinterDlg::kSelectedList, 2),
              (QStringList{"10.0.0.3", "10.0.0.1", "10.0.0.2"}));
    // The numbers belong to the positions and do not move with the printers.
    EXPECT_EQ(Column(CSelectPrinterDlg::kSelectedList, 3), (QStringList{"1", "2", "3"}));
    EXPECT_TRUE(List(CSelectPrinterDlg::kSelectedList)->topLevelItem(0)->isSelected());
    EXPECT_FALSE(Enabled(CSelectPrinterDlg::kUp));
    // Up has just been disabled at the top row, so the focus passes to Down and the keyboard keeps
    // a usable button.
    EXPECT_TRUE(window_->control(CSelectPrinterDlg::kDown)->hasFocus());

    Click(CSelectPrinterDlg::kDown);
    EXPECT_EQ(Column(CSelectPrinterDlg::kSelectedList, 2),
              (QStringList{"10.0.0.1", "10.0.0.3", "10.0.0.2"}));
    EXPECT_TRUE(List(CSelectPrinterDlg::kSelectedList)->topLevelItem(1)->isSelected());
}

TEST_F(SelectPrinterDialogTest, CancelBringsBackTheFoundListOfTheOpening) {
    Store({NetworkPrinter({10, 0, 0, 1})});
    settings_.found = {NetworkPrinter({10, 0, 0, 7}), NetworkPrinter({10, 0, 0, 8})};
    Open();
    // Changes the found list in both directions: one printer leaves it, and the deleted one joins
    // it. Cancel has to undo both.
    Choose(CSelectPrinterDlg::kFoundList, {0});
    Click(CSelectPrinterDlg::kAdd);
    Choose(CSelectPrinterDlg::kSelectedList, {0}); // the stored printer
    Click(CSelectPrinterDlg::kDelete);
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_EQ(window_->result(), QDialog::Rejected);
    // ASSERT, because the next lines index both entries.
    ASSERT_EQ(settings_.found.size(), 2u);
    EXPECT_EQ(settings_.found[0].portName, "10.0.0.7");
    EXPECT_EQ(settings_.found[1].portName, "10.0.0.8");
}

TEST_F(SelectPrinterDialogTest, SearchReplacesOrEmptiesTheListACancelledOneLeavesIt) {
    settings_.found = {NetworkPrinter({10, 0, 0, 7})};
    Open();
    // The next canned answer has to be set before the click that starts the search.
    engine_.SetResult(SearchResult{NetworkPrinter({10, 0, 0, 20}), NetworkPrinter({10, 0, 0, 21})});
    Click(CSelectPrinterDlg::kSearch);
    TSR_TRY_EXPECT_EQ(Column(CSelectPrinterDlg::kFoundList, 2),
                      (QStringList{"10.0.0.20", "10.0.0.21"}));

    engine_.SetResult(std::nullopt); // the search had no array: nothing changes
    Click(CSelectPrinterDlg::kSearch);
    test::DeliverPosted(); // nothing to wait for: the list must stay
    // No array differs from an empty one: the two printers of the previous search remain.
    EXPECT_EQ(settings_.found.size(), 2u);

    // A search that ended but found nothing does replace the list.
    engine_.SetResult(SearchResult{});
    Click(CSelectPrinterDlg::kSearch);
    TSR_TRY_EXPECT_TRUE(settings_.found.empty());
    EXPECT_EQ(window_->controlAs<QLabel>(CSelectPrinterDlg::kFoundCount)->text(),
              "Printers found: 0");

    Click(2); // Cancel: back to the last search that found something
    // The two printers of the first search come back, not the single one of the opening: a search
    // with results moves the point to which Cancel returns.
    EXPECT_EQ(settings_.found.size(), 2u);
    // One start per click on Search; the opening itself added none.
    EXPECT_EQ(engine_.starts(), 3);
}

TEST_F(SelectPrinterDialogTest, SearchSettingsComeBackOnlyAfterOk) {
    settings_.found = {NetworkPrinter({10, 0, 0, 7})};
    Open();
    // Cancel goes first, while the stored time-out is still 3; after OK it would be 9 and could no
    // longer show that Cancel keeps it.
    for (const bool ok : {false, true}) {
        // Queued before the click, because the click returns only when the modal settings window
        // has closed. The timer fires in that window's own event loop.
        QTimer::singleShot(0, [ok] {
            auto* dialog = qobject_cast<ui::CSearchSettingDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->controlAs<QLineEdit>(ui::CSearchSettingDlg::kTimeout)->setText("9");
            dialog->controlAs<QPushButton>(ok ? 1 : 2)->click();
        });
        Click(CSelectPrinterDlg::kSetting);
        // The settings window writes a typed time-out to its settings at once, so after Cancel the
        // 3 holds only because it was given a copy.
        EXPECT_EQ(settings_.timeout, ok ? 9 : 3);
        EXPECT_EQ(settings_.searchSettingsChanged, ok ? 1 : 0);
    }
}

TEST_F(SelectPrinterDialogTest, ColumnWidthsAreKeptInTheProfile) {
    settings_.found = {NetworkPrinter({10, 0, 0, 7})};
    Open();
    List(CSelectPrinterDlg::kFoundList)->setColumnWidth(1, 133);
    List(CSelectPrinterDlg::kSelectedList)->setColumnWidth(3, 44);
    // Closing saves the widths. This must happen before Open(), which builds the new window before
    // it drops an old one and would read the profile too early.
    window_.reset();
    const UserProfile& profile = services_.profile();
    // The default 0 differs from the expected widths, so a missing entry cannot pass for a stored
    // one.
    EXPECT_EQ(profile.GetInt(CSelectPrinterDlg::kLayoutSection, "SearchColumnWidth1", 0), 133);
    EXPECT_EQ(profile.GetInt(CSelectPrinterDlg::kLayoutSection, "SelectColumnWidth3", 0), 44);
    Open();
    EXPECT_EQ(List(CSelectPrinterDlg::kFoundList)->columnWidth(1), 133);
    EXPECT_EQ(List(CSelectPrinterDlg::kSelectedList)->columnWidth(3), 44);
}

// The cartridge holds 12000, so level 480 is 4 % and counts as low, while 9000 is 75 % and does
// not.
PrinterSupplies TonerAt(std::int32_t level, std::string name = "Black toner cartridge") {
    PrinterSupplies s;
    s.answered = true;
    s.supplies = {SupplyEntry{"1.1", std::move(name), 3, 21, 7, 12000, level}};
    return s;
}

// The tip hangs on column 3, the status cell; the port column of a local queue has a tip of its
// own.
QString StatusTip(QTreeWidget* list, int row) {
    return list->topLevelItem(row)->toolTip(3);
}

TEST_F(SelectPrinterDialogTest, LowSupplyOrCriticalAlertIsTheStatusCellsToolTip) {
    // Toner at 75 % leaves the alerts as the only possible reason for a tip. The first alert has
    // severity 3, critical; the second has 4, a warning.
    PrinterSupplies jam = TonerAt(9000);
    jam.alerts = {AlertEntry{"1.4", 3, 13, 1, -2, 8, "Jam & <tray 2>"},
                  AlertEntry{"1.5", 4, 11, 1, -2, 1104, "Toner low"}};
    // The canned supplies are keyed by the address in host byte order, hence the conversion.
    engine_.SetSupplies({{Ipv4ToHost({10, 0, 0, 5}), TonerAt(480)},
                         {Ipv4ToHost({10, 0, 0, 6}), jam},
                         {Ipv4ToHost({10, 0, 0, 7}), TonerAt(9000)}});
    settings_.found = {NetworkPrinter({10, 0, 0, 5}), NetworkPrinter({10, 0, 0, 6}, STATUS_ERROR),
                       NetworkPrinter({10, 0, 0, 7}),
                       LocalPrinter("usb://Corvane/ZR410", "Office")};
    Store({NetworkPrinter({10, 0, 0, 9})});
    Open();
    // Checked without a wait: the question goes out while the window opens, in the order of the
    // list.
    EXPECT_EQ(engine_.suppliesAsked(),
              (std::vector<Ipv4Address>{{10, 0, 0, 5}, {10, 0, 0, 6}, {10, 0, 0, 7}}))
        << "the network printers found, not the chosen one nor the queue";
    QTreeWidget* found = List(CSelectPrinterDlg::kFoundList);
    // The answers come in later, so one tip is waited for; the checks below rely on the others
    // being set by then.
    TSR_TRY_ASSERT_TRUE(!StatusTip(found, 1).isEmpty());
    EXPECT_TRUE(StatusTip(found, 0).contains("Low supply:"));
    EXPECT_TRUE(StatusTip(found, 0).contains("Black toner cartridge"));
    EXPECT_TRUE(StatusTip(found, 0).contains("4%"));
    EXPECT_FALSE(StatusTip(found, 0).contains("Critical alert:"));
    EXPECT_TRUE(StatusTip(found, 1).contains("Critical alert:"));
    // Qt can take a tool tip as rich text, where "<tray 2>" would vanish as a tag; the expected
    // text is therefore escaped.
    EXPECT_TRUE(StatusTip(found, 1).contains("Jam &amp; &lt;tray 2&gt;"))
        << "the printer's text as text";
    EXPECT_FALSE(StatusTip(found, 1).contains("Toner low")) << "a warning is no critical alert";
    EXPECT_TRUE(StatusTip(found, 2).isEmpty()) << "nothing wrong: no tip";
    EXPECT_TRUE(StatusTip(found, 3).isEmpty());
    for (int column : {0, 1, 2}) {
        EXPECT_TRUE(found->topLevelItem(0)->toolTip(column).isEmpty());
    }
    EXPECT_EQ(Column(CSelectPrinterDlg::kFoundList, 3),
              (QStringList{"Ready", "Error", "Ready", "Ready"}))
        << "the cells themselves stay";

    // Qt shows it over the status cell.
    const QRect cell = found->visualItemRect(found->topLevelItem(0));
    const QPoint at(found->header()->sectionViewportPosition(3) + 5, cell.center().y());
    // Sent directly to the viewport, where an item view receives its help events, so no mouse has
    // to rest there.
    QHelpEvent help(QEvent::ToolTip, at, found->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(found->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), StatusTip(found, 0));
    // The tool tip is shared by the whole application and would otherwise stay open for the
    // following checks.
    QToolTip::hideText();

    // The tips follow their printers through sorting and back from the choice.
    const auto tipsFollowTheirPrinters = [&] {
        for (int row = 0; row < found->topLevelItemCount(); ++row) {
            const QString port = found->topLevelItem(row)->text(2);
            EXPECT_EQ(StatusTip(found, row).contains("Low supply:"), port == "10.0.0.5") << row;
            EXPECT_EQ(StatusTip(found, row).contains("Critical alert:"), port == "10.0.0.6") << row;
        }
    };
    ClickHeader(3);
    // In this order Error comes last, so the printer with the jam has moved away from row 1.
    EXPECT_EQ(Column(CSelectPrinterDlg::kFoundList, 2).last(), "10.0.0.6");
    tipsFollowTheirPrinters();
    Choose(CSelectPrinterDlg::kSelectedList, {0});
    Click(CSelectPrinterDlg::kDelete);
    // A printer that returns to the found list has not been asked yet, so its supplies are
    // requested now. No canned ones exist for it, and it gets neither tip.
    EXPECT_EQ(engine_.suppliesAsked().back(), (Ipv4Address{10, 0, 0, 9}));
    tipsFollowTheirPrinters();
}

// The program's own engine reads the virtual printers (on loopback) in the
// background; a printer that does not answer costs the window nothing.
TEST_F(SelectPrinterDialogTest, RealEngineReadsTheFoundPrintersInTheBackground) {
    test::TempDir dir;
    std::vector<vprinter::PrinterConfig> configs(3);
    for (std::size_t i = 0; i < configs.size(); ++i) {
        configs[i].address = "127.0.0." + std::to_string(i + 1);
        configs[i].rawPort = 0;
    }
    // 300 of 12000; the tip shows it rounded down, as 2%.
    configs[0].profile.supplies[0].level = 300; // 2.5 %
    configs[1].profile.alerts = {{3, 13, 8, "Paper jam in tray 2"}};
    configs[2].snmpSilent = true;
    vprinter::VirtualPrinters printers(dir / "jobs", 0, kDefaultVendorEnterprise);
    std::string error;
    ASSERT_TRUE(printers.Start(configs, &error)) << error;
    // The function refers to printers and dir, both declared earlier, so they are still there when
    // the engine is destroyed.
    CDeviceSearchEngine engine([&] {
        SearchEnvironment environment;
        environment.snmp.community = {dir / "TSR.ini", dir.path()};
        environment.snmp.agentPort = printers.snmpPort();
        environment.addressTimeout = std::chrono::milliseconds(300);
        return environment;
    });
    // In this order row 0 is the silent printer, row 1 the one low on toner and row 2 the one with
    // the jam.
    settings_.found = {NetworkPrinter({127, 0, 0, 3}), NetworkPrinter({127, 0, 0, 1}),
                       NetworkPrinter({127, 0, 0, 2})};
    // Open() would use the fixture's canned engine, so the window is built here.
    window_ = std::make_unique<CSelectPrinterDlg>(services_, settings_, engine);
    window_->show();
    ASSERT_TRUE(test::ShowActive(*window_));
    QTreeWidget* found = List(CSelectPrinterDlg::kFoundList);
    TSR_TRY_EXPECT_TRUE(StatusTip(found, 2).contains("Paper jam in tray 2"));
    EXPECT_TRUE(StatusTip(found, 1).contains("2%"));
    // No answer is not reported as a problem: the cell simply has no tip.
    EXPECT_TRUE(StatusTip(found, 0).isEmpty()) << "the silent printer";
    // The engine is local to this test while window_ belongs to the fixture; without the reset the
    // window would outlive the engine it uses.
    window_.reset(); // lets the reading go without waiting for it
}

} // namespace
} // namespace tsr
