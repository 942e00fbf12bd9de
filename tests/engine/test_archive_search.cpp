// Directory searches inside an archive: the wildcard match (no backtracking, double-byte
// characters whole), the virtual "." and ".." entries, the stored spelling and sizes and
// times of what is found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "System/QzpFileTime.h"
#include "test_archive_fixture.h"

namespace {

using namespace archivetest;

// Checks MatchArchivePattern directly on upper-case names, then runs searches through
// ArchiveSearch, a fixture that builds the sample archive (version 5, no key, compressed) and
// opens it from memory before each test and closes it after. Search collects every FileInfo from
// BeginArchiveSearch and NextArchiveSearch, then checks that an ended handle stays ended before
// closing it. Expected lists give order as well as names, so the order found entries come back in
// is part of what is tested.
TEST(ArchivePattern, WildcardsMatchWithoutBacktracking)
{
    const struct {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"BAR.PNG", "*.PNG", true},
        {"BAR.PNGX", "*.PNG", false},
        {"AXBYB", "A*B", false},  // the "*" stops at the first B and never tries again
        {"AXB", "A*B", true},
        {"A.B.PNG", "*.PNG", false},
        {"ABC", "A?C", true},
        {"AC", "A?C", false},
        {"ABC", "ABC", true},
        {"ABCD", "ABC", false},
        {"AB", "ABC", false},
        {"ANYTHING", "*", true},
        {".", "*", true},
        {"ANYTHING", "**", true},
        {"AB", "A*?", true},
        {"A", "A*?", false},
        {"", "", true},
        {"A", "", false},
        {"X\x83\x5CY", "X?Y", true},       // a double-byte character (trail byte 0x5C) is one "?"
        {"X\x83\x41", "X\x83?", false},    // a trail byte "?" is no wildcard
        {"\x83\x41Z", "*Z", true},
        {"\x83\x5A", "*Z", false},         // the trail byte "Z" is not the letter Z
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchArchivePattern(c.name, c.pattern, CharsetShiftJis), c.match) << c.name << " " << c.pattern;
    }
    // Under Hangul every byte from 0x80 leads: "\xA0Z" is one character.
    EXPECT_FALSE(MatchArchivePattern("\xA0Z", "*Z", CharsetHangul));
    // Under Shift-JIS 0xA0 is a single character, so the final "Z" is a letter the "*" can stop
    // at.
    EXPECT_TRUE(MatchArchivePattern("\xA0Z", "*Z", CharsetShiftJis));
}

class ArchiveSearch : public ArchiveTest {
protected:
    void SetUp() override
    {
        ArchiveTest::SetUp();
        image_ = Build(SampleEntries(), 5, nullptr, true);
        ASSERT_EQ(OpenArchiveFromMemory(&archive_, image_.data(), image_.size(), nullptr), 0);
    }
    void TearDown() override
    {
        CloseArchive(&archive_);
        ArchiveTest::TearDown();
    }
    std::vector<FileInfo> Search(const char* pattern)
    {
        std::vector<FileInfo> found;
        FileInfo info;
        const SearchValue search = BeginArchiveSearch(&archive_, pattern, &info);
        // -1 means nothing matched or the folder does not exist; the result is then empty.
        if (search == -1) return found;
        // A do-while because BeginArchiveSearch has already filled info with the first match.
        do {
            found.push_back(info);
        } while (NextArchiveSearch(search, &info) == 0);
        EXPECT_EQ(NextArchiveSearch(search, &info), -1) << "an ended search stays ended";
        EXPECT_EQ(EndArchiveSearch(search), 0);
        return found;
    }
    static std::vector<std::string> Names(const std::vector<FileInfo>& infos)
    {
        std::vector<std::string> names;
        for (const FileInfo& info : infos) names.push_back(info.name);
        return names;
    }
    Bytes image_;
    ArchiveContext archive_{};
};

TEST_F(ArchiveSearch, TheRootListsDotButNotDotDot)
{
    const std::vector<std::string> names = Names(Search("*"));
    const std::vector<std::string> expected = {".", "readme.txt", "img", "empty.dat", "Music", "stars.png"};
    EXPECT_EQ(names, expected);
    // "\\*" and "*" list the same root entries.
    EXPECT_EQ(Names(Search("\\*")), expected) << "a leading separator names the root";
}

