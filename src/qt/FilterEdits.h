#pragma once
// Edits that accept only some characters. A validator drops every other
// character from whatever reaches the text (typing, paste, drop, input
// methods), keeping the caret after the characters it kept:
//
// - CDigitsOnlyEdit: digits 0 to 9.
// - CAlphanumericFilterEdit: digits, and ASCII letters unless set to digits
//   only; anything else, also every non-ASCII character, is dropped.
// - CKeyForwardingDigitEdit: digits, for an in-place cell editor. Enter and
//   Escape are not handled here but reported by keyForwarded(key) to whoever
//   owns the edit, and losing the focus reports Enter. Caret keys, Delete and
//   Tab do nothing; typing, Backspace and the clipboard keys work.
//
// Threads: GUI thread only.

#include <QLineEdit>
#include <QValidator>

namespace tsr {

enum class CharSet { Digits, DigitsAndLetters };

// Keeps only the characters of its set; every text is then acceptable.
class CCharFilter : public QValidator {
    Q_OBJECT
public:
    explicit CCharFilter(CharSet set, QObject* parent = nullptr);

    CharSet charSet() const { return set_; }
    void setCharSet(CharSet set) { set_ = set; }

    static bool Allows(CharSet set, QChar c);
    static QString Filtered(CharSet set, const QString& text);

    State validate(QString& text, int& pos) const override;

private:
    CharSet set_;
};

class CDigitsOnlyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CDigitsOnlyEdit(QWidget* parent = nullptr);
};

class CAlphanumericFilterEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CAlphanumericFilterEdit(QWidget* parent = nullptr);

    // Changing the set cleans the text already there.
    void setCharSet(CharSet set);
    CharSet charSet() const { return filter_->charSet(); }

private:
    CCharFilter* filter_;
};

class CKeyForwardingDigitEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CKeyForwardingDigitEdit(QWidget* parent = nullptr);

signals:
    // Qt::Key_Return or Qt::Key_Enter (also on losing the focus: Key_Return),
    // or Qt::Key_Escape.
    void keyForwarded(int key);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace tsr
