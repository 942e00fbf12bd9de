// The game as a whole program: how it ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "QzTestGame.h"
#include "QzTestSupport.h"

namespace {

// Gives each instance its test-name suffix; a signal not listed still gets a distinct name, e.g.
// 10 becomes "Signal10".
std::string SignalName(int signal)
{
    switch (signal) {
    case SIGINT: return "Interrupt";
    case SIGTERM: return "Terminate";
    case SIGHUP: return "HangUp";
    default: return "Signal" + std::to_string(signal);
    }
}

}  // namespace

class GameProcess : public ::testing::TestWithParam<int> {};

TEST_P(GameProcess, AnInterruptEndsTheGameThroughEngineEndWithExitCodeZero)
{
    qztest::ScopedTempDir dir;
    const pid_t pid = gametest::StartGame();
    ASSERT_GT(pid, 0);
    // The signal is sent only once the frame loop runs; on a timeout the game is killed first so
    // it does not outlive the failed test.
    if (!gametest::WaitForFrameLoop(pid, dir.path())) {
        gametest::KillGame(pid);
        FAIL() << "the game did not reach its frame loop";
    }
    kill(pid, GetParam());
    EXPECT_EQ(gametest::WaitForExit(pid), 0);
    // The end went through the window's destruction and EngineEnd, so the log says so.
    const std::string log = qztest::Utf8FromCp932(qztest::ReadFileBytes(dir.path() + "/Log.txt"));
    // The log is CP932 and is turned into UTF-8 before searching, since both messages are UTF-8
    // literals.
    const size_t destroyed = log.find(u8"ソフトを終了する準備が整いました");
    const size_t comEnded = log.find(u8"ＣＯＭを終了... 完了");
    EXPECT_NE(destroyed, std::string::npos) << log;
    EXPECT_NE(comEnded, std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, GameProcess, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return SignalName(info.param); });
