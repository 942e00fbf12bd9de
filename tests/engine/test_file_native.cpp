// The native file set: reading plain files directly and through a worker thread (with the
// read-ahead cache, or asynchronously), seeking, the end of the file, and the open failures
// with their log messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Control/QzpControl.h"
#include "QzMemory.h"
#include "test_file_native_fixture.h"

using namespace nativetest;

TEST_F(NativeFile, TheTableHoldsTheTwelveNativeEntries)
{
    ASSERT_NE(table_, nullptr);
    EXPECT_EQ(table_->Open, &NativeOpen);
    EXPECT_EQ(table_->Close, &NativeClose);
    EXPECT_EQ(table_->Tell, &NativeTell);
    EXPECT_EQ(table_->Seek, &NativeSeek);
    EXPECT_EQ(table_->Read, &NativeRead);
    EXPECT_EQ(table_->Eof, &NativeEof);
    EXPECT_EQ(table_->IdleCheck, &NativeIdleCheck);
    EXPECT_EQ(table_->ChangeDir, &NativeChangeDir);
    EXPECT_EQ(table_->GetDir, &NativeGetDir);
    EXPECT_EQ(table_->FindFirst, &NativeFindFirst);
    EXPECT_EQ(table_->FindNext, &NativeFindNext);
    EXPECT_EQ(table_->FindClose, &NativeFindClose);
}

TEST_F(NativeFileThreads, EveryModeReadsTheSameBytesInOddUnits)
{
    struct Case {
        size_t fileSize;
        size_t unit;
        size_t count;
    };
    // Small pieces on a small file (each read of a worker is a round trip), large ones on a
    // file that spans several read-ahead buffers.
    const Case cases[] = {
        {20011, 1, 1},       {20011, 7, 1},       {20011, 1, 7},       {300007, 4096, 1},
        {300007, 1, 4096},   {300007, 131071, 1}, {300007, 131073, 1}, {300007, 1, 131073},
        {300007, 300007, 1}, {300007, 1, 400000}, {300007, 2, 150004},
    };
    for (const Mode mode : {kDirect, kCachedWorker, kAsyncWorker, kCachedAsyncWorker}) {
        for (const Case& c : cases) {
            const std::string name = "data" + std::to_string(c.fileSize);
            const std::string bytes = Pattern(c.fileSize);
            Put(name.c_str(), bytes);
            StreamValue stream = Open(name.c_str(), mode);
            ASSERT_NE(stream, 0u) << ModeName(mode);
            const std::string got = ReadAll(stream, c.unit, c.count);
            // Whole units only: an incomplete last unit stays undelivered.
            const size_t expected = c.fileSize / c.unit * c.unit;
            EXPECT_EQ(got.size(), expected) << ModeName(mode) << " unit " << c.unit << " count " << c.count;
            EXPECT_TRUE(got == bytes.substr(0, expected))
                << ModeName(mode) << " unit " << c.unit << " count " << c.count;
            EXPECT_EQ(table_->Eof(stream), -1) << ModeName(mode);
            EXPECT_EQ(table_->Tell(stream), static_cast<int>(expected)) << ModeName(mode);
            EXPECT_EQ(table_->Close(stream), 0);
        }
    }
}

