// File handles: the file position (moved by SetFilePointer, reads and writes), reads of
// every size against the file's bytes, positions past the end, and what one handle sees of
// another's writes to the same file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Files/QzpFile.h"
#include "Files/QzpPath.h"
#include "QzTestSupport.h"
#include "System/QzpLastError.h"
#include "System/QzpThread.h"

namespace {

using namespace qzp;

// Bytes that differ from one offset to the next, so a read from the wrong place shows.
std::string Pattern(size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

class FilesPosition : public ::testing::Test {
protected:
    std::string Path(const char* name) { return WindowsPathFromHost(dir_.path()) + "\\" + name; }
    std::string Host(const char* name) { return dir_.path() + "/" + name; }
    void Put(const char* name, const std::string& bytes) { ASSERT_TRUE(qztest::WriteFileBytes(Host(name), bytes)); }
    HANDLE Open(const char* name, DWORD access, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE)
    {
        return CreateFileA(Path(name).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }
    // The position as SetFilePointer reports it, 64 bits.
    static int64_t Tell(HANDLE file)
    {
        LONG high = 0;
        const DWORD low = SetFilePointer(file, 0, &high, FILE_CURRENT);
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
    }
    static std::string Read(HANDLE file, DWORD count, BOOL* ok = nullptr)
    {
        std::string bytes(count, '\0');
        DWORD got = 0xDEADu;
        const BOOL result = ReadFile(file, count != 0 ? &bytes[0] : nullptr, count, &got, nullptr);
        if (ok != nullptr) *ok = result;
        bytes.resize(result ? got : 0);
        return bytes;
    }
    qztest::ScopedTempDir dir_;
};

// Threads run under ThreadSanitizer in their own suite.
class FileHandleThreads : public FilesPosition {};

// The access rights a test runs under: read-only handles and read-write ones read through
// different paths and must not differ in anything they show.
const DWORD kAccessKinds[] = {GENERIC_READ, GENERIC_READ | GENERIC_WRITE};

}  // namespace

TEST_F(FilesPosition, SeeksAndReadsOfEverySizeFollowTheFileByteForByte)
{
    const std::string content = Pattern(70000, 1);
    Put("data.bin", content);
    const int64_t size = static_cast<int64_t>(content.size());
    // Each step moves the position (or not) and then reads; the expected bytes and position
    // come from the content itself.
    struct Step {
        DWORD method;      // FILE_BEGIN / FILE_CURRENT / FILE_END, or 99: no move
        int64_t distance;  // for the move
        DWORD count;       // bytes asked for
    };
    const Step steps[] = {
        {99, 0, 8},                 // a decoder's signature, then its tiny chunk reads
        {99, 0, 8},
        {99, 0, 13},
        {99, 0, 4},
        {FILE_BEGIN, 0, 33},        // rewind inside what was just read
        {FILE_CURRENT, -5, 5},      // back a little
        {FILE_CURRENT, 100, 1},     // forward a little
        {FILE_BEGIN, 4090, 12},     // across 4 KiB
        {FILE_BEGIN, 8188, 8},      // across 8 KiB
        {FILE_BEGIN, 16380, 10},    // across 16 KiB
        {99, 0, 3000},              // a middling read on from there
        {FILE_BEGIN, 1, 40000},     // one large read from an odd place
        {FILE_CURRENT, -20000, 7},  // back into what the large read covered
        {99, 0, 16384},             // exactly 16 KiB
        {99, 0, 16383},             // one less
        {FILE_END, -3, 10},         // three bytes remain: three come
        {99, 0, 10},                // at the end: nothing, and success
        {FILE_END, 0, 1},
        {FILE_END, 100, 5},         // past the end: nothing, and success
        {FILE_BEGIN, size - 1, 1},  // the last byte
        {FILE_BEGIN, 32768, 0},     // a read of nothing
        {FILE_CURRENT, 0, 65536},   // the rest, asked for with room to spare
    };
    for (DWORD access : kAccessKinds) {
        HANDLE file = Open("data.bin", access);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        int64_t expected = 0;
        int index = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE("access " + std::to_string(access) + ", step " + std::to_string(index++));
            if (step.method != 99) {
                const int64_t base = step.method == FILE_BEGIN ? 0 : step.method == FILE_CURRENT ? expected : size;
                expected = base + step.distance;
                LONG high = static_cast<LONG>(static_cast<uint64_t>(step.distance) >> 32);
                const DWORD low = SetFilePointer(file, static_cast<LONG>(step.distance & 0xFFFFFFFF), &high,
                                                 step.method);
                EXPECT_EQ(low, static_cast<DWORD>(expected));
                EXPECT_EQ(high, 0);
            }
            BOOL ok = FALSE;
            const std::string got = Read(file, step.count, &ok);
            EXPECT_TRUE(ok);
            const std::string want =
                expected < size ? content.substr(static_cast<size_t>(expected), step.count) : std::string();
            EXPECT_EQ(got.size(), want.size());
            EXPECT_TRUE(got == want);
            expected += static_cast<int64_t>(want.size());
            EXPECT_EQ(Tell(file), expected);
        }
        CloseHandle(file);
    }
}

TEST_F(FilesPosition, AReadOfNothingIntoNoBufferSucceedsAndLeavesThePosition)
{
    const std::string content = Pattern(100, 7);
    Put("nothing.bin", content);
    for (DWORD access : kAccessKinds) {
        SCOPED_TRACE("access " + std::to_string(access));
        HANDLE file = Open("nothing.bin", access);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        // First inside bytes a small read brought in, then past the end of the file.
        EXPECT_TRUE(Read(file, 4) == content.substr(0, 4));
        DWORD got = 0xDEADu;
        EXPECT_TRUE(ReadFile(file, nullptr, 0, &got, nullptr));
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(Tell(file), 4);
        EXPECT_TRUE(Read(file, 4) == content.substr(4, 4));
        ASSERT_EQ(SetFilePointer(file, 200, nullptr, FILE_BEGIN), 200u);
        got = 0xDEADu;
        EXPECT_TRUE(ReadFile(file, nullptr, 0, &got, nullptr));
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(Tell(file), 200);
        CloseHandle(file);
    }
}

TEST_F(FilesPosition, MixedSmallAndLargeReadsRebuildTheWholeFile)
{
    // Sizes from one byte to more than the largest buffer a handle could keep, in an order
    // that mixes them; several files so that the end falls at different places in a run.
    const size_t sizes[] = {0, 1, 1330, 4096, 16384, 16385, 100003};
    const DWORD counts[] = {1, 7, 8, 13, 4, 4096, 17, 16384, 3, 65536, 2, 16383, 9000, 1};
    for (size_t size : sizes) {
        const std::string content = Pattern(size, static_cast<uint32_t>(size));
        Put("mixed.bin", content);
        for (DWORD access : kAccessKinds) {
            SCOPED_TRACE("size " + std::to_string(size) + ", access " + std::to_string(access));
            HANDLE file = Open("mixed.bin", access);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            std::string rebuilt;
            size_t turn = 0;
            for (;;) {
                const DWORD count = counts[turn++ % (sizeof(counts) / sizeof(counts[0]))];
                BOOL ok = FALSE;
                const std::string piece = Read(file, count, &ok);
                ASSERT_TRUE(ok);
                // Short only at the end: a read comes back whole while bytes remain.
                EXPECT_EQ(piece.size(), std::min<size_t>(count, content.size() - rebuilt.size()));
                rebuilt += piece;
                if (piece.empty()) break;
            }
            EXPECT_EQ(rebuilt.size(), content.size());
            EXPECT_TRUE(rebuilt == content);
            CloseHandle(file);
        }
    }
}

TEST_F(FilesPosition, RefusedMovesLeaveThePositionAndLargeOnesCarryTheHighHalf)
{
    Put("small.bin", Pattern(100, 2));
    struct Case {
        DWORD method;
        int64_t distance;
        bool accepted;
        int64_t position;  // after the move (from 40)
    };
    const int64_t beyond4G = (int64_t{1} << 32) + 5;
    const Case cases[] = {
        {FILE_BEGIN, -1, false, 40},
        {FILE_CURRENT, -41, false, 40},
        {FILE_CURRENT, -40, true, 0},
        {FILE_END, -101, false, 40},
        {FILE_END, -100, true, 0},
        {FILE_END, 7, true, 107},
        {FILE_BEGIN, beyond4G, true, beyond4G},
        {FILE_CURRENT, beyond4G, true, 40 + beyond4G},
        {FILE_CURRENT, INT64_MAX, false, 40},
        {FILE_BEGIN, INT64_MIN, false, 40},
        {7, 0, false, 40},  // no such method
    };
    for (DWORD access : kAccessKinds) {
        HANDLE file = Open("small.bin", access);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        for (const Case& c : cases) {
            SCOPED_TRACE("method " + std::to_string(c.method) + ", distance " + std::to_string(c.distance));
            ASSERT_EQ(SetFilePointer(file, 40, nullptr, FILE_BEGIN), 40u);
            LONG high = static_cast<LONG>(static_cast<uint64_t>(c.distance) >> 32);
            const DWORD low = SetFilePointer(file, static_cast<LONG>(c.distance & 0xFFFFFFFF), &high, c.method);
            if (c.accepted) {
                EXPECT_EQ(low, static_cast<DWORD>(c.position & 0xFFFFFFFF));
                EXPECT_EQ(high, static_cast<LONG>(c.position >> 32));
            } else {
                EXPECT_EQ(low, INVALID_SET_FILE_POINTER);
            }
            EXPECT_EQ(Tell(file), c.position);
            // Wherever it is, a read takes the bytes there or, past the end, none.
            BOOL ok = FALSE;
            const std::string got = Read(file, 3, &ok);
            EXPECT_TRUE(ok);
            EXPECT_EQ(got.size(), c.position < 100 ? std::min<size_t>(3, 100 - c.position) : 0u);
        }
        // Without the high half the distance is a signed 32-bit value.
        ASSERT_EQ(SetFilePointer(file, 50, nullptr, FILE_BEGIN), 50u);
        EXPECT_EQ(SetFilePointer(file, -20, nullptr, FILE_CURRENT), 30u);
        EXPECT_EQ(SetFilePointer(file, -31, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
        EXPECT_EQ(Tell(file), 30);
        CloseHandle(file);
    }
}

TEST_F(FilesPosition, WritesPastTheEndFillTheGapWithZeros)
{
    Put("grow.bin", "abc");
    HANDLE file = Open("grow.bin", GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, "XY", 2, &written, nullptr));
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(Tell(file), 8);
    EXPECT_EQ(GetFileSize(file, nullptr), 8u);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), 8u);
    ASSERT_EQ(SetFilePointer(file, 1, nullptr, FILE_BEGIN), 1u);
    EXPECT_EQ(Read(file, 100), std::string("bc\0\0\0XY", 7));
    CloseHandle(file);
    EXPECT_EQ(qztest::ReadFileBytes(Host("grow.bin")), std::string("abc\0\0\0XY", 8));
}

