// The archive LZ codec: round trips over many kinds of input, hand-made token streams with
// the bytes they must give, the encoder's escape choice and token layout, and malformed
// blocks that the checked decoder must refuse without reading or writing outside its
// buffers (every buffer here has its exact size, so AddressSanitizer sees any overrun).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QzArchiveCompress.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A small deterministic generator for test data (xorshift64*).
struct TestRandom {
    uint64_t state;
    explicit TestRandom(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
    }
};

uint32_t Le32(const Bytes& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void PutLe32(Bytes* b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

Bytes Encode(const Bytes& input)
{
    Bytes block(CompressedBlockBound(input.size()));
    const int64_t size = EncodeCompressedBlock(input.data(), input.size(), block.data());
    EXPECT_GE(size, static_cast<int64_t>(kCompressedBlockHeader));
    block.resize(size < 0 ? 0 : static_cast<size_t>(size));
    block.shrink_to_fit();
    return block;
}

// Decodes with the checked decoder into a buffer of exactly `outputSize` bytes.
// Returns the result; the output goes to *out.
int64_t DecodeChecked(const Bytes& block, size_t outputSize, Bytes* out)
{
    out->assign(outputSize, 0xCD);
    out->shrink_to_fit();
    // A separate exact-size copy of the block, so that reading one byte past it is caught.
    std::unique_ptr<unsigned char[]> copy(new unsigned char[block.size() == 0 ? 1 : block.size()]);
    if (!block.empty()) std::memcpy(copy.get(), block.data(), block.size());
    return DecodeCompressedBlockChecked(copy.get(), block.size(), outputSize == 0 ? nullptr : out->data(),
                                        outputSize);
}

// A block from a header and a token stream written by hand.
Bytes MakeBlock(uint32_t decodedSize, unsigned char escape, const Bytes& tokens)
{
    Bytes block(kCompressedBlockHeader);
    PutLe32(&block, 0, decodedSize);
    PutLe32(&block, 4, static_cast<uint32_t>(kCompressedBlockHeader + tokens.size()));
    block[8] = escape;
    block.insert(block.end(), tokens.begin(), tokens.end());
    return block;
}

// ---- Inputs for the round trips -----------------------------------------------------------

Bytes RandomBytes(size_t size, uint64_t seed)
{
    TestRandom random(seed);
    Bytes b(size);
    for (auto& v : b) v = static_cast<unsigned char>(random.Next());
    return b;
}

Bytes Text(size_t size, uint64_t seed)
{
    static const char* const kWords[] = {"the", "ball", "bounces", "off", "a", "bar", "and", "stars",
                                         "spin", "score", "Zorbling", "pause", "frame", "window", "of"};
    TestRandom random(seed);
    std::string s;
    while (s.size() < size) {
        s += kWords[random.Next() % (sizeof(kWords) / sizeof(kWords[0]))];
        s += random.Next() % 9 == 0 ? ".\n" : " ";
    }
    s.resize(size);
    return Bytes(s.begin(), s.end());
}

// 32-bit pixels: a gradient with flat blocks, the kind of picture archives hold.
Bytes Picture(size_t size, uint64_t seed)
{
    TestRandom random(seed);
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) {
        const size_t pixel = i / 4, x = pixel % 256, y = pixel / 256;
        const bool flat = ((x / 32) + (y / 32)) % 3 == 0;
        const unsigned channel = i % 4;
        b[i] = channel == 3 ? 255 : flat ? static_cast<unsigned char>(40 * channel)
                                         : static_cast<unsigned char>(x + y * channel + (random.Next() % 3));
    }
    return b;
}

Bytes Run(size_t size, unsigned char value) { return Bytes(size, value); }

Bytes EveryValueWithRareOne()
{
    // Every byte value occurs; 0x42 least often, so it is the escape byte and still appears
    // as a literal (and inside matches).
    Bytes b;
    for (int round = 0; round < 3; ++round) {
        for (int v = 0; v < 256; ++v) {
            if (v != 0x42 || round == 0) b.push_back(static_cast<unsigned char>(v));
        }
    }
    for (int i = 0; i < 40; ++i) b.push_back(b[i * 7 % b.size()]);
    return b;
}

Bytes RepeatedRandom(size_t blockSize, size_t copies, uint64_t seed)
{
    const Bytes part = RandomBytes(blockSize, seed);
    Bytes b;
    for (size_t i = 0; i < copies; ++i) b.insert(b.end(), part.begin(), part.end());
    return b;
}

struct RoundTripCase {
    const char* name;
    Bytes (*make)();
    // The block must be at most this fraction of the input (1 or more: no expectation
    // beyond the bound).
    double maxRatio;
};

const RoundTripCase kRoundTrips[] = {
    {"empty", [] { return Bytes(); }, 100},
    {"one_byte", [] { return Bytes{0x7F}; }, 100},
    {"one_escape_candidate", [] { return Bytes{0xFF}; }, 100},
    {"three_bytes", [] { return Bytes{1, 2, 3}; }, 100},
    {"four_equal", [] { return Run(4, 9); }, 100},
    {"all_256_values", [] {
         Bytes b(256);
         for (int i = 0; i < 256; ++i) b[i] = static_cast<unsigned char>(i);
         return b;
     }, 100},
    {"all_values_twice", [] {
         Bytes b(512);
         for (int i = 0; i < 512; ++i) b[i] = static_cast<unsigned char>(i);
         return b;
     }, 0.9},
    {"escape_as_literal", EveryValueWithRareOne, 1.0},
    {"run_of_zero_100k", [] { return Run(100000, 0); }, 0.01},
    {"run_of_max_match", [] { return Run(8196, 0xAB); }, 0.01},
    {"run_of_max_match_plus", [] { return Run(8195 * 3 + 5, 0x11); }, 0.01},
    {"two_byte_pattern", [] {
         Bytes b(20000);
         for (size_t i = 0; i < b.size(); ++i) b[i] = i % 2 ? 0x00 : 0xFF;
         return b;
     }, 0.01},
    {"period_7", [] {
         Bytes b(10007);
         for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i % 7 * 31);
         return b;
     }, 0.02},
    {"text_small", [] { return Text(3000, 1); }, 0.6},
    {"text_large", [] { return Text(400000, 2); }, 0.5},
    {"picture", [] { return Picture(256 * 256 * 4, 3); }, 0.8},
    {"random_1k", [] { return RandomBytes(1000, 4); }, 100},
    {"random_200k", [] { return RandomBytes(200000, 5); }, 100},
    {"budget_edge_below", [] { return Text(102399, 6); }, 0.5},
    {"budget_edge_at", [] { return Text(102400, 7); }, 0.5},
    {"three_mb_below", [] { return Picture(3 * 1024 * 1024 - 1, 8); }, 0.8},
    {"three_mb_at", [] { return Picture(3 * 1024 * 1024, 9); }, 0.8},
    {"far_repeat_two_byte_distance", [] { return RepeatedRandom(40000, 3, 10); }, 0.4},
    {"far_repeat_three_byte_distance", [] { return RepeatedRandom(70000, 2, 11); }, 0.6},
    {"far_repeat_window_edge", [] { return RepeatedRandom(1000000, 2, 12); }, 0.6},
    {"mixed_runs_and_noise", [] {
         Bytes b = RandomBytes(5000, 13);
         Bytes run = Run(3000, 0);
         b.insert(b.end(), run.begin(), run.end());
         Bytes noise = RandomBytes(5000, 14);
         b.insert(b.end(), noise.begin(), noise.end());
         b.insert(b.end(), b.begin(), b.begin() + 6000);
         return b;
     }, 0.8},
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class ArchiveCompressRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ArchiveCompressRoundTrip, DecodesToTheInput)
{
    const Bytes input = GetParam().make();
    const Bytes block = Encode(input);
    ASSERT_GE(block.size(), kCompressedBlockHeader);
    EXPECT_LE(block.size(), CompressedBlockBound(input.size()));
    EXPECT_EQ(Le32(block, 0), input.size());
    EXPECT_EQ(Le32(block, 4), block.size());
    if (GetParam().maxRatio < 1.0) {
        EXPECT_LE(static_cast<double>(block.size()), GetParam().maxRatio * input.size())
            << "block " << block.size() << " for " << input.size() << " bytes";
    }

    Bytes out;
    ASSERT_EQ(DecodeChecked(block, input.size(), &out), static_cast<int64_t>(input.size()));
    EXPECT_TRUE(out == input);

    // The trusted decoder gives the same, and both report the size without an output.
    Bytes trusted(input.size() + 1, 0);
    EXPECT_EQ(DecodeCompressedBlock(block.data(), trusted.data()), static_cast<int64_t>(input.size()));
    EXPECT_TRUE(std::equal(input.begin(), input.end(), trusted.begin()));
    EXPECT_EQ(DecodeCompressedBlock(block.data(), nullptr), static_cast<int64_t>(input.size()));
    EXPECT_EQ(DecodeCompressedBlockChecked(block.data(), block.size(), nullptr, 0),
              static_cast<int64_t>(input.size()));

    // A larger output buffer is fine; its bytes past the decoded size stay untouched.
    Bytes roomy(input.size() + 64, 0x5A);
    ASSERT_EQ(DecodeCompressedBlockChecked(block.data(), block.size(), roomy.data(), roomy.size()),
              static_cast<int64_t>(input.size()));
    EXPECT_TRUE(std::equal(input.begin(), input.end(), roomy.begin()));
    for (size_t i = input.size(); i < roomy.size(); ++i) ASSERT_EQ(roomy[i], 0x5A) << i;
}

