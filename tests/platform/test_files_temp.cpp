// The temporary folder and temporary file names.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "Control/QzpControl.h"
#include "Files/QzpFind.h"
#include "Files/QzpPath.h"
#include "Files/QzpTempFile.h"
#include "QzTestSupport.h"
#include "System/QzpLastError.h"

namespace {

using namespace qzp;

// Sets TMPDIR (null: unset) for the life of the object.
class ScopedTmpDir {
public:
    // The old value is copied into old_ because the pointer getenv returns may not survive the
    // setenv or unsetenv that follows.
    explicit ScopedTmpDir(const char* value)
    {
        const char* old = getenv("TMPDIR");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        if (value != nullptr) setenv("TMPDIR", value, 1);
        else unsetenv("TMPDIR");
    }
    // Puts TMPDIR back as the constructor found it, unsetting it when it was unset, so one case's
    // value never reaches the next case or test.
    ~ScopedTmpDir()
    {
        if (hadOld_) setenv("TMPDIR", old_.c_str(), 1);
        else unsetenv("TMPDIR");
    }

private:
    // Separates an unset TMPDIR from a set one, since old_ alone cannot tell them apart.
    bool hadOld_ = false;
    std::string old_;
};

// A MAX_PATH buffer with guard bytes behind it, to see that nothing is written past it.
struct GuardedPath {
    // guard sits directly after text (both are char arrays), so a write one byte past MAX_PATH
    // lands in guard and GuardIntact then fails.
    char text[MAX_PATH];
    char guard[16];
    GuardedPath()
    {
        // Filling with 'z' lets a test tell bytes a call wrote from bytes it left alone.
        std::memset(text, 'z', sizeof(text));
        std::memset(guard, 'G', sizeof(guard));
    }
    bool GuardIntact() const
    {
        for (char c : guard) {
            if (c != 'G') return false;
        }
        return true;
    }
};

class FilesTemp : public ::testing::Test {
protected:
    // Clears faults a test armed but never used up, so they cannot fail calls in the next test.
    void TearDown() override { control::ClearFaults(); }
    // Ends in a backslash, the same form GetTempPathA returns, so expected names can be built by
    // appending.
    std::string Folder() { return WindowsPathFromHost(dir_.path()) + "\\"; }
    qztest::ScopedTempDir dir_;
};

}  // namespace

TEST_F(FilesTemp, TheTemporaryFolderComesFromTmpdirInWindowsFormWithABackslash)
{
    // Made first so the last case points TMPDIR at a folder that exists.
    ASSERT_EQ(mkdir((dir_.path() + u8"/データ").c_str(), 0755), 0);
    struct Case {
        bool set;
        std::string tmpdir;       // UTF-8
        std::string expected;     // Shift-JIS
    };
    const Case cases[] = {
        {false, "", "C:\\tmp\\"},
        {true, "", "C:\\tmp\\"},
        {true, "relative/dir", "C:\\tmp\\"},
        {true, dir_.path(), Folder()},
        {true, dir_.path() + "/", Folder()},
        {true, dir_.path() + u8"/データ", Folder() + "データ\\"},
    };
    for (const Case& c : cases) {
        ScopedTmpDir tmp(c.set ? c.tmpdir.c_str() : nullptr);
        char buffer[MAX_PATH];
        // The returned length excludes the terminator, so it equals the expected string's size.
        const DWORD length = GetTempPathA(sizeof(buffer), buffer);
        EXPECT_EQ(length, c.expected.size()) << c.tmpdir;
        EXPECT_EQ(std::string(buffer), c.expected) << c.tmpdir;
        // Too small (even by one): the size needed with the terminator, nothing written.
        char small[MAX_PATH];
        std::memset(small, 'z', sizeof(small));
        // For "C:\tmp\" the length is 7; a buffer of 7 has no room for the terminator, so the call
        // asks for 8 and leaves small[0] as 'z'.
        EXPECT_EQ(GetTempPathA(length, small), length + 1);
        EXPECT_EQ(small[0], 'z');
        EXPECT_EQ(GetTempPathA(0, nullptr), length + 1);
    }
}

TEST_F(FilesTemp, ATemporaryFolderWithoutAShiftJisFormIsRefused)
{
    const std::string host = dir_.path() + u8"/a¥b";
    ScopedTmpDir tmp(host.c_str());
    char buffer[MAX_PATH] = "untouched";
    // Cleared first so the check below sees only an error this call set.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetTempPathA(sizeof(buffer), buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_STREQ(buffer, "untouched");
}

