// Renders every registered scene (Scenes.h) to <folder>/<name>.png, off
// screen: the window's client area under a plain caption bar with its title.
// The windows speak the language the program would choose here (with
// Language=auto in TSR.ini, set LC_ALL to choose it).
//   tsr_screenshots FOLDER [SCENE...]

#include "Scenes.h"

#include "app/IniFile.h"
#include "app/SetupTables.h"
#include "qt/QtMessageTarget.h"
#include "qt/QtTranslation.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace tsr::screenshots {
namespace {

// A function-local static is built on first use, so it is ready whichever file's SceneList is
// constructed first; the order between files is not defined. The map sorts by name and holds one
// scene per name.
std::map<std::string, Scene>& Registry() {
    static std::map<std::string, Scene> scenes;
    return scenes;
}

// Handling one event may post others or start short timers, hence several rounds. The sleeps alone
// make this take at least 50 ms, which gives such timers time to fall due.
void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

// The client area with a caption bar above it, as a window manager would frame it.
QImage Framed(QWidget& widget) {
    const QPixmap client = widget.grab();
    const qreal ratio = client.devicePixelRatio();
    const QFontMetrics metrics(widget.font());
    const int caption = metrics.height() + 10;
    // Adds a one-pixel border left, right and below, and the caption on top: at a ratio of 1, an
    // 800 x 600 client under a caption of 27 gives 802 x 628.
    const QSize size(client.width() / static_cast<int>(ratio) + 2,
                     client.height() / static_cast<int>(ratio) + caption + 1);
    QImage image(size * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    // This grey remains visible only as the thin border, since caption and client are painted over
    // the rest.
    image.fill(QColor(0x60, 0x60, 0x60));
    QPainter painter(&image);
    painter.fillRect(QRect(1, 1, size.width() - 2, caption - 1), QColor(0x2b, 0x57, 0x97));
    int textLeft = 6;
    if (const QIcon icon = widget.windowIcon(); !icon.isNull()) {
        const int side = caption - 8;
        icon.paint(&painter, QRect(5, 4, side, side));
        // Moves the title clear of the icon: with a caption of 27 the icon is 19 wide, and the
        // text starts at 29 instead of 6.
        textLeft += side + 4;
    }
    painter.setPen(Qt::white);
    painter.setFont(widget.font());
    painter.drawText(QRect(textLeft, 1, size.width() - textLeft - 4, caption - 1),
                     Qt::AlignVCenter | Qt::AlignLeft, widget.windowTitle());
    painter.drawPixmap(1, caption, client);
    return image;
}

} // namespace

// The object keeps nothing itself; its construction during static initialisation is what fills the
// registry. A name used twice keeps the scene registered last.
SceneList::SceneList(std::initializer_list<Scene> scenes) {
    for (const Scene& scene : scenes) {
        Registry()[scene.name] = scene;
    }
}

// Copies come out in name order, so the order of a run does not depend on how the files were
// linked.
std::vector<Scene> AllScenes() {
    std::vector<Scene> scenes;
    for (const auto& [name, scene] : Registry()) {
        scenes.push_back(scene);
    }
    return scenes;
}

} // namespace tsr::screenshots

int main(int argc, char** argv) {
    using namespace tsr::screenshots;
    // Has to happen before QApplication is constructed, as that is when Qt picks its platform. A
    // value already set is respected.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    // Checked after QApplication, which takes the options meant for Qt out of argc and argv, so
    // only the program's own arguments are counted.
    if (argc < 2) {
        std::fprintf(stderr, "usage: tsr_screenshots FOLDER [SCENE...]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    const std::vector<std::string> wanted(argv + 2, argv + argc);
    // Plays the sender for the progress, result and error windows and ignores what they send back.
    // It is declared ahead of the loop so that it outlives them.
    tsr::QtMessageTarget asker([](const tsr::Message&) {});
    SceneContext context;
    context.locale = tsr::ProcessLocaleNames();
    std::string language;
    tsr::ReadSetupFile().ReadString(language, tsr::MAX_PATH_TEXT, "Language", "Main");
    context.languageFile = tsr::LanguageFileFor(language, context.locale);
    std::fprintf(stderr, "language file: %s\n", context.languageFile.c_str());
    tsr::qt::InstallQtTranslation(tsr::LanguageCodeOf(context.languageFile));
    context.asker = asker.handle();
    context.settle = Settle;
    int failed = 0;
    for (const Scene& scene : AllScenes()) {
        if (!wanted.empty() &&
            std::find(wanted.begin(), wanted.end(), scene.name) == wanted.end()) {
            continue;
        }
        // The local owner ends with each round, so a scene's window is destroyed before the next
        // scene is made.
        SceneWindow window = scene.make(context);
        if (window.widget == nullptr) {
            std::fprintf(stderr, "%s: no window\n", scene.name.c_str());
            ++failed;
            continue;
        }
        // Some scenes have shown their window already, to which this adds nothing; the others rely
        // on it.
        window.widget->show();
        Settle();
        const QString path = folder + "/" + QString::fromStdString(scene.name) + ".png";
        if (!Framed(*window.widget).save(path)) {
            std::fprintf(stderr, "%s: cannot write %s\n", scene.name.c_str(), qPrintable(path));
            ++failed;
            continue;
        }
        // Only the paths written go to standard output; messages go to standard error, so the
        // output can be used as a file list.
        std::printf("%s\n", qPrintable(path));
        window.widget->hide();
    }
    // One scene that fails does not stop the others, but turns the exit code to 1; 2 is kept for
    // wrong usage.
    return failed == 0 ? 0 : 1;
}
