// The QR code of the page's address, module for module against Debian's
// python3-qrcodegen (qr_reference.py, run with /usr/bin/python3), and the
// penalty rules that choose the mask on small grids counted by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/qr_code.h"

namespace {

struct Reference {
    int version = 0, mask = -1, size = 0;
    std::vector<std::string> rows;  // '1' dark
};

std::string hex(std::string_view bytes) {
    std::string out;
    char digits[3];
    for (unsigned char byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        out += digits;
    }
    return out;
}

// The reference's code of the text, with the version and mask given or (0, -1) its own choice.
Reference reference(std::string_view text, int version = 0, int mask = -1) {
    std::string command = std::string(QR_REFERENCE_PYTHON) + " " + QR_REFERENCE_SCRIPT + " " + hex(text);
    if (version) command += " " + std::to_string(version) + " " + std::to_string(mask);
    Reference code;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return code;
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    pclose(pipe);
    std::istringstream lines(output);
    lines >> code.version >> code.mask >> code.size;
    for (std::string row; lines >> row;) code.rows.push_back(row);
    return code;
}

std::vector<std::string> rowsOf(const QrCode& code) {
    std::vector<std::string> rows;
    for (int y = 0; y < code.size; ++y) {
        std::string row;
        for (int x = 0; x < code.size; ++x) row += code.isDark(x, y) ? '1' : '0';
        rows.push_back(row);
    }
    return rows;
}

struct Case {
    const char* name;
    std::string text;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case cases[] = {
    {"ShortIpv4", "http://1.2.3.4/"},
    {"LongIpv4", "http://192.168.100.200/"},
    {"Ipv4WithPort", "http://192.168.100.200:8080/"},
    {"BracketedIpv6", "http://[fe80::1c2d:3e4f:5a6b:7c8d]/"},
    {"LongestIpv6WithPort", "http://[2001:0db8:85a3:08d3:1319:8a2e:0370:7348]:65535/"},
    // Bytes above 127, the 16-bit count from version 10, blocks of two lengths.
    {"TwoHundredBytes", std::string(200, '\xA7')},
};

class QrCodeReference : public ::testing::TestWithParam<Case> {};

TEST_P(QrCodeReference, IsTheReferencesCodeAtTheSmallestVersionAndTheSameMask) {
    const std::string& text = GetParam().text;
    const std::optional<QrCode> code = encodeQrCode(text);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->size, 17 + 4 * code->version);
    ASSERT_EQ(code->modules.size(), static_cast<std::size_t>(code->size * code->size));

    const Reference ownChoice = reference(text);
    ASSERT_GT(ownChoice.version, 0) << "the reference did not run: is python3-qrcodegen installed?";
    EXPECT_EQ(code->version, ownChoice.version) << "not the smallest version that holds the text";

    const Reference same = reference(text, code->version, code->mask);
    ASSERT_EQ(same.version, code->version);
    ASSERT_EQ(same.mask, code->mask);
    EXPECT_EQ(rowsOf(*code), same.rows);
}

INSTANTIATE_TEST_SUITE_P(Texts, QrCodeReference, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The fullest text of each version: ours takes that version, the reference
// makes the same modules at it, and neither fits one byte more in it.
TEST(QrCode, EachVersionHoldsWhatTheReferencesDoesWithTheSameModules) {
    for (int version = 1; version <= 40; ++version) {
        SCOPED_TRACE(version);
        const std::string text(qrCodeBytesHeld(version), static_cast<char>('0' + version));
        const std::optional<QrCode> ours = encodeQrCode(text);
        ASSERT_TRUE(ours);
        EXPECT_EQ(ours->version, version);
        const int mask = version % 8;
        const Reference theirs = reference(text, version, mask);
        ASSERT_EQ(theirs.version, version);
        EXPECT_EQ(rowsOf(*encodeQrCode(text, version, mask)), theirs.rows);
        EXPECT_FALSE(encodeQrCode(text + "+", version, mask));
        EXPECT_EQ(reference(text + "+", version, mask).version, 0) << "the reference fits one byte more";
    }
    EXPECT_EQ(qrCodeBytesHeld(40), QrCodeMostBytes);
}

TEST(QrCode, EveryMaskAtAVersionIsTheReferences) {
    const std::string text = "http://[fd00::abcd]:8080/";
    for (int mask = 0; mask < 8; ++mask) {
        SCOPED_TRACE(mask);
        const std::optional<QrCode> code = encodeQrCode(text, 7, mask);
        ASSERT_TRUE(code);
        EXPECT_EQ(rowsOf(*code), reference(text, 7, mask).rows);
    }
}

TEST(QrCode, ATextTooLongForTheLargestVersionIsRefusedNotCut) {
    EXPECT_TRUE(encodeQrCode(std::string(QrCodeMostBytes, 'a')));
    EXPECT_FALSE(encodeQrCode(std::string(QrCodeMostBytes + 1, 'a')));
    // Nor for a version too small to hold it.
    EXPECT_TRUE(encodeQrCode(std::string(14, 'a'), 1, 0));
    EXPECT_FALSE(encodeQrCode(std::string(15, 'a'), 1, 0));
}

TEST(QrCode, TheMaskChosenHasTheLowestPenalty) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QrCode> chosen = encodeQrCode(c.text);
        ASSERT_TRUE(chosen);
        for (int mask = 0; mask < 8; ++mask) {
            const int penalty = qrCodePenalty(*encodeQrCode(c.text, chosen->version, mask));
            if (mask < chosen->mask) EXPECT_GT(penalty, qrCodePenalty(*chosen)) << mask;  // ties go to the lower mask
            else EXPECT_GE(penalty, qrCodePenalty(*chosen)) << mask;
        }
    }
}

