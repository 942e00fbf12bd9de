// The archive writer, byte by byte: header fields, name entries, file entries, directory
// records and where the scrambling key starts, for small archives whose every offset is
// worked out by hand below. Then compression, the directory tree, names and refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QzArchiveCompress.h"
#include "QzArchiveFormat.h"
#include "QzaWriter.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

QzaEntry File(const std::string& path, const std::string& content)
{
    QzaEntry entry;
    entry.path = path;
    entry.data = ToBytes(content);
    return entry;
}

QzaEntry Folder(const std::string& path)
{
    QzaEntry entry;
    entry.path = path;
    entry.isDirectory = true;
    return entry;
}

Bytes Write(const std::vector<QzaEntry>& entries, const QzaWriteOptions& options)
{
    Bytes out;
    std::string error;
    EXPECT_TRUE(WriteQzaArchive(entries, options, &out, &error)) << error;
    return out;
}

// XORs with the key from `position` on, the way both sides scramble.
Bytes Unscrambled(const Bytes& bytes, size_t offset, size_t size, const char* keyString, uint64_t position)
{
    Bytes part(bytes.begin() + offset, bytes.begin() + offset + size);
    ArchiveKey key;
    MakeArchiveKey(keyString, &key);
    ScrambleArchiveBytes(part.data(), part.size(), key, position);
    return part;
}

// One archive with a folder and a four-byte file, laid out by hand:
//   names: root ""       at  0: units 1, 4 + 4 + 4 = 12 bytes
//          "img"         at 12: units 1 (3 + 4) / 4, parity 'I'+'M'+'G' = 73+77+71 = 221, 12 bytes
//          "Bar.png"     at 24: units 2 (7 + 4) / 4, parity B+A+R+.+P+N+G
//                               = 66+65+82+46+80+78+71 = 488, 4 + 8 + 8 = 20 bytes
//   name table 44 bytes; three file entries; two directory records (32 bytes).
struct VersionLayout {
    int version;
    size_t headerSize;     // 24 up to version 3, 28 from 4
    size_t entrySize;      // 40 for versions 0 and 1, 44 from 2
    uint32_t headSize;     // 44 + 3 x entrySize + 32
    uint32_t dataStart;    // headerSize + headSize
};

const VersionLayout kLayouts[] = {
    {0, 24, 40, 44 + 120 + 32, 24 + 196},
    {1, 24, 40, 44 + 120 + 32, 24 + 196},
    {2, 24, 44, 44 + 132 + 32, 24 + 208},
    {3, 24, 44, 44 + 132 + 32, 24 + 208},
    {4, 28, 44, 44 + 132 + 32, 28 + 208},
    {5, 28, 44, 44 + 132 + 32, 28 + 208},
};

void PrintTo(const VersionLayout& v, std::ostream* out) { *out << "version " << v.version; }

class TinyArchive : public ::testing::TestWithParam<VersionLayout> {};

