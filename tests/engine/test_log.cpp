// The file log writer: line format, line ends, time stamps, indentation, options, the
// formatted and wide variants with their buffer limits, and writers on two threads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Control/QzpControl.h"
#include "Files/QzpPath.h"
#include "QzLog.h"
#include "QzSystem.h"
#include "QzSystemFunctions.h"
#include "QzTestSupport.h"
#include "QzTestLog.h"
#include "System/QzpThread.h"

namespace {

// SetUp loads the system function table, which the writer needs for its timer, and points the log
// at a temporary folder. TearDown undoes both, along with faults and fixed local time.
class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadSystemFunctionTable();
        // The log folder is given in Windows form; WindowsPathFromHost converts the host path.
        SetLogFolder(qzp::WindowsPathFromHost(dir_.path()).c_str());
    }
    void TearDown() override
    {
        ReleaseSystemFunctionTable();
        qzp::control::ClearFaults();
        qzp::control::UseRealLocalTime();
    }
    std::string LogBytes(const char* name = "Log.txt") { return qztest::ReadFileBytes(dir_.path() + "/" + name); }
    // Pass false for logs written with SetLogTimeStamp(0), whose lines carry no stamp.
    std::vector<logtest::LogLine> Lines(bool stamped = true)
    {
        std::vector<logtest::LogLine> lines;
        // ParseLog returns an empty string on success and a description of the first problem
        // otherwise.
        std::string error = logtest::ParseLog(LogBytes(), &lines, stamped);
        EXPECT_EQ(error, "");
        return lines;
    }
    // The log's single stamped line. A failure is recorded when the file holds none or
    // several; the line handed back then has no stamp, tabs -1 and a text no test expects.
    logtest::LogLine OnlyLine(const char* name = "Log.txt")
    {
        std::vector<logtest::LogLine> lines;
        EXPECT_EQ(logtest::ParseLog(LogBytes(name), &lines), "") << name;
        EXPECT_EQ(lines.size(), 1u) << name;
        return lines.size() == 1 ? lines[0] : logtest::LogLine{-1, -1, "<not one line>"};
    }
    qztest::ScopedTempDir dir_;
};

}  // namespace

TEST(LogBeforeStart, NothingIsWrittenBeforeTheSystemTableIsLoaded)
{
    qztest::ScopedTempDir dir;
    qzp::control::ClearDebuggerOutput();
    SetLogFolder(qzp::WindowsPathFromHost(dir.path()).c_str());
    StartLog();  // the file exists, but the writer has no timer yet
    // The return value is -1 here as it is after a real write, so only the empty file and debugger
    // output show that nothing was written.
    EXPECT_EQ(LogAdd("early\n"), -1);
    EXPECT_EQ(LogAddFormatted("early %d", 1), -1);
    EXPECT_EQ(LogAddWide(L"early\n"), -1);
    EXPECT_EQ(qztest::ReadFileBytes(dir.path() + "/Log.txt"), "");
    EXPECT_EQ(qzp::control::DebuggerOutput(), "");
}

TEST_F(LogWriterTest, StartCreatesAnEmptyFileAndARestartEmptiesIt)
{
    StartLog();
    ASSERT_TRUE(qztest::FileExists(dir_.path() + "/Log.txt"));
    EXPECT_EQ(LogBytes(), "");
    LogAdd("first run\n");
    EXPECT_NE(LogBytes(), "");
    // A second start truncates the same file.
    StartLog();
    EXPECT_EQ(LogBytes(), "");
}

TEST_F(LogWriterTest, EveryCallReturnsMinusOneAlsoWhenItWrites)
{
    StartLog();
    EXPECT_EQ(LogAdd("a\n"), -1);
    EXPECT_EQ(LogAddFormatted("%d", 1), -1);
    // The no-newline variant gets its line end from the format, so each of the five calls still
    // closes one line.
    EXPECT_EQ(LogAddFormattedNoNewline("%d\n", 2), -1);
    EXPECT_EQ(LogAddWide(L"b\n"), -1);
    EXPECT_EQ(LogAddWideFormatted(L"%d", 3), -1);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4].text, "3");
}