TEST_F(NativeFileThreads, AnIncompleteLastUnitGivesZeroAndSetsEofInEveryMode)
{
    Put("ten", "0123456789");
    for (const Mode mode : {kDirect, kCachedWorker, kAsyncWorker, kCachedAsyncWorker}) {
        StreamValue stream = Open("ten", mode);
        ASSERT_NE(stream, 0u) << ModeName(mode);
        char buffer[8] = {};
        EXPECT_EQ(Read(buffer, 4, 1, stream), 1u) << ModeName(mode);
        EXPECT_EQ(Read(buffer, 4, 2, stream), 1u) << ModeName(mode);  // 2 bytes left after it
        EXPECT_EQ(std::string(buffer, 4), "4567") << ModeName(mode);
        EXPECT_EQ(table_->Eof(stream), 0) << ModeName(mode);
        EXPECT_EQ(Read(buffer, 4, 1, stream), 0u) << ModeName(mode);
        EXPECT_EQ(table_->Eof(stream), -1) << ModeName(mode);
        EXPECT_EQ(table_->Tell(stream), 8) << ModeName(mode);
        // The two bytes are still there for a smaller unit; a seek clears eof.
        EXPECT_EQ(table_->Seek(stream, 8, 0), 0);
        EXPECT_EQ(table_->Eof(stream), 0) << ModeName(mode);
        EXPECT_EQ(Read(buffer, 1, 8, stream), 2u) << ModeName(mode);
        EXPECT_EQ(std::string(buffer, 2), "89") << ModeName(mode);
        EXPECT_EQ(table_->Close(stream), 0);
    }
}

TEST_F(NativeFileThreads, SeekOriginsAndPositionsPastTheEnd)
{
    Put("ten", "0123456789");
    struct Case {
        int firstOffset, firstOrigin;   // applied from position 0
        int offset, origin;
        int result;
        int position;                   // after the second seek (unchanged when it failed;
                                        // an unknown origin goes to the start)
        const char* next;               // the next 1-byte read, "" for none (eof)
    };
    const Case cases[] = {
        {0, 0, 3, 0, 0, 3, "3"},     {4, 0, 3, 1, 0, 7, "7"},     {4, 0, -4, 1, 0, 0, "0"},
        {0, 0, -1, 2, 0, 9, "9"},    {0, 0, 0, 2, 0, 10, ""},     {0, 0, 5, 2, 0, 15, ""},
        {0, 0, 25, 0, 0, 25, ""},    {6, 0, 2, 7, 0, 0, "0"},     {6, 0, 2, -1, 0, 0, "0"},
        {6, 0, -7, 1, -1, 6, "6"},   {0, 0, -11, 2, -1, 0, "0"},  {0, 0, -1, 0, -1, 0, "0"},
    };
    for (const Mode mode : {kDirect, kCachedWorker, kAsyncWorker, kCachedAsyncWorker}) {
        for (const Case& c : cases) {
            StreamValue stream = Open("ten", mode);
            ASSERT_NE(stream, 0u);
            ASSERT_EQ(table_->Seek(stream, c.firstOffset, c.firstOrigin), 0);
            EXPECT_EQ(table_->Seek(stream, c.offset, c.origin), c.result)
                << ModeName(mode) << " " << c.offset << "/" << c.origin;
            EXPECT_EQ(table_->Tell(stream), c.position) << ModeName(mode) << " " << c.offset << "/" << c.origin;
            char byte = 0;
            const size_t got = Read(&byte, 1, 1, stream);
            EXPECT_EQ(std::string(&byte, got), c.next) << ModeName(mode) << " " << c.offset << "/" << c.origin;
            EXPECT_EQ(table_->Eof(stream), got == 0 ? -1 : 0);
            EXPECT_EQ(table_->Close(stream), 0);
        }
    }
}

TEST_F(NativeFileThreads, AMissingFileOpensNowhereAndOnlyTheWorkerPathLogsIt)
{
    const int threadsBefore = SettledThreadCount();
    const int blocksBefore = GetMemoryBlockCount();
    // The first open (the probe for the size) already fails: no message on any path.
    for (const Mode mode : {kDirect, kCachedWorker, kAsyncWorker}) {
        EXPECT_EQ(Open("missing", mode), 0u) << ModeName(mode);
    }
    EXPECT_EQ(LogBytes().find("ファイルのオープンに失敗しました"), std::string::npos);
    // The probe works and the worker's own open fails (the file went away in between): the
    // message, and the worker is gone before Open returns.
    Put("here", "abc");
    qzp::control::FailCreateFileAfter(1);
    EXPECT_EQ(Open("here", kCachedWorker), 0u);
    qzp::control::FailCreateFileAfter(-1);
    EXPECT_NE(LogBytes().find("ファイルのオープンに失敗しました\r\n"), std::string::npos);
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_EQ(GetMemoryBlockCount(), blocksBefore);
}

