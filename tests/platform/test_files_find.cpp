// Folder searches: FindFirstFileA / FindNextFileA / FindClose with Windows wildcards over
// host folders, names in Shift-JIS both ways, attributes, sizes and times.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "Files/QzpFind.h"
#include "Files/QzpPath.h"
#include "QzTestSupport.h"
#include "System/QzpFileTime.h"
#include "System/QzpLastError.h"

namespace {

using namespace qzp;
using Names = std::vector<std::string>;

class FilesFind : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Host names are UTF-8; the test's own literals are Shift-JIS, so the host side is
        // written with u8 literals.
        Put(u8"alpha.txt", "12345");
        Put(u8"Beta.TXT", "");
        Put(u8"gamma", "1234567");
        Put(u8"delta.png", "png");
        Put(u8"表示.txt", "hyouji");
        ASSERT_EQ(mkdir(Host(u8"sub").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(Host(u8"データ").c_str(), 0755), 0);
        Put(u8"データ/x.bin", std::string(1234, 'x'));
    }
    void TearDown() override { control::ClearFaults(); }
    std::string Host(const std::string& name) { return dir_.path() + "/" + name; }
    void Put(const std::string& name, const std::string& bytes)
    {
        std::FILE* file = std::fopen(Host(name).c_str(), "wb");
        ASSERT_NE(file, nullptr) << name;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    // Every name a search gives, in order; empty (and the last error kept) without a match.
    std::vector<std::string> Search(const std::string& pattern)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA(pattern.c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return names;
        do {
            names.push_back(data.cFileName);
        } while (FindNextFileA(find, &data));
        EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
        EXPECT_TRUE(FindClose(find));
        return names;
    }
    std::string Folder() { return WindowsPathFromHost(dir_.path()) + "\\"; }
    qztest::ScopedTempDir dir_;
};



}  // namespace

TEST_F(FilesFind, WildcardsMatchByCharacterWithoutRegardToCase)
{
    struct Case {
        const char* pattern;   // Shift-JIS, after the folder
        Names expected;        // Shift-JIS, in listing order
    };
    const Case cases[] = {
        {"*.txt", {"alpha.txt", "Beta.TXT", "表示.txt"}},
        {"*.*", {".", "..", "alpha.txt", "Beta.TXT", "delta.png", "gamma", "sub", "データ", "表示.txt"}},
        {"*", {".", "..", "alpha.txt", "Beta.TXT", "delta.png", "gamma", "sub", "データ", "表示.txt"}},
        {"?", {"."}},
        {"???", {"sub", "データ"}},        // a double-byte character is one character
        {"??.txt", {"表示.txt"}},
        {"?????", {"gamma"}},
        {"ALPHA.TXT", {"alpha.txt"}},      // the name comes back as the folder spells it
        {"beta.txt", {"Beta.TXT"}},
        {"gamma.*", {"gamma"}},            // ".*" also matches no extension at all
        {"*a*", {"alpha.txt", "Beta.TXT", "delta.png", "gamma"}},
        {"d*.p?g", {"delta.png"}},
        {"デ*", {"データ"}},
        {"*示*", {"表示.txt"}},
        {"表示.TXT", {"表示.txt"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Search(Folder() + c.pattern), c.expected) << c.pattern;
    }
}

TEST_F(FilesFind, NoMatchAndMissingFoldersFailWithTheirErrors)
{
    struct Case {
        std::string pattern;
        DWORD error;
    };
    const Case cases[] = {
        {Folder() + "nothing*", ERROR_FILE_NOT_FOUND},
        {Folder() + "*.bmp", ERROR_FILE_NOT_FOUND},
        {Folder() + "sub\\*.txt", ERROR_FILE_NOT_FOUND},     // the folder holds only . and ..
        {Folder(), ERROR_FILE_NOT_FOUND},                    // no name part
        {Folder() + "missing\\*", ERROR_PATH_NOT_FOUND},
        {Folder() + "gamma\\*", ERROR_PATH_NOT_FOUND},       // a file is no folder
        {Folder() + "\x85\x40*", ERROR_INVALID_NAME},        // not Shift-JIS
        {Folder() + "\xA0\\*", ERROR_INVALID_NAME},
    };
    for (const Case& c : cases) {
        SetLastError(ERROR_SUCCESS);
        WIN32_FIND_DATAA data;
        EXPECT_EQ(FindFirstFileA(c.pattern.c_str(), &data), INVALID_HANDLE_VALUE) << c.pattern;
        EXPECT_EQ(GetLastError(), c.error) << c.pattern;
    }
    EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, nullptr));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FilesFind, FoldersInJapaneseAreSearchedAndRelativePatternsUseTheCurrentDirectory)
{
    EXPECT_EQ(Search(Folder() + "データ\\*.bin"), Names{"x.bin"});
    EXPECT_EQ(Search(Folder() + "データ/*"), (Names{".", "..", "x.bin"}));
    EXPECT_EQ(Search(Folder() + "でーた\\*.bin"), Names{});  // no case folding beyond ASCII
    // The test's folder is the current directory.
    EXPECT_EQ(Search("*.png"), Names{"delta.png"});
    EXPECT_EQ(Search("データ\\x.*"), Names{"x.bin"});
    EXPECT_EQ(Search("SUB\\.."), Names{".."});
}

