// The result window fed the run's messages: rows in their outcome colours
// that stay with their rows when sorted, the live auto-close flag, closing
// by itself after the run, and the stored layout.

#include "print/qt/ProgressWnd.h"
#include "print/qt/ResultWnd.h"
#include "qt/ColouredRowList.h"
#include "support/PrintFixtures.h"
#include "support/QtWait.h"
#include "support/RecordingTarget.h"
#include "support/TestEnv.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

namespace tsr::ui {
namespace {

using test::Result;

// Plays the print run against a result window: a recording target stands in for the run, and the
// kit's callbacks read and write fixture members in place of a profile. Messages are posted to the
// window and delivered at once, then the tests read its list, controls and timer. A layout stored
// on closing is what the next opened window loads, so one test can close a window and check how
// another comes back. Timers are fired by hand, so no test sits out the seconds of an auto-close.
struct ResultWindow : ::testing::Test {
    test::RecordingTarget run;
    std::atomic<int> liveAutoClose{1};
    PrintSettings settings;
    std::optional<ResultLayout> stored; // what the profile holds
    std::vector<bool> savedAutoClose;
    PrintWindowKit kit;

    ResultWindow() {
        settings.progressAutoClose = 1;
        kit.languageFile = TSR_DATA_DIR "/English.ini";
        kit.settings = &settings;
        kit.progressAutoClose = &liveAutoClose;
        kit.saveProgressAutoClose = [this](bool on) { savedAutoClose.push_back(on); };
        kit.loadResultLayout = [this](const ResultLayout& defaults) {
            // With nothing stored yet the window gets back its own defaults.
            return stored.value_or(defaults);
        };
        kit.storeResultLayout = [this](const ResultLayout& layout) { stored = layout; };
    }

