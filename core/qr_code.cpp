#include "core/qr_code.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr int LowestVersion = 1, HighestVersion = 40;

// Level M, by version (index 0 unused): the error correction codewords of each
// block, and the number of blocks the codewords are split into.
constexpr std::array<int, 41> CorrectionPerBlock = {
    0,  10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
    26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28};
constexpr std::array<int, 41> BlockCount = {
    0,  1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
    17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49};

// Format information: level M is 00, so its five data bits are the mask.
constexpr int FormatGenerator = 0x537, FormatXor = 0x5412;
constexpr int VersionGenerator = 0x1F25;
constexpr unsigned FieldPolynomial = 0x11D;  // of GF(256), in which the correction codewords are reckoned
constexpr std::uint8_t PadBytes[] = {0xEC, 0x11};
constexpr int ByteModeIndicator = 0x4;

int sideOf(int version) { return 17 + 4 * version; }

// The modules left for codewords once the function patterns, the format and
// the version information have theirs.
int codewordModules(int version) {
    const int side = sideOf(version);
    int modules = side * side - 3 * 64 - 2 * (side - 16) - 31;  // finders with separators, timing, format, dark module
    if (version >= 2) {
        const int across = version / 7 + 2;
        const int patterns = across * across - 3;
        // Alignment patterns are 25 modules, less those lying on the timing lines.
        modules -= 25 * patterns - 10 * (across - 2);
    }
    if (version >= 7) modules -= 36;  // the two version information blocks
    return modules;
}

int totalCodewords(int version) { return codewordModules(version) / 8; }

int dataCodewords(int version) {
    return totalCodewords(version) - CorrectionPerBlock[version] * BlockCount[version];
}

int countBits(int version) { return version <= 9 ? 8 : 16; }

}  // namespace

std::size_t qrCodeBytesHeld(int version) {
    if (version < LowestVersion || version > HighestVersion) return 0;
    return static_cast<std::size_t>((dataCodewords(version) * 8 - 4 - countBits(version)) / 8);
}

