// The game as a whole program: how it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace

class GameProcess : public ::testing::TestWithParam<int> {};

TEST_P(GameProcess, AnInterruptEndsTheGameThroughEngineEndWithExitCodeZero)
{
    qztest::ScopedTempDir dir;
    pid_t pid = StartGame();
    ASSERT_GT(pid, 0);
    usleep(400 * 1000);  // let it reach its frame loop
    kill(pid, GetParam());
    EXPECT_EQ(WaitForExit(pid), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, GameProcess, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGINT ? "Interrupt" : "Terminate");
                         });
