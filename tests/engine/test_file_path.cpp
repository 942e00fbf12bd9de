// The file layer's path helpers: absolute paths (drives, network paths, "." and "..",
// double-byte names whose trail byte is a backslash, results too long for 260 bytes) and
// splitting a path into folder, name, base name and extension.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "QzFile.h"

namespace {

// "ソ" in Shift-JIS: its trail byte is a backslash.
const std::string kSo = "\x83\x5C";

// One row of the MakeAbsolutePath table. The test body turns the sentinels back into calls:
// "<null>" becomes a null path pointer, and "<fail>" means a result of -1 with the output emptied.
struct AbsoluteCase {
    const char* name;
    std::string path;      // "<null>" for a null path
    std::string current;
    std::string expected;  // "<fail>" for -1
};

// gtest finds this overload by argument-dependent lookup and prints only the case name when a case
// fails, instead of dumping the struct's bytes.
void PrintTo(const AbsoluteCase& c, std::ostream* out) { *out << c.name; }

std::vector<AbsoluteCase> AbsoluteCases()
{
    // For "JustFits", "C:" plus a backslash plus 256 characters is 259 characters, which with the
    // terminator fills the 260 bytes. "OneTooLong" needs 260 characters plus the terminator, so it
    // fails. "ManyDotDotsStopAtTheDrive" ends as a bare "C:" without a backslash. The double-byte
    // rows check that the 0x5C trail byte of kSo is never taken as a separator, so ".." drops the
    // whole name.
    return {
        {"RelativeName", "a\\b.png", "C:\\X", "C:\\X\\a\\b.png"},
        {"SlashesBecomeBackslashes", "a/./b//c", "C:\\X", "C:\\X\\a\\b\\c"},
        {"CurrentWithTrailingBackslash", "a", "C:\\", "C:\\a"},
        {"OtherDrive", "D:\\data\\x.png", "C:\\X", "D:\\data\\x.png"},
        {"DriveRelativeIsTakenFromTheRoot", "C:name", "C:\\X", "C:\\name"},
        {"NetworkPath", "\\\\server\\share\\f", "C:\\X", "\\\\server\\share\\f"},
        {"NetworkPathWithSlashes", "//server/share/f", "C:\\X", "\\\\server\\share\\f"},
        {"RootOfTheCurrentDrive", "/x", "D:\\X\\Y", "D:\\x"},
        {"RootWithBackslash", "\\x\\y", "C:\\X", "C:\\x\\y"},
        {"Dot", ".", "C:\\X\\Y", "C:\\X\\Y"},
        {"DotDot", "..", "C:\\X\\Y", "C:\\X"},
        {"DotDotAboveTheRootKeepsTheDrive", "a\\..\\..\\b", "C:\\X", "C:\\b"},
        {"ManyDotDotsStopAtTheDrive", "..\\..\\..\\..", "C:\\X", "C:"},
        {"EmptyPathIsTheCurrentDirectory", "", "C:\\X", "C:\\X"},
        {"NullPathIsTheCurrentDirectory", "<null>", "C:\\X\\Y", "C:\\X\\Y"},
        {"TrailByteBackslashStaysInItsName", "a\\" + kSo + "\\f.txt", "C:\\X", "C:\\X\\a\\" + kSo + "\\f.txt"},
        {"DotDotRemovesAWholeDoubleByteName", kSo + "\\..\\b", "C:\\X", "C:\\X\\b"},
        {"DotDotAfterADoubleByteFolder", "..", "C:\\" + kSo, "C:"},
        {"JustFits", std::string(256, 'n'), "C:", "C:\\" + std::string(256, 'n')},
        {"OneTooLong", std::string(257, 'n'), "C:", "<fail>"},
        {"FarTooLong", std::string(300, 'n'), "C:\\X", "<fail>"},
    };
}

class MakeAbsolutePathTest : public ::testing::TestWithParam<AbsoluteCase> {};

TEST_P(MakeAbsolutePathTest, GivesTheExpectedPath)
{
    const AbsoluteCase& c = GetParam();
    char out[kFilePathBytes];
    // The output is filled with 'x' so that a failure which left it untouched cannot pass as an
    // empty string; the failure path must write the empty string itself.
    std::memset(out, 'x', sizeof(out));
    const char* path = c.path == "<null>" ? nullptr : c.path.c_str();
    const int result = MakeAbsolutePath(path, out, c.current.c_str());
    if (c.expected == "<fail>") {
        EXPECT_EQ(result, -1);
        EXPECT_STREQ(out, "") << "never a shortened path";
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(std::string(out), c.expected);
    }
}

// The fourth argument names each instance after its case. gtest accepts only letters, digits and
// underscores in these names, and every case name here is plain alphanumeric.
INSTANTIATE_TEST_SUITE_P(Paths, MakeAbsolutePathTest, ::testing::ValuesIn(AbsoluteCases()),
                         [](const ::testing::TestParamInfo<AbsoluteCase>& info) { return info.param.name; });

// A table whose GetDir answers what a test sets; every other entry is the built-in one.
std::string g_tableDirectory;
// This copies whatever the test stored and returns its length. An empty string therefore returns
// 0, which MakeAbsolutePath treats as a directory it cannot read.
int TableGetDir(char* buffer)
{
    std::strcpy(buffer, g_tableDirectory.c_str());
    return static_cast<int>(g_tableDirectory.size());
}

// SetUp copies the whole current table so every other entry keeps working, swaps in TableGetDir,
// and installs the copy. TearDown passes null to go back to the built-in set.
class TableDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        StreamFunctionTable table = *GetStreamFunctionTable();
        table.GetDir = TableGetDir;
        SetStreamFunctionTable(&table);
    }
    void TearDown() override { SetStreamFunctionTable(nullptr); }
};