TEST_F(FilesPosition, AReaderSeesWhatAnotherHandleOfThisProcessWrote)
{
    const std::string content = Pattern(40000, 3);
    // The reader first reads `readFirst` bytes at `readAt` (the handle may keep more than
    // that), then another handle writes "CHANGED!" at `writeAt`; reading `readLength` bytes
    // at `checkAt` must then give the file as it now is.
    struct Case {
        const char* name;
        int64_t readAt, readFirst, writeAt, checkAt, readLength;
    };
    const Case cases[] = {
        {"over bytes already read", 0, 16, 4, 0, 32},
        {"just ahead of the reader", 0, 16, 16, 16, 16},
        {"further on in the same run", 100, 10, 3000, 110, 3000},
        {"far away", 0, 10, 30000, 29990, 40},
        {"at the end, growing the file", 39990, 10, 40000, 39990, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put("shared.bin", content);
        std::string expected = content;
        HANDLE reader = Open("shared.bin", GENERIC_READ);
        HANDLE writer = Open("shared.bin", GENERIC_WRITE);
        ASSERT_NE(reader, INVALID_HANDLE_VALUE);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        ASSERT_EQ(SetFilePointer(reader, static_cast<LONG>(c.readAt), nullptr, FILE_BEGIN), static_cast<DWORD>(c.readAt));
        EXPECT_TRUE(Read(reader, static_cast<DWORD>(c.readFirst)) == expected.substr(c.readAt, c.readFirst));

        const std::string change = "CHANGED!";
        ASSERT_EQ(SetFilePointer(writer, static_cast<LONG>(c.writeAt), nullptr, FILE_BEGIN), static_cast<DWORD>(c.writeAt));
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(writer, change.data(), static_cast<DWORD>(change.size()), &written, nullptr));
        expected.resize(std::max(expected.size(), static_cast<size_t>(c.writeAt) + change.size()));
        expected.replace(static_cast<size_t>(c.writeAt), change.size(), change);

        ASSERT_EQ(SetFilePointer(reader, static_cast<LONG>(c.checkAt), nullptr, FILE_BEGIN), static_cast<DWORD>(c.checkAt));
        const std::string got = Read(reader, static_cast<DWORD>(c.readLength));
        EXPECT_TRUE(got == expected.substr(c.checkAt, c.readLength)) << got;
        CloseHandle(writer);
        CloseHandle(reader);
    }
}

