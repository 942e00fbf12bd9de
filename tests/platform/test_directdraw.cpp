// The DirectDraw-7-style object: creation through COM and its refusal, the state checks of
// each call, the cooperative levels, the video memory report, and the vertical blank on the
// test-controlled clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "Control/QzpControlDisplay.h"
#include "DirectDraw/QzpDirectDraw.h"
#include "QzTestPlatform.h"
#include "System/QzpClock.h"
#include "System/QzpThread.h"
#include "Window/QzpVerticalBlank.h"

using namespace qzp;

namespace {

// Microseconds on the performance counter, as the engine reads its high-resolution time.
LONGLONG Microseconds()
{
    // Splitting the count into whole seconds and a remainder keeps count * 1000000 from
    // overflowing on long uptimes. For example, count 25000000 at frequency 10000000 gives 2 *
    // 1000000 + 5000000 * 1000000 / 10000000 = 2500000.
    LONGLONG count = 0, frequency = 0;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return count / frequency * 1000000 + count % frequency * 1000000 / frequency;
}

// Each test gets a fresh IDirectDraw7 made through COM on the headless backend. TearDown puts back
// every control setting a test may change, so faults, rates, memory figures or the manual clock
// never carry into the next test.
class DirectDraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        control::UseBackend("headless");
        // A fatal failure in SetUp stops the test before its body runs, so no body ever sees a
        // null draw_.
        ASSERT_EQ(CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectDraw7,
                                   reinterpret_cast<void**>(&draw_)),
                  S_OK);
        ASSERT_NE(draw_, nullptr);
    }
    void TearDown() override
    {
        // draw_ stays null when creation failed in SetUp, so it is released only when it exists.
        if (draw_ != nullptr) draw_->Release();
        // Faults are cleared before the other resets, so a leftover injected fault cannot swallow
        // one of them. Rate 0 gives the same 16666 us period as 60 Hz (see the refresh-rate test).
        control::ClearFaults();
        control::SetRefreshRate(0);
        control::SetVideoMemory(-1, -1);
        control::UseManualClock(false);
    }
    IDirectDraw7* draw_ = nullptr;
};

}  // namespace

TEST_F(DirectDraw, ObjectsComeFromCoCreateInstanceAndGoWithTheirLastRelease)
{
    // The count is compared relative to this starting value, because the fixture's own object is
    // already alive.
    const int alive = control::DirectDrawObjectsAlive();
    IDirectDraw7* second = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectDraw7,
                               reinterpret_cast<void**>(&second)),
              S_OK);
    EXPECT_EQ(control::DirectDrawObjectsAlive(), alive + 1);
    void* same = nullptr;
    // Asking for the same interface returns the same pointer and adds a reference. That is why the
    // first Release reports 1 and only the second one, reaching 0, destroys the object.
    EXPECT_EQ(second->QueryInterface(IID_IDirectDraw7, &same), S_OK);
    EXPECT_EQ(same, second);
    EXPECT_EQ(second->Release(), 1u);
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(control::DirectDrawObjectsAlive(), alive);

    // Another interface of the class is not there; a refused class gives nothing.
    void* object = reinterpret_cast<void*>(1);
    // A class id passed as the interface id stands for an interface the object lacks. The out
    // pointer is preset to a non-null value so the test can see it cleared on failure.
    EXPECT_EQ(CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_INPROC_SERVER, CLSID_DirectDraw7, &object),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // An injected creation fault shows up as REGDB_E_CLASSNOTREG, with a null out pointer and no
    // object counted.
    control::FailCall("DirectDraw.Create", 1);
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectDraw7, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(control::DirectDrawObjectsAlive(), alive);
}

TEST_F(DirectDraw, EveryCallWaitsForInitialize)
{
    BOOL inBlank = FALSE;
    DDSCAPS2 caps{DDSCAPS_VIDEOMEMORY, 0, 0, 0};
    DWORD total = 0, free = 0;
    // Before Initialize, every call is refused with DDERR_NOTINITIALIZED, whatever its arguments.
    EXPECT_EQ(draw_->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DDERR_NOTINITIALIZED);
    EXPECT_EQ(draw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DDERR_NOTINITIALIZED);
    EXPECT_EQ(draw_->GetVerticalBlankStatus(&inBlank), DDERR_NOTINITIALIZED);
    EXPECT_EQ(draw_->GetAvailableVidMem(&caps, &total, &free), DDERR_NOTINITIALIZED);

    GUID other = IID_IDirectDraw7;
    EXPECT_EQ(draw_->Initialize(&other), DDERR_INVALIDDIRECTDRAWGUID);
    // With a count of 1, only the next call fails: the first Initialize returns DDERR_GENERIC and
    // the second one succeeds. A third is refused as already initialized.
    control::FailCall("DirectDraw.Initialize", 1);
    EXPECT_EQ(draw_->Initialize(nullptr), DDERR_GENERIC);
    EXPECT_EQ(draw_->Initialize(nullptr), DD_OK);
    EXPECT_EQ(draw_->Initialize(nullptr), DDERR_ALREADYINITIALIZED);
    EXPECT_EQ(draw_->GetVerticalBlankStatus(&inBlank), DD_OK);
}