QrCode grid(std::vector<std::string> rows) {
    QrCode code;
    code.size = static_cast<int>(rows.size());
    for (const std::string& row : rows)
        for (char module : row) code.modules.push_back(module == '#');
    return code;
}

// Small grids whose penalties are counted by hand: runs of 5 or more score 3
// plus 1 a module beyond 5, each 2 x 2 block of one colour 3, each finder-like
// 1011101 with 4 light before or after it 40 (outside the grid is light), and
// 10 for each whole 5 % the dark share lies from half.
TEST(QrCodePenalty, CountsTheFourRulesAsTheStandardDoes) {
    struct Grid {
        const char* what;
        std::vector<std::string> rows;
        int penalty;
    };
    const Grid grids[] = {
        // 5 rows and 5 columns of one run (15 + 15), 16 blocks (48), no dark (100).
        {"all light", {".....", ".....", ".....", ".....", "....."}, 178},
        // Checkerboard: no runs, no blocks, 13 of 25 dark is 52 %.
        {"checkerboard", {"#.#.#", ".#.#.", "#.#.#", ".#.#.", "#.#.#"}, 0},
        // In rows and in columns one run of 5 light (3) and five of 6 (4 each);
        // 24 of the 25 blocks; 1 of 36 dark, 47 % from half: 90.
        {"one dark corner", {"#.....", "......", "......", "......", "......", "......"},
         2 * (3 + 5 * 4) + 24 * 3 + 90},
    };
    for (const Grid& g : grids) EXPECT_EQ(qrCodePenalty(grid(g.rows)), g.penalty) << g.what;

    // One finder-like row in a 7-wide grid of light rows: its light margins
    // lie outside the grid (40). The other 6 rows: runs of 7 (5 each);
    // columns 0, 2, 3, 4, 6: a dark module, then 6 light (4 each); columns 1
    // and 5: 7 light (5 each); blocks: only below row 0, 5 rows of 6 (90);
    // 5 of 49 dark, 39.8 % from half: 70.
    const QrCode finderRow = grid({"#.###.#", ".......", ".......", ".......", ".......", ".......", "......."});
    EXPECT_EQ(qrCodePenalty(finderRow), 40 + 6 * 5 + 5 * 4 + 2 * 5 + 90 + 70);
}

QrCode mirrored(const QrCode& code) {
    QrCode mirror = code;
    for (int y = 0; y < code.size; ++y)
        for (int x = 0; x < code.size; ++x)
            mirror.modules[static_cast<std::size_t>(y * code.size + x)] = code.isDark(code.size - 1 - x, y);
    return mirror;
}

QrCode transposed(const QrCode& code) {
    QrCode transpose = code;
    for (int y = 0; y < code.size; ++y)
        for (int x = 0; x < code.size; ++x)
            transpose.modules[static_cast<std::size_t>(y * code.size + x)] = code.isDark(y, x);
    return transpose;
}

// The rules know no direction: a finder-like pattern with its light margin
// only before it scores as one with the margin only after it, in a row as in
// a column; and so does a real code.
TEST(QrCodePenalty, IsTheSameForAMirrorImageAndATransposedGrid) {
    const QrCode lightBeforeOnly = grid({"..#.###.##", "..........", "..........", "..........", "..........",
                                         "..........", "..........", "..........", "..........", ".........."});
    const QrCode code = *encodeQrCode("http://192.168.1.23/", 2, 4);
    for (const QrCode& g : {lightBeforeOnly, code}) {
        EXPECT_EQ(qrCodePenalty(mirrored(g)), qrCodePenalty(g));
        EXPECT_EQ(qrCodePenalty(transposed(g)), qrCodePenalty(g));
        EXPECT_EQ(qrCodePenalty(mirrored(transposed(g))), qrCodePenalty(g));
    }
}

}  // namespace