namespace {

class BitWriter {
public:
    void put(unsigned value, int bits) {
        for (int bit = bits - 1; bit >= 0; --bit) {
            if (count_ % 8 == 0) bytes_.push_back(0);
            if (value >> bit & 1) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> count_ % 8);
            ++count_;
        }
    }
    int count() const { return count_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    int count_ = 0;
};

// Mode, count, the bytes, the terminator, then pad bytes up to the version's data codewords.
std::vector<std::uint8_t> dataCodewordsFor(std::string_view text, int version) {
    const int capacityBits = dataCodewords(version) * 8;
    BitWriter writer;
    writer.put(ByteModeIndicator, 4);
    writer.put(static_cast<unsigned>(text.size()), countBits(version));
    for (unsigned char byte : text) writer.put(byte, 8);
    writer.put(0, std::min(4, capacityBits - writer.count()));
    std::vector<std::uint8_t>& bytes = writer.bytes();  // the partial last byte is padded with zeros
    for (std::size_t pad = 0; bytes.size() < static_cast<std::size_t>(dataCodewords(version)); ++pad)
        bytes.push_back(PadBytes[pad % 2]);
    return bytes;
}

std::uint8_t fieldMultiply(std::uint8_t a, std::uint8_t b) {
    unsigned product = 0;
    for (int bit = 7; bit >= 0; --bit) {
        product = (product << 1) ^ ((product >> 7) * FieldPolynomial);
        if (b >> bit & 1) product ^= a;
    }
    return static_cast<std::uint8_t>(product);
}

// The generator polynomial (x - 1)(x - a)...(x - a^(degree-1)), its leading 1
// left out, highest power first.
std::vector<std::uint8_t> correctionGenerator(int degree) {
    std::vector<std::uint8_t> generator(static_cast<std::size_t>(degree), 0);
    generator.back() = 1;
    std::uint8_t root = 1;
    for (int step = 0; step < degree; ++step) {
        for (std::size_t i = 0; i < generator.size(); ++i) {
            generator[i] = fieldMultiply(generator[i], root);
            if (i + 1 < generator.size()) generator[i] ^= generator[i + 1];
        }
        root = fieldMultiply(root, 2);
    }
    return generator;
}

// The remainder of the block's polynomial times x^degree divided by the generator.
std::vector<std::uint8_t> correctionCodewords(const std::vector<std::uint8_t>& block,
                                              const std::vector<std::uint8_t>& generator) {
    std::vector<std::uint8_t> remainder(generator.size(), 0);
    for (std::uint8_t byte : block) {
        const std::uint8_t factor = byte ^ remainder.front();
        remainder.erase(remainder.begin());
        remainder.push_back(0);
        for (std::size_t i = 0; i < remainder.size(); ++i) remainder[i] ^= fieldMultiply(generator[i], factor);
    }
    return remainder;
}

// The data split into the version's blocks, each followed by its correction,
// interleaved: the first codeword of every block, then the second...
std::vector<std::uint8_t> interleavedCodewords(const std::vector<std::uint8_t>& data, int version) {
    const int blocks = BlockCount[version], correction = CorrectionPerBlock[version];
    const int shortBlocks = blocks - totalCodewords(version) % blocks;
    const int shortData = totalCodewords(version) / blocks - correction;
    const std::vector<std::uint8_t> generator = correctionGenerator(correction);

    std::vector<std::vector<std::uint8_t>> dataBlocks, correctionBlocks;
    auto next = data.begin();
    for (int block = 0; block < blocks; ++block) {
        const int length = shortData + (block < shortBlocks ? 0 : 1);
        dataBlocks.emplace_back(next, next + length);
        next += length;
        correctionBlocks.push_back(correctionCodewords(dataBlocks.back(), generator));
    }
    std::vector<std::uint8_t> out;
    for (int i = 0; i <= shortData; ++i)
        for (const auto& block : dataBlocks)
            if (i < static_cast<int>(block.size())) out.push_back(block[static_cast<std::size_t>(i)]);
    for (int i = 0; i < correction; ++i)
        for (const auto& block : correctionBlocks) out.push_back(block[static_cast<std::size_t>(i)]);
    return out;
}

// The centres of the alignment patterns along one axis: 6 and then evenly
// spaced to the last, 7 from the far edge.
std::vector<int> alignmentCentres(int version) {
    if (version < 2) return {};
    const int across = version / 7 + 2;
    const int step = version == 32 ? 26 : (version * 4 + across * 2 + 1) / (across * 2 - 2) * 2;
    std::vector<int> centres(static_cast<std::size_t>(across));
    centres[0] = 6;
    for (int i = across - 1, position = sideOf(version) - 7; i >= 1; --i, position -= step)
        centres[static_cast<std::size_t>(i)] = position;
    return centres;
}

// The grid while it is drawn: the modules, and which of them are function
// patterns that neither codewords nor the mask touch.
class Grid {
public:
    explicit Grid(int version) : version_(version), side_(sideOf(version)), modules_(cells()), function_(cells()) {}

    void setFunction(int x, int y, bool dark) {
        modules_[index(x, y)] = dark;
        function_[index(x, y)] = 1;
    }
    bool isFunction(int x, int y) const { return function_[index(x, y)] != 0; }
    bool isDark(int x, int y) const { return modules_[index(x, y)] != 0; }
    void set(int x, int y, bool dark) { modules_[index(x, y)] = dark; }
    int side() const { return side_; }

    void drawFunctionPatterns() {
        for (int i = 0; i < side_; ++i) {  // the timing lines
            setFunction(6, i, i % 2 == 0);
            setFunction(i, 6, i % 2 == 0);
        }
        drawFinder(3, 3);
        drawFinder(side_ - 4, 3);
        drawFinder(3, side_ - 4);
        const std::vector<int> centres = alignmentCentres(version_);
        const int last = static_cast<int>(centres.size()) - 1;
        for (int i = 0; i <= last; ++i)
            for (int j = 0; j <= last; ++j) {
                const bool onFinder = (i == 0 && j == 0) || (i == 0 && j == last) || (i == last && j == 0);
                if (!onFinder) drawAlignment(centres[static_cast<std::size_t>(i)], centres[static_cast<std::size_t>(j)]);
            }
        drawFormat(0);  // reserves the format modules; the mask's own bits come later
        drawVersion();
    }