TEST_F(FilesPosition, AReaderSeesTheFileEmptiedByAnotherOpen)
{
    Put("emptied.bin", Pattern(5000, 4));
    HANDLE reader = Open("emptied.bin", GENERIC_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Read(reader, 10).size(), 10u);
    for (DWORD disposition : {CREATE_ALWAYS, TRUNCATE_EXISTING}) {
        SCOPED_TRACE(disposition);
        HANDLE emptier = CreateFileA(Path("emptied.bin").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(emptier, INVALID_HANDLE_VALUE);
        CloseHandle(emptier);
        ASSERT_EQ(SetFilePointer(reader, 0, nullptr, FILE_BEGIN), 0u);
        BOOL ok = FALSE;
        EXPECT_EQ(Read(reader, 10, &ok), "");
        EXPECT_TRUE(ok);
        EXPECT_EQ(GetFileSize(reader, nullptr), 0u);
        // Refilled through the platform, it reads back again.
        HANDLE writer = Open("emptied.bin", GENERIC_WRITE);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(writer, "fresh", 5, &written, nullptr));
        CloseHandle(writer);
        EXPECT_EQ(Read(reader, 10), "fresh");
    }
    CloseHandle(reader);
}

TEST_F(FilesPosition, TwoReadersOfOneFileKeepTheirOwnPositions)
{
    const std::string content = Pattern(30000, 5);
    Put("two.bin", content);
    HANDLE first = Open("two.bin", GENERIC_READ);
    HANDLE second = Open("two.bin", GENERIC_READ);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    ASSERT_NE(second, INVALID_HANDLE_VALUE);
    std::string a, b;
    // Turns of different sizes, so the two handles are never at the same place.
    for (int turn = 0; turn < 400; ++turn) {
        a += Read(first, 37);
        b += Read(second, 101);
        if (turn == 200) {
            ASSERT_EQ(SetFilePointer(first, 5, nullptr, FILE_BEGIN), 5u);
            a = content.substr(0, 5);
        }
    }
    EXPECT_TRUE(a == content.substr(0, a.size()));
    EXPECT_TRUE(b == content);
    EXPECT_EQ(Tell(second), static_cast<int64_t>(content.size()));
    CloseHandle(first);
    CloseHandle(second);
}

