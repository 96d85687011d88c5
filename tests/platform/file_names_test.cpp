/*
 * Pins down how path text is cut into a file name, an extension and a shortened form for display.
 */
#include "platform/FileNames.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

TEST(FileNames, NameAndExtension) {
    const struct {
        const char* path;
        const char* name;
        const char* extension;
    } cases[] = {
        {"/home/u/docs/report.pdf", "report.pdf", "pdf"},
        {"report.PDF", "report.PDF", "PDF"},
        {"scan.page.tif", "scan.page.tif", "tif"},
        {"/home/u/my.docs/README", "README", ""}, // a dot in a folder is no extension
        {"/home/u/report.", "report.", ""},
        {"/home/u/.profile", ".profile", "profile"},
        {"/home/u/docs/", "", ""},
        {"/", "", ""},
        {"", "", ""},
        {"relative/a.jpeg", "a.jpeg", "jpeg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
        // The extension is what follows the last dot of the name, case kept: "scan.page.tif" gives
        // "tif", and ".profile" counts as an extension without a stem.
        EXPECT_EQ(ExtensionOf(c.path), c.extension) << c.path;
    }
}

TEST(FileNames, ShortDisplayNameKeepsTheRootAndTheName) {
    EXPECT_EQ(ShortDisplayName("/home/u/docs/report.pdf"), "/.../report.pdf");
    EXPECT_EQ(ShortDisplayName("docs/report.pdf"), ".../report.pdf");
    // A bare name gets the ".../" too, though no folder was dropped; only a leading "/" changes
    // the prefix.
    EXPECT_EQ(ShortDisplayName("report.pdf"), ".../report.pdf");
}

} // namespace
} // namespace tsr
