// A whole run of the game binary: start it headless in an empty folder, let it reach its
// frame loop, end it with SIGINT, and read the log it leaves.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "QzTestSupport.h"
#include "QzTestLog.h"

namespace {

// The game is built next to the test executables.
std::string GameBinary()
{
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    std::string path(self);
    return path.substr(0, path.rfind('/')) + "/zorbling";
}

bool WaitForExit(pid_t pid, int* status, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        usleep(20000);
    }
    return false;
}

}  // namespace

TEST(LogGameRun, TheGameLeavesAWellFormedLogInStartUpOrder)
{
    std::string game = GameBinary();
    if (access(game.c_str(), X_OK) != 0) GTEST_SKIP() << "game binary not built: " << game;
    qztest::ScopedTempDir dir;

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("QZP_BACKEND", "headless", 1);
        execl(game.c_str(), game.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Wait until start-up has got past the window (or give up after 30 s).
    const std::string logPath = dir.path() + "/Log.txt";
    const std::string marker = qztest::Cp932FromUtf8(u8"ソフトの二重起動検査");
    int status = 0;
    bool exited = false;
    for (int waited = 0; waited < 30000 && !exited; waited += 50) {
        if (qztest::ReadFileBytes(logPath).find(marker) != std::string::npos) break;
        exited = waitpid(pid, &status, WNOHANG) == pid;
        usleep(50000);
    }
    ASSERT_FALSE(exited) << "the game ended by itself";
    usleep(300000);  // a few frames
    kill(pid, SIGINT);
    if (!WaitForExit(pid, &status, 30000)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the game did not end after SIGINT";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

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
