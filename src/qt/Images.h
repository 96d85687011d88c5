#pragma once
// The program's pictures, named by their resource numbers as the windows use
// them. They are SVG drawings in the Qt resource ":/images/<number>.svg" and
// are rendered for the device, so they stay sharp at any scale. Transparent
// backgrounds take the dialog's face colour, as the mapped 3-D greys did.
//
// Threads: GUI thread only (renderers are cached per number).

#include <QIcon>
#include <QPixmap>
#include <QSize>

class QPainter;
class QRectF;

namespace tsr::qt {

namespace image {
inline constexpr int AppIcon = 128;
inline constexpr int CopiesUncollated = 135;
inline constexpr int CopiesCollated = 136;
inline constexpr int ArrowUp = 143;
inline constexpr int ArrowDown = 169;
inline constexpr int FirstSearchFrame = 171; // 171..176, frames 0..5
inline constexpr int SearchFrameCount = 6;
inline constexpr int FirstProgressFrame = 177; // 177..184, frames 0..7
inline constexpr int ProgressFrameCount = 8;
} // namespace image

// The drawing's own size in device-independent pixels; empty when there is no
// image of that number.
QSize ImageNaturalSize(int number);

// `size` device-independent pixels (the natural size when empty), rendered at
// `devicePixelRatio`; a null pixmap when there is no image of that number.
QPixmap ImageByNumber(int number, QSize size = {}, qreal devicePixelRatio = 1.0);

// An icon that renders the drawing at whatever size and scale is asked for.
QIcon IconByNumber(int number);

// Draws the image stretched over `target`; false (nothing drawn) when there is
// no image of that number.
bool RenderImage(QPainter& painter, int number, const QRectF& target);

} // namespace tsr::qt
