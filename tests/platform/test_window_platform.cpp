// The Window area of the platform: frame metrics, classes across processes, timers,
// painting, cursor, system parameters, icons, the clipboard and the code page.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "System/QzpCodePage.h"
#include "System/QzpModule.h"
#include "System/QzpThread.h"
#include "Window/QzpWindowObject.h"
#include "Window/QzpWindowServices.h"
#include "QzTestPlatform.h"

using namespace qzp;

namespace {

// Every message RecordingProc receives, in order, shared by all tests of this fixture; tests clear
// it before the step whose messages they count.
std::vector<MSG> g_seen;
int g_timerProcCalls = 0;

// Records each message and then lets the default procedure handle it, so the tests see what the
// platform sends without changing how it behaves.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_seen.push_back(MSG{hwnd, message, wParam, lParam, 0, {0, 0}});
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Counts calls of the thread timer that has no window, which reaches this procedure through
// DispatchMessageA.
void CountingTimerProc(HWND, UINT, uintptr_t, DWORD) { ++g_timerProcCalls; }

class WindowPlatform : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts on the headless back-end with the class registered; a failed
        // registration stops the test.
        ASSERT_NE(platformtest::UseHeadlessWithClass("PlatformTest", RecordingProc), 0);
    }
    // The default styles are the first frame case below, whose frame adds 3 on each side, 26 above
    // and 3 below 640 x 480, hence the outer size 646 x 509.
    HWND Create(DWORD style = 0x80CA0000u, DWORD exStyle = 0x300)
    {
        return CreateWindowExA(exStyle, "PlatformTest", "test", style, 100, 50, 646, 509, nullptr, nullptr,
                               nullptr, nullptr);
    }
    // Searches every recorded message, so messages from earlier steps also count unless g_seen was
    // cleared.
    bool Seen(UINT message) const
    {
        for (const MSG& m : g_seen) {
            if (m.message == message) return true;
        }
        return false;
    }
};

struct FrameCase {
    DWORD style, exStyle;
    BOOL menu;
    // What AdjustWindowRectEx must make of a 640 x 480 client at the origin; the negative left and
    // top are frame outside the client.
    RECT expected;  // adjusted from (0, 0, 640, 480)
};

}  // namespace

TEST(FrameMetrics, AdjustWindowRectExUsesThePlatformsMetrics)
{
    const FrameCase cases[] = {
        {0x80CA0000u, 0x300, FALSE, {-3, -26, 643, 483}},  // caption, frame, client edge
        {0x80CA0000u, 0x000, FALSE, {-1, -24, 641, 481}},
        {0x80080000u, 0x000, FALSE, {0, 0, 640, 480}},      // pop-up without caption
        {0x80CE0000u, 0x300, FALSE, {-6, -29, 646, 486}},   // sizing frame
        {0x80CA0000u, 0x080, FALSE, {-1, -18, 641, 481}},   // tool window caption
        {0x80CA0000u, 0x300, TRUE, {-3, -46, 643, 483}},    // menu bar
        {0x80000000u, 0x008, FALSE, {0, 0, 640, 480}},      // full screen
        {0x80800000u, 0x020000, FALSE, {-2, -2, 642, 482}}, // border and static edge
    };
    for (const FrameCase& c : cases) {
        RECT r{0, 0, 640, 480};
        ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, c.menu, c.exStyle));
        EXPECT_EQ(r.left, c.expected.left) << std::hex << c.style << " " << c.exStyle;
        EXPECT_EQ(r.top, c.expected.top) << std::hex << c.style << " " << c.exStyle;
        EXPECT_EQ(r.right, c.expected.right) << std::hex << c.style << " " << c.exStyle;
        EXPECT_EQ(r.bottom, c.expected.bottom) << std::hex << c.style << " " << c.exStyle;
    }
    // A missing rect is refused.
    EXPECT_FALSE(AdjustWindowRectEx(nullptr, 0, FALSE, 0));
}

