// Files opened by path: dispositions, reading and writing, the file pointer, share modes
// and deletion.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "Control/QzpControl.h"
#include "Files/QzpDirectory.h"
#include "Files/QzpFile.h"
#include "Files/QzpPath.h"
#include "QzTestSupport.h"
#include "System/QzpLastError.h"
#include "System/QzpThread.h"

namespace {

using namespace qzp;

// Each test gets a fresh temporary folder in dir_. Path gives the Windows form used with the
// platform's calls, and Host gives the host form used to check results outside them. TearDown
// clears faults in case a test stops before using up a counted fault.
class FileTest : public ::testing::Test {
protected:
    void TearDown() override { control::ClearFaults(); }
    std::string Path(const char* name) { return WindowsPathFromHost(dir_.path()) + "\\" + name; }
    std::string Host(const char* name) { return dir_.path() + "/" + name; }
    void Put(const char* name, const std::string& bytes)
    {
        // An ASSERT in a void helper returns only from Put. The calling test keeps running after a
        // failed write.
        ASSERT_TRUE(qztest::WriteFileBytes(Host(name), bytes));
    }
    HANDLE Open(const char* name, DWORD access, DWORD share, DWORD disposition)
    {
        // Failure shows as INVALID_HANDLE_VALUE, not null, so every caller compares against that.
        return CreateFileA(Path(name).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }
    qztest::ScopedTempDir dir_;
};

}  // namespace

TEST_F(FileTest, DispositionsOnMissingAndExistingFiles)
{
    struct Case {
        DWORD disposition;
        DWORD access;
        bool exists;
        bool opens;
        const char* contentsAfter;  // null: no file
    };
    // An empty contentsAfter means the file exists but is empty. CREATE_ALWAYS and
    // TRUNCATE_EXISTING empty an existing file, while OPEN_ALWAYS keeps "old". A null
    // contentsAfter means no file was made, as with OPEN_EXISTING on a missing name. A disposition
    // of 0 matches no known value, so it is refused and the file is left alone.
    const Case cases[] = {
        {CREATE_NEW, GENERIC_WRITE, false, true, ""},
        {CREATE_NEW, GENERIC_WRITE, true, false, "old"},
        {CREATE_ALWAYS, GENERIC_WRITE, false, true, ""},
        {CREATE_ALWAYS, GENERIC_WRITE, true, true, ""},
        {OPEN_EXISTING, GENERIC_READ, false, false, nullptr},
        {OPEN_EXISTING, GENERIC_READ, true, true, "old"},
        {OPEN_ALWAYS, GENERIC_WRITE, false, true, ""},
        {OPEN_ALWAYS, GENERIC_WRITE, true, true, "old"},
        {TRUNCATE_EXISTING, GENERIC_WRITE, false, false, nullptr},
        {TRUNCATE_EXISTING, GENERIC_WRITE, true, true, ""},
        {TRUNCATE_EXISTING, GENERIC_READ, true, false, "old"},  // needs write access
        {0, GENERIC_READ, true, false, "old"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own file, so a file made or left by an earlier case cannot change
        // whether this one exists.
        std::string name = "case" + std::to_string(n++);
        if (c.exists) Put(name.c_str(), "old");
        HANDLE file = Open(name.c_str(), c.access, 0, c.disposition);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << name;
        // A failed open must give INVALID_HANDLE_VALUE; null would be a second failure value that
        // callers do not check.
        EXPECT_NE(file, nullptr) << name;
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        if (c.contentsAfter == nullptr) {
            EXPECT_FALSE(qztest::FileExists(Host(name.c_str()))) << name;
        } else {
            EXPECT_EQ(qztest::ReadFileBytes(Host(name.c_str())), c.contentsAfter) << name;
        }
    }
}

TEST_F(FileTest, WriteSeekReadAndSize)
{
    HANDLE file = Open("data", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(file, "hello world", 11, &done, nullptr));
    EXPECT_EQ(done, 11u);
    EXPECT_EQ(GetFileSize(file, nullptr), 11u);

    // After writing 11 bytes the pointer sits at 11. Moving to 6 and reading 5 gives "world" and
    // leaves the pointer at 11 again, which sets up the empty read below.
    EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
    char buffer[16] = {};
    EXPECT_TRUE(ReadFile(file, buffer, 5, &done, nullptr));
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(std::string(buffer, 5), "world");
    // At the end a read succeeds with nothing read.
    EXPECT_TRUE(ReadFile(file, buffer, 5, &done, nullptr));
    EXPECT_EQ(done, 0u);

    // From the end of an 11-byte file, -5 lands on 6. Then -1 from the current position gives 5. A
    // further -6 would reach -1, before the start, so it is refused. The move method 7 is none of
    // the three known ones.
    EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_END), 6u);
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_CURRENT), 5u);
    EXPECT_EQ(SetFilePointer(file, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 5u) << "a refused move leaves the position";
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, 7), INVALID_SET_FILE_POINTER);

    // A 64-bit distance: 4 GiB + 2 from the start, past the end of the file.
    LONG high = 1;
    // With high = 1 the distance is 4 GiB + 2. The low 32 bits come back as the result, and the
    // high part is written back into high.
    EXPECT_EQ(SetFilePointer(file, 2, &high, FILE_BEGIN), 2u);
    EXPECT_EQ(high, 1);
    high = 0;
    EXPECT_EQ(SetFilePointer(file, 0, &high, FILE_CURRENT), 2u);
    EXPECT_EQ(high, 1);
    DWORD sizeHigh = 9;
    // Moving past the end does not grow the file: the size stays 11. sizeHigh starts at 9 to show
    // the call overwrites it with 0.
    EXPECT_EQ(GetFileSize(file, &sizeHigh), 11u);
    EXPECT_EQ(sizeHigh, 0u);
    EXPECT_TRUE(CloseHandle(file));
    EXPECT_EQ(qztest::ReadFileBytes(Host("data")), "hello world");
}

