// The filtering edits: what typing and pasting leave in them, and the keys the
// in-place digit edit hands to its owner.

#include "gui/GuiTest.h"
#include "qt/FilterEdits.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tsr {
namespace {

using test::Press;
using test::Type;

// Each test adds one filtering edit to a shown window, gives it the focus, and drives it with
// simulated keys or a clipboard paste. Press() and Type() name no target, so the edit must hold
// the focus before they are called; Add() takes care of that. The tests then compare the text and
// caret left behind, and for the in-place digit edit also the keyForwarded signals. A plain line
// edit in the same window gives the focus somewhere else to go.
class FilterEditsTest : public ::testing::Test {
protected:
    void SetUp() override {
        layout_ = new QVBoxLayout(&window_);
        other_ = new QLineEdit(&window_);
        layout_->addWidget(other_);
        ASSERT_TRUE(test::ShowActive(window_));
    }

    template <typename Edit> Edit* Add() {
        auto* edit = new Edit(&window_);
        layout_->addWidget(edit);
        edit->show();
        edit->setFocus();
        return edit;
    }

    // The paste goes through Ctrl+V, the way a user would do it, and not through a direct call on
    // the edit. It overwrites the clipboard's previous content.
    static void Paste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        Press(Qt::Key_V, Qt::ControlModifier);
    }

    QWidget window_;
    QVBoxLayout* layout_ = nullptr;
    QLineEdit* other_ = nullptr;
};

