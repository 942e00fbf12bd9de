// Painting: the update area of a window, WM_PAINT, device contexts, stock and solid
// brushes and filling rectangles. A device context paints into the window through the
// back-end (the SDL window surface, or the headless record of fills).
#pragma once

#include "../QzpTypes.h"
#include "QzpMessages.h"

namespace qzp {

using COLORREF = DWORD;
using HGDIOBJ = void*;
inline COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;  // client coordinates
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// GetStockObject.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;  // hollow: filling with it paints nothing

// GetDeviceCaps.
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int VREFRESH = 116;

// Adds a rectangle (client coordinates; null: the whole client area) to the update area.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Starts painting: fills `paint` with the update area and a device context, and empties
// the update area. Returns the device context, or null for a window that is not alive.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A device context for a window's client area; null hwnd: the whole screen.
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
int GetDeviceCaps(HDC hdc, int index);

HGDIOBJ GetStockObject(int object);
HBRUSH CreateSolidBrush(COLORREF color);
BOOL DeleteObject(HGDIOBJ object);
// Fills the rectangle (client coordinates of the context's window) with the brush.
int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);

// ---- Inside the platform ------------------------------------------------------------
// The window a device context paints into: false for a handle that is no device context;
// true with null for the screen's context.
bool WindowOfContext(HDC hdc, HWND* hwnd);
// The WM_PAINT message of a window of `threadId` waiting to be painted (matching the
// filter as PeekMessageA does); false when none is.
bool PendingPaintMessage(DWORD threadId, HWND filter, UINT filterMin, UINT filterMax,
                         MSG* msg);

}  // namespace qzp
