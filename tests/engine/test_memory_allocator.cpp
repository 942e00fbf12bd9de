// The tracked allocator: descriptors and their guard copies, the live-block list, totals,
// reallocation and the refusal of sizes the descriptor cannot hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "QzMemory.h"

namespace {

// The layout is: descriptor, then a copy of it, then the caller's bytes, then a second copy right
// after them.
constexpr size_t kHeader = sizeof(MemBlockHeader);
// Longer than 15 bytes, so only its tail is kept in the file field.
const char* const kHandlePath = "..\\..\\..\\..\\Source\\Library\\Main\\QzHandle.cpp";

// Both copies must equal the descriptor byte for byte.
bool GuardsIntact(const void* memory)
{
    // The first copy starts right after the descriptor. The second copy starts header->size bytes
    // past the caller's pointer.
    const MemBlockHeader* header = GetMemoryBlockHeader(memory);
    const unsigned char* base = reinterpret_cast<const unsigned char*>(header);
    const unsigned char* bytes = static_cast<const unsigned char*>(memory);
    return std::memcmp(base + kHeader, header, kHeader) == 0 &&
           std::memcmp(bytes + header->size, header, kHeader) == 0;
}

std::string FileField(const MemBlockHeader* header)
{
    // All bytes of the field are taken, including those past the terminator, so the fill bytes are
    // compared too.
    return std::string(header->file, sizeof(header->file));
}

}  // namespace

TEST(MemoryAllocatorTest, BlockCarriesItsDescriptorBetweenTwoCopies)
{
    int blocks = GetMemoryBlockCount();
    int total = GetMemoryTotalSize();
    void* memory = MemAlloc(10, kHandlePath, 321);
    ASSERT_NE(memory, nullptr);
    // The caller's memory is 16-byte aligned and starts two descriptor sizes after the descriptor.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 16, 0u);
    const MemBlockHeader* header = GetMemoryBlockHeader(memory);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(memory) - reinterpret_cast<const unsigned char*>(header),
              static_cast<ptrdiff_t>(2 * kHeader));
    // The last 15 bytes of the path plus a terminator fill the field.
    EXPECT_STREQ(header->file, "in\\QzHandle.cpp");
    EXPECT_EQ(header->line, 321);
    EXPECT_EQ(header->size, 10);
    // New blocks go to the head of the list, so the newest block has no prev.
    EXPECT_EQ(header->prev, nullptr);   // the newest block
    EXPECT_NE(header->next, nullptr);   // an older block or the sentinel
    EXPECT_TRUE(GuardsIntact(memory));
    EXPECT_EQ(GetMemoryBlockCount(), blocks + 1);
    EXPECT_EQ(GetMemoryTotalSize(), total + 10);

    // A newer block links to it, and its copies follow the changed link.
    void* newer = MemAlloc(3, "b.cpp", 1);
    const MemBlockHeader* newerHeader = GetMemoryBlockHeader(newer);
    EXPECT_EQ(newerHeader->next, header);
    EXPECT_EQ(header->prev, newerHeader);
    // Serial numbers are 16-bit and rise by one with each allocation.
    EXPECT_EQ(newerHeader->id, static_cast<uint16_t>(header->id + 1));
    EXPECT_TRUE(GuardsIntact(memory));
    EXPECT_TRUE(GuardsIntact(newer));

    // This pointer is saved so the test can check that freeing the block links its neighbour past
    // it.
    const MemBlockHeader* beyond = header->next;
    EXPECT_EQ(MemFree(memory), 0);
    EXPECT_EQ(newerHeader->next, beyond);
    EXPECT_TRUE(GuardsIntact(newer));
    EXPECT_EQ(MemFree(newer), 0);
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
    EXPECT_EQ(GetMemoryTotalSize(), total);
}

