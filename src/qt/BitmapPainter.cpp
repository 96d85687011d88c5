/*
 * Chooses the rectangle for a numbered image and leaves the drawing to RenderImage. The widget
 * keeps only a number and a fit; its setters schedule a repaint when a value really changes, and
 * paintEvent then draws with the current values.
 */
#include "qt/BitmapPainter.h"

#include "qt/Images.h"

#include <QPainter>

namespace tsr {

namespace qt {
void PaintBitmap(QPainter& painter, const QRect& client, int number, BitmapFit fit) {
    QRectF target(client);
    if (fit == BitmapFit::NaturalSize) {
        const QSize natural = ImageNaturalSize(number);
        if (natural.isEmpty())
            return;
        // Only the size changes, so the image stays at the top-left corner.
        target.setSize(natural);
    }
    RenderImage(painter, number, target);
}
} // namespace qt

CBitmapPicture::CBitmapPicture(QWidget* parent) : QWidget(parent) {}

CBitmapPicture::CBitmapPicture(int number, BitmapFit fit, QWidget* parent)
    : QWidget(parent), number_(number), fit_(fit) {}

void CBitmapPicture::setBitmap(int number) {
    if (number == number_)
        return;
    number_ = number;
    update();
}

void CBitmapPicture::setFit(BitmapFit fit) {
    if (fit == fit_)
        return;
    fit_ = fit;
    update();
}

QSize CBitmapPicture::sizeHint() const {
    const QSize natural = qt::ImageNaturalSize(number_);
    // The image's own size is suggested in either fit, with QWidget's hint as the fallback.
    return natural.isEmpty() ? QWidget::sizeHint() : natural;
}

void CBitmapPicture::paintEvent(QPaintEvent*) {
    if (number_ == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    qt::PaintBitmap(painter, rect(), number_, fit_);
}

} // namespace tsr
