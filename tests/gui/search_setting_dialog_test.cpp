// The search settings window: adding and deleting addresses with their
// limits and messages, the time-out box, the check box and radio rules, and
// what OK and Cancel leave in the settings copy.

#include "app/DialogTexts.h"
#include "app/MessageBox.h"
#include "discovery/SearchDialogRules.h"
#include "discovery/qt/SearchSettingDlg.h"
#include "gui/GuiTest.h"
#include "qt/IpAddressCtrl.h"
#include "support/SearchEntries.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <variant>

namespace tsr {
namespace {

using test::Range;
using test::Single;
using ui::CSearchSettingDlg;

// A message as the window shows it.
std::string Text(std::string_view key) {
    // The wording is looked up in English.ini under the dialog's own section, so the tests compare
    // against the language file and hold no second copy of it.
    return qt::WidgetText(DialogTexts("English.ini", keys::IDD_SEARCHSETTING.section).Message(key))
        .toStdString();
}

// The window works on copy_ itself, so a test fills copy_ before Open() and reads the outcome from
// it afterwards.
class SearchSettingDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shown boxes are kept behind static functions and outlive a test; without the reset
        // one test could read the boxes of another.
        MessageBox::Reset();
        copy_.languageFile = "English.ini";
        copy_.timeout = 3;
        // The address list starts switched on. With 0 its controls would be disabled, and clicking
        // ADD would do nothing.
        copy_.useIpOption = 1;
    }
    void TearDown() override { MessageBox::Reset(); }

    void Open() {
        window_ = std::make_unique<CSearchSettingDlg>(copy_);
        // A failed ASSERT leaves this helper alone; the calling test goes on.
        ASSERT_TRUE(test::ShowActive(*window_));
    }
    // The cast is unchecked, so id has to be kStart, kEnd or kSingle.
    CIpAddressCtrl* Ip(int id) const { return static_cast<CIpAddressCtrl*>(window_->control(id)); }
    // Types the octets (an empty text leaves the octet empty) and presses ADD.
    void AddRange(std::array<QString, 4> start, std::array<QString, 4> end) {
        // The radio button comes first: it enables the address controls of its choice, and a
        // disabled control takes no typed keys.
        window_->controlAs<QRadioButton>(CSearchSettingDlg::kRange)->click();
        Fill(Ip(CSearchSettingDlg::kStart), start);
        Fill(Ip(CSearchSettingDlg::kEnd), end);
        window_->controlAs<QPushButton>(CSearchSettingDlg::kAdd)->click();
    }
    void AddSingle(std::array<QString, 4> address) {
        window_->controlAs<QRadioButton>(CSearchSettingDlg::kDirect)->click();
        Fill(Ip(CSearchSettingDlg::kSingle), address);
        window_->controlAs<QPushButton>(CSearchSettingDlg::kAdd)->click();
    }
    static void Fill(CIpAddressCtrl* ip, const std::array<QString, 4>& octets) {
        // Old digits go first, so that the new ones do not join them. An empty text then types
        // nothing and its octet stays empty.
        ip->clear();
        for (int i = 0; i < 4; ++i) {
            QTest::keyClicks(ip->octet(i), octets[i]);
        }
    }
    QStringList Rows() const {
        QStringList rows;
        auto* list = window_->controlAs<QTreeWidget>(CSearchSettingDlg::kList);
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            rows << list->topLevelItem(i)->text(0);
        }
        return rows;
    }
    // Taking the boxes also removes them, so a call returns what was shown since the previous one.
    // Icon and caption are the same for all refusals and are checked here.
    std::vector<std::string> Shown() {
        std::vector<std::string> texts;
        for (const MessageBox::Request& box : MessageBox::TakeShown()) {
            EXPECT_EQ(box.icon, MessageBox::Icon::Error);
            EXPECT_EQ(box.caption, Text(keys::IDS_APP_TITLE));
            texts.push_back(box.text);
        }
        return texts;
    }
    QLineEdit* Timeout() const {
        return window_->controlAs<QLineEdit>(CSearchSettingDlg::kTimeout);
    }

    // Declared before window_ and so destroyed after it: the window does not outlive the settings
    // it writes to.
    SearchRequest copy_;
    std::unique_ptr<CSearchSettingDlg> window_;
};

using Addr = std::array<QString, 4>;