    std::unique_ptr<IHostedWindow> Open() { return OpenResultWindow(kit, run.handle()); }
    static CResultWnd& Wnd(const std::unique_ptr<IHostedWindow>& window) {
        return dynamic_cast<CResultWnd&>(*window);
    }
    // As the run: the window takes the message before the test looks, and
    // only posted events are handed over, so its timers wait for the test.
    static void Add(CResultWnd& w, const PrintResult& result) {
        // Callers pass temporaries, so the message carries a heap copy of its own.
        auto record = std::make_unique<PrintResult>(result);
        // A failed ASSERT leaves only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(PostOwned(w.handle(), WM_PRN_RESULT, record));
        QCoreApplication::sendPostedEvents();
    }
    static void Post(CResultWnd& w, MessageId id, WParam wParam = 0) {
        ASSERT_TRUE(w.handle().post(id, wParam));
        QCoreApplication::sendPostedEvents();
    }
    static QString Cell(CResultWnd& w, int row, int column) {
        return w.list().topLevelItem(row)->text(column);
    }
    // The colour the list draws the row in.
    static QColor Colour(CResultWnd& w, int row) {
        return CColouredRowList::TextColour(CColouredRowList::ItemData(w.list().topLevelItem(row)));
    }
    static void ClickHeader(CResultWnd& w, int column) {
        // Emitting the header's signal needs no mouse position, so column widths and scrolling
        // play no part.
        emit w.list().header()->sectionClicked(column);
    }
    int Closed() const { return static_cast<int>(run.params(WM_PRN_RESULT_CLOSED).size()); }
};

TEST_F(ResultWindow, RowsKeepTheirOutcomeColourWhenSorted) {
    const auto window = Open();
    ASSERT_TRUE(window);
    CResultWnd& w = Wnd(window);
    ASSERT_EQ(run.params(WM_PRN_RESULT_READY).size(), 1u);
    // Sent and Cancelled have colours of their own and the rest share red. The bare 77 checks that
    // a code given without a RESULT_ name still gets a row, in red too.
    const std::uint16_t codes[] = {
        RESULT_SENT,       RESULT_CANCELLED, RESULT_NO_HARD_DISK,  RESULT_NOT_SUPPORTED,
        RESULT_OPEN_ERROR, RESULT_TOO_LARGE, RESULT_OTHER_PRINTER, 77};
    int n = 0;
    for (std::uint16_t code : codes) {
        // The counter gives the printers the names ZR520 to ZR527, so a sort by column 0 has known
        // first and last rows. The code goes into the file name, and column 3 shows that name
        // without its folder.
        Add(w,
            Result("ZR52" + std::to_string(n++), "/docs/f" + std::to_string(code) + ".pdf", code));
    }
    ASSERT_EQ(w.list().topLevelItemCount(), 8);
    EXPECT_EQ(Cell(w, 0, 3), "f0.pdf");
    EXPECT_EQ(Cell(w, 0, 4), "Sent");
    EXPECT_EQ(Cell(w, 5, 4), "File is larger than 40 MB");
    EXPECT_EQ(Cell(w, 6, 4), "A different printer answers at this address");
    EXPECT_EQ(Colour(w, 0), QColor(0, 0, 0));
    EXPECT_EQ(Colour(w, 1), QColor(0, 0, 255));
    for (int row = 2; row < 8; ++row) {
        EXPECT_EQ(Colour(w, row), QColor(255, 0, 0)) << row;
    }

    // The expected colour comes from the row's own status text, so the check holds in whatever
    // order the rows stand.
    const auto colourOf = [](const QString& status) {
        return status == "Sent"        ? QColor(0, 0, 0)
               : status == "Cancelled" ? QColor(0, 0, 255)
                                       : QColor(255, 0, 0);
    };
    // Reads the status column from top to bottom and checks each row's colour on the way; the last
    // call below is made for those checks alone.
    const auto statuses = [&] {
        QStringList out;
        for (int row = 0; row < 8; ++row) {
            out << Cell(w, row, 4);
            EXPECT_EQ(Colour(w, row), colourOf(Cell(w, row, 4))) << row;
        }
        return out;
    };
    ClickHeader(w, 4);
    const QStringList ascending = statuses();
    QStringList sorted = ascending;
    // The expected order uses the locale's comparison, since a plain QString comparison goes by
    // character codes and could order the texts differently.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return a.localeAwareCompare(b) < 0; });
    EXPECT_EQ(ascending, sorted);
    ClickHeader(w, 4);
    QStringList descending = statuses();
    // A second click on the same column must give the exact reverse. Only texts are compared, so
    // rows with equal texts could not upset this.
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(descending, ascending);
    ClickHeader(w, 0); // another column starts ascending again
    EXPECT_EQ(Cell(w, 0, 0), "ZR520");
    EXPECT_EQ(Cell(w, 7, 0), "ZR527");
    statuses();
}

TEST_F(ResultWindow, FileNamesSortByFolderAndTheSelectionFollowsItsRow) {
    const auto window = Open();
    CResultWnd& w = Wnd(window);
    // All three names are the same, so only the folders can decide the order: /a, /b, /c gives
    // open error, sent, cancelled. The selected /c row moves from index 1 to 2.
    Add(w, Result("ZR520", "/b/report.pdf", RESULT_SENT));
    Add(w, Result("ZR520", "/c/report.pdf", RESULT_CANCELLED));
    Add(w, Result("ZR520", "/a/report.pdf", RESULT_OPEN_ERROR));
    w.list().topLevelItem(1)->setSelected(true);
    ClickHeader(w, 3);
    EXPECT_EQ(Cell(w, 0, 4), "The file could not be opened");
    EXPECT_EQ(Cell(w, 1, 4), "Sent");
    EXPECT_EQ(Cell(w, 2, 4), "Cancelled");
    const QList<QTreeWidgetItem*> selected = w.list().selectedItems();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(w.list().indexOfTopLevelItem(selected.front()), 2);
}

TEST_F(ResultWindow, ClosesItselfTheRunsSecondsAfterTheEndAndStoresItsLayout) {
    const auto window = Open();
    CResultWnd& w = Wnd(window);
    auto& close = *w.controlAs<QPushButton>(3);
    EXPECT_FALSE(close.isEnabled());
    w.close();
    EXPECT_TRUE(w.isVisible()) << "the title bar's close waits for the end of the run";

    // The parameter is the delay in seconds: 5 becomes a timer interval of 5000 ms.
    Post(w, WM_PRN_ALL_DONE, 5);
    EXPECT_TRUE(close.isEnabled());
    ASSERT_TRUE(w.autoCloseTimer().isActive());
    EXPECT_EQ(w.autoCloseTimer().interval(), 5000);
    // Width and column are changed before the close, so the stored values below must come from the
    // window as it stands then.
    w.list().header()->resizeSection(1, 123);
    w.resize(700, 420);
    // QTimer's timeout is a private signal, so it is invoked by name; the accessor returns a const
    // timer, hence the cast.
    QMetaObject::invokeMethod(&const_cast<QTimer&>(w.autoCloseTimer()), "timeout");
    EXPECT_TRUE(w.finished());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Closed(), 1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width, 700);
    EXPECT_EQ(stored->height, 420);
    EXPECT_EQ(stored->left, w.pos().x());
    EXPECT_EQ(stored->columnWidths[1], 123);
    EXPECT_TRUE(savedAutoClose.empty()) << "the check box was not changed";
}

TEST_F(ResultWindow, NoTimerForZeroSecondsAndEscClosesAtAnyTime) {
    const auto window = Open();
    CResultWnd& w = Wnd(window);
    Post(w, WM_PRN_ALL_DONE, 0);
    EXPECT_FALSE(w.autoCloseTimer().isActive());
    // Close is enabled by now, yet Enter must not press it.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &enter);
    EXPECT_TRUE(w.isVisible());

    // This window never hears that the run is done, so Esc works where the title bar's close would
    // be refused. The first window is still open, so the single closed message comes from this
    // one.
    const auto during = Open();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&Wnd(during), &esc);
    EXPECT_TRUE(Wnd(during).finished());
    EXPECT_EQ(Closed(), 1);
}

