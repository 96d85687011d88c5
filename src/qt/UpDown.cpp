/*
 * Steps a number held in position_ and copies it into a line edit. The arrow buttons and the Up
 * and Down keys, caught by an event filter on the buddy, all end in Step, which clamps, writes the
 * text and signals.
 */
#include "qt/UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

namespace tsr::ui {

CUpDown::CUpDown(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    for (QToolButton* button : {up_, down_}) {
        button->setAutoRepeat(true);
        // Clicking an arrow leaves the focus in the buddy.
        button->setFocusPolicy(Qt::NoFocus);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    up_->setObjectName(QStringLiteral("up"));
    down_->setObjectName(QStringLiteral("down"));
    setFocusPolicy(Qt::NoFocus);
    connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CUpDown::setRange(int low, int high) {
    low_ = low;
    // A high below low collapses the range to low alone.
    high_ = std::max(low, high);
    position_ = std::clamp(position_, low_, high_);
}

void CUpDown::setBuddy(QLineEdit* buddy) {
    buddy_ = buddy;
    if (buddy_ == nullptr) {
        return;
    }
    buddy_->installEventFilter(this);
    QRect area = buddy_->geometry();
    const int side = std::max(12, width());
    // Uses the buddy's current geometry, so lay it out first, in the same parent. A buddy at 0,
    // 100 wide, with a side of 16 shrinks to 84, and this control starts at 84.
    setGeometry(area.right() - side + 1, area.top(), side, area.height());
    area.setRight(area.right() - side);
    buddy_->setGeometry(area);
    raise();
}

void CUpDown::resizeEvent(QResizeEvent*) {
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

bool CUpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == buddy_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CUpDown::Step(int delta) {
    // Counts from position_, not from the buddy's text. At a limit the value stays, yet stepped is
    // still sent.
    position_ = std::clamp(position_ + delta, low_, high_);
    if (buddy_ != nullptr) {
        buddy_->setText(QString::number(position_));
    }
    emit stepped(position_);
}

} // namespace tsr::ui
