// The growable ring buffer: adding and taking with wrap-around, peeking, growth that keeps
// the content in order, and the failed growth with its two log lines.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "QzMemory.h"
#include "QzRingBuffer.h"
#include "QzTestSystemLog.h"

namespace {

class RingBufferTest : public SystemLogTest {
protected:
    void SetUp() override
    {
        SystemLogTest::SetUp();
        RingBufferInit(&ring_);
    }
    void TearDown() override
    {
        RingBufferTerminate(&ring_);
        SystemLogTest::TearDown();
    }
    void Add(const std::string& bytes) { ASSERT_EQ(RingBufferAdd(&ring_, bytes.data(), static_cast<int>(bytes.size())), 0); }
    std::string Get(int n, int peek = 0)
    {
        std::string out(static_cast<size_t>(n), '\0');
        if (RingBufferGet(&ring_, &out[0], n, peek) != 0) return "<refused>";
        return out;
    }
    RingBuffer ring_;
};

std::string Bytes(char first, int n)
{
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += static_cast<char>(first + i % 26);
    return bytes;
}

}  // namespace

TEST_F(RingBufferTest, AddsAndGetsInOrderAcrossTheEnd)
{
    EXPECT_EQ(RingBufferDataLength(&ring_), 0);
    EXPECT_EQ(RingBufferFreeSpace(&ring_), 0);
    Add("abcdefghijklmnopqrstuvwx");   // 24 bytes: the buffer becomes 24 + 1000
    EXPECT_EQ(ring_.bufferSize, 1024);
    EXPECT_EQ(Get(24), "abcdefghijklmnopqrstuvwx");
    const std::string long1000 = Bytes('A', 1000);
    Add(long1000);                      // fits: ends exactly at the buffer's end
    EXPECT_EQ(ring_.bufferSize, 1024);
    EXPECT_EQ(ring_.writeOffset, 0);
    Add("0123456789");                  // wraps to the start
    EXPECT_EQ(ring_.bufferSize, 1024);
    EXPECT_EQ(RingBufferDataLength(&ring_), 1010);
    EXPECT_EQ(RingBufferFreeSpace(&ring_), 14);
    EXPECT_EQ(Get(995, 1), long1000.substr(0, 995));  // a peek takes nothing
    EXPECT_EQ(RingBufferDataLength(&ring_), 1010);
    EXPECT_EQ(Get(995), long1000.substr(0, 995));
    EXPECT_EQ(Get(10), long1000.substr(995) + "01234");  // across the end
    EXPECT_EQ(Get(6), "<refused>");                       // only 5 held
    EXPECT_EQ(RingBufferDataLength(&ring_), 5);
    EXPECT_EQ(Get(5), "56789");
    EXPECT_EQ(Get(0), "");
}

TEST_F(RingBufferTest, GrowingKeepsTheHeldBytesFirst)
{
    // Two layouts of 10 held bytes near the end: in one piece, and wrapped.
    for (const int readAt : {1014, 1019}) {
        RingBufferTerminate(&ring_);
        RingBufferInit(&ring_);
        Add(Bytes('a', 24));
        Get(24);
        Add(std::string(static_cast<size_t>(readAt - 24), '.') + "HELD012345");
        if (readAt == 1019) {
            // Now 5 of the 10 sit at the end and 5 at the start.
            EXPECT_EQ(ring_.writeOffset, 5);
        }
        Get(readAt - 24);
        ASSERT_EQ(RingBufferDataLength(&ring_), 10);
        const std::string more = Bytes('A', 1020);  // more than the free space
        Add(more);
        EXPECT_EQ(ring_.bufferSize, 1020 + 10 * 3 / 2 + 1000) << readAt;
        EXPECT_EQ(ring_.readOffset, 0) << readAt;
        EXPECT_EQ(Get(1030), "HELD012345" + more) << readAt;
    }
}

TEST_F(RingBufferTest, AFailedGrowthLosesTheContentAndLogsBothLines)
{
    Add("0123456789");
    const int blocksBefore = GetMemoryBlockCount();
    // A growth to more than the allocator gives: n + 10 x 3 / 2 + 1000 bytes.
    const int n = INT_MAX - 1100;
    const char small[1] = {'x'};   // never read: the growth comes first and fails
    EXPECT_EQ(RingBufferAdd(&ring_, small, n), -1);
    EXPECT_EQ(RingBufferDataLength(&ring_), 0);
    EXPECT_EQ(ring_.buffer, nullptr);
    EXPECT_EQ(ring_.bufferSize, 0);
    EXPECT_EQ(GetMemoryBlockCount(), blocksBefore - 1);
    const std::string log = LogBytes();
    const std::string tried = std::to_string(static_cast<long long>(n) + 15 + 1000);
    EXPECT_NE(log.find("リングバッファの再確保に失敗しました(確保しようとしたサイズ " + tried + " byte)\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("リングバッファへのデータの追加に失敗しました(追加する長さ " + std::to_string(n) + " byte)\r\n"),
              std::string::npos);
    // A size past what an int holds fails the same way, without an allocation attempt.
    Add("abc");
    EXPECT_EQ(RingBufferAdd(&ring_, small, INT_MAX), -1);
    EXPECT_EQ(RingBufferDataLength(&ring_), 0);
    // The cleared record works again.
    Add("again");
    EXPECT_EQ(Get(5), "again");
    EXPECT_EQ(RingBufferAdd(&ring_, small, -1), -1);
}
