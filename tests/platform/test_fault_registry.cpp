// The fault registry: how armed counts are used up, how names compare, and that nothing is
// armed once cleared. What a hidden module or function does to LoadLibraryA and
// GetProcAddress is checked with the modules (test_system.cpp).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Control/QzpControl.h"
#include "QzpFaults.h"

using namespace qzp;

namespace {

// Armed faults are registry state that outlives a single test, so each test starts and ends
// cleared. Without SetUp, a fault left by an earlier test could break the "nothing armed" checks.
// Without TearDown, an entry left armed here would fail calls in later tests.
class FaultRegistry : public ::testing::Test {
protected:
    void SetUp() override { control::ClearFaults(); }
    void TearDown() override { control::ClearFaults(); }
};

// Each ShouldFail call both answers and uses up one count of a counted fault, so this helper
// consumes counts as it tallies them. Example: with 3 armed, FailuresIn(call, 5) returns 3 and
// leaves the entry disarmed.
int FailuresIn(const char* call, int attempts)
{
    int failures = 0;
    for (int i = 0; i < attempts; ++i) failures += faults::ShouldFail(call) ? 1 : 0;
    return failures;
}

}  // namespace

TEST_F(FaultRegistry, NothingIsArmedAtFirstAndNoCallFails)
{
    EXPECT_FALSE(faults::AnyArmed());
    EXPECT_EQ(control::ArmedFaultCount(), 0);
    EXPECT_FALSE(faults::ShouldFail("ReadFile"));
    EXPECT_FALSE(faults::IsModuleHidden("winmm.dll"));
    EXPECT_FALSE(faults::IsFunctionHidden("winmm.dll", "timeGetTime"));
}

TEST_F(FaultRegistry, ACountedFaultFailsThatManyTimesThenDisarms)
{
    struct Case {
        int times;          // as given to FailCall
        int attempts;
        int expectedFailures;
        int armedAfter;     // entries still armed after the attempts
    };
    // Trace {5, 3, 3, 1}: five failures are armed, three attempts use three, and two remain, so
    // the entry stays armed and AnyArmed stays true. In {-1, 50, 50, 1}, every attempt fails and
    // the count never runs out.
    const Case cases[] = {
        {1, 3, 1, 0},
        {3, 5, 3, 0},
        {5, 3, 3, 1},
        {-1, 50, 50, 1},  // negative: every time, never used up
        {0, 3, 0, 0},     // zero arms nothing
    };
    for (const Case& c : cases) {
        // The case with zero relies on this clear. Zero does not disarm an existing entry, so
        // without the clear the previous case's entry would still fail calls.
        control::ClearFaults();
        control::FailCall("CreateThread", c.times);
        EXPECT_EQ(FailuresIn("CreateThread", c.attempts), c.expectedFailures) << "times " << c.times;
        EXPECT_EQ(control::ArmedFaultCount(), c.armedAfter) << "times " << c.times;
        EXPECT_EQ(faults::AnyArmed(), c.armedAfter != 0) << "times " << c.times;
    }
}

TEST_F(FaultRegistry, CallNamesCompareExactlyAndOnlyTheNamedCallFails)
{
    control::FailCall("ReadFile", -1);
    EXPECT_TRUE(faults::ShouldFail("ReadFile"));
    EXPECT_FALSE(faults::ShouldFail("readfile"));
    EXPECT_FALSE(faults::ShouldFail("ReadFil"));
    EXPECT_FALSE(faults::ShouldFail("ReadFileEx"));
    EXPECT_FALSE(faults::ShouldFail("WriteFile"));
    // A null name never fails, even while an entry is armed.
    EXPECT_FALSE(faults::ShouldFail(nullptr));
}

TEST_F(FaultRegistry, ArmingACallAgainReplacesItsCount)
{
    control::FailCall("SetTimer", -1);
    control::FailCall("SetTimer", 2);
    EXPECT_EQ(control::ArmedFaultCount(), 1);
    // The second FailCall replaced the endless count with 2. Five attempts therefore fail twice,
    // and then the entry is used up.
    EXPECT_EQ(FailuresIn("SetTimer", 5), 2);
    // Zero does not disarm what is armed.
    control::FailCall("SetTimer", 1);
    control::FailCall("SetTimer", 0);
    // The count stays 1 from the call above, so three attempts fail once.
    EXPECT_EQ(FailuresIn("SetTimer", 3), 1);
}

