// Archives that lie: every offset and size the reader takes from the file is checked before
// use, so a broken archive fails to open (or a broken entry fails to open as a stream)
// without reading or writing outside its buffers and without allocating what it merely
// claims. The caller's image is left as it was given. Run under the sanitizers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_archive_fixture.h"

namespace {

using namespace archivetest;

// Archives of the shape the corruptions below need: files in the root and a folder.
std::vector<QzaEntry> Entries()
{
    // Three files give the corruptions something to break: a noisy file in the root, a
    // compressible file that the corruptions treat as the compressed entry, and a file inside the
    // folder DIR, so the root holds both a file record and a folder record.
    return {File("plain.bin", Noisy(300, 1)), File("packed.txt", Compressible(5000, 2)),
            File("dir/inner.bin", Noisy(40, 3))};
}

// The label goes into SCOPED_TRACE so a failure names the corruption. The function edits a copy of
// the good image in place.
struct Corruption {
    const char* what;
    std::function<void(Plain*)> apply;
};

// The corruptions place tables just past or just inside the header block, so they need its size as
// the parsed header gives it.
uint32_t HeadSize(Plain* p) { return p->header.headSize; }

// The header offsets used below are 4 for the header block size, 8 for the data start, 12 for the
// header block address, and 16 and 20 for the file and directory tables. The version-five test
// reads the same fields at 4, 12 and 20.
void SetHeader(Plain* p, size_t offset, uint32_t value) { WriteLe32(&p->bytes[offset], value); }

// Changes that make the whole archive unreadable: it must fail to open in every mode.
std::vector<Corruption> ArchiveCorruptions()
{
    // Within a file record, +32 is where its stored bytes begin (for a folder, its directory
    // record), +36 the content size and +40 the compressed block size. Within a directory record,
    // +8 is the entry count and +12 the first entry. Values near 4 GiB test sums of offset and
    // size that would wrap in 32 bits.
    return {
        {"header block past the end", [](Plain* p) { SetHeader(p, 4, static_cast<uint32_t>(p->bytes.size())); }},
        {"header block too small for a root", [](Plain* p) { SetHeader(p, 4, 8); }},
        {"header block address past the end", [](Plain* p) { SetHeader(p, 12, static_cast<uint32_t>(p->bytes.size() - 4)); }},
        {"header block size near 4 GiB", [](Plain* p) { SetHeader(p, 4, 0xFFFFFFF0u); }},
        {"data start past the end", [](Plain* p) { SetHeader(p, 8, static_cast<uint32_t>(p->bytes.size() + 1)); }},
        {"file table outside the block", [](Plain* p) { SetHeader(p, 16, HeadSize(p) + 1); }},
        {"directory table outside the block", [](Plain* p) { SetHeader(p, 20, HeadSize(p) + 16); }},
        {"directory table too small for the root", [](Plain* p) { SetHeader(p, 20, HeadSize(p) - 8); }},
        {"root lists more entries than the table holds", [](Plain* p) { WriteLe32(p->Directory(0) + 8, 0x10000000u); }},
        {"root's entries start outside the file table", [](Plain* p) { WriteLe32(p->Directory(0) + 12, 0x7FFFFFF0u); }},
        {"name address outside the name table",
         [](Plain* p) { WriteLe32(p->Find(0, "PLAIN.BIN"), p->header.fileTableStartAddress - 2); }},
        {"name longer than the name table",
         [](Plain* p) { WriteLe16(p->Block() + ReadLe32(p->Find(0, "PLAIN.BIN")), 0xFFFF); }},
        {"name of no units", [](Plain* p) { WriteLe16(p->Block() + ReadLe32(p->Find(0, "PLAIN.BIN")), 0); }},
        {"name without its zero byte",
         [](Plain* p) {
             // Name addresses in a record are relative to the start of the header block.
             unsigned char* name = p->Block() + ReadLe32(p->Find(0, "PLAIN.BIN"));
             const uint16_t units = ReadLe16(name);
             // The byte at kArchiveNameEntryHead + units * 4 - 1 is the last of the name's stated
             // length (with 2 units, head + 7). Making it nonzero leaves the name with no
             // terminating zero inside its bounds.
             name[kArchiveNameEntryHead + units * 4 - 1] = 'X';
         }},
        {"a folder that leads back to the root", [](Plain* p) { WriteLe32(p->Find(0, "DIR") + 32, 0); }},
        {"a folder record between two slots", [](Plain* p) { WriteLe32(p->Find(0, "DIR") + 32, 8); }},
        {"a folder record outside the table", [](Plain* p) { WriteLe32(p->Find(0, "DIR") + 32, 0xFFFFFFF0u); }},
        {"file bytes past the end", [](Plain* p) { WriteLe32(p->Find(0, "PLAIN.BIN") + 32, 0xFFFFFFF0u); }},
        {"file size past the end", [](Plain* p) { WriteLe32(p->Find(0, "PLAIN.BIN") + 36, 0x7FFFFFFFu); }},
        {"file bytes over the header block", [](Plain* p) { SetHeader(p, 8, 0); }},
        {"compressed block shorter than its header", [](Plain* p) { WriteLe32(p->Find(0, "PACKED.TXT") + 40, 4); }},
        {"compressed block past the end", [](Plain* p) { WriteLe32(p->Find(0, "PACKED.TXT") + 40, 0x7FFFFFF0u); }},
        {"content larger than its block can decode to",
         [](Plain* p) { WriteLe32(p->Find(0, "PACKED.TXT") + 36, 0xFFFFFF00u); }},
    };
}

// Changes that leave the archive readable but one compressed entry broken.
std::vector<Corruption> EntryCorruptions()
{
    // The header block stays valid here, so the archive must open; only opening packed.txt as a
    // stream may fail.
    return {
        {"block header's decoded size differs", [](Plain* p) { WriteLe32(p->Stored(p->Find(0, "PACKED.TXT")), 4999); }},
        {"block header's block size differs",
         [](Plain* p) {
             unsigned char* block = p->Stored(p->Find(0, "PACKED.TXT"));
             // Bytes 4 to 7 of a block header hold the block's own size. Lowering it by one makes
             // it disagree with the record's size at +40.
             WriteLe32(block + 4, ReadLe32(block + 4) - 1);
         }},
        {"content size one more, agreeing with the block header",
         [](Plain* p) {
             unsigned char* entry = p->Find(0, "PACKED.TXT");
             WriteLe32(entry + 36, 5001);
             // The record and the block header both say 5001, but the tokens still decode to 5000
             // bytes, so the decode ends one byte short of what it promised.
             WriteLe32(p->Stored(entry), 5001);
         }},
        {"a match reaching before the start",
         [](Plain* p) {
             unsigned char* block = p->Stored(p->Find(0, "PACKED.TXT"));
             // Byte 8 of the block is its escape, and the token stream starts right after it. The
             // first token becomes a match whose three distance bytes, 0xFFFFFF, reach far before
             // any output.
             const unsigned char escape = block[8];
             block[9] = escape;
             block[10] = escape == 0x02 ? 0x03 : 0x02;  // length 4, three distance bytes
             block[11] = 0xFF;
             block[12] = 0xFF;
             block[13] = 0xFF;
         }},
        {"the block one byte shorter, sizes agreeing",
         [](Plain* p) {
             unsigned char* entry = p->Find(0, "PACKED.TXT");
             const uint32_t size = ReadLe32(entry + 40) - 1;
             WriteLe32(entry + 40, size);
             // The record and the block header agree on the shorter size, so only the cut-off last
             // token byte is wrong.
             WriteLe32(p->Stored(entry) + 4, size);
         }},
    };
}

// Each refused image is tried in all three ways an archive can be opened.
class ArchiveBadInput : public ArchiveTest {
protected:
    // Fails in memory (image unchanged), file and preload modes.
    void ExpectRefused(const Bytes& image, const char* what)
    {
        SCOPED_TRACE(what);
        // The reader gets a copy, so any write it makes to the buffer shows up in the comparison
        // with the image.
        Bytes copy = image;
        ArchiveContext context{};
        EXPECT_EQ(OpenArchiveFromMemory(&context, copy.data(), copy.size(), nullptr), -1);
        EXPECT_TRUE(copy == image) << "the refused image is left as it was";
        // A refused open must leave the context marked as not open.
        EXPECT_EQ(context.open, 0);
        Put("bad.qza", image);
        // The third argument 0 reads stored bytes on demand and 1 preloads the whole file, so both
        // file paths must refuse.
        EXPECT_EQ(OpenArchiveFile(&context, Path("bad.qza").c_str(), 0, 0, nullptr), -1);
        EXPECT_EQ(OpenArchiveFile(&context, Path("bad.qza").c_str(), 1, 0, nullptr), -1);
    }
};

TEST_F(ArchiveBadInput, BrokenRecordsRefuseTheArchive)
{
    for (int version : {2, 4}) {
        const Plain good(Build(Entries(), version, nullptr, true));
        for (const Corruption& corruption : ArchiveCorruptions()) {
            // Each corruption gets a fresh copy of the good image. Scrambled() gives the stored
            // form back, so the reader meets valid scrambling around wrong values.
            Plain broken = good;
            corruption.apply(&broken);
            ExpectRefused(broken.Scrambled(), corruption.what);
        }
    }
}

TEST_F(ArchiveBadInput, BrokenCompressedBlocksRefuseOnlyTheirEntry)
{
    const Plain good(Build(Entries(), 4, nullptr, true));
    for (const Corruption& corruption : EntryCorruptions()) {
        SCOPED_TRACE(corruption.what);
        Plain broken = good;
        corruption.apply(&broken);
        const Bytes image = broken.Scrambled();
        Put("entry.qza", image);
        // Mode 0 opens from memory. Modes 1 and 2 open the file with its mode argument 0 (on
        // demand) or 1 (preload).
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(mode);
            Bytes copy = image;
            ArchiveContext context{};
            if (mode == 0) {
                ASSERT_EQ(OpenArchiveFromMemory(&context, copy.data(), copy.size(), nullptr), 0);
            } else {
                ASSERT_EQ(OpenArchiveFile(&context, Path("entry.qza").c_str(), mode - 1, 0, nullptr), 0);
            }
            ArchiveEntryStream stream{};
            EXPECT_EQ(OpenArchiveEntry(&stream, &context, "packed.txt", 0), -1);
            // A refused stream must hold no archive, so nothing is left to end.
            EXPECT_EQ(stream.archive, nullptr) << "a refused stream holds nothing";
            Bytes read;
            // A good entry in the same archive must still read in full after its neighbour was
            // refused.
            EXPECT_TRUE(ReadEntry(&context, "plain.bin", 0, 64, &read));
            EXPECT_TRUE(read == Entries()[0].data) << "the other entries still read";
            CloseArchive(&context);
            if (mode == 0) {
                // Only the memory mode hands the reader the caller's buffer, so only there is the
                // image compared after closing.
                EXPECT_TRUE(copy == image);
            }
        }
    }
}

