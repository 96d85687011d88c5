#pragma once
// Whether the program has a screen to show windows on. Without one (no X11 or
// Wayland display named, or Qt told to draw off screen), nothing may wait for
// a click: boxes answer by themselves and results go to standard error.

#include <functional>
#include <string_view>

namespace tsr {

// `env` gives a variable's value, or nullptr when it is not set.
using EnvLookup = std::function<const char*(const char* name)>;

// False when DISPLAY and WAYLAND_DISPLAY are both unset or empty, or
// QT_QPA_PLATFORM names the offscreen or minimal platform.
bool DisplayAvailable(const EnvLookup& env);
bool DisplayAvailable(); // the process environment

} // namespace tsr
