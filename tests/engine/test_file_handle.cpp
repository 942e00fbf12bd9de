// File handles over real files: reads of any size, lines (CR LF ends a line, a lone LF does
// not), characters, formatted input, the end test, sizes by path, lists of matching files,
// refused inputs, and the queued open, seek and read of asynchronous loading.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "Files/QzpPath.h"
#include "QzASyncLoad.h"
#include "QzFile.h"
#include "QzHandle.h"
#include "QzSystemFunctions.h"
#include "QzTestSupport.h"
#include "System/QzpThread.h"

namespace {

// Writes in binary mode so that CR LF pairs, lone LFs and zero bytes reach the file unchanged. The
// stream is closed when it goes out of scope at return, so a handle opened afterwards sees every
// byte.
void WriteFile(const std::string& name, const std::string& bytes)
{
    std::ofstream file(name, std::ios::binary);
    file << bytes;
}

class FileHandle : public ::testing::Test {
protected:
    // TearDown runs before the fixture's members are destroyed, so StopFileBackgroundWork is
    // called while dir_ and its files still exist.
    void TearDown() override { StopFileBackgroundWork(); }
    // Opens a file written with `bytes`.
    int OpenWith(const std::string& bytes, const std::string& name = "file.bin")
    {
        WriteFile(name, bytes);
        // The second argument is 0 here. The background-read tests pass 1 instead. A positive
        // handle means success, and 0 means the open was refused.
        return OpenFileHandle(name.c_str(), 0);
    }
    // gtest builds a new fixture for every test, so each test gets a folder of its own. Relative
    // names such as "file.bin" are resolved inside it.
    qztest::ScopedTempDir dir_;
};

std::string Pattern(int size)
{
    std::string bytes;
    // Byte i is (i * 7 + 3) & 0xFF. Because 7 is odd, each run of 256 bytes holds every byte value
    // once, including LF at index 1 (1 * 7 + 3 = 10) and zero at index 219.
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((i * 7 + 3) & 0xFF));
    return bytes;
}

TEST_F(FileHandle, WholeAndOddSizedReadsFollowThePosition)
{
    const std::string bytes = Pattern(1000);
    const int file = OpenWith(bytes);
    ASSERT_GT(file, 0);
    // Bits 26 to 30 of a handle hold its type.
    EXPECT_EQ((file >> 26) & 31, HandleTypeFile);
    std::string whole(1000, '\0');
    EXPECT_EQ(ReadFileHandle(&whole[0], 1000, file), 1000);
    EXPECT_EQ(whole, bytes);
    EXPECT_EQ(TellFileHandle(file), 1000);
    EXPECT_EQ(IsFileHandleAtEnd(file), 1);

    ASSERT_EQ(SeekFileHandle(file, 0, 0), 0);
    EXPECT_EQ(IsFileHandleAtEnd(file), 0);
    // The end test probes the position and then restores it, so a read straight after it still
    // starts at 0.
    EXPECT_EQ(TellFileHandle(file), 0) << "the end test puts the position back";
    int at = 0;
    // The sizes add up to 535. They include 255 and 256, and the position is checked after each
    // read as the running total.
    for (int size : {1, 7, 13, 255, 256, 3}) {
        std::string part(static_cast<size_t>(size), '\0');
        ASSERT_EQ(ReadFileHandle(&part[0], size, file), size);
        EXPECT_EQ(part, bytes.substr(static_cast<size_t>(at), static_cast<size_t>(size)));
        at += size;
        EXPECT_EQ(TellFileHandle(file), at);
    }
    // Origin 2 counts from the end: -10 lands on 990. Asking for 20 bytes then returns only the 10
    // that remain, and the return value is the number of bytes actually read.
    ASSERT_EQ(SeekFileHandle(file, -10, 2), 0);
    std::string tail(20, '\0');
    EXPECT_EQ(ReadFileHandle(&tail[0], 20, file), 10);
    EXPECT_EQ(tail.substr(0, 10), bytes.substr(990));
    EXPECT_EQ(IsFileHandleIdle(file), 1);
    EXPECT_EQ(CloseFileHandle(file), 0);
    // A closed handle is no longer valid, so Tell refuses it with -1.
    EXPECT_EQ(TellFileHandle(file), -1);
    EXPECT_EQ(GetFileSizeByPath("file.bin"), 1000);
}

struct LineCase {
    const char* name;
    std::string bytes;
    int bufferSize;
    // The expected lines in order. After them every case expects one more call that returns -1.
    std::vector<std::string> lines;   // then -1
};

