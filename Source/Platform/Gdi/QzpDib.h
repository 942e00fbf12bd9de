// Device-independent bitmaps copied into a window's device context: the header that
// describes them, and the two copies the engine's software drawing mode uses to show its
// screen (unscaled, and stretched). Both convert the bitmap to the platform's 32-bit
// pixels and end in PresentToWindow (Window/QzpPresent.h), so the window shows the copy
// and keeps what lies outside it.
//
// Bitmaps are 16 bits a pixel (5-5-5 for BI_RGB; any masks for BI_BITFIELDS, for example
// 5-6-5 0xF800/0x07E0/0x001F or 5-5-5 0x7C00/0x03E0/0x001F) or 32 bits a pixel (0x00RRGGBB
// for BI_RGB; any masks for BI_BITFIELDS). A channel narrower than 8 bits is widened by
// repeating its bits (5-bit 0x1F is 0xFF, 0x10 is 0x84). Rows are stored bottom-up for a
// positive biHeight and top-down for a negative one, each row's length the width times the
// bit count rounded up to whole 32-bit words.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;  // palettes are not offered: the copies fail
constexpr DWORD SRCCOPY = 0x00CC0020;

struct BITMAPINFOHEADER {
    DWORD biSize;  // 40
    LONG biWidth;
    LONG biHeight;  // negative: rows top-down
    WORD biPlanes;  // 1
    WORD biBitCount;  // 16 or 32
    DWORD biCompression;  // BI_RGB or BI_BITFIELDS
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");

// The header followed by the red, green and blue masks (read for BI_BITFIELDS only).
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    DWORD bmiColors[3];
};

// Bytes from one row of the bitmap to the next.
LONG DibRowBytes(const BITMAPINFOHEADER& header);

// Copies `width` x `height` pixels from the bitmap, starting at (xSrc, ySrc), unscaled to
// (xDest, yDest) of the context's window (client coordinates). As for every bitmap, the
// source's y is counted from the bottom row for a bottom-up bitmap. `bits` holds the scan
// lines startScan .. startScan + lines - 1 (in storage order: for a bottom-up bitmap scan
// 0 is the bottom row); pixels of other scan lines are not copied. Returns the number of
// scan lines given (`lines`), 0 on failure (not a window's context, a header not described
// above, nothing to copy).
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT colorUse);

// Copies the source rectangle of the bitmap stretched to the destination rectangle of the
// context's window, each destination pixel taking the source pixel under its centre. Only
// SRCCOPY; sizes must be positive (no mirroring). Source pixels beyond the bitmap leave
// their destination pixels alone. Returns the source height, 0 on failure.
int StretchDIBits(HDC hdc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);

}  // namespace qzp