TEST_F(FileTest, AnOpenWithoutSharingRefusesEveryOtherOpenUntilClosed)
{
    HANDLE first = Open("log", GENERIC_WRITE, 0, OPEN_ALWAYS);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // The first handle shares nothing, so every later open is refused, whatever share mode it asks
    // for and whether it reads or writes.
    for (DWORD share : {0u, FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE}) {
        EXPECT_EQ(Open("log", GENERIC_WRITE, share, OPEN_ALWAYS), INVALID_HANDLE_VALUE) << share;
        EXPECT_EQ(Open("log", GENERIC_READ, share, OPEN_EXISTING), INVALID_HANDLE_VALUE) << share;
    }
    EXPECT_TRUE(CloseHandle(first));
    HANDLE second = Open("log", GENERIC_WRITE, 0, OPEN_ALWAYS);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    CloseHandle(second);
}

TEST_F(FileTest, ShareModesAreCheckedBothWays)
{
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    };
    // Sharing is checked in both directions. The second open's access must be allowed by the first
    // handle's share mode, and the first handle's access must be allowed by the second's share
    // mode. Row three fails because the first writes while the second shares only reading. The
    // last row asks for no data access, so it opens even though the first shares nothing.
    const Case cases[] = {
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},   // first does not share writing
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},   // second does not share writing
        {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {GENERIC_READ, FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ, true},
        {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_WRITE, false},   // second does not share reading
        {GENERIC_READ, 0, 0, 0, true},  // no data access: no part in sharing
    };
    Put("shared", "x");
    for (const Case& c : cases) {
        HANDLE first = Open("shared", c.firstAccess, c.firstShare, OPEN_EXISTING);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = Open("shared", c.secondAccess, c.secondShare, OPEN_EXISTING);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens)
            << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/" << c.secondShare;
        if (second != INVALID_HANDLE_VALUE) CloseHandle(second);
        CloseHandle(first);
    }
}

