// The platform's record of a window, shared by the window and message units and by the
// back-ends. Not seen by the engine.
#pragma once

#include <string>

#include "QzpWindow.h"

namespace qzp {

struct WindowObject {
    std::string className;
    std::string title;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT windowRect{};   // screen coordinates
    RECT clientRect{};   // screen coordinates
    HWND parent = nullptr;
    HINSTANCE instance = nullptr;
    DWORD threadId = 0;
    bool alive = true;
    bool visible = false;
    bool minimised = false;
    void* hostData = nullptr;  // owned by the back-end
};

// Finds a live window; null for a handle that is not (or no longer) a window.
WindowObject* LiveWindow(HWND hwnd);

// Removes every queued message addressed to a window (used when it is destroyed).
void DropQueuedMessages(HWND hwnd);

}  // namespace qzp
