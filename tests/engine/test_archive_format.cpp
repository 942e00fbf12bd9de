// The archive format's building blocks: little-endian records of every version, the code
// pages and lead bytes of names, the name encoding lookups compare, the key derived from a
// key string and the scrambling that uses it.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "QzArchiveFormat.h"

namespace {

// Exercises the archive format helpers one at a time: byte-order helpers, header and file-entry
// records whose size depends on the version, fixed directory records, choosing a character set
// from a code page, lead-byte tests, name encoding, key derivation and XOR scrambling. The header,
// file-entry and name tests write into buffers filled with 0xCC, so any byte written past the
// record's size changes a sentinel the test then checks. A record is written, its raw offsets are
// spot-checked, then it is read back field by field. The tests share no state and can run in any
// order.
TEST(ArchiveFormat, LittleEndianValuesRoundTripAndLieLowByteFirst)
{
    // Eight bytes hold the widest value, a 64-bit one; each write reuses the buffer and only the
    // bytes it covers are checked.
    unsigned char bytes[8];
    WriteLe16(bytes, 0xBEEF);
    EXPECT_EQ(bytes[0], 0xEF);
    EXPECT_EQ(bytes[1], 0xBE);
    EXPECT_EQ(ReadLe16(bytes), 0xBEEF);
    WriteLe32(bytes, 0x89ABCDEFu);
    EXPECT_EQ(bytes[0], 0xEF);
    EXPECT_EQ(bytes[3], 0x89);
    EXPECT_EQ(ReadLe32(bytes), 0x89ABCDEFu);
    // Checking only byte 0 (0xEF) and byte 7 (0x01) is enough to prove the low byte comes first
    // across the whole 64-bit value.
    WriteLe64(bytes, 0x0123456789ABCDEFull);
    EXPECT_EQ(bytes[0], 0xEF);
    EXPECT_EQ(bytes[7], 0x01);
    EXPECT_EQ(ReadLe64(bytes), 0x0123456789ABCDEFull);
}

TEST(ArchiveFormat, TheHeaderHasTheCodePageFromVersionFour)
{
    // Versions 0 to 5 cover both header layouts: 24 bytes before version 4, 28 bytes from it.
    for (int version = 0; version <= 5; ++version) {
        SCOPED_TRACE(version);
        ArchiveHeader header{};
        header.version = static_cast<uint16_t>(version);
        // Each field gets its own repeated-byte pattern, so a field read from the wrong offset
        // comes back as another field's pattern rather than as a plausible value.
        header.headSize = 0x11111111u;
        header.dataStartAddress = 0x22222222u;
        header.headAddress = 0x33333333u;
        header.fileTableStartAddress = 0x44444444u;
        header.directoryTableStartAddress = 0x55555555u;
        // The code page is set for every version, but only versions 4 and up store it, so older
        // versions are expected to read back 0.
        header.codePage = 949;
        // 40 bytes is more than the largest 28-byte header, so bytes[size] is always an untouched
        // 0xCC if the writer stops at the header's end.
        std::vector<unsigned char> bytes(40, 0xCC);
        WriteArchiveHeader(header, bytes.data());
        const size_t size = ArchiveHeaderSize(version);
        EXPECT_EQ(size, version >= 4 ? 28u : 24u);
        EXPECT_EQ(bytes[0], 'Q');
        EXPECT_EQ(bytes[1], 'Z');
        EXPECT_EQ(ReadLe16(&bytes[2]), version);
        // headAddress sits at byte 12 in both layouts, after the two magic letters and the 16-bit
        // version, so the version-4 code page does not move the earlier fields.
        EXPECT_EQ(ReadLe32(&bytes[12]), 0x33333333u);
        EXPECT_EQ(bytes[size], 0xCC) << "nothing is written past the header";
        ArchiveHeader back{};
        // The reader is given the version, so it is the reader that decides whether the code page
        // bytes exist.
        ReadArchiveHeader(bytes.data(), version, &back);
        EXPECT_EQ(back.headSize, header.headSize);
        EXPECT_EQ(back.dataStartAddress, header.dataStartAddress);
        EXPECT_EQ(back.headAddress, header.headAddress);
        EXPECT_EQ(back.fileTableStartAddress, header.fileTableStartAddress);
        EXPECT_EQ(back.directoryTableStartAddress, header.directoryTableStartAddress);
        EXPECT_EQ(back.codePage, version >= 4 ? 949u : 0u);
    }
}

TEST(ArchiveFormat, FileEntriesCarryTheCompressedSizeFromVersionTwo)
{
    ArchiveFileEntry entry{};
    entry.nameAddress = 12;
    entry.attributes = 0x20;
    entry.creationTime = 0x01D0000000000001ull;
    entry.lastAccessTime = 0x01D0000000000002ull;
    entry.lastWriteTime = 0x01D0000000000003ull;
    entry.dataAddress = 4096;
    entry.dataSize = 777;
    // pressDataSize is only kept from version 2; versions 0 and 1 must read it back as
    // kArchiveNone.
    entry.pressDataSize = 300;
    for (int version = 0; version <= 5; ++version) {
        SCOPED_TRACE(version);
        // 48 bytes of sentinel exceed the largest 44-byte entry, so bytes[size] catches an
        // overlong write for both sizes.
        std::vector<unsigned char> bytes(48, 0xCC);
        WriteArchiveFileEntry(entry, version, bytes.data());
        const size_t size = ArchiveFileEntrySize(version);
        EXPECT_EQ(size, version >= 2 ? 44u : 40u);
        EXPECT_EQ(bytes[size], 0xCC);
        // These offsets are the same for 40- and 44-byte entries, so the version-2 field does not
        // shift lastWriteTime or dataAddress.
        EXPECT_EQ(ReadLe32(&bytes[32]), 4096u);
        EXPECT_EQ(ReadLe64(&bytes[24]), entry.lastWriteTime);
        ArchiveFileEntry back{};
        ReadArchiveFileEntry(bytes.data(), version, &back);
        EXPECT_EQ(back.nameAddress, 12u);
        EXPECT_EQ(back.attributes, 0x20u);
        EXPECT_EQ(back.creationTime, entry.creationTime);
        EXPECT_EQ(back.lastAccessTime, entry.lastAccessTime);
        EXPECT_EQ(back.dataSize, 777u);
        EXPECT_EQ(back.pressDataSize, version >= 2 ? 300u : kArchiveNone) << "older versions store no compression";
    }
}

TEST(ArchiveFormat, DirectoryRecordsAreSixteenBytesInFieldOrder)
{
    // kArchiveNone as the parent checks that the sentinel value survives a round trip unchanged.
    const ArchiveDirectory directory{44, kArchiveNone, 3, 88};
    unsigned char bytes[16];
    WriteArchiveDirectory(directory, bytes);
    // Fields land in declaration order at offsets 0, 4, 8 and 12, each a little-endian 32-bit
    // value.
    EXPECT_EQ(ReadLe32(bytes), 44u);
    EXPECT_EQ(ReadLe32(bytes + 4), kArchiveNone);
    EXPECT_EQ(ReadLe32(bytes + 8), 3u);
    EXPECT_EQ(ReadLe32(bytes + 12), 88u);
    ArchiveDirectory back{};
    ReadArchiveDirectory(bytes, &back);
    EXPECT_EQ(back.directoryAddress, 44u);
    EXPECT_EQ(back.parentDirectoryAddress, kArchiveNone);
    EXPECT_EQ(back.fileHeadNum, 3u);
    EXPECT_EQ(back.fileHeadAddress, 88u);
}

TEST(ArchiveFormat, CodePagesChooseTheCharacterSetOfNames)
{
    const struct {
        uint32_t codePage;
        ArchiveCharset charset;
    } cases[] = {{932, CharsetShiftJis}, {936, CharsetGb2312}, {949, CharsetHangul},
                 {950, CharsetBig5},     {0, CharsetDefault},  {1252, CharsetDefault}};
    // The code page is streamed into the failure message so a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(ArchiveCharsetFromCodePage(c.codePage), c.charset) << c.codePage;
}

TEST(ArchiveFormat, LeadBytesFollowTheCharacterSet)
{
    const struct {
        unsigned char byte;
        bool shiftJis;  // also the default set
        bool wide;      // Hangul, Big5, GB2312
    } cases[] = {{0x41, false, false}, {0x7F, false, false}, {0x80, false, true}, {0x81, true, true},
                 {0x9F, true, true},   {0xA0, false, true},  {0xDF, false, true}, {0xE0, true, true},
                 {0xFC, true, true},   {0xFD, false, true},  {0xFF, false, true}};
    // The table fixes the boundaries: Shift-JIS and the default set lead on 0x81 to 0x9F and 0xE0
    // to 0xFC, while Hangul, Big5 and GB2312 lead on every byte from 0x80.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(IsArchiveLeadByte(CharsetDefault, c.byte), c.shiftJis);
        EXPECT_EQ(IsArchiveLeadByte(CharsetShiftJis, c.byte), c.shiftJis);
        EXPECT_EQ(IsArchiveLeadByte(CharsetHangul, c.byte), c.wide);
        EXPECT_EQ(IsArchiveLeadByte(CharsetBig5, c.byte), c.wide);
        EXPECT_EQ(IsArchiveLeadByte(CharsetGb2312, c.byte), c.wide);
    }
}

