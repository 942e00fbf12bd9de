// The file layer reading out of archives: "data\img\bar.png" comes from "data.QZA" when the
// folder is missing or when the archive stands beside it, plain files win only on request,
// file handles and file lists work through archives, and platform faults in the native
// opens and reads make the opens fail cleanly.
#include <gtest/gtest.h>

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "QzFile.h"
#include "test_archive_fixture.h"

namespace {

using namespace archivetest;

std::vector<QzaEntry> DataEntries()
{
    std::vector<QzaEntry> entries = SampleEntries();
    std::string text = "first line\r\nsecond line\r\nlast";
    entries.push_back(File("notes.txt", Bytes(text.begin(), text.end())));
    return entries;
}

class ArchiveFiles : public ArchiveTest {
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        InitFileSystem();
        table_ = GetStreamFunctionTable();
        // Version 5, no key string and compression on, so the compressible sample entries are
        // stored in compressed blocks.
        Put("data.QZA", Build(DataEntries(), 5, nullptr, true));
    }
    // Undoes what the tests may switch on (plain-file preference, the create-file fault count set
    // back to -1) and ends the file layer before the base class sweeps the archive cache.
    void TearDown() override
    {
        StopFileBackgroundWork();
        SetArchivePreferPlainFiles(0);
        qzp::control::FailCreateFileAfter(-1);
        TermFileSystem();
        ArchiveTest::TearDown();
    }
    // Opens through the current table and reads the whole stream; false when it does not open.
    bool ReadThrough(const char* path, Bytes* out, int async = 0)
    {
        const StreamValue stream = table_->Open(path, 0, 1, async);
        if (stream == 0) return false;
        out->clear();
        unsigned char buffer[1000];
        for (;;) {
            const size_t got = table_->Read(buffer, 1, sizeof(buffer), stream);
            while (table_->IdleCheck(stream) == 0) qzp::Sleep(0);
            // With async set, the stream may still be filling the buffer when Read returns, so its
            // bytes are copied only after IdleCheck reports idle. A zero count ends the loop.
            if (got == 0) break;
            out->insert(out->end(), buffer, buffer + got);
        }
        // After the final zero-byte read the stream must report its end as -1 and close with 0.
        EXPECT_EQ(table_->Eof(stream), -1);
        EXPECT_EQ(table_->Close(stream), 0);
        return true;
    }
    void MakePlain(const std::string& name, const Bytes& bytes)
    {
        // mkdir's result is ignored, so calling this again after the folders exist is harmless.
        mkdir((dir_.path() + "/data").c_str(), 0755);
        mkdir((dir_.path() + "/data/img").c_str(), 0755);
        Put(name, bytes);
    }
    // Fetched in SetUp after InitFileSystem. Every open and read in these tests goes through it.
    const StreamFunctionTable* table_ = nullptr;
};
// The same fixture under its own name, for the tests that read in the background or from several
// threads.
class ArchiveFilesThreads : public ArchiveFiles {};

TEST_F(ArchiveFiles, AMissingFolderIsReadFromItsArchiveInAnyLetterCase)
{
    const std::vector<QzaEntry> entries = DataEntries();
    // Slash kind and letter case are both ignored. The stored name is "img/Bar.png", entries[1].
    for (const char* path : {"data/img/bar.png", "DATA\\IMG\\BAR.PNG", "Data\\img/Bar.png"}) {
        Bytes read;
        ASSERT_TRUE(ReadThrough(path, &read)) << path;
        EXPECT_TRUE(read == entries[1].data) << path;
    }
    // The absolute Windows path to the test's folder is covered by the same archive.
    const std::string absolute = Path("data\\stars.png");
    Bytes read;
    ASSERT_TRUE(ReadThrough(absolute.c_str(), &read));
    EXPECT_TRUE(read == entries[6].data);
    // The size comes from the archive's records: readme.txt holds 10000 bytes and empty.dat holds
    // none.
    EXPECT_EQ(GetFileSizeByPath("data\\readme.txt"), 10000);
    EXPECT_EQ(GetFileSizeByPath("data\\empty.dat"), 0);
    EXPECT_EQ(table_->Open("data\\img\\none.png", 0, 1, 0), 0u);
    EXPECT_EQ(table_->Open("data\\Music", 0, 1, 0), 0u) << "a folder in the archive is no file";
    // After every stream closes, no entry stays open. The archive itself stays in the cache with
    // no references.
    EXPECT_EQ(GetOpenFileEntryCount(), 0);
    EXPECT_EQ(GetArchiveCacheUsedCount(), 1);
    EXPECT_EQ(GetArchiveCacheReferences(0), 0) << "every open gave its reference back";
}

