// Threads that end early, suspend themselves and are resumed by another thread.
#include <gtest/gtest.h>

#include <atomic>

#include "System/QzpThread.h"

using namespace qzp;

namespace {

// Its destructor raising the flag is how the first test sees that ExitThread unwound this frame
// instead of abandoning it.
struct Tracker {
    ~Tracker() { destroyed->store(true); }
    std::atomic<bool>* destroyed;
};

// Ends the thread from a frame below the thread procedure, so the procedure's own return of 1 is
// never reached and the exit code must be 7.
void LeaveFromDeepInside(std::atomic<bool>* destroyed)
{
    Tracker tracker{destroyed};
    ExitThread(7);
}

struct SuspendContext {
    std::atomic<int> stage{0};
    // Starts at 99 so the test can tell that SuspendSelf stored SuspendThread's result, which the
    // second test expects to be 0, the count before this suspension.
    DWORD previousCount = 99;
};

DWORD SuspendSelf(void* parameter)
{
    auto* context = static_cast<SuspendContext*>(parameter);
    context->stage.store(1);
    // Blocks here until another thread resumes it; stage stays 1 meanwhile and becomes 2 only
    // after.
    context->previousCount = SuspendThread(GetCurrentThread());
    context->stage.store(2);
    return 0;
}

}  // namespace

TEST(SystemThreads, ExitThreadEndsWithItsCodeAndUnwindsTheFramesItLeaves)
{
    std::atomic<bool> destroyed{false};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void* p) -> DWORD {
            LeaveFromDeepInside(static_cast<std::atomic<bool>*>(p));
            return 1;  // never reached
        },
        &destroyed, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(destroyed.load());
    CloseHandle(thread);
}

TEST(SystemThreads, ASuspendedThreadRunsOnOnlyWhenResumed)
{
    SuspendContext context;
    HANDLE thread = CreateThread(nullptr, 0, SuspendSelf, &context, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Until the thread is really suspended a resume finds a count of 0 and changes nothing.
    DWORD previous = 0;
    while ((previous = ResumeThread(thread)) == 0) Sleep(0);
    // 1 means the resume found the thread in its self-suspension and let it continue.
    EXPECT_EQ(previous, 1u);
    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(context.stage.load(), 2);
    EXPECT_EQ(context.previousCount, 0u);
    // The thread has ended, so there is no suspension left to undo.
    EXPECT_EQ(ResumeThread(thread), 0u);
    CloseHandle(thread);
}

TEST(SystemThreads, OnlyAThreadItselfCanSuspendAndPrioritiesAreKept)
{
    SuspendContext context;
    HANDLE thread = CreateThread(nullptr, 0, SuspendSelf, &context, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // SuspendThread on another thread's handle is refused with (DWORD)-1, whether or not that
    // thread has suspended itself yet.
    EXPECT_EQ(SuspendThread(thread), static_cast<DWORD>(-1));    // from outside
    EXPECT_EQ(SuspendThread(GetCurrentThread()), static_cast<DWORD>(-1));  // not ours
    EXPECT_EQ(ResumeThread(nullptr), static_cast<DWORD>(-1));
    // The priority is set on the other thread and must read back unchanged.
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_LOWEST));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_LOWEST);
    while (ResumeThread(thread) == 0) Sleep(0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}