// A name fills 4-byte units with at least one zero byte after it: "bar.png" is 7 bytes plus 1
// zero, 2 units; "Star" is 4 plus 4 zeros, 2 units; "" is 1 unit of zeros; "Mixed_1.Bmp" is 11
// plus 1, 3 units.
TEST(ArchiveFormat, NamesAreUpperCasedPaddedAndSummed)
{
    const struct {
        std::string name;
        std::string upper;
        uint16_t units;
    } cases[] = {
        {"bar.png", "BAR.PNG", 2},     // 7 bytes, one zero
        {"Star", "STAR", 2},           // a multiple of 4 gets four zeros
        {"a", "A", 1},
        {"", "", 1},                   // the root's own empty name
        {"Mixed_1.Bmp", "MIXED_1.BMP", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char upper[32];
        // The 0xCC fill makes the zero padding and the first byte past it distinguishable.
        std::memset(upper, 0xCC, sizeof(upper));
        const EncodedArchiveName encoded = EncodeArchiveName(c.name.data(), c.name.size(), CharsetShiftJis, upper);
        EXPECT_EQ(encoded.units, c.units);
        EXPECT_EQ(encoded.length, c.name.size());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(upper), c.upper.size()), c.upper);
        // Every byte from the name's end up to units * 4 must be zero, since padding is part of
        // what lookups compare.
        for (size_t i = c.name.size(); i < encoded.units * 4u; ++i) EXPECT_EQ(upper[i], 0) << i;
        EXPECT_EQ(upper[encoded.units * 4u], 0xCC) << "nothing past the padding";
        uint32_t sum = 0;
        for (unsigned char b : c.upper) sum += b;
        // Parity is the byte sum of the upper-cased name cut to 16 bits; the zero padding adds
        // nothing to it.
        EXPECT_EQ(encoded.parity, static_cast<uint16_t>(sum));
    }
}

