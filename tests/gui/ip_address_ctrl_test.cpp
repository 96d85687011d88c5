// The four-part IP address control: typing, moving between octets, paste,
// clicks, enabling, reading and writing the address.

#include "gui/GuiTest.h"
#include "qt/IpAddressCtrl.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <variant>
#include <vector>

namespace tsr {
namespace {

using test::Press;
using test::Type;

// The address control sits between two plain edits in a shown window, and table rows of typed text
// and single keys are played into whichever octet has the focus. After each row the tests compare
// the four octet texts, the focused octet and its caret. Other tests use paste, clicks on the
// control's frame, Tab, disabling, and reading or writing the address as numbers. Since the keys
// follow the focus, cases that share the window first clear the control and focus it again.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
using Step = std::variant<QString, Key>;

class IpAddressCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QHBoxLayout(&window_);
        before_ = new QLineEdit(&window_);
        ip_ = new CIpAddressCtrl(&window_);
        after_ = new QLineEdit(&window_);
        layout->addWidget(before_);
        layout->addWidget(ip_);
        layout->addWidget(after_);
        ASSERT_TRUE(test::ShowActive(window_));
        // Focusing the control as a whole must put the caret in octet 0. The other tests rely on
        // this starting point.
        ip_->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(FocusedOctet(), 0);
    }

    // Position of the octet with the focus, -1 when none has it.
    int FocusedOctet() const {
        for (int i = 0; i < 4; ++i) {
            if (ip_->octet(i)->hasFocus())
                return i;
        }
        return -1;
    }

    std::array<QString, 4> Texts() const {
        return {ip_->octet(0)->text(), ip_->octet(1)->text(), ip_->octet(2)->text(),
                ip_->octet(3)->text()};
    }

    // Steps run in order, and each acts on the octet the previous one left focused: a string is
    // typed character by character, a Key is one press with its modifiers.
    void Run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            if (const auto* text = std::get_if<QString>(&step))
                Type(*text);
            else
                Press(std::get<Key>(step).key, std::get<Key>(step).modifiers);
        }
    }

    // The octet's screen position as the control sees it.
    void ClickControlAt(int x) {
        // The click goes to the control itself and not to an octet inside it, so it is the
        // control's own mouse handling that is tested. The height is always the middle.
        QTest::mouseClick(ip_, Qt::LeftButton, Qt::NoModifier, QPoint(x, ip_->height() / 2));
    }

    QWidget window_;
    QLineEdit* before_ = nullptr;
    CIpAddressCtrl* ip_ = nullptr;
    QLineEdit* after_ = nullptr;
};

struct KeyCase {
    const char* name;
    std::vector<Step> steps;
    std::array<QString, 4> texts;
    int focus;
    int caret; // in the focused octet
};

