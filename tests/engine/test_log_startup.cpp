// The log of a whole engine start: where it goes, its form, and the order of the start-up
// reports.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "QzLog.h"
#include "QzSystem.h"
#include "QzTestSupport.h"
#include "QzTestLog.h"

namespace {

std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

}  // namespace

TEST(LogStartup, EngineStartWritesAWellFormedShiftJisLogInReportOrder)
{
    qztest::ScopedTempDir dir;
    ASSERT_EQ(EngineInit(), 0);
    std::string bytes = qztest::ReadFileBytes(dir.path() + "/Log.txt");
    EngineEnd();

    ASSERT_FALSE(bytes.empty());
    bool decoded = false;
    qztest::Utf8FromCp932(bytes, &decoded);
    EXPECT_TRUE(decoded) << "the log is Shift-JIS throughout";

    std::vector<logtest::LogLine> lines;
    ASSERT_EQ(logtest::ParseLog(bytes, &lines), "");
    int system = logtest::FindLine(lines, "システムの情報を出力します");
    int com = logtest::FindLine(lines, "ＣＯＭの初期化... ");
    int memory = logtest::FindLine(lines, "メモリ総量:");
    int timer = logtest::FindLine(lines, "タイマーの精度を検査します");
    int doubleStart = logtest::FindLine(lines, "ソフトの二重起動検査");
    ASSERT_EQ(system, 0);
    ASSERT_GT(com, system);
    ASSERT_GT(memory, com);
    ASSERT_GT(timer, memory);
    ASSERT_GT(doubleStart, timer);
    // The run names the host back-end it got, after the system report and before COM.
    int backend = logtest::FindLine(lines, "ホストのバックエンド : ");
    ASSERT_GT(backend, system);
    ASSERT_LT(backend, com);
    EXPECT_EQ(lines[static_cast<size_t>(backend)].text, "ホストのバックエンド : headless");
    EXPECT_EQ(lines[static_cast<size_t>(com)].text, "ＣＯＭの初期化... 成功しました");
    // The report's inner lines are indented once; the lines after it are not.
    EXPECT_EQ(lines[1].tabs, 1);
    EXPECT_EQ(lines[static_cast<size_t>(com)].tabs, 0);
    // Time stamps never go backwards.
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_GE(lines[i].stamp, lines[i - 1].stamp) << i;
}

TEST(LogStartup, EngineEndAddsItsLinesToTheSameLog)
{
    qztest::ScopedTempDir dir;
    ASSERT_EQ(EngineInit(), 0);
    EngineEnd();
    std::string bytes = qztest::ReadFileBytes(dir.path() + "/Log.txt");
    std::vector<logtest::LogLine> lines;
    ASSERT_EQ(logtest::ParseLog(bytes, &lines), "");
    EXPECT_GE(logtest::FindLine(lines, "ＣＯＭを終了... 完了"), 0);
    // After the end the system table is gone and nothing more is written.
    EXPECT_EQ(LogAdd("after the end\n"), -1);
    EXPECT_EQ(qztest::ReadFileBytes(dir.path() + "/Log.txt"), bytes);
}

TEST(LogStartup, LogOutputSwitchedOffBeforeStartCreatesNoFile)
{
    qztest::ScopedTempDir dir;
    SetLogOutput(0);
    ASSERT_EQ(EngineInit(), 0);
    LogAdd("not written\n");
    EngineEnd();
    EXPECT_TRUE(FilesIn(dir.path()).empty());
}

TEST(LogStartup, TheLogFolderDefaultsToTheStartDirectoryAndAnEarlierLogIsReplaced)
{
    qztest::ScopedTempDir dir;
    {
        std::FILE* old = std::fopen((dir.path() + "/Log.txt").c_str(), "wb");
        ASSERT_NE(old, nullptr);
        std::fputs("an earlier run\r\n", old);
        std::fclose(old);
    }
    ASSERT_EQ(EngineInit(), 0);
    std::string bytes = qztest::ReadFileBytes(dir.path() + "/Log.txt");
    EngineEnd();
    EXPECT_EQ(bytes.find("an earlier run"), std::string::npos);
    EXPECT_EQ(bytes.find("システムの情報を出力します"), bytes.find(':') + 1);
}