TEST_F(ArchiveFiles, TheArchiveWinsOverTheFolderUnlessPlainFilesArePreferred)
{
    const Bytes plainBar = Noisy(77, 40);
    MakePlain("data/img/bar.png", plainBar);
    MakePlain("data/img/only.png", Noisy(5, 41));
    Bytes read;
    ASSERT_TRUE(ReadThrough("data\\img\\bar.png", &read));
    EXPECT_TRUE(read == DataEntries()[1].data);
    // A covering archive hides the folder, so a file that exists only on disk does not open.
    EXPECT_FALSE(ReadThrough("data\\img\\only.png", &read)) << "the covering archive lacks it";

    SetArchivePreferPlainFiles(1);
    ASSERT_TRUE(ReadThrough("data\\img\\bar.png", &read));
    EXPECT_TRUE(read == plainBar);
    ASSERT_TRUE(ReadThrough("data\\img\\only.png", &read));
    EXPECT_TRUE(read == Noisy(5, 41));
    // With plain files preferred, the archive is still the fallback for names the folder lacks.
    ASSERT_TRUE(ReadThrough("data\\img\\ball.png", &read)) << "missing on disk: from the archive";
    EXPECT_TRUE(read == DataEntries()[2].data);
}

TEST_F(ArchiveFiles, FileHandlesReadSeekAndSplitLinesInsideArchives)
{
    const int handle = OpenFileHandle("data\\notes.txt", 0);
    ASSERT_GT(handle, 0);
    char line[64];
    // The count excludes the CRLF. The position of 12 shows both terminator bytes were consumed
    // (10 + 2).
    EXPECT_EQ(ReadLineFileHandle(line, sizeof(line), handle), 10);
    EXPECT_STREQ(line, "first line");
    EXPECT_EQ(TellFileHandle(handle), 12);
    EXPECT_EQ(ReadLineFileHandle(line, sizeof(line), handle), 11);
    EXPECT_STREQ(line, "second line");
    // The last line has no terminator and still comes back whole, leaving the handle at its end.
    EXPECT_EQ(ReadLineFileHandle(line, sizeof(line), handle), 4);
    EXPECT_STREQ(line, "last");
    EXPECT_EQ(IsFileHandleAtEnd(handle), 1);
    // Origin 0 is the start of the file. Position 6 is past "first ", so the next character is
    // 'l'.
    EXPECT_EQ(SeekFileHandle(handle, 6, 0), 0);
    EXPECT_EQ(ReadCharFileHandle(handle), 'l');
    char word[5] = {};
    // A raw read keeps the '\r'. The position is now 11, so the handle is not at its end.
    EXPECT_EQ(ReadFileHandle(word, 4, handle), 4);
    EXPECT_STREQ(word, "ine\r");
    EXPECT_EQ(IsFileHandleAtEnd(handle), 0);
    EXPECT_EQ(CloseFileHandle(handle), 0);
    EXPECT_EQ(OpenFileHandle("data\\nothing.txt", 0), 0);
}

