// The game as a whole program: how it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "QzTestSupport.h"

namespace {

pid_t StartGame()
{
    pid_t pid = fork();
    if (pid == 0) {
        setenv("QZP_BACKEND", "headless", 1);
        execl(ZORBLING_BINARY, ZORBLING_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int WaitForExit(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits (up to 30 s) until the game's log in `folder` shows that start-up has got past the
// window, so the game is in its frame loop; false when the game ended first or never got
// there.
bool WaitForFrameLoop(pid_t pid, const std::string& folder)
{
    const std::string marker = qztest::Cp932FromUtf8(u8"ソフトの二重起動検査");
    for (int waited = 0; waited < 30000; waited += 50) {
        if (qztest::ReadFileBytes(folder + "/Log.txt").find(marker) != std::string::npos) {
            usleep(300 * 1000);  // a few frames
            return true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return false;
        usleep(50 * 1000);
    }
    return false;
}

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
    pid_t pid = StartGame();
    ASSERT_GT(pid, 0);
    if (!WaitForFrameLoop(pid, dir.path())) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        FAIL() << "the game did not reach its frame loop";
    }
    kill(pid, GetParam());
    EXPECT_EQ(WaitForExit(pid), 0);
    // The end went through the window's destruction and EngineEnd, so the log says so.
    const std::string log = qztest::Utf8FromCp932(qztest::ReadFileBytes(dir.path() + "/Log.txt"));
    const size_t destroyed = log.find(u8"ソフトを終了する準備が整いました");
    const size_t comEnded = log.find(u8"ＣＯＭを終了... 完了");
    EXPECT_NE(destroyed, std::string::npos) << log;
    EXPECT_NE(comEnded, std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, GameProcess, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) { return SignalName(info.param); });