    // The 15 format bits in their two copies, and the one dark module beside them.
    void drawFormat(int mask) {
        int remainder = mask;
        for (int i = 0; i < 10; ++i) remainder = (remainder << 1) ^ ((remainder >> 9) * FormatGenerator);
        const int bits = (mask << 10 | remainder) ^ FormatXor;
        auto bit = [bits](int i) { return (bits >> i & 1) != 0; };
        for (int i = 0; i <= 5; ++i) setFunction(8, i, bit(i));
        setFunction(8, 7, bit(6));
        setFunction(8, 8, bit(7));
        setFunction(7, 8, bit(8));
        for (int i = 9; i < 15; ++i) setFunction(14 - i, 8, bit(i));
        for (int i = 0; i < 8; ++i) setFunction(side_ - 1 - i, 8, bit(i));
        for (int i = 8; i < 15; ++i) setFunction(8, side_ - 15 + i, bit(i));
        setFunction(8, side_ - 8, true);
    }

    // From the bottom right corner, two columns at a time, up then down,
    // stepping over the vertical timing line; what the codewords do not fill
    // stays light.
    void placeCodewords(const std::vector<std::uint8_t>& codewords) {
        const std::size_t bitCount = codewords.size() * 8;
        std::size_t next = 0;
        for (int right = side_ - 1; right >= 1; right -= 2) {
            if (right == 6) right = 5;
            const bool upward = ((right + 1) & 2) == 0;
            for (int step = 0; step < side_; ++step) {
                const int y = upward ? side_ - 1 - step : step;
                for (int x = right; x >= right - 1; --x) {
                    if (isFunction(x, y) || next >= bitCount) continue;
                    set(x, y, (codewords[next / 8] >> (7 - next % 8) & 1) != 0);
                    ++next;
                }
            }
        }
    }

    void applyMask(int mask) {
        for (int y = 0; y < side_; ++y)
            for (int x = 0; x < side_; ++x)
                if (!isFunction(x, y) && masked(mask, x, y)) set(x, y, !isDark(x, y));
    }

    QrCode code(int mask) const {
        QrCode code;
        code.version = version_;
        code.mask = mask;
        code.size = side_;
        code.modules = modules_;
        return code;
    }

private:
    std::size_t cells() const { return static_cast<std::size_t>(side_) * static_cast<std::size_t>(side_); }
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * side_ + x; }

    static bool masked(int mask, int x, int y) {
        switch (mask) {
            case 0: return (x + y) % 2 == 0;
            case 1: return y % 2 == 0;
            case 2: return x % 3 == 0;
            case 3: return (x + y) % 3 == 0;
            case 4: return (y / 2 + x / 3) % 2 == 0;
            case 5: return (x * y) % 2 + (x * y) % 3 == 0;
            case 6: return ((x * y) % 2 + (x * y) % 3) % 2 == 0;
            default: return ((x + y) % 2 + (x * y) % 3) % 2 == 0;
        }
    }

    // A 7 x 7 finder centred there, with its light separator where it lies inside the grid.
    void drawFinder(int centreX, int centreY) {
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const int x = centreX + dx, y = centreY + dy;
                if (x < 0 || y < 0 || x >= side_ || y >= side_) continue;
                const int ring = std::max(std::abs(dx), std::abs(dy));
                setFunction(x, y, ring != 2 && ring != 4);
            }
    }

    void drawAlignment(int centreX, int centreY) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                setFunction(centreX + dx, centreY + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
    }

    // From version 7 on: the version and its 12 check bits, in 6 x 3 blocks
    // beside the top right and bottom left finders.
    void drawVersion() {
        if (version_ < 7) return;
        int remainder = version_;
        for (int i = 0; i < 12; ++i) remainder = (remainder << 1) ^ ((remainder >> 11) * VersionGenerator);
        const long bits = static_cast<long>(version_) << 12 | remainder;
        for (int i = 0; i < 18; ++i) {
            const bool dark = (bits >> i & 1) != 0;
            const int along = side_ - 11 + i % 3, across = i / 3;
            setFunction(along, across, dark);
            setFunction(across, along, dark);
        }
    }

    int version_;
    int side_;
    std::vector<std::uint8_t> modules_;
    std::vector<std::uint8_t> function_;
};