TEST_F(ArchiveFiles, FileListsComeFromTheArchiveDirectories)
{
    const FileInfoList pngs = CreateFileInfoList("data\\img\\*.png");
    ASSERT_NE(pngs, -1);
    // Only the two .png files in img match, listed in stored order and with the stored spelling.
    ASSERT_EQ(GetFileInfoCount(pngs), 2);
    FileInfo info;
    ASSERT_EQ(GetFileInfoAt(0, &info, pngs), 0);
    EXPECT_STREQ(info.name, "Bar.png") << "the stored spelling";
    EXPECT_EQ(info.size, 3000u);
    EXPECT_EQ(info.isDirectory, 0);
    ASSERT_EQ(GetFileInfoAt(1, &info, pngs), 0);
    EXPECT_STREQ(info.name, "ball.png");
    DeleteFileInfoList(pngs);

    const FileInfoList root = CreateFileInfoList("data\\*");
    ASSERT_NE(root, -1);
    std::vector<std::string> names;
    for (int i = 0; i < GetFileInfoCount(root); ++i) {
        ASSERT_EQ(GetFileInfoAt(i, &info, root), 0);
        names.push_back(info.name);
    }
    DeleteFileInfoList(root);
    // The root listing starts with "." and contains both folders, including the empty Music
    // folder.
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], ".");
    EXPECT_EQ(std::count(names.begin(), names.end(), ".."), 0) << "the root has no parent";
    EXPECT_EQ(std::count(names.begin(), names.end(), "img"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Music"), 1);
    // A pattern that matches nothing, or a folder the archive lacks, gives -1 instead of an empty
    // list.
    EXPECT_EQ(CreateFileInfoList("data\\*.none"), -1);
    EXPECT_EQ(CreateFileInfoList("data\\nofolder\\*"), -1);
    EXPECT_EQ(GetArchiveCacheReferences(0), 0) << "searches gave their references back";
}

TEST_F(ArchiveFiles, NativeFaultsFailTheOpenAndTheNextOpenWorks)
{
    Bytes read;
    // This first read opens the archive and leaves it in the cache, so the injected fault below
    // reaches only the entry's own file.
    ASSERT_TRUE(ReadThrough("data\\img\\ball.png", &read));
    // The archive is open and remembered; the entry's own native file fails to open.
    qzp::control::FailCreateFileAfter(0);
    EXPECT_FALSE(ReadThrough("data\\img\\bar.png", &read));
    EXPECT_EQ(GetArchiveCacheReferences(0), 0);
    // The injected failure spoils only one open: the same path opens again and reads correctly.
    ASSERT_TRUE(ReadThrough("data\\img\\bar.png", &read));
    EXPECT_TRUE(read == DataEntries()[1].data);

    // Reading a compressed block fails: the open fails, the archive stays usable.
    qzp::control::FailCall("ReadFile", 1);
    // readme.txt is compressed, so its open reads a block and fails with the injected ReadFile
    // fault.
    EXPECT_FALSE(ReadThrough("data\\readme.txt", &read));
    ASSERT_TRUE(ReadThrough("data\\readme.txt", &read));
    EXPECT_TRUE(read == DataEntries()[0].data);
    EXPECT_EQ(GetOpenFileEntryCount(), 0);
}

TEST_F(ArchiveFiles, AnArchiveThatCannotBeReadCoversNothing)
{
    // The archive's header read fails: no archive covers the path, and no folder is there.
    qzp::control::FailCall("ReadFile", 1);
    Bytes read;
    EXPECT_FALSE(ReadThrough("data\\img\\bar.png", &read));
    // A failed header read leaves nothing cached, so the retry below reads the archive again from
    // disk.
    EXPECT_EQ(GetArchiveCacheUsedCount(), 0);
    ASSERT_TRUE(ReadThrough("data\\img\\bar.png", &read));
    EXPECT_TRUE(read == DataEntries()[1].data);
}

TEST_F(ArchiveFiles, ClosedArchivesAreLookedUpAfresh)
{
    Bytes read;
    ASSERT_TRUE(ReadThrough("data\\img\\bar.png", &read));
    // Released and swept: the file layer forgets the archive it remembered.
    EXPECT_EQ(ReleaseArchive("data.qza"), 0);
    EXPECT_EQ(GetArchiveCacheUsedCount(), 0);
    // A version 2 archive without compression, whose single entry has different bytes. Reading
    // them back shows the file was opened again rather than served from memory.
    Put("data.QZA", Build({File("img/bar.png", Noisy(12, 99))}, 2, nullptr, false));
    ASSERT_TRUE(ReadThrough("data\\img\\bar.png", &read));
    EXPECT_TRUE(read == Noisy(12, 99));
    // Shut-down closes the unused archive.
    TermFileSystem();
    EXPECT_EQ(GetArchiveCacheUsedCount(), 0);
}

TEST_F(ArchiveFilesThreads, BackgroundReadsThroughTheFileLayer)
{
    const std::vector<QzaEntry> entries = DataEntries();
    // The second round reads from the archive the first round left cached.
    for (int round = 0; round < 2; ++round) {
        for (const char* path : {"data\\img\\bar.png", "data\\img\\ball.png", "data\\readme.txt"}) {
            Bytes read;
            ASSERT_TRUE(ReadThrough(path, &read, 1)) << path;
            // Drops the five characters of "data\\" to get the path inside the archive.
            const std::string inner = std::string(path).substr(5);
            bool matched = false;
            for (const QzaEntry& entry : entries) {
                std::string stored = entry.path;
                // Stored paths use '/'. Converted and compared without case, "img\\bar.png"
                // matches "img/Bar.png".
                for (char& c : stored) c = c == '/' ? '\\' : c;
                if (strcasecmp(stored.c_str(), inner.c_str()) == 0) matched = read == entry.data;
            }
            EXPECT_TRUE(matched) << path;
        }
    }
    // Handles opened for background reads.
    const int handle = OpenFileHandle("data\\stars.png", 1);
    ASSERT_GT(handle, 0);
    std::vector<unsigned char> buffer(40000);
    // 40000 bytes is the whole of stars.png. The buffer is compared only after the handle turns
    // idle.
    EXPECT_EQ(ReadFileHandle(buffer.data(), 40000, handle), 40000);
    while (IsFileHandleIdle(handle) == 0) qzp::Sleep(0);
    EXPECT_TRUE(buffer == entries[6].data);
    CloseFileHandle(handle);
}

TEST_F(ArchiveFilesThreads, ThreadsOpeningAndSearchingOneArchiveAtOnce)
{
    const std::vector<QzaEntry> entries = DataEntries();
    const char* const paths[] = {"data\\img\\bar.png", "data\\readme.txt", "data\\img\\sub\\deep.bin",
                                 "data\\stars.png"};
    // Indices into entries for each path: Bar.png 1, readme.txt 0, deep.bin 3, stars.png 6.
    const int expected[] = {1, 0, 3, 6};
    std::atomic<int> wrong{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Rotates each thread through all four paths. (t + i) % 2 alternates between
                // foreground and background opens.
                const int which = (t + i) % 4;
                const StreamValue stream = table_->Open(paths[which], 0, 1, (t + i) % 2);
                if (stream == 0) {
                    wrong += 1;
                    continue;
                }
                // Ten spare bytes, so a read returning exactly the entry's size shows the stream
                // stopped at its end.
                Bytes read(entries[expected[which]].data.size() + 10);
                const size_t got = table_->Read(read.data(), 1, read.size(), stream);
                while (table_->IdleCheck(stream) == 0) std::this_thread::yield();
                read.resize(got);
                if (read != entries[expected[which]].data) wrong += 1;
                table_->Close(stream);
                reads += 1;
                // For i = 0, 5, 10, 15 and 20, each thread also searches the same archive while
                // the others read from it.
                if (i % 5 == 0) {
                    const FileInfoList list = CreateFileInfoList("data\\img\\*.png");
                    if (list == -1 || GetFileInfoCount(list) != 2) wrong += 1;
                    if (list != -1) DeleteFileInfoList(list);
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Four threads times 25 iterations. Only an open that fails skips the count.
    EXPECT_EQ(reads.load(), 100);
    EXPECT_EQ(GetOpenFileEntryCount(), 0);
    // All threads shared one cached archive, and every reference was given back.
    EXPECT_EQ(GetArchiveCacheUsedCount(), 1);
    EXPECT_EQ(GetArchiveCacheReferences(0), 0);
}

}  // namespace
