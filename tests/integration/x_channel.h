// What the X clients of the real-window tests share: a channel of an X pixel, by its
// visual's mask, as 8 bits.
#pragma once

#include <cstdint>

inline uint32_t XPixelChannel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long max = mask >> shift;
    return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / max);
}