TEST_F(NativeFileThreads, AThreadThatCannotStartIsLoggedAndLeavesNothing)
{
    Put("here", "abc");
    const int threadsBefore = SettledThreadCount();
    const int blocksBefore = GetMemoryBlockCount();
    for (const char* call : {"CreateThread", "CreateEventA"}) {
        qzp::control::FailCall(call, 1);
        EXPECT_EQ(Open("here", kAsyncWorker), 0u) << call;
        qzp::control::ClearFaults();
    }
    const std::string log = LogBytes();
    const std::string message = "ファイルアクセス専用スレッドの作成に失敗しました\r\n";
    const size_t first = log.find(message);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.find(message, first + 1), std::string::npos);
    EXPECT_EQ(ThreadCount(), threadsBefore);
    EXPECT_EQ(GetMemoryBlockCount(), blocksBefore);
    // Afterwards the same file opens and reads.
    StreamValue stream = Open("here", kAsyncWorker);
    ASSERT_NE(stream, 0u);
    char buffer[3] = {};
    EXPECT_EQ(Read(buffer, 1, 3, stream), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(table_->Close(stream), 0);
}

TEST_F(NativeFile, ADirectSeekTheSystemRefusesKeepsThePosition)
{
    Put("ten", "0123456789");
    StreamValue stream = Open("ten", kDirect);
    ASSERT_NE(stream, 0u);
    ASSERT_EQ(table_->Seek(stream, 4, 0), 0);
    qzp::control::FailCall("SetFilePointer", 1);
    EXPECT_EQ(table_->Seek(stream, 7, 0), -1);
    EXPECT_EQ(table_->Tell(stream), 4);
    char byte = 0;
    EXPECT_EQ(table_->Read(&byte, 1, 1, stream), 1u);
    EXPECT_EQ(byte, '4');
    EXPECT_EQ(table_->Close(stream), 0);
}

TEST_F(NativeFileThreads, FilesOfTwoGigabytesAndMoreKeepTheirPositions)
{
    // A sparse file of 3 GiB: its bytes read as zeros and take no room.
    const int64_t size = int64_t{3} << 30;
    std::FILE* file = std::fopen((dir_.path() + "/large").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(ftruncate(fileno(file), size - 4), 0);
    ASSERT_EQ(fseeko(file, size - 4, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite("tail", 1, 4, file), 4u);
    std::fclose(file);
    for (const Mode mode : {kDirect, kCachedWorker, kAsyncWorker}) {
        StreamValue stream = Open("large", mode);
        ASSERT_NE(stream, 0u) << ModeName(mode);
        EXPECT_EQ(NativeSize64(stream), size);
        ASSERT_EQ(table_->Seek(stream, -10, 2), 0) << ModeName(mode);
        // The position no longer fits the table's int: Tell says so rather than wrapping.
        EXPECT_EQ(table_->Tell(stream), -1) << ModeName(mode);
        EXPECT_EQ(NativeTell64(stream), size - 10) << ModeName(mode);
        char buffer[10];
        EXPECT_EQ(Read(buffer, 5, 2, stream), 2u) << ModeName(mode);
        EXPECT_EQ(std::string(buffer, 10), std::string(6, '\0') + "tail") << ModeName(mode);
        EXPECT_EQ(Read(buffer, 1, 1, stream), 0u);
        EXPECT_EQ(table_->Eof(stream), -1);
        // Back below 2 GiB from the current position, in int-sized steps.
        ASSERT_EQ(table_->Seek(stream, -0x40000000, 1), 0);
        ASSERT_EQ(table_->Seek(stream, -0x40000000, 1), 0);
        EXPECT_EQ(table_->Tell(stream), 0x40000000);
        EXPECT_EQ(Read(buffer, 1, 4, stream), 4u) << ModeName(mode);
        EXPECT_EQ(table_->Close(stream), 0);
    }
}