TEST_P(TinyArchive, HasTheHandWorkedLayout)
{
    const VersionLayout& v = GetParam();
    QzaWriteOptions options;
    options.version = v.version;
    options.compress = false;
    QzaEntry file = File("img/Bar.png", "abcd");
    file.attributes = 0x20;
    file.creationTime = 0x0102030405060708ull;
    file.lastAccessTime = 0x1112131415161718ull;
    file.lastWriteTime = 0x2122232425262728ull;
    const Bytes archive = Write({file}, options);
    ASSERT_EQ(archive.size(), v.dataStart + 4u);

    // The header: key from position 0 in every version.
    const Bytes head = Unscrambled(archive, 0, v.headerSize, nullptr, 0);
    EXPECT_EQ(head[0], 0x51);
    EXPECT_EQ(head[1], 0x5A);
    EXPECT_EQ(ReadLe16(&head[2]), v.version);
    EXPECT_EQ(ReadLe32(&head[4]), v.headSize);
    EXPECT_EQ(ReadLe32(&head[8]), v.dataStart);
    EXPECT_EQ(ReadLe32(&head[12]), v.headerSize) << "the header block follows the header";
    EXPECT_EQ(ReadLe32(&head[16]), 44u) << "file table after the 44-byte name table";
    EXPECT_EQ(ReadLe32(&head[20]), 44u + 3 * v.entrySize);
    if (v.version >= 4) {
        EXPECT_EQ(ReadLe32(&head[24]), 932u);
    }

    // The header block: key position = its file offset up to version 4, 0 in version 5.
    const Bytes block = Unscrambled(archive, v.headerSize, v.headSize, nullptr, v.version == 5 ? 0 : v.headerSize);
    const unsigned char rootName[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(&block[0], rootName, 12));
    const unsigned char imgName[12] = {1, 0, 221, 0, 'I', 'M', 'G', 0, 'i', 'm', 'g', 0};
    EXPECT_EQ(0, std::memcmp(&block[12], imgName, 12));
    const unsigned char barName[20] = {2, 0, 488 & 0xFF, 488 >> 8, 'B', 'A', 'R', '.', 'P', 'N', 'G', 0,
                                       'B', 'a', 'r', '.', 'p', 'n', 'g', 0};
    EXPECT_EQ(0, std::memcmp(&block[24], barName, 20));

    // File table: the root's own entry, "img" (a folder: record 16), "Bar.png".
    const unsigned char* table = &block[44];
    EXPECT_EQ(ReadLe32(table + 0), 0u);                      // root: name at 0
    EXPECT_EQ(ReadLe32(table + 4), 0x10u);                   // folder attribute
    EXPECT_EQ(ReadLe32(table + 32), 0u);                     // its directory record
    const unsigned char* img = table + v.entrySize;
    EXPECT_EQ(ReadLe32(img + 0), 12u);
    EXPECT_EQ(ReadLe32(img + 4), 0x10u);
    EXPECT_EQ(ReadLe32(img + 32), 16u);                      // second directory record
    EXPECT_EQ(ReadLe32(img + 36), 0u);
    const unsigned char* bar = table + 2 * v.entrySize;
    EXPECT_EQ(ReadLe32(bar + 0), 24u);
    EXPECT_EQ(ReadLe32(bar + 4), 0x20u);
    EXPECT_EQ(ReadLe64(bar + 8), 0x0102030405060708ull);
    EXPECT_EQ(ReadLe64(bar + 16), 0x1112131415161718ull);
    EXPECT_EQ(ReadLe64(bar + 24), 0x2122232425262728ull);
    EXPECT_EQ(ReadLe32(bar + 32), 0u);                       // first bytes of the data area
    EXPECT_EQ(ReadLe32(bar + 36), 4u);
    if (v.entrySize == 44) {
        EXPECT_EQ(ReadLe32(bar + 40), 0xFFFFFFFFu);           // stored plain
        EXPECT_EQ(ReadLe32(img + 40), 0xFFFFFFFFu);
    }

    // Directory table: root {own entry 0, no parent, 1 entry from the second slot};
    // img {own entry at the second slot, parent 0, 1 entry from the third slot}.
    const unsigned char* dirs = &block[44 + 3 * v.entrySize];
    EXPECT_EQ(ReadLe32(dirs + 0), 0u);
    EXPECT_EQ(ReadLe32(dirs + 4), 0xFFFFFFFFu);
    EXPECT_EQ(ReadLe32(dirs + 8), 1u);
    EXPECT_EQ(ReadLe32(dirs + 12), v.entrySize);
    EXPECT_EQ(ReadLe32(dirs + 16), v.entrySize);
    EXPECT_EQ(ReadLe32(dirs + 20), 0u);
    EXPECT_EQ(ReadLe32(dirs + 24), 1u);
    EXPECT_EQ(ReadLe32(dirs + 28), 2 * v.entrySize);

    // The content: from its file offset up to version 4; from its size (4) in version 5.
    const uint64_t position = v.version == 5 ? 4 : v.dataStart;
    EXPECT_EQ(Unscrambled(archive, v.dataStart, 4, nullptr, position), ToBytes("abcd"));
}

INSTANTIATE_TEST_SUITE_P(Versions, TinyArchive, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<VersionLayout>& info) {
                             return "V" + std::to_string(info.param.version);
                         });