TEST_F(FilesTemp, TemporaryFileNamesAreUniqueAndTheFileIsCreatedEmpty)
{
    GuardedPath first, second;
    // "tmpLONG" keeps only its first three characters, and the second folder has no trailing
    // backslash, so both names must come out in one form.
    const UINT a = GetTempFileNameA(Folder().c_str(), "tmpLONG", 0, first.text);
    const UINT b = GetTempFileNameA(WindowsPathFromHost(dir_.path()).c_str(), "tmp", 0, second.text);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_LE(a, 0xFFFFu);
    char hex[8];
    // The name carries the unique number in uppercase hex with no padding.
    std::snprintf(hex, sizeof(hex), "%X", a);
    EXPECT_EQ(std::string(first.text), Folder() + "tmp" + hex + ".tmp");  // three prefix characters
    std::snprintf(hex, sizeof(hex), "%X", b);
    EXPECT_EQ(std::string(second.text), Folder() + "tmp" + hex + ".tmp");  // the backslash added
    EXPECT_TRUE(first.GuardIntact());
    for (const GuardedPath* path : {&first, &second}) {
        const std::string host = HostPathFromWindows(path->text);
        struct stat info;
        ASSERT_EQ(stat(host.c_str(), &info), 0) << path->text;
        EXPECT_EQ(info.st_size, 0);
    }
}

TEST_F(FilesTemp, AGivenNumberOnlyMakesTheName)
{
    GuardedPath path;
    // Only the low 16 bits of 0x1234A are used, giving 0x234A; with a number given, no file is
    // made.
    EXPECT_EQ(GetTempFileNameA(Folder().c_str(), "ab", 0x1234A, path.text), 0x234Au);
    EXPECT_EQ(std::string(path.text), Folder() + "ab234A.tmp");
    EXPECT_FALSE(qztest::FileExists(dir_.path() + "/ab234A.tmp"));
    // A Shift-JIS folder and prefix: the prefix keeps whole characters only.
    ASSERT_EQ(mkdir((dir_.path() + u8"/表示").c_str(), 0755), 0);
    // A three-byte prefix would split the second two-byte character, so only the first is kept.
    EXPECT_EQ(GetTempFileNameA((Folder() + "表示").c_str(), "表示x", 0, path.text) != 0, true);
    EXPECT_EQ(std::string(path.text).find(Folder() + "表示\\表"), 0u) << path.text;
    EXPECT_EQ(std::string(path.text).find("表示x"), std::string::npos);
    EXPECT_TRUE(qztest::FileExists(HostPathFromWindows(path.text)));
}

TEST_F(FilesTemp, FailuresLeaveTheirErrorsAndNeverOverrunTheName)
{
    GuardedPath path;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetTempFileNameA((Folder() + "missing").c_str(), "tmp", 0, path.text), 0u);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A folder so long that the name would not fit MAX_PATH.
    const std::string longFolder = Folder() + std::string(MAX_PATH - Folder().size() - 8, 'd');
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetTempFileNameA(longFolder.c_str(), "tmp", 0, path.text), 0u);
    EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
    // With a given number too, the too-long name is refused before anything is written.
    EXPECT_EQ(GetTempFileNameA(longFolder.c_str(), "tmp", 7, path.text), 0u);
    EXPECT_TRUE(path.GuardIntact());
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetTempFileNameA((Folder() + "\x85\x40").c_str(), "tmp", 0, path.text), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(GetTempFileNameA(nullptr, "tmp", 0, path.text), 0u);
    EXPECT_TRUE(path.GuardIntact());
}

TEST_F(FilesTemp, InjectedFaultsFailTheNamedCall)
{
    char buffer[MAX_PATH];
    // A count of 1 fails only the next call to that name; the call after it succeeds again.
    control::FailCall("GetTempPathA", 1);
    EXPECT_EQ(GetTempPathA(sizeof(buffer), buffer), 0u);
    EXPECT_GT(GetTempPathA(sizeof(buffer), buffer), 0u);
    control::FailCall("GetTempFileNameA", 1);
    EXPECT_EQ(GetTempFileNameA(Folder().c_str(), "tmp", 0, buffer), 0u);
    EXPECT_NE(GetTempFileNameA(Folder().c_str(), "tmp", 0, buffer), 0u);
    // A create that fails for another reason than a taken name ends the search at once.
    control::FailCall("CreateFileA", 1);
    EXPECT_EQ(GetTempFileNameA(Folder().c_str(), "tmp", 0, buffer), 0u);
    // The error left is the injected failure's own, not one from a later try with another name.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}