// Each LF becomes CR LF up to the first CR LF already in the text, and the rest goes out
// unchanged. For "a\nb\r\nc\n", the first LF is converted, the CR LF is kept and the last LF stays
// bare.
TEST_F(LogWriterTest, LineFeedsBecomeCrLfUntilTheFirstExistingCrLf)
{
    struct Case {
        const char* text;
        const char* written;
    };
    const Case cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"\nx\n", "\r\nx\r\n"},
        {"a\r\nb\nc\n", "a\r\nb\nc\n"},        // already CR LF: the rest is left alone
        {"a\nb\r\nc\n", "a\r\nb\r\nc\n"},      // converted up to the first CR LF only
        {"no line end", "no line end"},
    };
    // Without time stamps the written bytes can be compared exactly.
    SetLogTimeStamp(0);
    for (const Case& c : cases) {
        StartLog();
        LogAdd(c.text);
        EXPECT_EQ(LogBytes(), c.written) << c.text;
    }
}

TEST_F(LogWriterTest, ManyBareLineFeedsInAShortTextAreAllConverted)
{
    // 200 line feeds become 400 bytes: more than a 256-byte buffer would hold.
    SetLogTimeStamp(0);
    StartLog();
    // Two hundred LFs become 400 bytes, so the output outgrows its input.
    LogAdd(std::string(200, '\n').c_str());
    std::string expected;
    for (int i = 0; i < 200; ++i) expected += "\r\n";
    EXPECT_EQ(LogBytes(), expected);
}

TEST_F(LogWriterTest, LongTextsUseTheLargeWorkingBuffer)
{
    SetLogTimeStamp(0);
    StartLog();
    std::string text;
    std::string expected;
    // Three hundred lines of 5 bytes give 1500 bytes of input and 1800 bytes of output.
    for (int i = 0; i < 300; ++i) {
        text += "line\n";
        expected += "line\r\n";
    }
    LogAdd(text.c_str());
    EXPECT_EQ(LogBytes(), expected);
}

TEST_F(LogWriterTest, TwoCallsMakeOneLineWithOneTimeStamp)
{
    StartLog();
    LogAdd("ＣＯＭの初期化... ");
    LogAdd("成功しました\n");
    // The stamp is written once, when a line begins, so the second call continues the first call's
    // line.
    const logtest::LogLine line = OnlyLine();
    EXPECT_GE(line.stamp, 0);
    EXPECT_EQ(line.text, "ＣＯＭの初期化... 成功しました");
    bool decoded = false;
    // decoded confirms the file holds valid Shift-JIS text.
    qztest::Utf8FromCp932(LogBytes(), &decoded);
    EXPECT_TRUE(decoded);
}

TEST_F(LogWriterTest, TimeStampCountsFromTheLogStart)
{
    qzp::control::SetTickOffset(0);
    qzp::control::UseManualClock(true);
    StartLog();
    // With the manual clock, sleeping moves the tick on by 30, so the stamp counts from StartLog:
    // at least 30 and far below a raw tick count.
    qzp::Sleep(30);
    LogAdd("later\n");
    const logtest::LogLine line = OnlyLine();
    EXPECT_GE(line.stamp, 30);
    EXPECT_LT(line.stamp, 100000);  // not the raw tick count
}

TEST_F(LogWriterTest, AnEmptyTextBeginsALineThatTheNextTextContinues)
{
    StartLog();
    // An empty text still opens the line, so "x" is written on it without a second stamp.
    LogAdd("");
    LogAdd("x\n");
    const logtest::LogLine line = OnlyLine();
    EXPECT_EQ(line.text, "x");
}

TEST_F(LogWriterTest, IndentPutsTabsAfterTheTimeStampOfEachNewLine)
{
    StartLog();
    LogIndentIncrease();
    LogIndentIncrease();
    LogAdd("two ");
    LogAdd("continued\n");
    LogIndentDecrease();
    LogAdd("one\n");
    LogIndentDecrease();
    LogIndentDecrease();  // never below 0
    LogAdd("none\n");
    LogIndentIncrease();
    LogAdd("one again\n");
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    // The tab count is taken when a line begins, so "continued" stays on the 2-tab line; decreases
    // then give 1, then 0, and the extra decrease does not go below 0.
    EXPECT_EQ(lines[0].tabs, 2);
    EXPECT_EQ(lines[0].text, "two continued");
    EXPECT_EQ(lines[1].tabs, 1);
    EXPECT_EQ(lines[2].tabs, 0);
    EXPECT_EQ(lines[3].tabs, 1);
}

TEST_F(LogWriterTest, AtMost255TabsAreWritten)
{
    StartLog();
    // Three hundred increases are clamped to 255 tabs on output.
    for (int i = 0; i < 300; ++i) LogIndentIncrease();
    LogAdd("deep\n");
    const logtest::LogLine line = OnlyLine();
    EXPECT_EQ(line.tabs, 255);
    EXPECT_EQ(line.text, "deep");
}