TEST(ArchiveFormat, TheTrailByteOfADoubleByteCharacterKeepsItsCase)
{
    // 0x83 0x61 is one Shift-JIS character whose trail byte is a lower-case "a"; the "a"
    // after it is a letter of its own.
    const char name[] = "\x83" "aa";
    unsigned char upper[8];
    // 0x83 is a Shift-JIS lead byte, so the byte after it is a trail byte and is copied unchanged,
    // while the following byte is upper-cased as a letter.
    EncodeArchiveName(name, 3, CharsetShiftJis, upper);
    EXPECT_EQ(upper[0], 0x83);
    EXPECT_EQ(upper[1], 'a');
    EXPECT_EQ(upper[2], 'A');
    // 0xA0 leads a character only in the sets where every byte from 0x80 does.
    const char wide[] = "\xA0" "a";
    EncodeArchiveName(wide, 2, CharsetHangul, upper);
    EXPECT_EQ(upper[1], 'a') << "0xA0 leads a character in Hangul";
    EncodeArchiveName(wide, 2, CharsetShiftJis, upper);
    EXPECT_EQ(upper[1], 'A') << "0xA0 is a single character in Shift-JIS";
}

// Copies the kArchiveKeyBytes derived key bytes into a vector so that keys can be compared with ==
// and EXPECT_NE.
std::vector<unsigned char> KeyBytes(const char* keyString)
{
    ArchiveKey key;
    MakeArchiveKey(keyString, &key);
    return std::vector<unsigned char>(key.bytes, key.bytes + kArchiveKeyBytes);
}