TEST_F(ArchiveBadInput, VersionFiveHeaderBlockBrokenAfterDescramblingIsRefused)
{
    // Version 5 scrambles the header and the header block each from position 0.
    const Bytes good = Build(Entries(), 5, "five", false);
    ArchiveKey key;
    MakeArchiveKey("five", &key);
    Bytes plain = good;
    // Scrambling the first 28 bytes again at position 0 undoes it, which gives the plain header
    // and the block's address and size. Steps 228 and 229 rely on the same property to restore the
    // stored form.
    ScrambleArchiveBytes(plain.data(), 28, key, 0);
    const uint32_t headAddress = ReadLe32(&plain[12]);
    const uint32_t headSize = ReadLe32(&plain[4]);
    const uint32_t directoryStart = ReadLe32(&plain[20]);
    ScrambleArchiveBytes(plain.data() + headAddress, headSize, key, 0);
    // The root's directory record begins at the directory table's offset inside the block, and its
    // entry count sits at +8.
    WriteLe32(plain.data() + headAddress + directoryStart + 8, 0x00FFFFFFu);  // the root's count
    ScrambleArchiveBytes(plain.data() + headAddress, headSize, key, 0);
    ScrambleArchiveBytes(plain.data(), 28, key, 0);
    Bytes copy = plain;
    ArchiveContext context{};
    // The right key string is given, so the only reason to refuse is the count inside the
    // descrambled block.
    EXPECT_EQ(OpenArchiveFromMemory(&context, copy.data(), copy.size(), "five"), -1);
    EXPECT_TRUE(copy == plain);
    Put("five.qza", plain);
    EXPECT_EQ(OpenArchiveFile(&context, Path("five.qza").c_str(), 0, 0, "five"), -1);
}

