// The per-thread message queue: posting, the order of removal, filters and the quit message.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Control/QzpControl.h"
#include "System/QzpThread.h"
#include "Window/QzpMessages.h"
#include "Window/QzpWindow.h"
#include "QzTestPlatform.h"

using namespace qzp;

namespace {

// Messages the window procedure received, in order. SetUp clears it after the window is created,
// so creation messages are not counted.
std::vector<UINT> g_seen;

// Records every message it receives and then hands it to the default procedure. That hand-off is
// what lets the WM_CLOSE test see the window destroyed.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_seen.push_back(message);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class MessageQueue : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registers the class with RecordingProc on the headless desktop. A zero result stops the
        // fixture before any window exists.
        ASSERT_NE(platformtest::UseHeadlessWithClass("QueueTestClass", RecordingProc), 0);
        hwnd_ = platformtest::CreateSmallWindow("QueueTestClass");
        ASSERT_NE(hwnd_, nullptr);
        g_seen.clear();
    }
    void TearDown() override
    {
        // Destroys the window and unregisters the class, then drains the queue so no leftover
        // posted message reaches the next test.
        platformtest::DestroyWindowAndClass(hwnd_, "QueueTestClass");
        platformtest::DrainMessages();
    }
    HWND hwnd_ = nullptr;
};

}  // namespace

TEST_F(MessageQueue, MessagesComeOutInPostedOrderAndQuitComesLast)
{
    // The quit is posted first but expected last. WM_QUIT comes out only after all posted window
    // and thread messages have been removed, and it carries the exit code 3 in wParam.
    PostQuitMessage(3);
    PostMessageA(hwnd_, WM_USER + 1, 0, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 2, 0, 0);
    PostMessageA(hwnd_, WM_USER + 3, 0, 0);
    std::vector<UINT> order;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        if (msg.message == WM_QUIT) {
            EXPECT_EQ(msg.wParam, 3u);
        }
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_QUIT}));
}

TEST_F(MessageQueue, FiltersSelectThreadMessagesOrOneWindow)
{
    PostMessageA(hwnd_, WM_USER + 1, 0, 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 2, 0, 0);
    MSG msg;
    // With the ThreadMessagesOnly() filter, only messages posted without a window qualify. So the
    // thread message comes out ahead of the window message that was posted before it.
    ASSERT_TRUE(PeekMessageA(&msg, ThreadMessagesOnly(), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2u);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_FALSE(PeekMessageA(&msg, ThreadMessagesOnly(), 0, 0, PM_REMOVE));
    // PM_NOREMOVE leaves the window message queued. The next call, with a range of exactly
    // WM_USER+1, can still remove it, and that leaves the queue empty.
    ASSERT_TRUE(PeekMessageA(&msg, hwnd_, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessageA(&msg, hwnd_, WM_USER + 1, WM_USER + 1, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueue, MessagesAreForTheThreadThatOwnsTheWindow)
{
    // The other thread's queue holds none of this thread's messages, and its own quit does not
    // land here. After the join, this thread finds only WM_USER+5.
    std::thread other([] {
        MSG msg;
        EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
        PostQuitMessage(0);  // the other thread's own quit
    });
    PostMessageA(hwnd_, WM_USER + 5, 0, 0);
    other.join();
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 5u);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueue, DispatchCallsTheWindowProcedureAndIsTraced)
{
    // Empties the dispatch trace, so the single entry checked below is the one DispatchMessageA
    // records for this message, with wParam 7 and lParam 8.
    control::ClearDispatchedMessages();
    PostMessageA(hwnd_, WM_USER + 9, 7, 8);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageA(&msg);
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_USER + 9}));
    auto trace = control::DispatchedMessages();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].hwnd, hwnd_);
    EXPECT_EQ(trace[0].wParam, 7u);
    EXPECT_EQ(trace[0].lParam, 8);
}

TEST_F(MessageQueue, DestroyingAWindowDropsItsMessages)
{
    // A second window of the same class, so the fixture's window and its teardown are untouched.
    HWND second = CreateWindowExA(0, "QueueTestClass", "u", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    PostMessageA(second, WM_USER + 1, 0, 0);
    g_seen.clear();
    // The queued WM_USER+1 disappears with the window. The procedure sees only the destroy pair,
    // and the final unfiltered peek finds nothing.
    DestroyWindow(second);
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(second));
    // Posting to the destroyed handle fails, so nothing new can enter the queue.
    EXPECT_FALSE(PostMessageA(second, WM_USER + 2, 0, 0));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueue, TheCloseRequestOfTheDefaultProcedureDestroysTheWindow)
{
    // The default procedure answers WM_CLOSE by destroying the window, so after dispatch the
    // handle is no longer a window.
    PostMessageA(hwnd_, WM_CLOSE, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DispatchMessageA(&msg);
    EXPECT_FALSE(IsWindow(hwnd_));
}
