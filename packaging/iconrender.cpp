// Renders the program's icon (an SVG picture) to square PNG files for the
// freedesktop icon theme, at build time:
//   tsr_iconrender SVG OUT-FOLDER SIZE...   writes OUT-FOLDER/<SIZE>.png
// Exit status: 0 done, 1 the picture or a file failed, 2 usage.

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: tsr_iconrender SVG OUT-FOLDER SIZE...\n", stderr);
        return 2;
    }
    // Drawn into an image only: no application object, no display.
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "tsr_iconrender: cannot read %s\n", argv[1]);
        return 1;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 1 || size > 1024) {
            std::fprintf(stderr, "tsr_iconrender: not a size: %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        painter.end();
        const QString file = folder + QStringLiteral("/%1.png").arg(size);
        if (!image.save(file, "PNG")) {
            std::fprintf(stderr, "tsr_iconrender: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
