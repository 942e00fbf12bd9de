// The mouse cursor: its shape, the show count, its position and its confinement.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

// LoadCursorA with a null instance and one of these ids gives a system cursor.
inline const char* IDC_ARROW() { return reinterpret_cast<const char*>(static_cast<uintptr_t>(32512)); }
inline const char* IDC_IBEAM() { return reinterpret_cast<const char*>(static_cast<uintptr_t>(32513)); }
inline const char* IDC_WAIT() { return reinterpret_cast<const char*>(static_cast<uintptr_t>(32514)); }

HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
// Sets the cursor shape (null: no cursor); returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Raises (show TRUE) or lowers the show count and returns the new count; the cursor is
// shown while the count is 0 or more. The count starts at 0.
int ShowCursor(BOOL show);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
// Confines the cursor to a screen rectangle; null releases it.
BOOL ClipCursor(const RECT* rect);
// The confinement in force (the whole desktop when there is none).
BOOL GetClipCursor(RECT* rect);

// ---- For the control surface ----------------------------------------------------------
// The user moved the mouse to a point on the screen (the confinement in force applies).
void MoveCursorAsUser(int x, int y);
struct CursorState {
    int showCount;
    bool hasShape;
    POINT position;
    bool clipped;
    RECT clip;
};
CursorState ReadCursorState();

}  // namespace qzp