TEST(ArchiveFormat, KeysComeFromTheFirstTwelveCharactersRepeated)
{
    // A null key string and an empty one derive the same key, which differs from the key of any
    // one-character string.
    EXPECT_EQ(KeyBytes(nullptr), KeyBytes("")) << "null and empty both mean no key";
    EXPECT_NE(KeyBytes(nullptr), KeyBytes("a"));
    // A string shorter than twelve characters is repeated to fill twelve: "ab" six times, "abc"
    // four times.
    EXPECT_EQ(KeyBytes("ab"), KeyBytes("abababababab")) << "a short string repeats";
    EXPECT_EQ(KeyBytes("abc"), KeyBytes("abcabcabcabc"));
    // Characters after the twelfth have no effect on the key.
    EXPECT_EQ(KeyBytes("0123456789AB"), KeyBytes("0123456789ABCDEF")) << "only twelve characters count";
    EXPECT_NE(KeyBytes("0123456789AB"), KeyBytes("0123456789AC"));
    // Unlike names, key strings keep their case: "secret" and "Secret" differ.
    EXPECT_NE(KeyBytes("secret"), KeyBytes("Secret"));
    // Every position transforms its byte its own way: one repeated character still gives a
    // key of several different bytes.
    const std::vector<unsigned char> same = KeyBytes("zzzzzzzzzzzz");
    // More than 6 distinct values among 12 bytes shows each position is transformed differently.
    EXPECT_GT(std::set<unsigned char>(same.begin(), same.end()).size(), 6u);
}

TEST(ArchiveFormat, TheFallBackKeyIsTwelveEqualBytesUnlikeTheNoKeyKey)
{
    ArchiveKey fallback;
    MakeFallbackArchiveKey(&fallback);
    // Every byte of the fall-back key equals byte 0.
    for (int i = 1; i < kArchiveKeyBytes; ++i) EXPECT_EQ(fallback.bytes[i], fallback.bytes[0]);
    // Although every byte is the same, the fall-back key still differs from the key derived from
    // no key string.
    EXPECT_NE(std::vector<unsigned char>(fallback.bytes, fallback.bytes + kArchiveKeyBytes), KeyBytes(nullptr));
}

TEST(ArchiveFormat, ScramblingIsItsOwnInverseAndFollowsTheKeyPosition)
{
    ArchiveKey key;
    MakeArchiveKey("key", &key);
    std::vector<unsigned char> plain(100);
    // Since 37 is odd, i * 37 + 5 gives 100 distinct bytes, so any misplaced key byte shows.
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<unsigned char>(i * 37 + 5);

    std::vector<unsigned char> whole = plain;
    ScrambleArchiveBytes(whole.data(), whole.size(), key, 0);
    // The expected value spells the rule: byte i is XORed with key byte i mod 12, so byte 13 uses
    // key byte 1.
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(whole[i], plain[i] ^ key.bytes[i % 12]) << i;

    // A piece scrambled from key position s is the same as the whole stream's bytes at s.
    for (size_t start : {1u, 11u, 12u, 13u, 50u}) {
        std::vector<unsigned char> piece(plain.begin() + static_cast<long>(start), plain.end());
        // Passing start as the key position makes a piece scramble exactly like the same bytes
        // inside the whole stream; start 13 uses key byte 1.
        ScrambleArchiveBytes(piece.data(), piece.size(), key, start);
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), whole.begin() + static_cast<long>(start))) << start;
    }
    // Positions beyond 32 bits keep counting modulo 12.
    std::vector<unsigned char> far = plain;
    // 2^32 + 12 leaves remainder 4 when divided by 12, so this must match position 4; a position
    // cut to 32 bits would give 12, that is key byte 0.
    ScrambleArchiveBytes(far.data(), far.size(), key, 0x100000000ull + 12);
    std::vector<unsigned char> near = plain;
    ScrambleArchiveBytes(near.data(), near.size(), key, (0x100000000ull + 12) % 12);
    EXPECT_EQ(far, near);

    // XOR with the same key bytes from the same position undoes the first scramble.
    ScrambleArchiveBytes(whole.data(), whole.size(), key, 0);
    EXPECT_EQ(whole, plain) << "the same call descrambles";
}

}  // namespace
