#pragma once
// The rules of the progress window that need no window: where each sender's
// window goes, how the bar follows the bytes sent, which animation frame
// comes next, and how a long path is shortened to fit its label. Pure
// functions; any thread.

#include "app/IniFile.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tsr {

// The animation: frames 0 .. 7, one step every 500 ms.
inline constexpr int kProgressFrames = 8;
inline constexpr std::chrono::milliseconds kProgressAnimationStep{500};

inline constexpr int NextProgressFrame(int frame) {
    return frame >= 0 && frame < kProgressFrames - 1 ? frame + 1 : 0;
}

// Where sender `ordinal`'s window goes among `senderCount` windows: the
// top-left corner of its frame, for a client area of `width` x `height` in a
// window-manager frame of `frame`. The whole windows, frames included, fill
// the work area from its bottom-left corner, left to right and then upwards,
// 10 pixels apart; when they do not all fit, they step 100 pixels both ways
// instead. A negative ordinal counts as 0.
struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
struct FrameMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const FrameMargins&, const FrameMargins&) = default;
};
Point ProgressWindowOrigin(const Rect& workArea, int width, int height, const FrameMargins& frame,
                           int ordinal, int senderCount);

// The bar's position 0 .. 100 for `sent` of `total` bytes, scaled so that
// nothing overflows for any size; nothing while the scaled value is 0 (the
// bar is not moved then) or when the total is 0.
std::optional<int> ProgressPercent(std::uint64_t total, std::uint64_t sent);

// The file-name label: `format` with the full path when that fits
// `available` pixels as `measure` finds, else with the path shortened to its
// root and file name ("/.../report.pdf").
using TextWidth = std::function<int(std::string_view text)>;
std::string FileNameLabel(std::string_view format, std::string_view path, const TextWidth& measure,
                          int available);

} // namespace tsr
