/*
 * Draws numbered SVG resources as pixmaps, as icons or straight onto a painter. Every route asks
 * one cache for the number's renderer, and a null renderer is the common sign that there is no
 * such image. Pixmaps and enabled icons end in the same render call, while disabled icons take a
 * detour through a pixmap so that the style can grey them.
 */
#include "qt/Images.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <map>
#include <memory>

// The resources live in a static library: without this reference the linker
// would drop them.
static void InitImageResources() {
    // The macro declares a function where it is used, so it has to stand in a function outside any
    // namespace.
    Q_INIT_RESOURCE(images);
}

namespace tsr::qt {
namespace {

// A renderer per number, or null when the number has no valid drawing.
QSvgRenderer* Renderer(int number) {
    // Failures are cached as null too, so a missing number is looked up only once. Entries are
    // never erased, so the returned pointers stay usable while the cache lives.
    static std::map<int, std::unique_ptr<QSvgRenderer>> cache;
    auto found = cache.find(number);
    if (found == cache.end()) {
        // Runs once, at the first lookup, and has to come before QFile::exists, which finds only
        // registered resources.
        static const bool initialised = (InitImageResources(), true);
        (void)initialised;
        const QString path = QStringLiteral(":/images/%1.svg").arg(number);
        std::unique_ptr<QSvgRenderer> renderer;
        if (QFile::exists(path)) {
            renderer = std::make_unique<QSvgRenderer>(path);
            if (!renderer->isValid())
                renderer.reset();
        }
        found = cache.emplace(number, std::move(renderer)).first;
    }
    return found->second.get();
}

class SvgIconEngine final : public QIconEngine {
public:
    explicit SvgIconEngine(int number) : number_(number) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        if (mode == QIcon::Disabled) {
            // The pixmap is made at the device's ratio to stay sharp: a 16 x 16 rectangle at ratio
            // 2 gets 32 x 32 pixels.
            const qreal ratio = painter->device()->devicePixelRatioF();
            const QPixmap pixmap = scaledPixmap(rect.size(), mode, QIcon::Off, ratio);
            painter->drawPixmap(rect, pixmap);
            return;
        }
        RenderImage(*painter, number_, rect);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        QPixmap pixmap = ImageByNumber(number_, size, scale);
        // Greyed as QIcon greys any pixmap, through the style.
        if (mode == QIcon::Disabled && !pixmap.isNull())
            pixmap = QIcon(pixmap).pixmap(size, scale, QIcon::Disabled);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SvgIconEngine(number_); }
    QString key() const override { return QStringLiteral("tsr-svg"); }
    // An icon for an unknown number still has an engine; this makes QIcon::isNull report it as
    // null.
    bool isNull() override { return Renderer(number_) == nullptr; }

private:
    int number_;
};

} // namespace

QSize ImageNaturalSize(int number) {
    const QSvgRenderer* renderer = Renderer(number);
    return renderer != nullptr ? renderer->defaultSize() : QSize();
}

QPixmap ImageByNumber(int number, QSize size, qreal devicePixelRatio) {
    if (Renderer(number) == nullptr)
        return {};
    // A size with either side zero or negative counts as empty, so 16 x 0 also gives the natural
    // size.
    if (size.isEmpty())
        size = ImageNaturalSize(number);
    if (devicePixelRatio <= 0)
        devicePixelRatio = 1.0;
    // Pixels are allocated in device size, but drawing below is in device-independent units: 16 x
    // 16 at ratio 1.5 gives 24 x 24 pixels and a 16 x 16 target.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's content is undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    RenderImage(painter, number, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

QIcon IconByNumber(int number) {
    // QIcon takes ownership of the engine.
    return QIcon(new SvgIconEngine(number));
}

bool RenderImage(QPainter& painter, int number, const QRectF& target) {
    QSvgRenderer* renderer = Renderer(number);
    if (renderer == nullptr)
        return false;
    renderer->render(&painter, target);
    return true;
}

} // namespace tsr::qt
