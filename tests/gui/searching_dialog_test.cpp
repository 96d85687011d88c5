// The searching window on a canned search: the estimated bar, the animation,
// Abort by every way in, and how the report ends the window.

#include "app/DialogTexts.h"
#include "discovery/qt/SearchingDlg.h"
#include "gui/GuiTest.h"
#include "qt/BitmapPainter.h"
#include "qt/Images.h"
#include "support/QtWait.h"
#include "support/SearchEntries.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

namespace tsr {
namespace {

using ui::CSearchingDlg;

// Opening the window starts the search, so a test changes request_ and engine_ before it calls
// Open().
class SearchingDialogTest : public ::testing::Test {
protected:
    SearchingDialogTest() { request_.languageFile = "English.ini"; }

    std::unique_ptr<CSearchingDlg> Open() {
        auto window = std::make_unique<CSearchingDlg>(request_, engine_);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(test::ShowActive(*window));
        return window;
    }
    int Bar(const CSearchingDlg& window) const {
        return window.controlAs<QProgressBar>(CSearchingDlg::kProgress)->value();
    }

    SearchRequest request_;
    // With false the engine holds its report back until the test calls Answer(), which leaves time
    // to look at the running window.
    CCannedSearchEngine engine_{
        SearchResult{test::NetworkPrinter({10, 0, 0, 5}), test::NetworkPrinter({10, 0, 0, 6})},
        false};
};

TEST_F(SearchingDialogTest, BarFillsOverTheEstimateAndWaitsAtItsEnd) {
    request_.timeout = 1; // estimate 4 s: 8 ticks
    auto window = Open();
    EXPECT_EQ(window->totalTicks(), 8);
    EXPECT_EQ(engine_.starts(), 1);
    // Tick n of 8 shows n * 100 / 8 rounded down: 1 gives 12, 3 gives 37, 7 gives 87. Ticks after
    // the eighth stay at 100.
    const int expected[] = {12, 25, 37, 50, 62, 75, 87, 100, 100, 100};
    for (int percent : expected) {
        // Called directly, so the test need not sit through the estimated time.
        window->ProgressTick();
        EXPECT_EQ(Bar(*window), percent);
    }
    EXPECT_TRUE(window->isVisible()) << "only the search's report ends the window";
}

TEST_F(SearchingDialogTest, AnimationRunsThroughSixFrames) {
    auto window = Open();
    auto* picture = static_cast<CBitmapPicture*>(window->control(CSearchingDlg::kAnimation));
    EXPECT_EQ(picture->bitmap(), qt::image::FirstSearchFrame);
    // Step 6 gives 6 % 6 = 0, back at the first frame; step 7 shows that the round starts again.
    for (int step = 1; step <= 7; ++step) {
        window->AnimationTick();
        EXPECT_EQ(picture->bitmap(), qt::image::FirstSearchFrame + step % 6);
    }
}

TEST_F(SearchingDialogTest, EveryAbortWaitsForTheReport) {
    const std::function<void(CSearchingDlg&)> aborts[] = {
        [](CSearchingDlg& w) { QTest::keyClick(&w, Qt::Key_Escape); },
        [](CSearchingDlg& w) { QTest::keyClick(&w, Qt::Key_Return); },
        [](CSearchingDlg& w) { w.close(); },
        [](CSearchingDlg& w) { w.controlAs<QPushButton>(CSearchingDlg::kAbort)->click(); },
    };
    const QString waiting = QString::fromStdString(
        DialogTexts("English.ini", keys::IDD_SEARCHING.section).Message(keys::IDS_WAIT));
    // Traced from 0, but already raised when it is compared. The engine is shared by all rounds,
    // so after the nth way its abort count must be n: one abort per window.
    int way = 0;
    for (const auto& abort : aborts) {
        SCOPED_TRACE(way++);
        auto window = Open();
        // Without this tick the 0 expected below would hold even if the abort left the bar alone.
        window->ProgressTick();
        abort(*window);
        test::DeliverPosted(); // nothing to wait for: the window stays as it is until the report
        EXPECT_TRUE(window->aborted());
        EXPECT_EQ(engine_.aborts(), way);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->controlAs<QLabel>(CSearchingDlg::kMessage)->text(), waiting);
        EXPECT_FALSE(window->controlAs<QPushButton>(CSearchingDlg::kAbort)->isEnabled());
        EXPECT_EQ(Bar(*window), 0);
        window->ProgressTick(); // stopped: no more progress
        EXPECT_EQ(Bar(*window), 0);

        // A search past its last abort check still ends with its result.
        ASSERT_TRUE(engine_.Answer());
        // The wait lets the event loop deliver the report, which is what closes the window.
        TSR_TRY_EXPECT_FALSE(window->isVisible());
        // The result decides, not the abort: an array that still arrives is accepted although
        // aborted() is true.
        EXPECT_EQ(window->result(), QDialog::Accepted);
        const auto results = window->TakeResults();
        ASSERT_TRUE(results.has_value());
        EXPECT_EQ(results->size(), 2u);
    }
}

TEST_F(SearchingDialogTest, ASearchWithoutArrayEndsAsCancel) {
    // No value stands for a search that has no array, unlike the empty array in the next test.
    engine_.SetResult(std::nullopt);
    auto window = Open();
    ASSERT_TRUE(engine_.Answer());
    // Rejected is also the result of a window that has not ended yet.
    ASSERT_TRUE(test::WaitUntil([&window] { return !window->isVisible(); }));
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_FALSE(window->TakeResults().has_value());
}

TEST_F(SearchingDialogTest, AnEmptyResultIsStillAResult) {
    engine_.SetResult(SearchResult{});
    auto window = Open();
    ASSERT_TRUE(engine_.Answer());
    // An open window does not have Accepted as its result yet, so here the result itself can be
    // waited for.
    TSR_TRY_EXPECT_EQ(window->result(), QDialog::Accepted);
    const auto results = window->TakeResults();
    ASSERT_TRUE(results.has_value());
    EXPECT_TRUE(results->empty());
    // No tick was made by hand: the report fills the bar whatever the estimate says.
    EXPECT_EQ(Bar(*window), 100);
}

} // namespace
} // namespace tsr
