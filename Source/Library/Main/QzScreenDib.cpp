// The software screen shown in a window: the screen image described as a top-down bitmap
// with bit-field masks and copied into the window's device context.
#include "QzScreenDib.h"

#include "../../Platform/Window/QzpPaint.h"

#include "../../Platform/Gdi/QzpDib.h"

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
}