TEST_F(DirectDraw, CooperativeLevels)
{
    // The second window is created and destroyed at once, to have a handle that no longer names a
    // window.
    ASSERT_NE(platformtest::UseHeadlessWithClass("DirectDrawTest", DefWindowProcA), 0);
    HWND hwnd = platformtest::CreateSmallWindow("DirectDrawTest");
    ASSERT_NE(hwnd, nullptr);
    HWND dead = platformtest::CreateSmallWindow("DirectDrawTest");
    ASSERT_NE(dead, nullptr);
    DestroyWindow(dead);
    ASSERT_EQ(draw_->Initialize(nullptr), DD_OK);
    struct Case {
        const char* name;
        HWND hwnd;
        DWORD flags;
        HRESULT result;
    };
    // The rules the table covers: exactly one of NORMAL and EXCLUSIVE; EXCLUSIVE needs both
    // FULLSCREEN and a live window; NORMAL refuses FULLSCREEN but accepts no window; unknown bits
    // are refused.
    const Case cases[] = {
        {"normal", hwnd, DDSCL_NORMAL, DD_OK},
        {"normal, keeping the FPU", hwnd, DDSCL_NORMAL | DDSCL_FPUPRESERVE, DD_OK},
        {"normal without a window", nullptr, DDSCL_NORMAL, DD_OK},
        {"exclusive full screen", hwnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT, DD_OK},
        {"neither", hwnd, DDSCL_FPUPRESERVE, DDERR_INVALIDPARAMS},
        {"both", hwnd, DDSCL_NORMAL | DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN, DDERR_INVALIDPARAMS},
        {"normal full screen", hwnd, DDSCL_NORMAL | DDSCL_FULLSCREEN, DDERR_INVALIDPARAMS},
        {"exclusive in a window", hwnd, DDSCL_EXCLUSIVE, DDERR_INVALIDPARAMS},
        {"exclusive without a window", nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN, DDERR_INVALIDPARAMS},
        {"a window that is gone", dead, DDSCL_NORMAL, DDERR_INVALIDPARAMS},
        {"an unknown bit", hwnd, DDSCL_NORMAL | 0x10000, DDERR_INVALIDPARAMS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A success records the flags exactly as passed, FPUPRESERVE and ALLOWREBOOT included. A
        // refusal keeps the earlier level, so "neither" still sees EXCLUSIVE | FULLSCREEN |
        // ALLOWREBOOT from the case before it.
        const DWORD before = control::DirectDrawCooperativeLevel();
        EXPECT_EQ(draw_->SetCooperativeLevel(c.hwnd, c.flags), c.result);
        EXPECT_EQ(control::DirectDrawCooperativeLevel(), c.result == DD_OK ? c.flags : before);
    }
    // Valid arguments still fail while a fault is injected.
    control::FailCall("DirectDraw.SetCooperativeLevel", 1);
    EXPECT_EQ(draw_->SetCooperativeLevel(hwnd, DDSCL_NORMAL), DDERR_GENERIC);
    platformtest::DestroyWindowAndClass(hwnd, "DirectDrawTest");
}

TEST_F(DirectDraw, VideoMemoryIsReportedForVideoMemoryKindsOnly)
{
    ASSERT_EQ(draw_->Initialize(nullptr), DD_OK);
    struct Case {
        DWORD caps;
        DWORD total, free;
    };
    // 256 * 1024 * 1024 = 268435456 bytes, the figure reported for every video-memory kind by
    // default.
    const DWORD mib256 = 256u * 1024 * 1024;
    const Case defaults[] = {
        {DDSCAPS_VIDEOMEMORY, mib256, mib256},
        {DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM, mib256, mib256},
        {DDSCAPS_TEXTURE, mib256, mib256},
        {0, 0, 0},
    };
    for (const Case& c : defaults) {
        SCOPED_TRACE(c.caps);
        DDSCAPS2 caps{c.caps, 0, 0, 0};
        // Outputs are preset to 1, so the caps-0 case proves the call writes zeros rather than
        // leaving them alone.
        DWORD total = 1, free = 1;
        ASSERT_EQ(draw_->GetAvailableVidMem(&caps, &total, &free), DD_OK);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(free, c.free);
    }
    // Figures set by a test; more free than total is capped, more than 4 GiB is capped.
    const struct {
        LONGLONG total, free;
        DWORD wantTotal, wantFree;
    } set[] = {
        {64LL << 20, 16LL << 20, 64u << 20, 16u << 20},
        {8LL << 20, 9LL << 20, 8u << 20, 8u << 20},
        {8LL << 30, 8LL << 30, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const auto& s : set) {
        control::SetVideoMemory(s.total, s.free);
        DDSCAPS2 caps{DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM, 0, 0, 0};
        DWORD total = 0, free = 0;
        ASSERT_EQ(draw_->GetAvailableVidMem(&caps, &total, &free), DD_OK);
        EXPECT_EQ(total, s.wantTotal);
        EXPECT_EQ(free, s.wantFree);
        EXPECT_EQ(draw_->GetAvailableVidMem(&caps, nullptr, &free), DD_OK);  // either may be null
    }
    DWORD total = 0;
    // Caps are required even when an output pointer is given.
    EXPECT_EQ(draw_->GetAvailableVidMem(nullptr, &total, nullptr), DDERR_INVALIDPARAMS);
}

TEST_F(DirectDraw, FaultsAndBadArgumentsOfTheTimingCalls)
{
    ASSERT_EQ(draw_->Initialize(nullptr), DD_OK);
    // The manual clock makes each wait move the clock to the blank instead of sleeping.
    control::UseManualClock(true);
    BOOL inBlank = FALSE;
    DDSCAPS2 caps{DDSCAPS_VIDEOMEMORY, 0, 0, 0};
    DWORD total = 0;
    int event = 0;
    // Of the wait flags, the event form is unsupported, zero flags are invalid, and so is any
    // non-null handle. A null status pointer is refused too.
    EXPECT_EQ(draw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGINEVENT, nullptr), DDERR_UNSUPPORTED);
    EXPECT_EQ(draw_->WaitForVerticalBlank(0, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(draw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, &event), DDERR_INVALIDPARAMS);
    EXPECT_EQ(draw_->GetVerticalBlankStatus(nullptr), DDERR_INVALIDPARAMS);
    const char* calls[] = {"DirectDraw.WaitForVerticalBlank", "DirectDraw.GetVerticalBlankStatus",
                           "DirectDraw.GetAvailableVidMem"};
    // Each pass injects one fault into one call, so only that call returns DDERR_GENERIC; the
    // count of 1 is used up by it and the other two succeed.
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        control::FailCall(call, 1);
        const LONGLONG before = ClockNanosecondsNow();
        EXPECT_EQ(draw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr),
                  std::string(call) == calls[0] ? DDERR_GENERIC : DD_OK);
        EXPECT_EQ(draw_->GetVerticalBlankStatus(&inBlank), std::string(call) == calls[1] ? DDERR_GENERIC : DD_OK);
        EXPECT_EQ(draw_->GetAvailableVidMem(&caps, &total, nullptr),
                  std::string(call) == calls[2] ? DDERR_GENERIC : DD_OK);
        // A failed wait does not move the clock; a wait that went through moved it.
        EXPECT_EQ(ClockNanosecondsNow() > before, std::string(call) != calls[0]);
    }
}

