// Reading archives of every version, with and without a key and compression, in the three
// source modes: the caller's memory, the file on disk, the file preloaded whole. Also the key
// order, entry lookups and the byte-exact return of the caller's image.
#include <gtest/gtest.h>

#include <string>
#include <initializer_list>
#include <tuple>
#include <vector>

#include "test_archive_fixture.h"

namespace {

using namespace archivetest;

// Builds archive images of versions 0 to 5, with and without a key and compression, opens them
// from memory or from a file written by the fixture, and reads every entry back. Open chooses the
// API by SourceMode: memory mode passes the caller's buffer to OpenArchiveFromMemory, while the
// other modes write archive.qza and call OpenArchiveFile with preload and background flags.
// ReadsBackInModes copies the built image for each mode, so the memory-mode check that the
// caller's bytes return unchanged compares against bytes no other mode touched. Further tests
// cover lookups, which keys open an archive, refused headers, a busy context and where a file lies
// in memory.
enum SourceMode { kMemory, kFile, kPreload, kFileAsyncReads, kPreloadAsync };

// Gives SCOPED_TRACE a readable label; "?" appears only for a value outside the enum.
const char* ModeName(SourceMode mode)
{
    switch (mode) {
    case kMemory: return "memory";
    case kFile: return "file";
    case kPreload: return "preload";
    case kFileAsyncReads: return "file, async entries";
    case kPreloadAsync: return "preload in the background";
    }
    return "?";
}

struct Variant {
    int version;
    const char* key;
    bool compress;
};

// The parameter tuple is (version, keyed, compressed), unpacked by GetVariant.
class ArchiveRead : public ArchiveTest, public ::testing::WithParamInterface<std::tuple<int, bool, bool>> {
protected:
    Variant GetVariant() const
    {
        // A keyed variant uses one fixed key string; otherwise the key is nullptr, the no-key
        // case.
        return Variant{std::get<0>(GetParam()), std::get<1>(GetParam()) ? "Zorbling-key-2026" : nullptr,
                       std::get<2>(GetParam())};
    }
    // Opens `archive` in `mode` (through a file named `name` for the file modes).
    bool Open(SourceMode mode, Bytes* image, const char* key, ArchiveContext* context)
    {
        // Memory mode opens the caller's buffer in place; no file is written.
        if (mode == kMemory) return OpenArchiveFromMemory(context, image->data(), image->size(), key) == 0;
        // The file modes rewrite archive.qza each time, replacing the previous mode's file.
        Put("archive.qza", *image);
        // Preload is set for both preload modes and the background flag only for kPreloadAsync;
        // kFileAsyncReads instead asks for async reads per entry.
        const int preload = mode == kPreload || mode == kPreloadAsync ? 1 : 0;
        return OpenArchiveFile(context, Path("archive.qza").c_str(), preload, mode == kPreloadAsync, key) == 0;
    }
    void ReadsBackInModes(std::initializer_list<SourceMode> modes);
};

// The modes that start threads (background reads of the native files).
class ArchiveReadThreads : public ArchiveRead {};

// Every file of the sample reads back exactly, whole and in odd pieces; seeks and the end
// behave; the caller's image returns to its bytes when the archive closes.
void ArchiveRead::ReadsBackInModes(std::initializer_list<SourceMode> modes)
{
    const Variant variant = GetVariant();
    const std::vector<QzaEntry> entries = SampleEntries();
    // Built once per variant, then copied for each mode below.
    const Bytes original = Build(entries, variant.version, variant.key, variant.compress);
    ASSERT_FALSE(original.empty());
    for (SourceMode mode : modes) {
        SCOPED_TRACE(ModeName(mode));
        Bytes image = original;
        ArchiveContext archive{};
        ASSERT_TRUE(Open(mode, &image, variant.key, &archive));
        // A whole image exists only when the archive is in memory: memory mode and both preload
        // modes; plain file mode reads from disk.
        EXPECT_EQ(GetArchiveImage(&archive) != nullptr, mode == kMemory || mode == kPreload || mode == kPreloadAsync);
        const int async = mode == kFileAsyncReads ? 1 : 0;
        for (const QzaEntry& entry : entries) {
            // Directory entries carry no data, so only files are read.
            if (entry.isDirectory) continue;
            SCOPED_TRACE(entry.path);
            // A piece of 7 is not a multiple of the 12-byte key period, so successive pieces start
            // at shifting key positions; 4096 and 100000 test larger pieces.
            for (size_t piece : {size_t{7}, size_t{4096}, size_t{100000}}) {
                Bytes read;
                ASSERT_TRUE(ReadEntry(&archive, entry.path.c_str(), async, piece, &read));
                EXPECT_TRUE(read == entry.data) << "piece " << piece;
            }
            uint64_t offset = 0;
            uint64_t size = 0;
            // The location must exist for every file, its size must equal the data and its offset
            // must lie within the built image.
            ASSERT_EQ(GetArchiveFileLocation(&archive, entry.path.c_str(), &offset, &size), 0);
            EXPECT_EQ(size, entry.data.size());
            EXPECT_LE(offset, original.size());
        }

        // Seeks: from the end, relative, clamped; the end flag comes with a read at the end.
        const Bytes& readme = entries[0].data;
        ArchiveEntryStream stream{};
        ASSERT_EQ(OpenArchiveEntry(&stream, &archive, "readme.txt", async), 0);
        unsigned char piece[32];
        // Origin 2 counts from the end: size - 20, so the read of 32 returns just the last 20
        // bytes.
        EXPECT_EQ(SeekArchiveEntry(&stream, -20, 2), 0);
        EXPECT_EQ(TellArchiveEntry(&stream), static_cast<int64_t>(readme.size()) - 20);
        EXPECT_EQ(ReadArchiveEntry(&stream, piece, 32), 20u);
        while (ArchiveEntryIdleCheck(&stream) == 0) qzp::Sleep(0);
        // The comparison follows the idle wait, because with async reads the bytes are only
        // certain once the stream reports idle.
        EXPECT_EQ(std::memcmp(piece, &readme[readme.size() - 20], 20), 0);
        // A read that stops exactly at the end does not set the end flag; only the next read,
        // returning 0, sets it to -1.
        EXPECT_EQ(ArchiveEntryEof(&stream), 0);
        EXPECT_EQ(ReadArchiveEntry(&stream, piece, 32), 0u);
        EXPECT_EQ(ArchiveEntryEof(&stream), -1);
        // Origin 1 is relative: size - 1000000 is below zero and is clamped to 0.
        EXPECT_EQ(SeekArchiveEntry(&stream, -1000000, 1), 0);
        EXPECT_EQ(TellArchiveEntry(&stream), 0) << "clamped to the start";
        EXPECT_EQ(ArchiveEntryEof(&stream), 0) << "a seek clears the end flag";
        EXPECT_EQ(SeekArchiveEntry(&stream, 5000, 7), 0) << "an unknown origin counts from the start";
        EXPECT_EQ(TellArchiveEntry(&stream), 5000);
        EXPECT_EQ(ReadArchiveEntry(&stream, piece, 10), 10u);
        while (ArchiveEntryIdleCheck(&stream) == 0) qzp::Sleep(0);
        EXPECT_EQ(std::memcmp(piece, &readme[5000], 10), 0);
        // 1 << 30 from the start is past the end and is clamped to the file's size.
        EXPECT_EQ(SeekArchiveEntry(&stream, 1 << 30, 0), 0);
        EXPECT_EQ(TellArchiveEntry(&stream), static_cast<int64_t>(readme.size())) << "clamped to the end";
        // The entry stream is ended before its archive is closed.
        EXPECT_EQ(EndArchiveEntry(&stream), 0);

        EXPECT_EQ(CloseArchive(&archive), 0);
        // Closing empties the context, so a second close returns -1.
        EXPECT_EQ(CloseArchive(&archive), -1) << "a closed context is empty";
        if (mode == kMemory) {
            // Memory mode may work on the caller's buffer, so the bytes must be restored by the
            // time the archive closes.
            EXPECT_TRUE(image == original) << "the caller's bytes come back unchanged";
        }
    }
}

TEST_P(ArchiveRead, EveryFileReadsBackInEveryMode) { ReadsBackInModes({kMemory, kFile, kPreload}); }

// The two background modes run under their own suite so that thread-starting tests are kept apart
// from the others.
TEST_P(ArchiveReadThreads, EveryFileReadsBackWithBackgroundReads)
{
    ReadsBackInModes({kFileAsyncReads, kPreloadAsync});
}

// Range(0, 6) gives versions 0 to 5; with the two Bool axes each suite gets 6 × 2 × 2 = 24
// instances.
INSTANTIATE_TEST_SUITE_P(VersionsKeysCompression, ArchiveRead,
                         ::testing::Combine(::testing::Range(0, 6), ::testing::Bool(), ::testing::Bool()));
INSTANTIATE_TEST_SUITE_P(VersionsKeysCompression, ArchiveReadThreads,
                         ::testing::Combine(::testing::Range(0, 6), ::testing::Bool(), ::testing::Bool()));

TEST_F(ArchiveTest, CompressionFromVersionTwoMakesTheArchiveSmaller)
{
    for (int version = 0; version <= 5; ++version) {
        const size_t plain = Build(SampleEntries(), version, nullptr, false).size();
        const size_t packed = Build(SampleEntries(), version, nullptr, true).size();
        // Below version 2 the compress flag has no effect, so both builds have the same size.
        if (version < 2) {
            EXPECT_EQ(packed, plain) << version;
        } else {
            // From version 2 the sample must compress to under half its size.
            EXPECT_LT(packed, plain / 2) << version;
        }
    }
}

TEST_F(ArchiveTest, VersionFiveReadInTwoPiecesEqualsOneRead)
{
    // The second piece starts at key position dataSize + 10 of the file's own stream.
    const Bytes content = Noisy(20, 9);
    // One 20-byte file, version 5, keyed, uncompressed, so scrambling alone decides the bytes
    // read.
    const Bytes archive = Build({File("piece.bin", content)}, 5, "pieces", false);
    Put("pieces.qza", archive);
    // Mode 0 opens from memory, 1 from the file, 2 from the file preloaded (mode == 2 is the
    // preload flag).
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        Bytes image = archive;
        ArchiveContext context{};
        if (mode == 0) {
            ASSERT_EQ(OpenArchiveFromMemory(&context, image.data(), image.size(), "pieces"), 0);
        } else {
            ASSERT_EQ(OpenArchiveFile(&context, Path("pieces.qza").c_str(), mode == 2, 0, "pieces"), 0);
        }
        ArchiveEntryStream stream{};
        ASSERT_EQ(OpenArchiveEntry(&stream, &context, "piece.bin", 0), 0);
        unsigned char two[20];
        EXPECT_EQ(ReadArchiveEntry(&stream, two, 10), 10u);
        // The second read continues at position 10, so its bytes must be descrambled from key
        // position 10 of the file.
        EXPECT_EQ(ReadArchiveEntry(&stream, two + 10, 10), 10u);
        unsigned char one[20];
        // Rewinding and reading all 20 at once must equal both the two-part read and the original
        // content.
        ASSERT_EQ(SeekArchiveEntry(&stream, 0, 0), 0);
        EXPECT_EQ(ReadArchiveEntry(&stream, one, 20), 20u);
        EXPECT_EQ(std::memcmp(one, two, 20), 0);
        EXPECT_EQ(std::memcmp(one, content.data(), 20), 0);
        EndArchiveEntry(&stream);
        CloseArchive(&context);
    }
}

