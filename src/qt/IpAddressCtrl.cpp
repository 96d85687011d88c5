/*
 * Makes four small line edits behave as one address field. Each octet cleans its own text through
 * a validator, handles the keys that stay inside it, and passes the ones that leave it to the
 * control's octetKey. The control moves the focus relative to lastFocus_, which is updated both by
 * its own moves and by the focus events the octets report. The control also draws the one frame
 * round all four and lays the octets and separators out in equal quarters.
 */
#include "qt/IpAddressCtrl.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

#include <algorithm>

namespace tsr {
namespace {

constexpr int kSeparatorWidth = 4;
constexpr int kLastOctet = 3;

// Digits only, and no value above 255.
class OctetValidator final : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& text, int& pos) const override {
        QString digits;
        int digitsBeforeCaret = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Other characters are dropped, not refused, and the caret moves back by those dropped
            // before it: "1.2" with the caret at 3 becomes "12" with the caret at 2.
            if (text[i] < u'0' || text[i] > u'9')
                continue;
            digits.append(text[i]);
            if (i < pos)
                ++digitsBeforeCaret;
        }
        // An empty text converts to 0 and stays empty. Leading zeros stay too, so "007" is kept
        // and reads as 7.
        if (digits.toInt() > 255) {
            digits = QStringLiteral("255");
            digitsBeforeCaret = 3;
        }
        if (digits != text) {
            text = digits;
            pos = digitsBeforeCaret;
        }
        // Every input has been made acceptable by now, so the line edit takes the cleaned text in
        // place of rejecting the edit.
        return Acceptable;
    }
};

// The caret never enters a separator: a click on one goes nowhere.
class Separator final : public QLabel {
public:
    Separator(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The edit's background, as the octets beside it have.
        setBackgroundRole(QPalette::Base);
        // The background role takes effect only when the label fills its own background.
        setAutoFillBackground(true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // An accepted press stops here; an ignored one would travel up to the control, whose
        // handler can move the focus.
        if (event->button() == Qt::LeftButton)
            event->accept();
        else
            QLabel::mousePressEvent(event);
    }
};

} // namespace

CIpOctetEdit::CIpOctetEdit(int position, CIpAddressCtrl* owner)
    : QLineEdit(owner), position_(position), owner_(owner) {
    setObjectName(QStringLiteral("octet%1").arg(position));
    // The control paints a single frame round all four octets.
    setFrame(false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setMaxLength(3);
    setValidator(new OctetValidator(this));
    // Tab enters at octet 0 and leaves the whole control; clicks and the
    // caret keys move between octets.
    setFocusPolicy(position == 0 ? Qt::StrongFocus : Qt::ClickFocus);
    // textEdited comes only from the user's edits, so setAddress does not make the focus jump;
    // textChanged comes from both, so listeners hear of every change.
    connect(this, &QLineEdit::textEdited, this, &CIpOctetEdit::onEdited);
    connect(this, &QLineEdit::textChanged, owner, &CIpAddressCtrl::addressChanged);
}

int CIpOctetEdit::value() const {
    return text().toInt();
}

void CIpOctetEdit::onEdited(const QString& text) {
    // The validator has already run: typing 300 arrives as "255", still three characters, and
    // moves on. In octet 3 the move is clamped and the focus stays.
    if (text.size() == 3)
        owner_->octetKey(Qt::Key_Right);
}

void CIpOctetEdit::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool shortcut =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Only printable characters without Ctrl, Alt or Meta are filtered here. Backspace, Delete,
    // the arrows and shortcuts such as paste go on to the switch and the line edit.
    if (!shortcut && !typed.isEmpty() && typed[0] >= u' ' && typed[0] != u'\x7f') {
        const QChar c = typed[0];
        if (c >= u'0' && c <= u'9') {
            QLineEdit::keyPressEvent(event);
        } else {
            // The test for text keeps "192.168" from skipping an octet: the 2 moves the focus on,
            // and the "." then arrives in the next octet, which ignores it while empty.
            if (c == u'.' && !text().isEmpty())
                owner_->octetKey(Qt::Key_Right);
            event->accept();
        }
        return;
    }
    switch (event->key()) {
    case Qt::Key_End:
        if (position_ < kLastOctet)
            owner_->octetKey(Qt::Key_End);
        break;
    case Qt::Key_Home:
        if (position_ > 0)
            owner_->octetKey(Qt::Key_Home);
        break;
    case Qt::Key_Left:
        if (cursorPosition() == 0)
            owner_->octetKey(Qt::Key_Left);
        break;
    case Qt::Key_Right:
        if (cursorPosition() == text().size())
            owner_->octetKey(Qt::Key_Right);
        break;
    default:
        break;
    }
    // This still runs after the focus has moved, and acts on this octet alone: Left at position 0
    // changes nothing more, while Home also takes this octet's caret to its start.
    QLineEdit::keyPressEvent(event);
}

void CIpOctetEdit::focusInEvent(QFocusEvent* event) {
    // A click focuses an octet without passing through focusOctet, so reporting it here is what
    // keeps lastFocus_ right.
    QLineEdit::focusInEvent(event);
    owner_->octetFocused(position_);
}

void CIpOctetEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    owner_->update(); // the frame's focus look
}

