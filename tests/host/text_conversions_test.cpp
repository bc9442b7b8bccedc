#include <gtest/gtest.h>

#include <climits>

#include "core/text_conversions.h"
#include "gbk.h"

namespace {

struct ToIntCase {
    const char* what;
    std::string text;
    std::int32_t expected;
};

// Test names show what each case is about.
void PrintTo(const ToIntCase& c, std::ostream* out) { *out << c.what; }

class TextToIntTest : public ::testing::TestWithParam<ToIntCase> {};

TEST_P(TextToIntTest, FoldsFullWidthThenParsesLikeAtoiWithWrap) {
    EXPECT_EQ(textToInt(GetParam().text), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextToIntTest,
    ::testing::Values(
        ToIntCase{"empty", "", 0},
        ToIntCase{"a star", "*", 0},
        ToIntCase{"letters", "abc", 0},
        ToIntCase{"space, plus, digit", " +7", 7},
        ToIntCase{"minus zero", "-0", 0},
        ToIntCase{"white space, sign, digits, then letters", "\t\n -12ab", -12},
        ToIntCase{"digits stop at the first non-digit", "12 34", 12},
        ToIntCase{"two signs", "+-3", 0},
        ToIntCase{"full-width digits", "\xA3\xB1\xA3\xB2", 12},
        ToIntCase{"full-width minus and digits", "\xA3\xAD\xA3\xB5", -5},
        ToIntCase{"ideographic space before a digit", "\xA1\xA1" "7", 7},
        ToIntCase{"full-width tilde is no digit", "\xA1\xAB" "7", 0},
        ToIntCase{"other two-byte characters stay and stop the parse", "\xC9\xCF" "7", 0},
        ToIntCase{"lone lead byte at the end is dropped", "42\xA3", 42},
        ToIntCase{"2^31 wraps to the minimum", "2147483648", INT_MIN},
        ToIntCase{"2^32 + 1 wraps to 1", "4294967297", 1},
        ToIntCase{"largest value", "2147483647", INT_MAX},
        ToIntCase{"window handle as typed", "  1311402", 1311402}));

TEST(IntToText, SignedDecimal) {
    EXPECT_EQ(intToText(0), "0");
    EXPECT_EQ(intToText(-1), "-1");
    EXPECT_EQ(intToText(INT_MAX), "2147483647");
    EXPECT_EQ(intToText(INT_MIN), "-2147483648");
}

TEST(ConcatText, JoinsInOrderAndNeverLosesAnEmptyResult) {
    EXPECT_EQ(concatText({"Tavrelo", "\xA1\xAA", "pc"}), "Tavrelo\xA1\xAApc");
    EXPECT_EQ(concatText({"", ""}), "");
    EXPECT_EQ(concatText({"http://", ""}), "http://");
    EXPECT_EQ(textLength("\xC9\xCF" "ab"), 4);
    EXPECT_EQ(textLength(""), 0);
}

struct CompareCase {
    std::string a, b;
    int expected;
};

TEST(CompareText, IsExactlyMinusOneZeroOrOneOverUnsignedBytes) {
    const CompareCase cases[] = {
        {"", "", 0},        {"abc", "", 1},       {"", "abc", -1},   {"abc", "abc", 0},
        {"abc", "abd", -1}, {"abz", "abc", 1},    {"ab", "abc", -1}, {"abc", "ab", 1},
        {"\xB0", "abc", 1}, {"a", "\xFF\xFF", -1}, {"a", "z", -1},   {"z", "a", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(compareText(c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

}  // namespace

TEST(CutAtCharacter, NeverKeepsHalfOfATwoByteCharacter) {
    struct Case {
        const char* utf8;
        std::size_t maxBytes;
        const char* kept;
    };
    // 简 is BC F2, 易 D2 D7, 版 B0 E6: each trail byte looks like a lead byte.
    const Case cases[] = {
        {"Tavrelo 简易版", 100, "Tavrelo 简易版"},  // fits whole
        {"Tavrelo 简易版", 14, "Tavrelo 简易版"},   // to the byte
        {"Tavrelo 简易版", 13, "Tavrelo 简易"},     // 版 would be cut in half
        {"Tavrelo 简易版", 12, "Tavrelo 简易"},
        {"Tavrelo 简易版", 11, "Tavrelo 简"},
        {"Tavrelo 简易版", 9, "Tavrelo "},
        {"Tavrelo 简易版", 8, "Tavrelo "},
        {"简易版", 1, ""},
        {"a简易版", 4, "a简"},  // counted from the start, not paired from the end
        {"ab", 1, "a"},
        {"", 0, ""},
        // GBK's extension characters have lead bytes below A1: 丂 is 81 40, 亖 81 81.
        {"a丂", 2, "a"},
        {"Tip 丂亖", 7, "Tip 丂"},
        {"亖亖", 3, "亖"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.utf8) + " in " + std::to_string(c.maxBytes));
        EXPECT_EQ(cutAtCharacter(gbkFromUtf8(c.utf8), c.maxBytes), gbkFromUtf8(c.kept));
    }
    // A lead byte at the very end has no second byte: it stands alone.
    EXPECT_EQ(cutAtCharacter("ab\xB0", 3), "ab\xB0");
    EXPECT_EQ(cutAtCharacter("ab\xB0" "c", 3), "ab");  // the byte after a lead byte is its own
}