TEST_F(ArchiveTest, LookupsIgnoreLetterCaseAndFindOnlyFiles)
{
    Bytes image = Build(SampleEntries(), 5, nullptr, true);
    ArchiveContext archive{};
    ASSERT_EQ(OpenArchiveFromMemory(&archive, image.data(), image.size(), nullptr), 0);
    ArchiveFileEntry entry;
    const struct {
        const char* path;
        bool found;
    } cases[] = {
        {"img\\bar.png", true},     {"IMG\\BAR.PNG", true},  {"Img/Bar.PNG", true}, {"\\readme.txt", true},
        {"img\\sub\\DEEP.BIN", true}, {"empty.dat", true},
        {"Music", false},          // a directory does not satisfy a file lookup
        {"img", false},            {"img\\", false},       {"img\\nothere.png", false},
        {"nothere\\bar.png", false}, {"readme.txt\\x", false}, {"", false},
        {"img\\sub", false},       {".\\readme.txt", false},  // paths arrive resolved
    };
    // A path is found only when FindArchiveEntry returns 0; both separators, any case and a
    // leading separator are accepted, while folders, "." parts and an empty path are not.
    for (const auto& c : cases) EXPECT_EQ(FindArchiveEntry(&archive, c.path, &entry) == 0, c.found) << c.path;
    ASSERT_EQ(FindArchiveEntry(&archive, "IMG\\BAR.PNG", &entry), 0);
    // bar.png is 3000 bytes in the sample, the same size the search tests expect.
    EXPECT_EQ(entry.dataSize, 3000u);
    CloseArchive(&archive);
}