CIpAddressCtrl::CIpAddressCtrl(QWidget* parent) : QWidget(parent) {
    for (int i = 0; i <= kLastOctet; ++i) {
        octets_[i] = new CIpOctetEdit(i, this);
        separators_[i] = new Separator(i < kLastOctet ? QStringLiteral(".") : QString(), this);
    }
    // Focus given to the control lands in octet 0. A click on the frame is
    // placed by mousePressEvent, not by Qt's click focus.
    setFocusPolicy(Qt::NoFocus);
    setFocusProxy(octets_[0]);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int CIpAddressCtrl::getAddress(Address& address) const {
    int filled = 0;
    for (int i = 0; i <= kLastOctet; ++i) {
        address[i] = static_cast<std::uint8_t>(octets_[i]->value());
        if (!octets_[i]->text().isEmpty())
            ++filled;
    }
    return filled;
}

void CIpAddressCtrl::setAddress(const Address& address) {
    for (int i = 0; i <= kLastOctet; ++i)
        octets_[i]->setText(QString::number(address[i]));
}

void CIpAddressCtrl::clear() {
    for (CIpOctetEdit* octet : octets_)
        octet->clear();
}

bool CIpAddressCtrl::isBlank() const {
    return std::all_of(octets_.begin(), octets_.end(),
                       [](const CIpOctetEdit* octet) { return octet->text().isEmpty(); });
}

CIpOctetEdit* CIpAddressCtrl::octet(int position) const {
    return position >= 0 && position <= kLastOctet ? octets_[position] : nullptr;
}

// Left and Right count from lastFocus_ and are clamped to octets 0 and 3. They leave the target's
// caret where it was; Home and End place it as well.
void CIpAddressCtrl::octetKey(int key) {
    switch (key) {
    case Qt::Key_End:
        focusOctet(kLastOctet);
        octets_[kLastOctet]->end(false);
        break;
    case Qt::Key_Home:
        focusOctet(0);
        octets_[0]->home(false);
        break;
    case Qt::Key_Left:
        focusOctet(std::max(lastFocus_ - 1, 0));
        break;
    case Qt::Key_Right:
        focusOctet(std::min(lastFocus_ + 1, kLastOctet));
        break;
    default:
        break;
    }
}

void CIpAddressCtrl::octetFocused(int position) {
    lastFocus_ = position;
    update();
}

void CIpAddressCtrl::focusOctet(int position) {
    // Set before setFocus, because no focus event arrives while the window is inactive, and the
    // next relative move must still start from here.
    lastFocus_ = position;
    octets_[position]->setFocus(Qt::OtherFocusReason);
}

int CIpAddressCtrl::frameWidth() const {
    QStyleOptionFrame option;
    option.initFrom(this);
    return style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
}

QSize CIpAddressCtrl::sizeHint() const {
    // A style sheet may change the font, and that is settled only once the widget is polished.
    ensurePolished();
    const QFontMetrics metrics = fontMetrics();
    // Each quarter: three digits, the octet's own text margins, the separator.
    const int quarter = metrics.horizontalAdvance(QStringLiteral("888")) + 6 + kSeparatorWidth;
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = frameWidth();
    const QSize contents(4 * quarter, metrics.height() + 2);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, this);
}

QSize CIpAddressCtrl::minimumSizeHint() const {
    return sizeHint();
}

void CIpAddressCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.rect = rect();
    option.lineWidth = frameWidth();
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    // The control's own focus state follows its proxy, octet 0, so the other octets have to be
    // asked too.
    const bool focused = std::any_of(octets_.begin(), octets_.end(),
                                     [](const CIpOctetEdit* octet) { return octet->hasFocus(); });
    if (focused)
        option.state |= QStyle::State_HasFocus;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
}

void CIpAddressCtrl::resizeEvent(QResizeEvent*) {
    const int frame = frameWidth();
    const QRect area = rect().adjusted(frame, frame, -frame, -frame);
    // Whole pixels only: an area 203 wide gives quarters of 50, each a 46-pixel octet and a
    // 4-pixel separator, with 3 pixels left over at the right.
    const int quarter = area.width() / 4;
    for (int i = 0; i <= kLastOctet; ++i) {
        const int left = area.left() + i * quarter;
        octets_[i]->setGeometry(left, area.top(), quarter - kSeparatorWidth, area.height());
        separators_[i]->setGeometry(left + quarter - kSeparatorWidth, area.top(), kSeparatorWidth,
                                    area.height());
    }
}

void CIpAddressCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    const int x = event->position().toPoint().x();
    if (x < octets_[0]->x()) {
        focusOctet(0);
        octets_[0]->home(false);
        return;
    }
    if (x > octets_[kLastOctet]->geometry().right()) {
        focusOctet(kLastOctet);
        octets_[kLastOctet]->end(false);
        return;
    }
    // What remains are clicks on the frame above or below the fields. The octet in that column
    // gets the focus with its caret unchanged; a separator's column matches none.
    for (int i = 0; i <= kLastOctet; ++i) {
        const QRect extent = octets_[i]->geometry();
        if (x >= extent.left() && x <= extent.right())
            focusOctet(i);
    }
}

} // namespace tsr
