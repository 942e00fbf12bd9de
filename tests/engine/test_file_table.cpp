// The file layer's table of functions and its archive-aware set: which set is installed,
// memory streams, the archive lookup's candidates and cached prefix, and the open-entry
// table's limit. The archive cache is played by a stand-in behind the archive calls.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Files/QzpPath.h"
#include "QzFile.h"
#include "QzHandle.h"
#include "QzTestWindow.h"

namespace {

// ---- Table management -------------------------------------------------------------------

int g_callerTableCalls;
// Counts its calls and returns 0 (no stream), so a test can tell whether the caller's table, and
// not a built-in one, handled an Open.
StreamValue CallerOpen(const char*, int, int, int)
{
    ++g_callerTableCalls;
    return 0;
}

// The sets are told apart by their Open entry alone.
bool IsArchiveSet(const StreamFunctionTable* table) { return table->Open == GetArchiveStreamFunctionTable()->Open; }
bool IsNativeSet(const StreamFunctionTable* table) { return table->Open == GetNativeStreamFunctionTable()->Open; }

TEST(FileTable, TheBuiltInSetFollowsTheArchiveSetting)
{
    // Passing null installs the built-in set, and which built-in set that is follows
    // SetUseArchives: 1 selects the archive set, 0 the native set. The test ends with the setting
    // back at 1 so later tests start from the archive set.
    ASSERT_EQ(SetStreamFunctionTable(nullptr), 0);
    EXPECT_TRUE(IsArchiveSet(GetStreamFunctionTable()));
    EXPECT_EQ(SetUseArchives(0), 0);
    EXPECT_TRUE(IsNativeSet(GetStreamFunctionTable()));
    EXPECT_EQ(SetStreamFunctionTable(nullptr), 0);
    EXPECT_TRUE(IsNativeSet(GetStreamFunctionTable()));
    EXPECT_EQ(SetUseArchives(1), 0);
    EXPECT_TRUE(IsArchiveSet(GetStreamFunctionTable()));
}

TEST(FileTable, ACallerInstalledTableStaysWhateverTheArchiveSetting)
{
    StreamFunctionTable mine = *GetNativeStreamFunctionTable();
    mine.Open = CallerOpen;
    ASSERT_EQ(SetStreamFunctionTable(&mine), 0);
    EXPECT_EQ(GetStreamFunctionTable()->Open, CallerOpen);
    SetUseArchives(0);
    EXPECT_EQ(GetStreamFunctionTable()->Open, CallerOpen);
    SetUseArchives(1);
    EXPECT_EQ(GetStreamFunctionTable()->Open, CallerOpen);
    // The table is copied: the caller's record may go away.
    mine.Open = nullptr;
    g_callerTableCalls = 0;
    GetStreamFunctionTable()->Open("x", 0, 1, 0);
    EXPECT_EQ(g_callerTableCalls, 1);
    // The file stream ops forward to whatever table is current.
    GetFileStreamOps()->Close(0);
    SetStreamFunctionTable(nullptr);
    EXPECT_TRUE(IsArchiveSet(GetStreamFunctionTable()));
}

TEST(FileTable, TheArchiveExtensionIsOneToSixtyThreeCharacters)
{
    EXPECT_STREQ(GetArchiveExtension(), "QZA");
    SetArchiveExtension("dat");
    EXPECT_STREQ(GetArchiveExtension(), "dat");
    const std::string longest(63, 'e');
    SetArchiveExtension(longest.c_str());
    EXPECT_EQ(std::string(GetArchiveExtension()), longest);
    // An empty or null extension, and one of 64 characters, do not keep the previous "dat". Each
    // brings back the default "QZA".
    for (const char* refused : {"", static_cast<const char*>(nullptr)}) {
        SetArchiveExtension("dat");
        SetArchiveExtension(refused);
        EXPECT_STREQ(GetArchiveExtension(), "QZA");
    }
    SetArchiveExtension("dat");
    SetArchiveExtension(std::string(64, 'e').c_str());
    EXPECT_STREQ(GetArchiveExtension(), "QZA");
}

// ---- Memory streams ---------------------------------------------------------------------

TEST(MemoryStream, FourByteUnitsWithSixBytesLeft)
{
    const char data[] = "0123456789";
    const StreamOps* ops = GetMemoryStreamOps();
    StreamValue stream = CreateMemoryStream(data, 10);
    ASSERT_NE(stream, 0u);
    char buffer[16] = {};
    ASSERT_EQ(ops->Read(buffer, 4, 1, stream), 1u);
    EXPECT_EQ(ops->Tell(stream), 4);

    std::memset(buffer, '.', sizeof(buffer));
    // Six bytes are left and two units of 4 are asked for, so one unit ("4567") is copied. The
    // fifth byte keeps its '.', showing nothing beyond the unit was written.
    EXPECT_EQ(ops->Read(buffer, 4, 2, stream), 1u);
    EXPECT_EQ(std::string(buffer, 5), "4567.");
    EXPECT_EQ(ops->Eof(stream), 0);

    std::memset(buffer, '.', sizeof(buffer));
    // Only "89" is left, yet the read reports one unit and moves to 10. Eof stays 0 until a read
    // returns nothing at all.
    EXPECT_EQ(ops->Read(buffer, 4, 2, stream), 1u);
    EXPECT_EQ(std::string(buffer, 3), "89.");
    EXPECT_EQ(ops->Tell(stream), 10);
    EXPECT_EQ(ops->Eof(stream), 0);

    EXPECT_EQ(ops->Read(buffer, 4, 2, stream), 0u);
    EXPECT_EQ(ops->Eof(stream), 1);
    // A memory stream is always reported idle.
    EXPECT_EQ(ops->IdleCheck(stream), 1);
    EXPECT_EQ(ops->Close(stream), 0);
}

TEST(MemoryStream, SeekIsClampedAndClearsTheEnd)
{
    const char data[] = "abcdef";
    const StreamOps* ops = GetMemoryStreamOps();
    StreamValue stream = CreateMemoryStream(data, 6);
    char buffer[8];
    ops->Seek(stream, 0, 2);
    EXPECT_EQ(ops->Read(buffer, 1, 1, stream), 0u);
    EXPECT_EQ(ops->Eof(stream), 1);
    struct Step {
        int offset, origin, expected;
    };
    // Origin 0 counts from the start, 1 from the current position and 2 from the end, and the
    // result is clamped to 0..6. {3,1,5} goes from 2 to 5, {-2,2,4} is 6-2, and 100 or -100 clamp
    // to 6 or 0. The unknown origin 9 lands at 0, which is why the next read gives "abc". Every
    // seek clears eof.
    const Step steps[] = {{2, 0, 2}, {3, 1, 5}, {-2, 2, 4}, {100, 0, 6}, {-100, 1, 0}, {3, 0, 3}, {5, 9, 0}};
    for (const Step& step : steps) {
        EXPECT_EQ(ops->Seek(stream, step.offset, step.origin), 0);
        EXPECT_EQ(ops->Tell(stream), step.expected) << step.offset << " from " << step.origin;
        EXPECT_EQ(ops->Eof(stream), 0);
    }
    ASSERT_EQ(ops->Read(buffer, 3, 1, stream), 1u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    ops->Close(stream);
    // A null buffer or a negative size creates no stream.
    EXPECT_EQ(CreateMemoryStream(nullptr, 4), 0u);
    EXPECT_EQ(CreateMemoryStream(data, -1), 0u);
}

// ---- The archive cache's stand-in -------------------------------------------------------

struct FakeArchives {
    // The archive key must match the candidate string exactly, so tests build keys in the
    // upper-case form the lookup produces.
    std::map<std::string, int> archives;                  // upper-case archive path -> index
    std::map<std::string, std::string> entries;           // "index:INNER" -> contents
    std::vector<std::string> asked;                       // OpenArchive's candidates in order
    std::vector<std::string> reopened;
    // Per archive index, the number of open or reopen references not yet released.
    std::map<int, int> references;
    // When non-zero, every reopen fails.
    int reopenFails = 0;
};
// The archive calls are plain function pointers with no context argument, so the fakes reach the
// test's record through this global.
FakeArchives* g_fake;

struct FakeEntry {
    std::string bytes;
    size_t position;
};

// Records every candidate in order. An unknown path gives -1 and takes no reference.
int FakeOpenArchive(const char* path)
{
    g_fake->asked.push_back(path);
    auto found = g_fake->archives.find(path);
    if (found == g_fake->archives.end()) return -1;
    g_fake->references[found->second] += 1;
    return found->second;
}

int FakeReopenArchive(int index, const char* path)
{
    g_fake->reopened.push_back(path);
    if (g_fake->reopenFails != 0) return -1;
    g_fake->references[index] += 1;
    return 0;
}

// Releasing never takes a count below zero.
void FakeReleaseArchive(int index)
{
    if (g_fake->references[index] > 0) g_fake->references[index] -= 1;
}

// The third argument is ignored. Each entry is allocated here and is deleted only by
// FakeCloseEntry.
void* FakeOpenEntry(int index, const char* inner, int)
{
    auto found = g_fake->entries.find(std::to_string(index) + ":" + inner);
    if (found == g_fake->entries.end()) return nullptr;
    return new FakeEntry{found->second, 0};
}

int FakeCloseEntry(void* entry)
{
    delete static_cast<FakeEntry*>(entry);
    return 0;
}

int FakeTellEntry(void* entry) { return static_cast<int>(static_cast<FakeEntry*>(entry)->position); }

size_t FakeReadEntry(void* entry, void* buffer, size_t bytes)
{
    auto* e = static_cast<FakeEntry*>(entry);
    // Copies at most what is left, so a read near the end returns fewer bytes than asked.
    const size_t left = e->bytes.size() - e->position;
    const size_t n = bytes < left ? bytes : left;
    std::memcpy(buffer, e->bytes.data() + e->position, n);
    e->position += n;
    return n;
}

ArchiveCalls FakeCalls()
{
    // Value-initialised, so any call not set below is null.
    ArchiveCalls calls{};
    calls.OpenArchive = FakeOpenArchive;
    calls.ReopenArchive = FakeReopenArchive;
    calls.ReleaseArchive = FakeReleaseArchive;
    calls.OpenEntry = FakeOpenEntry;
    calls.CloseEntry = FakeCloseEntry;
    calls.TellEntry = FakeTellEntry;
    calls.ReadEntry = FakeReadEntry;
    return calls;
}

class ArchiveSet : public ::testing::Test {
protected:
    // Points the fakes at this fixture's record, installs the calls, and then the built-in archive
    // set. TearDown puts back no archive calls, no preference for plain files, and the default
    // extension.
    void SetUp() override
    {
        g_fake = &fake_;
        const ArchiveCalls calls = FakeCalls();
        SetArchiveCalls(&calls);
        SetStreamFunctionTable(nullptr);
    }
    void TearDown() override
    {
        SetArchiveCalls(nullptr);
        SetArchivePreferPlainFiles(0);
        SetArchiveExtension(nullptr);
        g_fake = nullptr;
    }
    // The test folder in upper-case Windows form, as archive lookups see it.
    std::string UpperFolder() const
    {
        // Relative opens in these tests resolve under the test folder, so archive keys built from
        // this folder match the candidates the lookup asks for.
        std::string folder = qzp::WindowsPathFromHost(dir_.path());
        for (char& c : folder) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return folder;
    }

    qztest::ScopedTempDir dir_;
    FakeArchives fake_;
};

TEST_F(ArchiveSet, TheLookupAsksForAnArchiveAtEveryFolderLevelInOrder)
{
    ArchiveMatch match;
    EXPECT_EQ(ArchiveLookup("c:\\game\\data\\img\\bar.png", &match), -1);
    // The walk starts at the drive ("C:.QZA") and asks at each folder level, but never for the
    // file name itself.
    const std::vector<std::string> expected = {"C:.QZA", "C:\\GAME.QZA", "C:\\GAME\\DATA.QZA", "C:\\GAME\\DATA\\IMG.QZA"};
    EXPECT_EQ(fake_.asked, expected);
}

TEST_F(ArchiveSet, TheFirstArchiveServesTheRestOfThePathAndItsPrefixIsCached)
{
    fake_.archives["C:\\GAME\\DATA.QZA"] = 7;
    ArchiveMatch match;
    // The walk stops at the first archive found: three candidates are asked and one reference is
    // taken. The rest of the path, upper-cased with backslashes, becomes the inner name.
    ASSERT_EQ(ArchiveLookup("C:/Game/Data/img/Bar.png", &match), 0);
    EXPECT_EQ(match.archiveIndex, 7);
    EXPECT_STREQ(match.inner, "IMG\\BAR.PNG");
    EXPECT_EQ(fake_.asked.size(), 3u);
    EXPECT_EQ(fake_.references[7], 1);

    // The next file of the same archive costs no walk, only a reopen by index and name.
    fake_.asked.clear();
    // A path under the cached prefix "C:\\GAME\\DATA" skips the walk entirely and only reopens
    // archive 7 by index and path.
    ASSERT_EQ(ArchiveLookup("c:\\game\\data\\snd\\a.wav", &match), 0);
    EXPECT_TRUE(fake_.asked.empty());
    EXPECT_EQ(fake_.reopened, std::vector<std::string>{"C:\\GAME\\DATA.QZA"});
    EXPECT_EQ(match.archiveIndex, 7);
    EXPECT_STREQ(match.inner, "SND\\A.WAV");

    // A folder that merely begins like the prefix is walked afresh.
    ASSERT_EQ(ArchiveLookup("C:\\GAME\\DATAX\\f", &match), -1);
    EXPECT_EQ(fake_.reopened.size(), 1u);
    EXPECT_EQ(fake_.asked.back(), "C:\\GAME\\DATAX.QZA");

    // When the cached archive cannot be reopened, the path is not covered.
    fake_.reopenFails = 1;
    fake_.asked.clear();
    // A failed reopen makes the lookup fail outright; it does not fall back to a fresh walk.
    EXPECT_EQ(ArchiveLookup("C:\\GAME\\DATA\\IMG\\BAR.PNG", &match), -1);
    EXPECT_TRUE(fake_.asked.empty());
}

TEST_F(ArchiveSet, CandidatesUseTheArchiveExtensionAndKeepDoubleByteNames)
{
    SetArchiveExtension("dat");
    // "ソ" (0x83 0x5C) has a backslash as its trail byte; "ヂ" (0x83 0x61) a trail byte that
    // reads as 'a' and must not be upper-cased, or the name would change.
    const std::string so = "\x83\x5C", di = "\x83\x61";
    // The extension is appended exactly as set ("dat", not "DAT"). "x" is upper-cased to "X", but
    // the double-byte name is copied byte for byte.
    fake_.archives["C:\\" + so + "\\X" + di + ".dat"] = 3;
    ArchiveMatch match;
    ASSERT_EQ(ArchiveLookup(("c:\\" + so + "\\x" + di + "\\f.txt").c_str(), &match), 0);
    const std::vector<std::string> expected = {"C:.dat", "C:\\" + so + ".dat", "C:\\" + so + "\\X" + di + ".dat"};
    EXPECT_EQ(fake_.asked, expected);
    EXPECT_EQ(match.archiveIndex, 3);
    EXPECT_STREQ(match.inner, "F.TXT");
}

TEST_F(ArchiveSet, ACoveredFileIsReadFromItsArchiveInWholeUnits)
{
    fake_.archives[UpperFolder() + "\\DATA.QZA"] = 2;
    fake_.entries["2:IMG\\BAR.PNG"] = "0123456789AB";
    const StreamFunctionTable* table = GetStreamFunctionTable();
    const StreamValue stream = table->Open("data/img/bar.png", 0, 1, 0);
    ASSERT_NE(stream, 0u);
    // Archive streams have the top four bits set; the last test shows that the low bits are the
    // slot index.
    EXPECT_EQ(stream & 0xF0000000u, 0xF0000000u);
    EXPECT_EQ(GetOpenFileEntryCount(), 1);
    char buffer[16] = {};
    EXPECT_EQ(table->Read(buffer, 4, 2, stream), 2u);
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    // Four bytes are left, so a request for 2 units of 3 returns 1 unit, and the position still
    // advances by all four bytes to 12.
    EXPECT_EQ(table->Read(buffer, 3, 2, stream), 1u);   // 4 bytes left: one whole unit of 3
    EXPECT_EQ(table->Tell(stream), 12);
    // The archive reference is held while the stream is open and released by Close.
    EXPECT_EQ(fake_.references[2], 1);
    EXPECT_EQ(table->Close(stream), 0);
    EXPECT_EQ(fake_.references[2], 0);
    EXPECT_EQ(GetOpenFileEntryCount(), 0);
    // A closed stream names nothing any more.
    EXPECT_EQ(table->Close(stream), -1);
    EXPECT_EQ(table->Tell(stream), -1);
    EXPECT_EQ(table->Read(buffer, 1, 1, stream), 0u);
}

TEST_F(ArchiveSet, AFileTheArchiveLacksIsNotReadFromDiskUnlessPlainFilesArePreferred)
{
    ASSERT_EQ(mkdir("data", 0755), 0);
    {
        std::ofstream file("data/plain.txt");
        file << "from disk";
    }
    fake_.archives[UpperFolder() + "\\DATA.QZA"] = 4;
    const StreamFunctionTable* table = GetStreamFunctionTable();
    // The archive covers the "data" folder but has no PLAIN.TXT, so the open fails instead of
    // reading the disk file. Its reference is released.
    EXPECT_EQ(table->Open("data/plain.txt", 0, 1, 0), 0u);
    EXPECT_EQ(fake_.references[4], 0) << "a failed open keeps no reference";

    // With plain files preferred, the disk copy wins, and a name found only in the archive still
    // opens from it.
    SetArchivePreferPlainFiles(1);
    StreamValue stream = table->Open("data/plain.txt", 0, 1, 0);
    ASSERT_NE(stream, 0u);
    char buffer[16] = {};
    EXPECT_EQ(table->Read(buffer, 1, 9, stream), 9u);
    EXPECT_STREQ(buffer, "from disk");
    table->Close(stream);
    // Preferring plain files still finds what only the archive has.
    fake_.entries["4:ONLY.TXT"] = "archived";
    stream = table->Open("data/only.txt", 0, 1, 0);
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(table->Read(buffer, 1, 8, stream), 8u);
    EXPECT_EQ(std::string(buffer, 8), "archived");
    table->Close(stream);
}

TEST_F(ArchiveSet, WithoutAnyArchiveEveryFileComesFromDisk)
{
    // With no archive calls installed, every open goes to disk. At the end of a disk file, Eof
    // gives -1, where a memory stream gives 1.
    SetArchiveCalls(nullptr);
    {
        std::ofstream file("plain.bin");
        file << "abc";
    }
    const StreamFunctionTable* table = GetStreamFunctionTable();
    StreamValue stream = table->Open("plain.bin", 0, 1, 0);
    ASSERT_NE(stream, 0u);
    char buffer[4] = {};
    EXPECT_EQ(table->Read(buffer, 1, 4, stream), 3u);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(table->Read(buffer, 1, 4, stream), 0u);
    EXPECT_EQ(table->Eof(stream), -1);
    EXPECT_EQ(table->Seek(stream, 1, 0), 0);
    EXPECT_EQ(table->Tell(stream), 1);
    EXPECT_EQ(table->IdleCheck(stream), 1);
    EXPECT_EQ(table->Close(stream), 0);
    EXPECT_EQ(table->Open("missing.bin", 0, 1, 0), 0u);
    // A missing file gives no stream and leaves no open entry behind.
    EXPECT_EQ(GetOpenFileEntryCount(), 0);
}

// The open-entry table's limit, with the log of a running engine.
class ArchiveSetLimitThreads : public windowtest::WindowTest {};

TEST_F(ArchiveSetLimitThreads, TheEntryAfterTheLastSlotIsRefusedWithAMessage)
{
    // The engine is started so that the refusal message has a log to go to.
    ASSERT_EQ(EngineInit(), 0);
    FakeArchives fake;
    g_fake = &fake;
    const ArchiveCalls calls = FakeCalls();
    SetArchiveCalls(&calls);
    fake.archives["C:\\FAKE.QZA"] = 1;
    fake.entries["1:F"] = "x";
    const StreamFunctionTable* table = GetStreamFunctionTable();
    std::vector<StreamValue> streams;
    // Opens stop early if one fails; the assertion then checks that all kMaxOpenFileEntries slots
    // were filled. The last stream value is 0xF0000000 with the last slot's index,
    // kMaxOpenFileEntries - 1.
    for (int i = 0; i < kMaxOpenFileEntries; ++i) {
        StreamValue stream = table->Open("C:\\FAKE\\F", 0, 1, 0);
        if (stream == 0) break;
        streams.push_back(stream);
    }
    ASSERT_EQ(streams.size(), static_cast<size_t>(kMaxOpenFileEntries));
    EXPECT_EQ(streams.back(), 0xF0000000u | static_cast<StreamValue>(kMaxOpenFileEntries - 1));
    EXPECT_FALSE(LogHas(u8"同時に開けるファイルの数が限界を超えました"));
    // The message is logged only for the refused open, not while slots remain.
    EXPECT_EQ(table->Open("C:\\FAKE\\F", 0, 1, 0), 0u);
    EXPECT_TRUE(LogHas(u8"同時に開けるファイルの数が限界を超えました"));
    // A closed slot is the next one taken.
    ASSERT_EQ(table->Close(streams[5]), 0);
    // With only slot 5 free, reopening returns the same stream value it had before.
    EXPECT_EQ(table->Open("C:\\FAKE\\F", 0, 1, 0), streams[5]);
    for (StreamValue stream : streams) table->Close(stream);
    EXPECT_EQ(GetOpenFileEntryCount(), 0);
    SetArchiveCalls(nullptr);
    g_fake = nullptr;
}

}  // namespace

namespace {

std::vector<std::string> g_changedTo;
// Records each path and then forwards to the archive set's ChangeDir, so the directory really
// changes.
int NotingChangeDir(const char* path)
{
    g_changedTo.push_back(path);
    return GetArchiveStreamFunctionTable()->ChangeDir(path);
}

class StartDirectoryThreads : public windowtest::WindowTest {};

TEST_F(StartDirectoryThreads, StartUpInstallsTheBuiltInSetAndTheEndRestoresTheDirectoryThroughTheTable)
{
    StreamFunctionTable mine = *GetNativeStreamFunctionTable();
    mine.Open = CallerOpen;
    SetStreamFunctionTable(&mine);
    // EngineInit replaces the caller-installed table with the built-in archive set.
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_TRUE(IsArchiveSet(GetStreamFunctionTable()));

    const std::string start = qzp::WindowsPathFromHost(dir_.path());
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    ASSERT_EQ(GetStreamFunctionTable()->ChangeDir("elsewhere"), 0);
    StreamFunctionTable noting = *GetStreamFunctionTable();
    noting.ChangeDir = NotingChangeDir;
    SetStreamFunctionTable(&noting);
    g_changedTo.clear();
    // EngineEnd restores the start directory through the current table: NotingChangeDir sees
    // exactly one call, with the start folder in Windows form, and GetDir afterwards confirms it.
    EngineEnd();
    EXPECT_EQ(g_changedTo, std::vector<std::string>{start});
    char now[kFilePathBytes];
    ASSERT_GT(GetArchiveStreamFunctionTable()->GetDir(now), 0);
    EXPECT_EQ(std::string(now), start);
    SetStreamFunctionTable(nullptr);
}

}  // namespace

namespace {

TEST_F(StartDirectoryThreads, TheWindowSetsUpFileHandlesAndItsEndClosesThoseLeftOpen)
{
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(GetHandleTable(HandleTypeFile)->initialised, 1);
    // The handle table's name is compared in CP932, so the expected text is converted from UTF-8.
    EXPECT_EQ(std::string(GetHandleTable(HandleTypeFile)->name), qztest::Cp932FromUtf8(u8"ファイル"));
    EXPECT_EQ(GetHandleTable(HandleTypeFile)->maxCount, 32768);
    {
        std::ofstream file("left.txt");
        file << "open at the end";
    }
    const int first = OpenFileHandle("left.txt", 0);
    const int second = OpenFileHandle("left.txt", 1);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    // Each open file handle takes one entry in the open-file table. EngineEnd closes both, marks
    // the handle table uninitialised, and a Tell on a handle left over from before gives -1.
    EXPECT_EQ(GetOpenFileEntryCount(), 2);
    EngineEnd();
    EXPECT_EQ(GetHandleTable(HandleTypeFile)->initialised, 0);
    EXPECT_EQ(GetOpenFileEntryCount(), 0);
    EXPECT_EQ(TellFileHandle(first), -1);
}

}  // namespace