// On the manual clock a wait moves the clock to the next blank, so measuring the period the
// way the engine does (ten consistent intervals between waits, 5 ms sleeps between them)
// gives the period of the refresh rate exactly.
TEST_F(DirectDraw, TheBlankPeriodFollowsTheRefreshRateOnTheManualClock)
{
    // The first wait lines the clock up on a blank before the intervals are measured.
    ASSERT_EQ(draw_->Initialize(nullptr), DD_OK);
    control::UseManualClock(true);
    struct Case {
        int hertz;
        LONGLONG periodUs;
    };
    // Periods are 1000000 / hertz truncated: 60 gives 16666, 75 gives 13333, 144 gives 6944, and 0
    // behaves as 60.
    const Case cases[] = {{0, 16666}, {60, 16666}, {75, 13333}, {50, 20000}, {144, 6944}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hertz);
        control::SetRefreshRate(c.hertz);
        EXPECT_EQ(control::VerticalBlankPeriodMicroseconds(), c.periodUs);
        ASSERT_EQ(draw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
        LONGLONG last = Microseconds();
        LONGLONG previous = 0, sum = 0;
        int consistent = 0;
        // The 5 ms sleep is shorter than the shortest period here (6944 us), so each wait lands on
        // the very next blank and every interval equals one period.
        for (int pass = 0; pass < 60 && consistent < 10; ++pass) {
            ASSERT_EQ(draw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
            const LONGLONG now = Microseconds();
            const LONGLONG interval = now - last;
            last = now;
            // The first interval is compared against 0, which fails for any period over 1 ms, so
            // counting starts on the second pass. Any jump of 1 ms or more starts the run of ten
            // again.
            if (interval - previous < 1000 && previous - interval < 1000) {
                ++consistent;
                sum += interval;
            } else {
                consistent = 0;
                sum = 0;
            }
            previous = interval;
            Sleep(5);
        }
        ASSERT_EQ(consistent, 10);
        // The ten intervals are equal, so the division is exact.
        EXPECT_EQ(sum / 10, c.periodUs);
    }
}

TEST_F(DirectDraw, WaitsEndInAndOutOfTheBlankAndMoveTheClockByLessThanAPeriod)
{
    ASSERT_EQ(draw_->Initialize(nullptr), DD_OK);
    control::UseManualClock(true);
    // The blank is the first 833 us of each 16666 us period, so offsets 0 and 400 fall inside it
    // while 900, 8000 and 16000 fall after it.
    const LONGLONG period = control::VerticalBlankPeriodMicroseconds();
    const LONGLONG length = control::VerticalBlankLengthMicroseconds();
    EXPECT_EQ(period, 16666);
    EXPECT_EQ(length, 833);
    // From several points of the period: the start of a blank, inside it, after it.
    const LONGLONG offsets[] = {0, 400, 900, 8000, 16000};
    for (LONGLONG offset : offsets) {
        SCOPED_TRACE(offset);
        // This wait puts the clock at the start of a blank, so offset counts from there.
        ASSERT_EQ(draw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
        control::AdvanceClockMicroseconds(offset);
        const LONGLONG before = Microseconds();
        BOOL inBlank = FALSE;
        ASSERT_EQ(draw_->GetVerticalBlankStatus(&inBlank), DD_OK);
        EXPECT_EQ(inBlank, offset < length ? TRUE : FALSE);

        // BLOCKBEGIN waits for the next beginning even inside a blank: from offset 0 it waits a
        // full 16666 us, and from 8000 it waits 8666 us. The plus or minus 1 absorbs microsecond
        // rounding.
        ASSERT_EQ(draw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
        const LONGLONG waited = Microseconds() - before;
        EXPECT_GE(waited, period - offset - 1);
        EXPECT_LE(waited, period - offset + 1);
        ASSERT_EQ(draw_->GetVerticalBlankStatus(&inBlank), DD_OK);
        EXPECT_EQ(inBlank, TRUE);

        // The end of this blank comes one blank length later.
        const LONGLONG begun = Microseconds();
        // Started at a blank's beginning, BLOCKEND returns at its end, one blank length (833 us)
        // later.
        ASSERT_EQ(draw_->WaitForVerticalBlank(DDWAITVB_BLOCKEND, nullptr), DD_OK);
        const LONGLONG toEnd = Microseconds() - begun;
        EXPECT_GE(toEnd, length - 1);
        EXPECT_LE(toEnd, length + 1);
        ASSERT_EQ(draw_->GetVerticalBlankStatus(&inBlank), DD_OK);
        EXPECT_EQ(inBlank, FALSE);
    }
}

// Polling the status until a blank begins (as the engine's counted waits do) ends on the
// manual clock too: a reader spinning on a clock that stands still sees it creep.
TEST_F(DirectDraw, PollingForTheBlankEndsOnTheManualClock)
{
    ASSERT_EQ(draw_->Initialize(nullptr), DD_OK);
    control::UseManualClock(true);
    // This starts inside a blank, so the first loop spins until the blank ends and the second
    // until the next one begins.
    ASSERT_EQ(draw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
    BOOL inBlank = TRUE;
    long polls = 0;
    // The ten-million cap ends the test instead of hanging if the status never changes;
    // ASSERT_FALSE below then fails.
    while (inBlank && polls < 10000000) {
        ASSERT_EQ(draw_->GetVerticalBlankStatus(&inBlank), DD_OK);
        ++polls;
    }
    ASSERT_FALSE(inBlank);
    while (!inBlank && polls < 10000000) {
        ASSERT_EQ(draw_->GetVerticalBlankStatus(&inBlank), DD_OK);
        ++polls;
    }
    EXPECT_TRUE(inBlank);
    EXPECT_LT(polls, 10000000);
}

TEST_F(DirectDraw, AWaitOnTheRealClockReturnsInTheNextBlankPeriod)
{
    ASSERT_EQ(draw_->Initialize(nullptr), DD_OK);
    // The fixture's TearDown switches the manual clock off, so this holds unless a setting
    // escaped.
    ASSERT_FALSE(control::ManualClock());
    const LONGLONG period = VerticalBlankPeriodNs();
    for (int i = 0; i < 3; ++i) {
        const LONGLONG before = ClockNanosecondsNow();
        ASSERT_EQ(draw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
        // It slept at least until the next beginning of a blank after the call.
        EXPECT_GE(ClockNanosecondsNow(), (before / period + 1) * period);
    }
}
