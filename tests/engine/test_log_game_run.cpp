// A whole run of the game binary: start it headless in an empty folder, let it reach its
// frame loop, end it with SIGINT, and read the log it leaves.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "QzTestGame.h"
#include "QzTestLog.h"
#include "QzTestSupport.h"

TEST(LogGameRun, TheGameLeavesAWellFormedLogInStartUpOrder)
{
    qztest::ScopedTempDir dir;
    const pid_t pid = gametest::StartGame();
    ASSERT_GE(pid, 0);
    if (!gametest::WaitForFrameLoop(pid, dir.path())) {
        gametest::KillGame(pid);
        FAIL() << "the game ended by itself or never reached its frame loop";
    }
    kill(pid, SIGINT);
    const int code = gametest::WaitForExit(pid);
    ASSERT_NE(code, -1) << "the game did not end after SIGINT";
    ASSERT_LT(code, 128) << "the game was ended by signal " << code - 128;
    EXPECT_EQ(code, 0);

    const std::string logPath = dir.path() + "/Log.txt";
    std::string bytes = qztest::ReadFileBytes(logPath);
    ASSERT_FALSE(bytes.empty());
    bool decoded = false;
    qztest::Utf8FromCp932(bytes, &decoded);
    EXPECT_TRUE(decoded) << "the log decodes as CP932";
    std::vector<logtest::LogLine> lines;
    ASSERT_EQ(logtest::ParseLog(bytes, &lines), "");
    int system = logtest::FindLine(lines, "システムの情報を出力します");
    int com = logtest::FindLine(lines, "ＣＯＭの初期化... ");
    int window = logtest::FindLine(lines, "メモリ総量:");
    int timer = logtest::FindLine(lines, "タイマーの精度を検査します");
    EXPECT_EQ(system, 0);
    EXPECT_GT(com, system);
    EXPECT_GT(window, com);
    EXPECT_GT(timer, window);
    // The run ended through EngineEnd.
    EXPECT_GT(logtest::FindLine(lines, "ＣＯＭを終了... 完了"), timer);
}
