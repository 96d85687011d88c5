// The progress window fed the messages a sender posts: it follows the file
// and the bytes, keeps Cancel disabled until the sender answers, and ends as
// the live auto-close flag says; it cannot be closed while printing.

#include "print/qt/ProgressWnd.h"
#include "support/RecordingTarget.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include <atomic>

namespace tsr::ui {
namespace {

struct ProgressWindow : ::testing::Test {
    test::RecordingTarget sender;
    std::atomic<int> liveAutoClose{0};
    PrintWindowKit kit;
    PathText nextFile{"/home/alice/second.pdf"};

    ProgressWindow() {
        kit.languageFile = TSR_DATA_DIR "/English.ini";
        kit.progressAutoClose = &liveAutoClose;
    }

    std::unique_ptr<IHostedWindow> Open(int ordinal = 0, int count = 1,
                                        std::string path = "/home/alice/first.pdf") {
        ProgressStart start;
        start.sender = sender.handle();
        start.printerText = "Corvane ZR520 (127.0.0.2)";
        start.filePath = std::move(path);
        start.ordinal = ordinal;
        start.senderCount = count;
        return OpenProgressWindow(kit, start);
    }
    static CProgressWnd& Wnd(const std::unique_ptr<IHostedWindow>& window) {
        return dynamic_cast<CProgressWnd&>(*window);
    }
    // As the sender: the window takes the message before the test looks, and
    // only posted events are handed over, so its timers wait for the test.
    static void Post(CProgressWnd& window, MessageId id, WParam w = 0, LParam l = 0) {
        ASSERT_TRUE(window.handle().post(id, w, l));
        QCoreApplication::sendPostedEvents();
    }
    static QString Label(CProgressWnd& w, int id) { return w.controlAs<QLabel>(id)->text(); }
    static int Bar(CProgressWnd& w) { return w.controlAs<QProgressBar>(1054)->value(); }
    static QPushButton& Button(CProgressWnd& w, int id) { return *w.controlAs<QPushButton>(id); }
    static void Key(QWidget& w, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &press);
    }
};

TEST_F(ProgressWindow, AnnouncesItselfAndFollowsFilesAndBytes) {
    const auto window = Open();
    ASSERT_TRUE(window);
    CProgressWnd& w = Wnd(window);
    ASSERT_EQ(sender.params(WM_PRN_PROGRESS_READY).size(), 1u);
    EXPECT_EQ(TargetHandle::fromLParam(sender.messages().front().lParam), w.handle());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Label(w, 1010), "Printer: Corvane ZR520 (127.0.0.2)");
    EXPECT_EQ(Label(w, 1052), "File: /home/alice/first.pdf");
    EXPECT_TRUE(Button(w, 1079).isEnabled());
    EXPECT_FALSE(Button(w, 3).isVisible());
    EXPECT_TRUE(w.animationTimer().isActive());

    Post(w, WM_PRN_PROGRESS, 1000, 9);
    EXPECT_EQ(Bar(w), 0) << "a scaled 0 leaves the bar";
    Post(w, WM_PRN_PROGRESS, 1000, 500);
    EXPECT_EQ(Bar(w), 50);
    // Within the refresh time the bar waits, then shows the latest position.
    Post(w, WM_PRN_PROGRESS, 1000, 600);
    Post(w, WM_PRN_PROGRESS, 20 * 1024 * 1024, 15 * 1024 * 1024);
    EXPECT_EQ(w.position(), 75);
    EXPECT_EQ(Bar(w), 50);
    ASSERT_TRUE(w.barRefreshTimer().isActive());
    QMetaObject::invokeMethod(&const_cast<QTimer&>(w.barRefreshTimer()), "timeout");
    EXPECT_EQ(Bar(w), 75);
    Post(w, WM_PRN_FILE_NAME, reinterpret_cast<WParam>(&nextFile));
    EXPECT_EQ(Label(w, 1052), "File: /home/alice/second.pdf");
    EXPECT_EQ(Bar(w), 0);
}

