// Display modes on the headless display: the listing EnumDisplaySettingsA gives, the mode
// in force, switching for a full-screen program and back, refusals, and the refresh rate.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Control/QzpControl.h"
#include "Control/QzpControlDisplay.h"
#include "QzTestPlatform.h"
#include "Window/QzpDisplayMode.h"
#include "Window/QzpPaint.h"

using namespace qzp;

namespace {

// The fields are in the order bits, width, height, hertz; the printer below shows them as width x
// height x bits @ hertz in failure messages.
struct Mode {
    DWORD bits, width, height, hertz;
    bool operator==(const Mode& o) const
    {
        return bits == o.bits && width == o.width && height == o.height && hertz == o.hertz;
    }
};

std::ostream& operator<<(std::ostream& out, const Mode& m)
{
    return out << m.width << "x" << m.height << "x" << m.bits << "@" << m.hertz;
}

// dmSize is set because ChangeDisplaySettingsA refuses a structure whose size is short; everything
// else is zeroed.
DEVMODEA Blank()
{
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof(mode));
    mode.dmSize = sizeof(DEVMODEA);
    return mode;
}

Mode Read(const DEVMODEA& mode) { return Mode{mode.dmBitsPerPel, mode.dmPelsWidth, mode.dmPelsHeight, mode.dmDisplayFrequency}; }

// One structure is reused for each index until the call fails. The break after index 1000 stops a
// listing that would never end, at 1002 entries at most.
std::vector<Mode> Listing()
{
    std::vector<Mode> modes;
    DEVMODEA mode = Blank();
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i) {
        modes.push_back(Read(mode));
        if (i > 1000) break;
    }
    return modes;
}

// EXPECT is used rather than ASSERT because gtest's ASSERT needs a function returning void.
Mode Current()
{
    DEVMODEA mode = Blank();
    EXPECT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    return Read(mode);
}

// dmFields says which of the filled fields the call is to use.
DEVMODEA Request(DWORD fields, DWORD bits, DWORD width, DWORD height, DWORD hertz)
{
    DEVMODEA mode = Blank();
    mode.dmFields = fields;
    mode.dmBitsPerPel = bits;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmDisplayFrequency = hertz;
    return mode;
}

constexpr DWORD kSize = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
constexpr DWORD kSizeAndRate = kSize | DM_DISPLAYFREQUENCY;

// TearDown clears faults before the null-mode reset, because a lasting refusal would also refuse
// that return to the desktop.
class DisplayModes : public ::testing::Test {
protected:
    void SetUp() override { control::UseBackend("headless"); }
    void TearDown() override
    {
        control::ClearFaults();
        ChangeDisplaySettingsA(nullptr, 0);
        control::SetDisplayModes({});
        control::SetRefreshRate(0);
    }
};

}  // namespace

TEST_F(DisplayModes, TheHeadlessDisplayListsCommonSizesLargestFirstAtBothDepths)
{
    // Seven sizes, largest first, each at 32 then 16 bits, all at 60 Hz.
    const std::vector<Mode> expected = {
        {32, 1920, 1080, 60}, {16, 1920, 1080, 60}, {32, 1280, 1024, 60}, {16, 1280, 1024, 60},
        {32, 1280, 720, 60},  {16, 1280, 720, 60},  {32, 1024, 768, 60},  {16, 1024, 768, 60},
        {32, 800, 600, 60},   {16, 800, 600, 60},   {32, 640, 480, 60},   {16, 640, 480, 60},
        {32, 320, 240, 60},   {16, 320, 240, 60},
    };
    EXPECT_EQ(Listing(), expected);
    // The desktop is what the display shows, and every field read is named in dmFields.
    DEVMODEA mode = Blank();
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(Read(mode), (Mode{32, 1920, 1080, 60}));
    EXPECT_EQ(mode.dmFields & kSizeAndRate, kSizeAndRate);
    EXPECT_EQ(mode.dmSize, sizeof(DEVMODEA));
    // Nothing has been changed yet, so the display is not marked switched.
    EXPECT_FALSE(control::CurrentDisplay().switched);
}