TEST_F(FileTest, ARefusedOpenDoesNotEmptyTheFile)
{
    Put("keep", "contents");
    HANDLE holder = Open("keep", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // The holder shares only reading, so these write opens are refused. The refusal must come
    // before truncation, or CREATE_ALWAYS and TRUNCATE_EXISTING would empty the file.
    EXPECT_EQ(Open("keep", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open("keep", GENERIC_WRITE, FILE_SHARE_READ, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
    CloseHandle(holder);
    EXPECT_EQ(qztest::ReadFileBytes(Host("keep")), "contents");
}

TEST_F(FileTest, DeleteRefusesOpenFilesFoldersAndMissingFiles)
{
    EXPECT_FALSE(DeleteFileA(Path("missing").c_str()));
    ASSERT_EQ(mkdir(Host("folder").c_str(), 0755), 0);
    EXPECT_FALSE(DeleteFileA(Path("folder").c_str()));

    Put("busy", "x");
    // This holder shares reading and writing but not deletion, so deleting fails until the handle
    // is closed.
    HANDLE holder = Open("busy", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    EXPECT_FALSE(DeleteFileA(Path("busy").c_str()));
    CloseHandle(holder);
    EXPECT_TRUE(DeleteFileA(Path("busy").c_str()));
    EXPECT_FALSE(qztest::FileExists(Host("busy")));

    Put("shared", "x");
    holder = Open("shared", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING);
    // With FILE_SHARE_DELETE the delete succeeds while the handle is still open. The file is then
    // absent once the handle closes.
    EXPECT_TRUE(DeleteFileA(Path("shared").c_str()));
    CloseHandle(holder);
    EXPECT_FALSE(qztest::FileExists(Host("shared")));
}

TEST_F(FileTest, FoldersAndEmptyNamesAreNotOpened)
{
    ASSERT_EQ(mkdir(Host("folder").c_str(), 0755), 0);
    // An existing folder is not opened as a file, even with read access and OPEN_EXISTING.
    EXPECT_EQ(Open("folder", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA("", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileA(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(FileTest, WindowsPathsFindFilesWhateverTheirCase)
{
    Put("Mixed.TXT", "found");
    // The file is stored as "Mixed.TXT" and asked for as "mixed.txt", so the lookup must match the
    // name regardless of case. The read asks for 8 bytes, and done reports the 5 that exist.
    HANDLE file = CreateFileA((WindowsPathFromHost(dir_.path()) + "\\mixed.txt").c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[8] = {};
    DWORD done = 0;
    EXPECT_TRUE(ReadFile(file, buffer, sizeof(buffer), &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "found");
    CloseHandle(file);
}

TEST_F(FileTest, BadHandlesAreRefused)
{
    // done starts at 7 to show that a refused WriteFile sets it to 0.
    DWORD done = 7;
    char byte = 0;
    EXPECT_FALSE(WriteFile(INVALID_HANDLE_VALUE, "x", 1, &done, nullptr));
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(ReadFile(nullptr, &byte, 1, &done, nullptr));
    EXPECT_EQ(SetFilePointer(INVALID_HANDLE_VALUE, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetFileSize(nullptr, nullptr), INVALID_FILE_SIZE);
    // A kernel object that is not a file.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // An event is a valid handle but not a file, so it is refused the same way as a bad handle.
    EXPECT_FALSE(WriteFile(event, "x", 1, &done, nullptr));
    CloseHandle(event);
}

TEST_F(FileTest, InjectedFaultsFailTheNamedCall)
{
    control::FailCall("CreateFileA", 1);
    // Each FailCall with count 1 fails only the next call of that name. This failed CREATE_NEW
    // made no file, so the retry with CREATE_NEW can still succeed.
    EXPECT_EQ(Open("f", GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(qztest::FileExists(Host("f")));
    HANDLE file = Open("f", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    control::FailCall("WriteFile", 1);
    EXPECT_FALSE(WriteFile(file, "abc", 3, &done, nullptr));
    EXPECT_TRUE(WriteFile(file, "abc", 3, &done, nullptr));
    control::FailCall("SetFilePointer", 1);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    // The armed fault was used by the previous call, so this one moves to 0 and returns it.
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
    char buffer[4] = {};
    control::FailCall("ReadFile", 1);
    EXPECT_FALSE(ReadFile(file, buffer, 3, &done, nullptr));
    control::FailCall("GetFileSize", 1);
    EXPECT_EQ(GetFileSize(file, nullptr), INVALID_FILE_SIZE);
    CloseHandle(file);
    control::FailCall("DeleteFileA", 1);
    EXPECT_FALSE(DeleteFileA(Path("f").c_str()));
    // The failed DeleteFileA left the file in place, so this second call deletes it.
    EXPECT_TRUE(DeleteFileA(Path("f").c_str()));
}

TEST_F(FileTest, HostPathsWithABackslashHaveNoWindowsForm)
{
    // A Linux folder may be named "a\b"; in Windows form that would read as two folders.
    struct Case {
        std::string host;
        bool expressible;
    };
    const Case cases[] = {
        {"/tmp/a\\b", false}, {"\\", false}, {"/tmp/end\\", false}, {"rel\\ative", false},
        {"/tmp/a/b", true},    {"/", true},     {"rel/ative", true},
    };
    for (const Case& c : cases) {
        // The last error is reset first, so the check below sees only what WindowsPathFromHost
        // set. An inexpressible host path gives an empty string and ERROR_INVALID_NAME. An
        // expressible one keeps no '/'.
        SetLastError(ERROR_SUCCESS);
        const std::string windows = WindowsPathFromHost(c.host);
        EXPECT_EQ(!windows.empty(), c.expressible) << c.host << " -> " << windows;
        EXPECT_EQ(GetLastError(), c.expressible ? ERROR_SUCCESS : ERROR_INVALID_NAME) << c.host;
        if (c.expressible) {
            EXPECT_EQ(windows.find('/'), std::string::npos) << windows;
        }
    }
}

TEST_F(FileTest, ACurrentDirectoryWithABackslashIsRefusedWithInvalidName)
{
    const std::string odd = Host("a\\b");
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    // The starting folder is saved so the test can return to it with SetCurrentDirectoryA after
    // the host has moved into the odd folder.
    char before[512];
    ASSERT_GT(GetCurrentDirectoryA(sizeof(before), before), 0u);
    ASSERT_EQ(qztest::ChangeHostDirectory(odd.c_str()), 0);
    char buffer[512] = "untouched";
    SetLastError(ERROR_SUCCESS);
    // Zero is returned, the error is ERROR_INVALID_NAME, and the buffer still reads "untouched",
    // so nothing partial was written.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof(buffer), buffer), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_STREQ(buffer, "untouched");
    // Asking for the size needed fails the same way rather than giving a size.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    // Back in an ordinary folder the current directory reads again.
    ASSERT_TRUE(SetCurrentDirectoryA(before));
    char after[512];
    // The returned length excludes the terminator and equals the byte count of the saved name.
    EXPECT_EQ(GetCurrentDirectoryA(sizeof(after), after), static_cast<DWORD>(std::string(before).size()));
    EXPECT_STREQ(after, before);
}
