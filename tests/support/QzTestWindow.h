// Shared by the main-window tests: a fixture that runs each test in a fresh folder on the
// headless desktop and ends the engine afterwards, and a look at the log.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Control/QzpControl.h"
#include "System/QzpCodePage.h"
#include "System/QzpThread.h"
#include "Window/QzpWindowServices.h"
#include "QzSystem.h"
#include "QzTestSupport.h"
#include "Windows/QzWindow.h"

namespace windowtest {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { qzp::control::UseBackend("headless"); }
    void TearDown() override
    {
        EngineEnd();
        qzp::control::ClearFaults();
    }
    // The log so far, as UTF-8.
    std::string Log() const { return qztest::Utf8FromCp932(qztest::ReadFileBytes(dir_.path() + "/Log.txt")); }
    bool LogHas(const std::string& utf8) const { return Log().find(utf8) != std::string::npos; }

    qztest::ScopedTempDir dir_;
};

inline int Width(const qzp::RECT& r) { return r.right - r.left; }
inline int Height(const qzp::RECT& r) { return r.bottom - r.top; }

inline qzp::LPARAM PackPoint(int x, int y)
{
    return qzp::MAKELPARAM(static_cast<qzp::WORD>(static_cast<int16_t>(x)), static_cast<qzp::WORD>(static_cast<int16_t>(y)));
}

// A window of class `className` in this process, as another copy of the program would leave
// on the desktop: the class is registered with the default procedure. nullptr when either
// step fails.
inline qzp::HWND OpenOtherCopyWindow(const char* className)
{
    qzp::WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = qzp::DefWindowProcA;
    windowClass.lpszClassName = className;
    if (qzp::RegisterClassExA(&windowClass) == 0) return nullptr;
    return qzp::CreateWindowExA(0, className, "other", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
}

// Runs the pump until nothing is left to do (bounded).
inline void Settle()
{
    for (int i = 0; i < 20; ++i) PumpWindowMessages();
}

}  // namespace windowtest
