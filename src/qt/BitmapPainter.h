#pragma once
// The bitmap painter: draws one of the numbered images (Images.h) into a
// control, either stretched over the whole control or at the image's own size
// from the control's top-left corner. CBitmapPicture is the picture control
// that paints itself this way; windows switch its image to animate it.
//
// Threads: GUI thread only.

#include <QWidget>

class QPainter;

namespace tsr {

enum class BitmapFit { Stretch, NaturalSize };

namespace qt {
// Nothing is drawn when there is no image of that number.
void PaintBitmap(QPainter& painter, const QRect& client, int number, BitmapFit fit);
} // namespace qt

class CBitmapPicture : public QWidget {
    Q_OBJECT
public:
    explicit CBitmapPicture(QWidget* parent = nullptr);
    CBitmapPicture(int number, BitmapFit fit, QWidget* parent = nullptr);

    // 0 shows nothing. Repaints when the number changes.
    void setBitmap(int number);
    int bitmap() const { return number_; }
    void setFit(BitmapFit fit);
    BitmapFit fit() const { return fit_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int number_ = 0;
    BitmapFit fit_ = BitmapFit::Stretch;
};

} // namespace tsr
