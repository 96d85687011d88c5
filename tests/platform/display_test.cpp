/*
 * Runs DisplayAvailable against a table of made-up environments, handing it a lookup function in
 * place of the real environment, so the result does not depend on the machine running the tests.
 */
#include "platform/Display.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tsr {
namespace {

TEST(Display, NoDisplayMeansNoWindows) {
    const struct {
        std::map<std::string, std::string> env;
        bool display;
    } cases[] = {
        {{}, false},
        {{{"DISPLAY", ""}}, false},
        {{{"DISPLAY", ":0"}}, true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "offscreen"}}, false},
        {{{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "minimal:enable_fonts"}}, false},
        {{{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "xcb"}}, true},
        {{{"QT_QPA_PLATFORM", "xcb"}}, false},
    };
    for (const auto& c : cases) {
        const bool display = DisplayAvailable([&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            // An unset variable gives null and an empty one gives "", as getenv does; DISPLAY=""
            // must still count as no display.
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(display, c.display) << c.env.size();
    }
}

} // namespace
} // namespace tsr
