/*
 * Checks that control bytes in text are made visible before it is shown.
 */
#include "platform/PrintableText.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

TEST(PrintableText, ControlBytesAreEscaped) {
    EXPECT_EQ(EscapeControl("a\nb.pdf"), "a\\nb.pdf");
    EXPECT_EQ(EscapeControl("\r\t"), "\\r\\t");
    // The length is given because the text starts with a zero byte, which would otherwise end it.
    EXPECT_EQ(EscapeControl(std::string_view("\x00\x1b[2J\x7f", 6)), "\\x00\\x1B[2J\\x7F");
    EXPECT_EQ(EscapeControl("caf\xC3\xA9 \\ ok"), "caf\xC3\xA9 \\ ok");
}

TEST(PrintableText, ErrorLinesBreakOnlyAtTheProgramsLineBreaks) {
    testing::internal::CaptureStderr();
    // Only "\r\n" breaks a line; the last "\n" expected is added by the function.
    WriteErrorLines("Not supported:\r\n/tmp/a\nb.doc\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Not supported:\n/tmp/a\\nb.doc\n\n");
}

} // namespace
} // namespace tsr