TEST_F(ResultWindow, UntickingTheBoxKeepsLaterProgressWindowsOpenAndIsStored) {
    const auto window = Open();
    CResultWnd& w = Wnd(window);
    auto& box = *w.controlAs<QCheckBox>(1047);
    EXPECT_TRUE(box.isChecked());

    test::RecordingTarget sender;
    ProgressStart start;
    start.sender = sender.handle();
    // The start value asks for auto-close while the live flag is about to say 0; the live flag has
    // to win.
    start.autoClose = 1;
    const auto progress = OpenProgressWindow(kit, start);
    box.click();
    EXPECT_EQ(liveAutoClose, 0);
    ASSERT_TRUE(dynamic_cast<CProgressWnd&>(*progress).handle().post(WM_PRN_FINISHED));
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(progress->finished()) << "it waits with its Close button";

    Post(w, WM_PRN_CLOSE_WINDOW);
    EXPECT_TRUE(w.finished());
    // One entry only: the changed setting is saved once, as false.
    EXPECT_EQ(savedAutoClose, std::vector<bool>{false});
}

TEST_F(ResultWindow, AStoredSizeLargerThanTheScreenGivesTheDefaultSizeAtTheStoredPlace) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const auto fresh = Open();
    const QSize defaultSize = Wnd(fresh).size();

    ResultLayout layout;
    layout.left = 20;
    layout.top = 30;
    // One pixel too wide is enough. The height of 300 is then dropped as well, and both dimensions
    // fall back to the default, while the position and the column widths are still taken from the
    // layout.
    layout.width = screen.width() + 1;
    layout.height = 300;
    layout.columnWidths = {50, 60, 70, 80};
    stored = layout;
    const auto window = Open();
    CResultWnd& w = Wnd(window);
    EXPECT_EQ(w.pos(), QPoint(20, 30));
    EXPECT_EQ(w.size(), defaultSize);
    EXPECT_EQ(w.list().header()->sectionSize(0), 50);
    EXPECT_EQ(w.list().header()->sectionSize(3), 80);

    layout.width = 500;
    stored = layout;
    const auto fits = Open();
    EXPECT_EQ(Wnd(fits).size(), QSize(500, 300));
}

TEST_F(ResultWindow, OpensAtTheLanguageFilesPlaceAndReopensWhereItWasClosedMaximised) {
    // A language file that puts the window away from the work area's corner.
    const test::TempDir dir;
    std::string english = test::ReadFile(kit.languageFile);
    const std::string title = "ID_TITLE=Print Results,0,0,";
    // Checked before the replace, because std::string::replace throws when given npos as its
    // position.
    ASSERT_NE(english.find(title), std::string::npos);
    english.replace(english.find(title), title.size(), "ID_TITLE=Print Results,30,20,");
    kit.languageFile = dir.write("English.ini", english).string();

    const QPoint work = QGuiApplication::primaryScreen()->availableGeometry().topLeft();
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowMinimized}) {
        // Without this the second round would open at the place the first one stored, not at the
        // language file's.
        stored.reset();
        const auto first = Open();
        CResultWnd& w = Wnd(first);
        // The language file's 30,20 are not pixels: they go through ToPixels and count from the
        // work area's corner.
        EXPECT_EQ(w.pos(), work + w.ToPixels({30, 20, 0, 0}).topLeft());
        w.move(work + QPoint(50, 60));
        // A window manager moves it when it gets round to it.
        ASSERT_TRUE(test::WaitUntil([&w, work] { return w.pos() == work + QPoint(50, 60); }));
        w.setWindowState(state);
        // Nothing to wait for: what the platform makes of the state lands
        // here, and the place stored on closing must not follow it.
        test::DeliverPosted();
        Post(w, WM_PRN_CLOSE_WINDOW);
        const auto again = Open();
        EXPECT_EQ(Wnd(again).pos(), work + QPoint(50, 60)) << state;
    }
}

TEST_F(ResultWindow, ResizingKeepsTheControlsAtTheirEdges) {
    const auto window = Open();
    CResultWnd& w = Wnd(window);
    // Gaps to the right and bottom edges, plus the left offsets and the button's width, which must
    // stay fixed. QRect's right() and bottom() lie one pixel inside the true edge, so those gaps
    // read one too large, equally before and after.
    const auto distances = [&w] {
        const QRect list = w.list().geometry();
        const QRect close = w.controlAs<QPushButton>(3)->geometry();
        const QRect box = w.controlAs<QCheckBox>(1047)->geometry();
        return std::vector<int>{w.width() - list.right(),
                                w.height() - list.bottom(),
                                w.width() - close.right(),
                                w.height() - close.bottom(),
                                w.height() - box.bottom(),
                                box.left(),
                                close.width(),
                                list.left()};
    };
    const std::vector<int> before = distances();
    // The two amounts differ, so a mix-up of width and height would show. With its left offset and
    // both gaps kept, the list must grow by 150 and 90 itself.
    w.resize(w.width() + 150, w.height() + 90);
    EXPECT_EQ(distances(), before);
}

TEST_F(ResultWindow, NoWindowWhenTheRunIsGone) {
    TargetHandle handle;
    {
        // The inner scope destroys the target, so the handle that is left refers to nothing that
        // can take the ready message.
        test::RecordingTarget gone;
        handle = gone.handle();
    }
    EXPECT_EQ(OpenResultWindow(kit, handle), nullptr);
}

} // namespace
} // namespace tsr::ui
