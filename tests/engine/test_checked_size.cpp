// Size arithmetic for numbers read from files: every form at the limits (0, 1, INT_MAX,
// SIZE_MAX, negative terms), and the allocation that happens only after the check.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "QzCheckedSize.h"
#include "QzMemory.h"

namespace {

// Each expected result is the size, or -1 when the check refuses.
struct IntCase {
    int a, b, c, add;
    int add2;      // CheckedSizeAdd(a, b)
    int mul;       // CheckedSizeMul(a, b)
    int mulAdd;    // CheckedSizeMulAdd(a, b, add)
    int mul3Add;   // CheckedSizeMul3Add(a, b, c, add)
};

constexpr int kMax = INT_MAX;
constexpr int kHalf = INT_MAX / 2;  // 1073741823; 2 * kHalf + 1 == INT_MAX

// A row like {kHalf, 2, 1, 1} gives 2 * 1073741823 = INT_MAX - 1, then + 1 = INT_MAX, which is
// accepted, while + 2 is refused. Any negative term refuses, even a product that would be zero.
const IntCase kIntCases[] = {
    // a      b       c  add      a+b     a*b          a*b+add      a*b*c+add
    {0, 0, 0, 0, 0, 0, 0, 0},
    {0, kMax, kMax, 0, kMax, 0, 0, 0},
    {kMax, 0, 5, 7, kMax, 0, 7, 7},
    {1, kMax, 1, 0, -1, kMax, kMax, kMax},
    {1, kMax, 1, 1, -1, kMax, -1, -1},
    {kMax, 1, 1, 0, -1, kMax, kMax, kMax},
    {kHalf, 2, 1, 1, kHalf + 2, kMax - 1, kMax, kMax},
    {kHalf, 2, 1, 2, kHalf + 2, kMax - 1, -1, -1},
    {kHalf + 1, 2, 1, 0, kHalf + 3, -1, -1, -1},
    {65536, 32768, 1, 0, 98304, -1, -1, -1},          // 2^31: one past INT_MAX
    {65535, 32768, 1, 0, 98303, kMax - 32767, kMax - 32767, kMax - 32767},
    {1 << 15, 1 << 15, 2, 0, 1 << 16, 1 << 30, 1 << 30, -1},   // w * h * 2 reaches 2^31
    {1 << 15, 1 << 15, 1, kMax - (1 << 30), 1 << 16, 1 << 30, kMax, kMax},
    {640, 480, 4, 54, 1120, 307200, 307254, 1228854},
    {-1, 1, 1, 0, -1, -1, -1, -1},
    {1, -1, 1, 0, -1, -1, -1, -1},
    {0, -1, 1, 0, -1, -1, -1, -1},                    // zero does not excuse a negative term
    {1, 1, -1, 0, 2, 1, 1, -1},
    {1, 1, 1, -1, 2, 1, -1, -1},
    {INT_MIN, INT_MIN, 1, 0, -1, -1, -1, -1},         // a wrapping product is still refused
    {-2, -3, 1, 0, -1, -1, -1, -1},                   // two negatives make no positive size
};

class CheckedIntSize : public ::testing::TestWithParam<IntCase> {};

TEST_P(CheckedIntSize, GivesTheSizeOrRefuses)
{
    const IntCase& c = GetParam();
    EXPECT_EQ(CheckedSizeAdd(c.a, c.b), c.add2);
    EXPECT_EQ(CheckedSizeMul(c.a, c.b), c.mul);
    // Both orders of the product must give the same answer, so a check made on only one term
    // cannot pass.
    EXPECT_EQ(CheckedSizeMul(c.b, c.a), c.mul) << "the order of the terms does not matter";
    EXPECT_EQ(CheckedSizeMulAdd(c.a, c.b, c.add), c.mulAdd);
    EXPECT_EQ(CheckedSizeMul3Add(c.a, c.b, c.c, c.add), c.mul3Add);
}

INSTANTIATE_TEST_SUITE_P(Limits, CheckedIntSize, ::testing::ValuesIn(kIntCases));

// The ok flags give each call's return value, and the sizes give what it stores on success.
struct SizeCase {
    size_t a, b, add;
    bool addOk;
    size_t sum;
    bool mulOk;
    size_t product;
    bool mulAddOk;
    size_t mulAdd;
};

constexpr size_t kSizeMax = SIZE_MAX;
constexpr size_t kSizeHalf = SIZE_MAX / 2;  // 2 * kSizeHalf + 1 == SIZE_MAX

const SizeCase kSizeCases[] = {
    {0, 0, 0, true, 0, true, 0, true, 0},
    {0, kSizeMax, 0, true, kSizeMax, true, 0, true, 0},
    {kSizeMax, 0, 1, true, kSizeMax, true, 0, true, 1},
    {kSizeMax, 1, 0, false, 0, true, kSizeMax, true, kSizeMax},
    {kSizeMax, 1, 1, false, 0, true, kSizeMax, false, 0},
    {kSizeHalf, 2, 1, true, kSizeHalf + 2, true, kSizeMax - 1, true, kSizeMax},
    {kSizeHalf, 2, 2, true, kSizeHalf + 2, true, kSizeMax - 1, false, 0},
    {kSizeHalf + 1, 2, 0, true, kSizeHalf + 3, false, 0, false, 0},
    {size_t(1) << 32, size_t(1) << 32, 0, true, size_t(1) << 33, false, 0, false, 0},
    {size_t(1) << 31, size_t(1) << 32, 5, true, (size_t(1) << 31) + (size_t(1) << 32), true,
     size_t(1) << 63, true, (size_t(1) << 63) + 5},
    {640, 480, 54, true, 1120, true, 307200, true, 307254},
};

class CheckedSizeT : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CheckedSizeT, GivesTheSizeOrRefuses)
{
    const SizeCase& c = GetParam();
    // A sentinel value proves that a refused call leaves its output unwritten.
    const size_t untouched = 12345;
    size_t result = untouched;
    ASSERT_EQ(CheckedAddSize(c.a, c.b, &result), c.addOk);
    EXPECT_EQ(result, c.addOk ? c.sum : untouched);
    result = untouched;
    ASSERT_EQ(CheckedMulSize(c.a, c.b, &result), c.mulOk);
    EXPECT_EQ(result, c.mulOk ? c.product : untouched);
    result = untouched;
    ASSERT_EQ(CheckedMulSize(c.b, c.a, &result), c.mulOk);
    result = untouched;
    ASSERT_EQ(CheckedMulAddSize(c.a, c.b, c.add, &result), c.mulAddOk);
    EXPECT_EQ(result, c.mulAddOk ? c.mulAdd : untouched);
}