TEST_F(FilesFind, AttributesSizesAndTimesDescribeEachEntry)
{
    // 2020-02-29 12:34:56.5 UTC as the last write time of one file.
    const struct timespec times[2] = {{1582979696, 0}, {1582979696, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, Host(u8"データ/x.bin").c_str(), times, 0), 0);
    struct Case {
        const char* pattern;
        DWORD directoryBit;
        uint64_t size;
    };
    const Case cases[] = {
        {"alpha.txt", 0, 5}, {"gamma", 0, 7}, {"Beta.TXT", 0, 0}, {"sub", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"データ", FILE_ATTRIBUTE_DIRECTORY, 0}, {"データ\\x.bin", 0, 1234},
    };
    for (const Case& c : cases) {
        WIN32_FIND_DATAA data;
        HANDLE find = FindFirstFileA((Folder() + c.pattern).c_str(), &data);
        ASSERT_NE(find, INVALID_HANDLE_VALUE) << c.pattern;
        EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, c.directoryBit) << c.pattern;
        EXPECT_EQ((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow, c.size) << c.pattern;
        EXPECT_STREQ(data.cAlternateFileName, "");
        EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u) << c.pattern;
        EXPECT_TRUE(FindClose(find));
    }
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((Folder() + "データ\\x.bin").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    const uint64_t ticks =
        (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    EXPECT_EQ(ticks, (1582979696ull + 11644473600ull) * 10000000ull + 5000000ull);
    SYSTEMTIME fields;
    ASSERT_TRUE(FileTimeToSystemTime(&data.ftLastWriteTime, &fields));
    EXPECT_EQ(fields.wYear, 2020);
    EXPECT_EQ(fields.wMonth, 2);
    EXPECT_EQ(fields.wDay, 29);
    EXPECT_EQ(fields.wHour, 12);
    EXPECT_EQ(fields.wMinute, 34);
    EXPECT_EQ(fields.wSecond, 56);
    EXPECT_EQ(fields.wMilliseconds, 500);
    // The creation time is the host's birth time (or the write time where the host keeps
    // none): set either way.
    EXPECT_NE(data.ftCreationTime.dwHighDateTime, 0u);
    EXPECT_NE(data.ftLastAccessTime.dwHighDateTime, 0u);
}

TEST_F(FilesFind, HostNamesWithoutAShiftJisFormAreLeftOut)
{
    // Invalid UTF-8, a yen sign (which code page 932 would fold onto a backslash), a
    // backslash inside a host name, and a character code page 932 lacks.
    Put("bad\xFF.bin", "");
    Put(u8"a¥b.bin", "");
    Put("a\\b.bin", "");
    Put(u8"ünï.bin", "");
    Put(u8"ok.bin", "");
    EXPECT_EQ(Search(Folder() + "*.bin"), Names{"ok.bin"});
}

TEST_F(FilesFind, InjectedFaultsFailTheNamedCall)
{
    control::FailCall("FindFirstFileA", 1);
    WIN32_FIND_DATAA data;
    EXPECT_EQ(FindFirstFileA((Folder() + "*").c_str(), &data), INVALID_HANDLE_VALUE);
    HANDLE find = FindFirstFileA((Folder() + "*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, ".");
    control::FailCall("FindNextFileA", 1);
    EXPECT_FALSE(FindNextFileA(find, &data));
    EXPECT_TRUE(FindNextFileA(find, &data));
    EXPECT_STREQ(data.cFileName, "..");
    control::FailCall("FindClose", 1);
    EXPECT_FALSE(FindClose(find));
    EXPECT_TRUE(FindClose(find));
    EXPECT_FALSE(FindClose(find));  // closed already
}

TEST(FilesWildcard, MatchingRulesOnTheirOwn)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*", "", true},          {"*", ".", true},          {"*.*", "noext", true},
        {"*.*", "a.b.c", true},   {"a*c", "abbbc", true},    {"a*c", "abbbd", false},
        {"?", "", false},         {"??", "表", false},       {"?", "表", true},
        {"*\\*", "表", false},    {"表", "表", true},        {"ﾃ", "ﾃ", true},
        {"A?C", "abc", true},     {"abc", "ABCD", false},    {"*.txt", "a.TXT", true},
        {"*.txt", "a.txt.bak", false},                       {"x.*", "x", true},
        {"x.*", "xy", false},     {"*a", "表a", true},       {"\x95?", "表", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WildcardMatches(c.pattern, c.name), c.matches) << c.pattern << " ~ " << c.name;
    }
}
