/*
 * Restricts line edits to digits, or to digits and ASCII letters, by filtering instead of
 * refusing. One validator rewrites the text it is handed, and the edits differ in how they install
 * it and in which keys they let through. The in-place variant also sorts its key events: some are
 * typed, some go to the owner as a signal, and the rest are swallowed.
 */
#include "qt/FilterEdits.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace tsr {

CCharFilter::CCharFilter(CharSet set, QObject* parent) : QValidator(parent), set_(set) {}

// Compares single UTF-16 units, so both halves of a surrogate pair fall outside the ranges and are
// dropped.
bool CCharFilter::Allows(CharSet set, QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return true;
    return set == CharSet::DigitsAndLetters &&
           ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'));
}

QString CCharFilter::Filtered(CharSet set, const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (QChar c : text) {
        if (Allows(set, c))
            kept.append(c);
    }
    return kept;
}

QValidator::State CCharFilter::validate(QString& text, int& pos) const {
    // Filtering the two sides of the caret separately gives its new place: "12a3" with the caret
    // at 3 becomes "12" + "3", caret at 2.
    const QString beforeCaret = Filtered(set_, text.left(pos));
    const QString kept = beforeCaret + Filtered(set_, text.mid(pos));
    // Filtering only removes characters, so equal sizes mean equal texts.
    if (kept.size() != text.size()) {
        text = kept;
        pos = static_cast<int>(beforeCaret.size());
    }
    return Acceptable;
}

CDigitsOnlyEdit::CDigitsOnlyEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new CCharFilter(CharSet::Digits, this));
}

CAlphanumericFilterEdit::CAlphanumericFilterEdit(QWidget* parent)
    : QLineEdit(parent), filter_(new CCharFilter(CharSet::DigitsAndLetters, this)) {
    setValidator(filter_);
}

void CAlphanumericFilterEdit::setCharSet(CharSet set) {
    filter_->setCharSet(set);
    // The validator does not look again at text already entered, so it is filtered here; unchanged
    // text is not set again, which would move the caret.
    const QString kept = CCharFilter::Filtered(set, text());
    if (kept != text())
        setText(kept);
}

CKeyForwardingDigitEdit::CKeyForwardingDigitEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new CCharFilter(CharSet::Digits, this));
}

bool CKeyForwardingDigitEdit::event(QEvent* event) {
    // Tab would move the focus (and so commit) before keyPressEvent saw it.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CKeyForwardingDigitEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        event->accept();
        emit keyForwarded(key);
        return;
    }
    // Characters (and the clipboard shortcuts, which carry one) are typed;
    // Delete carries DEL but is a caret key here.
    const bool typed = !event->text().isEmpty() && key != Qt::Key_Delete;
    if (typed || key == Qt::Key_Backspace) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Accepted without effect, so that an arrow key does not travel on to the parent widget.
    event->accept();
}

void CKeyForwardingDigitEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A context menu takes the focus only for a moment.
    if (event->reason() != Qt::PopupFocusReason)
        emit keyForwarded(Qt::Key_Return);
}

} // namespace tsr
