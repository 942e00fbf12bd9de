// Finding files by Windows name: names that exist as written, names in another case, and
// the current directory the platform keeps.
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

// A small tree: Alpha/Beta/gamma.txt, and two folders whose names differ only in case.
class FilesLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"Alpha", "Alpha/Beta", "Both", "both"}) {
            ASSERT_EQ(mkdir(Host(folder).c_str(), 0755), 0) << folder;
        }
        Put("Alpha/Beta/gamma.txt", "gamma");
        Put("Both/x", "upper");
        Put("both/x", "lower");
    }
    std::string Host(const std::string& name) { return dir_.path() + "/" + name; }
    std::string Folder() { return WindowsPathFromHost(dir_.path()) + "\\"; }
    void Put(const std::string& name, const std::string& bytes)
    {
        ASSERT_TRUE(qztest::WriteFileBytes(Host(name), bytes)) << name;
    }
    static std::string ReadAll(HANDLE file)
    {
        char buffer[64];
        DWORD done = 0;
        if (!ReadFile(file, buffer, sizeof(buffer), &done, nullptr)) return "<read failed>";
        return std::string(buffer, done);
    }
    static std::string Current()
    {
        char buffer[1024];
        const DWORD length = GetCurrentDirectoryA(sizeof(buffer), buffer);
        return length > 0 && length < sizeof(buffer) ? std::string(buffer, length) : "<none>";
    }
    static std::string HostCurrent()
    {
        char buffer[4096];
        return getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "<none>";
    }
    qztest::ScopedTempDir dir_;
};

// Threads run under ThreadSanitizer in their own suite.
class FilesLookupThreads : public FilesLookup {};

}  // namespace

TEST_F(FilesLookup, NamesAsWrittenAndInAnyCaseGiveTheHostPath)
{
    struct Case {
        const char* windows;  // below the test folder
        const char* host;     // what it names there
        const char* content;  // what opening it reads, or null: not a file that opens
    };
    const Case cases[] = {
        {"Alpha\\Beta\\gamma.txt", "Alpha/Beta/gamma.txt", "gamma"},   // as written
        {"alpha\\BETA\\Gamma.TXT", "Alpha/Beta/gamma.txt", "gamma"},   // every component in another case
        {"Alpha\\beta\\gamma.txt", "Alpha/Beta/gamma.txt", "gamma"},   // one in the middle
        {"ALPHA/Beta\\GAMMA.txt", "Alpha/Beta/gamma.txt", "gamma"},    // both separators
        {"Alpha\\\\Beta//gamma.txt", "Alpha/Beta/gamma.txt", "gamma"}, // runs of separators
        {"alpha\\..\\Alpha\\beta\\gamma.txt", "Alpha/../Alpha/Beta/gamma.txt", "gamma"},
        {"Both\\x", "Both/x", "upper"},                                // the exact name wins
        {"both\\x", "both/x", "lower"},
        {"alpha\\missing.txt", "Alpha/missing.txt", nullptr},          // the folder still found
        {"missing\\beta", "missing/beta", nullptr},
        {"Alpha\\", "Alpha/", nullptr},                                // a folder: not opened
        {"alpha\\beta\\", "Alpha/Beta/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        const std::string windows = Folder() + c.windows;
        EXPECT_EQ(HostPathFromWindows(windows.c_str()), Host(c.host));
        // The drive letter in either case, and no drive at all, name the same place.
        std::string lowerDrive = windows;
        lowerDrive[0] = 'c';
        EXPECT_EQ(HostPathFromWindows(lowerDrive.c_str()), Host(c.host));
        EXPECT_EQ(HostPathFromWindows(windows.substr(2).c_str()), Host(c.host));

        for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS}) {
            SCOPED_TRACE(disposition);
            if (c.content == nullptr && disposition == OPEN_ALWAYS) continue;  // would make one
            HANDLE file = CreateFileA(windows.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (c.content == nullptr) {
                EXPECT_EQ(file, INVALID_HANDLE_VALUE);
                continue;
            }
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            EXPECT_EQ(ReadAll(file), c.content);
            CloseHandle(file);
        }
    }
    // Opening in another case never made a second file beside the first.
    EXPECT_FALSE(qztest::FileExists(Host("Alpha/Beta/Gamma.TXT")));
    EXPECT_FALSE(qztest::FileExists(Host("Alpha/Beta/GAMMA.txt")));
}

