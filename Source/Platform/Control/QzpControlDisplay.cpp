// The control surface's part of the display.
#include "QzpControlDisplay.h"

#include "../Backend/Headless/QzpHeadless.h"
#include "../DirectDraw/QzpDirectDraw.h"
#include "../QzpFaults.h"
#include "../Window/QzpDisplayMode.h"
#include "../Window/QzpVerticalBlank.h"

namespace qzp {
namespace control {

void SetDisplayModes(const std::vector<DisplayMode>& modes) { headless::SetDisplayModes(modes); }

void SetRefreshRate(int hertz) { SetRefreshRateOverride(hertz); }

// Zero arms nothing. The default -1 and any other count reach the fault registry under
// ChangeDisplaySettingsA's name.
void RefuseDisplayModeChange(int times)
{
    if (times != 0) faults::ArmFailingCall("ChangeDisplaySettingsA", times);
}

DisplayState CurrentDisplay() { return DisplayState{DisplayModeInForce(), DisplaySwitched(), DisplaySwitchCount()}; }

// Integer division truncates, so a period of 16,666,667 ns reports 16,666 microseconds.
LONGLONG VerticalBlankPeriodMicroseconds() { return VerticalBlankPeriodNs() / 1000; }

LONGLONG VerticalBlankLengthMicroseconds() { return VerticalBlankLengthNs() / 1000; }

void SetVideoMemory(LONGLONG total, LONGLONG free) { SetDirectDrawVideoMemory(total, free); }

DWORD DirectDrawCooperativeLevel() { return LastDirectDrawCooperativeLevel(); }

int DirectDrawObjectsAlive() { return LiveDirectDrawObjects(); }

}  // namespace control
}  // namespace qzp
