/*
 * Keeps the cursor's shape, show count, position and confinement under one mutex, and passes
 * changes on to the back-end after the lock is released. The position is the host's when
 * queryCursor answers. Otherwise it is the last one set by SetCursorPos, ClipCursor or
 * MoveCursorAsUser, each of which keeps it inside the clip rectangle, or inside the desktop when
 * none is set.
 */
#include "QzpCursor.h"

#include <algorithm>
#include <mutex>

#include "../Backend/QzpBackend.h"
#include "QzpSystemParameters.h"

namespace qzp {
namespace {

struct CursorObject {
    int id;
};
CursorObject g_systemCursors[] = {{32512}, {32513}, {32514}};

std::mutex g_lock;
// The shape starts as the arrow, the first system cursor.
HCURSOR g_shape = &g_systemCursors[0];
int g_showCount = 0;
POINT g_position{0, 0};
bool g_clipped = false;
RECT g_clip{0, 0, 0, 0};

RECT DesktopRect()
{
    int width = 0, height = 0;
    DesktopSize(&width, &height, nullptr);
    return RECT{0, 0, width, height};
}

// A point kept inside a rectangle (right and bottom exclusive), as the system keeps the
// cursor inside its confinement.
POINT Confine(POINT p, const RECT& r)
{
    // Right and bottom are exclusive: with {0,0,640,480}, (700,-5) becomes (639,0).
    p.x = std::max<LONG>(r.left, std::min<LONG>(p.x, r.right - 1));
    p.y = std::max<LONG>(r.top, std::min<LONG>(p.y, r.bottom - 1));
    return p;
}

// Where the cursor may be: the clip rectangle, or else the desktop. Caller holds g_lock.
RECT Confinement() { return g_clipped ? g_clip : DesktopRect(); }

}  // namespace

HCURSOR LoadCursorA(HINSTANCE instance, const char* name)
{
    if (instance != nullptr) return nullptr;  // programs carry no cursors of their own here
    // The name is the integer id itself, as the IDC_ values in the header pass it.
    const uintptr_t id = reinterpret_cast<uintptr_t>(name);
    for (CursorObject& cursor : g_systemCursors) {
        if (static_cast<uintptr_t>(cursor.id) == id) return &cursor;
    }
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    std::lock_guard<std::mutex> hold(g_lock);
    HCURSOR previous = g_shape;
    g_shape = cursor;
    return previous;
}

HCURSOR GetCursor()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_shape;
}

int ShowCursor(BOOL show)
{
    int count;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_showCount += show ? 1 : -1;
        count = g_showCount;
    }
    // Called outside the lock; from 0, one ShowCursor(FALSE) gives -1 and hides the cursor.
    Backend().showCursor(count >= 0);
    return count;
}

BOOL GetCursorPos(POINT* point)
{
    if (point == nullptr) return FALSE;
    POINT host;
    const bool fromHost = Backend().queryCursor(&host);
    std::lock_guard<std::mutex> hold(g_lock);
    // When the host cannot be asked, the last position kept here is returned.
    if (fromHost) g_position = host;
    *point = g_position;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    POINT p{x, y};
    {
        std::lock_guard<std::mutex> hold(g_lock);
        p = Confine(p, Confinement());
        g_position = p;
    }
    Backend().warpCursor(p.x, p.y);
    return TRUE;
}

BOOL ClipCursor(const RECT* rect)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (rect == nullptr) {
            g_clipped = false;
        } else {
            g_clipped = true;
            g_clip = *rect;
            // A new rectangle pulls the remembered position inside it at once.
            g_position = Confine(g_position, g_clip);
        }
    }
    Backend().clipCursor(rect);
    return TRUE;
}

BOOL GetClipCursor(RECT* rect)
{
    if (rect == nullptr) return FALSE;
    std::lock_guard<std::mutex> hold(g_lock);
    *rect = Confinement();
    return TRUE;
}

void MoveCursorAsUser(int x, int y)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_position = Confine(POINT{x, y}, Confinement());
}

CursorState ReadCursorState()
{
    std::lock_guard<std::mutex> hold(g_lock);
    // hasShape is false after SetCursor(nullptr).
    return CursorState{g_showCount, g_shape != nullptr, g_position, g_clipped, g_clip};
}
}  // namespace qzp
