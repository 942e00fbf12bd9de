// The allocator's reports: block and totals lines, the allocation (leak) report, the report
// of a corrupt block and the stop that follows it, tracing, and all of it in Log.txt.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "QzLib.h"
#include "QzMemory.h"
#include "QzTestSupport.h"

namespace {

// The descriptor keeps only the last 15 characters of the path, so this path is reported as
// in\QzHandle.cpp and kImagePath as QzBaseImage.cpp.
const char* const kHandlePath = "..\\..\\..\\..\\Source\\Library\\Main\\QzHandle.cpp";
const char* const kImagePath = "C:\\game\\Source\\Library\\Main\\QzBaseImage.cpp";

// Sink for the report writers: context must point to a std::string, and each piece of text is
// appended so the whole report builds up in order.
void Capture(const char* text, void* context) { static_cast<std::string*>(context)->append(text); }

// Produces the addr: field: lowercase hex, zero-padded to at least eight digits, so a wider
// pointer prints in full.
std::string Address(const void* memory)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%08" PRIxPTR, reinterpret_cast<uintptr_t>(memory));
    return text;
}

// 512 bytes holds a full line, since at most 16 data bytes are ever shown; the returned text keeps
// the line's trailing newline.
std::string BlockLine(const MemBlockHeader* header, const void* memory, int withData)
{
    char line[512];
    FormatMemoryBlockLine(header, memory, withData, line, sizeof(line));
    return line;
}

// Splits on '\n' and drops the separators; a final piece without a newline is kept, but a trailing
// newline adds no empty entry, so "a\nb\n" gives {"a", "b"}.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Builds a descriptor by hand so line formatting can be tested without the allocator; the file
// text must fit the file field with its terminator, and line and id are cut to 16 bits.
MemBlockHeader Descriptor(const char* file, int size, int line, int id)
{
    MemBlockHeader header;
    // Every byte not set below, padding included, is 0xA5, the same filler the log test finds
    // after the file name in real descriptors, so the expected text is deterministic.
    std::memset(&header, 0xA5, sizeof(header));
    std::memcpy(header.file, file, std::strlen(file) + 1);
    header.size = size;
    header.line = static_cast<uint16_t>(line);
    header.id = static_cast<uint16_t>(id);
    header.next = header.prev = nullptr;
    return header;
}

// Reads the raw bytes, so the log's "\r\n" line endings and its ":" line prefixes stay visible to
// the searches.
std::string ReadLog(const qztest::ScopedTempDir& dir) { return qztest::ReadFileBytes(dir.path() + "/Log.txt"); }

}  // namespace

// ---- Lines ------------------------------------------------------------------------------