TEST_F(WindowPlatform, CreationSendsCreateSizeAndMoveWithTheClientArea)
{
    HWND hwnd = Create();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_GE(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].message, WM_CREATE);
    EXPECT_EQ(g_seen[1].message, WM_SIZE);
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(g_seen[1].lParam)), 640);
    EXPECT_EQ(HIWORD(static_cast<uintptr_t>(g_seen[1].lParam)), 480);
    EXPECT_EQ(g_seen[2].message, WM_MOVE);
    // The client origin is the window position plus the frame: 100 + 3 = 103 and 50 + 26 = 76,
    // from the first frame case.
    EXPECT_EQ(LOWORD(static_cast<uintptr_t>(g_seen[2].lParam)), 103);
    EXPECT_EQ(HIWORD(static_cast<uintptr_t>(g_seen[2].lParam)), 76);
    POINT p{10, 20};
    ASSERT_TRUE(ClientToScreen(hwnd, &p));
    // Client (10, 20) plus the client origin (103, 76) gives screen (113, 96); ScreenToClient
    // subtracts it again.
    EXPECT_EQ(p.x, 113);
    EXPECT_EQ(p.y, 96);
    ASSERT_TRUE(ScreenToClient(hwnd, &p));
    EXPECT_EQ(p.x, 10);
    EXPECT_FALSE(IsWindowVisible(hwnd));
}