// gtest calls this to print a parameter. Failure messages then show the case name instead of the
// raw bytes.
void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

std::vector<LineCase> LineCases()
{
    // With bufferSize 4 a line holds at most 3 characters plus the terminator. So "abcdef" comes
    // back as "abc" and "def", and the CR LF that follows then gives an empty line. In the
    // two-byte case, "xy" plus the lead byte would fill the 3 characters, so the line stops after
    // "xy" and the pair moves to the next line whole.
    return {
        {"CrLfEndsALine", "ab\r\ncd", 256, {"ab", "cd"}},
        {"ALoneLfIsPartOfTheLine", "ab\ncd", 256, {"ab\ncd"}},
        {"CrLfAtTheEnd", "ab\r\n", 256, {"ab"}},
        {"EmptyLines", "\r\n\r\nx", 256, {"", "", "x"}},
        {"ALineLongerThanTheBuffer", "abcdef\r\ng", 4, {"abc", "def", "", "g"}},
        {"AZeroByteEndsTheLine", std::string("ab\0cd", 5), 256, {"ab", "cd"}},
        {"ADoubleByteCharacterIsNeverCut", "xy\x82\xA0z", 4, {"xy", "\x82\xA0z"}},
        {"ALoneLeadByteAtTheEnd", "ab\x82", 256, {"ab\x82"}},
    };
}

class ReadLineTest : public FileHandle, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ReadLineTest, GivesEachLineThenTheEnd)
{
    const LineCase& c = GetParam();
    const int file = OpenWith(c.bytes);
    ASSERT_GT(file, 0);
    std::vector<char> buffer(static_cast<size_t>(c.bufferSize));
    for (const std::string& line : c.lines) {
        // The result is the line length without the terminator. The next check confirms the
        // terminator sits right after the text.
        ASSERT_EQ(ReadLineFileHandle(buffer.data(), c.bufferSize, file), static_cast<int>(line.size())) << line;
        EXPECT_EQ(std::string(buffer.data(), line.size()), line);
        EXPECT_EQ(buffer[line.size()], '\0');
    }
    EXPECT_EQ(ReadLineFileHandle(buffer.data(), c.bufferSize, file), -1);
}