TEST(MemoryReportTest, BlockLinesFollowTheFixedLayout)
{
    // Only the first 16 of these 20 bytes are shown; bytes below 0x20 and from 0x80 upward print
    // as dots, while 0x7F and the space pass through unchanged.
    const unsigned char mixed[20] = {0x01, 'A', 0x7F, 0x80, 0xFF, ' ', 'z', '~', 0x1F, 0x20,
                                     '0',  '1', '2',  '3',  '4',  '5', 'X', 'Y', 'Z', '!'};
    const char hello[] = "Hello";
    MemBlockHeader unterminated = Descriptor("", 3, 2, 1);
    // Fills the whole file field with no terminator; the expected line shows exactly 16 Fs, so the
    // formatter stops at the field's end.
    std::memset(unterminated.file, 'F', sizeof(unterminated.file));
    struct Case {
        const char* what;
        MemBlockHeader header;
        const void* memory;
        int withData;
        std::string expected;
    };
    // The kb value is size/1024 to three places: 3000 gives 2.9296875, printed as 2.930. A size of
    // -1 read as unsigned is 4294967295, giving 4194303.999, which overflows the 10-wide column
    // and shifts the rest of that line right.
    const Case cases[] = {
        {"five bytes with data", Descriptor("in\\QzHandle.cpp", 5, 120, 0), hello, 1,
         "\tsize:         5(     0.005kb)  file:in\\QzHandle.cpp             line:120    ID:0      addr:" +
             Address(hello) + "  data:<Hello> [48 65 6c 6c 6f]\n"},
        {"sixteen of twenty bytes, unprintable ones as dots", Descriptor("", 20, 65535, 65535), mixed, 1,
         "\tsize:        20(     0.020kb)  file:                            line:65535  ID:65535  addr:" +
             Address(mixed) +
             "  data:<.A\x7f.. z~. 012345> [01 41 7f 80 ff 20 7a 7e 1f 20 30 31 32 33 34 35]\n"},
        {"no bytes", Descriptor("a.cpp", 0, 1, 2), hello, 1,
         "\tsize:         0(     0.000kb)  file:a.cpp                       line:1      ID:2      addr:" +
             Address(hello) + "  data:<> []\n"},
        {"without data", Descriptor("QzBaseImage.cpp", 3000, 7, 1), mixed, 0,
         "\tsize:      3000(     2.930kb)  file:QzBaseImage.cpp             line:7      ID:1      addr:" +
             Address(mixed) + "\n"},
        {"damaged size read as unsigned", Descriptor("x", -1, 0, 0), mixed, 0,
         "\tsize:        -1(4194303.999kb)  file:x                           line:0      ID:0      addr:" +
             Address(mixed) + "\n"},
        {"file field without its terminator", unterminated, mixed, 0,
         "\tsize:         3(     0.003kb)  file:FFFFFFFFFFFFFFFF            line:2      ID:1      addr:" +
             Address(mixed) + "\n"},
    };
    // The case name is streamed into each failure so a mismatch shows which layout broke.
    for (const Case& c : cases) {
        EXPECT_EQ(BlockLine(&c.header, c.memory, c.withData), c.expected) << c.what;
    }
    // A buffer too small for the line gets a cut, terminated line.
    char small[20];
    MemBlockHeader header = Descriptor("a.cpp", 0, 1, 2);
    // The return value is the 19 characters actually written (one less than the buffer, leaving
    // room for the terminator), not the length of the full line.
    EXPECT_EQ(FormatMemoryBlockLine(&header, hello, 1, small, sizeof(small)), 19);
    EXPECT_EQ(std::string(small), std::string("\tsize:         0(  "));
}

TEST(MemoryReportTest, TotalsLine)
{
    char line[128];
    FormatMemoryTotalsLine(3005, 2, line, sizeof(line));
    // Unlike block lines, the totals line has no padding and no newline; 3005/1024 = 2.93457
    // rounds to 2.935.
    EXPECT_STREQ(line, "\tTotal size:3005(2.935kb)  Alloc num:2");
    FormatMemoryTotalsLine(0, 0, line, sizeof(line));
    EXPECT_STREQ(line, "\tTotal size:0(0.000kb)  Alloc num:0");
}

// ---- The allocation report --------------------------------------------------------------

TEST(MemoryReportTest, ReportListsTwoLiveBlocksNewestFirstWithTotals)
{
    // The report lists every live block in the process, and IDs come from a process-wide counter,
    // so the exact text below holds only when nothing else is allocated.
    ASSERT_EQ(GetMemoryBlockCount(), 0) << "needs a process of its own";
    char* a = static_cast<char*>(MemAlloc(5, kHandlePath, 120));
    std::memcpy(a, "Hello", 5);
    char* b = static_cast<char*>(MemAlloc(3000, kImagePath, 7));
    // 19 bytes go into the 3000-byte block, but the report shows only the first 16.
    std::memcpy(b, "0123456789ABCDEFXYZ", 19);
    ASSERT_EQ(GetMemoryBlockHeader(a)->id, 0) << "the serial counter starts at 0";

    std::string report;
    // The layout is a blank line, the heading, the blocks newest first, the totals and a closing
    // blank line.
    ASSERT_EQ(WriteMemoryAllocationReport(Capture, &report), 0);
    const std::string expected =
        "\n"
        "Alloc memory dump\n"
        "\tsize:      3000(     2.930kb)  file:QzBaseImage.cpp             line:7      ID:1      addr:" +
        Address(b) +
        "  data:<0123456789ABCDEF> [30 31 32 33 34 35 36 37 38 39 41 42 43 44 45 46]\n"
        "\tsize:         5(     0.005kb)  file:in\\QzHandle.cpp             line:120    ID:0      addr:" +
        Address(a) +
        "  data:<Hello> [48 65 6c 6c 6f]\n"
        "\tTotal size:3005(2.935kb)  Alloc num:2\n"
        "\n";
    EXPECT_EQ(report, expected);

    MemFree(a);
    MemFree(b);
    report.clear();
    WriteMemoryAllocationReport(Capture, &report);
    // With no blocks left the heading and a zero totals line remain.
    EXPECT_EQ(report, "\nAlloc memory dump\n\tTotal size:0(0.000kb)  Alloc num:0\n\n");
}