constexpr int RunPenalty = 3, BlockPenalty = 3, FinderLikePenalty = 40, BalancePenalty = 10;

// Rules 1 and 3 along one line of modules: runs of five or more of one
// colour, and the finder's 1:1:3:1:1 with four light modules before or after
// it (outside the code is the light quiet zone).
int linePenalty(const std::vector<std::uint8_t>& line) {
    const int length = static_cast<int>(line.size());
    int penalty = 0;
    for (int start = 0; start < length;) {
        int end = start;
        while (end < length && line[static_cast<std::size_t>(end)] == line[static_cast<std::size_t>(start)]) ++end;
        if (end - start >= 5) penalty += RunPenalty + (end - start - 5);
        start = end;
    }
    static constexpr std::uint8_t finderLike[] = {1, 0, 1, 1, 1, 0, 1};
    auto darkAt = [&](int i) { return i >= 0 && i < length && line[static_cast<std::size_t>(i)] != 0; };
    auto lightFour = [&](int from) {
        for (int i = from; i < from + 4; ++i)
            if (darkAt(i)) return false;
        return true;
    };
    for (int start = 0; start + 7 <= length; ++start) {
        bool matches = true;
        for (int i = 0; i < 7 && matches; ++i) matches = darkAt(start + i) == (finderLike[i] != 0);
        if (matches && (lightFour(start - 4) || lightFour(start + 7))) penalty += FinderLikePenalty;
    }
    return penalty;
}

}  // namespace

int qrCodePenalty(const QrCode& code) {
    const int side = code.size;
    int penalty = 0;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(side)), column(static_cast<std::size_t>(side));
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            row[static_cast<std::size_t>(j)] = code.isDark(j, i);
            column[static_cast<std::size_t>(j)] = code.isDark(i, j);
        }
        penalty += linePenalty(row) + linePenalty(column);
    }
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const bool dark = code.isDark(x, y);
            if (code.isDark(x + 1, y) == dark && code.isDark(x, y + 1) == dark && code.isDark(x + 1, y + 1) == dark)
                penalty += BlockPenalty;
        }
    // Ten points for each whole 5 % that the dark share lies away from half.
    const int total = side * side;
    const int dark = static_cast<int>(std::count(code.modules.begin(), code.modules.end(), 1));
    penalty += BalancePenalty * (std::abs(20 * dark - 10 * total) / total);
    return penalty;
}

std::optional<QrCode> encodeQrCode(std::string_view text, int version, int mask) {
    if (version < LowestVersion || version > HighestVersion || mask < 0 || mask > 7) return std::nullopt;
    if (text.size() > qrCodeBytesHeld(version)) return std::nullopt;
    Grid grid(version);
    grid.drawFunctionPatterns();
    grid.placeCodewords(interleavedCodewords(dataCodewordsFor(text, version), version));
    grid.applyMask(mask);
    grid.drawFormat(mask);
    return grid.code(mask);
}

std::optional<QrCode> encodeQrCode(std::string_view text) {
    int version = LowestVersion;
    while (version <= HighestVersion && text.size() > qrCodeBytesHeld(version)) ++version;
    if (version > HighestVersion) return std::nullopt;
    std::optional<QrCode> best;
    int bestPenalty = 0;
    for (int mask = 0; mask < 8; ++mask) {
        std::optional<QrCode> code = encodeQrCode(text, version, mask);
        const int penalty = qrCodePenalty(*code);
        if (!best || penalty < bestPenalty) {
            best = std::move(code);
            bestPenalty = penalty;
        }
    }
    return best;
}