TEST_F(ProgressWindow, CancelStaysDisabledUntilTheSenderAnswers) {
    const auto window = Open();
    CProgressWnd& w = Wnd(window);
    Button(w, 1079).click();
    EXPECT_EQ(sender.params(WM_PRN_CANCEL).size(), 1u);
    EXPECT_FALSE(Button(w, 1079).isEnabled());
    Post(w, WM_PRN_PROGRESS, 1000, 600);
    EXPECT_FALSE(Button(w, 1079).isEnabled());
    Post(w, WM_PRN_CANCEL_ENABLE);
    EXPECT_TRUE(Button(w, 1079).isEnabled());
    // The sender's close request (the rest was cancelled) closes it.
    Post(w, WM_PRN_CANCEL);
    EXPECT_TRUE(w.finished());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ProgressWindow, NothingClosesItWhilePrintingAndAFinishedOneShowsClose) {
    const auto window = Open();
    CProgressWnd& w = Wnd(window);
    w.close();
    Key(w, Qt::Key_Escape);
    Key(w, Qt::Key_Return);
    Key(Button(w, 1079), Qt::Key_Return);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.finished());
    EXPECT_TRUE(sender.params(WM_PRN_CANCEL).empty()) << "Enter pressed Cancel";

    Post(w, WM_PRN_FINISHED);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(Button(w, 3).isVisible());
    EXPECT_TRUE(Button(w, 3).isEnabled());
    EXPECT_FALSE(Button(w, 1079).isVisible());
    EXPECT_EQ(Bar(w), 100);
    EXPECT_FALSE(w.animationTimer().isActive());
    Key(w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible()) << "Esc does nothing, also at the end";
    w.close();
    EXPECT_TRUE(w.finished());
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ProgressWindow, TheLiveFlagAtTheEndDecidesAndNotTheOneAtTheStart) {
    const auto first = Open();
    const auto second = Open();
    liveAutoClose = 1; // ticked in the result window meanwhile
    Post(Wnd(first), WM_PRN_FINISHED);
    EXPECT_TRUE(Wnd(first).finished());
    EXPECT_FALSE(Wnd(first).isVisible());
    liveAutoClose = 0;
    Post(Wnd(second), WM_PRN_FINISHED);
    EXPECT_FALSE(Wnd(second).finished());
    EXPECT_TRUE(Button(Wnd(second), 3).isVisible());
}

TEST_F(ProgressWindow, ThreeWindowsFillTheWorkAreaFromItsBottomLeftCorner) {
    const auto a = Open(0, 3);
    const auto b = Open(1, 3);
    const auto c = Open(2, 3);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int w = Wnd(a).frameGeometry().width();
    const int h = Wnd(a).frameGeometry().height();
    // The offscreen screen is always large enough; a smaller one would test nothing.
    ASSERT_GE((area.width() / (w + 10)) * (area.height() / (h + 10)), 3) << "test screen too small";
    EXPECT_EQ(Wnd(a).pos(), QPoint(area.x(), area.bottom() + 1 - h));
    // Each next one to the right of the one before, or at the left edge of
    // the row above when the row is full; 10 pixels apart, never overlapping.
    for (const auto* pair : {&a, &b}) {
        const QRect before = Wnd(*pair).frameGeometry();
        const QRect next = Wnd(pair == &a ? b : c).frameGeometry();
        const bool right = next.y() == before.y() && next.x() == before.x() + w + 10;
        const bool above = next.x() == area.x() && next.y() == before.y() - h - 10;
        EXPECT_TRUE(right || above);
        EXPECT_TRUE(area.contains(next));
    }
}

TEST_F(ProgressWindow, ALongPathShowsAsItsRootAndName) {
    const std::string path =
        "/home/alice/" + std::string(200, 'x') + "/quarterly/results/report-final.pdf";
    const auto window = Open(0, 1, path);
    EXPECT_EQ(Label(Wnd(window), 1052), "File: /.../report-final.pdf");
}

TEST_F(ProgressWindow, TheAnimationStepsEveryHalfSecondAndWraps) {
    const auto window = Open();
    CProgressWnd& w = Wnd(window);
    auto& timer = const_cast<QTimer&>(w.animationTimer());
    EXPECT_EQ(timer.interval(), 500);
    for (int i = 0; i < 9; ++i) {
        QMetaObject::invokeMethod(&timer, "timeout");
    }
    EXPECT_EQ(w.frame(), 1);
}

TEST_F(ProgressWindow, NoWindowWhenTheSenderIsGone) {
    ProgressStart start;
    {
        test::RecordingTarget gone;
        start.sender = gone.handle();
    }
    EXPECT_EQ(OpenProgressWindow(kit, start), nullptr);
}

} // namespace
} // namespace tsr::ui