TEST_F(ArchiveSearch, ASubfolderListsDotAndDotDotFirst)
{
    const std::vector<FileInfo> found = Search("img\\*");
    const std::vector<std::string> expected = {".", "..", "Bar.png", "ball.png", "sub"};
    ASSERT_EQ(Names(found), expected);
    // The virtual "." and ".." are folders with size 0 and a zeroed date.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(found[i].isDirectory, 1);
        EXPECT_EQ(found[i].size, 0u);
        EXPECT_EQ(found[i].lastWriteTime.Year, 0);
    }
    EXPECT_EQ(found[2].isDirectory, 0);
    EXPECT_EQ(found[2].size, 3000u);
    EXPECT_EQ(found[3].size, 500u);
    EXPECT_EQ(found[4].isDirectory, 1);
    // Forward slashes and upper case reach the same subfolder.
    EXPECT_EQ(Names(Search("IMG/SUB/*")), (std::vector<std::string>{".", "..", "deep.bin"}));
}

TEST_F(ArchiveSearch, PatternsAreMatchedInUpperCaseAndNamesComeInTheirStoredSpelling)
{
    EXPECT_EQ(Names(Search("img\\*.png")), (std::vector<std::string>{"Bar.png", "ball.png"}));
    EXPECT_EQ(Names(Search("IMG\\B?R.*")), (std::vector<std::string>{"Bar.png"}));
    EXPECT_EQ(Names(Search("*.PNG")), (std::vector<std::string>{"stars.png"}));
    // A pattern without wildcards matches one name case-insensitively and returns its stored
    // spelling.
    EXPECT_EQ(Names(Search("music")), (std::vector<std::string>{"Music"}));
    EXPECT_TRUE(Search("*.none").empty());
    EXPECT_TRUE(Search("nofolder\\*").empty());
    EXPECT_TRUE(Search("readme.txt\\*").empty()) << "a file is no folder";
    EXPECT_EQ(BeginArchiveSearch(&archive_, "*.none", nullptr), -1);
    EXPECT_EQ(NextArchiveSearch(-1, nullptr), -1);
    EXPECT_EQ(EndArchiveSearch(-1), -1);
}

TEST_F(ArchiveSearch, FoundFilesCarryTheirTimesAsLocalDates)
{
    // 2020-01-02 03:04:05 UTC as a FILETIME (100 ns since 1601).
    const uint64_t written = (13222407845ull) * 10000000ull;
    Bytes image = Build({File("t.bin", Noisy(3, 1), written)}, 3, nullptr, false);
    ArchiveContext context{};
    ASSERT_EQ(OpenArchiveFromMemory(&context, image.data(), image.size(), nullptr), 0);
    FileInfo info;
    // Begin already returns the one match in info; the search is ended right away.
    const SearchValue search = BeginArchiveSearch(&context, "T.BIN", &info);
    ASSERT_NE(search, -1);
    EndArchiveSearch(search);
    // Year to hour depend on the local zone, so they are compared with the same conversion from
    // UTC; minute and second are fixed.
    qzp::FILETIME utc{static_cast<qzp::DWORD>(written), static_cast<qzp::DWORD>(written >> 32)};
    qzp::FILETIME local;
    qzp::SYSTEMTIME fields;
    ASSERT_TRUE(qzp::FileTimeToLocalFileTime(&utc, &local));
    ASSERT_TRUE(qzp::FileTimeToSystemTime(&local, &fields));
    EXPECT_EQ(info.lastWriteTime.Year, fields.wYear);
    EXPECT_EQ(info.lastWriteTime.Mon, fields.wMonth);
    EXPECT_EQ(info.lastWriteTime.Day, fields.wDay);
    EXPECT_EQ(info.lastWriteTime.Hour, fields.wHour);
    EXPECT_EQ(info.lastWriteTime.Min, 4);
    EXPECT_EQ(info.lastWriteTime.Sec, 5);
    EXPECT_EQ(info.creationTime.Year, 2020);
    // The size is the file's stored dataSize.
    EXPECT_EQ(info.size, 3u);
    CloseArchive(&context);
}

}  // namespace