TEST_F(TableDirectory, WithoutACurrentDirectoryTheTablesGetDirIsAsked)
{
    g_tableDirectory = "E:\\From\\Table";
    char out[kFilePathBytes];
    // A null current directory makes MakeAbsolutePath ask the table. "..\\x" against
    // "E:\\From\\Table" drops "Table" and gives "E:\\From\\x".
    ASSERT_EQ(MakeAbsolutePath("..\\x", out, nullptr), 0);
    EXPECT_STREQ(out, "E:\\From\\x");
}

TEST_F(TableDirectory, AnUnreadableDirectoryIsAFailure)
{
    g_tableDirectory = "";
    // The output starts as "old" so the check can show that failure clears it rather than leaving
    // it as it was.
    char out[kFilePathBytes] = "old";
    EXPECT_EQ(MakeAbsolutePath("x", out, nullptr), -1);
    EXPECT_STREQ(out, "");
}

struct SplitCase {
    const char* name;
    std::string path;
    std::string directory, fileName, baseName, extension;
};

void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

std::vector<SplitCase> SplitCases()
{
    // "LastDotOfTheNameOnly" shows that a dot in a folder ("a.b") is ignored and only the name's
    // last dot splits, so "c.tar.gz" becomes "c.tar" and "gz". "DotFirst" gives an empty base
    // name. "TrailingSeparator" gives an empty name. In "DoubleByteNameEndingInTheTrailByte" the
    // final 0x5C is still part of the name, so the folder is "dir".
    return {
        {"Full", "C:\\a\\b.png", "C:\\a", "b.png", "b", "png"},
        {"NameOnly", "b.png", "", "b.png", "b", "png"},
        {"Slashes", "data/img/x.png", "data/img", "x.png", "x", "png"},
        {"DriveColonStaysWithTheDrive", "C:x.png", "C:", "x.png", "x", "png"},
        {"LastDotOfTheNameOnly", "C:\\a.b\\c.tar.gz", "C:\\a.b", "c.tar.gz", "c.tar", "gz"},
        {"NoDotInTheName", "C:\\a.b\\c", "C:\\a.b", "c", "c", ""},
        {"DotFirst", "dir\\.hidden", "dir", ".hidden", "", "hidden"},
        {"TrailingSeparator", "dir\\", "dir", "", "", ""},
        {"DoubleByteNameEndingInTheTrailByte", "dir\\" + kSo, "dir", kSo, kSo, ""},
        {"DoubleByteNameWithExtension", kSo + ".png", "", kSo + ".png", kSo, "png"},
    };
}

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesEachPart)
{
    const SplitCase& c = GetParam();
    char directory[kFilePathBytes], fileName[kFilePathBytes], baseName[kFilePathBytes], extension[kFilePathBytes];
    ASSERT_EQ(SplitDirectoryAndFileName(c.path.c_str(), fileName, directory), 0);
    EXPECT_EQ(std::string(directory), c.directory);
    EXPECT_EQ(std::string(fileName), c.fileName);
    // SplitBaseNameAndExtension is also given the whole path, yet its base name carries no folder:
    // "C:\\a\\b.png" gives "b".
    ASSERT_EQ(SplitBaseNameAndExtension(c.path.c_str(), baseName, extension), 0);
    EXPECT_EQ(std::string(baseName), c.baseName);
    EXPECT_EQ(std::string(extension), c.extension);
    // Either output may be left out.
    EXPECT_EQ(SplitDirectoryAndFileName(c.path.c_str(), nullptr, directory), 0);
    EXPECT_EQ(std::string(directory), c.directory);
    EXPECT_EQ(SplitBaseNameAndExtension(c.path.c_str(), nullptr, extension), 0);
    EXPECT_EQ(std::string(extension), c.extension);
}