TEST(QzaWriter, ScramblesEveryByteWithTheKeyOfItsPosition)
{
    // Version 3 with a key: every byte of the file is XORed by key[offset mod 12]. Byte 0
    // is 'Q' under key byte 0, byte 13 is the high byte of headAddress (0) under key byte 1.
    QzaWriteOptions options;
    options.version = 3;
    options.keyString = "Zorbling";
    options.compress = false;
    const Bytes archive = Write({File("a.txt", "hello")}, options);
    ArchiveKey key;
    MakeArchiveKey("Zorbling", &key);
    EXPECT_EQ(archive[0], 0x51 ^ key.bytes[0]);
    EXPECT_EQ(archive[1], 0x5A ^ key.bytes[1]);
    EXPECT_EQ(archive[12], 24 ^ key.bytes[0]);
    EXPECT_EQ(archive[13], 0 ^ key.bytes[1]);
    // Content at the very end: "hello" from file offset size - 5.
    const size_t at = archive.size() - 5;
    EXPECT_EQ(Unscrambled(archive, at, 5, "Zorbling", at), ToBytes("hello"));

    // Without the key the same bytes do not give the magic.
    const Bytes wrong = Unscrambled(archive, 0, 2, nullptr, 0);
    EXPECT_FALSE(wrong[0] == 0x51 && wrong[1] == 0x5A);
}

TEST(QzaWriter, Version5StartsEachFileAtItsOwnSize)
{
    // Two plain files of sizes 3 and 7 lie one after the other; each starts at key position
    // equal to its size, not at its file offset.
    QzaWriteOptions options;
    options.version = 5;
    options.keyString = "k";
    options.compress = false;
    const Bytes archive = Write({File("a", "xyz"), File("b", "1234567")}, options);
    const Bytes head = Unscrambled(archive, 0, 28, "k", 0);
    const uint32_t dataStart = ReadLe32(&head[8]);
    ASSERT_EQ(archive.size(), dataStart + 10u);
    EXPECT_EQ(Unscrambled(archive, dataStart, 3, "k", 3), ToBytes("xyz"));
    EXPECT_EQ(Unscrambled(archive, dataStart + 3, 7, "k", 7), ToBytes("1234567"));
    // Reading the second file's bytes 4.. starts at position 7 + 4.
    EXPECT_EQ(Unscrambled(archive, dataStart + 3 + 4, 3, "k", 11), ToBytes("567"));
    // The codePage word uses key positions 24-27.
    ArchiveKey key;
    MakeArchiveKey("k", &key);
    EXPECT_EQ(archive[24], (932 & 0xFF) ^ key.bytes[0]);
    EXPECT_EQ(archive[25], (932 >> 8) ^ key.bytes[1]);
}

// ---- Compression ------------------------------------------------------------------------

struct ParsedFile {
    uint32_t dataSize;
    uint32_t pressDataSize;
    Bytes stored;
};

// The one file of a one-file archive (root entry first, the file second).
ParsedFile OnlyFile(const Bytes& archive, int version, const char* keyString)
{
    const size_t headerSize = ArchiveHeaderSize(version);
    const Bytes head = Unscrambled(archive, 0, headerSize, keyString, 0);
    ArchiveHeader header;
    ReadArchiveHeader(head.data(), version, &header);
    const Bytes block = Unscrambled(archive, header.headAddress, header.headSize, keyString,
                                    version == 5 ? 0 : header.headAddress);
    ArchiveFileEntry entry;
    ReadArchiveFileEntry(&block[header.fileTableStartAddress + ArchiveFileEntrySize(version)], version, &entry);
    ParsedFile file{entry.dataSize, entry.pressDataSize, {}};
    const size_t stored = entry.pressDataSize != kArchiveNone ? entry.pressDataSize : entry.dataSize;
    const size_t at = header.dataStartAddress + entry.dataAddress;
    file.stored = Unscrambled(archive, at, stored, keyString, version == 5 ? entry.dataSize : at);
    return file;
}

