/*
 * Checks the program's icon file and the painter behind it. The file's bytes are read back as
 * little-endian fields through at(), and each directory entry, bitmap header, bottom-up pixel row
 * and all-zero mask is compared with offsets recomputed from the side. The painter's pixels,
 * looked up by fractional position through pixelAt, are checked for size, opacity, crisp edges at
 * small sides and blended edges above them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/program_icon.h"

namespace {

// Builds the value from the highest byte down, so the bytes are read little-endian: 0x68 then 0x04
// gives 0x0468, 1128.
std::uint32_t at(std::string_view bytes, std::size_t offset, int size) {
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// 1150 is 6 + 16 + 40 + 16·16·4 pixel bytes + 16 mask rows of 4 bytes.
TEST(ProgramIconFile, OfOneSixteenPixelImageIsOneOpaqueImageIn1150Bytes) {
    const std::string ico = programIconFile({16});
    ASSERT_EQ(ico.size(), 1150u);
    struct Field {
        std::size_t offset;
        int size;
        std::uint32_t value;
    };
    // Offsets 0 to 5 are the directory header, 6 to 21 the one entry, and 22 on the 40-byte bitmap
    // header. Its 1128 is 40 + 1024 + 64, and the height at 30 is 32, twice the side.
    const Field header[] = {
        {0, 2, 0},    {2, 2, 1},     {4, 2, 1},   {6, 1, 16},  {7, 1, 16},  {8, 1, 0},   {9, 1, 0},
        {10, 2, 1},   {12, 2, 32},   {14, 4, 1128}, {18, 4, 22}, {22, 4, 40}, {26, 4, 16}, {30, 4, 32},
        {34, 2, 1},   {36, 2, 32},   {38, 4, 0},  {42, 4, 0},  {46, 4, 0},  {50, 4, 0},  {54, 4, 0}, {58, 4, 0},
    };
    for (const Field& field : header) EXPECT_EQ(at(ico, field.offset, field.size), field.value) << field.offset;

    std::set<std::uint32_t> colours;
    // Pixels start at 62, that is 22 + 40, four bytes each with alpha last. The colour key is the
    // other three bytes.
    for (std::size_t pixel = 62; pixel < 62 + 1024; pixel += 4) {
        EXPECT_EQ(static_cast<unsigned char>(ico[pixel + 3]), 255) << "pixel at " << pixel;
        colours.insert(at(ico, pixel, 3));
    }
    EXPECT_GT(colours.size(), 2u) << "a picture, not a blank square";
    // The mask's 64 bytes fill the rest of the file.
    for (std::size_t mask = 1086; mask < 1150; ++mask) EXPECT_EQ(ico[mask], 0);
}

TEST(ProgramIconFile, LaysOutEachSideAfterTheOneBefore) {
    const std::initializer_list<int> sides = {16, 20, 33, 256};
    const std::string ico = programIconFile(sides);
    ASSERT_GE(ico.size(), 6u + 16 * sides.size());
    EXPECT_EQ(at(ico, 0, 4), 0x00010000u);  // reserved, then type 1: icon
    EXPECT_EQ(at(ico, 4, 2), sides.size());

    // Entries of 16 bytes follow the 6-byte header, and the images follow all the entries.
    std::size_t entry = 6, image = 6 + 16 * sides.size();
    for (const int side : sides) {
        SCOPED_TRACE(side);
        const auto rows = static_cast<std::size_t>(side);
        // Mask rows are padded to whole 4-byte words: side 16 gives 4 bytes, side 33 gives 8.
        const std::size_t maskRow = (rows + 31) / 32 * 4, pixelBytes = rows * rows * 4;
        EXPECT_EQ(at(ico, entry, 1), rows % 256);  // 256 is written 0
        EXPECT_EQ(at(ico, entry + 1, 1), rows % 256);
        EXPECT_EQ(at(ico, entry + 2, 2), 0u);
        EXPECT_EQ(at(ico, entry + 4, 2), 1u);
        EXPECT_EQ(at(ico, entry + 6, 2), 32u);
        // For side 20: 40 + 1600 + 20·4 = 1720.
        EXPECT_EQ(at(ico, entry + 8, 4), 40 + pixelBytes + rows * maskRow);
        ASSERT_EQ(at(ico, entry + 12, 4), image);

        EXPECT_EQ(at(ico, image, 4), 40u);
        EXPECT_EQ(at(ico, image + 4, 4), rows);
        EXPECT_EQ(at(ico, image + 8, 4), 2 * rows);
        EXPECT_EQ(at(ico, image + 14, 2), 32u);
        // The bottom row comes first, then the mask, all zero.
        const std::vector<std::uint8_t> painted = paintProgramIcon(side);
        const std::string_view firstRow(ico.data() + image + 40, rows * 4);
        // The painted pixels run top row first, so the file's first row is the painted last row.
        EXPECT_EQ(firstRow, std::string_view(reinterpret_cast<const char*>(painted.data()) + (rows - 1) * rows * 4,
                                             rows * 4));
        const std::string_view mask(ico.data() + image + 40 + pixelBytes, rows * maskRow);
        EXPECT_EQ(mask.find_first_not_of('\0'), std::string_view::npos);

        entry += 16;
        // The running offset must end at the file's size, so no bytes trail the last image.
        image += 40 + pixelBytes + rows * maskRow;
    }
    EXPECT_EQ(ico.size(), image);
}

struct Pixel {
    int blue, green, red, alpha;
};

// Positions truncate to a pixel: at side 20, x = 0.85 is column 17.
Pixel pixelAt(const std::vector<std::uint8_t>& painted, int side, double x, double y) {  // x, y: 0 to 1
    const std::size_t at = (static_cast<std::size_t>(y * side) * side + static_cast<std::size_t>(x * side)) * 4;
    return {painted[at], painted[at + 1], painted[at + 2], painted[at + 3]};
}

TEST(ProgramIconPainter, DrawsTheSamePictureAtEverySideAndSmoothsOnlyAboveSixteen) {
    for (const int side : {1, 16, 20, 48, 180, 256}) {
        SCOPED_TRACE(side);
        const std::vector<std::uint8_t> painted = paintProgramIcon(side);
        ASSERT_EQ(painted.size(), static_cast<std::size_t>(side) * side * 4);
        int between = 0;  // neither the square's colour nor the triangle's white
        for (std::size_t pixel = 0; pixel < painted.size(); pixel += 4) {
            EXPECT_EQ(painted[pixel + 3], 255) << "opaque, pixel " << pixel / 4;
            const int red = painted[pixel + 2];
            // Only red is checked, since it is 30 in the square and 255 in the white.
            between += red != 30 && red != 255;
        }
        if (side <= 16) {
            EXPECT_EQ(between, 0) << "crisp";
        }
        if (side < 20) continue;
        // At side 20, more than 5 pixels must be blended.
        EXPECT_GT(between, side / 4) << "the triangle's edges blend into the square";

        const Pixel triangle = pixelAt(painted, side, 0.5, 0.5), top = pixelAt(painted, side, 0.05, 0.05),
                    bottom = pixelAt(painted, side, 0.05, 0.95), rightOfTip = pixelAt(painted, side, 0.85, 0.5);
        EXPECT_EQ(triangle.blue + triangle.green + triangle.red, 3 * 255);
        EXPECT_EQ(rightOfTip.red, 30);
        EXPECT_EQ(top.red, 30);
        EXPECT_GT(top.blue, bottom.blue + 60) << "the square darkens downwards";
        EXPECT_GT(top.blue, top.green);
    }
}

}  // namespace