INSTANTIATE_TEST_SUITE_P(Inputs, ArchiveCompressRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

// ---- Hand-made token streams ----------------------------------------------------------------

Bytes Repeat(const std::string& pattern, size_t size)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>(pattern[i % pattern.size()]);
    return b;
}

Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Ascending(size_t size)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>(i);
    return b;
}

// Literal bytes that avoid the value 0xFF.
Bytes Literals(size_t size, unsigned mod)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<unsigned char>((i * 7 + i / 250) % mod);
    return b;
}

struct TokenCase {
    const char* name;
    unsigned char escape;
    Bytes tokens;
    Bytes expected;
};

std::vector<TokenCase> TokenCases()
{
    std::vector<TokenCase> cases;
    // Distance 1, length 10: code (10 - 4) << 3 = 0x30, distance field 0.
    cases.push_back({"distance_1_length_10", 0xFF, {'Q', 0xFF, 0x30, 0x00}, Bytes(11, 'Q')});
    // The escape byte twice is one escape byte.
    cases.push_back({"escape_twice", 'A', {'x', 'A', 'A', 'y'}, {'x', 'A', 'y'}});
    cases.push_back({"escape_twice_only", 0x00, {0x00, 0x00, 0x00, 0x00}, {0x00, 0x00}});
    // Length 100: field 96 = 3 << 5; code 0 << 3 | 4 (extended), extension byte 3, distance 3.
    cases.push_back({"extended_length", 0xFF, {'a', 'b', 'c', 0xFF, 0x04, 0x03, 0x02}, Repeat("abc", 103)});
    // The longest match: field 8191 = 31 | 255 << 5; code 31 << 3 | 4 = 0xFC, extension 0xFF.
    // Above the escape 0x01 it is written as 0xFD.
    cases.push_back({"longest_match", 0x01, {'z', 0x01, 0xFD, 0xFF, 0x00}, Bytes(8196, 'z')});
    // Length 35 is the last without the extension: code 31 << 3 = 0xF8.
    cases.push_back({"length_35", 0xFF, {'m', 'n', 0xFF, 0xF8, 0x01}, Repeat("mn", 37)});
    // Length 36 with the extension byte: field 32 = 1 << 5, code 4, extension 1.
    cases.push_back({"length_36", 0xFF, {'m', 'n', 0xFF, 0x04, 0x01, 0x01}, Repeat("mn", 38)});
    {
        // A 2-byte distance: 300 literals, then 20 bytes from 300 back (field 299 = 0x012B).
        const Bytes lit = Literals(300, 250);
        Bytes tokens = Concat(lit, {0xFF, 16 << 3 | 1, 0x2B, 0x01});
        cases.push_back({"distance_two_bytes", 0xFF, tokens, Concat(lit, Bytes(lit.begin(), lit.begin() + 20))});
    }
    {
        // A 3-byte distance: 70000 literals, then 8 bytes from 70000 back (field 69999 =
        // 0x01116F).
        const Bytes lit = Literals(70000, 250);
        Bytes tokens = Concat(lit, {0xFF, 4 << 3 | 2, 0x6F, 0x11, 0x01});
        cases.push_back({"distance_three_bytes", 0xFF, tokens, Concat(lit, Bytes(lit.begin(), lit.begin() + 8))});
    }
    {
        // Distance 256 is the last with a 1-byte field (255), 257 the first with two.
        const Bytes lit = Literals(257, 250);
        cases.push_back({"distance_256", 0xFF, Concat(lit, {0xFF, 0x00, 0xFF}),
                         Concat(lit, Bytes(lit.begin() + 1, lit.begin() + 5))});
        cases.push_back({"distance_257", 0xFF, Concat(lit, {0xFF, 0x01, 0x00, 0x01}),
                         Concat(lit, Bytes(lit.begin(), lit.begin() + 4))});
    }
    // A code byte above the escape is written one higher: escape 0x20, code 0x30 -> 0x31.
    cases.push_back({"code_above_escape", 0x20, {'k', 0x20, 0x31, 0x00}, Bytes(11, 'k')});
    // A code equal to the escape is also raised: escape 0x30, code 0x30 -> 0x31.
    cases.push_back({"code_equal_to_escape", 0x30, {'k', 0x30, 0x31, 0x00}, Bytes(11, 'k')});
    // A code below the escape stays: escape 0x31, code 0x30.
    cases.push_back({"code_below_escape", 0x31, {'k', 0x31, 0x30, 0x00}, Bytes(11, 'k')});
    // The highest code, 31 << 3 | 4 | 2 = 0xFE, raised to 0xFF: length 35 + 32 = 67 at a
    // distance of 3 bytes' field (2 back: field 1).
    cases.push_back({"highest_code_raised", 0x00, {'u', 'v', 0x00, 0xFF, 0x01, 0x01, 0x00, 0x00},
                     Repeat("uv", 69)});
    // Overlap with distance 5 and length 12 repeats the last five bytes.
    cases.push_back({"overlap_distance_5", 0xFF, {'1', '2', '3', '4', '5', 0xFF, 8 << 3, 0x04}, Repeat("12345", 17)});
    // Long matches far from both ends: just apart (distance = length) and overlapping by one
    // byte (distance = length - 1), which repeats the last 99 bytes.
    for (size_t distance : {100, 99}) {
        const Bytes lit = Literals(200, 250);
        // Length 100: field 96 = 3 << 5, code 4, extension 3.
        Bytes tokens = Concat(Concat(lit, {0xFF, 0x04, 0x03, static_cast<unsigned char>(distance - 1)}), lit);
        Bytes expected = lit;
        for (int k = 0; k < 100; ++k) expected.push_back(expected[expected.size() - distance]);
        expected = Concat(expected, lit);
        cases.push_back({distance == 100 ? "long_match_apart" : "long_match_overlapping", 0xFF, tokens, expected});
    }
    // A long stream of short matches and literals, far from both ends (the fast loop).
    {
        Bytes tokens, expected;
        for (int i = 0; i < 2000; ++i) {
            const unsigned char lit = static_cast<unsigned char>('a' + i % 26);
            tokens.push_back(lit);
            expected.push_back(lit);
            const size_t length = 4 + i % 29;
            const size_t distance = 1 + i % std::min<size_t>(expected.size(), 40);
            tokens.push_back(0xFF);
            tokens.push_back(static_cast<unsigned char>((length - 4) << 3));
            tokens.push_back(static_cast<unsigned char>(distance - 1));
            for (size_t k = 0; k < length; ++k) expected.push_back(expected[expected.size() - distance]);
        }
        cases.push_back({"many_short_matches", 0xFF, tokens, expected});
    }
    return cases;
}

