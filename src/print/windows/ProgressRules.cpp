/*
 * Works out, from plain numbers and texts, what a sender's progress window shows: its place on
 * screen, its bar position and a label that fits. The three functions share no state and do not
 * call each other, so they can be used in any order. Negative window sizes and a sent count beyond
 * the total are brought into range first.
 */
#include "print/windows/ProgressRules.h"

#include "app/LanguageFormat.h"
#include "platform/FileNames.h"

#include <algorithm>

namespace tsr {

namespace {

constexpr int kGap = 10;
constexpr int kCrowdedStep = 100;
// Up to here `sent * 100` is exact in any width the sender reports with.
constexpr std::uint64_t kExactScaleLimit = 16 * 1024 * 1024;

} // namespace

Point ProgressWindowOrigin(const Rect& workArea, int width, int height, const FrameMargins& frame,
                           int ordinal, int senderCount) {
    width = std::max(width, 0) + std::max(frame.left, 0) + std::max(frame.right, 0);
    height = std::max(height, 0) + std::max(frame.top, 0) + std::max(frame.bottom, 0);
    ordinal = std::max(ordinal, 0);
    int step = width + kGap;
    int columns = workArea.width / step;
    const int rows = workArea.height / (height + kGap);
    const int rowStep = columns * rows >= senderCount ? height + kGap : kCrowdedStep;
    if (rowStep == kCrowdedStep) {
        step = kCrowdedStep;
        // Rounds up, and the last column still ends inside: with 1000 pixels and a window 400
        // wide, (600 + 99) / 100 gives 6 columns, starting at 0 to 500.
        columns = (workArea.width - width + kCrowdedStep - 1) / kCrowdedStep;
    }
    // A window wider than the work area still gets a place.
    columns = std::max(columns, 1);
    const int bottom = workArea.y + workArea.height;
    return {workArea.x + step * (ordinal % columns),
            bottom - rowStep * (ordinal / columns) - height};
}

std::optional<int> ProgressPercent(std::uint64_t total, std::uint64_t sent) {
    if (total == 0) {
        return std::nullopt;
    }
    sent = std::min(sent, total);
    // Dividing the total first keeps large sizes from overflowing. 1 of 200 bytes scales to 0 and
    // so gives nothing.
    const std::uint64_t scaled =
        total <= kExactScaleLimit ? sent * 100 / total : sent / (total / 100);
    if (scaled == 0) {
        return std::nullopt;
    }
    return static_cast<int>(std::min<std::uint64_t>(scaled, 100));
}

std::string FileNameLabel(std::string_view format, std::string_view path, const TextWidth& measure,
                          int available) {
    std::string label = FormatText(format, path);
    if (measure && measure(label) > available) {
        label = FormatText(format, ShortDisplayName(path));
    }
    return label;
}

} // namespace tsr
