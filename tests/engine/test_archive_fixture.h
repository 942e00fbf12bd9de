// Shared pieces of the archive reader's tests: sample entries, archives of any version built
// by the archive writer, files put in the test's folder, whole reads through entry streams,
// and a plain view of an unscrambled archive's records for tests that break them on purpose.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Files/QzpPath.h"
#include "QzArchive.h"
#include "QzArchiveFormat.h"
#include "QzTestSystemLog.h"
#include "QzaWriter.h"
#include "System/QzpThread.h"

namespace archivetest {

using Bytes = std::vector<unsigned char>;

// Text-like bytes that compress well, including the bytes an escape byte could take.
inline Bytes Compressible(size_t size, unsigned seed)
{
    static const char kWords[] = "the ball bounces off the bar and the stars spin; ";
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(kWords[(i + seed) % (sizeof(kWords) - 1)]);
        if (i % 97 == 0) bytes[i] = static_cast<unsigned char>(i / 97 + seed);
    }
    return bytes;
}

// Bytes without repeats, stored plain even when compression is asked for.
inline Bytes Noisy(size_t size, unsigned seed)
{
    Bytes bytes(size);
    uint32_t state = 0x9E3779B9u ^ seed;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

inline QzaEntry File(const std::string& path, Bytes data, uint64_t writeTime = 0)
{
    QzaEntry entry;
    entry.path = path;
    entry.data = std::move(data);
    entry.attributes = 0x20;
    entry.creationTime = writeTime;
    entry.lastWriteTime = writeTime;
    return entry;
}

inline QzaEntry Folder(const std::string& path)
{
    QzaEntry entry;
    entry.path = path;
    entry.isDirectory = true;
    entry.attributes = 0x10;
    return entry;
}

// The sample tree: files in the root and two levels down, an empty file, an empty folder.
inline std::vector<QzaEntry> SampleEntries()
{
    return {
        File("readme.txt", Compressible(10000, 1)),
        File("img/Bar.png", Compressible(3000, 2)),
        File("img/ball.png", Noisy(500, 3)),
        File("img/sub/deep.bin", Noisy(100, 4)),
        File("empty.dat", Bytes()),
        Folder("Music"),
        File("stars.png", Compressible(40000, 5)),
    };
}

inline Bytes Build(const std::vector<QzaEntry>& entries, int version, const char* key, bool compress)
{
    QzaWriteOptions options;
    options.version = version;
    options.keyString = key;
    options.compress = compress;
    Bytes out;
    std::string error;
    const bool written = WriteQzaArchive(entries, options, &out, &error);
    EXPECT_TRUE(written) << error;
    return out;
}

inline std::string AsString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Reads the whole stream in pieces of `piece` bytes (waiting for background reads).
inline Bytes ReadAll(ArchiveEntryStream* stream, size_t piece)
{
    Bytes all;
    Bytes buffer(piece);
    for (;;) {
        const size_t got = ReadArchiveEntry(stream, buffer.data(), piece);
        while (ArchiveEntryIdleCheck(stream) == 0) qzp::Sleep(0);
        if (got == 0) break;
        all.insert(all.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
    }
    return all;
}

// Opens `inner` of the archive and reads it whole; false when it does not open.
inline bool ReadEntry(ArchiveContext* archive, const char* inner, int async, size_t piece, Bytes* out)
{
    ArchiveEntryStream stream{};
    if (OpenArchiveEntry(&stream, archive, inner, async) != 0) return false;
    *out = ReadAll(&stream, piece);
    EndArchiveEntry(&stream);
    return true;
}

// ---- An unscrambled archive seen as records (archives made without a key are unscrambled
// with the no-key key, changed, and scrambled again) ------------------------------------------

// Versions 0-4 scramble the whole file as one stream from position 0, so one call toggles it.
inline void ToggleWhole(Bytes* bytes, const char* key)
{
    ArchiveKey k;
    MakeArchiveKey(key, &k);
    ScrambleArchiveBytes(bytes->data(), bytes->size(), k, 0);
}

struct Plain {
    Bytes bytes;  // unscrambled
    int version;
    ArchiveHeader header;

    explicit Plain(Bytes scrambled) : bytes(std::move(scrambled))
    {
        ToggleWhole(&bytes, nullptr);
        version = ReadLe16(&bytes[2]);
        ReadArchiveHeader(bytes.data(), version, &header);
    }
    Bytes Scrambled() const
    {
        Bytes out = bytes;
        ToggleWhole(&out, nullptr);
        return out;
    }
    unsigned char* Block() { return bytes.data() + header.headAddress; }
    unsigned char* Directory(uint32_t offset) { return Block() + header.directoryTableStartAddress + offset; }
    unsigned char* EntryAt(uint64_t offset) { return Block() + header.fileTableStartAddress + offset; }
    size_t EntrySize() const { return ArchiveFileEntrySize(version); }
    // The entry named `upper` (upper case) in the directory record at `directory`.
    unsigned char* Find(uint32_t directory, const char* upper)
    {
        ArchiveDirectory record;
        ReadArchiveDirectory(Directory(directory), &record);
        for (uint32_t i = 0; i < record.fileHeadNum; ++i) {
            unsigned char* entry = EntryAt(record.fileHeadAddress + i * EntrySize());
            const unsigned char* name = Block() + ReadLe32(entry) + kArchiveNameEntryHead;
            if (std::strcmp(reinterpret_cast<const char*>(name), upper) == 0) return entry;
        }
        ADD_FAILURE() << "no entry " << upper;
        return EntryAt(0);
    }
    ArchiveFileEntry Entry(const unsigned char* at) const
    {
        ArchiveFileEntry entry;
        ReadArchiveFileEntry(at, version, &entry);
        return entry;
    }
    unsigned char* Stored(const unsigned char* at) { return bytes.data() + header.dataStartAddress + ReadLe32(at + 32); }
};

// The test's folder with the log started in it (a fresh current directory).
class ArchiveTest : public SystemLogTest {
protected:
    void TearDown() override
    {
        SweepArchiveCache();
        SetArchiveKeyString(nullptr);
        SystemLogTest::TearDown();
    }
    void Put(const std::string& name, const Bytes& bytes)
    {
        std::FILE* file = std::fopen((dir_.path() + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    // The Windows path of a file in the test's folder.
    std::string Path(const std::string& name) { return qzp::WindowsPathFromHost(dir_.path()) + "\\" + name; }
};

}  // namespace archivetest
