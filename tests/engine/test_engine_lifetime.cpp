// EngineInit and EngineEnd: flags, switches, the system function table and COM.
#include <gtest/gtest.h>

#include "Control/QzpControl.h"
#include "QzEngineLock.h"
#include "QzSystem.h"
#include "QzSystemFunctions.h"
#include "QzTestSupport.h"
#include "System/QzpCom.h"
#include "System/QzpModule.h"
#include "Windows/QzWindow.h"

namespace {

// TearDown ends the engine and clears injected faults after every test, so a forced failure cannot
// reach the next test. dir_ gives each test its own temporary directory, where the log file is
// written.
class EngineLifetimeTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        EngineEnd();
        qzp::control::ClearFaults();
    }
    qztest::ScopedTempDir dir_;
};

}  // namespace

// Ending without a start returns 0, and the call lock is never created.
TEST_F(EngineLifetimeTest, EndBeforeInitDoesNothingNotEvenCreateTheLock)
{
    EXPECT_EQ(EngineEnd(), 0);
    EXPECT_EQ(EngineCallLockReady(), 0);
    EXPECT_EQ(IsEngineInitialised(), 0);
}

TEST_F(EngineLifetimeTest, InitStartsOnceAndEndReleasesEverything)
{
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(IsEngineInitialised(), 1);
    EXPECT_EQ(g_engine.engineInitialising, 0);
    // A reference count of 1 shows the library was loaded a single time.
    EXPECT_EQ(qzp::ModuleReferenceCount("winmm.dll"), 1);
    EXPECT_EQ(qzp::ComStartedThreadCount(), 1);
    EXPECT_NE(GetMainWindowHandle(), nullptr);

    // A second call returns at once without starting anything again.
    EXPECT_EQ(EngineInit(), 0);
    EXPECT_EQ(qzp::ModuleReferenceCount("winmm.dll"), 1);
    EXPECT_EQ(qzp::ComStartedThreadCount(), 1);

    EXPECT_EQ(EngineEnd(), 0);
    EXPECT_EQ(IsEngineInitialised(), 0);
    EXPECT_EQ(EngineCallLockReady(), 0);
    EXPECT_EQ(qzp::ComStartedThreadCount(), 0);
    // After the end, every library the engine loaded holds no reference.
    for (const char* module : {"ws2_32.dll", "Imm32.dll", "winmm.dll", "ole32.dll", "comctl32.dll",
                               "dwmapi.dll", "User32.dll"}) {
        EXPECT_EQ(qzp::ModuleReferenceCount(module), 0) << module;
    }
    EXPECT_EQ(g_sys.timeGetTime, nullptr);
    EXPECT_EQ(GetTickMs(0), -1);
    // The main window is destroyed, not just hidden.
    EXPECT_FALSE(qzp::IsWindow(g_window.mainWindow));
}

TEST_F(EngineLifetimeTest, TheEngineCanBeStartedAgainAfterAnEnd)
{
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(EngineEnd(), 0);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(IsEngineInitialised(), 1);
    // Pumping succeeds again, showing that the restart built a working window.
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(qzp::ModuleReferenceCount("winmm.dll"), 1);
}

TEST_F(EngineLifetimeTest, FailedWindowStartupLeavesBothFlagsClear)
{
    // The window creation call is forced to fail, so startup must return -1 and undo its earlier
    // steps.
    qzp::control::FailCall("CreateWindowExA");
    EXPECT_EQ(EngineInit(), -1);
    EXPECT_EQ(IsEngineInitialised(), 0);
    EXPECT_EQ(g_engine.engineInitialising, 0);
    // What had been started is stopped again.
    EXPECT_EQ(qzp::ComStartedThreadCount(), 0);
    EXPECT_EQ(qzp::ModuleReferenceCount("winmm.dll"), 0);
    // A failed start leaves the program to end: presenting refuses work.
    EXPECT_NE(PresentScreen(), 0);
}

TEST_F(EngineLifetimeTest, FailedClassRegistrationEndsInFailedStartup)
{
    qzp::control::FailCall("RegisterClassExA");
    EXPECT_EQ(EngineInit(), -1);
    EXPECT_EQ(IsEngineInitialised(), 0);
    // A failed registration also sets the quit flag.
    EXPECT_EQ(GetQuitFlag(), 1);
}

TEST_F(EngineLifetimeTest, ComFailureIsLoggedAndStartupGoesOn)
{
    qzp::control::FailCall("CoInitializeEx");
    // A COM failure is not fatal: startup still returns 0, only without COM.
    EXPECT_EQ(EngineInit(), 0);
    EXPECT_EQ(IsComStarted(), 0);
    EXPECT_EQ(qzp::ComStartedThreadCount(), 0);
}

