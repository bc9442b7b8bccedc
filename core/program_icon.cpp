#include "core/program_icon.h"

#include <cmath>

namespace {

// The artwork is drawn on a 16-unit square, unit (0, 0) being the top left
// pixel's centre at 16 pixels.
constexpr double Units = 16;

bool inTriangle(double u, double v) {
    // The corners: (5, 3), (5, 12) and (12, 7.5).
    return u >= 5 && u <= 12 && std::abs(v - 7.5) <= (12 - u) * 4.5 / 7;
}

void put16(std::string& out, std::size_t at, unsigned value) {
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}
void put32(std::string& out, std::size_t at, std::uint32_t value) {
    put16(out, at, value & 0xFFFF);
    put16(out, at + 2, value >> 16);
}

constexpr std::size_t DirectoryBytes = 6, EntryBytes = 16, InfoHeaderBytes = 40;

// Each row of the AND mask is padded to 4 bytes.
std::size_t maskRowBytes(int side) { return (static_cast<std::size_t>(side) + 31) / 32 * 4; }
std::size_t imageBytes(int side) {
    const auto rows = static_cast<std::size_t>(side);
    return InfoHeaderBytes + rows * rows * 4 + rows * maskRowBytes(side);
}

}  // namespace

std::vector<std::uint8_t> paintProgramIcon(int side) {
    // At 16 pixels and below each pixel is wholly triangle or square, which
    // keeps the smallest icons crisp; above, an edge pixel takes as much white
    // as the triangle covers of it.
    const int samples = side <= 16 ? 1 : 4;
    const double unitsPerPixel = Units / side;
    auto unit = [&](double pixel) { return pixel * unitsPerPixel - 0.5; };

    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y) {
        const double v = unit(y + 0.5);
        const double blue = 220 - 6 * v, green = 120 - 4 * v, red = 30;
        for (int x = 0; x < side; ++x) {
            int covered = 0;
            for (int i = 0; i < samples; ++i)
                for (int j = 0; j < samples; ++j)
                    covered += inTriangle(unit(x + (i + 0.5) / samples), unit(y + (j + 0.5) / samples));
            const double white = static_cast<double>(covered) / (samples * samples);
            for (double shade : {blue, green, red})
                pixels.push_back(static_cast<std::uint8_t>(std::lround(shade + (255 - shade) * white)));
            pixels.push_back(255);
        }
    }
    return pixels;
}

std::string programIconFile(std::initializer_list<int> sides) {
    std::size_t size = DirectoryBytes + EntryBytes * sides.size();
    for (int side : sides) size += imageBytes(side);
    std::string ico(size, '\0');
    put16(ico, 2, 1);  // type: icon
    put16(ico, 4, static_cast<unsigned>(sides.size()));

    std::size_t entry = DirectoryBytes, image = DirectoryBytes + EntryBytes * sides.size();
    for (int side : sides) {
        ico[entry] = ico[entry + 1] = static_cast<char>(side & 0xFF);  // 256 is written 0
        put16(ico, entry + 4, 1);   // planes
        put16(ico, entry + 6, 32);  // bits per pixel
        put32(ico, entry + 8, static_cast<std::uint32_t>(imageBytes(side)));
        put32(ico, entry + 12, static_cast<std::uint32_t>(image));

        // BITMAPINFOHEADER: the height counts the picture and the mask.
        put32(ico, image, InfoHeaderBytes);
        put32(ico, image + 4, static_cast<std::uint32_t>(side));
        put32(ico, image + 8, static_cast<std::uint32_t>(2 * side));
        put16(ico, image + 12, 1);
        put16(ico, image + 14, 32);
        const std::vector<std::uint8_t> pixels = paintProgramIcon(side);
        const std::size_t rowBytes = static_cast<std::size_t>(side) * 4;
        std::size_t at = image + InfoHeaderBytes;
        for (int row = side - 1; row >= 0; --row, at += rowBytes)  // the bottom row first
            ico.replace(at, rowBytes, reinterpret_cast<const char*>(pixels.data()) + row * rowBytes, rowBytes);
        // The mask stays zero.

        entry += EntryBytes;
        image += imageBytes(side);
    }
    return ico;
}
