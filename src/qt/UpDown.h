#pragma once
// An up-down control for a numeric edit (its buddy): two arrow buttons that
// step the buddy's value, placed at the buddy's right edge inside the
// buddy's rectangle (the buddy gives up that width), and the Up and Down
// keys in the buddy step as well. Each step writes the new value into the
// buddy and reports stepped(value). The value stays within its range.
//
// Threads: GUI thread only.

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tsr::ui {

class CUpDown : public QWidget {
    Q_OBJECT
public:
    explicit CUpDown(QWidget* parent = nullptr);

    void setRange(int low, int high);
    // Takes the right end of `buddy`'s rectangle; its keys step from now on.
    void setBuddy(QLineEdit* buddy);
    void setPosition(int value) { position_ = value; }
    int position() const { return position_; }

signals:
    void stepped(int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Step(int delta);

    QToolButton* up_;
    QToolButton* down_;
    QLineEdit* buddy_ = nullptr;
    int low_ = 0;
    int high_ = 100;
    int position_ = 0;
};

} // namespace tsr::ui
