// The result window's rules without a window: outcome texts and colours,
// sorting by column, the layout on resize and from the stored size.

#include "print/windows/ResultRules.h"
#include "support/PrintFixtures.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

using test::Result;

// These tests feed hand-made results to the window's rule functions and compare the values that
// come back, with no window involved. MakeResultRow turns a result and a set of texts into a row,
// and the column rules then read, compare and sort such rows. ByteCompare stands in for the
// language's ordering, so the expected orders are plain byte orders. The layout tests work on
// rectangles and widths alone, starting from a measured window or from stored numbers.
int ByteCompare(std::string_view a, std::string_view b) {
    return a.compare(b);
}

// The order of these texts has to follow the members of OutcomeTexts, since they are assigned by
// position. The two with %d get a number filled in. The last three stay empty, so a test that
// wants a note sets its text on its own copy.
OutcomeTexts Texts() {
    return {"Error",
            "Sent",
            "Cancelled",
            "No hard disk",
            "Over %d MB",
            "Not supported",
            "Cannot open",
            "Another printer",
            "Printed %d",
            "",
            "",
            ""};
}

// Red marks the outcomes where a file could not be sent, while a cancelled one is blue and a sent
// one black. Code 9 has no text of its own and falls back to the general error text in red. The
// size text has its %d filled in with 40.
TEST(ResultRules, EveryOutcomeHasItsTextAndColour) {
    const Rgb black{0, 0, 0}, blue{0, 0, 255}, red{255, 0, 0};
    struct Case {
        std::uint16_t code;
        std::string_view text;
        Rgb colour;
    } const cases[] = {
        {RESULT_SENT, "Sent", black},
        {RESULT_CANCELLED, "Cancelled", blue},
        {RESULT_NO_HARD_DISK, "No hard disk", red},
        {RESULT_NOT_SUPPORTED, "Not supported", red},
        {RESULT_OPEN_ERROR, "Cannot open", red},
        {RESULT_TOO_LARGE, "Over 40 MB", red},
        {RESULT_OTHER_PRINTER, "Another printer", red},
        {9, "Error", red},
    };
    for (const auto& c : cases) {
        const ResultRow row = MakeResultRow(3, Result("ZR520", "/a/b.pdf", c.code), Texts());
        EXPECT_EQ(row.outcome, c.text) << c.code;
        EXPECT_EQ(row.colour, c.colour) << c.code;
        EXPECT_EQ(ResultCellText(row, ResultColumn::Status), c.text);
    }
    // With empty texts the row is still made. It is also the row whose file name cells are checked
    // at the end of this test.
    const ResultRow row = MakeResultRow(0, Result("ZR520", "/a/b.pdf", RESULT_SENT), {});
    EXPECT_EQ(row.outcome, "") << "a missing text shows as empty";

    // The result code stays RESULT_SENT from here on. The printed flag, the page count and the
    // note alone change the text.
    PrintResult printed = Result("ZR520", "/a/b.pdf", RESULT_SENT);
    printed.printed = true;
    printed.printedPages = 12;
    EXPECT_EQ(MakeResultRow(1, printed, Texts()).outcome, "Printed 12");
    // An empty printed text switches the wording back to the sent text, so the page count is
    // dropped rather than shown without words.
    OutcomeTexts older = Texts();
    older.printed.clear();
    EXPECT_EQ(MakeResultRow(1, printed, older).outcome, "Sent")
        << "a language file without the text keeps showing sent";
    OutcomeTexts notes = Texts();
    notes.endedAbruptly = "reset";
    notes.cancelledAfterJob = "late";
    // A note is appended to whichever outcome text was chosen, after a semicolon and a space. It
    // follows "Printed 12" here and "Sent" once the printed flag is off. When the note's own text
    // is empty, the separator is left out too.
    printed.note = ResultNote::CancelledAfterJob;
    EXPECT_EQ(MakeResultRow(1, printed, notes).outcome, "Printed 12; late");
    printed.printed = false;
    printed.note = ResultNote::EndedAbruptly;
    EXPECT_EQ(MakeResultRow(1, printed, notes).outcome, "Sent; reset");
    EXPECT_EQ(MakeResultRow(1, printed, Texts()).outcome, "Sent") << "no text, no note";
    EXPECT_EQ(ResultCellText(row, ResultColumn::FileName), "b.pdf");
    // The cell shows the bare name but sorting uses the whole path, so files of the same name from
    // different folders get a defined order.
    EXPECT_EQ(ResultSortText(row, ResultColumn::FileName), "/a/b.pdf");
}