TEST_F(ArchiveBadInput, EveryTruncationFailsCleanly)
{
    for (int version : {1, 5}) {
        const Bytes good = Build(Entries(), version, nullptr, true);
        // Every length from 0 up to one byte short of the full image is tried.
        for (size_t size = 0; size < good.size(); ++size) {
            Bytes cut(good.begin(), good.begin() + static_cast<long>(size));
            ArchiveContext context{};
            // The file ends before the stored bytes of the last file: the archive is refused.
            EXPECT_EQ(OpenArchiveFromMemory(&context, cut.data(), cut.size(), nullptr), -1) << size;
            // A refused open must not change the cut bytes, which still match the good image's
            // prefix.
            EXPECT_TRUE(std::equal(cut.begin(), cut.end(), good.begin())) << size;
        }
    }
}

TEST_F(ArchiveBadInput, EveryFlippedByteStaysInsideTheImage)
{
    // Whatever one changed byte does, an archive either refuses to open or reads entries of
    // at most their stated size, and gives the caller's bytes back.
    const Bytes good = Build(Entries(), 4, nullptr, true);
    int opened = 0;
    int refused = 0;
    for (size_t at = 0; at < good.size(); ++at) {
        Bytes image = good;
        // The mask depends on the position, so each byte gets a different change.
        image[at] ^= static_cast<unsigned char>(0x5A + at);
        const Bytes changed = image;
        ArchiveContext context{};
        if (OpenArchiveFromMemory(&context, image.data(), image.size(), nullptr) != 0) {
            ++refused;
            EXPECT_TRUE(image == changed) << at;
            continue;
        }
        ++opened;
        // Names inside folders use a backslash as the separator.
        for (const char* name : {"plain.bin", "packed.txt", "dir\\inner.bin"}) {
            ArchiveEntryStream stream{};
            if (OpenArchiveEntry(&stream, &context, name, 0) != 0) continue;
            const Bytes read = ReadAll(&stream, 333);
            // However a flipped byte changes the content, a stream gives exactly the size its
            // record states.
            EXPECT_EQ(read.size(), stream.entry.dataSize) << at << " " << name;
            EndArchiveEntry(&stream);
        }
        CloseArchive(&context);
        EXPECT_TRUE(image == changed) << at;
    }
    // Both counts must be nonzero, so the flips reach the refusal paths and the reading paths
    // alike.
    EXPECT_GT(opened, 0) << "most stored bytes change only content";
    EXPECT_GT(refused, 0) << "changed records are refused";
}

