/*
 * Tests text that has to fit a byte limit without breaking a UTF-8 character. FixedText cuts on
 * assignment to its capacity, and Utf8Prefix and Utf8Suffix cut a view from either end. All of
 * them give up bytes they could have used when a character would not fit whole.
 */
#include "platform/FixedText.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

TEST(FixedText, CutsToCapacityOnAssignment) {
    // The capacity includes the terminating zero, so 6 bytes hold 5 characters and index 5 is the
    // terminator.
    FixedText<6> t("abcdefgh");
    EXPECT_EQ(t.view(), "abcde");
    EXPECT_EQ(t.c_str()[5], '\0');
    t = "xy";
    EXPECT_EQ(t.size(), 2u);
    EXPECT_EQ(std::string(t.c_str()), "xy");
}

TEST(FixedText, NeverSplitsAUtf8Sequence) {
    // "ä" is two bytes, "€" three: a 5-byte field (4 bytes of text) keeps "aä" then drops "€".
    FixedText<5> t("a\xC3\xA4\xE2\x82\xAC");
    EXPECT_EQ(t.view(), "a\xC3\xA4");
}

TEST(FixedText, CopiesAreIndependent) {
    FixedText<8> a("one");
    FixedText<8> b = a;
    b = "two";
    EXPECT_EQ(a, "one");
    EXPECT_EQ(b, "two");
}

TEST(Utf8, PrefixAndSuffixKeepWholeSequences) {
    const std::string_view s = "\xE2\x82\xAC"
                               "abc"
                               "\xE2\x82\xAC"; // €abc€
    EXPECT_EQ(Utf8Prefix(s, 4), "\xE2\x82\xAC"
                                "a");
    // The first character needs 3 bytes, so a limit of 2 leaves nothing.
    EXPECT_EQ(Utf8Prefix(s, 2), "");
    EXPECT_EQ(Utf8Suffix(s, 4), "c\xE2\x82\xAC");
    EXPECT_EQ(Utf8Suffix(s, 5), "bc\xE2\x82\xAC");
    EXPECT_EQ(Utf8Suffix(s, 2), "");
    EXPECT_EQ(Utf8Suffix(s, 100), s);
}

TEST(Utf8, CutsOfMixedSequenceLengths) {
    const std::string_view ascii = "abcdefghijklmnopqrstuvwxy"; // 25 bytes
    // The suffix drops 25 - 20 = 5 bytes from the front.
    EXPECT_EQ(Utf8Suffix(ascii, 20), ascii.substr(5));
    EXPECT_EQ(Utf8Prefix(ascii, 20), ascii.substr(0, 20));
    EXPECT_EQ(Utf8Suffix(ascii, 25), ascii);
    EXPECT_EQ(Utf8Prefix("abc", 20), "abc");

    const std::string_view mixed = "a\xC3\xA9"
                                   "b\xE2\x82\xAC"; // a é b €: 1+2+1+3 bytes
    const struct {
        std::size_t n;
        bool fromStart;
        std::string_view kept;
    } cases[] = {
        {2, true, "a"},
        {3, true, "a\xC3\xA9"},
        {6, true,
         "a\xC3\xA9"
         "b"},
        {0, true, ""},
        {2, false, ""},
        {3, false, "\xE2\x82\xAC"},
        {5, false, "b\xE2\x82\xAC"},
        {6, false,
         "\xC3\xA9"
         "b\xE2\x82\xAC"},
    };
    // From the end, 6 of the 7 bytes are exactly é, b and €, 2+1+3, while a limit of 5 would begin
    // inside é and so keeps just 4 bytes.
    for (const auto& c : cases) {
        EXPECT_EQ(c.fromStart ? Utf8Prefix(mixed, c.n) : Utf8Suffix(mixed, c.n), c.kept)
            << c.n << (c.fromStart ? " from the start" : " from the end");
    }
}

} // namespace
} // namespace tsr