TEST(ResultRules, ClicksTurnTheDirectionOnTheSameColumnOnly) {
    ResultSortOrder order;
    EXPECT_FALSE(order.column());
    // The last step shows that no direction is remembered per column. Status was left at 1, and a
    // toggle would give -1, but coming back from Model starts again at 1.
    const std::pair<ResultColumn, int> expected[] = {
        {ResultColumn::Status, 1}, {ResultColumn::Status, -1}, {ResultColumn::Status, 1},
        {ResultColumn::Model, 1},  {ResultColumn::Model, -1},  {ResultColumn::Status, 1},
    };
    for (const auto& [column, direction] : expected) {
        order.Click(column);
        EXPECT_EQ(order.column(), column);
        EXPECT_EQ(order.direction(), direction);
    }
}

// Different texts give -1 or 1, and the direction flips the sign. Equal texts give 1 whichever row
// comes first, so the result is not symmetric. A sort predicate built on it has to ask for a value
// below zero: asking for one above zero would put each of two equal rows before the other.
TEST(ResultRules, EqualTextsCompareAboveZeroInBothDirections) {
    const ResultRow a = MakeResultRow(0, Result("A", "/x/1.pdf", RESULT_SENT), Texts());
    const ResultRow b = MakeResultRow(1, Result("B", "/x/1.pdf", RESULT_SENT), Texts());
    EXPECT_EQ(CompareResultRows(a, b, ResultColumn::Model, 1, ByteCompare), -1);
    EXPECT_EQ(CompareResultRows(a, b, ResultColumn::Model, -1, ByteCompare), 1);
    EXPECT_EQ(CompareResultRows(b, a, ResultColumn::Model, -1, ByteCompare), -1);
    for (int direction : {1, -1}) {
        EXPECT_EQ(CompareResultRows(a, b, ResultColumn::FileName, direction, ByteCompare), 1);
        EXPECT_EQ(CompareResultRows(b, a, ResultColumn::Status, direction, ByteCompare), 1);
    }
}

TEST(ResultRules, FileNamesSortByTheirFullPathAndEqualRowsKeepTheirOrder) {
    const std::vector<ResultRow> rows = {
        MakeResultRow(0, Result("M", "/b/report.pdf", RESULT_SENT), Texts()),
        MakeResultRow(1, Result("M", "/a/report.pdf", RESULT_CANCELLED), Texts()),
        MakeResultRow(2, Result("M", "/c/a.pdf", RESULT_SENT), Texts()),
        MakeResultRow(3, Result("M", "/a/report.pdf", RESULT_SENT), Texts()),
    };
    // The sort rearranges these indexes and leaves the rows alone. Each call starts from the order
    // the last one left, so the expected values below build on each other.
    std::vector<int> order{0, 1, 2, 3};
    SortResultRows(rows, order, ResultColumn::FileName, 1, ByteCompare);
    EXPECT_EQ(order, (std::vector<int>{1, 3, 0, 2}));
    SortResultRows(rows, order, ResultColumn::FileName, -1, ByteCompare);
    // Descending is not the ascending list read backwards. Rows 1 and 3 share a path and stay in
    // that order, where a plain reversal would give 2, 0, 3, 1.
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1, 3}));
    // Equal in every row: nothing moves.
    SortResultRows(rows, order, ResultColumn::Model, -1, ByteCompare);
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1, 3}));
    SortResultRows(rows, order, ResultColumn::Status, 1, ByteCompare);
    // "Cancelled" sorts before "Sent", so row 1 moves to the front. The three sent rows keep the
    // order 2, 0, 3 they had before this call.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0, 3}));
}