TEST(QzaWriter, CompressesFromVersion2WhenItPays)
{
    std::string repetitive;
    for (int i = 0; i < 400; ++i) repetitive += "star ";
    for (int version = 0; version <= 5; ++version) {
        SCOPED_TRACE(version);
        QzaWriteOptions options;
        options.version = version;
        options.keyString = "pack";
        const Bytes archive = Write({File("s.txt", repetitive)}, options);
        const ParsedFile file = OnlyFile(archive, version, "pack");
        EXPECT_EQ(file.dataSize, repetitive.size());
        if (version < 2) {
            EXPECT_EQ(file.pressDataSize, kArchiveNone);
            EXPECT_EQ(file.stored, ToBytes(repetitive));
            continue;
        }
        ASSERT_NE(file.pressDataSize, kArchiveNone);
        EXPECT_LT(file.pressDataSize, repetitive.size());
        EXPECT_EQ(ReadLe32(&file.stored[0]), repetitive.size()) << "decoded size";
        EXPECT_EQ(ReadLe32(&file.stored[4]), file.pressDataSize) << "block size = pressDataSize";
        Bytes decoded(repetitive.size());
        EXPECT_EQ(DecodeCompressedBlockChecked(file.stored.data(), file.stored.size(), decoded.data(), decoded.size()),
                  static_cast<int64_t>(repetitive.size()));
        EXPECT_EQ(decoded, ToBytes(repetitive));
    }
}

TEST(QzaWriter, StoresPlainWhenCompressionDoesNotPayOrIsOff)
{
    QzaWriteOptions options;
    options.version = 5;
    // Eight different bytes: any block is at least 9 bytes of header, so never smaller.
    ParsedFile file = OnlyFile(Write({File("x", "abcdefgh")}, options), 5, nullptr);
    EXPECT_EQ(file.pressDataSize, kArchiveNone);
    EXPECT_EQ(file.stored, ToBytes("abcdefgh"));

    file = OnlyFile(Write({File("empty", "")}, options), 5, nullptr);
    EXPECT_EQ(file.dataSize, 0u);
    EXPECT_EQ(file.pressDataSize, kArchiveNone);

    options.compress = false;
    const std::string zeros(1000, '\0');
    file = OnlyFile(Write({File("z", zeros)}, options), 5, nullptr);
    EXPECT_EQ(file.pressDataSize, kArchiveNone);
    EXPECT_EQ(file.stored, ToBytes(zeros));
}

// ---- Tree -------------------------------------------------------------------------------

struct Parsed {
    Bytes block;
    ArchiveHeader header;
    size_t entrySize;
    ArchiveFileEntry EntryAt(uint32_t address) const
    {
        ArchiveFileEntry entry;
        ReadArchiveFileEntry(&block[header.fileTableStartAddress + address], header.version, &entry);
        return entry;
    }
    ArchiveDirectory DirectoryAt(uint32_t address) const
    {
        ArchiveDirectory directory;
        ReadArchiveDirectory(&block[header.directoryTableStartAddress + address], &directory);
        return directory;
    }
    std::string StoredName(uint32_t nameAddress) const
    {
        const unsigned units = ReadLe16(&block[nameAddress]);
        return std::string(reinterpret_cast<const char*>(&block[nameAddress + 4 + units * 4]));
    }
    std::string UpperName(uint32_t nameAddress) const
    {
        return std::string(reinterpret_cast<const char*>(&block[nameAddress + 4]));
    }
    // The names of a directory's entries in stored order, folders marked with '/'.
    std::vector<std::string> List(uint32_t directoryAddress) const
    {
        std::vector<std::string> names;
        const ArchiveDirectory directory = DirectoryAt(directoryAddress);
        for (uint32_t i = 0; i < directory.fileHeadNum; ++i) {
            const ArchiveFileEntry entry = EntryAt(directory.fileHeadAddress + i * static_cast<uint32_t>(entrySize));
            names.push_back(StoredName(entry.nameAddress) + ((entry.attributes & 0x10) != 0 ? "/" : ""));
        }
        return names;
    }
};

Parsed Parse(const Bytes& archive, int version)
{
    Parsed parsed;
    const Bytes head = Unscrambled(archive, 0, ArchiveHeaderSize(version), nullptr, 0);
    ReadArchiveHeader(head.data(), version, &parsed.header);
    parsed.block = Unscrambled(archive, parsed.header.headAddress, parsed.header.headSize, nullptr,
                               version == 5 ? 0 : parsed.header.headAddress);
    parsed.entrySize = ArchiveFileEntrySize(version);
    return parsed;
}