// The steps build on one list, so their order matters: a step's total and its duplicates depend on
// the entries accepted before it.
TEST_F(SearchSettingDialogTest, AddAppliesTheWidthSameAndTotalLimits) {
    struct Step {
        // The alternative held decides which radio button is used, and with it whether the entry
        // counts as a range or as a single address.
        std::variant<std::pair<Addr, Addr>, Addr> entry; // a range or a single address
        std::string_view refusal;                        // "" when added
        std::uint32_t total;                             // afterwards
    };
    const Step steps[] = {
        {std::pair{Addr{"192", "168", "1", "0"}, Addr{"192", "168", "1", "255"}},
         keys::IDS_ADR_WIDE, 0},
        {std::pair{Addr{"192", "168", "1", "9"}, Addr{"192", "168", "1", "8"}}, keys::IDS_ADR_WIDE,
         0},
        {std::pair{Addr{"10", "0", "0", "1"}, Addr{"10", "0", "0", "200"}}, "", 200},
        {std::pair{Addr{"10", "0", "1", "1"}, Addr{"10", "0", "1", "56"}}, keys::IDS_ADR_TOTAL_KEY,
         200},
        {Addr{"10", "0", "0", "5"}, "", 201},
        {Addr{"10", "0", "0", "5"}, keys::IDS_SAME_ADDRESS, 201},
        {std::pair{Addr{"10", "0", "0", "5"}, Addr{"10", "0", "0", "5"}}, "", 202},
        {std::pair{Addr{"10", "0", "0", "1"}, Addr{"10", "0", "0", "200"}}, keys::IDS_SAME_ADDRESS,
         202},
        {std::pair{Addr{"10", "0", "1", "1"}, Addr{"10", "0", "1", "53"}}, "", 255},
        {Addr{"10", "9", "9", "9"}, keys::IDS_ADR_TOTAL_KEY, 255},
    };
    Open();
    // Counts accepted steps only, so the row check below also proves that a refusal adds no row.
    int rows = 0;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const Step& step = steps[i];
        if (const auto* range = std::get_if<std::pair<Addr, Addr>>(&step.entry)) {
            AddRange(range->first, range->second);
        } else {
            AddSingle(std::get<Addr>(step.entry));
        }
        const std::vector<std::string> shown = Shown();
        if (step.refusal.empty()) {
            EXPECT_TRUE(shown.empty());
            ++rows;
        } else {
            // Comparing the whole vector demands exactly one box, so an entry that breaks two
            // rules still gives one message.
            EXPECT_EQ(shown, std::vector<std::string>{Text(step.refusal)});
        }
        EXPECT_EQ(Rows().size(), rows);
        EXPECT_EQ(window_->workingTotal(), step.total);
    }
}

TEST_F(SearchSettingDialogTest, EmptyOctetsReadAsZeroAndAnEmptyControlAddsNothing) {
    Open();
    // The third octet is left empty and becomes 0. Rows pad each octet to three characters, hence
    // the blanks in the expected text.
    AddSingle({"10", "1", "", "5"});
    EXPECT_EQ(Rows(), QStringList{" 10.  1.  0.  5"});
    AddSingle({"", "", "", ""});
    // An empty start is enough to make ADD do nothing, even with a complete end address.
    AddRange({"", "", "", ""}, {"10", "0", "0", "1"});
    EXPECT_EQ(Rows().size(), 1);
    // Covers all the adds above: an empty control is passed over without a message.
    EXPECT_TRUE(Shown().empty());
}

TEST_F(SearchSettingDialogTest, DeletingSeveralRowsLowersTheTotal) {
    // addressTotal is left unset on purpose of the check below: the window counts the list itself,
    // 10 + 1 + 5 = 16.
    copy_.addressList = {Range({10, 0, 0, 1}, {10, 0, 0, 10}), Single({10, 0, 1, 1}),
                         Range({10, 0, 2, 1}, {10, 0, 2, 5})};
    Open();
    EXPECT_EQ(window_->workingTotal(), 16u);
    auto* list = window_->controlAs<QTreeWidget>(CSearchSettingDlg::kList);
    // The rows are not neighbours, so removing the first shifts the second; the middle entry must
    // be the one that survives.
    list->topLevelItem(0)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    window_->controlAs<QPushButton>(CSearchSettingDlg::kDelete)->click();
    EXPECT_EQ(Rows(), QStringList{" 10.  0.  1.  1"});
    // 16 - 10 - 5 = 1: a deleted range gives back its whole width, not one per row.
    EXPECT_EQ(window_->workingTotal(), 1u);
    // The working list is checked besides the rows, since the two must lose the same entries.
    EXPECT_EQ(window_->workingList(), std::vector<AddressRange>{Single({10, 0, 1, 1})});
}