INSTANTIATE_TEST_SUITE_P(Paths, SplitTest, ::testing::ValuesIn(SplitCases()),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(SplitPath, GivesEveryPartOfTheAbsolutePath)
{
    char full[kFilePathBytes], directory[kFilePathBytes], fileName[kFilePathBytes], baseName[kFilePathBytes],
        extension[kFilePathBytes];
    // The ".." is resolved before the split, so "img/../img\\bar.png" under "C:\\GAME" becomes
    // "C:\\GAME\\img\\bar.png". The directory part is taken from that absolute path.
    ASSERT_EQ(SplitPath("img/../img\\bar.png", full, directory, fileName, baseName, extension, "C:\\GAME"), 0);
    EXPECT_STREQ(full, "C:\\GAME\\img\\bar.png");
    EXPECT_STREQ(directory, "C:\\GAME\\img");
    EXPECT_STREQ(fileName, "bar.png");
    EXPECT_STREQ(baseName, "bar");
    EXPECT_STREQ(extension, "png");
    // Outputs may be left out; a path too long for 260 bytes gives nothing at all.
    EXPECT_EQ(SplitPath("x.y", nullptr, nullptr, nullptr, baseName, nullptr, "C:\\GAME"), 0);
    EXPECT_STREQ(baseName, "x");
    // 280 characters cannot fit, so the call returns -1 and the full path, name and extension
    // outputs are emptied, not left with the previous call's values.
    EXPECT_EQ(SplitPath(std::string(280, 'n').c_str(), full, directory, fileName, baseName, extension, "C:"), -1);
    EXPECT_STREQ(full, "");
    EXPECT_STREQ(fileName, "");
    EXPECT_STREQ(extension, "");
}

TEST(ReplaceExtension, KeepsTheFolderAndBaseName)
{
    struct Case {
        std::string path, extension, expected;
    };
    // The folder is kept exactly as written, slashes included, and a backslash joins it to the new
    // name: "data/img/bar.png" becomes "data/img\\bar.bmp". A name with no dot, such as
    // "C:\\x\\y", simply gets the extension appended.
    const Case cases[] = {
        {"data\\bar.png", "bmp", "data\\bar.bmp"},
        {"data/img/bar.png", "bmp", "data/img\\bar.bmp"},
        {"C:\\x\\y", "raw", "C:\\x\\y.raw"},
        {"bar.png", "bmp", "bar.bmp"},          // no folder: the name stays relative
        {"C:bar.png", "bmp", "C:bar.bmp"},
        {"dir\\" + kSo + ".png", "bmp", "dir\\" + kSo + ".bmp"},
    };
    for (const Case& c : cases) {
        char out[kFilePathBytes];
        ASSERT_EQ(ReplaceExtension(c.path.c_str(), out, c.extension.c_str()), 0) << c.path;
        EXPECT_EQ(std::string(out), c.expected) << c.path;
    }
    char out[kFilePathBytes] = "old";
    // 255 characters plus ".long" make 260 characters, which with the terminator is one byte over
    // 260. The call fails and empties the output.
    EXPECT_EQ(ReplaceExtension(std::string(255, 'n').c_str(), out, "long"), -1);
    EXPECT_STREQ(out, "");
}

}  // namespace
