/*
 * Keeps each window's pending update area as one rectangle plus an erase flag, guarded by
 * WindowLock(), and hands out device contexts and brushes as heap objects carrying a stamp that
 * AsContext and AsBrush check before any use. InvalidateRect grows the rectangle, while
 * ValidateRect and BeginPaint empty it. PendingPaintMessage reports WM_PAINT for a window for as
 * long as its area is pending. BeginPaint pairs with EndPaint, GetDC with ReleaseDC, and
 * CreateSolidBrush with DeleteObject. FillRect clips to the client area and passes an 0x00RRGGBB
 * colour to the back-end.
 */
#include "QzpPaint.h"

#include <algorithm>
#include <mutex>

#include "../Backend/QzpBackend.h"
#include "../Gdi/QzpFont.h"
#include "QzpDisplayMode.h"
#include "QzpWindowObject.h"

namespace qzp {
namespace {

// The stamps written into the first field of each context and brush; a handle is taken as one of
// these objects only when that field holds the matching stamp.
constexpr uint32_t kContextMagic = 0x51445843;  // "QDXC"
constexpr uint32_t kBrushMagic = 0x51425253;    // "QBRS"

// A device context holds only the window it paints into; GetDC allocates one per call and
// ReleaseDC frees it.
struct DeviceContext {
    uint32_t magic;
    HWND hwnd;  // null: the screen
};

// Stock brushes live in g_stockBrushes and DeleteObject refuses them; a hollow brush makes
// FillRect succeed without painting; color is a COLORREF with its top byte cleared.
struct BrushObject {
    uint32_t magic;
    bool stock;
    bool hollow;
    COLORREF color;
};

// Indexed directly by the GetStockObject constants, so the order must stay WHITE_BRUSH through
// NULL_BRUSH; entry 5 is the hollow one, and its colour is never read.
BrushObject g_stockBrushes[] = {
    {kBrushMagic, true, false, RGB(255, 255, 255)}, {kBrushMagic, true, false, RGB(192, 192, 192)},
    {kBrushMagic, true, false, RGB(128, 128, 128)}, {kBrushMagic, true, false, RGB(64, 64, 64)},
    {kBrushMagic, true, false, RGB(0, 0, 0)},       {kBrushMagic, true, true, 0},
};

// Returns the context only when the handle is non-null and carries kContextMagic; otherwise it
// returns null, which its callers treat as failure.
DeviceContext* AsContext(HDC hdc)
{
    auto* context = static_cast<DeviceContext*>(hdc);
    return context != nullptr && context->magic == kContextMagic ? context : nullptr;
}

BrushObject* AsBrush(HGDIOBJ object)
{
    auto* brush = static_cast<BrushObject*>(object);
    return brush != nullptr && brush->magic == kBrushMagic ? brush : nullptr;
}

// Smallest rectangle holding both, gap included: {0,0,10,10} and {20,20,30,30} give {0,0,30,30}.
RECT Union(const RECT& a, const RECT& b)
{
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT ClientArea(WindowObject* window) { return RECT{0, 0, Width(window->clientRect), Height(window->clientRect)}; }

// The part of `rect` inside the client area; empty when none is.
RECT ClipToClient(WindowObject* window, const RECT& rect)
{
    // For example, with a 100x50 client area, {-10,40,30,80} becomes {0,40,30,50}.
    RECT area = ClientArea(window);
    RECT r{std::max(rect.left, area.left), std::max(rect.top, area.top), std::min(rect.right, area.right),
           std::min(rect.bottom, area.bottom)};
    // Clamped so that a rectangle wholly outside comes out empty but not inverted: {200,0,300,10}
    // in a 100-wide area gives left 200 and right 100, and right is raised to 200.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Nothing waits to be painted any more. Caller holds WindowLock().
void ClearUpdate(WindowObject* window)
{
    window->updatePending = false;
    window->eraseRequested = false;
    window->updateRect = RECT{0, 0, 0, 0};
}

}  // namespace

// The result is TRUE for any live window, even when clipping leaves nothing to add.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> hold(WindowLock());
    RECT area = rect != nullptr ? ClipToClient(window, *rect) : ClientArea(window);
    if (IsEmpty(area)) return TRUE;
    // A new area replaces the stale rectangle left behind by ClearUpdate instead of being united
    // with it, so the old zeros cannot drag the union to 0,0.
    window->updateRect = window->updatePending ? Union(window->updateRect, area) : area;
    window->updatePending = true;
    // Erase only ever sets the flag, and the flag stays set until ClearUpdate, so a later call
    // with FALSE does not withdraw an earlier erase request.
    if (erase) window->eraseRequested = true;
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> hold(WindowLock());
    // The update area is kept as one rectangle: validating part of it empties it only when
    // that part covers it.
    if (rect == nullptr || (rect->left <= window->updateRect.left && rect->top <= window->updateRect.top &&
                            rect->right >= window->updateRect.right &&
                            rect->bottom >= window->updateRect.bottom)) {
        ClearUpdate(window);
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> hold(WindowLock());
    // The erase argument is ignored; a window with nothing pending gets an empty rectangle and
    // FALSE.
    if (rect != nullptr) *rect = window->updatePending ? window->updateRect : RECT{0, 0, 0, 0};
    return window->updatePending ? TRUE : FALSE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr || paint == nullptr) return nullptr;
    *paint = PAINTSTRUCT{};
    {
        // The area is read and emptied within one hold of the lock, so an InvalidateRect that runs
        // concurrently either lands in rcPaint or stays pending for the next WM_PAINT.
        std::lock_guard<std::recursive_mutex> hold(WindowLock());
        paint->rcPaint = window->updatePending ? window->updateRect : RECT{0, 0, 0, 0};
        paint->fErase = window->eraseRequested ? TRUE : FALSE;
        ClearUpdate(window);
    }
    // The context is taken after the update area is cleared; if the window died in between, GetDC
    // gives null and so does BeginPaint.
    paint->hdc = GetDC(hwnd);
    return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
    if (paint == nullptr) return FALSE;
    // hwnd is not checked. The context in paint is released whatever window it belongs to, and
    // TRUE is returned even when ReleaseDC refuses a null hdc.
    ReleaseDC(hwnd, paint->hdc);
    return TRUE;
}

HDC GetDC(HWND hwnd)
{
    // A null hwnd is the screen; any other handle must be a live window of this process.
    if (hwnd != nullptr && LiveWindow(hwnd) == nullptr) return nullptr;
    return new DeviceContext{kContextMagic, hwnd};
}

int ReleaseDC(HWND, HDC hdc)
{
    DeviceContext* context = AsContext(hdc);
    if (context == nullptr) return 0;
    // The stamp is cleared before the memory is freed.
    context->magic = 0;
    delete context;
    return 1;
}

bool WindowOfContext(HDC hdc, HWND* hwnd)
{
    DeviceContext* context = AsContext(hdc);
    if (context == nullptr) return false;
    *hwnd = context->hwnd;
    return true;
}

int GetDeviceCaps(HDC hdc, int index)
{
    // Any index other than the five listed here gives 0, as does a handle that is not a context.
    if (AsContext(hdc) == nullptr) return 0;
    // The display as it is now: a full-screen mode switched to, else the desktop.
    const DisplayMode mode = DisplayModeInForce();
    switch (index) {
    case HORZRES: return mode.width;
    case VERTRES: return mode.height;
    case BITSPIXEL: return mode.bitsPerPixel;
    case PLANES: return 1;
    case VREFRESH: return mode.refreshRate;
    default: return 0;
    }
}

HGDIOBJ GetStockObject(int object)
{
    // The range check is what keeps the direct index into g_stockBrushes in bounds.
    if (object < WHITE_BRUSH || object > NULL_BRUSH) return nullptr;
    return &g_stockBrushes[object];
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    // The top byte of the colour is dropped, so only the three colour bytes are stored.
    return new BrushObject{kBrushMagic, false, false, color & 0x00FFFFFFu};
}

BOOL DeleteObject(HGDIOBJ object)
{
    // Fonts are Gdi's objects, known by its own list of live fonts.
    const int fontDeleted = DeleteFontObject(object);
    // A negative result means the handle is not a font and falls through to the brush checks; any
    // other result is the answer.
    if (fontDeleted >= 0) return fontDeleted;
    BrushObject* brush = AsBrush(object);
    if (brush == nullptr) return FALSE;
    if (brush->stock) return TRUE;  // stock objects are never deleted
    brush->magic = 0;
    delete brush;
    return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brushHandle)
{
    DeviceContext* context = AsContext(hdc);
    BrushObject* brush = AsBrush(brushHandle);
    if (context == nullptr || rect == nullptr || brush == nullptr) return 0;
    // A hollow brush reports success without touching the context's window.
    if (brush->hollow) return 1;
    WindowObject* window = LiveWindow(context->hwnd);
    // A screen context (null hwnd) paints nothing but reports success; a context whose window has
    // since died returns 0.
    if (window == nullptr) return context->hwnd == nullptr ? 1 : 0;
    RECT area;
    {
        std::lock_guard<std::recursive_mutex> hold(WindowLock());
        area = ClipToClient(window, *rect);
    }
    if (IsEmpty(area)) return 1;
    const COLORREF c = brush->color;
    // Swaps the low and high colour bytes, turning COLORREF 0x00BBGGRR into 0x00RRGGBB;
    // RGB(255,128,0) = 0x000080FF becomes 0xFF8000.
    const uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    Backend().fillRect(window, area, rgb);
    return 1;
}

}  // namespace qzp