TEST_F(SearchSettingDialogTest, TimeoutBoxCorrectsWhatIsTyped) {
    struct Case {
        QString typed;
        QString shown;
        std::uint16_t kept;
    };
    // Each text arrives at once, as a paste does.
    const Case cases[] = {{"75", "60", 60}, {"", "1", 1}, {"07", "7", 7}, {"45", "45", 45}};
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // With everything selected, the insert below replaces the old text instead of adding to
        // it.
        Timeout()->selectAll();
        if (c.typed.isEmpty()) {
            // Backspace removes the selection. The box then corrects itself to "1", and inserting
            // the empty text adds nothing.
            QTest::keyClick(Timeout(), Qt::Key_Backspace);
        }
        // Key by key, "75" would pass through the valid "7" first; insert() brings both digits in
        // one change.
        Timeout()->insert(c.typed);
        EXPECT_EQ(Timeout()->text(), c.shown);
        // The settings copy follows the box at once, before OK is pressed.
        EXPECT_EQ(copy_.timeout, c.kept) << "the last valid value typed";
    }
    // The arrows step within 1..60.
    Timeout()->setFocus();
    // The last case left 45 in the box, so one step up gives 46.
    QTest::keyClick(Timeout(), Qt::Key_Up);
    EXPECT_EQ(Timeout()->text(), "46");
    Timeout()->setText("60");
    // At the upper end the step has no effect: 60 neither grows nor wraps round to 1.
    QTest::keyClick(Timeout(), Qt::Key_Up);
    EXPECT_EQ(Timeout()->text(), "60");
}

TEST_F(SearchSettingDialogTest, CheckBoxAndRadioButtonsEnableTheirControls) {
    Open();
    const auto enabled = [&](int id) { return window_->control(id)->isEnabled(); };
    // Without a click the window starts on the range choice.
    EXPECT_TRUE(enabled(CSearchSettingDlg::kStart));
    EXPECT_TRUE(enabled(CSearchSettingDlg::kEnd));
    EXPECT_FALSE(enabled(CSearchSettingDlg::kSingle));
    window_->controlAs<QRadioButton>(CSearchSettingDlg::kDirect)->click();
    EXPECT_FALSE(enabled(CSearchSettingDlg::kStart));
    EXPECT_TRUE(enabled(CSearchSettingDlg::kSingle));

    // SetUp switched the list on, so this click switches it off.
    window_->controlAs<QCheckBox>(CSearchSettingDlg::kUseList)->click();
    for (int id : {CSearchSettingDlg::kStart, CSearchSettingDlg::kEnd, CSearchSettingDlg::kSingle,
                   CSearchSettingDlg::kRange, CSearchSettingDlg::kDirect, CSearchSettingDlg::kAdd,
                   CSearchSettingDlg::kDelete, CSearchSettingDlg::kList}) {
        EXPECT_FALSE(enabled(id)) << id;
    }
    // The time-out does not belong to the address list and stays usable without it.
    EXPECT_TRUE(enabled(CSearchSettingDlg::kTimeout));
    // Switching the list on again must return to the direct choice made above, not to the range
    // choice of the opening.
    window_->controlAs<QCheckBox>(CSearchSettingDlg::kUseList)->click();
    EXPECT_TRUE(enabled(CSearchSettingDlg::kSingle)) << "the radio rule applies again";
    EXPECT_FALSE(enabled(CSearchSettingDlg::kStart));
}

TEST_F(SearchSettingDialogTest, OkStoresTheRowsTheBoxAndTheTimeOut) {
    copy_.addressList = {Range({10, 0, 0, 1}, {10, 0, 0, 10})};
    // Matches the ten addresses of the stored range.
    copy_.addressTotal = 10;
    Open();
    AddSingle({"10", "0", "1", "1"});
    window_->controlAs<QCheckBox>(CSearchSettingDlg::kUseList)->click(); // off: list stays
    Timeout()->setText("12");
    // Control id 1 is OK, id 2 is Cancel.
    window_->controlAs<QPushButton>(1)->click();
    EXPECT_EQ(window_->result(), QDialog::Accepted);
    // The unchecked box is stored as 0, yet the rows are stored too; switching the list off does
    // not empty it.
    EXPECT_EQ(copy_.useIpOption, 0);
    EXPECT_EQ(copy_.searchSettingsChanged, 1);
    EXPECT_EQ(copy_.timeout, 12);
    // The ten stored addresses plus the single one added.
    EXPECT_EQ(copy_.addressTotal, 11);
    // The outer parentheses keep the macro from taking the comma between the two entries as an
    // argument separator.
    EXPECT_EQ(copy_.addressList, (std::vector<AddressRange>{Range({10, 0, 0, 1}, {10, 0, 0, 10}),
                                                            Single({10, 0, 1, 1})}));
}

TEST_F(SearchSettingDialogTest, CancelKeepsTheListAndTheFlags) {
    copy_.addressList = {Single({10, 0, 0, 1})};
    Open();
    // The new row goes into the window's working list; copy_ would receive it with OK.
    AddSingle({"10", "0", "1", "1"});
    window_->controlAs<QPushButton>(2)->click();
    EXPECT_EQ(window_->result(), QDialog::Rejected);
    EXPECT_EQ(copy_.addressList, std::vector<AddressRange>{Single({10, 0, 0, 1})});
    // The flag marks settings taken over with OK, so Cancel must leave it at 0.
    EXPECT_EQ(copy_.searchSettingsChanged, 0);
    EXPECT_EQ(copy_.useIpOption, 1);
}

} // namespace
} // namespace tsr