TEST_F(LogWriterTest, StartResetsIndentAndOpenLine)
{
    StartLog();
    LogIndentIncrease();
    LogAdd("open line without end");
    // A restart drops the indent and the unfinished line; "fresh" starts a new line with no tabs.
    StartLog();
    LogAdd("fresh\n");
    const logtest::LogLine line = OnlyLine();
    EXPECT_EQ(line.tabs, 0);
    EXPECT_EQ(line.text, "fresh");
}

TEST_F(LogWriterTest, WithoutTimeStampLinesStartWithTheTabs)
{
    SetLogTimeStamp(0);
    StartLog();
    LogIndentIncrease();
    LogAdd("plain\n");
    EXPECT_EQ(LogBytes(), "\tplain\r\n");
    SetLogTimeStamp(1);
    LogAdd("stamped\n");
    std::string bytes = LogBytes();
    // Stamped lines put the stamp and a colon before the tabs.
    EXPECT_NE(bytes.find(":\tstamped\r\n"), std::string::npos);
}

TEST_F(LogWriterTest, OutputSwitchedOffWritesNothing)
{
    StartLog();
    // With output off, neither the file nor the debugger output gets anything.
    SetLogOutput(0);
    qzp::control::ClearDebuggerOutput();
    LogAdd("dropped\n");
    EXPECT_EQ(LogBytes(), "");
    EXPECT_EQ(qzp::control::DebuggerOutput(), "");
    SetLogOutput(1);
    LogAdd("kept\n");
    EXPECT_EQ(Lines().size(), 1u);
}

TEST_F(LogWriterTest, EveryPieceAlsoGoesToTheDebuggerOutput)
{
    StartLog();
    qzp::control::ClearDebuggerOutput();
    LogIndentIncrease();
    LogAdd("piece\n");
    std::string file = LogBytes();
    // The debugger receives exactly the bytes that reach the file, stamp, tabs and CR LF included.
    EXPECT_EQ(qzp::control::DebuggerOutput(), file);
    EXPECT_NE(file.find("\tpiece\r\n"), std::string::npos);
}

TEST_F(LogWriterTest, DatedNameTakesTheLocalDateAndTime)
{
    qzp::control::FixLocalTime(2024, 3, 5, 9, 7, 42);
    SetLogDateName(1);
    StartLog();
    LogAdd("dated\n");
    // The fields are not zero-padded, giving Log2024_3_5_9_7_42.txt.
    EXPECT_TRUE(qztest::FileExists(dir_.path() + "/Log2024_3_5_9_7_42.txt"));
    EXPECT_FALSE(qztest::FileExists(dir_.path() + "/Log.txt"));
    EXPECT_EQ(OnlyLine("Log2024_3_5_9_7_42.txt").text, "dated");
    EXPECT_STREQ(LogFilePath(),
                 (qzp::WindowsPathFromHost(dir_.path()) + "\\Log2024_3_5_9_7_42.txt").c_str());

    // Switched off again, the next start writes Log.txt.
    SetLogDateName(0);
    StartLog();
    EXPECT_TRUE(qztest::FileExists(dir_.path() + "/Log.txt"));
}

TEST_F(LogWriterTest, FolderWithTrailingBackslashOrShiftJisTrailByte)
{
    // "ソ" is 0x83 0x5C in Shift-JIS: its trail byte is not a separator.
    const std::string so = "ソ";
    ASSERT_EQ(so.size(), 2u);
    // The folder name ends in byte 0x5C, the value of a backslash, yet the file lands inside the
    // folder rather than beside it.
    ASSERT_EQ(static_cast<unsigned char>(so[1]), 0x5C);
    // The host names the folder in UTF-8.
    const std::string soOnHost = qztest::Utf8FromCp932(so);
    ASSERT_EQ(mkdir((dir_.path() + "/" + soOnHost).c_str(), 0755), 0);
    SetLogFolder((qzp::WindowsPathFromHost(dir_.path()) + "\\" + so).c_str());
    StartLog();
    LogAdd("in the folder\n");
    EXPECT_TRUE(qztest::FileExists(dir_.path() + "/" + soOnHost + "/Log.txt"));

    SetLogFolder((qzp::WindowsPathFromHost(dir_.path()) + "\\").c_str());
    StartLog();
    // With a trailing backslash in the folder, the file path still has a single separator.
    EXPECT_STREQ(LogFilePath(), (qzp::WindowsPathFromHost(dir_.path()) + "\\Log.txt").c_str());
    EXPECT_TRUE(qztest::FileExists(dir_.path() + "/Log.txt"));
}

