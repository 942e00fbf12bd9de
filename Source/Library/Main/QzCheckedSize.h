// Size arithmetic for numbers that come from files: widths, heights, pitches, counts,
// offsets and lengths read by the image decoders and the archive reader. Every product and
// sum is checked before it is used to allocate or to index, so a hostile or broken file
// cannot make a small buffer look large.
//
// The int forms refuse a negative term and a result above INT_MAX (the allocator records
// sizes as int) and return -1; the size_t forms refuse a result that does not fit size_t
// and return false. Nothing here logs: the caller knows what was being read and says so.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "QzMemory.h"

// ---- int sizes: the result, or -1 ---------------------------------------------------------
inline int CheckedSizeAdd(int a, int b)
{
    if (a < 0 || b < 0 || a > INT_MAX - b) return -1;
    return a + b;
}

inline int CheckedSizeMul(int a, int b)
{
    if (a < 0 || b < 0) return -1;
    if (b != 0 && a > INT_MAX / b) return -1;
    return a * b;
}

inline int CheckedSizeMulAdd(int a, int b, int add)         // a * b + add
{
    const int product = CheckedSizeMul(a, b);
    return product < 0 ? -1 : CheckedSizeAdd(product, add);
}

inline int CheckedSizeMul3Add(int a, int b, int c, int add)  // a * b * c + add
{
    const int product = CheckedSizeMul(a, b);
    return product < 0 ? -1 : CheckedSizeMulAdd(product, c, add);
}

// ---- size_t sizes: true and the result, or false ------------------------------------------
inline bool CheckedAddSize(size_t a, size_t b, size_t* result)
{
    if (a > SIZE_MAX - b) return false;
    *result = a + b;
    return true;
}

inline bool CheckedMulSize(size_t a, size_t b, size_t* result)
{
    if (b != 0 && a > SIZE_MAX / b) return false;
    *result = a * b;
    return true;
}

inline bool CheckedMulAddSize(size_t a, size_t b, size_t add, size_t* result)
{
    size_t product = 0;
    return CheckedMulSize(a, b, &product) && CheckedAddSize(product, add, result);
}

// ---- Allocation after the check -----------------------------------------------------------
// A tracked block of a * b + add bytes, or null when a term is negative or the size does
// not fit (nothing is allocated then).
inline void* MemAllocMulAdd(int a, int b, int add, const char* file, int line)
{
    const int size = CheckedSizeMulAdd(a, b, add);
    return size < 0 ? nullptr : MemAlloc(static_cast<size_t>(size), file, line);
}

#define QZ_ALLOC_MUL_ADD(a, b, add) MemAllocMulAdd((a), (b), (add), __FILE__, __LINE__)