TEST_F(ArchiveBadInput, AFileThatShrankAfterOpeningReadsShort)
{
    // The header block is read once; stored bytes are read when asked for, so a file cut
    // afterwards gives fewer bytes (and a broken compressed entry), never stale memory.
    const Bytes good = Build(Entries(), 4, nullptr, true);
    Put("shrink.qza", good);
    ArchiveContext context{};
    // Mode 0 reads stored bytes on demand, so cutting the file after opening affects later reads.
    ASSERT_EQ(OpenArchiveFile(&context, Path("shrink.qza").c_str(), 0, 0, nullptr), 0);
    // The data start at header offset 8 is where stored bytes begin. Cutting the file there keeps
    // the header block and removes every entry's bytes.
    const uint32_t dataStart = ReadLe32(&Plain(good).bytes[8]);
    Put("shrink.qza", Bytes(good.begin(), good.begin() + dataStart));
    ArchiveEntryStream stream{};
    // The compressed entry's block can no longer be read, so opening it fails.
    EXPECT_EQ(OpenArchiveEntry(&stream, &context, "packed.txt", 0), -1);
    ASSERT_EQ(OpenArchiveEntry(&stream, &context, "plain.bin", 0), 0);
    unsigned char buffer[300];
    // The stored entry still opens from its record but reads 0 bytes.
    EXPECT_EQ(ReadArchiveEntry(&stream, buffer, sizeof(buffer)), 0u);
    EndArchiveEntry(&stream);
    CloseArchive(&context);
}

}  // namespace