TEST(MemoryReportTest, EngineRunLeavesNoBlockBehind)
{
    qztest::ScopedTempDir dir;
    ASSERT_EQ(EngineInit(), 0);
    // Three pump passes let the engine handle messages between init and end; whatever it allocated
    // on the way must be gone by the end.
    for (int i = 0; i < 3; ++i) PumpWindowMessages();
    ASSERT_EQ(EngineEnd(), 0);
    EXPECT_EQ(GetMemoryBlockCount(), 0);
    EXPECT_EQ(GetMemoryTotalSize(), 0);
    std::string report;
    WriteMemoryAllocationReport(Capture, &report);
    EXPECT_EQ(report, "\nAlloc memory dump\n\tTotal size:0(0.000kb)  Alloc num:0\n\n");
}

// ---- Corrupt blocks ---------------------------------------------------------------------

TEST(MemoryReportTest, CorruptionReportShowsTheDescriptorAndBothCopies)
{
    char* memory = static_cast<char*>(MemAlloc(8, "victim.cpp", 55));
    std::memcpy(memory, "12345678", 8);
    const MemBlockHeader* header = GetMemoryBlockHeader(memory);
    const unsigned char* base = reinterpret_cast<const unsigned char*>(header);
    // The byte just past the 8 data bytes is the first byte of the trailing copy of the
    // descriptor, which begins with the file field; overwriting it simulates a one-byte overrun.
    ASSERT_EQ(memory[8], 'v');   // the second copy begins with the file field
    memory[8] = 'X';

    std::string text;
    WriteMemoryCorruptionReport(memory, Capture, &text);
    // Restored before the check and the release below, which would otherwise stop the program as
    // the death test shows.
    memory[8] = 'v';
    std::vector<std::string> lines = SplitLines(text);
    ASSERT_EQ(lines.size(), 7u) << text;
    EXPECT_EQ(lines[0], "以下のメモリ確保情報が破損しました、強制終了します");

    // The first 32 bytes in the documented layout, then the rest of this build's descriptor.
    auto hexLine = [](const char* prefix, const unsigned char* b) {
        char line[256];
        int n = std::snprintf(line, sizeof(line),
                              "%s%02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x  "
                              "%02x %02x %02x %02x    %02x %02x %02x %02x  %02x %02x %02x %02x  "
                              "%02x %02x %02x %02x  %02x %02x %02x %02x",
                              prefix, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9],
                              b[10], b[11], b[12], b[13], b[14], b[15], b[16], b[17], b[18], b[19],
                              b[20], b[21], b[22], b[23], b[24], b[25], b[26], b[27], b[28], b[29],
                              b[30], b[31]);
        for (size_t i = 32; i < sizeof(MemBlockHeader); ++i) {
            const char* separator = i % 16 == 0 ? "    " : i % 4 == 0 ? "  " : " ";
            n += std::snprintf(line + n, sizeof(line) - n, "%s%02x", separator, b[i]);
        }
        return std::string(line);
    };
    unsigned char damaged[sizeof(MemBlockHeader)];
    std::memcpy(damaged, base, sizeof(damaged));
    // 'X' is 0x58, so the third dump line differs from the intact descriptor only in its first
    // byte, which substr(11, 3) reads just after the 11-character prefix.
    damaged[0] = 'X';
    EXPECT_EQ(lines[1], hexLine("HEAD  BASE:", base));
    EXPECT_EQ(lines[2], hexLine("HEAD TEMP1:", base));
    EXPECT_EQ(lines[3], hexLine("HEAD TEMP2:", damaged));
    EXPECT_EQ(lines[3].substr(11, 3), "58 ");

    EXPECT_EQ(lines[4] + "\n", BlockLine(header, memory, 1));
    EXPECT_NE(lines[4].find("data:<12345678>"), std::string::npos);
    EXPECT_EQ(lines[5] + "\n", BlockLine(header, memory, 0));
    EXPECT_NE(lines[6].find("file:Xictim.cpp"), std::string::npos);
    EXPECT_EQ(lines[6].find("data:"), std::string::npos);

    // Once the byte is restored the block passes the check again, so it can be released normally.
    EXPECT_EQ(CheckMemoryBlock(memory), 0);
    MemFree(memory);
}