TEST(ArchiveCompressTokens, HandMadeStreamsGiveTheirBytes)
{
    for (const TokenCase& c : TokenCases()) {
        SCOPED_TRACE(c.name);
        const Bytes block = MakeBlock(static_cast<uint32_t>(c.expected.size()), c.escape, c.tokens);
        Bytes out;
        ASSERT_EQ(DecodeChecked(block, c.expected.size(), &out), static_cast<int64_t>(c.expected.size()));
        EXPECT_TRUE(out == c.expected);
        Bytes trusted(c.expected.size());
        EXPECT_EQ(DecodeCompressedBlock(block.data(), trusted.data()), static_cast<int64_t>(c.expected.size()));
        EXPECT_TRUE(trusted == c.expected);
    }
}

// ---- The encoder's choices ------------------------------------------------------------------

TEST(ArchiveCompressEncoder, EscapeIsTheRarestValueHighestAmongEquals)
{
    struct Case {
        const char* name;
        Bytes input;
        unsigned char escape;
    };
    Bytes allButTwo;
    for (int v = 0; v < 256; ++v) {
        if (v != 0x10 && v != 0x20) allButTwo.push_back(static_cast<unsigned char>(v));
    }
    Bytes everyValueTwice;
    for (int r = 0; r < 2; ++r) {
        for (int v = 0; v < 256; ++v) everyValueTwice.push_back(static_cast<unsigned char>(v));
    }
    Bytes oneRare = everyValueTwice;
    oneRare.erase(oneRare.begin() + 0x7A);  // 0x7A now occurs once
    Bytes twoRare = oneRare;
    twoRare.erase(twoRare.begin() + 0x30);  // 0x30 once as well: the higher, 0x7A, wins
    const Case cases[] = {
        {"empty", {}, 0xFF},
        {"only_ff", Bytes(10, 0xFF), 0xFE},
        {"two_missing", allButTwo, 0x20},
        {"all_equal", everyValueTwice, 0xFF},
        {"one_rare", oneRare, 0x7A},
        {"two_rare", twoRare, 0x7A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes block = Encode(c.input);
        ASSERT_GE(block.size(), kCompressedBlockHeader);
        EXPECT_EQ(block[8], c.escape);
    }
}

TEST(ArchiveCompressEncoder, WritesTheTokenLayout)
{
    struct Case {
        const char* name;
        Bytes input;
        Bytes tokens;  // expected stream after the header
    };
    const Case cases[] = {
        // Four literals, then eight bytes from four back: escape 0xFF, code 4 << 3, field 3.
        {"short_match", Repeat("abcd", 12), {'a', 'b', 'c', 'd', 0xFF, 0x20, 0x03}},
        // One literal, then 39 bytes at distance 1: field 35 = 3 | 1 << 5, code 3 << 3 | 4.
        {"extended", Bytes(40, 'r'), {'r', 0xFF, 0x1C, 0x01, 0x00}},
        // Every value once: all are equally rare, so 0xFF is the escape and, as the last
        // literal, is written twice.
        {"escape_literal", Ascending(256), Concat(Ascending(255), {0xFF, 0xFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes block = Encode(c.input);
        ASSERT_GE(block.size(), kCompressedBlockHeader);
        EXPECT_EQ(Bytes(block.begin() + kCompressedBlockHeader, block.end()), c.tokens);
    }
}

TEST(ArchiveCompressEncoder, RaisesCodesAtOrAboveTheEscape)
{
    // Every byte value but 0x05 occurs twice, so 0x05 is the escape; the match code 4 << 3 =
    // 0x20 is above it and is written as 0x21.
    Bytes input;
    for (int r = 0; r < 2; ++r) {
        for (int v = 0; v < 256; ++v) {
            if (v != 0x05) input.push_back(static_cast<unsigned char>(v));
        }
    }
    const Bytes tail = Repeat("wxyz", 12);
    input.insert(input.end(), tail.begin(), tail.end());
    const Bytes block = Encode(input);
    ASSERT_EQ(block[8], 0x05);
    // The second round of 255 values is one match of 255 at distance 255 (field 254): code
    // (251 & 31) << 3 | 4 = 0xDC raised to 0xDD, extension 251 >> 5 = 7.
    const Bytes expected = {0x05, 0xDD, 0x07, 0xFE};
    ASSERT_GE(block.size(), kCompressedBlockHeader + 255 + expected.size());
    EXPECT_EQ(Bytes(block.begin() + kCompressedBlockHeader + 255, block.begin() + kCompressedBlockHeader + 255 + 4),
              expected);
    Bytes out;
    ASSERT_EQ(DecodeChecked(block, input.size(), &out), static_cast<int64_t>(input.size()));
    EXPECT_TRUE(out == input);
}

TEST(ArchiveCompressEncoder, PrefersTheGreatestSaving)
{
    // `far` is 40 random bytes, then come 300 filler bytes, its first 8 bytes again (a near
    // copy), and all 40 again. For the last 40 the near candidate (8 bytes at distance 8: a
    // 3-byte token, saving 5) loses to the far one (40 bytes at distance 348: a 5-byte token,
    // saving 35).
    const Bytes far = RandomBytes(40, 77);
    Bytes input = far;
    const Bytes filler = Literals(300, 200);
    input.insert(input.end(), filler.begin(), filler.end());
    input.insert(input.end(), far.begin(), far.begin() + 8);
    input.insert(input.end(), far.begin(), far.end());
    const Bytes block = Encode(input);
    Bytes out;
    ASSERT_EQ(DecodeChecked(block, input.size(), &out), static_cast<int64_t>(input.size()));
    ASSERT_TRUE(out == input);
    // The last token is a 40-byte match at distance 348 (8 + 300 + 40): escape, code
    // (36 & 31) << 3 | 4 | 1 = 0x25 (raised when at or above the escape), extension 1,
    // field 347 = 0x015B.
    const unsigned char escape = block[8];
    unsigned char code = 0x25;
    if (code >= escape) code += 1;
    const Bytes expected = {escape, code, 0x01, 0x5B, 0x01};
    ASSERT_GE(block.size(), expected.size());
    EXPECT_EQ(Bytes(block.end() - 5, block.end()), expected);
}

// ---- Malformed blocks -------------------------------------------------------------------------

struct BadCase {
    const char* name;
    Bytes block;
    size_t outputSize;
};

std::vector<BadCase> BadCases()
{
    std::vector<BadCase> cases;
    const Bytes good = MakeBlock(11, 0xFF, {'Q', 0xFF, 0x30, 0x00});
    cases.push_back({"shorter_than_header", Bytes(good.begin(), good.begin() + 8), 11});
    cases.push_back({"empty_buffer", Bytes(), 11});
    {
        Bytes b = good;
        PutLe32(&b, 4, static_cast<uint32_t>(b.size() + 1));  // says one byte more than there is
        cases.push_back({"block_size_beyond_buffer", b, 11});
        PutLe32(&b, 4, 8);
        cases.push_back({"block_size_below_header", b, 11});
    }
    cases.push_back({"decoded_size_beyond_output", good, 10});
    cases.push_back({"cut_after_escape", MakeBlock(1, 0xFF, {'Q', 0xFF}), 1});
    cases.push_back({"cut_after_code", MakeBlock(11, 0xFF, {'Q', 0xFF, 0x30}), 11});
    cases.push_back({"cut_before_extension", MakeBlock(103, 0xFF, {'a', 'b', 'c', 0xFF, 0x04}), 103});
    cases.push_back({"cut_in_two_byte_distance", MakeBlock(30, 0xFF, {'a', 'b', 'c', 0xFF, 0x01, 0x02}), 30});
    cases.push_back({"cut_in_three_byte_distance", MakeBlock(30, 0xFF, {'a', 'b', 'c', 0xFF, 0x02, 0x02, 0x00}), 30});
    cases.push_back({"match_at_start", MakeBlock(10, 0xFF, {0xFF, 0x30, 0x00}), 10});
    cases.push_back({"match_before_start", MakeBlock(20, 0xFF, {'a', 'b', 'c', 'd', 0xFF, 0x30, 0x04}), 20});
    cases.push_back({"match_far_before_start",
                     MakeBlock(20, 0xFF, {'a', 'b', 'c', 'd', 0xFF, 0x32, 0xFF, 0xFF, 0xFF}), 20});
    cases.push_back({"literal_beyond_decoded_size", MakeBlock(2, 0xFF, {'a', 'b', 'c'}), 3});
    cases.push_back({"escape_literal_beyond_decoded_size", MakeBlock(1, 0xFF, {'a', 0xFF, 0xFF}), 2});
    cases.push_back({"match_beyond_decoded_size", MakeBlock(10, 0xFF, {'Q', 0xFF, 0x30, 0x00}), 11});
    cases.push_back({"output_short_at_end", MakeBlock(12, 0xFF, {'Q', 0xFF, 0x30, 0x00}), 12});
    cases.push_back({"input_left_over", MakeBlock(11, 0xFF, {'Q', 0xFF, 0x30, 0x00, 'Q'}), 11});
    cases.push_back({"distance_width_3", MakeBlock(14, 0xFF, {'a', 'b', 'c', 'd', 0xFF, 0x33, 0x00, 0x00, 0x00, 0x00}), 14});
    // The same faults far from both ends, where the fast loop runs.
    {
        const Bytes lit = Literals(5000, 250);
        // Length 10 from 0x800000 back, after only 5000 bytes.
        Bytes tokens = Concat(Concat(lit, {0xFF, 0x32, 0xFF, 0xFF, 0x7F}), lit);
        cases.push_back({"fast_match_before_start", MakeBlock(10010, 0xFF, tokens), 10010});
        Bytes tokens3 = Concat(lit, {0xFF, 0x33, 0x00, 0x00, 0x00, 0x00});
        tokens3 = Concat(tokens3, lit);
        cases.push_back({"fast_distance_width_3", MakeBlock(10010, 0xFF, tokens3), 10010});
        // A long match that would run past the decoded size.
        Bytes tokensLong = Concat(lit, {0xFF, 0xFC, 0xFF, 0x00});
        tokensLong = Concat(tokensLong, lit);
        cases.push_back({"fast_match_beyond_decoded_size", MakeBlock(8000, 0xFF, tokensLong), 8000});
        cases.push_back({"fast_literals_beyond_decoded_size", MakeBlock(4000, 0xFF, Concat(lit, lit)), 4000});
    }
    return cases;
}

TEST(ArchiveCompressMalformed, CheckedDecoderRefusesCleanly)
{
    for (const BadCase& c : BadCases()) {
        SCOPED_TRACE(c.name);
        Bytes out;
        EXPECT_EQ(DecodeChecked(c.block, c.outputSize, &out), -1);
    }
}

TEST(ArchiveCompressMalformed, EveryCutOfAGoodBlockIsRefused)
{
    const Bytes input = Concat(Text(3000, 21), RandomBytes(500, 22));
    const Bytes block = Encode(input);
    Bytes out;
    for (size_t cut = 0; cut < block.size(); ++cut) {
        SCOPED_TRACE(cut);
        Bytes shorter(block.begin(), block.begin() + cut);
        // As handed over: the header says more than the buffer holds.
        ASSERT_EQ(DecodeChecked(shorter, input.size(), &out), -1);
        // Header corrected to the cut: the tokens end before the output is full.
        if (cut >= kCompressedBlockHeader) {
            PutLe32(&shorter, 4, static_cast<uint32_t>(cut));
            ASSERT_EQ(DecodeChecked(shorter, input.size(), &out), -1);
        }
    }
}

TEST(ArchiveCompressMalformed, DamagedBlocksNeverEscapeTheirBuffers)
{
    // Random damage to good blocks: each decode either refuses or gives exactly the decoded
    // size; the exact-size buffers let AddressSanitizer catch any stray access.
    const Bytes inputs[] = {Text(20000, 31), Picture(16384, 32), RepeatedRandom(300, 20, 33)};
    TestRandom random(34);
    int decoded = 0, refused = 0;
    for (const Bytes& input : inputs) {
        const Bytes block = Encode(input);
        for (int round = 0; round < 300; ++round) {
            Bytes damaged = block;
            const int flips = 1 + random.Next() % 4;
            for (int f = 0; f < flips; ++f) {
                const size_t at = kCompressedBlockHeader + random.Next() % (damaged.size() - kCompressedBlockHeader);
                damaged[at] = static_cast<unsigned char>(random.Next());
            }
            Bytes out;
            const int64_t result = DecodeChecked(damaged, input.size(), &out);
            ASSERT_TRUE(result == -1 || result == static_cast<int64_t>(input.size())) << result;
            (result == -1 ? refused : decoded) += 1;
        }
    }
    EXPECT_GT(refused, 0);
}

TEST(ArchiveCompressMalformed, NullOutputChecksOnlyTheHeader)
{
    const Bytes good = MakeBlock(11, 0xFF, {'Q', 0xFF, 0x30, 0x00});
    EXPECT_EQ(DecodeCompressedBlockChecked(good.data(), good.size(), nullptr, 0), 11);
    EXPECT_EQ(DecodeCompressedBlockChecked(good.data(), good.size() - 1, nullptr, 0), -1);
    EXPECT_EQ(DecodeCompressedBlockChecked(good.data(), 8, nullptr, 0), -1);
    EXPECT_EQ(DecodeCompressedBlockChecked(nullptr, 100, nullptr, 0), -1);
}

}  // namespace
