// The software screen shown in a window: the screen image described as a top-down bitmap
// with bit-field masks and copied into the window's device context.
#include "QzScreenDib.h"

#include <vector>

#include "../../Platform/Window/QzpPaint.h"

#if __has_include("../../Platform/Gdi/QzpDib.h")
#include "../../Platform/Gdi/QzpDib.h"
#define QZ_HAVE_DIB_COPIES 1
#else
#include "../../Platform/Window/QzpPresent.h"
#define QZ_HAVE_DIB_COPIES 0
#endif

int CopyScreenImageToWindow(qzp::HWND window, const MEMIMG* image, int screenHeight, const qzp::RECT& source,
                            const qzp::RECT& dest)
{
    if (window == nullptr || IsValidMemImg(image) == 0) return -1;
    const MemImgBody* body = image->body;
    const int bytes = MemImgBytesPerPixelOf(image);
    const int bits = bytes * 8;
    const int srcW = source.right - source.left, srcH = source.bottom - source.top;
    const int dstW = dest.right - dest.left, dstH = dest.bottom - dest.top;
    if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return -1;
#if QZ_HAVE_DIB_COPIES
    // The row length in pixels, as the bitmap's width: a multiple of 8 pixels at 16 bits,
    // of 4 at 32 bits.
    int rowPixels = body->pitch / bytes;
    const int multiple = bits == 16 ? 8 : 4;
    rowPixels = (rowPixels + multiple - 1) / multiple * multiple;
    qzp::BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = rowPixels;
    info.bmiHeader.biHeight = -screenHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<qzp::WORD>(bits);
    info.bmiHeader.biCompression = qzp::BI_BITFIELDS;
    info.bmiColors[0] = body->format.redMask;
    info.bmiColors[1] = body->format.greenMask;
    info.bmiColors[2] = body->format.blueMask;
    qzp::HDC hdc = qzp::GetDC(window);
    if (hdc == nullptr) return -1;
    int copied = 0;
    const bool whole = source.left == 0 && source.top == 0 && srcW == image->width && srcH == screenHeight;
    if (whole && srcW == dstW && srcH == dstH) {
        copied = qzp::SetDIBitsToDevice(hdc, dest.left, dest.top, static_cast<qzp::DWORD>(srcW),
                                        static_cast<qzp::DWORD>(srcH), 0, 0, 0, static_cast<qzp::UINT>(screenHeight),
                                        image->pixels, &info, qzp::DIB_RGB_COLORS);
    } else {
        copied = qzp::StretchDIBits(hdc, dest.left, dest.top, dstW, dstH, source.left, source.top, srcW, srcH,
                                    image->pixels, &info, qzp::DIB_RGB_COLORS, qzp::SRCCOPY);
    }
    qzp::ReleaseDC(window, hdc);
    return copied != 0 ? 0 : -1;
#else
    // Without the bitmap copies of the platform: the pixels widened to 0x00RRGGBB and shown
    // directly.
    static std::vector<uint32_t> wide;
    wide.resize(static_cast<size_t>(image->width) * static_cast<size_t>(image->height));
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
            const uint32_t v = GetMemImgPixel(image, x, y);
            uint32_t rgb = v & 0xFFFFFFu;
            if (bits == 16) {
                const uint32_t r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
                rgb = ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
            }
            wide[static_cast<size_t>(y) * static_cast<size_t>(image->width) + static_cast<size_t>(x)] = rgb;
        }
    }
    (void)body;
    (void)screenHeight;
    return qzp::PresentToWindow(window, wide.data(), image->width, image->height, image->width * 4, &source, &dest)
               ? 0
               : -1;
#endif
}
