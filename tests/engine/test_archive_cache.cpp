// The cache of open archives: one slot per archive path with a reference count, unused
// archives kept until a sweep, 4096 slots, the key string of archives opened afterwards, and
// the calls a game makes (preload, release, membership).
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "test_archive_fixture.h"

namespace {

using namespace archivetest;

class ArchiveCache : public ArchiveTest {
protected:
    // A cache key is the archive's absolute path in upper case (see the first test). The open,
    // drop and reference calls take it in this form.
    std::string CachePath(const std::string& name)
    {
        char path[kFilePathBytes];
        EXPECT_TRUE(MakeArchiveCachePath(name.c_str(), path));
        return path;
    }
};
class ArchiveCacheThreads : public ArchiveCache {};

TEST_F(ArchiveCache, OnePathOneSlotWithItsReferences)
{
    Put("a.qza", Build(SampleEntries(), 5, nullptr, true));
    const std::string path = CachePath("a.qza");
    std::string expected = Path("a.qza");
    for (char& c : expected) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(path, expected) << "absolute, in upper case";
    // Each successful open adds one reference, so three opens leave a count of 3. The hint -1
    // means there is no slot to try first.
    const int first = OpenArchiveCached(path.c_str(), -1, 0, 0);
    ASSERT_GE(first, 0);
    EXPECT_EQ(OpenArchiveCached(path.c_str(), -1, 0, 0), first);
    EXPECT_EQ(OpenArchiveCached(path.c_str(), first, 0, 0), first) << "the hint is taken when it holds the path";
    EXPECT_EQ(GetArchiveCacheReferences(first), 3);
    EXPECT_EQ(GetArchiveCacheUsedCount(), 1);
    // Five drops against three references show that the count stops at 0.
    for (int i = 0; i < 5; ++i) DropCachedArchive(first);
    EXPECT_EQ(GetArchiveCacheReferences(first), 0) << "never below 0";
    EXPECT_EQ(GetArchiveCacheUsedCount(), 1) << "an unused archive stays open until a sweep";
    EXPECT_NE(GetCachedArchive(first), nullptr);
    SweepArchiveCache();
    EXPECT_EQ(GetArchiveCacheUsedCount(), 0);
    EXPECT_EQ(GetCachedArchive(first), nullptr);
    // A slot that holds no archive reports -1 references.
    EXPECT_EQ(GetArchiveCacheReferences(first), -1);

    EXPECT_EQ(OpenArchiveCached(CachePath("missing.qza").c_str(), -1, 0, 0), -1);
    Put("junk.qza", Noisy(100, 1));
    EXPECT_EQ(OpenArchiveCached(CachePath("junk.qza").c_str(), -1, 0, 0), -1);
    EXPECT_EQ(GetArchiveCacheUsedCount(), 0) << "a failed open takes no slot";
}

TEST_F(ArchiveCache, AFullCacheSweepsItsUnusedArchives)
{
    const Bytes archive = Build({File("n.bin", Noisy(16, 1))}, 1, nullptr, false);
    std::vector<int> slots;
    // The loop writes one file more than the cache has slots but opens only the first
    // kArchiveCacheSlots of them, leaving the last for the full-cache checks.
    for (int i = 0; i <= kArchiveCacheSlots; ++i) {
        const std::string name = "a" + std::to_string(i) + ".qza";
        Put(name, archive);
        if (i == kArchiveCacheSlots) break;
        // Preloaded, so that no file stays open per archive.
        const int slot = OpenArchiveCached(CachePath(name).c_str(), -1, 1, 0);
        ASSERT_GE(slot, 0) << i;
        slots.push_back(slot);
    }
    EXPECT_EQ(GetArchiveCacheUsedCount(), kArchiveCacheSlots);
    const std::string last = CachePath("a" + std::to_string(kArchiveCacheSlots) + ".qza");
    EXPECT_EQ(OpenArchiveCached(last.c_str(), -1, 1, 0), -1) << "every archive is in use";
    EXPECT_EQ(GetArchiveCacheUsedCount(), kArchiveCacheSlots);

    // With its count at 0, this slot is the only unused one. The next open must sweep it and take
    // its place.
    DropCachedArchive(slots[100]);
    const int slot = OpenArchiveCached(last.c_str(), -1, 1, 0);
    EXPECT_EQ(slot, slots[100]) << "the unused archive was closed to make room";
    EXPECT_EQ(GetArchiveCacheUsedCount(), kArchiveCacheSlots);
    Bytes read;
    ASSERT_TRUE(ReadEntry(GetCachedArchive(slot), "n.bin", 0, 16, &read));
    EXPECT_TRUE(read == Noisy(16, 1));
    for (int s : slots) DropCachedArchive(s);
    SweepArchiveCache();
    EXPECT_EQ(GetArchiveCacheUsedCount(), 0);
}

TEST_F(ArchiveCache, TheKeyStringAppliesToArchivesOpenedAfterwards)
{
    Put("plain.qza", Build({File("p.bin", Noisy(10, 1))}, 5, nullptr, false));
    Put("plain2.qza", Build({File("p.bin", Noisy(10, 2))}, 5, nullptr, false));
    Put("keyed.qza", Build({File("k.bin", Noisy(10, 3))}, 5, "GameKey", false));
    // The keyed archive cannot be opened while no key string is set.
    EXPECT_EQ(IsFileInArchive("keyed.qza", "k.bin"), -1) << "no key set yet";
    const int plain = OpenArchiveCached(CachePath("plain.qza").c_str(), -1, 0, 0);
    ASSERT_GE(plain, 0);

    EXPECT_EQ(SetArchiveKeyString("0123456789ABCDEF"), 0);
    // A longer key string keeps only its first twelve characters.
    EXPECT_STREQ(GetArchiveKeyString(), "0123456789AB") << "twelve characters kept";
    EXPECT_EQ(SetArchiveKeyString("GameKey"), 0);
    // Entry names match without regard to case.
    EXPECT_EQ(IsFileInArchive("keyed.qza", "K.BIN"), 1);
    // With "GameKey" set, an archive built without a key fails to open.
    EXPECT_EQ(IsFileInArchive("plain2.qza", "p.bin"), -1) << "a new no-key archive needs no key set";
    Bytes read;
    EXPECT_TRUE(ReadEntry(GetCachedArchive(plain), "p.bin", 0, 10, &read)) << "an archive already open keeps its key";
    EXPECT_TRUE(read == Noisy(10, 1));

    EXPECT_EQ(SetArchiveKeyString(nullptr), 0);
    EXPECT_EQ(GetArchiveKeyString(), nullptr);
    EXPECT_EQ(IsFileInArchive("plain2.qza", "p.bin"), 1);
    // keyed.qza stays cached from the earlier check, so clearing the key does not affect it.
    EXPECT_EQ(IsFileInArchive("keyed.qza", "k.bin"), 1) << "cached with its key";
    DropCachedArchive(plain);
}

TEST_F(ArchiveCache, TheGameCallsPreloadReleaseAndAskWithAnySpelling)
{
    Put("data.QZA", Build(SampleEntries(), 4, nullptr, true));
    // Asking whether an archive is preloaded opens nothing, so an archive that was never opened
    // reports 0.
    EXPECT_EQ(IsArchivePreloaded("data.qza"), 0) << "not open";
    EXPECT_EQ(PreloadArchive("data.qza", 0), 0);
    EXPECT_EQ(IsArchivePreloaded("DATA.QZA"), 1);
    // A leading ".\\" and any mix of case lead to the same cache entry.
    EXPECT_EQ(IsArchivePreloaded((std::string(".\\") + "Data.Qza").c_str()), 1);
    EXPECT_EQ(IsFileInArchive("data.qza", "img\\BAR.png"), 1);
    // A folder reports 0 and a missing entry reports 0, while an archive that cannot be opened
    // reports -1.
    EXPECT_EQ(IsFileInArchive("data.qza", "img"), 0) << "a folder is not a file";
    EXPECT_EQ(IsFileInArchive("data.qza", "img\\none.png"), 0);
    EXPECT_EQ(IsFileInArchive("none.qza", "img\\bar.png"), -1);
    const int slot = OpenArchiveCached(CachePath("data.qza").c_str(), -1, 0, 0);
    ASSERT_GE(slot, 0);
    // The membership checks each returned their reference, so only the preload's reference and
    // this open remain.
    EXPECT_EQ(GetArchiveCacheReferences(slot), 2) << "the preload's and this one; membership gave its back";
    EXPECT_NE(GetArchiveImage(GetCachedArchive(slot)), nullptr);
    DropCachedArchive(slot);

    // Releasing drops the preload's reference, and the unused archive is then swept at once.
    EXPECT_EQ(ReleaseArchive("Data.qza"), 0);
    EXPECT_EQ(GetArchiveCacheUsedCount(), 0) << "released and swept";
    EXPECT_EQ(IsArchivePreloaded("data.qza"), 0);
    EXPECT_EQ(ReleaseArchive("data.qza"), -1) << "not open";

    // Opened for reading (file mode) is not preloaded.
    EXPECT_EQ(IsFileInArchive("data.qza", "readme.txt"), 1);
    // A membership check leaves the archive cached but unreferenced, opened in file mode.
    EXPECT_EQ(GetArchiveCacheUsedCount(), 1);
    EXPECT_EQ(IsArchivePreloaded("data.qza"), 0);
}

TEST_F(ArchiveCache, StartUpAndShutDownSweepOnlyUnusedArchives)
{
    Put("a.qza", Build(SampleEntries(), 3, nullptr, true));
    Put("b.qza", Build(SampleEntries(), 3, nullptr, true));
    const int a = OpenArchiveCached(CachePath("a.qza").c_str(), -1, 0, 0);
    const int b = OpenArchiveCached(CachePath("b.qza").c_str(), -1, 0, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    DropCachedArchive(a);
    // Starting the layer sweeps a, which has no references, and keeps b, which still has one.
    EXPECT_EQ(InitArchiveLayer(), 0);
    EXPECT_EQ(GetArchiveCacheReferences(a), -1);
    EXPECT_EQ(GetArchiveCacheReferences(b), 1);
    // Shutting down likewise keeps any referenced archive. It succeeds and can be called again
    // after the last drop.
    EXPECT_EQ(TerminateArchiveLayer(), 0);
    EXPECT_EQ(GetArchiveCacheUsedCount(), 1) << "a referenced archive stays";
    DropCachedArchive(b);
    EXPECT_EQ(TerminateArchiveLayer(), 0);
    EXPECT_EQ(GetArchiveCacheUsedCount(), 0);
}

TEST_F(ArchiveCacheThreads, ABackgroundPreloadIsWaitedForByItsUsers)
{
    const std::vector<QzaEntry> entries = SampleEntries();
    Put("bg.qza", Build(entries, 5, "bg", true));
    SetArchiveKeyString("bg");
    ASSERT_EQ(PreloadArchive("bg.qza", 1), 0);
    // A use waits for the image and finds it descrambled.
    EXPECT_EQ(IsFileInArchive("bg.qza", "img\\sub\\deep.bin"), 1);
    EXPECT_EQ(IsArchivePreloaded("bg.qza"), 1);
    const int slot = OpenArchiveCached(CachePath("bg.qza").c_str(), -1, 0, 0);
    ASSERT_GE(slot, 0);
    for (const QzaEntry& entry : entries) {
        if (entry.isDirectory) continue;
        Bytes read;
        ASSERT_TRUE(ReadEntry(GetCachedArchive(slot), entry.path.c_str(), 0, 999, &read)) << entry.path;
        EXPECT_TRUE(read == entry.data) << entry.path;
    }
    DropCachedArchive(slot);
    EXPECT_EQ(ReleaseArchive("bg.qza"), 0);
    EXPECT_EQ(GetArchiveCacheUsedCount(), 0);
}

TEST_F(ArchiveCacheThreads, PollingABackgroundPreloadEndsReady)
{
    Put("poll.qza", Build(SampleEntries(), 3, nullptr, false));
    ASSERT_EQ(PreloadArchive("poll.qza", 1), 0);
    int polls = 0;
    // Under the suite's manual clock, each Sleep(1) advances time at once. The 100000 cap stops
    // the loop if the preload never becomes ready.
    while (IsArchivePreloaded("poll.qza") == 0 && polls < 100000) {
        qzp::Sleep(1);
        ++polls;
    }
    EXPECT_EQ(IsArchivePreloaded("poll.qza"), 1);
    EXPECT_EQ(IsFileInArchive("poll.qza", "stars.png"), 1);
    EXPECT_EQ(ReleaseArchive("poll.qza"), 0);
}

TEST_F(ArchiveCacheThreads, ABackgroundPreloadWhoseFileCannotOpenFails)
{
    Put("late.qza", Build(SampleEntries(), 4, nullptr, false));
    // The first open (the header's) works; the background reader's own open fails.
    qzp::control::FailCreateFileAfter(1);
    EXPECT_EQ(PreloadArchive("late.qza", 1), -1);
    EXPECT_EQ(GetArchiveCacheUsedCount(), 0);
    qzp::control::FailCreateFileAfter(-1);
    EXPECT_EQ(PreloadArchive("late.qza", 1), 0);
    EXPECT_EQ(IsFileInArchive("late.qza", "readme.txt"), 1);
    EXPECT_EQ(ReleaseArchive("late.qza"), 0);
}

}  // namespace