// Each case runs in its own child and must exit with code 255; the empty pattern accepts any
// stderr output.
TEST(MemoryGuardDeathTest, OverwrittenGuardStopsTheProgram)
{
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"one byte behind, found on release",
         [] {
             char* p = static_cast<char*>(MemAlloc(16, "x.cpp", 1));
             // Index 16 is the first byte behind a 16-byte block, the start of the trailing guard.
             p[16] = '!';
             MemFree(p);
         }},
        {"one byte in front, found on release",
         [] {
             char* p = static_cast<char*>(MemAlloc(16, "x.cpp", 1));
             // Index -1 is the last byte of the front descriptor; XOR with 0xFF makes sure the
             // byte really changes.
             p[-1] = static_cast<char>(p[-1] ^ 0xFF);
             MemFree(p);
         }},
        {"behind a zero-byte block",
         [] {
             char* p = static_cast<char*>(MemAlloc(0, "x.cpp", 1));
             // With zero data bytes the trailing guard starts at the data pointer itself.
             p[0] = '!';
             MemFree(p);
         }},
        {"behind, found before a reallocation hides it",
         [] {
             char* p = static_cast<char*>(MemAlloc(16, "x.cpp", 1));
             p[17] = '!';
             // A reallocation to 64 bytes would write a new trailing guard, so the damage must be
             // found before it.
             MemRealloc(p, 64, "x.cpp", 2);
         }},
        {"behind, not wiped out by the neighbours' changes, found on release",
         [] {
             char* p = static_cast<char*>(MemAlloc(16, "x.cpp", 1));
             p[16] = '!';
             // Allocating, freeing and reallocating other blocks must leave p's damaged guard in
             // place for its own release to find.
             MemFree(MemAlloc(4, "y.cpp", 2));
             void* q = MemAlloc(4, "z.cpp", 3);
             MemFree(MemRealloc(q, 400, "z.cpp", 4));
             MemFree(p);
         }},
        {"a neighbour's link, found before a change would overwrite it",
         [] {
             char* older = static_cast<char*>(MemAlloc(16, "x.cpp", 1));
             void* middle = MemAlloc(8, "y.cpp", 2);
             MemAlloc(8, "z.cpp", 3);
             // A single flipped bit near the end of the front descriptor; freeing the middle block
             // changes its neighbours, and the damage must be reported before that happens.
             older[-3] = static_cast<char>(older[-3] ^ 0x10);
             MemFree(middle);
         }},
        {"a block no operation touches, found by the check-all setting",
         [] {
             char* p = static_cast<char*>(MemAlloc(16, "x.cpp", 1));
             MemAlloc(4, "y.cpp", 2);
             p[16] = '!';
             // With check-all on, the next allocation checks every live block, so p's guard is
             // found even though p itself is not touched.
             SetMemoryCheckAll(1);
             MemAlloc(4, "z.cpp", 3);
         }},
        {"by an explicit check",
         [] {
             char* p = static_cast<char*>(MemAlloc(3, "x.cpp", 1));
             // 20 bytes into the trailing copy of a 3-byte block; flipping one bit is enough for
             // the check to fail.
             p[3 + 20] = static_cast<char>(p[3 + 20] ^ 1);
             CheckMemoryBlock(p);
         }},
        {"by the check of all blocks",
         [] {
             char* p = static_cast<char*>(MemAlloc(3, "x.cpp", 1));
             MemAlloc(5, "y.cpp", 1);
             // Flips one bit 40 bytes in front of the data, inside the front descriptor, which
             // only the all-blocks check is asked to find.
             p[-40] = static_cast<char>(p[-40] ^ 1);
             CheckAllMemoryBlocks();
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(255), "") << c.what;
    }
}

// ---- Through Log.txt --------------------------------------------------------------------

