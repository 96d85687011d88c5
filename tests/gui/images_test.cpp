// The numbered images: every one the windows use exists and renders at 1x and
// 2x; the painter draws at natural size or stretched.

#include "qt/BitmapPainter.h"
#include "qt/Images.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace tsr {
namespace {

// The tests collect the image numbers in use, render each one, and inspect the resulting pixels
// instead of comparing with stored pictures. PaintedArea() reduces an image to the rectangle that
// was drawn on, which shows whether anything was painted, how far it reaches and whether
// stretching enlarged it. An unknown number must yield empty results and leave a canvas untouched.
// The last test renders the picture widget onto a transparent image and measures it the same way.
std::vector<int> UsedNumbers() {
    std::vector<int> numbers = {qt::image::AppIcon, qt::image::CopiesUncollated,
                                qt::image::CopiesCollated, qt::image::ArrowUp,
                                qt::image::ArrowDown};
    for (int i = 0; i < qt::image::SearchFrameCount; ++i)
        numbers.push_back(qt::image::FirstSearchFrame + i);
    for (int i = 0; i < qt::image::ProgressFrameCount; ++i)
        numbers.push_back(qt::image::FirstProgressFrame + i);
    return numbers;
}

// The smallest rectangle holding every pixel that is not fully transparent.
QRect PaintedArea(const QImage& image) {
    // Uniting an empty rectangle with a pixel gives just that pixel, so no special start is
    // needed. Pixels at (2, 3) and (5, 4) give a rectangle 4 wide and 2 high at (2, 3); an
    // untouched image gives an empty one.
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

TEST(Images, EveryNumberRendersAtOneAndTwoTimes) {
    for (int number : UsedNumbers()) {
        SCOPED_TRACE(number);
        const QSize natural = qt::ImageNaturalSize(number);
        ASSERT_FALSE(natural.isEmpty());
        for (qreal ratio : {1.0, 2.0}) {
            // The empty size asks for the natural size. At ratio 2 the pixmap has twice the pixels
            // each way but keeps its logical size: a 16 by 16 image would have 32 by 32 pixels and
            // still report 16 by 16.
            const QPixmap pixmap = qt::ImageByNumber(number, {}, ratio);
            ASSERT_FALSE(pixmap.isNull());
            EXPECT_EQ(pixmap.size(), natural * ratio);
            EXPECT_EQ(pixmap.deviceIndependentSize().toSize(), natural);
            const QRect painted = PaintedArea(pixmap.toImage());
            // Drawn, and well inside the picture rather than a stray pixel.
            EXPECT_GT(painted.width(), pixmap.width() / 3);
            EXPECT_GT(painted.height(), pixmap.height() / 3);
        }
        const QIcon icon = qt::IconByNumber(number);
        EXPECT_FALSE(icon.isNull());
        EXPECT_FALSE(icon.pixmap(QSize(32, 32), 2.0).isNull());
    }
}

TEST(Images, AnimationFramesDiffer) {
    // Each frame is compared with the one before it, starting at the second. The step from the
    // last frame back to the first is not compared.
    auto differ = [](int first, int count) {
        for (int i = 1; i < count; ++i) {
            if (qt::ImageByNumber(first + i).toImage() ==
                qt::ImageByNumber(first + i - 1).toImage())
                return false;
        }
        return true;
    };
    EXPECT_TRUE(differ(qt::image::FirstSearchFrame, qt::image::SearchFrameCount));
    EXPECT_TRUE(differ(qt::image::FirstProgressFrame, qt::image::ProgressFrameCount));
    EXPECT_NE(qt::ImageByNumber(qt::image::CopiesCollated).toImage(),
              qt::ImageByNumber(qt::image::CopiesUncollated).toImage());
}

TEST(Images, UnknownNumberGivesNothing) {
    EXPECT_TRUE(qt::ImageNaturalSize(999).isEmpty());
    EXPECT_TRUE(qt::ImageByNumber(999, QSize(16, 16)).isNull());
    EXPECT_TRUE(qt::IconByNumber(999).isNull());

    // Starting fully transparent means that any pixel the painter touches visibly shows up in
    // PaintedArea().
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    qt::PaintBitmap(painter, image.rect(), 999, BitmapFit::Stretch);
    // The painter has to finish before the image it draws on is read.
    painter.end();
    EXPECT_TRUE(PaintedArea(image).isEmpty());
}

TEST(BitmapPainter, NaturalSizeFromTheTopLeftOrStretchedOverTheControl) {
    const int number = qt::image::CopiesCollated;
    const QSize natural = qt::ImageNaturalSize(number);
    CBitmapPicture picture(number, BitmapFit::NaturalSize);
    // The widget is three times the image's size, leaving room to tell natural size from
    // stretched.
    picture.resize(natural * 3);
    picture.setAttribute(Qt::WA_TranslucentBackground);

    auto render = [&picture] {
        QImage image(picture.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Passing DrawChildren alone leaves out the window background, which would otherwise be
        // able to fill the image and hide the picture's own extent.
        picture.render(&image, {}, {}, QWidget::DrawChildren);
        return PaintedArea(image);
    };

    const QRect atNatural = render();
    EXPECT_TRUE(QRect(QPoint(0, 0), natural).contains(atNatural)) << "nothing beyond its own size";

    picture.setFit(BitmapFit::Stretch);
    const QRect stretched = render();
    // Stretching should triple the drawn area's width and height; asking for more than double
    // leaves room for rounding at the edges.
    EXPECT_GT(stretched.width(), 2 * atNatural.width());
    EXPECT_GT(stretched.height(), 2 * atNatural.height());

    // Number 0 stands for no picture, so nothing may be drawn even with stretching on.
    picture.setBitmap(0);
    EXPECT_TRUE(render().isEmpty());
}

} // namespace
} // namespace tsr