TEST_F(LogWriterTest, AMissingFolderOrAFailingOpenIsSilentlySkipped)
{
    SetLogFolder((qzp::WindowsPathFromHost(dir_.path()) + "\\missing").c_str());
    StartLog();
    EXPECT_EQ(LogAdd("nowhere\n"), -1);
    // StartLog does not create the missing folder, and the write is dropped.
    EXPECT_FALSE(qztest::FileExists(dir_.path() + "/missing"));

    SetLogFolder(qzp::WindowsPathFromHost(dir_.path()).c_str());
    StartLog();
    // Only the first open fails: that piece is lost, and the next call opens the file again and
    // writes its own line.
    qzp::control::FailCall("CreateFileA", 1);
    LogAdd("lost\n");
    LogAdd("kept\n");
    const logtest::LogLine line = OnlyLine();
    EXPECT_EQ(line.text, "kept");
}

TEST_F(LogWriterTest, FormattedTextsAreCutAt1024Bytes)
{
    SetLogTimeStamp(0);
    const std::string longText(2000, 'a');
    const std::wstring longWide(2000, L'a');
    // 1023 bytes survive the cut; the formatted variants add their CR LF after it, while the
    // no-newline and plain wide ones add nothing.
    const std::string cut(1023, 'a');
    struct Case {
        const char* name;
        void (*write)(const std::string&, const std::wstring&);
        std::string expected;
    };
    const Case cases[] = {
        {"formatted", [](const std::string& t, const std::wstring&) { LogAddFormatted("%s", t.c_str()); },
         cut + "\r\n"},
        {"no newline",
         [](const std::string& t, const std::wstring&) { LogAddFormattedNoNewline("%s", t.c_str()); }, cut},
        {"wide", [](const std::string&, const std::wstring& w) { LogAddWide(w.c_str()); }, cut},
        {"wide formatted",
         [](const std::string&, const std::wstring& w) { LogAddWideFormatted(L"%ls", w.c_str()); }, cut + "\r\n"},
    };
    for (const Case& c : cases) {
        StartLog();
        c.write(longText, longWide);
        EXPECT_EQ(LogBytes(), c.expected) << c.name;
    }
}

TEST_F(LogWriterTest, ACutNeverSplitsADoubleByteCharacter)
{
    SetLogTimeStamp(0);
    StartLog();
    // 1022 bytes, then a two-byte character that would end at byte 1024.
    std::string text = std::string(1022, 'a') + "あ";
    LogAddFormatted("%s", text.c_str());
    EXPECT_EQ(LogBytes(), std::string(1022, 'a') + "\r\n");

    StartLog();
    // After conversion to Shift-JIS, あ would take bytes 1022 and 1023 and end at 1024, so it is
    // dropped along with い.
    std::wstring wide = std::wstring(1022, L'a') + L"あい";
    LogAddWide(wide.c_str());
    EXPECT_EQ(LogBytes(), std::string(1022, 'a'));
}

TEST_F(LogWriterTest, WideTextIsWrittenInShiftJis)
{
    StartLog();
    LogAddWide(L"日本語の行\n");
    LogAddWideFormatted(L"%ls=%d", L"値", 42);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "日本語の行");
    EXPECT_EQ(lines[1].text, "値=42");
    bool decoded = false;
    // The bytes in the file decode back to the same text as the UTF-8 literal.
    EXPECT_EQ(qztest::Utf8FromCp932(lines[0].text, &decoded), u8"日本語の行");
    EXPECT_TRUE(decoded);
}

TEST_F(LogWriterTest, TwoThreadsWritingAtOnceLoseNoLine)
{
    StartLog();
    auto writer = [](int thread) {
        for (int i = 0; i < 1000; ++i) LogAddFormatted("thread %d line %d", thread, i);
    };
    std::thread first(writer, 1);
    std::thread second(writer, 2);
    first.join();
    second.join();

    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2000u);
    std::set<std::pair<int, int>> seen;
    int next[3] = {0, 0, 0};
    for (const auto& line : lines) {
        int thread = 0, number = 0;
        char rest = 0;
        // %c matches only if text follows the number, so a count of 2 means the line ends there
        // and no two writes were merged into one line.
        ASSERT_EQ(std::sscanf(line.text.c_str(), "thread %d line %d%c", &thread, &number, &rest), 2) << line.text;
        ASSERT_TRUE(thread == 1 || thread == 2);
        // Lines of one thread arrive in the order that thread wrote them, even when interleaved
        // with the other's.
        EXPECT_EQ(number, next[thread]) << "lines of one thread stay in order";
        next[thread] = number + 1;
        seen.insert({thread, number});
    }
    // 2000 distinct pairs mean no line was lost or written twice.
    EXPECT_EQ(seen.size(), 2000u);
}
