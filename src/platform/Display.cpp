/*
 * Decides from three environment variables whether windows can be shown; the form without
 * arguments runs the same test on the process environment.
 */
#include "platform/Display.h"

#include <cstdlib>

namespace tsr {

bool DisplayAvailable(const EnvLookup& env) {
    auto set = [&](const char* name) {
        const char* value = env(name);
        return value != nullptr && value[0] != '\0';
    };
    // Tested before the display names, so an off-screen platform wins even with DISPLAY set.
    if (const char* platform = env("QT_QPA_PLATFORM"); platform != nullptr) {
        // "offscreen", "minimal", or either with options after a colon.
        const std::string_view name =
            std::string_view(platform).substr(0, std::string_view(platform).find(':'));
        if (name == "offscreen" || name == "minimal") {
            return false;
        }
    }
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

bool DisplayAvailable() {
    return DisplayAvailable([](const char* name) { return std::getenv(name); });
}

} // namespace tsr