TEST_F(ArchiveTest, AFileAndADirectoryOfOneNameAreToldApart)
{
    // Two archives: "Docs" a folder in one, a file in the other.
    Bytes folder = Build({File("Docs/a.txt", Noisy(5, 1))}, 4, nullptr, false);
    Bytes file = Build({File("docs", Noisy(5, 2))}, 4, nullptr, false);
    ArchiveContext a{};
    ArchiveContext b{};
    ASSERT_EQ(OpenArchiveFromMemory(&a, folder.data(), folder.size(), nullptr), 0);
    ASSERT_EQ(OpenArchiveFromMemory(&b, file.data(), file.size(), nullptr), 0);
    ArchiveFileEntry entry;
    // In the first archive "Docs" is a folder, so a file lookup returns -1 while a path through it
    // succeeds.
    EXPECT_EQ(FindArchiveEntry(&a, "DOCS", &entry), -1);
    EXPECT_EQ(FindArchiveEntry(&a, "docs\\A.TXT", &entry), 0);
    EXPECT_EQ(FindArchiveEntry(&b, "DOCS", &entry), 0);
    EXPECT_EQ(FindArchiveEntry(&b, "docs\\a.txt", &entry), -1) << "a file is no folder";
    CloseArchive(&a);
    CloseArchive(&b);
}

