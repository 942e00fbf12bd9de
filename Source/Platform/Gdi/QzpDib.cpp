// Bitmap copies into a window: the header checks, the conversion of the part of the bitmap
// that is shown into 32-bit pixels, and the hand-over to PresentToWindow. The conversion
// buffer stays alive per thread, so a steady stream of frames allocates nothing; a
// top-down 0x00RRGGBB bitmap is not converted at all.
#include "QzpDib.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "../Window/QzpPaint.h"
#include "../Window/QzpPresent.h"

namespace qzp {
namespace {

// The largest width or height accepted, for the bitmap and for every rectangle; a 65536-pixel row
// at 32 bits is 262144 bytes, which fits a LONG.
constexpr LONG kMaxDimension = 1 << 16;

// A colour mask as the position of its lowest set bit and the count of contiguous set bits; mask
// 0x07E0 is shift 5, width 6.
struct Channel {
    int shift;
    int width;
};

// Everything the conversion and Show need from the header. It is filled only when ReadLayout
// returns true.
struct Layout {
    int width, height;  // pixels; height positive
    bool topDown;
    int bitCount;
    // The stride from DibRowBytes; every row address below is built from it.
    LONG rowBytes;
    Channel red, green, blue;
    bool plain32;  // 0x00RRGGBB: no conversion
};

// Zero is refused first, because the shift loop would find no set bit. For 0x7C00 the loops give
// shift 10 and width 5, and mask >> 15 is 0, so the mask is accepted.
bool ChannelOf(DWORD mask, Channel* channel)
{
    if (mask == 0) return false;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    int width = 0;
    while (shift + width < 32 && ((mask >> (shift + width)) & 1u) != 0) ++width;
    // Bits above the run must be clear: for 0x0500 the run is shift 8, width 1, and 0x0500 >> 9 is
    // 2, so the mask is refused.
    if (shift + width < 32 && (mask >> (shift + width)) != 0) return false;  // not contiguous
    *channel = Channel{shift, width};
    return true;
}

// Accepts only a 40-byte header, one plane, 16 or 32 bits, a width of 1 to 65536 and a non-zero
// height within ±65536.
bool ReadLayout(const BITMAPINFO* info, Layout* layout)
{
    if (info == nullptr) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return false;
    if (h.biBitCount != 16 && h.biBitCount != 32) return false;
    if (h.biWidth <= 0 || h.biWidth > kMaxDimension || h.biHeight == 0 || h.biHeight > kMaxDimension ||
        h.biHeight < -kMaxDimension) {
        return false;
    }
    DWORD masks[3];
    // BI_RGB implies fixed masks: 5-5-5 at 16 bits, 0x00RRGGBB at 32 bits.
    if (h.biCompression == BI_RGB) {
        if (h.biBitCount == 16) {
            masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        } else {
            masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF;
        }
    } else if (h.biCompression == BI_BITFIELDS) {
        for (int i = 0; i < 3; ++i) masks[i] = info->bmiColors[i];
    } else {
        return false;
    }
    // A 16-bit pixel has no bits above bit 15, so masks that reach there are refused.
    if (h.biBitCount == 16 && ((masks[0] | masks[1] | masks[2]) & 0xFFFF0000u) != 0) return false;
    layout->width = h.biWidth;
    layout->height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    layout->topDown = h.biHeight < 0;
    layout->bitCount = h.biBitCount;
    layout->rowBytes = DibRowBytes(h);
    if (!ChannelOf(masks[0], &layout->red) || !ChannelOf(masks[1], &layout->green) ||
        !ChannelOf(masks[2], &layout->blue)) {
        return false;
    }
    // Set for 32-bit masks 0x00RRGGBB, whether they come from BI_RGB or from BI_BITFIELDS; only
    // these skip conversion.
    layout->plain32 = h.biBitCount == 32 && masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 && masks[2] == 0xFF;
    return true;
}

// A channel's value widened (or narrowed) to 8 bits; narrow channels repeat their bits.
inline uint32_t Widen(uint32_t pixel, const Channel& c)
{
    // The width >= 32 guard avoids shifting 1u by 32, which is undefined.
    uint32_t v = (pixel >> c.shift) & ((c.width >= 32 ? 0xFFFFFFFFu : (1u << c.width) - 1u));
    // Wide channels keep their top 8 bits: a 10-bit 0x3FF becomes 0xFF.
    if (c.width >= 8) return v >> (c.width - 8);
    uint32_t out = 0;
    // For width 5 and v 0x10, two rounds give 0x210 (10 bits); total is 10, and 0x210 >> 2 is
    // 0x84.
    for (int filled = 0; filled < 8; filled += c.width) out = (out << c.width) | v;
    // `out` now holds at least 8 bits of repeats; keep the top 8 of them.
    const int total = ((8 + c.width - 1) / c.width) * c.width;
    return (out >> (total - 8)) & 0xFF;
}

inline uint32_t Convert(uint32_t pixel, const Layout& l)
{
    // Bits outside the three masks, such as alpha, are dropped; the result is 0x00RRGGBB.
    return (Widen(pixel, l.red) << 16) | (Widen(pixel, l.green) << 8) | Widen(pixel, l.blue);
}

// Converts the visual rectangle `part` (top-down coordinates, inside the bitmap, only rows
// whose scan lines are given) into `out`, packed.
void ConvertPart(const Layout& l, const uint8_t* bits, UINT startScan, const RECT& part, uint32_t* out)
{
    // The 5-6-5 and 5-5-5 shortcuts give the same values as Widen, computed without its loop.
    const int w = part.right - part.left;
    const bool is565 = l.bitCount == 16 && l.red.shift == 11 && l.red.width == 5 && l.green.shift == 5 &&
                       l.green.width == 6 && l.blue.shift == 0 && l.blue.width == 5;
    const bool is555 = l.bitCount == 16 && l.red.shift == 10 && l.red.width == 5 && l.green.shift == 5 &&
                       l.green.width == 5 && l.blue.shift == 0 && l.blue.width == 5;
    for (int y = part.top; y < part.bottom; ++y) {
        // A bottom-up bitmap stores visual row 0 last: with height 480, y 0 is scan 479.
        const int scan = l.topDown ? y : l.height - 1 - y;
        // `bits` begins at scan startScan. The product is taken in 64 bits, because scan times
        // rowBytes can pass INT_MAX.
        const uint8_t* row = bits + static_cast<int64_t>(scan - static_cast<int>(startScan)) * l.rowBytes;
        // The output is packed: each row is exactly w pixels.
        uint32_t* target = out + static_cast<size_t>(y - part.top) * w;
        if (l.bitCount == 32) {
            const auto* source = reinterpret_cast<const uint32_t*>(row) + part.left;
            if (l.plain32) {
                std::memcpy(target, source, static_cast<size_t>(w) * 4);
            } else {
                for (int x = 0; x < w; ++x) target[x] = Convert(source[x], l);
            }
            continue;
        }
        const auto* source = reinterpret_cast<const uint16_t*>(row) + part.left;
        if (is565) {
            for (int x = 0; x < w; ++x) {
                const uint32_t p = source[x];
                const uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
                target[x] = (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
            }
        } else if (is555) {
            for (int x = 0; x < w; ++x) {
                const uint32_t p = source[x];
                const uint32_t r = (p >> 10) & 0x1F, g = (p >> 5) & 0x1F, b = p & 0x1F;
                target[x] = (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
            }
        } else {
            for (int x = 0; x < w; ++x) target[x] = Convert(source[x], l);
        }
    }
}

// The visual rows (top-down) whose scan lines are in the given band.
void BandRows(const Layout& l, UINT startScan, UINT lines, int* top, int* bottom)
{
    const int64_t first = startScan, last = std::min<int64_t>(static_cast<int64_t>(startScan) + lines, l.height);
    if (l.topDown) {
        *top = static_cast<int>(first);
        *bottom = static_cast<int>(last);
    } else {
        *top = static_cast<int>(l.height - last);
        *bottom = static_cast<int>(l.height - first);
    }
}

// Shows the visual rectangle `source` of the bitmap (it may reach beyond the bitmap and
// the given band; only the part inside both is shown) in `dest` of the window.
bool Show(HWND hwnd, const Layout& l, const uint8_t* bits, UINT startScan, UINT lines, const RECT& source,
          const RECT& dest)
{
    int bandTop = 0, bandBottom = 0;
    BandRows(l, startScan, lines, &bandTop, &bandBottom);
    // The part shown is the source cut to the bitmap's width and the band's rows; when nothing is
    // left, Show returns false, and the callers return 0.
    const RECT part{std::max<int>(source.left, 0), std::max<int>(source.top, bandTop),
                    std::min<int>(source.right, l.width), std::min<int>(source.bottom, bandBottom)};
    if (part.right <= part.left || part.bottom <= part.top) return false;
    // The whole source relative to the part's corner, so its left and top are 0 or negative: a
    // source left of -10 gives a part left of 0 and a shifted left of -10.
    const RECT shifted{source.left - part.left, source.top - part.top, source.right - part.left,
                       source.bottom - part.top};
    const int w = part.right - part.left, h = part.bottom - part.top;
    // A top-down 0x00RRGGBB bitmap is shown from its own rows.
    if (l.plain32 && l.topDown) {
        // Top-down, a visual row is its scan line, so the rows are handed over in place with the
        // bitmap's own stride.
        const uint8_t* first = bits + static_cast<int64_t>(part.top - static_cast<int>(startScan)) * l.rowBytes;
        const auto* pixels = reinterpret_cast<const uint32_t*>(first) + part.left;
        return PresentToWindow(hwnd, pixels, w, h, l.rowBytes, &shifted, &dest) != FALSE;
    }
    // Grows only, never shrinks, and is one per thread, so same-sized frames reuse it without
    // allocating.
    thread_local std::vector<uint32_t> converted;
    const size_t needed = static_cast<size_t>(w) * static_cast<size_t>(h);
    if (converted.size() < needed) converted.resize(needed);
    ConvertPart(l, bits, startScan, part, converted.data());
    // The converted rows are packed, so the stride is w * 4.
    return PresentToWindow(hwnd, converted.data(), w, h, w * 4, &shifted, &dest) != FALSE;
}

// The visual top of a source rectangle whose y is counted as the bitmap counts it.
int VisualTop(const Layout& l, int ySrc, int height) { return l.topDown ? ySrc : l.height - ySrc - height; }

// Fails both when the context belongs to no window and when its window is null.
bool TargetWindow(HDC hdc, HWND* hwnd) { return WindowOfContext(hdc, hwnd) && *hwnd != nullptr; }

}  // namespace

LONG DibRowBytes(const BITMAPINFOHEADER& header)
{
    // Rounds bits up to whole 32-bit words: 3 pixels at 16 bits is 48 bits, so 2 words, 8 bytes.
    // The 64-bit product avoids overflow.
    return static_cast<LONG>(((static_cast<int64_t>(header.biWidth) * header.biBitCount + 31) / 32) * 4);
}

int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT colorUse)
{
    HWND hwnd = nullptr;
    Layout layout{};
    if (!TargetWindow(hdc, &hwnd) || bits == nullptr || colorUse != DIB_RGB_COLORS || !ReadLayout(info, &layout)) {
        return 0;
    }
    // A band starting at or past the last scan line has nothing to show.
    if (width == 0 || height == 0 || lines == 0 || width > static_cast<DWORD>(kMaxDimension) ||
        height > static_cast<DWORD>(kMaxDimension) || startScan >= static_cast<UINT>(layout.height)) {
        return 0;
    }
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    // Bottom-up, height 480, ySrc 0 and height 100: the visual top is 380, the bottom 100 rows.
    const int top = VisualTop(layout, ySrc, h);
    const RECT source{xSrc, top, xSrc + w, top + h};
    const RECT dest{xDest, yDest, xDest + w, yDest + h};
    if (!Show(hwnd, layout, static_cast<const uint8_t*>(bits), startScan, lines, source, dest)) return 0;
    // Returns the lines given, even when only part of them fell inside the source.
    return static_cast<int>(lines);
}

// The same checks as SetDIBitsToDevice, plus SRCCOPY only and positive sizes on both sides.
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop)
{
    HWND hwnd = nullptr;
    Layout layout{};
    if (!TargetWindow(hdc, &hwnd) || bits == nullptr || usage != DIB_RGB_COLORS || rop != SRCCOPY ||
        !ReadLayout(info, &layout)) {
        return 0;
    }
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0 || destWidth > kMaxDimension ||
        destHeight > kMaxDimension || srcWidth > kMaxDimension || srcHeight > kMaxDimension) {
        return 0;
    }
    const int top = VisualTop(layout, ySrc, srcHeight);
    const RECT source{xSrc, top, xSrc + srcWidth, top + srcHeight};
    const RECT dest{xDest, yDest, xDest + destWidth, yDest + destHeight};
    // The whole bitmap is one band: scan 0 through its height.
    if (!Show(hwnd, layout, static_cast<const uint8_t*>(bits), 0, static_cast<UINT>(layout.height), source, dest)) {
        return 0;
    }
    return srcHeight;
}

}  // namespace qzp