TEST_F(EngineLifetimeTest, MissingLibrariesAndFunctionsLeaveNullEntries)
{
    qzp::control::HideModule("winmm.dll");
    qzp::control::HideFunction("ole32.dll", "CoUninitialize");
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(g_sys.winmmModule, nullptr);
    EXPECT_EQ(g_sys.timeGetTime, nullptr);
    EXPECT_EQ(GetTickMs(0), -1);  // no timer without the multimedia library
    EXPECT_NE(g_sys.ole32Module, nullptr);
    EXPECT_NE(g_sys.CoInitializeEx, nullptr);
    EXPECT_EQ(g_sys.CoUninitialize, nullptr);
    // Loading the table twice keeps what is loaded and the references it holds.
    LoadSystemFunctionTable();
    // The second load takes no extra reference on ole32.dll.
    EXPECT_EQ(qzp::ModuleReferenceCount("ole32.dll"), 1);
}

// Turning windowless on forces no-graphics on, but turning it off leaves no-graphics set. Only
// SetNoGraphicsMode(0) clears it.
TEST(EngineSwitches, WindowlessImpliesNoGraphicsButDoesNotClearIt)
{
    SetNoGraphicsMode(0);
    SetWindowlessMode(1);
    EXPECT_EQ(GetNoGraphicsMode(), 1);
    SetWindowlessMode(0);
    EXPECT_EQ(GetNoGraphicsMode(), 1);
    SetNoGraphicsMode(0);
    EXPECT_EQ(GetNoGraphicsMode(), 0);
}

TEST(EngineSwitches, FpuPreserveIsRefusedWhileTheEngineRuns)
{
    qztest::ScopedTempDir dir;
    EXPECT_EQ(SetFpuPreserve(1), 0);
    ASSERT_EQ(EngineInit(), 0);
    // The switch is refused with -1 while the engine runs, and accepted again once it has ended.
    EXPECT_EQ(SetFpuPreserve(0), -1);
    EngineEnd();
    EXPECT_EQ(SetFpuPreserve(0), 0);
}

TEST(EngineSwitches, WindowlessEngineRunsWithoutAWindowAndEndsItsPump)
{
    qztest::ScopedTempDir dir;
    SetWindowlessMode(1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(GetMainWindowHandle(), nullptr);
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(EngineEnd(), 0);
    // After the end the quit flag is set and the pump returns -1 instead of working.
    EXPECT_EQ(GetQuitFlag(), 1);
    EXPECT_EQ(PumpWindowMessages(), -1);
}

TEST(FatalErrorExit, StopsTheEngineAndExitsWithMinusOne)
{
    // The block runs in a child process. The exit code 255 is -1 as seen in the low eight bits of
    // the status.
    EXPECT_EXIT(
        {
            qztest::ScopedTempDir dir;
            EngineInit();
            FatalErrorExitFormatted("fatal %d", 7);
        },
        ::testing::ExitedWithCode(255), "");
}

TEST_F(EngineLifetimeTest, A24BitDesktopIsAcceptedForFullScreen)
{
    // The desktop depth is set back to 0 afterwards so later tests see the default.
    qzp::control::SetDesktopColorDepth(24);
    EXPECT_EQ(EngineInit(), 0);
    qzp::control::SetDesktopColorDepth(0);
}

TEST_F(EngineLifetimeTest, A24BitWindowedDesktopIsRefusedWithoutUndoingTheEarlySteps)
{
    qzp::control::SetDesktopColorDepth(24);
    ChangeWindowMode(1);
    EXPECT_EQ(EngineInit(), -1);
    qzp::control::SetDesktopColorDepth(0);
    EXPECT_EQ(IsEngineInitialised(), 0);
    // The refusal returns at once: the engine is left initialising, with the function table
    // and the log still in place, and no window.
    EXPECT_EQ(g_engine.engineInitialising, 1);
    EXPECT_EQ(qzp::ModuleReferenceCount("winmm.dll"), 1);
    EXPECT_EQ(GetMainWindowHandle(), nullptr);
    // The log is written in CP932, so it is converted to UTF-8 before comparing against the
    // literals.
    std::string log = qztest::Utf8FromCp932(qztest::ReadFileBytes("Log.txt"));
    EXPECT_NE(log.find(u8"ＱＺライブラリは２４ビットカラーモードに対応していません"), std::string::npos);
    // The refusal message is present, but the COM step's message is absent, showing the refusal
    // comes before COM starts.
    EXPECT_EQ(log.find(u8"ＣＯＭの初期化"), std::string::npos);
}