TEST_F(ArchiveTest, AKeyedArchiveOpensOnlyWithItsKeyAndTheFallBackKeyAlways)
{
    const std::vector<QzaEntry> entries = {File("x.bin", Noisy(64, 7))};
    const Bytes noKey = Build(entries, 4, nullptr, false);
    const Bytes keyed = Build(entries, 4, "secret", false);
    // The no-key archive scrambled again with the fall-back key.
    Bytes fallback = noKey;
    // The fixture's ToggleWhole is applied with no key before the fall-back key scrambles the
    // whole image from position 0.
    ToggleWhole(&fallback, nullptr);
    ArchiveKey fallbackKey;
    MakeFallbackArchiveKey(&fallbackKey);
    ScrambleArchiveBytes(fallback.data(), fallback.size(), fallbackKey, 0);

    const struct {
        const Bytes* archive;
        const char* key;
        bool opens;
    } cases[] = {
        {&noKey, nullptr, true},   {&noKey, "", true},         {&noKey, "secret", false},
        {&keyed, "secret", true},  {&keyed, "secretXYZ", false}, {&keyed, nullptr, false},
        {&keyed, "Secret", false}, {&fallback, nullptr, true},  {&fallback, "secret", true},
    };
    // The fall-back image opens whatever key is passed, while a keyed image needs its exact key
    // and a no-key image refuses "secret".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key != nullptr ? c.key : "(none)");
        Bytes image = *c.archive;
        ArchiveContext context{};
        const int result = OpenArchiveFromMemory(&context, image.data(), image.size(), c.key);
        EXPECT_EQ(result == 0, c.opens);
        if (result == 0) {
            Bytes read;
            EXPECT_TRUE(ReadEntry(&context, "x.bin", 0, 64, &read));
            EXPECT_TRUE(read == entries[0].data);
            CloseArchive(&context);
        }
        // The image must be byte-identical afterwards, whether the open failed or the archive was
        // read and closed.
        EXPECT_TRUE(image == *c.archive);
    }
}