// The test names come from LineCase::name, so each name must be a valid identifier.
INSTANTIATE_TEST_SUITE_P(Lines, ReadLineTest, ::testing::ValuesIn(LineCases()),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST_F(FileHandle, ReadLineLeavesThePositionAtTheNextLine)
{
    const int file = OpenWith("ab\r\ncd");
    char line[16];
    ASSERT_EQ(ReadLineFileHandle(line, sizeof(line), file), 2);
    // The CR LF is consumed together with the line: "ab\r\n" is 4 bytes, so the next read starts
    // at 'c'.
    EXPECT_EQ(TellFileHandle(file), 4);
    EXPECT_EQ(ReadCharFileHandle(file), 'c');
}

TEST_F(FileHandle, ReadCharGivesEachByteThenTheEnd)
{
    const int file = OpenWith("A\xFF");
    EXPECT_EQ(ReadCharFileHandle(file), 'A');
    // Bytes come back as unsigned values, so 0xFF stays 255. That keeps it apart from the -1 for
    // the end, which repeats on every further call.
    EXPECT_EQ(ReadCharFileHandle(file), 0xFF);
    EXPECT_EQ(ReadCharFileHandle(file), -1);
    EXPECT_EQ(ReadCharFileHandle(file), -1);
    EXPECT_EQ(ReadCharFileHandle(-1), 0) << "an invalid handle gives 0";
}

TEST_F(FileHandle, ScanReadsWithScanfRulesAndUsesOnlyWhatItConverts)
{
    const int file = OpenWith("12 abc 3.5\nrest 0x1F");
    int number = 0;
    char word[16] = {};
    float value = 0;
    ASSERT_EQ(ScanFileHandle(file, "%d %15s %f", &number, word, &value), 3);
    EXPECT_EQ(number, 12);
    EXPECT_STREQ(word, "abc");
    EXPECT_EQ(value, 3.5f);
    // "12 abc 3.5" is 10 characters long. The scan stops right after the last conversion, and the
    // next scan's %s skips the newline as leading whitespace.
    EXPECT_EQ(TellFileHandle(file), 10) << "the newline after 3.5 is still to be read";
    unsigned hex = 0;
    ASSERT_EQ(ScanFileHandle(file, "%15s %x", word, &hex), 2);
    EXPECT_STREQ(word, "rest");
    EXPECT_EQ(hex, 0x1Fu);
    // With nothing left to convert the scan returns EOF. An invalid handle gives -1.
    EXPECT_EQ(ScanFileHandle(file, "%d", &number), EOF);
    EXPECT_EQ(ScanFileHandle(-1, "%d", &number), -1);
}

TEST_F(FileHandle, RefusedInputs)
{
    ASSERT_EQ(mkdir("folder", 0755), 0);
    EXPECT_EQ(OpenFileHandle("missing.txt", 0), 0);
    EXPECT_EQ(OpenFileHandle("folder", 0), 0);
    EXPECT_EQ(OpenFileHandle("", 0), 0);
    EXPECT_EQ(OpenFileHandle(nullptr, 0), 0);
    // A 300-character name is refused in the same way as a missing file, a folder, an empty name
    // or a null pointer.
    EXPECT_EQ(OpenFileHandle(std::string(300, 'n').c_str(), 0), 0);
    EXPECT_EQ(GetFileSizeByPath("missing.txt"), -1);
    EXPECT_EQ(GetFileSizeByPath(nullptr), -1);
    // None of the refused opens leaves an entry in the file handle table.
    EXPECT_EQ(GetHandleTable(HandleTypeFile)->count, 0) << "no handle is left behind";

    char buffer[8];
    // 0x04010000 has 1 in the type field (0x04010000 >> 26 is 1) and nonzero bits below it.
    // HandleTypeFile << 26 has the file type with all lower bits zero. Every call refuses all four
    // values, with 0 from ReadChar and -1 from the rest.
    for (int bad : {-1, 0, 0x04010000, HandleTypeFile << 26}) {
        EXPECT_EQ(TellFileHandle(bad), -1);
        EXPECT_EQ(SeekFileHandle(bad, 0, 0), -1);
        EXPECT_EQ(ReadFileHandle(buffer, 1, bad), -1);
        EXPECT_EQ(IsFileHandleIdle(bad), -1);
        EXPECT_EQ(IsFileHandleAtEnd(bad), -1);
        EXPECT_EQ(ReadLineFileHandle(buffer, sizeof(buffer), bad), -1);
        EXPECT_EQ(ReadCharFileHandle(bad), 0);
        EXPECT_EQ(ScanFileHandle(bad, "%s", buffer), -1);
        EXPECT_EQ(CloseFileHandle(bad), -1);
    }
}

TEST_F(FileHandle, AHandleThatIsStillLoadingIsRefused)
{
    const int file = OpenWith("xyz");
    // While the handle is marked as loading, every call refuses it. The exception is the idle
    // test, which answers 0 (busy).
    ASSERT_EQ(BeginHandleLoading(file, 0), 0);
    char buffer[8];
    int number = 0;
    EXPECT_EQ(TellFileHandle(file), -1);
    EXPECT_EQ(SeekFileHandle(file, 0, 0), -1);
    EXPECT_EQ(ReadFileHandle(buffer, 1, file), -1);
    EXPECT_EQ(IsFileHandleIdle(file), 0) << "busy while loading";
    EXPECT_EQ(IsFileHandleAtEnd(file), -1);
    EXPECT_EQ(ReadLineFileHandle(buffer, sizeof(buffer), file), -1);
    EXPECT_EQ(ReadCharFileHandle(file), 0);
    EXPECT_EQ(ScanFileHandle(file, "%d", &number), -1);
    ASSERT_EQ(EndHandleLoading(file), 0);
    // The refused calls consumed nothing, so once loading has ended the first byte is still 'x'.
    EXPECT_EQ(ReadCharFileHandle(file), 'x');
}

TEST_F(FileHandle, ListsOfMatchingFiles)
{
    ASSERT_EQ(mkdir("img", 0755), 0);
    WriteFile("img/a.png", "1");
    WriteFile("img/b.png", "22");
    WriteFile("img/c.txt", "333");
    // The folder "sub.png" matches the pattern too and is listed as a directory. c.txt does not
    // match, which leaves three entries.
    ASSERT_EQ(mkdir("img/sub.png", 0755), 0);

    const FileInfoList list = CreateFileInfoList("img\\*.png");
    ASSERT_NE(list, -1);
    ASSERT_EQ(GetFileInfoCount(list), 3);
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        FileInfo info{};
        ASSERT_EQ(GetFileInfoAt(i, &info, list), 0);
        names.push_back(info.name);
        const std::string name = info.name;
        if (name == "b.png") {
            EXPECT_EQ(info.size, 2u);
            EXPECT_EQ(info.isDirectory, 0);
            EXPECT_GE(info.lastWriteTime.Year, 2000);
        }
        if (name == "sub.png") {
            EXPECT_EQ(info.isDirectory, 1);
        }
    }
    // The entries may come back in any order, so the names are compared after sorting.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.png", "sub.png"}));
    FileInfo info{};
    // Both 3 (one past the last entry) and -1 are out of range.
    EXPECT_EQ(GetFileInfoAt(3, &info, list), -1);
    EXPECT_EQ(GetFileInfoAt(-1, &info, list), -1);
    EXPECT_EQ(DeleteFileInfoList(list), 0);

    // A pattern that matches nothing gives -1, not an empty list.
    EXPECT_EQ(CreateFileInfoList("img\\*.bmp"), -1);
    EXPECT_EQ(CreateFileInfoList(nullptr), -1);
    EXPECT_EQ(GetFileInfoCount(-1), -1);
}

