// The engine's random generator: the Mersenne Twister MT19937 with the seeding of its 1998
// reference implementation. Each twist computes a whole block of 624 tempered outputs, so
// a draw is an array read.
#include "QzRandom.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "QzLib.h"

namespace {

constexpr int kN = kRandomStateWords;
constexpr int kM = 397;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;
constexpr uint32_t kTwist = 0x9908B0DFu;
constexpr uint32_t kDefaultSeed = 4357;

struct RandomGenerator {
    uint32_t state[kN + 1];  // the spare word holds word 0 during a twist
    uint32_t output[kN];     // tempered outputs of the current block
    int32_t nextIndex;       // above kN - 1: the block is used up
    int32_t seeded;
    int32_t twoAtATime;
};

RandomGenerator g_random = {{}, {}, kN + 1, 0, 0};

inline uint32_t TwistWord(uint32_t word, uint32_t successor, uint32_t partner)
{
    const uint32_t y = (word & kUpperMask) | (successor & kLowerMask);
    return partner ^ (y >> 1) ^ ((y & 1u) != 0 ? kTwist : 0u);
}

inline uint32_t Temper(uint32_t y)
{
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

bool ProcessorHasMmx()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
    return (d & (1u << 23)) != 0;
#else
    return false;
#endif
}

void TwistAndTemper()
{
    if (g_random.twoAtATime != 0) {
        RandomTwistTwoAtATime(g_random.state);
    } else {
        RandomTwistWordByWord(g_random.state);
    }
    for (int i = 0; i < kN; ++i) g_random.output[i] = Temper(g_random.state[i]);
    g_random.nextIndex = 0;
}

}  // namespace

void RandomTwistWordByWord(uint32_t* state)
{
    for (int k = 0; k < kN; ++k) {
        state[k] = TwistWord(state[k], state[(k + 1) % kN], state[(k + kM) % kN]);
    }
}

void RandomTwistTwoAtATime(uint32_t* state)
{
    // The two words of a step depend only on words outside the pair, so they could be
    // computed side by side. Word 623's successor is the new word 0, kept in the spare.
    for (int k = 0; k < kN; k += 2) {
        const int partner0 = k + kM < kN ? k + kM : k + kM - kN;
        const int partner1 = partner0 + 1 < kN ? partner0 + 1 : partner0 + 1 - kN;
        const uint32_t first = TwistWord(state[k], state[k + 1], state[partner0]);
        const uint32_t second = TwistWord(state[k + 1], state[k + 2], state[partner1]);
        state[k] = first;
        state[k + 1] = second;
        if (k == 0) state[kN] = state[0];
    }
}

int SeedRandom(int seed)
{
    uint32_t s = static_cast<uint32_t>(seed);
    for (int i = 0; i < kN; ++i) {
        // Two steps of s <- 69069 s + 1 per word: the high halves of both values.
        g_random.state[i] = (s & 0xFFFF0000u) | ((s * 69069u + 1u) >> 16);
        s = s * 475559465u + 69070u;
    }
    g_random.twoAtATime = ProcessorHasMmx() ? 1 : 0;
    g_random.seeded = 1;
    TwistAndTemper();
    return 0;
}

int NextRandomWord()
{
    if (g_random.nextIndex > kN - 1) {
        if (g_random.seeded == 0) SeedRandom(static_cast<int>(kDefaultSeed));
        TwistAndTemper();
    }
    return static_cast<int>(g_random.output[g_random.nextIndex++]);
}

int RandomUpTo(int n)
{
    // floor(r * (n + 1) / 2^32): every value of 0..n about equally likely, no modulo. The
    // count n + 1 is formed in 64 bits so that n = 2147483647 still means 0..n.
    const int64_t count = static_cast<int64_t>(n) + 1;
    const int64_t word = static_cast<int64_t>(static_cast<uint32_t>(NextRandomWord()));
    return static_cast<int>((word * count) >> 32);
}
