// Small helpers shared by the platform tests that need a window of their own.
#pragma once

#include "Control/QzpControl.h"
#include "Window/QzpMessages.h"
#include "Window/QzpWindow.h"

namespace platformtest {

// Picks the headless back-end and registers a window class with the given procedure; the
// class atom, 0 when registration failed.
inline qzp::ATOM UseHeadlessWithClass(const char* className, qzp::WNDPROC proc)
{
    qzp::control::UseBackend("headless");
    qzp::WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = proc;
    windowClass.lpszClassName = className;
    return qzp::RegisterClassExA(&windowClass);
}

// A small window (10 x 10 at the origin) of a class the test registered.
inline qzp::HWND CreateSmallWindow(const char* className)
{
    return qzp::CreateWindowExA(0, className, "t", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Destroys the window and unregisters its class.
inline void DestroyWindowAndClass(qzp::HWND hwnd, const char* className)
{
    qzp::DestroyWindow(hwnd);
    qzp::UnregisterClassA(className, nullptr);
}

// Removes every message waiting in this thread's queue.
inline void DrainMessages()
{
    qzp::MSG msg;
    while (qzp::PeekMessageA(&msg, nullptr, 0, 0, qzp::PM_REMOVE)) {
    }
}

}  // namespace platformtest
