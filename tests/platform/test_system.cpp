// The platform's system services: modules by name, threads, events, critical sections.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Control/QzpControl.h"
#include "System/QzpClock.h"
#include "System/QzpCom.h"
#include "System/QzpModule.h"
#include "System/QzpThread.h"

using namespace qzp;

namespace {

// Clears injected faults, hidden modules and hidden functions after each test, so one test's
// hiding cannot affect the next.
class SystemModules : public ::testing::Test {
protected:
    void TearDown() override { control::ClearFaults(); }
};

}  // namespace

TEST_F(SystemModules, LoadsByNameWithoutRegardToCaseAndCountsReferences)
{
    // Module names match regardless of case, and ".dll" may be left off. Both loads give the same
    // handle, and the reference count becomes 2.
    HMODULE a = LoadLibraryA("WINMM.DLL");
    HMODULE b = LoadLibraryA("winmm");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ModuleReferenceCount("winmm.dll"), 2);
    EXPECT_EQ(GetModuleHandleA("winmm.dll"), a);
    EXPECT_TRUE(FreeLibrary(a));
    EXPECT_TRUE(FreeLibrary(b));
    // With the count already at zero a further FreeLibrary fails, and the module can no longer be
    // found by handle.
    EXPECT_FALSE(FreeLibrary(b));
    EXPECT_EQ(ModuleReferenceCount("winmm.dll"), 0);
    EXPECT_EQ(GetModuleHandleA("winmm.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA("nosuch.dll"), nullptr);
}

TEST_F(SystemModules, FunctionsAreFoundByExactNameAndAreReal)
{
    HMODULE winmm = LoadLibraryA("winmm.dll");
    ASSERT_NE(winmm, nullptr);
    // Function names must match exactly: a different case or a prefix finds nothing.
    auto timeGetTimeProc = reinterpret_cast<DWORD (*)()>(GetProcAddress(winmm, "timeGetTime"));
    ASSERT_NE(timeGetTimeProc, nullptr);
    EXPECT_EQ(GetProcAddress(winmm, "TIMEGETTIME"), nullptr);
    EXPECT_EQ(GetProcAddress(winmm, "timeGetTim"), nullptr);
    // On the manual clock, the 20 ms Sleep must show as at least 20 ms through the looked-up
    // pointer, which shows it reaches the working timeGetTime.
    control::UseManualClock(true);
    DWORD first = timeGetTimeProc();
    Sleep(20);
    DWORD second = timeGetTimeProc();
    EXPECT_GE(second - first, 20u);
    control::UseManualClock(false);
    FreeLibrary(winmm);
}

TEST_F(SystemModules, HiddenModulesAndFunctionsAreNotFound)
{
    // The module is hidden under a differently cased name than the one loaded, so hiding also
    // ignores case.
    control::HideModule("Imm32.dll");
    control::HideFunction("winmm.dll", "timeGetTime");
    EXPECT_EQ(LoadLibraryA("imm32.dll"), nullptr);
    HMODULE winmm = LoadLibraryA("winmm.dll");
    ASSERT_NE(winmm, nullptr);
    EXPECT_EQ(GetProcAddress(winmm, "timeGetTime"), nullptr);
    // Only the hidden function is gone; its module's other functions are still found.
    EXPECT_NE(GetProcAddress(winmm, "timeBeginPeriod"), nullptr);
    EXPECT_NE(GetProcAddress(winmm, "timeGetDevCaps"), nullptr);
    // Clearing faults brings the hidden function back on the handle already open, without
    // reloading the module.
    control::ClearFaults();
    EXPECT_NE(GetProcAddress(winmm, "timeGetTime"), nullptr);
    FreeLibrary(winmm);
}

TEST(SystemClock, TickOffsetWrapsTheMillisecondCounter)
{
    control::UseManualClock(true);
    // Adds an offset 16 short of 2^32 to the millisecond count, so the readings sit close to the
    // wrap. The offset is set back to 0 afterwards for other tests.
    control::SetTickOffset(0xFFFFFFF0u);
    DWORD t = timeGetTime();
    Sleep(40);
    DWORD later = timeGetTime();
    EXPECT_GE(static_cast<DWORD>(later - t), 40u);  // unsigned difference across the wrap
    control::SetTickOffset(0);
    control::UseManualClock(false);
}

TEST(SystemClock, PerformanceCounterCanBeAbsentOrCoarse)
{
    LONGLONG frequency = 0;
    EXPECT_TRUE(QueryPerformanceFrequency(&frequency));
    EXPECT_GT(frequency, 0);
    // A frequency of 0 makes the counter absent, so the frequency query fails. A frequency of
    // 1000000 with a step of 50000 gives counts that are whole multiples of 50000.
    control::SetPerformanceCounter(0, 1);
    EXPECT_FALSE(QueryPerformanceFrequency(&frequency));
    control::SetPerformanceCounter(1000000, 50000);
    LONGLONG count = 0;
    EXPECT_TRUE(QueryPerformanceCounter(&count));
    EXPECT_EQ(count % 50000, 0);
    control::SetPerformanceCounter(-1, 0);
}

TEST(SystemThreads, ThreadIdsAreDistinctAndNeverZero)
{
    DWORD mine = GetCurrentThreadId();
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(GetCurrentThreadId(), mine);
    DWORD reported = 0;
    // Written by the new thread and read here after the wait, so it is atomic. Context carries it
    // through the thread's void* argument.
    std::atomic<DWORD> seen{0};
    struct Context {
        std::atomic<DWORD>* seen;
    } context{&seen};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            static_cast<Context*>(p)->seen->store(GetCurrentThreadId());
            return 42;
        },
        &context, 0, &reported);
    ASSERT_NE(thread, nullptr);
    // The thread's handle becomes signalled when the thread ends, and its exit code is the
    // lambda's return value, 42.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(seen.load(), reported);
    EXPECT_NE(reported, mine);
    CloseHandle(thread);
}

