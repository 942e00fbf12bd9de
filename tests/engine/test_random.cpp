// The random generator: MT19937 with the 1998 seeding, the unseeded first draw, the block
// boundary and RandomUpTo's mapping.
//
// The reference words were computed outside this code base by a separate implementation of
// the 1998 seeding (state word = (s & 0xFFFF0000) | ((69069 s + 1) >> 16), two steps of
// s <- 69069 s + 1 per word) followed by the standard MT19937 twist and tempering.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "QzLib.h"
#include "QzRandom.h"
#include "QzTestSupport.h"
#include "System/QzpClock.h"

namespace {

std::vector<uint32_t> Words(int count)
{
    std::vector<uint32_t> words;
    for (int i = 0; i < count; ++i) words.push_back(static_cast<uint32_t>(NextRandomWord()));
    return words;
}

struct SeedRow {
    int seed;
    uint32_t first[5];
    uint32_t word624, word625, word626;  // 1-based: the last of the first block, then the next two
};

const SeedRow kSeedRows[] = {
    {4357, {2867219139u, 1585203162u, 3113124129u, 2953900839u, 2463794868u}, 589403970u, 1044672925u, 1965277612u},
    {1, {3556162021u, 4012392791u, 221657543u, 586320575u, 3355844478u}, 2524562135u, 2383753642u, 3261372956u},
    {0, {477480905u, 3667282373u, 2229421029u, 2807835183u, 2861012660u}, 899856095u, 1355199074u, 835156042u},
    {-1, {1255396560u, 1275255859u, 2016717621u, 2624248258u, 2399519616u}, 2964406229u, 4183942541u, 1672847861u},
    {0x12345678, {2023340405u, 3170930224u, 36199578u, 3208921614u, 721608690u}, 670042664u, 2547683087u, 811311167u},
};

}  // namespace

TEST(Random, TheUnseededFirstDrawIsTheFirstWordOfTheSecondBlockOfSeed4357)
{
    // Not seeded by anyone in this process: the first draw seeds with 4357 and twists once
    // more, so it hands out word 625 of that sequence.
    EXPECT_EQ(static_cast<uint32_t>(NextRandomWord()), 1044672925u);
    EXPECT_EQ(static_cast<uint32_t>(NextRandomWord()), 1965277612u);
}

TEST(Random, SeedsReproduceThe1998ReferenceSequence)
{
    for (const SeedRow& row : kSeedRows) {
        EXPECT_EQ(SeedRandom(row.seed), 0);
        std::vector<uint32_t> words = Words(626);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(words[i], row.first[i]) << "seed " << row.seed << " word " << i + 1;
        // The 625th draw starts a new block and continues the sequence.
        EXPECT_EQ(words[623], row.word624) << "seed " << row.seed;
        EXPECT_EQ(words[624], row.word625) << "seed " << row.seed;
        EXPECT_EQ(words[625], row.word626) << "seed " << row.seed;
    }
}

TEST(Random, ReseedingRestartsTheSequence)
{
    SeedRandom(42);
    std::vector<uint32_t> first = Words(700);
    SeedRandom(7);
    Words(3);
    SeedRandom(42);
    EXPECT_EQ(Words(700), first);
    // The second block does not repeat the first.
    EXPECT_NE(std::vector<uint32_t>(first.begin(), first.begin() + 50),
              std::vector<uint32_t>(first.begin() + 624, first.begin() + 674));
}

TEST(Random, BothTwistsGiveTheSameState)
{
    uint32_t wordByWord[kRandomStateWords + 1];
    uint32_t twoAtATime[kRandomStateWords + 1];
    uint32_t x = 0x9E3779B9u;
    for (int i = 0; i <= kRandomStateWords; ++i) {
        x = x * 1664525u + 1013904223u;
        wordByWord[i] = twoAtATime[i] = x;
    }
    for (int round = 0; round < 3; ++round) {
        RandomTwistWordByWord(wordByWord);
        RandomTwistTwoAtATime(twoAtATime);
        for (int i = 0; i < kRandomStateWords; ++i) {
            ASSERT_EQ(wordByWord[i], twoAtATime[i]) << "round " << round << " word " << i;
        }
    }
}

TEST(Random, RandomUpToMapsTheWordByThe64BitProduct)
{
    struct Row {
        int n;
        std::vector<int> expected;  // the first twelve draws after SeedRandom(42)
    };
    const Row rows[] = {
        {640, {623, 91, 621, 465, 242, 90, 180, 410, 208, 115, 400, 148}},
        {400, {390, 57, 388, 291, 151, 56, 112, 257, 130, 72, 250, 92}},
        {-5, {-4, -1, -4, -3, -2, -1, -2, -3, -2, -1, -3, -1}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // The whole non-negative range: half the word.
        {INT_MAX,
         {2089772212, 307618062, 2082645414, 1559826172, 811931735, 302640286, 604763456, 1376779878, 699360560,
          388152947, 1341424550, 497801734}},
    };
    for (const Row& row : rows) {
        SeedRandom(42);
        std::vector<int> drawn;
        for (int i = 0; i < 12; ++i) drawn.push_back(RandomUpTo(row.n));
        EXPECT_EQ(drawn, row.expected) << "n = " << row.n;
    }
}

TEST(Random, RandomUpTo640CanReturn640)
{
    // With seed 51 the thirteenth word is 4293167963, which maps to the top value.
    SeedRandom(51);
    for (int i = 0; i < 12; ++i) EXPECT_LT(RandomUpTo(640), 640);
    EXPECT_EQ(RandomUpTo(640), 640);
}

TEST(Random, RandomUpToStaysInItsRange)
{
    SeedRandom(2024);
    for (int i = 0; i < 5000; ++i) {
        int v = RandomUpTo(640);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 640);
        int w = RandomUpTo(-5);
        ASSERT_GE(w, -4);
        ASSERT_LE(w, 0);
        ASSERT_GE(RandomUpTo(INT_MAX), 0);
        int z = RandomUpTo(INT_MIN);
        ASSERT_GE(z, INT_MIN + 1);
        ASSERT_LE(z, 0);
    }
}

TEST(Random, EngineStartSeedsWithTheMillisecondCounter)
{
    qztest::ScopedTempDir dir;
    const uint32_t before = qzp::timeGetTime() & 0x7FFFFFFFu;
    ASSERT_EQ(EngineInit(), 0);
    const uint32_t after = qzp::timeGetTime() & 0x7FFFFFFFu;
    const std::vector<uint32_t> drawn = Words(3);
    EngineEnd();
    // Some millisecond of the start-up gives exactly this sequence.
    bool found = false;
    for (uint32_t tick = before; tick <= after && !found; ++tick) {
        SeedRandom(static_cast<int>(tick));
        found = Words(3) == drawn;
    }
    EXPECT_TRUE(found);
}
