// The file calls speak Shift-JIS while the host names its files in UTF-8: folders whose
// names hold a trail byte 0x5C, round trips of the current directory, and names that have
// no form on the other side.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "Files/QzpDirectory.h"
#include "Files/QzpFile.h"
#include "Files/QzpPath.h"
#include "QzTestSupport.h"
#include "System/QzpLastError.h"
#include "System/QzpThread.h"

namespace {

using namespace qzp;

class FilesText : public ::testing::Test {
protected:
    std::string Host(const std::string& name) { return dir_.path() + "/" + name; }
    std::string Folder() { return WindowsPathFromHost(dir_.path()) + "\\"; }
    void Put(const std::string& hostName, const std::string& bytes)
    {
        ASSERT_TRUE(qztest::WriteFileBytes(Host(hostName), bytes)) << hostName;
    }
    std::string ReadAll(const std::string& windowsPath)
    {
        HANDLE file = CreateFileA(windowsPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "<not opened>";
        char buffer[64];
        DWORD done = 0;
        ReadFile(file, buffer, sizeof(buffer), &done, nullptr);
        CloseHandle(file);
        return std::string(buffer, done);
    }
    qztest::ScopedTempDir dir_;
};

}  // namespace

TEST_F(FilesText, PicturesInJapaneseFoldersOpen)
{
    // "表" is 0x95 0x5C and "ソ" 0x83 0x5C in Shift-JIS: the trail byte is a backslash.
    struct Case {
        std::string hostFolder;   // UTF-8
        std::string windowsName;  // Shift-JIS
    };
    const Case cases[] = {
        {u8"表示", "表示"}, {u8"データ", "データ"}, {u8"ソフト", "ソフト"}, {u8"表", "表"},
    };
    ASSERT_EQ(static_cast<unsigned char>(cases[0].windowsName[1]), 0x5C);
    for (const Case& c : cases) {
        ASSERT_EQ(mkdir(Host(c.hostFolder).c_str(), 0755), 0);
        Put(c.hostFolder + "/pic.png", "picture");
        EXPECT_EQ(ReadAll(Folder() + c.windowsName + "\\pic.png"), "picture") << c.hostFolder;
        EXPECT_EQ(ReadAll(Folder() + c.windowsName + "/PIC.PNG"), "picture") << c.hostFolder;
    }
}

TEST_F(FilesText, CreatedAndDeletedFilesCarryUtf8NamesOnTheHost)
{
    const std::string windows = Folder() + "表示.txt";
    HANDLE file = CreateFileA(windows.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, "abc", 3, &written, nullptr));
    CloseHandle(file);
    EXPECT_EQ(qztest::ReadFileBytes(Host(u8"表示.txt")), "abc");
    EXPECT_TRUE(DeleteFileA(windows.c_str()));
    EXPECT_FALSE(qztest::FileExists(Host(u8"表示.txt")));
}

TEST_F(FilesText, TheCurrentDirectoryGoesBothWaysInShiftJis)
{
    ASSERT_EQ(mkdir(Host(u8"表示").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Host(u8"表示/データ").c_str(), 0755), 0);
    ASSERT_TRUE(SetCurrentDirectoryA((Folder() + "表示\\データ").c_str()));
    char host[4096];
    ASSERT_NE(getcwd(host, sizeof(host)), nullptr);
    EXPECT_EQ(std::string(host), Host(u8"表示/データ"));
    char buffer[260];
    const DWORD length = GetCurrentDirectoryA(sizeof(buffer), buffer);
    const std::string expected = Folder() + "表示\\データ";
    EXPECT_EQ(length, expected.size());
    EXPECT_EQ(std::string(buffer), expected);
    // Too small by one: the size needed, buffer untouched.
    std::memset(buffer, 'z', sizeof(buffer));
    EXPECT_EQ(GetCurrentDirectoryA(static_cast<DWORD>(expected.size()), buffer), expected.size() + 1);
    EXPECT_EQ(buffer[0], 'z');
    // Relative names from here.
    ASSERT_TRUE(SetCurrentDirectoryA(".."));
    EXPECT_EQ(GetCurrentDirectoryA(sizeof(buffer), buffer), (Folder() + "表示").size());
}

TEST_F(FilesText, NamesWithoutAFormOnTheOtherSideAreRefusedWithInvalidName)
{
    // Windows names that are not Shift-JIS: an undefined row, a byte that leads nothing, a
    // lead byte with no trail, and a duplicate code that would come back as its twin.
    for (const char* name : {"\x85\x40.txt", "a\xA0.txt", "end\x81", "\xED\x40.txt"}) {
        const std::string windows = Folder() + name;
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateFileA(windows.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(DeleteFileA(windows.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(SetCurrentDirectoryA(windows.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
        EXPECT_EQ(HostPathFromWindows(windows.c_str()), "");
    }
    // Nothing was made on the host under any spelling.
    EXPECT_EQ(std::system(("test -z \"$(ls -A '" + dir_.path() + "')\"").c_str()), 0);

    // Host folders without a Shift-JIS form: the current directory cannot be told.
    for (const std::string& hostName : {std::string(u8"a¥b"), std::string(u8"ünï"), std::string("bad\xFF")}) {
        ASSERT_EQ(mkdir(Host(hostName).c_str(), 0755), 0) << hostName;
        ASSERT_EQ(qztest::ChangeHostDirectory(Host(hostName).c_str()), 0);
        char buffer[512] = "untouched";
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(GetCurrentDirectoryA(sizeof(buffer), buffer), 0u) << hostName;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << hostName;
        EXPECT_STREQ(buffer, "untouched");
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(WindowsPathFromHost(Host(hostName)), "") << hostName;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << hostName;
        ASSERT_EQ(qztest::ChangeHostDirectory(dir_.path().c_str()), 0);
    }
}

TEST(FilesTextEdge, ConversionsAreStrictAndAsciiPassesUnchanged)
{
    std::string out = "kept";
    EXPECT_TRUE(Utf8FromShiftJis("plain\\path/name.txt", &out));
    EXPECT_EQ(out, "plain\\path/name.txt");
    EXPECT_TRUE(Utf8FromShiftJis("表示", &out));
    EXPECT_EQ(out, u8"表示");
    EXPECT_TRUE(ShiftJisFromUtf8(u8"ﾃﾞｰﾀ", &out));  // half-width katakana: one byte each
    EXPECT_EQ(out, "ﾃﾞｰﾀ");
    EXPECT_EQ(out.size(), 4u);
    out = "kept";
    EXPECT_FALSE(Utf8FromShiftJis("\x81", &out));
    EXPECT_FALSE(ShiftJisFromUtf8(u8"¥", &out));
    EXPECT_FALSE(ShiftJisFromUtf8("\xC3", &out));
    EXPECT_EQ(out, "kept");
}
