// The game as a whole program: its frame pacing and how it ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "QzSystem.h"
#include "QzTestSupport.h"

// The frame-rate keeper lives in the game's unit.
struct FrameRateKeeper {
    int startTime;
    int count;
    float measuredFps;
    void Clear();
    bool Update();
    void Wait();
};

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

TEST(FrameRateKeeper, EachFrameEndsNoEarlierThanItsShareOfTheBlock)
{
    LoadSystemFunctionTable();
    FrameRateKeeper fps{};
    fps.Clear();
    for (int frame = 1; frame <= 6; ++frame) {
        fps.Update();
        fps.Wait();
        EXPECT_EQ(fps.count, frame);
        EXPECT_GE(GetTickMs(0) - fps.startTime, frame * 1000 / 60) << "frame " << frame;
    }
    EXPECT_EQ(fps.measuredFps, 0.0f);  // no block completed yet
    ReleaseSystemFunctionTable();
}

TEST(FrameRateKeeper, ABlockOfSixtyFramesMeasuresTheRateAndStartsAgain)
{
    LoadSystemFunctionTable();
    FrameRateKeeper fps{};
    fps.Clear();
    fps.Update();
    fps.count = 60;
    int before = GetTickMs(0);
    fps.startTime = before - 1200;  // the block took 1.2 s: 50 frames per second
    fps.Update();
    int after = GetTickMs(0);
    EXPECT_EQ(fps.count, 1);
    EXPECT_NEAR(fps.measuredFps, 60000.0f / (fps.startTime - (before - 1200)), 0.01f);
    EXPECT_NEAR(fps.measuredFps, 50.0f, 1.0f);
    // The new block starts now, so lateness never carries over beyond one block.
    EXPECT_GE(fps.startTime, before);
    EXPECT_LE(fps.startTime, after);
    ReleaseSystemFunctionTable();
}