TEST(QzaWriter, LaysOutTheTreeBreadthFirstWithParentLinks)
{
    QzaEntry b = Folder("b");
    b.lastWriteTime = 77;
    const std::vector<QzaEntry> entries = {File("a/x", "1"), File("b\\y", "22"), b, File("a/z", "333"),
                                           File("a/deep/w", "4444"), File("top", "55555")};
    const Bytes archive = Write(entries, QzaWriteOptions{});
    const Parsed p = Parse(archive, 5);
    const uint32_t e = static_cast<uint32_t>(p.entrySize);

    EXPECT_EQ(p.List(0), (std::vector<std::string>{"a/", "b/", "top"}));
    const ArchiveFileEntry a = p.EntryAt(1 * e);
    const ArchiveFileEntry bEntry = p.EntryAt(2 * e);
    EXPECT_EQ(bEntry.lastWriteTime, 77u) << "the folder's own entry keeps its times";
    EXPECT_EQ(p.List(a.dataAddress), (std::vector<std::string>{"x", "z", "deep/"}));
    EXPECT_EQ(p.List(bEntry.dataAddress), (std::vector<std::string>{"y"}));

    // Records: root, a, b, deep (breadth first); each points at its own entry and parent.
    EXPECT_EQ(a.dataAddress, 16u);
    EXPECT_EQ(bEntry.dataAddress, 32u);
    const ArchiveDirectory recordA = p.DirectoryAt(16);
    EXPECT_EQ(recordA.directoryAddress, 1 * e);
    EXPECT_EQ(recordA.parentDirectoryAddress, 0u);
    EXPECT_EQ(recordA.fileHeadAddress, 4 * e) << "root's own entry and its three come first";
    const ArchiveDirectory recordB = p.DirectoryAt(32);
    EXPECT_EQ(recordB.fileHeadAddress, 7 * e);
    const ArchiveFileEntry deep = p.EntryAt(6 * e);
    EXPECT_EQ(deep.dataAddress, 48u);
    const ArchiveDirectory recordDeep = p.DirectoryAt(48);
    EXPECT_EQ(recordDeep.directoryAddress, 6 * e);
    EXPECT_EQ(recordDeep.parentDirectoryAddress, 16u);
    EXPECT_EQ(p.List(48), (std::vector<std::string>{"w"}));
    EXPECT_EQ(p.header.headSize, p.header.directoryTableStartAddress + 4 * 16u);

    // The data follows the file table's order (root, a, b, top, x, z, deep, y, w):
    // top(5) x(1) z(3) y(2) w(4).
    EXPECT_EQ(p.EntryAt(3 * e).dataAddress, 0u);
    EXPECT_EQ(p.EntryAt(4 * e).dataAddress, 5u);
    EXPECT_EQ(p.EntryAt(5 * e).dataAddress, 6u);
    EXPECT_EQ(p.EntryAt(7 * e).dataAddress, 9u);
    EXPECT_EQ(p.EntryAt(8 * e).dataAddress, 11u);
    EXPECT_EQ(archive.size(), p.header.dataStartAddress + 15u);
}

TEST(QzaWriter, FilesNeverCarryTheFolderAttribute)
{
    QzaEntry file = File("f", "x");
    file.attributes = 0x10 | 0x20 | 0x01;
    QzaEntry folder = Folder("d");
    folder.attributes = 0x02;
    const Parsed p = Parse(Write({file, folder}, QzaWriteOptions{}), 5);
    EXPECT_EQ(p.EntryAt(static_cast<uint32_t>(p.entrySize)).attributes, 0x21u);
    EXPECT_EQ(p.EntryAt(2 * static_cast<uint32_t>(p.entrySize)).attributes, 0x12u);
}

TEST(QzaWriter, ShiftJisTrailBytesAreNeitherSeparatorsNorUpperCased)
{
    // "ソ" is 0x83 0x5C: its trail byte is a backslash, and "ａ" style pairs keep their
    // second byte even when it is a lower-case letter (0x82 0x61).
    const std::string so = "\x83\x5C.txt";
    const std::string pair = "\x82\x61z";
    const Parsed p = Parse(Write({File(so, "1"), File(pair, "2")}, QzaWriteOptions{}), 5);
    EXPECT_EQ(p.List(0), (std::vector<std::string>{so, pair}));
    const ArchiveFileEntry second = p.EntryAt(2 * static_cast<uint32_t>(p.entrySize));
    EXPECT_EQ(p.UpperName(second.nameAddress), "\x82\x61Z");
    EXPECT_EQ(ReadLe16(&p.block[second.nameAddress + 2]), 0x82 + 0x61 + 'Z');
}