TEST_F(DisplayModes, ASetListIsSortedAndItsThirtyTwoBitModesAreAlsoOfferedAtSixteen)
{
    control::SetDisplayModes({{800, 600, 32, 75}, {1024, 768, 32, 60}, {640, 480, 16, 60}, {800, 600, 32, 60}});
    // Sorted by size descending, then 32 before 16 bits, then higher rate first. The 16-bit copies
    // keep their 32-bit rates (75 and 60), and a 16-bit-only mode gets no 32-bit copy.
    const std::vector<Mode> expected = {
        {32, 1024, 768, 60}, {16, 1024, 768, 60}, {32, 800, 600, 75}, {32, 800, 600, 60},
        {16, 800, 600, 75},  {16, 800, 600, 60},  {16, 640, 480, 60},
    };
    EXPECT_EQ(Listing(), expected);
}

TEST_F(DisplayModes, TheDisplayNameMustBeThePrimaryDisplay)
{
    DEVMODEA mode = Blank();
    // In C++ source, this literal is the name \\.\DISPLAY1; any other name, or a null output
    // structure, fails.
    EXPECT_TRUE(EnumDisplaySettingsA("\\\\.\\DISPLAY1", 0, &mode));
    EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY2", 0, &mode));
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 0, nullptr));
}

TEST_F(DisplayModes, SwitchesAreCheckedAgainstTheListAndTheFlags)
{
    control::SetDisplayModes({{1024, 768, 32, 60}, {800, 600, 32, 75}, {640, 480, 32, 60}});
    struct Case {
        const char* name;
        DEVMODEA mode;
        DWORD flags;
        LONG result;
        Mode shown;  // what the display shows afterwards
    };
    const Mode desktop{32, 1920, 1080, 60};
    // A dmSize smaller than the structure makes the call return DISP_CHANGE_BADPARAM.
    DEVMODEA shortMode = Request(kSize, 32, 640, 480, 0);
    shortMode.dmSize = 148;
    // Without DM_DISPLAYFREQUENCY the rate comes from the list (640x480 at 60). A rate of 1 takes
    // the only offered 800x600 rate, 75. CDS_TEST reports success without switching.
    const Case cases[] = {
        {"16-bit full screen", Request(kSize, 16, 640, 480, 0), CDS_FULLSCREEN, DISP_CHANGE_SUCCESSFUL, {16, 640, 480, 60}},
        {"32-bit at its own rate", Request(kSizeAndRate, 32, 800, 600, 75), CDS_FULLSCREEN, DISP_CHANGE_SUCCESSFUL,
         {32, 800, 600, 75}},
        {"rate 1 is the display's choice", Request(kSizeAndRate, 32, 800, 600, 1), 0, DISP_CHANGE_SUCCESSFUL,
         {32, 800, 600, 75}},
        {"rate not offered", Request(kSizeAndRate, 32, 800, 600, 60), CDS_FULLSCREEN, DISP_CHANGE_BADMODE, desktop},
        {"24 bits", Request(kSize, 24, 640, 480, 0), CDS_FULLSCREEN, DISP_CHANGE_BADMODE, desktop},
        {"8 bits", Request(kSize, 8, 640, 480, 0), CDS_FULLSCREEN, DISP_CHANGE_BADMODE, desktop},
        {"size not offered", Request(kSize, 32, 641, 480, 0), CDS_FULLSCREEN, DISP_CHANGE_BADMODE, desktop},
        {"unnamed fields keep the mode shown (1920x1080 is not listed)", Request(DM_BITSPERPEL, 16, 640, 480, 0),
         CDS_FULLSCREEN, DISP_CHANGE_BADMODE, desktop},
        {"test only", Request(kSize, 32, 1024, 768, 0), CDS_TEST, DISP_CHANGE_SUCCESSFUL, desktop},
        {"unknown flag", Request(kSize, 32, 1024, 768, 0), 0x80, DISP_CHANGE_BADFLAGS, desktop},
        {"short structure", shortMode, CDS_FULLSCREEN, DISP_CHANGE_BADPARAM, desktop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the desktop, so a refused case expects the desktop to be shown.
        ASSERT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
        DEVMODEA mode = c.mode;
        EXPECT_EQ(ChangeDisplaySettingsA(&mode, c.flags), c.result);
        EXPECT_EQ(Current(), c.shown);
        // Switched is true only after a real change: a success without CDS_TEST.
        EXPECT_EQ(control::CurrentDisplay().switched, c.result == DISP_CHANGE_SUCCESSFUL && !(c.flags & CDS_TEST));
    }
}

TEST_F(DisplayModes, ANullModeGoesBackToTheDesktopWhichStaysTheRegistryMode)
{
    const int before = control::CurrentDisplay().switches;
    DEVMODEA mode = Request(kSize, 16, 800, 600, 0);
    ASSERT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(Current(), (Mode{16, 800, 600, 60}));
    DEVMODEA registry = Blank();
    // The registry mode stays the desktop while a full-screen mode is in force.
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_REGISTRY_SETTINGS, &registry));
    EXPECT_EQ(Read(registry), (Mode{32, 1920, 1080, 60}));
    const control::DisplayState state = control::CurrentDisplay();
    EXPECT_TRUE(state.switched);
    // Each successful switch adds one to switches.
    EXPECT_EQ(state.switches, before + 1);
    EXPECT_EQ(state.mode.width, 800);
    EXPECT_EQ(state.mode.bitsPerPixel, 16);

    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(Current(), (Mode{32, 1920, 1080, 60}));
    EXPECT_FALSE(control::CurrentDisplay().switched);
}

