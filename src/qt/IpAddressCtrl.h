#pragma once
// The IP address control: a line-edit frame holding four octet fields 0 to 3,
// each followed by a narrow "." separator (the last one blank).
//
// Typing: digits only, at most 3 per octet; a value above 255 becomes 255; the
// third digit moves the focus to the next octet, and so does "." in an octet
// that holds text (the "." itself is not inserted). Left at the start of an
// octet and Right at its end move to the octet before or after; Home goes to
// the start of octet 0, End to the end of octet 3. A click on the frame left
// of octet 0 puts the caret at the start of octet 0, right of octet 3 at its
// end. Tab enters at octet 0 and leaves the control from any octet. Pasted
// text is cleaned the same way (dots and other non-digits dropped, cut to 3).
// Disabling the control greys every part.
//
// Threads: GUI thread only.

#include <QLineEdit>
#include <QWidget>

#include <array>
#include <cstdint>

namespace tsr {

class CIpAddressCtrl;

// One octet field; owned and placed by its CIpAddressCtrl.
class CIpOctetEdit : public QLineEdit {
    Q_OBJECT
public:
    CIpOctetEdit(int position, CIpAddressCtrl* owner);

    int position() const { return position_; }
    // 0 to 255; 0 when empty.
    int value() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void onEdited(const QString& text);

    int position_;
    CIpAddressCtrl* owner_;
};

class CIpAddressCtrl : public QWidget {
    Q_OBJECT
public:
    using Address = std::array<std::uint8_t, 4>;

    explicit CIpAddressCtrl(QWidget* parent = nullptr);

    // Writes the four octet values (an empty octet reads 0) and returns how
    // many octets hold text, 0 to 4; 0 means nothing was entered.
    int getAddress(Address& address) const;
    // Fills all four octets; the focus stays where it is.
    void setAddress(const Address& address);
    void clear();
    bool isBlank() const;

    CIpOctetEdit* octet(int position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Any octet's text changed, by the user or by setAddress/clear.
    void addressChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class CIpOctetEdit;

    // Keys an octet hands on: Left, Right, Home, End.
    void octetKey(int key);
    void octetFocused(int position);
    void focusOctet(int position);
    int frameWidth() const;

    std::array<CIpOctetEdit*, 4> octets_{};
    std::array<QWidget*, 4> separators_{};
    int lastFocus_ = 0;
};

} // namespace tsr
