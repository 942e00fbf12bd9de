// The random generator: MT19937 seeded as in its 1998 reference (Knuth's 69069). Internal
// entry points; SeedRandom and RandomUpTo are in QzLib.h.
#pragma once

#include <cstdint>

constexpr int kRandomStateWords = 624;

// The next 32-bit word of the sequence (as signed); seeds with 4357 when never seeded.
int NextRandomWord();

// One twist of a 625-word state (624 words and the spare), word by word or two words per
// step. Both give the same state; seeding picks the second when the processor has MMX.
void RandomTwistWordByWord(uint32_t* state);
void RandomTwistTwoAtATime(uint32_t* state);