TEST(MemoryAllocatorTest, FileFieldKeepsTheLastFifteenBytesAndIsFilledBehind)
{
    // The expected bytes assume a 16-byte field. Bytes past a short name's terminator hold 0xA5.
    const std::string fill(16, '\xA5');
    struct Case {
        const char* file;
        std::string expected;   // all 16 bytes of the field
    };
    // "a.cpp" is 5 bytes, plus a terminator and 10 fill bytes. A 15-byte name fits whole. A
    // 16-byte name loses its first byte. An empty name is a terminator and 15 fill bytes.
    const Case cases[] = {
        {"a.cpp", std::string("a.cpp") + '\0' + fill.substr(0, 10)},
        {"QzBaseImage.cpp", std::string("QzBaseImage.cpp") + '\0'},                // 15: whole
        {"xQzBaseImage.cpp", std::string("QzBaseImage.cpp") + '\0'},               // 16: tail
        {kHandlePath, std::string("in\\QzHandle.cpp") + '\0'},
        {"", std::string(1, '\0') + fill.substr(0, 15)},
    };
    for (const Case& c : cases) {
        void* memory = MemAlloc(4, c.file, 5);
        EXPECT_EQ(FileField(GetMemoryBlockHeader(memory)), c.expected) << c.file;
        MemFree(memory);
    }
    // A null file name gives an empty field.
    void* memory = MemAlloc(4, nullptr, 5);
    EXPECT_EQ(GetMemoryBlockHeader(memory)->file[0], '\0');
    MemFree(memory);
}

TEST(MemoryAllocatorTest, CallocZeroFillsAndZeroBytesAreAValidBlock)
{
    std::vector<void*> dirty;
    // Freeing 0xCC-filled blocks of the same size first means the zero check may see memory that
    // held 0xCC.
    for (int i = 0; i < 8; ++i) {
        void* memory = MemAlloc(100, "t.cpp", 1);
        std::memset(memory, 0xCC, 100);
        dirty.push_back(memory);
    }
    for (void* memory : dirty) MemFree(memory);
    unsigned char* zeroed = static_cast<unsigned char*>(MemCalloc(100, "t.cpp", 2));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(zeroed[i], 0) << i;
    EXPECT_TRUE(GuardsIntact(zeroed));

    // A zero-size request still gives a block, with the second copy directly after the first.
    void* empty = MemAlloc(0, "t.cpp", 3);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GetMemoryBlockHeader(empty)->size, 0);
    EXPECT_TRUE(GuardsIntact(empty));
    EXPECT_EQ(MemFree(empty), 0);
    EXPECT_EQ(MemFree(zeroed), 0);
}

TEST(MemoryAllocatorTest, FreeingNullDoesNothing)
{
    int blocks = GetMemoryBlockCount();
    int total = GetMemoryTotalSize();
    EXPECT_EQ(MemFree(nullptr), 0);
    // The QZ_FREE macro behaves like MemFree on null: it returns 0 and changes no totals.
    EXPECT_EQ(QZ_FREE(nullptr), 0);
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
    EXPECT_EQ(GetMemoryTotalSize(), total);
}

TEST(MemoryAllocatorTest, FreeingTheMiddleBlockRelinksAndRewritesItsNeighbours)
{
    void* older = MemAlloc(7, "o.cpp", 1);
    void* middle = MemAlloc(9, "m.cpp", 2);
    void* newer = MemAlloc(11, "n.cpp", 3);
    ASSERT_EQ(MemFree(middle), 0);
    const MemBlockHeader* o = GetMemoryBlockHeader(older);
    const MemBlockHeader* n = GetMemoryBlockHeader(newer);
    // After the middle block is freed, its neighbours point at each other and their guard copies
    // are rewritten to match.
    EXPECT_EQ(n->next, o);
    EXPECT_EQ(o->prev, n);
    EXPECT_TRUE(GuardsIntact(older));
    EXPECT_TRUE(GuardsIntact(newer));
    // Freeing the newest makes the next one the newest.
    ASSERT_EQ(MemFree(newer), 0);
    // Freeing the head makes the older block the head, with no prev.
    EXPECT_EQ(o->prev, nullptr);
    EXPECT_TRUE(GuardsIntact(older));
    ASSERT_EQ(MemFree(older), 0);
    EXPECT_EQ(CheckAllMemoryBlocks(), 0);
}