TEST(QzaWriter, CodePageDecidesTheLeadBytesFromVersion4)
{
    // 0xA1 leads a pair in Hangul (949) but is a single byte in Shift-JIS, so the 'b' after
    // it is upper-cased only under 932.
    const std::string name = "\xA1" "b";
    for (uint32_t codePage : {932u, 949u}) {
        QzaWriteOptions options;
        options.codePage = codePage;
        const Parsed p = Parse(Write({File(name, "1")}, options), 5);
        EXPECT_EQ(p.header.codePage, codePage);
        const ArchiveFileEntry entry = p.EntryAt(static_cast<uint32_t>(p.entrySize));
        EXPECT_EQ(p.UpperName(entry.nameAddress), codePage == 932 ? "\xA1" "B" : "\xA1" "b");
    }
}

// ---- Refusals ---------------------------------------------------------------------------

struct RefusalCase {
    const char* what;
    std::vector<QzaEntry> entries;
    int version;
};

TEST(QzaWriter, RefusesWhatTheFormatOrAHostCannotHold)
{
    const std::string longName(0xFFFF * 4, 'n');
    const RefusalCase cases[] = {
        {"version below 0", {File("a", "1")}, -1},
        {"version above 5", {File("a", "1")}, 6},
        {"same name twice, letter case aside", {File("img/A.png", "1"), File("IMG/a.PNG", "2")}, 5},
        {"a file named like a folder", {File("a", "1"), File("a/b", "2")}, 5},
        {"a folder named like a file", {File("a", "1"), Folder("A")}, 5},
        {"a folder named twice", {Folder("d"), Folder("d")}, 5},
        {"..", {File("../evil", "1")}, 5},
        {".", {File("./x", "1")}, 5},
        {"drive letter", {File("C:\\x", "1")}, 5},
        {"absolute path", {File("/abs", "1")}, 5},
        {"empty component", {File("a//b", "1")}, 5},
        {"control byte", {File("a\tb", "1")}, 2},
        {"wildcard", {File("a*", "1")}, 2},
        {"lead byte without trail", {File("a\x83", "1")}, 1},
        {"name longer than 16-bit units", {File(longName, "1")}, 5},
    };
    for (const RefusalCase& c : cases) {
        QzaWriteOptions options;
        options.version = c.version;
        Bytes out;
        std::string error;
        EXPECT_FALSE(WriteQzaArchive(c.entries, options, &out, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(QzaWriter, WithoutChecksStoresHostileNamesAsGiven)
{
    QzaWriteOptions options;
    options.checkNames = false;
    options.splitPaths = false;
    const Parsed flat = Parse(Write({File("../evil", "1"), File("C:\\x", "2"), File("/abs", "3")}, options), 5);
    EXPECT_EQ(flat.List(0), (std::vector<std::string>{"../evil", "C:\\x", "/abs"}));

    options.splitPaths = true;
    const Parsed split = Parse(Write({File("../evil", "1"), File("C:/x", "2")}, options), 5);
    EXPECT_EQ(split.List(0), (std::vector<std::string>{"../", "C:/"}));
}

TEST(QzaWriter, ReportsProgressUpToTheWholeContent)
{
    struct Seen {
        uint64_t lastDone = 0, total = 0;
        int calls = 0;
        bool monotonic = true;
    } seen;
    QzaWriteOptions options;
    options.progressContext = &seen;
    options.progress = [](uint64_t done, uint64_t total, void* context) {
        auto* s = static_cast<Seen*>(context);
        if (done < s->lastDone) s->monotonic = false;
        s->lastDone = done;
        s->total = total;
        ++s->calls;
    };
    Write({File("a", std::string(100, 'a')), File("d/b", std::string(50, 'b'))}, options);
    EXPECT_EQ(seen.calls, 2);
    EXPECT_TRUE(seen.monotonic);
    EXPECT_EQ(seen.total, 150u);
    EXPECT_EQ(seen.lastDone, 150u);
}

}  // namespace