TEST_F(FilesPosition, ReadsAndWritesAgainstTheHandlesAccessFail)
{
    Put("access.bin", "0123456789");
    HANDLE readOnly = Open("access.bin", GENERIC_READ);
    HANDLE writeOnly = Open("access.bin", GENERIC_WRITE);
    ASSERT_NE(readOnly, INVALID_HANDLE_VALUE);
    ASSERT_NE(writeOnly, INVALID_HANDLE_VALUE);
    DWORD done = 7;
    EXPECT_FALSE(WriteFile(readOnly, "x", 1, &done, nullptr));
    EXPECT_EQ(done, 0u);
    char buffer[4];
    done = 7;
    EXPECT_FALSE(ReadFile(writeOnly, buffer, sizeof(buffer), &done, nullptr));
    EXPECT_EQ(done, 0u);
    // Neither failure moved a position.
    EXPECT_EQ(Tell(readOnly), 0);
    EXPECT_EQ(Tell(writeOnly), 0);
    EXPECT_EQ(Read(readOnly, 4), "0123");
    CloseHandle(readOnly);
    CloseHandle(writeOnly);
    EXPECT_EQ(qztest::ReadFileBytes(Host("access.bin")), "0123456789");
}

TEST_F(FileHandleThreads, TwoReadersOfOneHandleTakeEachByteOnce)
{
    // Two threads read one handle in small pieces: every byte is delivered to exactly one
    // of them, and each piece is a run of the file as it is at some position.
    const std::string content = Pattern(64000, 6);
    Put("threads.bin", content);
    HANDLE file = Open("threads.bin", GENERIC_READ);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    struct Reader {
        HANDLE file;
        size_t total = 0;
        bool allPiecesWhole = true;
    };
    Reader readers[2] = {{file}, {file}};
    auto run = [](void* parameter) -> DWORD {
        auto* reader = static_cast<Reader*>(parameter);
        char piece[64];
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(reader->file, piece, sizeof(piece), &got, nullptr)) return 1;
            if (got == 0) return 0;
            if (got != sizeof(piece) && got != 64000 % sizeof(piece)) reader->allPiecesWhole = false;
            reader->total += got;
        }
    };
    HANDLE threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = CreateThread(nullptr, 0, run, &readers[i], 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    for (HANDLE thread : threads) {
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        DWORD code = 99;
        EXPECT_TRUE(GetExitCodeThread(thread, &code));
        EXPECT_EQ(code, 0u);
        CloseHandle(thread);
    }
    EXPECT_EQ(readers[0].total + readers[1].total, content.size());
    EXPECT_TRUE(readers[0].allPiecesWhole);
    EXPECT_TRUE(readers[1].allPiecesWhole);
    CloseHandle(file);
}