TEST(MemoryAllocatorTest, ReallocKeepsContentPlaceInTheListAndTotals)
{
    void* older = MemAlloc(5, "o.cpp", 1);
    unsigned char* block = static_cast<unsigned char*>(MemAlloc(8, "first.cpp", 10));
    void* newer = MemAlloc(6, "n.cpp", 3);
    std::memcpy(block, "ABCDEFGH", 8);
    MemBlockHeader before;
    // The old descriptor is saved so the test can compare the id and find the old second copy
    // after growth.
    std::memcpy(&before, GetMemoryBlockHeader(block), kHeader);
    int blocks = GetMemoryBlockCount();
    int total = GetMemoryTotalSize();

    // Growing keeps the content, restamps the file, line and id, keeps the block count, and
    // changes the total by 4096 - 8.
    unsigned char* grown = static_cast<unsigned char*>(MemRealloc(block, 4096, "second.cpp", 20));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "ABCDEFGH", 8), 0);
    const MemBlockHeader* header = GetMemoryBlockHeader(grown);
    EXPECT_EQ(header->size, 4096);
    EXPECT_STREQ(header->file, "second.cpp");
    EXPECT_EQ(header->line, 20);
    EXPECT_NE(header->id, before.id);
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
    EXPECT_EQ(GetMemoryTotalSize(), total - 8 + 4096);
    // Same place in the list, and the neighbours' copies follow a move.
    EXPECT_EQ(header->next, GetMemoryBlockHeader(older));
    EXPECT_EQ(header->prev, GetMemoryBlockHeader(newer));
    EXPECT_EQ(GetMemoryBlockHeader(older)->prev, header);
    EXPECT_EQ(GetMemoryBlockHeader(newer)->next, header);
    EXPECT_TRUE(GuardsIntact(grown));
    EXPECT_TRUE(GuardsIntact(older));
    EXPECT_TRUE(GuardsIntact(newer));
    // Growth: the old second copy stays just past the old size, the rest is zero.
    EXPECT_EQ(std::memcmp(grown + 8, &before, kHeader), 0);
    for (size_t i = 8 + kHeader; i < 4096; ++i) ASSERT_EQ(grown[i], 0) << i;

    // Shrinking keeps the front.
    unsigned char* shrunk = static_cast<unsigned char*>(MemRealloc(grown, 4, "third.cpp", 30));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_EQ(std::memcmp(shrunk, "ABCD", 4), 0);
    EXPECT_EQ(GetMemoryTotalSize(), total - 8 + 4);
    EXPECT_TRUE(GuardsIntact(shrunk));
    EXPECT_TRUE(GuardsIntact(older));
    EXPECT_TRUE(GuardsIntact(newer));

    // The same size keeps the address but stamps the block anew.
    uint16_t id = GetMemoryBlockHeader(shrunk)->id;
    // Same size: the address is kept, but the file, line and id are stamped anew.
    void* same = MemRealloc(shrunk, 4, "fourth.cpp", 40);
    EXPECT_EQ(same, shrunk);
    EXPECT_STREQ(GetMemoryBlockHeader(same)->file, "fourth.cpp");
    EXPECT_EQ(GetMemoryBlockHeader(same)->line, 40);
    EXPECT_NE(GetMemoryBlockHeader(same)->id, id);
    EXPECT_TRUE(GuardsIntact(same));

    // Reallocating the newest block keeps it the newest.
    void* newest = MemRealloc(newer, 3000, "n.cpp", 4);
    EXPECT_EQ(GetMemoryBlockHeader(newest)->prev, nullptr);
    EXPECT_EQ(GetMemoryBlockHeader(newest)->next, GetMemoryBlockHeader(same));
    EXPECT_TRUE(GuardsIntact(same));

    EXPECT_EQ(CheckAllMemoryBlocks(), 0);
    MemFree(newest);
    MemFree(same);
    MemFree(older);
    // blocks was counted after the three allocations, so freeing all three leaves three fewer.
    EXPECT_EQ(GetMemoryBlockCount(), blocks - 3);
}

TEST(MemoryAllocatorTest, ReallocOfNullAllocates)
{
    int blocks = GetMemoryBlockCount();
    // A null pointer makes QZ_REALLOC act as an allocation of 24 bytes.
    void* memory = QZ_REALLOC(nullptr, 24);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(GetMemoryBlockHeader(memory)->size, 24);
    EXPECT_EQ(GetMemoryBlockCount(), blocks + 1);
    QZ_FREE(memory);
}