TEST(ResultRules, ControlsKeepTheirDistancesToTheEdgesOnResize) {
    const ResultControlRects atStart{{7, 7, 586, 300}, {500, 320, 90, 25}, {7, 325, 200, 18}};
    // The list keeps 7 on the right and 53 below, so it grows with the window. The other two keep
    // their size and move. At 800 by 500 the list becomes 800-7-7 = 786 wide and 500-7-53 = 440
    // high, and the button, 100 from the right edge and 40 from the bottom, lands at 700, 460.
    const ResultMargins margins = TakeResultMargins(600, 360, atStart);
    EXPECT_EQ(PlaceResultControls(margins, 600, 360), atStart);
    const ResultControlRects wider{{7, 7, 786, 440}, {700, 460, 90, 25}, {7, 465, 200, 18}};
    EXPECT_EQ(PlaceResultControls(margins, 800, 500), wider);
    // Smaller than the margins: the list shrinks to nothing, never below.
    const ResultControlRects tiny = PlaceResultControls(margins, 10, 10);
    EXPECT_EQ(tiny.list.width, 0);
    EXPECT_EQ(tiny.list.height, 0);
}

// A size passes when both sides are above zero and no larger than the 1920 by 1080 passed in,
// limits included. One bad side replaces both: 800 by 1081 becomes 640 by 360, not 800 by 360. The
// stored left and top are kept in either case.
TEST(ResultRules, AbsurdStoredSizesFallBackToTheDefaultSizeAtTheStoredPlace) {
    const Rect defaults{50, 60, 640, 360};
    struct Case {
        int width, height;
        Rect expected;
    } const cases[] = {
        {800, 500, {10, 20, 800, 500}},  {1920, 1080, {10, 20, 1920, 1080}},
        {1921, 500, {10, 20, 640, 360}}, {800, 1081, {10, 20, 640, 360}},
        {0, 500, {10, 20, 640, 360}},    {800, -1, {10, 20, 640, 360}},
    };
    for (const auto& c : cases) {
        ResultLayout stored;
        stored.left = 10;
        stored.top = 20;
        stored.width = c.width;
        stored.height = c.height;
        EXPECT_EQ(ResultWindowRect(stored, defaults, 1920, 1080), c.expected)
            << c.width << "x" << c.height;
    }
    ResultLayout stored;
    // A negative width means none is stored and takes the default, here 80. Zero is a stored width
    // like another and stays.
    stored.columnWidths = {200, -1, 0, 90};
    const int defaultWidths[] = {140, 80, 110, 140};
    EXPECT_EQ(ResultColumnWidths(stored, defaultWidths), (std::array<int, 4>{200, 80, 0, 90}));
}

TEST(ResultRules, CutColumnsTakeTheStatusColumnsSpareRoomInOrder) {
    const ResultColumnArray widths{140, 80, 110, 140};
    struct Case {
        ResultColumnArray needed;
        int spare;
        ResultColumnArray expected;
    } const cases[] = {
        // The location is cut and the status has room: it gets what it lacks.
        {{120, 130, 90, 100}, 200, {140, 130, 110, 140}},
        // Not enough room: the first cut column takes it all, then nothing is left.
        {{120, 130, 150, 100}, 30, {140, 110, 110, 140}},
        {{160, 130, 150, 100}, 30, {160, 90, 110, 140}},
        // No room, or nothing cut: nothing moves, and nothing gets narrower.
        {{200, 200, 200, 200}, 0, widths},
        {{200, 200, 200, 200}, -40, widths},
        {{10, 10, 10, 10}, 500, widths},
    };
    // In the third case the spare 30 is shared from left to right. The first column lacks 20 and
    // gets it, the second lacks 50 and gets the remaining 10, and the third gets nothing. The last
    // width stays at 140 in these results: the function hands out its room without taking it off.
    for (const Case& c : cases) {
        EXPECT_EQ(WidenCutColumns(widths, c.needed, c.spare), c.expected) << c.spare;
    }
}

TEST(ResultRules, AutoCloseDelayIsTheRunsSecondsAndNoneForZero) {
    using std::chrono::milliseconds;
    EXPECT_EQ(ResultAutoCloseDelay(0), std::nullopt);
    EXPECT_EQ(ResultAutoCloseDelay(5), milliseconds(5000));
    // Multiplying the largest count of seconds by 1000 would overflow, so the delay has to be
    // capped to fit an int of milliseconds. It must still be a value, since an empty optional
    // means no automatic closing.
    EXPECT_LE(ResultAutoCloseDelay(~0ull)->count(), std::numeric_limits<int>::max());
}

} // namespace
} // namespace tsr