TEST_F(IpAddressCtrlTest, TypingAndCaretKeys) {
    const Key left{Qt::Key_Left}, right{Qt::Key_Right}, home{Qt::Key_Home}, end{Qt::Key_End},
        back{Qt::Key_Backspace};
    const std::vector<KeyCase> cases = {
        {"three digits move on", {QString("192")}, {"192", "", "", ""}, 1, 0},
        {"whole address with dots", {QString("192.168.1.20")}, {"192", "168", "1", "20"}, 3, 2},
        {"dot after a short octet", {QString("10.1.")}, {"10", "1", "", ""}, 2, 0},
        {"dot in an empty octet stays", {QString(".")}, {"", "", "", ""}, 0, 0},
        {"keypad dot moves on",
         {QString("7"), Key{Qt::Key_Period, Qt::KeypadModifier}},
         {"7", "", "", ""},
         1,
         0},
        {"300 shows 255 and moves on", {QString("300")}, {"255", "", "", ""}, 1, 0},
        {"256 shows 255", {QString("1.256")}, {"1", "255", "", ""}, 2, 0},
        {"leading zeros count as digits", {QString("007")}, {"007", "", "", ""}, 1, 0},
        {"letters and signs are dropped", {QString("1a-2 ")}, {"12", "", "", ""}, 0, 2},
        {"last octet keeps the focus", {QString("1.2.3.255")}, {"1", "2", "3", "255"}, 3, 3},
        {"Left at an octet's start goes back", {QString("192"), left}, {"192", "", "", ""}, 0, 3},
        {"Left inside an octet stays", {QString("12"), left}, {"12", "", "", ""}, 0, 1},
        {"Left in octet 0 stays", {left}, {"", "", "", ""}, 0, 0},
        {"Right at an octet's end goes on", {QString("12"), right}, {"12", "", "", ""}, 1, 0},
        {"Right inside an octet stays", {QString("12"), left, right}, {"12", "", "", ""}, 0, 2},
        {"Right in octet 3 stays", {QString("1.2.3.4"), right}, {"1", "2", "3", "4"}, 3, 1},
        {"Home goes to octet 0", {QString("12.34.5"), home}, {"12", "34", "5", ""}, 0, 0},
        {"End goes to octet 3", {QString("1.2.3.45"), home, end}, {"1", "2", "3", "45"}, 3, 2},
        {"Backspace deletes in its octet", {QString("12"), back}, {"1", "", "", ""}, 0, 1},
        {"Backspace does not leave an empty octet",
         {QString("192"), back},
         {"192", "", "", ""},
         1,
         0},
        {"completing an earlier octet moves on",
         {QString("19"), right, QString("1"), left, left, QString("2")},
         {"192", "1", "", ""},
         1,
         0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ip_->clear();
        ip_->setFocus(Qt::TabFocusReason);
        Run(c.steps);
        EXPECT_EQ(Texts(), c.texts);
        // This is asserted because the next line uses the number as an index, and -1 would mean
        // that no octet has the focus.
        ASSERT_EQ(FocusedOctet(), c.focus);
        EXPECT_EQ(ip_->octet(c.focus)->cursorPosition(), c.caret);
    }
}

TEST_F(IpAddressCtrlTest, PasteIsCleanedLikeTyping) {
    struct PasteCase {
        const char* name;
        QString clipboard;
        QString octet0;
        int focus;
    };
    const std::vector<PasteCase> cases = {
        {"dots removed", "1.2", "12", 0},
        {"cut to three characters before cleaning", "1.2.3", "12", 0},
        {"three digits move on", "192.168.1.1", "192", 1},
        {"above 255", "300", "255", 1},
        {"letters removed", "a7b", "7", 0},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        ip_->clear();
        ip_->setFocus(Qt::TabFocusReason);
        QGuiApplication::clipboard()->setText(c.clipboard);
        Press(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(ip_->octet(0)->text(), c.octet0);
        EXPECT_EQ(FocusedOctet(), c.focus);
    }
}

TEST_F(IpAddressCtrlTest, ClicksOnTheFramePlaceTheCaret) {
    ip_->setAddress({192, 168, 10, 20});
    // The carets start away from where the clicks should put them, at 2 in octet 0 and at 0 in
    // octet 3, so a click that only moved the focus would be noticed.
    ip_->octet(0)->setCursorPosition(2);
    ip_->octet(3)->setCursorPosition(0);

    ClickControlAt(ip_->width() - 1);
    EXPECT_EQ(FocusedOctet(), 3);
    EXPECT_EQ(ip_->octet(3)->cursorPosition(), 2) << "right of octet 3: at its end";

    ClickControlAt(0);
    EXPECT_EQ(FocusedOctet(), 0);
    EXPECT_EQ(ip_->octet(0)->cursorPosition(), 0) << "left of octet 0: at its start";

    // A separator takes no click and the focus stays where it was.
    const QRect octet1 = ip_->octet(1)->geometry();
    // Two pixels past the right edge of octet 1 lies the gap before octet 2.
    ClickControlAt(octet1.right() + 2);
    EXPECT_EQ(FocusedOctet(), 0);

    // Above an octet, on the frame: that octet.
    QTest::mouseClick(ip_, Qt::LeftButton, Qt::NoModifier, QPoint(octet1.center().x(), 0));
    EXPECT_EQ(FocusedOctet(), 1);
}

TEST_F(IpAddressCtrlTest, TabEntersAtOctetZeroAndLeavesFromAnyOctet) {
    before_->setFocus();
    Press(Qt::Key_Tab);
    EXPECT_EQ(FocusedOctet(), 0);
    Type("1.2.");
    ASSERT_EQ(FocusedOctet(), 2);
    // One Tab leaves the whole control even from octet 2; the octets are not separate tab stops.
    // Coming back with Backtab also enters at octet 0, not at the last one.
    Press(Qt::Key_Tab);
    EXPECT_TRUE(after_->hasFocus());
    Press(Qt::Key_Backtab);
    EXPECT_EQ(FocusedOctet(), 0);
    Press(Qt::Key_Backtab);
    EXPECT_TRUE(before_->hasFocus());
}

TEST_F(IpAddressCtrlTest, DisablingGreysEveryPartAndTakesNoInput) {
    Type("10");
    ip_->setEnabled(false);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(ip_->octet(i)->isEnabled());
    // This covers the parts that are not octets too, such as the separators, so none of them stays
    // looking active.
    for (QWidget* child : ip_->findChildren<QWidget*>())
        EXPECT_FALSE(child->isEnabled());
    // The keys are sent to the octet directly, since a disabled widget would not receive them
    // through the focus.
    QTest::keyClicks(ip_->octet(0), "5");
    ClickControlAt(ip_->width() - 1);
    EXPECT_EQ(Texts(), (std::array<QString, 4>{"10", "", "", ""}));
    EXPECT_NE(FocusedOctet(), 3);

    ip_->setEnabled(true);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(ip_->octet(i)->isEnabled());
}

TEST_F(IpAddressCtrlTest, GetCountsFilledOctetsAndReadsEmptyAsZero) {
    // The nines show that every element is overwritten, including those of empty octets.
    CIpAddressCtrl::Address address{9, 9, 9, 9};
    EXPECT_TRUE(ip_->isBlank());
    EXPECT_EQ(ip_->getAddress(address), 0);
    EXPECT_EQ(address, (CIpAddressCtrl::Address{0, 0, 0, 0}));

    Type("10.1.");
    Press(Qt::Key_Right);
    Type("5");
    EXPECT_EQ(Texts(), (std::array<QString, 4>{"10", "1", "", "5"}));
    EXPECT_EQ(ip_->getAddress(address), 3);
    EXPECT_EQ(address, (CIpAddressCtrl::Address{10, 1, 0, 5}));
    EXPECT_FALSE(ip_->isBlank());

    ip_->clear();
    EXPECT_TRUE(ip_->isBlank());
    EXPECT_EQ(ip_->getAddress(address), 0);
}

TEST_F(IpAddressCtrlTest, SetAddressRoundTripsWithoutMovingTheFocus) {
    QSignalSpy changed(ip_, &CIpAddressCtrl::addressChanged);
    for (const CIpAddressCtrl::Address& in :
         {CIpAddressCtrl::Address{192, 168, 0, 1}, CIpAddressCtrl::Address{255, 255, 255, 255},
          CIpAddressCtrl::Address{0, 0, 0, 0}}) {
        ip_->setAddress(in);
        CIpAddressCtrl::Address out{};
        EXPECT_EQ(ip_->getAddress(out), 4);
        EXPECT_EQ(out, in);
        EXPECT_EQ(FocusedOctet(), 0);
    }
    // How many signals one setAddress() sends is left open; only typing a single digit is held to
    // exactly one.
    EXPECT_GT(changed.count(), 0);

    changed.clear();
    Type("1");
    EXPECT_EQ(changed.count(), 1) << "typing reports a change too";
}

} // namespace
} // namespace tsr
