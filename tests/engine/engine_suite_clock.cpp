// The engine suite runs on the platform's manual clock: time stands still unless a test
// advances it (or sleeps, which advances it at once), so no test waits on real time for
// the engine's clock, and start-up's busy-wait for its processor-speed measurement ends in
// a few milliseconds. Tests that compare the engine's clock with the host's own monotonic
// clock end their name in "OnTheHostClock" and keep the real clock.
#include <gtest/gtest.h>

#include <string>

#include "Control/QzpControl.h"

namespace {

class ManualClockListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& test) override
    {
        const std::string name = test.name();
        const std::string hostClock = "OnTheHostClock";
        const bool onHostClock = name.size() >= hostClock.size() &&
                                 name.compare(name.size() - hostClock.size(), hostClock.size(), hostClock) == 0;
        if (!onHostClock) qzp::control::UseManualClock(true);
    }
};

// Registered before main runs the tests; the listener list owns it.
const bool g_registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ManualClockListener);
    return true;
}();

}  // namespace