TEST_F(DisplayModes, ARefusedSwitchLeavesTheDisplayAsItWas)
{
    DEVMODEA small = Request(kSize, 32, 640, 480, 0);
    // A count of 1 refuses one change; with no argument every change is refused, the return to the
    // desktop included, until faults are cleared.
    control::RefuseDisplayModeChange(1);
    EXPECT_EQ(ChangeDisplaySettingsA(&small, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
    EXPECT_EQ(Current(), (Mode{32, 1920, 1080, 60}));
    // Used up: the next one goes through.
    EXPECT_EQ(ChangeDisplaySettingsA(&small, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(Current(), (Mode{32, 640, 480, 60}));
    // Refused for good: neither another mode nor the desktop.
    control::RefuseDisplayModeChange();
    DEVMODEA other = Request(kSize, 16, 800, 600, 0);
    EXPECT_EQ(ChangeDisplaySettingsA(&other, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_FAILED);
    EXPECT_EQ(Current(), (Mode{32, 640, 480, 60}));
    control::ClearFaults();
    // This return to the desktop also checks that clearing faults lifted the lasting refusal.
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
}

TEST_F(DisplayModes, TheRefreshRateSetByATestIsWhatEveryoneSees)
{
    const int rates[] = {75, 144, 50};
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    // With no rate set, the screen reports 60 Hz.
    EXPECT_EQ(GetDeviceCaps(screen, VREFRESH), 60);
    for (int rate : rates) {
        SCOPED_TRACE(rate);
        control::SetRefreshRate(rate);
        EXPECT_EQ(Current().hertz, static_cast<DWORD>(rate));
        EXPECT_EQ(GetDeviceCaps(screen, VREFRESH), rate);
        const std::vector<Mode> listed = Listing();
        ASSERT_FALSE(listed.empty());
        // A set rate replaces the rate of every listed mode, not only of the mode in force.
        for (const Mode& m : listed) EXPECT_EQ(m.hertz, static_cast<DWORD>(rate));
        // A switch asking for that rate is accepted.
        DEVMODEA mode = Request(kSizeAndRate, 32, 640, 480, static_cast<DWORD>(rate));
        EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
        EXPECT_EQ(Current(), (Mode{32, 640, 480, static_cast<DWORD>(rate)}));
        // Returning to the desktop each pass makes the next switch start from it.
        ChangeDisplaySettingsA(nullptr, 0);
    }
    control::SetRefreshRate(0);
    EXPECT_EQ(GetDeviceCaps(screen, VREFRESH), 60);
    ReleaseDC(nullptr, screen);
}

TEST_F(DisplayModes, TheScreenContextDescribesTheModeInForce)
{
    // One screen context is taken before any switch and asked again after each one, so its figures
    // follow the mode in force when asked, not when it was obtained.
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    struct Case {
        DWORD bits, width, height;
    };
    const Case cases[] = {{16, 800, 600}, {32, 640, 480}, {16, 320, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        DEVMODEA mode = Request(kSize, c.bits, c.width, c.height, 0);
        ASSERT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
        EXPECT_EQ(GetDeviceCaps(screen, HORZRES), static_cast<int>(c.width));
        EXPECT_EQ(GetDeviceCaps(screen, VERTRES), static_cast<int>(c.height));
        EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), static_cast<int>(c.bits));
    }
    ASSERT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1920);
    EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 1080);
    EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 32);
    ReleaseDC(nullptr, screen);
}