TEST_F(FaultRegistry, ModulesCompareWithoutCaseOrTheirExtension)
{
    struct Case {
        const char* hidden;
        const char* asked;
        bool found;  // still visible
    };
    // Names match ignoring ASCII case and a ".dll" extension on either side. A shorter name or a
    // cut extension is a different module. The found field is true when the asked name is not
    // hidden.
    const Case cases[] = {
        {"Imm32.dll", "imm32.dll", false}, {"Imm32.dll", "IMM32", false}, {"imm32", "Imm32.DLL", false},
        {"Imm32.dll", "imm3.dll", true},   {"Imm32.dll", "imm32.dl", true}, {"Imm32.dll", "winmm.dll", true},
    };
    for (const Case& c : cases) {
        control::ClearFaults();
        control::HideModule(c.hidden);
        EXPECT_EQ(!faults::IsModuleHidden(c.asked), c.found) << c.hidden << " / " << c.asked;
    }
}

TEST_F(FaultRegistry, HiddenFunctionsNeedTheirModuleAndTheExactName)
{
    control::HideFunction("WINMM.dll", "timeGetTime");
    // The module matches as it does for HideModule, but the function name must match exactly,
    // including case.
    EXPECT_TRUE(faults::IsFunctionHidden("winmm", "timeGetTime"));
    EXPECT_TRUE(faults::IsFunctionHidden("winmm.dll", "timeGetTime"));
    EXPECT_FALSE(faults::IsFunctionHidden("winmm.dll", "TIMEGETTIME"));
    EXPECT_FALSE(faults::IsFunctionHidden("kernel32.dll", "timeGetTime"));
    EXPECT_FALSE(faults::IsModuleHidden("winmm.dll"));  // the module itself still loads
    // Hiding the same function twice is one armed entry.
    control::HideFunction("winmm", "timeGetTime");
    // "winmm" and "WINMM.dll" name the same module, so hiding the same function again adds no
    // entry.
    EXPECT_EQ(control::ArmedFaultCount(), 1);
}

TEST_F(FaultRegistry, ClearFaultsDisarmsEveryKind)
{
    control::HideModule("ole32.dll");
    control::HideFunction("winmm.dll", "timeBeginPeriod");
    control::FailCall("CreateEventA", -1);
    control::FailCall("CoInitializeEx", 2);
    // There is one entry for each kind or call name: the module, the function, and two call names.
    EXPECT_EQ(control::ArmedFaultCount(), 4);
    EXPECT_TRUE(faults::AnyArmed());
    control::ClearFaults();
    EXPECT_EQ(control::ArmedFaultCount(), 0);
    EXPECT_FALSE(faults::AnyArmed());
    EXPECT_FALSE(faults::IsModuleHidden("ole32.dll"));
    EXPECT_FALSE(faults::IsFunctionHidden("winmm.dll", "timeBeginPeriod"));
    EXPECT_FALSE(faults::ShouldFail("CreateEventA"));
    EXPECT_FALSE(faults::ShouldFail("CoInitializeEx"));
}

// Four threads each make kArmed attempts, 4000 in all, against 1000 armed failures. The total must
// be exactly 1000: a count used twice or lost under concurrent ShouldFail calls would change it.
// The failures counter is atomic because all threads add to it.
TEST_F(FaultRegistry, ACountIsUsedUpExactlyOnceAcrossThreads)
{
    constexpr int kArmed = 1000;
    constexpr int kThreads = 4;
    control::FailCall("WriteFile", kArmed);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&failures] { failures += FailuresIn("WriteFile", kArmed); });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), kArmed);
    EXPECT_EQ(control::ArmedFaultCount(), 0);
    EXPECT_FALSE(faults::ShouldFail("WriteFile"));
}