TEST_F(FilesLookup, OpenFailuresKeepTheirErrors)
{
    struct Case {
        const char* windows;
        DWORD access;
        DWORD error;
    };
    const Case cases[] = {
        {"Alpha\\nothing.txt", GENERIC_READ, ERROR_FILE_NOT_FOUND},
        {"nowhere\\nothing.txt", GENERIC_READ, ERROR_FILE_NOT_FOUND},
        {"Alpha\\Beta\\gamma.txt\\below", GENERIC_READ, ERROR_FILE_NOT_FOUND},  // a file as a folder
        {"alpha\\beta", GENERIC_READ, ERROR_ACCESS_DENIED},                      // a folder
        {"Alpha", GENERIC_WRITE, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateFileA((Folder() + c.windows).c_str(), c.access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(FilesLookup, TheCurrentDirectoryFollowsSetCurrentDirectoryAndOnlyIt)
{
    const std::string root = Folder().substr(0, Folder().size() - 1);
    struct Case {
        std::string path;      // given to SetCurrentDirectoryA from the test folder
        bool accepted;
        std::string expected;  // the current directory after it
        DWORD error;           // when refused
    };
    const Case cases[] = {
        {"Alpha", true, root + "\\Alpha", 0},
        {"alpha\\BETA", true, root + "\\Alpha\\Beta", 0},
        {"Alpha\\Beta\\..", true, root + "\\Alpha", 0},
        {"..", true, WindowsPathFromHost(dir_.path().substr(0, dir_.path().rfind('/'))), 0},
        {root + "\\Both", true, root + "\\Both", 0},
        {".", true, root, 0},
        {"missing", false, root, ERROR_PATH_NOT_FOUND},
        {"Alpha\\Beta\\gamma.txt", false, root, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(SetCurrentDirectoryA(root.c_str()));
        ASSERT_EQ(Current(), root);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(SetCurrentDirectoryA(c.path.c_str()) != FALSE, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_EQ(Current(), c.expected);
        // The host agrees, so relative names open from there.
        EXPECT_EQ(WindowsPathFromHost(HostCurrent()), c.expected);
    }
    // A relative name after a change opens from the new place.
    ASSERT_TRUE(SetCurrentDirectoryA((root + "\\alpha\\beta").c_str()));
    HANDLE file = CreateFileA("GAMMA.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ReadAll(file), "gamma");
    CloseHandle(file);

    // A chdir made behind the platform's back is not seen until the platform is told.
    ASSERT_TRUE(SetCurrentDirectoryA(root.c_str()));
    ASSERT_EQ(Current(), root);
    ASSERT_EQ(chdir(Host("Both").c_str()), 0);
    EXPECT_EQ(Current(), root);
    control::HostDirectoryChanged();
    EXPECT_EQ(Current(), root + "\\Both");
    ASSERT_TRUE(SetCurrentDirectoryA(root.c_str()));
}

TEST_F(FilesLookupThreads, ReadersOfTheCurrentDirectoryWhileItChangesSeeWholeNames)
{
    const std::string root = Folder().substr(0, Folder().size() - 1);
    const std::string names[2] = {root + "\\Alpha", root + "\\Alpha\\Beta"};
    struct Reader {
        const std::string* names;
        int bad = 0;
    } reader{names};
    auto run = [](void* parameter) -> DWORD {
        auto* r = static_cast<Reader*>(parameter);
        for (int i = 0; i < 2000; ++i) {
            const std::string now = Current();
            if (now != r->names[0] && now != r->names[1]) ++r->bad;
        }
        return 0;
    };
    ASSERT_TRUE(SetCurrentDirectoryA(names[0].c_str()));
    HANDLE thread = CreateThread(nullptr, 0, run, &reader, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(SetCurrentDirectoryA(names[i % 2].c_str()));
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(reader.bad, 0);
    ASSERT_TRUE(SetCurrentDirectoryA(root.c_str()));
}
