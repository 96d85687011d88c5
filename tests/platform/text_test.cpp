#include "platform/FixedText.h"
#include "platform/Utf8.h"

#include <gtest/gtest.h>

namespace tsr {
namespace {

TEST(FixedText, CutsToCapacityOnAssignment) {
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
    EXPECT_EQ(Utf8Prefix(s, 2), "");
    EXPECT_EQ(Utf8Suffix(s, 4), "c\xE2\x82\xAC");
    EXPECT_EQ(Utf8Suffix(s, 5), "bc\xE2\x82\xAC");
    EXPECT_EQ(Utf8Suffix(s, 2), "");
    EXPECT_EQ(Utf8Suffix(s, 100), s);
}

} // namespace
} // namespace tsr
