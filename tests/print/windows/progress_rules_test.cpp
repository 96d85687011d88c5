// The progress window's rules without a window: tiling, the bar's arithmetic
// for large files, the file-name label and the language-file formats.

#include "app/LanguageFormat.h"
#include "print/windows/ProgressRules.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

struct TileCase {
    Rect workArea;
    int width, height, ordinal, count;
    Point expected;
    FrameMargins frame{};
};

TEST(ProgressRules, WindowsFillTheWorkAreaFromItsBottomLeftCorner) {
    const Rect screen{0, 0, 1920, 1040};
    const TileCase cases[] = {
        // Side by side, 10 pixels apart, on the bottom edge.
        {screen, 300, 150, 0, 3, {0, 890}},
        {screen, 300, 150, 1, 3, {310, 890}},
        {screen, 300, 150, 2, 3, {620, 890}},
        // Six fit in a row; the seventh starts the row above.
        {screen, 300, 150, 6, 8, {0, 730}},
        {screen, 300, 150, -4, 3, {0, 890}},
        // A work area beside a panel starts at the panel's edge.
        {{100, 30, 1820, 1010}, 300, 150, 1, 2, {410, 890}},
        // Two fit; three step 100 pixels both ways, five to a row.
        {{0, 0, 800, 200}, 300, 150, 1, 2, {310, 50}},
        {{0, 0, 800, 200}, 300, 150, 2, 3, {200, 50}},
        {{0, 0, 800, 200}, 300, 150, 6, 8, {100, -50}},
        // Wider than the work area: one column, no division by zero.
        {{0, 0, 200, 200}, 300, 150, 1, 2, {0, -50}},
        // The frame counts: a 137 pixel client under a 23 pixel title bar and
        // a 1 pixel border takes 161 pixels, so the row above starts 171
        // pixels higher, and the columns are 312 pixels apart.
        {screen, 300, 137, 0, 8, {0, 879}, {1, 23, 1, 1}},
        {screen, 300, 137, 1, 8, {312, 879}, {1, 23, 1, 1}},
        {screen, 300, 137, 6, 8, {0, 708}, {1, 23, 1, 1}},
        // At 2x: 274 + 46 + 1 takes 321 pixels; three to a row.
        {{0, 0, 1920, 1040}, 600, 274, 3, 8, {0, 388}, {1, 46, 1, 1}},
        // The frame decides whether they all fit: six rows of 150 + 10 fit,
        // six of 173 + 10 do not.
        {{0, 0, 310, 960}, 300, 150, 5, 6, {0, 10}},
        {{0, 0, 310, 960}, 300, 150, 5, 6, {0, 287}, {0, 23, 0, 0}},
    };
    for (const TileCase& c : cases) {
        EXPECT_EQ(ProgressWindowOrigin(c.workArea, c.width, c.height, c.frame, c.ordinal, c.count),
                  c.expected)
            << "ordinal " << c.ordinal << " of " << c.count << ", frame top " << c.frame.top
            << " in " << c.workArea.width << "x" << c.workArea.height;
    }
}

TEST(ProgressRules, BarPositionScalesWithoutOverflow) {
    constexpr std::uint64_t MB = 1024 * 1024;
    struct Case {
        std::uint64_t total, sent;
        std::optional<int> expected;
    } const cases[] = {
        {1000, 0, std::nullopt}, {1000, 9, std::nullopt}, // scaled 0: the bar stays
        {1000, 10, 1},           {1000, 1000, 100},
        {1000, 5000, 100}, // more than the total: full, never above
        {0, 0, std::nullopt},    {16 * MB, 8 * MB, 50},
        {20 * MB, 10 * MB, 50},                                     // sent div (total div 100)
        {20 * MB, 19 * MB, 95},  {1ull << 42, (1ull << 42) / 4, 25} // far above 4 GB
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProgressPercent(c.total, c.sent), c.expected) << c.sent << " of " << c.total;
    }
}

TEST(ProgressRules, AnimationWrapsAfterTheEighthFrame) {
    int frame = 0;
    std::vector<int> seen;
    for (int i = 0; i < 9; ++i) {
        frame = NextProgressFrame(frame);
        seen.push_back(frame);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1}));
    EXPECT_EQ(NextProgressFrame(42), 0);
}

TEST(ProgressRules, LanguageFormatsTakeOneValueAndNothingElse) {
    struct Case {
        std::string_view format, argument, expected;
    } const cases[] = {
        {"File: %s", "a.pdf", "File: a.pdf"},
        {"Larger than %d MB", "40", "Larger than 40 MB"},
        {"%s and %s", "x", "x and %s"},
        {"100%% of %s", "x", "100% of x"},
        {"%n%x %", "x", "%n%x %"},
        {"no value", "x", "no value"},
        {"", "x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatText(c.format, c.argument), c.expected) << c.format;
    }
}

TEST(ProgressRules, ALongPathIsShortenedToItsRootAndName) {
    const TextWidth bytes = [](std::string_view text) { return static_cast<int>(text.size()); };
    const std::string path = "/home/alice/reports/2026/quarter/report.pdf";
    EXPECT_EQ(FileNameLabel("File: %s", path, bytes, 100), "File: " + path);
    EXPECT_EQ(FileNameLabel("File: %s", path, bytes, 20), "File: /.../report.pdf");
    // Exactly as wide as the label still fits.
    EXPECT_EQ(FileNameLabel("%s", path, bytes, static_cast<int>(path.size())), path);
}

} // namespace
} // namespace tsr