TEST(SystemThreads, ThreadCreationCanBeMadeToFail)
{
    // Only the first creation fails; the next one works and is waited for, so no thread is left
    // running.
    control::FailCall("CreateThread", 1);
    EXPECT_EQ(CreateThread(nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, nullptr), nullptr);
    HANDLE ok = CreateThread(nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, nullptr);
    ASSERT_NE(ok, nullptr);
    WaitForSingleObject(ok, INFINITE);
    CloseHandle(ok);
}

TEST(SystemHandles, ValuesThatAreNoObjectsAreRefused)
{
    EXPECT_FALSE(CloseHandle(nullptr));
    // Neither -1 nor the pseudo-handle from GetCurrentThread is a closable object.
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1))));
    EXPECT_FALSE(CloseHandle(GetCurrentThread()));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
    // Every call that looks a handle up refuses them too, rather than reading through them.
    const HANDLE invalid = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
    DWORD code = 0;
    for (HANDLE none : {invalid, GetCurrentThread()}) {
        EXPECT_EQ(WaitForSingleObject(none, 0), WAIT_FAILED);
        EXPECT_FALSE(SetEvent(none));
        EXPECT_FALSE(ResetEvent(none));
        EXPECT_FALSE(GetExitCodeThread(none, &code));
    }
}

TEST(SystemEvents, ManualResetStaysSignalledAutoResetReleasesOneWait)
{
    // manual is manual-reset and starts unsignalled; automatic is auto-reset and starts signalled.
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);  // created signalled
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);    // and reset by that wait
    CloseHandle(manual);
    CloseHandle(automatic);
}

TEST(SystemEvents, AWaitingThreadWakesWhenSignalled)
{
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> woke{0};
    std::thread waiter([&] {
        WaitForSingleObject(event, INFINITE);
        woke = 1;
    });
    // The 20 ms gives the waiter time to block. woke still being 0 shows the wait did not return
    // before SetEvent.
    Sleep(20);
    EXPECT_EQ(woke.load(), 0);
    SetEvent(event);
    waiter.join();
    EXPECT_EQ(woke.load(), 1);
    CloseHandle(event);
}

TEST(SystemCriticalSection, IsRecursiveForItsOwnerAndExcludesOthers)
{
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    // The owner enters twice, so another thread's TryEnter fails until both matching Leaves have
    // been made.
    EnterCriticalSection(&section);
    EnterCriticalSection(&section);
    std::atomic<int> entered{-1};
    std::thread other([&] { entered = TryEnterCriticalSection(&section); });
    other.join();
    EXPECT_EQ(entered.load(), FALSE);
    LeaveCriticalSection(&section);
    LeaveCriticalSection(&section);
    std::thread again([&] {
        entered = TryEnterCriticalSection(&section);
        // Leaving again lets DeleteCriticalSection run on a section no thread holds.
        if (entered) LeaveCriticalSection(&section);
    });
    again.join();
    EXPECT_EQ(entered.load(), TRUE);
    DeleteCriticalSection(&section);
}

TEST(SystemCom, StartsPerThreadAndCountsNesting)
{
    // A second call on the same thread returns S_FALSE and nests. The thread stays counted until
    // the matching number of CoUninitialize calls.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(ComStartedThreadCount(), 1);
    CoUninitialize();
    EXPECT_EQ(ComStartedThreadCount(), 1);
    CoUninitialize();
    EXPECT_EQ(ComStartedThreadCount(), 0);
    control::FailCall("CoInitializeEx", 1);
    // A failed start leaves the thread uncounted.
    EXPECT_TRUE(FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    EXPECT_EQ(ComStartedThreadCount(), 0);
}

TEST(SystemCom, UnknownClassIsNotRegistered)
{
    GUID unknown{0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // Starts non-null so that the check below shows the call clears it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, unknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}