TEST_F(ArchiveTest, AKeyStringCountsTwelveCharacters)
{
    const Bytes archive = Build({File("x.bin", Noisy(30, 1))}, 3, "0123456789AB", false);
    Bytes image = archive;
    ArchiveContext context{};
    // Characters past the twelfth are ignored, so this longer string derives the archive's key.
    ASSERT_EQ(OpenArchiveFromMemory(&context, image.data(), image.size(), "0123456789ABanything"), 0);
    CloseArchive(&context);
}

TEST_F(ArchiveTest, NewerVersionsAndOtherMagicAreRefused)
{
    Plain plain(Build({File("x.bin", Noisy(30, 1))}, 4, nullptr, false));
    for (int change = 0; change < 3; ++change) {
        Plain broken = plain;
        // Version 6 is newer than any the reader accepts.
        if (change == 0) WriteLe16(&broken.bytes[2], 6);
        // A lower-case "q" is refused, so the magic is compared with its case.
        if (change == 1) broken.bytes[0] = 'q';
        if (change == 2) broken.bytes[1] = 'X';
        Bytes image = broken.Scrambled();
        const Bytes before = image;
        ArchiveContext context{};
        EXPECT_EQ(OpenArchiveFromMemory(&context, image.data(), image.size(), nullptr), -1) << change;
        // A refused open leaves the caller's bytes unchanged.
        EXPECT_TRUE(image == before);
        Put("bad.qza", image);
        // Both the plain file mode and the preload mode refuse the same broken file.
        EXPECT_EQ(OpenArchiveFile(&context, Path("bad.qza").c_str(), 0, 0, nullptr), -1) << change;
        EXPECT_EQ(OpenArchiveFile(&context, Path("bad.qza").c_str(), 1, 0, nullptr), -1) << change;
    }
    ArchiveContext context{};
    // A path that does not exist fails to open with -1.
    EXPECT_EQ(OpenArchiveFile(&context, Path("missing.qza").c_str(), 0, 0, nullptr), -1);
}

TEST_F(ArchiveTest, AContextInUseIsNotOpenedAgain)
{
    Bytes image = Build(SampleEntries(), 2, nullptr, true);
    Bytes second = image;
    ArchiveContext context{};
    ASSERT_EQ(OpenArchiveFromMemory(&context, image.data(), image.size(), nullptr), 0);
    // A context already holding an archive refuses a second open with -1.
    EXPECT_EQ(OpenArchiveFromMemory(&context, second.data(), second.size(), nullptr), -1);
    EXPECT_TRUE(second == Build(SampleEntries(), 2, nullptr, true)) << "the refused image is untouched";
    // The context still points at the first image, the caller's own buffer.
    EXPECT_EQ(GetArchiveImage(&context), image.data());
    CloseArchive(&context);
}

TEST_F(ArchiveTest, InMemoryAPlainFileLiesAtItsLocationUnscrambled)
{
    for (int version : {3, 5}) {
        const Bytes content = Noisy(300, 11);
        Bytes image = Build({File("a/b.bin", content)}, version, "k", true);
        ArchiveContext context{};
        ASSERT_EQ(OpenArchiveFromMemory(&context, image.data(), image.size(), "k"), 0);
        uint64_t offset = 0;
        uint64_t size = 0;
        // The lookup is case-insensitive, so "A\\B.BIN" finds "a/b.bin".
        ASSERT_EQ(GetArchiveFileLocation(&context, "A\\B.BIN", &offset, &size), 0);
        ASSERT_EQ(size, 300u);
        ASSERT_LE(offset + size, image.size());
        // Though built with key "k" and compression requested, the file's content lies verbatim at
        // the reported offset of the opened image.
        EXPECT_EQ(std::memcmp(image.data() + offset, content.data(), 300), 0) << version;
        EXPECT_EQ(GetArchiveFileLocation(&context, "a\\c.bin", &offset, &size), -1);
        CloseArchive(&context);
    }
}

}  // namespace