TEST(MemoryAllocatorTest, SizesTheDescriptorCannotHoldAreRefused)
{
    int blocks = GetMemoryBlockCount();
    int total = GetMemoryTotalSize();
    // 0x80000000 and larger do not fit the int size the descriptor holds, and 0x7FFFFFFF, the
    // largest int, is refused as well.
    const size_t sizes[] = {0x80000000u, 0x7FFFFFFFu, SIZE_MAX, SIZE_MAX - 10};
    for (size_t size : sizes) {
        EXPECT_EQ(MemAlloc(size, "big.cpp", 1), nullptr) << size;
        EXPECT_EQ(MemCalloc(size, "big.cpp", 1), nullptr) << size;
    }
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
    EXPECT_EQ(GetMemoryTotalSize(), total);

    // A refused reallocation leaves the old block as it was.
    char* memory = static_cast<char*>(MemAlloc(6, "keep.cpp", 9));
    std::memcpy(memory, "still", 6);
    // A refused reallocation returns null and leaves the old block's content, size, file and
    // guards unchanged.
    EXPECT_EQ(MemRealloc(memory, SIZE_MAX, "big.cpp", 2), nullptr);
    EXPECT_STREQ(memory, "still");
    EXPECT_EQ(GetMemoryBlockHeader(memory)->size, 6);
    EXPECT_STREQ(GetMemoryBlockHeader(memory)->file, "keep.cpp");
    EXPECT_TRUE(GuardsIntact(memory));
    EXPECT_EQ(GetMemoryTotalSize(), total + 6);
    MemFree(memory);
}

TEST(MemoryAllocatorTest, SerialNumbersWrapAfter65536)
{
    void* first = MemAlloc(1, "w.cpp", 1);
    uint16_t id = GetMemoryBlockHeader(first)->id;
    // The first block took id N, and the loop takes N + 1 to N + 65535. The next id is N + 65536,
    // which wraps to N.
    for (int i = 0; i < 65535; ++i) MemFree(MemAlloc(1, "w.cpp", 2));
    void* again = MemAlloc(1, "w.cpp", 3);
    EXPECT_EQ(GetMemoryBlockHeader(again)->id, id);
    MemFree(again);
    MemFree(first);
}

TEST(MemoryAllocatorTest, SettersReturnTheOldValue)
{
    struct Case {
        const char* what;
        int (*setter)(int);
        int defaultValue;
    };
    const Case cases[] = {
        {"trace size", SetMemoryTraceSize, 0},
        {"trace all", SetMemoryTraceAll, 0},
        {"totals trace", SetMemoryTotalsTrace, 0},
        {"check all", SetMemoryCheckAll, 0},
    };
    for (const Case& c : cases) {
        // The first call returns the default 0. The second returns the 5 just set, and puts the
        // default back.
        EXPECT_EQ(c.setter(5), c.defaultValue) << c.what;
        EXPECT_EQ(c.setter(c.defaultValue), 5) << c.what;
    }
}

TEST(MemoryAllocatorTest, EveryTraceAndCheckSettingLeavesSoundBlocksAlone)
{
    // All checks and traces are turned on, with trace size -1. The old values are kept for
    // restoring at the end.
    int old[4] = {SetMemoryCheckAll(1), SetMemoryTraceAll(1), SetMemoryTotalsTrace(1),
                  SetMemoryTraceSize(-1)};
    std::vector<void*> blocks;
    // The sizes run from 0 to 147 in steps of 3, so block 0 has size 0.
    for (int i = 0; i < 50; ++i) blocks.push_back(MemAlloc(static_cast<size_t>(i * 3), "c.cpp", i));
    // Each even-indexed block is reallocated to i x 7 + 1 bytes while every check is on.
    for (int i = 0; i < 50; i += 2) blocks[i] = MemRealloc(blocks[i], static_cast<size_t>(i * 7 + 1), "c.cpp", i);
    EXPECT_EQ(CheckAllMemoryBlocks(), 0);
    for (void* memory : blocks) EXPECT_EQ(CheckMemoryBlock(memory), 0);
    for (void* memory : blocks) MemFree(memory);
    // The settings are put back so later tests run with the previous tracing.
    SetMemoryCheckAll(old[0]);
    SetMemoryTraceAll(old[1]);
    SetMemoryTotalsTrace(old[2]);
    SetMemoryTraceSize(old[3]);
}