// A handle opened for background reads: a line or a character is complete when the call
// returns; a plain read is complete once the handle reports idle.
class FileHandleBackgroundReadThreads : public FileHandle {};

TEST_F(FileHandleBackgroundReadThreads, LinesAndCharactersWaitForTheirBytes)
{
    const std::string bytes = "first line\r\nsecond\r\n" + Pattern(5000);
    WriteFile("bg.bin", bytes);
    // Flag 1 opens the handle for background reads.
    const int file = OpenFileHandle("bg.bin", 1);
    ASSERT_GT(file, 0);
    char line[64];
    ASSERT_EQ(ReadLineFileHandle(line, sizeof(line), file), 10);
    EXPECT_STREQ(line, "first line");
    EXPECT_EQ(ReadCharFileHandle(file), 's');
    ASSERT_EQ(ReadLineFileHandle(line, sizeof(line), file), 5);
    // The 's' was already taken by ReadChar, so this line is "econd", 5 characters.
    EXPECT_STREQ(line, "econd");
    std::string rest(5000, '\0');
    EXPECT_EQ(ReadFileHandle(&rest[0], 5000, file), 5000);
    // The plain read returns 5000 at once, but its bytes are only compared once the handle is
    // idle. The loop is bounded so a stuck handle fails the test instead of hanging it.
    for (int i = 0; i < 2000000 && IsFileHandleIdle(file) == 0; ++i) qzp::Sleep(0);
    ASSERT_EQ(IsFileHandleIdle(file), 1);
    EXPECT_EQ(rest, bytes.substr(bytes.size() - 5000));
    EXPECT_EQ(CloseFileHandle(file), 0);
}

// ---- With asynchronous loading ----------------------------------------------------------

// A table over the built-in one that notes every path opened, in order.
std::mutex g_openedMutex;
// Loader threads call NotingOpen, so every use of this list is guarded by g_openedMutex.
std::vector<std::string> g_opened;
StreamValue NotingOpen(const char* path, int cacheFlag, int blockFlag, int asyncFlag)
{
    {
        std::lock_guard<std::mutex> hold(g_openedMutex);
        g_opened.push_back(path);
    }
    // Records the path and then hands the open to the archive table unchanged.
    return GetArchiveStreamFunctionTable()->Open(path, cacheFlag, blockFlag, asyncFlag);
}

class FileHandleAsyncThreads : public FileHandle {
protected:
    void SetUp() override
    {
        // The order matters. The loader is set up with this thread's id and two loader threads are
        // started. Then the noting table is installed and the list is cleared. Asynchronous
        // loading is switched on last, so no job can open a file before the hook is in place.
        LoadSystemFunctionTable();
        ASSERT_EQ(InitAsyncLoader(qzp::GetCurrentThreadId()), 0);
        ASSERT_EQ(StartLoaderThreads(2), 0);
        StreamFunctionTable table = *GetArchiveStreamFunctionTable();
        table.Open = NotingOpen;
        SetStreamFunctionTable(&table);
        g_opened.clear();
        SetUseAsyncLoad(1);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order: background work stops before the loader is terminated,
        // and the tables are released last.
        SetUseAsyncLoad(0);
        FileHandle::TearDown();
        TerminateAsyncLoader();
        SetStreamFunctionTable(nullptr);
        ReleaseSystemFunctionTable();
    }
    // Polls until IsHandleLoading stops answering 1: 0 when the load is done, -1 when the handle
    // was deleted. Each pass also calls ServiceAsyncLoad on this thread. After 2,000,000 passes it
    // returns false so the test fails instead of hanging.
    static bool WaitUntilLoaded(int handle)
    {
        for (int i = 0; i < 2000000; ++i) {
            if (IsHandleLoading(handle) != 1) return true;
            ServiceAsyncLoad();
            qzp::Sleep(0);
        }
        return false;
    }
};