INSTANTIATE_TEST_SUITE_P(Limits, CheckedSizeT, ::testing::ValuesIn(kSizeCases));

TEST(CheckedAllocation, AllocatesExactlyTheCheckedSize)
{
    const int blocks = GetMemoryBlockCount();
    const int total = GetMemoryTotalSize();
    // 7 * 9 + 3 = 66 bytes, which the allocator's block count, running total and block header all
    // record exactly.
    void* memory = QZ_ALLOC_MUL_ADD(7, 9, 3);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(GetMemoryBlockCount(), blocks + 1);
    EXPECT_EQ(GetMemoryTotalSize(), total + 66);
    EXPECT_EQ(GetMemoryBlockHeader(memory)->size, 66);
    MemFree(memory);
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
}

TEST(CheckedAllocation, RefusesWithoutAllocating)
{
    const struct {
        int a, b, add;
    } refused[] = {{-1, 4, 0}, {4, -1, 0}, {4, 4, -1}, {65536, 32768, 0}, {kHalf, 2, 2}};
    const int blocks = GetMemoryBlockCount();
    for (const auto& r : refused) {
        EXPECT_EQ(QZ_ALLOC_MUL_ADD(r.a, r.b, r.add), nullptr) << r.a << " * " << r.b << " + " << r.add;
        // A refused size must not create any block.
        EXPECT_EQ(GetMemoryBlockCount(), blocks);
    }
}

}  // namespace