TEST(MemoryLogTest, LeakReportAtEngineEndListsTheBlocksStillAllocated)
{
    qztest::ScopedTempDir dir;
    ASSERT_EQ(EngineInit(), 0);
    char* a = static_cast<char*>(MemAlloc(5, kHandlePath, 120));
    std::memcpy(a, "Hello", 5);
    char* b = static_cast<char*>(MemAlloc(3000, kImagePath, 7));
    std::memcpy(b, "0123456789ABCDEFXYZ", 19);
    // Both blocks are still allocated after EngineEnd, so their headers can be read below and the
    // totals cover exactly these two.
    ASSERT_EQ(EngineEnd(), 0);

    std::string log = ReadLog(dir);
    char totals[128];
    FormatMemoryTotalsLine(GetMemoryTotalSize(), GetMemoryBlockCount(), totals, sizeof(totals));
    std::string lineA = BlockLine(GetMemoryBlockHeader(a), a, 1);
    std::string lineB = BlockLine(GetMemoryBlockHeader(b), b, 1);
    // Log lines end in "\r\n", so the newline from the formatter is swapped for it.
    lineA.replace(lineA.size() - 1, 1, "\r\n");
    lineB.replace(lineB.size() - 1, 1, "\r\n");
    // Later searches start from the heading so that text earlier in the log cannot match.
    size_t heading = log.find(":Alloc memory dump\r\n");
    ASSERT_NE(heading, std::string::npos) << log;
    size_t atB = log.find(lineB, heading);
    size_t atA = log.find(lineA, heading);
    size_t atTotals = log.find(std::string(totals) + "\r\n", heading);
    EXPECT_NE(atB, std::string::npos);
    EXPECT_NE(atA, std::string::npos);
    EXPECT_LT(atB, atA);
    EXPECT_LT(atA, atTotals);
    EXPECT_NE(atTotals, std::string::npos);
    EXPECT_EQ(std::string(totals), "\tTotal size:3005(2.935kb)  Alloc num:2");
    // Released only now, so later tests start with no live blocks.
    MemFree(a);
    MemFree(b);
}

TEST(MemoryLogTest, TracesZeroByteBlocksByDefaultAndDumpsMemory)
{
    qztest::ScopedTempDir dir;
    ASSERT_EQ(EngineInit(), 0);
    // Zero-byte blocks are traced by default, producing a "mem alloc" log line in the block line
    // format.
    void* empty = QZ_ALLOC(0);
    std::string afterAlloc = ReadLog(dir);
    EXPECT_EQ(QZ_FREE(nullptr), 0);
    EXPECT_EQ(ReadLog(dir), afterAlloc);   // freeing null logs nothing
    QZ_FREE(empty);
    void* quiet = QZ_ALLOC(12);   // other sizes are not traced by default
    QZ_FREE(quiet);
    const char bytes[20] = "0123456789abcdefXYZ";
    // The dump prints 16 bytes per line in groups of four, then the printable text; the last line
    // holds the remaining four bytes, including the string terminator, shown as a dot.
    DumpMemoryToLog(bytes, 20);
    ASSERT_EQ(EngineEnd(), 0);

    std::string log = ReadLog(dir);
    EXPECT_NE(log.find(":mem alloc  \tsize:         0(     0.000kb)  file:"), std::string::npos) << log;
    EXPECT_NE(log.find(":mem free  \tsize:         0(     0.000kb)  file:"), std::string::npos);
    EXPECT_EQ(log.find("size:        12("), std::string::npos);
    std::string full = Address(bytes) +
                       " : 30 31 32 33  34 35 36 37  38 39 61 62  63 64 65 66 : 0123 4567 89ab cdef\r\n";
    std::string partial = Address(bytes + 16) + " : 58 59 5a 00 : XYZ.\r\n";
    EXPECT_NE(log.find(full), std::string::npos);
    EXPECT_NE(log.find(partial), std::string::npos);
}

TEST(MemoryLogTest, CorruptionReportReachesTheLogBeforeTheStop)
{
    qztest::ScopedTempDir dir;
    // The child is a plain fork, so it writes into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            EngineInit();
            char* p = static_cast<char*>(MemAlloc(16, "x.cpp", 1));
            p[16] = '!';
            MemFree(p);
        },
        ::testing::ExitedWithCode(255), "");
    // Restores the threadsafe style so later death tests keep running in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string log = ReadLog(dir);
    EXPECT_NE(log.find(":以下のメモリ確保情報が破損しました、強制終了します\r\n"), std::string::npos) << log;
    // The front descriptor dumps start with the file name and its terminator, followed by the 0xA5
    // filler.
    EXPECT_NE(log.find(":HEAD  BASE:78 2e 63 70  70 00 a5 a5"), std::string::npos);
    EXPECT_NE(log.find(":HEAD TEMP1:78 2e 63 70  70 00 a5 a5"), std::string::npos);
    // The copy behind the data starts with 0x21, the '!' written by p[16], which is why its block
    // line reads file:!.cpp.
    EXPECT_NE(log.find(":HEAD TEMP2:21 2e 63 70  70 00 a5 a5"), std::string::npos);
    EXPECT_NE(log.find("file:!.cpp"), std::string::npos);
}