TEST_F(WindowPlatform, MovingAndSizingTellTheWindowWhatChanged)
{
    HWND hwnd = Create();
    g_seen.clear();
    // Only the position changes, so WM_MOVE must be the single message, with no WM_SIZE.
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 10, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, WM_MOVE);
    g_seen.clear();
    ASSERT_TRUE(MoveWindow(hwnd, 10, 10, 406, 329, TRUE));
    ASSERT_EQ(g_seen.size(), 1u);
    // The position is the same 10, 10, so only WM_SIZE arrives.
    EXPECT_EQ(g_seen[0].message, WM_SIZE);
    RECT client{};
    GetClientRect(hwnd, &client);
    // The outer 406 x 329 less the frame of 3 + 3 across and 26 + 3 down leaves 400 x 300.
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);
    // Topmost and back.
    SetWindowPos(hwnd, HWND_TOPMOST(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(control::SnapshotWindow(hwnd).topmost);
    SetWindowPos(hwnd, HWND_NOTOPMOST(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(control::SnapshotWindow(hwnd).topmost);
    // New styles take effect with SWP_FRAMECHANGED: the same outer size, a bigger client.
    SetWindowLongPtrA(hwnd, GWL_STYLE, 0x80000000);
    SetWindowLongPtrA(hwnd, GWL_EXSTYLE, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    GetClientRect(hwnd, &client);
    // With these styles the frame is empty, so the client takes the whole 406 x 329 the window
    // already had.
    EXPECT_EQ(client.right, 406);
    EXPECT_EQ(client.bottom, 329);
}

TEST_F(WindowPlatform, ShowingMinimisingAndRestoring)
{
    HWND hwnd = Create();
    // ShowWindow returns whether the window was visible before; a new window starts hidden.
    EXPECT_FALSE(ShowWindow(hwnd, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetForegroundWindow(), hwnd);
    EXPECT_NE(GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_VISIBLE, 0);
    g_seen.clear();
    ShowWindow(hwnd, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(hwnd));
    ASSERT_FALSE(g_seen.empty());
    // The minimise ends with WM_SIZE carrying SIZE_MINIMIZED, so the last recorded message is
    // checked rather than the first.
    EXPECT_EQ(g_seen.back().message, WM_SIZE);
    EXPECT_EQ(g_seen.back().wParam, SIZE_MINIMIZED);
    ShowWindow(hwnd, SW_RESTORE);
    EXPECT_FALSE(IsIconic(hwnd));
    // Restoring appends a WM_SIZE with SIZE_RESTORED after the minimised one, since g_seen was not
    // cleared in between.
    EXPECT_EQ(g_seen.back().wParam, SIZE_RESTORED);
    ShowWindow(hwnd, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(hwnd));
}

TEST_F(WindowPlatform, ClassesOfAnotherProcessOnTheDesktopAreFound)
{
    // A desktop name unique to this test process and inherited by the forked child, so both share
    // one desktop and no other run interferes.
    setenv("QZP_DESKTOP", ("platform-test-" + std::to_string(getpid())).c_str(), 1);
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    // The child uses the class SetUp registered before the fork; it reports 'y' or 'n' through
    // ready, then blocks on done so its window exists while the parent looks, and exits with 2
    // when a pipe fails.
    if (child == 0) {
        HWND hwnd = CreateWindowExA(0, "PlatformTest", "child", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        char byte = hwnd != nullptr ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1) _exit(2);
        if (read(done[0], &byte, 1) != 1) _exit(2);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    // Found by class (in any case), never by title; nothing can be done with it here.
    HWND other = FindWindowA("platformtest", nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(IsWindow(other));
    EXPECT_EQ(FindWindowA("PlatformTest", "child"), nullptr);
    EXPECT_EQ(FindWindowA("OtherClass", nullptr), nullptr);
    // Sending to another process's window does nothing here and returns 0.
    EXPECT_EQ(SendMessageA(other, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(PrimaryWindow(), nullptr);
    // Releases the child, which then exits with 0; waiting for it makes sure its window is gone
    // before the checks below.
    ASSERT_EQ(write(done[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The other process has ended: its window is gone.
    EXPECT_FALSE(IsWindow(other));
    // No window of the class is left, so the last FindWindowA can only find the one this process
    // makes.
    EXPECT_EQ(FindWindowA("PlatformTest", nullptr), nullptr);
    // A window of this process is found as itself.
    HWND mine = Create();
    EXPECT_EQ(FindWindowA("PlatformTest", nullptr), mine);
}

TEST_F(WindowPlatform, TimersComeThroughDispatchAndStopWhenKilled)
{
    control::UseManualClock(true);  // timers are due by the clock, which the sleeps below move
    HWND hwnd = Create();
    // A window timer returns its own id, 7; the thread timer without a window gets an id from
    // SetTimer, which must not be 0.
    ASSERT_EQ(SetTimer(hwnd, 7, 10, nullptr), 7u);
    uintptr_t threadTimer = SetTimer(nullptr, 0, 10, CountingTimerProc);
    ASSERT_NE(threadTimer, 0u);
    g_seen.clear();
    int windowTimers = 0;
    // Up to 200 rounds of 5 ms until both timers have fired twice; each round empties the queue,
    // counting the window's timers and dispatching so the thread timer's procedure runs.
    for (int i = 0; i < 200 && (windowTimers < 2 || g_timerProcCalls < 2); ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER && msg.hwnd == hwnd) {
                EXPECT_EQ(msg.wParam, 7u);
                ++windowTimers;
            }
            DispatchMessageA(&msg);
        }
        Sleep(5);
    }
    EXPECT_GE(windowTimers, 2);
    EXPECT_GE(g_timerProcCalls, 2);
    EXPECT_TRUE(Seen(WM_TIMER));
    EXPECT_TRUE(KillTimer(hwnd, 7));
    EXPECT_TRUE(KillTimer(nullptr, threadTimer));
    // A second kill of the same timer fails because it no longer exists.
    EXPECT_FALSE(KillTimer(hwnd, 7));
    // Enough clock for several 10 ms periods, so any timer still alive would have posted WM_TIMER.
    Sleep(30);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    // A failing SetTimer says so.
    control::FailCall("SetTimer", 1);
    // With FailCall set for SetTimer it returns 0 instead of an id; the manual clock is then
    // switched off.
    EXPECT_EQ(SetTimer(hwnd, 1, 100, nullptr), 0u);
    control::UseManualClock(false);
}

TEST_F(WindowPlatform, PaintComesForTheUpdateAreaUntilItIsPainted)
{
    HWND hwnd = Create();
    ShowWindow(hwnd, SW_SHOW);
    MSG msg;
    // Showing the window makes its whole client area need painting, so the first message is
    // WM_PAINT.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    // Not painted: it comes again.
    ASSERT_TRUE(PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    PAINTSTRUCT paint;
    HDC hdc = BeginPaint(hwnd, &paint);
    ASSERT_NE(hdc, nullptr);
    // The update area is the whole 640 x 480 client.
    EXPECT_EQ(paint.rcPaint.right, 640);
    EXPECT_EQ(paint.rcPaint.bottom, 480);
    const RECT area{10, 10, 20, 30};
    // Each FillRect returns 1, even with the hollow brush that draws nothing.
    EXPECT_EQ(FillRect(hdc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 1);
    EXPECT_EQ(FillRect(hdc, &area, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 1);
    EndPaint(hwnd, &paint);
    control::FillRecord fills = control::FillsOf(hwnd);
    EXPECT_EQ(fills.count, 1);  // the hollow brush paints nothing
    EXPECT_EQ(fills.lastColor, 0xFFFFFFu);
    EXPECT_EQ(fills.lastRect.bottom, 30);
    // EndPaint validated the area, so no further WM_PAINT waits.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // Two invalidations make one paint of both.
    const RECT a{0, 0, 5, 5}, b{100, 100, 120, 110};
    InvalidateRect(hwnd, &a, FALSE);
    InvalidateRect(hwnd, &b, FALSE);
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
    EXPECT_EQ(update.left, 0);
    // The update rect is the union of both rects: 0 to 120 across.
    EXPECT_EQ(update.right, 120);
    // A solid brush fills with its colour; fills are kept inside the client area.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HDC dc = GetDC(hwnd);
    const RECT outside{600, 400, 900, 900};
    FillRect(dc, &outside, red);
    ReleaseDC(hwnd, dc);
    DeleteObject(red);
    fills = control::FillsOf(hwnd);
    EXPECT_EQ(fills.lastColor, 0xFF0000u);
    // The fill from 600, 400 to 900, 900 is cut to the client, ending at 640 and 480.
    EXPECT_EQ(fills.lastRect.right, 640);
    EXPECT_EQ(fills.lastRect.bottom, 480);
}

TEST_F(WindowPlatform, TheDesktopIs32BitsDeep)
{
    HDC screen = GetDC(nullptr);
    // Depth is bits per pixel times planes, 32 in all, and the device width matches the screen
    // metric.
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES), 32);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), GetSystemMetrics(SM_CXSCREEN));
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
}

TEST_F(WindowPlatform, CursorShowCountPositionAndConfinement)
{
    // The show count starts at 0 and each call returns the new count: two hides reach -2, two
    // shows come back to 0.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW());
    ASSERT_NE(arrow, nullptr);
    SetCursor(nullptr);
    // SetCursor returns the cursor it replaces, null after the earlier SetCursor(nullptr).
    EXPECT_EQ(SetCursor(arrow), nullptr);
    const RECT area{100, 100, 200, 150};
    ClipCursor(&area);
    SetCursorPos(500, 20);
    POINT p{};
    GetCursorPos(&p);
    // The clip rect's right and bottom are exclusive, so (500, 20) is pulled to (199, 100), the
    // nearest point in 100..199 by 100..149.
    EXPECT_EQ(p.x, 199);
    EXPECT_EQ(p.y, 100);
    control::MoveCursor(0, 1000);
    GetCursorPos(&p);
    // control::MoveCursor is kept inside the clip too: (0, 1000) becomes (100, 149).
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 149);
    RECT clip{};
    GetClipCursor(&clip);
    EXPECT_EQ(clip.right, 200);
    ClipCursor(nullptr);
    GetClipCursor(&clip);
    // With no clip the confinement is the whole 1920 x 1080 screen.
    EXPECT_EQ(clip.right, 1920);
    SetCursorPos(-5, 5000);
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 0);
    // (-5, 5000) is clamped to the screen's first column and last row, (0, 1079).
    EXPECT_EQ(p.y, 1079);
}

TEST_F(WindowPlatform, SystemParametersKeepTheirValues)
{
    BOOL active = FALSE;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
    // The screen saver starts active.
    EXPECT_TRUE(active);
    // The new value travels in the second argument, 0 here, turning it off;
    // control::ScreenSaverEnabled must agree.
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 0, nullptr, SPIF_SENDCHANGE);
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    EXPECT_FALSE(active);
    EXPECT_FALSE(control::ScreenSaverEnabled());
    DWORD timeout = 0;
    // This setting takes its value in the pointer argument itself, not through what it points to.
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(uintptr_t{1234}), 0);
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    EXPECT_EQ(timeout, 1234u);
    // An action code the platform does not know is refused.
    EXPECT_FALSE(SystemParametersInfoA(0x9999, 0, nullptr, 0));
}

TEST(CodePage, TheSystemIsJapanese)
{
    EXPECT_EQ(GetOEMCP(), 932u);
    EXPECT_EQ(GetACP(), 932u);
    // control::SetOemCodePage overrides the OEM code page, and 0 returns it to the default 932.
    control::SetOemCodePage(949);
    EXPECT_EQ(GetOEMCP(), 949u);
    control::SetOemCodePage(0);
    EXPECT_EQ(GetOEMCP(), 932u);
}

TEST(IconFile, DecodesA32BitEntryAndRefusesBrokenOnes)
{
    // A 2x2 icon file: directory, one entry, bitmap header, pixels bottom-up, mask.
    std::vector<uint8_t> file = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 32, 0};
    auto put32 = [&file](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The entry's data size, 64: the 40-byte header, 16 bytes of pixels and 8 bytes of mask (two
    // rows padded to 4 bytes); then its offset, 22, just after the 6-byte directory and 16-byte
    // entry.
    put32(40 + 16 + 8);
    put32(22);
    // Header size 40, width 2 and height 4, the height counting the pixel rows and the mask rows
    // together.
    put32(40);
    put32(2);
    put32(4);
    // Planes 1 and 32 bits, then zeros for compression and the other header fields.
    file.insert(file.end(), {1, 0, 32, 0});
    for (int i = 0; i < 6; ++i) put32(0);
    // Bottom row first: blue, green; then the top row: red, transparent.
    put32(0xFF0000FFu);
    put32(0xFF00FF00u);
    put32(0xFFFF0000u);
    put32(0x00000000u);
    // Two 4-byte mask rows, all clear.
    put32(0);
    put32(0);
    IconImage image;
    ASSERT_TRUE(DecodeIconFile(file.data(), file.size(), &image));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    // The decoded pixels run top row first, so the file's last row comes first: red, transparent,
    // then blue, green.
    EXPECT_EQ(image.argb[0], 0xFFFF0000u);
    EXPECT_EQ(image.argb[1], 0x00000000u);
    EXPECT_EQ(image.argb[2], 0xFF0000FFu);
    EXPECT_EQ(image.argb[3], 0xFF00FF00u);
    // Cut anywhere, it is refused.
    for (size_t cut = 0; cut < 22 + 40 + 16; cut += 3) {
        EXPECT_FALSE(DecodeIconFile(file.data(), cut, &image)) << cut;
    }
    // An entry pointing past the end, or a 24-bit entry, is refused.
    std::vector<uint8_t> far = file;
    // Byte 18 is the low byte of the entry's data offset, now 0xF0 = 240, beyond the 86-byte file.
    far[18] = 0xF0;
    EXPECT_FALSE(DecodeIconFile(far.data(), far.size(), &image));
    std::vector<uint8_t> bits24 = file;
    // Byte 12 is the entry's bit count.
    bits24[12] = 24;
    EXPECT_FALSE(DecodeIconFile(bits24.data(), bits24.size(), &image));
    EXPECT_FALSE(DecodeIconFile(nullptr, 0, &image));
}

TEST(IconFile, TheSystemApplicationIconIsShared)
{
    HICON a = LoadIconA(nullptr, IDI_APPLICATION());
    ASSERT_NE(a, nullptr);
    // A second load returns the same handle, and the picture behind it is 32 wide.
    EXPECT_EQ(LoadIconA(nullptr, IDI_APPLICATION()), a);
    EXPECT_EQ(IconPicture(a)->width, 32);
    // An icon resource id the module does not hold gives null.
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(4242)), nullptr);
}

TEST(Clipboard, OneOwnerAtATimeAndTheBlockBelongsToTheClipboard)
{
    control::UseBackend("headless");
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Nothing has been set yet, so there is no text.
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    char* bytes = static_cast<char*>(GlobalLock(block));
    std::memcpy(bytes, "abc", 4);
    GlobalUnlock(block);
    // SetClipboardData returns the block it took, which from now on belongs to the clipboard.
    ASSERT_EQ(SetClipboardData(CF_TEXT, block), block);
    // Another thread cannot open it meanwhile.
    bool otherOpened = true;
    // Runs while this thread still holds the clipboard open, so its open must fail.
    std::thread other([&otherOpened] { otherOpened = OpenClipboard(nullptr) != FALSE; });
    other.join();
    EXPECT_FALSE(otherOpened);
    ASSERT_TRUE(CloseClipboard());
    // The text stays available after closing.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL data = GetClipboardData(CF_TEXT);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(data)), "abc");
    GlobalUnlock(data);
    // A format that was never set gives null.
    EXPECT_EQ(GetClipboardData(2), nullptr);
    CloseClipboard();
    // Without the clipboard open, a block is not taken (and stays the program's).
    HGLOBAL spare = GlobalAlloc(GMEM_MOVEABLE, 2);
    EXPECT_EQ(SetClipboardData(CF_TEXT, spare), nullptr);
    // The refused block is still the program's to free; GlobalFree returns null when it succeeds.
    EXPECT_EQ(GlobalFree(spare), nullptr);
}
