#pragma once
// Helpers for window tests. Keyboard input goes as the user gives it: to
// whichever widget has the focus at that moment, so focus moves made by a
// control take effect mid-sequence.

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tsr::test {

inline QWidget* Focused() {
    return QApplication::focusWidget();
}

inline void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (QWidget* target = Focused())
        QTest::keyClick(target, key, modifiers);
}

inline void Type(const QString& text) {
    for (QChar c : text) {
        if (QWidget* target = Focused())
            QTest::keyClicks(target, QString(c));
    }
}

// Shows `window` and waits until it is active, so that it takes the focus.
inline bool ShowActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

} // namespace tsr::test
