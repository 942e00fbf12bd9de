// The game's icon, resource 102: a ball above a bar on a dark square, 32x32 pixels. The
// picture is drawn into an icon file image and added to the program's resources, as a
// resource compiler would have put it into the executable.
#include <cmath>
#include <cstdint>
#include <vector>

#include "QzLib.h"
#include "Zorbling.h"

namespace {

constexpr int kSide = 32;
constexpr int kIconId = 102;

uint32_t PixelAt(int x, int y)
{
    const double cx = x + 0.5, cy = y + 0.5;
    // The ball: a yellow disc with a lighter spot, as in the game.
    const double dx = cx - 16.0, dy = cy - 12.0;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d <= 7.0) {
        const double sx = cx - 13.5, sy = cy - 9.5;
        return std::sqrt(sx * sx + sy * sy) <= 2.5 ? 0xFFFFF8C0u : 0xFFF0C020u;
    }
    // The bar: a blue rounded bar near the bottom.
    if (y >= 24 && y < 28 && x >= 5 && x < 27) {
        const bool corner = (y == 24 || y == 27) && (x == 5 || x == 26);
        if (!corner) return y == 24 ? 0xFF80B0FFu : 0xFF3070E0u;
    }
    // A dark rounded square behind them.
    const bool cornerCut = (x < 2 || x > 29) && (y < 2 || y > 29);
    if (!cornerCut) return 0xFF101830u;
    return 0x00000000u;
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An icon file with one 32-bit entry: the directory, a bitmap header (height doubled for
// the mask), the pixels bottom-up and an all-clear mask (the alpha channel decides).
std::vector<uint8_t> BuildIconFile()
{
    const uint32_t pixelBytes = kSide * kSide * 4;
    const uint32_t maskBytes = kSide * 4;  // 32 one-bit pixels per row, rows padded to 4 bytes
    const uint32_t imageBytes = 40 + pixelBytes + maskBytes;
    std::vector<uint8_t> out;
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 1);
    out.push_back(kSide);
    out.push_back(kSide);
    out.push_back(0);
    out.push_back(0);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, imageBytes);
    Put32(out, 6 + 16);
    Put32(out, 40);
    Put32(out, kSide);
    Put32(out, kSide * 2);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    Put32(out, pixelBytes + maskBytes);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = kSide - 1; y >= 0; --y) {
        for (int x = 0; x < kSide; ++x) {
            const uint32_t argb = PixelAt(x, y);
            out.push_back(static_cast<uint8_t>(argb));
            out.push_back(static_cast<uint8_t>(argb >> 8));
            out.push_back(static_cast<uint8_t>(argb >> 16));
            out.push_back(static_cast<uint8_t>(argb >> 24));
        }
    }
    out.insert(out.end(), maskBytes, 0);
    return out;
}

}  // namespace

int RegisterZorblingIcon()
{
    // The resource data must stay alive while the program runs.
    static const std::vector<uint8_t> iconFile = BuildIconFile();
    return AddIconResource(kIconId, iconFile.data(), static_cast<int>(iconFile.size()));
}
