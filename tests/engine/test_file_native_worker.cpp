// The native file set's worker thread: asynchronous reads, the read-ahead cache, and reads
// that fail under the worker.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "Control/QzpControl.h"
#include "test_file_native_fixture.h"

using namespace nativetest;

namespace {

// Waits (on the host's clock) until the process has made more than `calls` ReadFile calls;
// false after five seconds.
bool WaitForReadFileCallsAbove(uint64_t calls)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (qzp::control::ReadFileCalls() <= calls) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST_F(NativeFileThreads, AnAsynchronousReadReturnsAtOnceAndIsIdleOnceItsBytesAreIn)
{
    const std::string bytes = Pattern(50000);
    Put("async", bytes);
    StreamValue stream = Open("async", kAsyncWorker);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(table_->IdleCheck(stream), 1);
    // The worker's reads are held: the read is queued and the count comes back at once.
    const uint64_t callsBefore = qzp::control::ReadFileCalls();
    qzp::control::PauseFileReads(true);
    std::string buffer(40000, '\0');
    EXPECT_EQ(table_->Read(&buffer[0], 4, 10000, stream), 10000u);
    EXPECT_EQ(table_->Tell(stream), 40000);
    ASSERT_TRUE(WaitForReadFileCallsAbove(callsBefore));  // the worker is inside the read
    EXPECT_EQ(table_->IdleCheck(stream), 0);
    EXPECT_EQ(table_->IdleCheck(stream), 0);
    qzp::control::PauseFileReads(false);
    while (table_->IdleCheck(stream) == 0) std::this_thread::yield();
    EXPECT_EQ(table_->IdleCheck(stream), 1);
    EXPECT_TRUE(buffer == bytes.substr(0, 40000));
    EXPECT_EQ(table_->Eof(stream), 0);
    EXPECT_EQ(table_->Close(stream), 0);
}

TEST_F(NativeFileThreads, ACachedFileIsServedFromTheReadAheadAfterTheFirstFillOnTheHostClock)
{
    // Smaller than the read-ahead buffer: one fill holds the whole file.
    const std::string bytes = Pattern(100000);
    Put("cached", bytes);
    const uint64_t callsBefore = qzp::control::ReadFileCalls();
    StreamValue stream = Open("cached", kCachedWorker);
    ASSERT_NE(stream, 0u);
    // The worker fills its buffer once it has been idle for 100 ms.
    ASSERT_TRUE(WaitForReadFileCallsAbove(callsBefore));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t callsAfterFill = qzp::control::ReadFileCalls();
    EXPECT_EQ(callsAfterFill, callsBefore + 1);
    std::string got;
    char piece[1000];
    for (;;) {
        const size_t units = Read(piece, 1, sizeof(piece), stream);
        if (units == 0) break;
        got.append(piece, units);
    }
    EXPECT_TRUE(got == bytes);
    // Every byte came from memory, and the worker, at the end of the file, reads no more.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(qzp::control::ReadFileCalls(), callsAfterFill);
    EXPECT_EQ(table_->Close(stream), 0);
}

TEST_F(NativeFileThreads, ASeekMovesTheReadAheadAndItRefillsThereOnTheHostClock)
{
    const std::string bytes = Pattern(400000);
    Put("big", bytes);
    StreamValue stream = Open("big", kCachedWorker);
    ASSERT_NE(stream, 0u);
    const uint64_t callsBefore = qzp::control::ReadFileCalls();
    EXPECT_EQ(table_->Seek(stream, 300000, 0), 0);
    ASSERT_TRUE(WaitForReadFileCallsAbove(callsBefore));  // the fill at the new place
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t callsAfterFill = qzp::control::ReadFileCalls();
    std::string got(100000, '\0');
    EXPECT_EQ(Read(&got[0], 1000, 100, stream), 100u);
    EXPECT_TRUE(got == bytes.substr(300000));
    EXPECT_EQ(qzp::control::ReadFileCalls(), callsAfterFill);
    EXPECT_EQ(table_->Close(stream), 0);
}

TEST_F(NativeFileThreads, AReadTheSystemRefusesHandsOnZerosAndShowsTheEnd)
{
    Put("refused", "0123456789");
    for (const Mode mode : {kDirect, kCachedWorker, kAsyncWorker}) {
        StreamValue stream = Open("refused", mode);
        ASSERT_NE(stream, 0u) << ModeName(mode);
        char buffer[10];
        std::memset(buffer, 'x', sizeof(buffer));
        qzp::control::FailCall("ReadFile", 1);
        const size_t units = Read(buffer, 1, 4, stream);
        // A synchronous read says what it got; an asynchronous one has answered before the
        // read was made, and shows the failure by eof and zero-filled bytes.
        EXPECT_EQ(units, mode == kAsyncWorker ? 4u : 0u) << ModeName(mode);
        EXPECT_EQ(table_->Eof(stream), -1) << ModeName(mode);
        if (mode != kDirect) {
            EXPECT_EQ(std::string(buffer, 4), std::string(4, '\0')) << ModeName(mode);
        }
        // A seek back reads again.
        ASSERT_EQ(table_->Seek(stream, 2, 0), 0);
        EXPECT_EQ(table_->Eof(stream), 0);
        EXPECT_EQ(Read(buffer, 1, 4, stream), 4u) << ModeName(mode);
        EXPECT_EQ(std::string(buffer, 4), "2345") << ModeName(mode);
        EXPECT_EQ(table_->Close(stream), 0);
    }
}

TEST_F(NativeFileThreads, ReadsBetweenBackgroundFillsGiveTheFileInOrderOnTheHostClock)
{
    // Pauses let the worker fill its buffer while the reader takes bytes from it: the two
    // meet on the read-ahead, and the bytes still come in order.
    const std::string bytes = Pattern(400000);
    Put("mixed", bytes);
    for (const Mode mode : {kCachedWorker, kCachedAsyncWorker}) {
        StreamValue stream = Open("mixed", mode);
        ASSERT_NE(stream, 0u);
        std::string got;
        char piece[1000];
        for (int n = 0;; ++n) {
            if (n % 60 == 30) std::this_thread::sleep_for(std::chrono::milliseconds(120));
            const size_t units = Read(piece, 1, n % 7 == 3 ? 1 : sizeof(piece), stream);
            if (units == 0) break;
            got.append(piece, units);
        }
        EXPECT_TRUE(got == bytes) << ModeName(mode) << " got " << got.size() << " bytes";
        EXPECT_EQ(table_->Close(stream), 0);
    }
}