TEST_F(FilterEditsTest, TypingAndPasteKeepOnlyTheAllowedCharacters) {
    enum class Kind { Letters, DigitsStyle, DigitsOnly, KeyForwarding };
    struct Case {
        const char* name;
        Kind kind;
        int limit; // 0: none
        QString typed;
        QString pasted;
        QString expected;
    };
    // A limit cuts the pasted text before the filter cleans it. With 8, "ab-12 cd-34" becomes
    // "ab-12 cd" and then "ab12cd"; with 2, " 4 5 6" becomes " 4" and then "4". Cleaning first
    // would give "ab12cd34" and "45".
    const std::vector<Case> cases = {
        {"letters allowed, typed", Kind::Letters, 0, "ab-12 cd", "", "ab12cd"},
        {"letters allowed, pasted", Kind::Letters, 0, "", "ab-12 cd", "ab12cd"},
        {"digits style, pasted", Kind::DigitsStyle, 0, "", "ab-12 cd", "12"},
        {"digits style, typed", Kind::DigitsStyle, 0, "x1y2", "", "12"},
        {"non-ASCII letters dropped whole", Kind::Letters, 0, "", "Ü1ñ2\u00e9\U0001F600z", "12z"},
        {"control characters dropped", Kind::Letters, 0, "", "a\tb\r\n1", "ab1"},
        {"paste cut to the limit, then cleaned", Kind::Letters, 8, "", "ab-12 cd-34", "ab12cd"},
        {"paste at the caret", Kind::Letters, 0, "12", "-x-", "12x"},
        {"digits-only edit, typed", Kind::DigitsOnly, 0, "6o0", "", "60"},
        {"digits-only edit, pasted", Kind::DigitsOnly, 0, "", " 4 5 6", "456"},
        {"digits-only edit, cut before cleaning", Kind::DigitsOnly, 2, "", " 4 5 6", "4"},
        {"in-place editor, typed", Kind::KeyForwarding, 3, "1a2.3", "", "123"},
        {"in-place editor, pasted", Kind::KeyForwarding, 3, "", "7 x", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLineEdit* edit = nullptr;
        switch (c.kind) {
        case Kind::Letters:
            edit = Add<CAlphanumericFilterEdit>();
            break;
        case Kind::DigitsStyle: {
            auto* filter = Add<CAlphanumericFilterEdit>();
            filter->setCharSet(CharSet::Digits);
            edit = filter;
            break;
        }
        case Kind::DigitsOnly:
            edit = Add<CDigitsOnlyEdit>();
            break;
        case Kind::KeyForwarding:
            edit = Add<CKeyForwardingDigitEdit>();
            break;
        }
        if (c.limit > 0)
            edit->setMaxLength(c.limit);
        // Typing comes before pasting, so a case with both shows the paste landing at the caret:
        // "12" followed by "-x-" gives "12x".
        Type(c.typed);
        if (!c.pasted.isEmpty())
            Paste(c.pasted);
        EXPECT_EQ(edit->text(), c.expected);
        // The caret must stand after the last kept character. Dropped characters must not push it
        // further.
        EXPECT_EQ(edit->cursorPosition(), c.expected.size());
        // All cases share one window, so the edit is removed before the next one is added.
        delete edit;
    }
}

TEST_F(FilterEditsTest, SwitchingToDigitsCleansTheText) {
    auto* edit = Add<CAlphanumericFilterEdit>();
    Type("ab12c3");
    // The switch applies to text already present: "ab12c3" becomes "123". Afterwards the d is
    // refused and the 4 is appended.
    edit->setCharSet(CharSet::Digits);
    EXPECT_EQ(edit->text(), "123");
    Type("d4");
    EXPECT_EQ(edit->text(), "1234");
}

TEST_F(FilterEditsTest, InPlaceEditorForwardsEnterEscapeAndFocusLoss) {
    auto* edit = Add<CKeyForwardingDigitEdit>();
    QSignalSpy forwarded(edit, &CKeyForwardingDigitEdit::keyForwarded);
    Type("42");

    struct KeyCase {
        Qt::Key key;
        int forwardedKey; // 0: none
    };
    for (const KeyCase& c : std::vector<KeyCase>{{Qt::Key_Return, Qt::Key_Return},
                                                 {Qt::Key_Enter, Qt::Key_Enter},
                                                 {Qt::Key_Escape, Qt::Key_Escape},
                                                 {Qt::Key_Tab, 0},
                                                 {Qt::Key_Up, 0}}) {
        SCOPED_TRACE(c.key);
        forwarded.clear();
        Press(c.key);
        // Tab is the critical key here: if it moved the focus to the other edit, the focus loss
        // would itself forward a Return and spoil the count.
        EXPECT_TRUE(edit->hasFocus());
        // The count is asserted, since reading the first recorded signal would be invalid if there
        // were none.
        ASSERT_EQ(forwarded.count(), c.forwardedKey != 0 ? 1 : 0);
        if (c.forwardedKey != 0) {
            EXPECT_EQ(forwarded.at(0).at(0).toInt(), c.forwardedKey);
        }
    }
    EXPECT_EQ(edit->text(), "42");

    forwarded.clear();
    // Leaving the edit is reported as Return, so the owner sees the same key as when the user
    // confirms the entry.
    other_->setFocus();
    ASSERT_EQ(forwarded.count(), 1) << "losing the focus commits";
    EXPECT_EQ(forwarded.at(0).at(0).toInt(), Qt::Key_Return);
}

TEST_F(FilterEditsTest, InPlaceEditorIgnoresCaretKeysAndDelete) {
    auto* edit = Add<CKeyForwardingDigitEdit>();
    Type("123");
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Home, Qt::Key_Up, Qt::Key_PageUp}) {
        Press(key);
        EXPECT_EQ(edit->cursorPosition(), 3) << key;
    }
    // The caret is moved by code because the keys cannot do it. At position 0, a working Delete
    // would remove the 1, and Right or End would move the caret, so each ignored key would show.
    edit->setCursorPosition(0);
    Press(Qt::Key_Delete);
    Press(Qt::Key_Right);
    Press(Qt::Key_End);
    EXPECT_EQ(edit->text(), "123");
    EXPECT_EQ(edit->cursorPosition(), 0);

    edit->setCursorPosition(3);
    Press(Qt::Key_Backspace);
    Type("9");
    EXPECT_EQ(edit->text(), "129") << "typing and Backspace work";
}

} // namespace
} // namespace tsr