TEST_F(FileHandleAsyncThreads, ManyHandlesOpenInQueueOrder)
{
    std::vector<int> handles;
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        // Each in a millisecond of its own: jobs of one millisecond go later slot first.
        qzp::control::AdvanceClock(1);
        const std::string name = "f" + std::to_string(i) + ".txt";
        WriteFile(name, "content " + std::to_string(i));
        const int handle = OpenFileHandle(name.c_str(), 0);
        ASSERT_GT(handle, 0);
        handles.push_back(handle);
        // Jobs open files by full path, in the form WindowsPathFromHost produces.
        expected.push_back(qzp::WindowsPathFromHost(dir_.path() + "/" + name));
    }
    for (int handle : handles) ASSERT_TRUE(WaitUntilLoaded(handle));
    {
        std::lock_guard<std::mutex> hold(g_openedMutex);
        EXPECT_EQ(g_opened, expected) << "full paths, oldest job first";
    }
    // With the setting off, the reads and closes below run directly instead of being queued.
    SetUseAsyncLoad(0);
    for (int i = 0; i < 40; ++i) {
        char text[32] = {};
        // Reading at most 31 bytes keeps the last zero of text as a terminator. "content 39" is 10
        // bytes, so each read is short.
        ASSERT_GT(ReadFileHandle(text, sizeof(text) - 1, handles[static_cast<size_t>(i)]), 0);
        EXPECT_EQ(std::string(text), "content " + std::to_string(i));
        EXPECT_EQ(CloseFileHandle(handles[static_cast<size_t>(i)]), 0);
    }
}

TEST_F(FileHandleAsyncThreads, QueuedSeekAndReadLeaveTheirResultOnTheHandle)
{
    WriteFile("data.bin", "0123456789");
    const int file = OpenFileHandle("data.bin", 0);
    ASSERT_TRUE(WaitUntilLoaded(file));
    ASSERT_EQ(SeekFileHandle(file, 4, 0), 0);
    ASSERT_TRUE(WaitUntilLoaded(file));
    EXPECT_EQ(GetHandleLoadResult(file), 0);
    char buffer[8] = {};
    // The read is queued and returns 0. Its byte count, 3, shows up as the load result later, and
    // the position moves from 4 to 7.
    EXPECT_EQ(ReadFileHandle(buffer, 3, file), 0) << "queued: nothing read yet";
    ASSERT_TRUE(WaitUntilLoaded(file));
    EXPECT_EQ(GetHandleLoadResult(file), 3);
    EXPECT_STREQ(buffer, "456");
    EXPECT_EQ(TellFileHandle(file), 7);
    EXPECT_EQ(GetQueuedLoadJobCount(), 0);
}

TEST_F(FileHandleAsyncThreads, AFileThatCannotBeOpenedLosesItsHandle)
{
    const int file = OpenFileHandle("missing.bin", 0);
    ASSERT_GT(file, 0) << "the handle comes at once";
    // The job ends the loading and then deletes the handle: wait for the whole job.
    for (int i = 0; i < 2000000 && GetQueuedLoadJobCount() != 0; ++i) {
        ServiceAsyncLoad();
        qzp::Sleep(0);
    }
    ASSERT_EQ(GetQueuedLoadJobCount(), 0);
    EXPECT_EQ(IsHandleLoading(file), -1) << "deleted by its job";
    // The table is locked while its count is read, since a loader thread may still touch it.
    LockHandleTable(HandleTypeFile);
    EXPECT_EQ(GetHandleTable(HandleTypeFile)->count, 0);
    UnlockHandleTable(HandleTypeFile);
}

TEST_F(FileHandle, WithTheSettingOffNoJobIsMade)
{
    LoadSystemFunctionTable();
    // The loader is set up but SetUseAsyncLoad is never called. So the open, seek and read below
    // run at once, and no job is queued.
    ASSERT_EQ(InitAsyncLoader(qzp::GetCurrentThreadId()), 0);
    const int file = OpenWith("abc");
    ASSERT_GT(file, 0);
    EXPECT_EQ(IsHandleLoading(file), 0);
    EXPECT_EQ(SeekFileHandle(file, 1, 0), 0);
    EXPECT_EQ(ReadCharFileHandle(file), 'b');
    EXPECT_EQ(GetQueuedLoadJobCount(), 0);
    TerminateAsyncLoader();
    ReleaseSystemFunctionTable();
}

}  // namespace
