// The native file set's folder entries (current directory, searches into FileInfo records)
// and temporary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/QzpFile.h"
#include "Files/QzpPath.h"
#include "System/QzpThread.h"
#include "test_file_native_fixture.h"

using namespace nativetest;

namespace {

// Sets the host's TMPDIR and time zone for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name)
    {
        const char* old = getenv(name);
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        setenv(name, value.c_str(), 1);
        tzset();
    }
    ~ScopedEnvironment()
    {
        // Restores the old value, or removes the variable if it was not set before. Then tzset is
        // called again.
        if (hadOld_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
        tzset();
    }

private:
    // Only the pointer is kept. The name must outlive the object, which the string literals used
    // here do.
    const char* name_;
    bool hadOld_ = false;
    std::string old_;
};

}  // namespace

TEST_F(NativeFile, SearchesFillFileInfoRecordsWithLocalTimes)
{
    // "JST-9" is a POSIX zone nine hours ahead of UTC. The timestamp below is chosen so that
    // adding those nine hours carries the local time into the next day, month and year.
    ScopedEnvironment zone("TZ", "JST-9");
    Put("a.png", "12345");
    ASSERT_EQ(mkdir((dir_.path() + u8"/表示").c_str(), 0755), 0);
    Put(u8"表示/b.png", std::string(70000, 'b'));
    // 2021-12-31 20:00:00 UTC: 2022-01-01 05:00:00 in Japan.
    const struct timespec times[2] = {{1640980800, 0}, {1640980800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_.path() + "/a.png").c_str(), times, 0), 0);

    FileInfo info;
    // Filling the record with 0x55 makes any field that FindFirst leaves unset show up as a wrong
    // value.
    std::memset(&info, 0x55, sizeof(info));
    SearchValue search = table_->FindFirst(Path("*.png").c_str(), &info);
    ASSERT_NE(search, -1);
    EXPECT_STREQ(info.name, "a.png");
    EXPECT_EQ(info.isDirectory, 0);
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.lastWriteTime.Year, 2022);
    EXPECT_EQ(info.lastWriteTime.Mon, 1);
    EXPECT_EQ(info.lastWriteTime.Day, 1);
    EXPECT_EQ(info.lastWriteTime.Hour, 5);
    EXPECT_EQ(info.lastWriteTime.Min, 0);
    EXPECT_EQ(info.lastWriteTime.Sec, 0);
    EXPECT_GE(info.creationTime.Year, 2022);  // born now, or (without birth times) the write time
    // The subfolder's name has no ".png", so "a.png" is the only match.
    EXPECT_EQ(table_->FindNext(search, &info), -1);
    EXPECT_EQ(table_->FindClose(search), 0);
    // A search that is already closed is refused with -1.
    EXPECT_EQ(table_->FindClose(search), -1);

    // The Japanese folder, by a Shift-JIS pattern; the folder itself is a directory entry.
    search = table_->FindFirst(Path("表示\\*").c_str(), nullptr);  // no record wanted
    ASSERT_NE(search, -1);
    std::vector<std::string> names;
    while (table_->FindNext(search, &info) == 0) {
        names.push_back(info.name);
        if (names.back() == "b.png") {
            EXPECT_EQ(info.isDirectory, 0);
            EXPECT_EQ(info.size, 70000u);
        } else {
            EXPECT_EQ(info.isDirectory, 1) << info.name;
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"..", "b.png"}));
    EXPECT_EQ(table_->FindClose(search), 0);
    search = table_->FindFirst(Path("表*").c_str(), &info);
    ASSERT_NE(search, -1);
    EXPECT_STREQ(info.name, "表示");
    EXPECT_EQ(info.isDirectory, 1);
    EXPECT_EQ(table_->FindClose(search), 0);
    EXPECT_EQ(table_->FindFirst(Path("*.bmp").c_str(), &info), -1);
}

TEST_F(NativeFile, TheCurrentDirectoryGoesThroughTheTable)
{
    ASSERT_EQ(mkdir((dir_.path() + u8"/データ").c_str(), 0755), 0);
    // ChangeDir returns nonzero on success and 0 on failure. GetDir returns the length of the path
    // it writes.
    EXPECT_NE(table_->ChangeDir(Path("データ").c_str()), 0);
    char buffer[260];
    EXPECT_EQ(table_->GetDir(buffer), static_cast<int>(Path("データ").size()));
    EXPECT_EQ(std::string(buffer), Path("データ"));
    EXPECT_EQ(table_->ChangeDir(Path("missing").c_str()), 0);
    EXPECT_EQ(std::string(buffer), Path("データ"));
    // Moving back up ends the test in the fixture folder.
    ASSERT_NE(table_->ChangeDir(".."), 0);
}

TEST_F(NativeFile, MakeTempFileCreatesAFreshFileOpenForWriting)
{
    ScopedEnvironment tmp("TMPDIR", dir_.path());
    char name[260];
    // Filling the buffer with 'z' shows that MakeTempFile writes a terminated name into it.
    std::memset(name, 'z', sizeof(name));
    qzp::HANDLE file = MakeTempFile(name);
    ASSERT_NE(file, nullptr);
    const std::string folder = qzp::WindowsPathFromHost(dir_.path()) + "\\tmp";
    // The name is the temporary folder followed by "\\tmp", and it ends in ".tmp".
    EXPECT_EQ(std::string(name).compare(0, folder.size(), folder), 0) << name;
    EXPECT_EQ(std::string(name).substr(std::strlen(name) - 4), ".tmp");
    qzp::DWORD written = 0;
    EXPECT_TRUE(qzp::WriteFile(file, "data", 4, &written, nullptr));
    // No sharing: nobody else may open it while it is open.
    EXPECT_EQ(qzp::CreateFileA(name, qzp::GENERIC_READ, qzp::FILE_SHARE_READ | qzp::FILE_SHARE_WRITE, nullptr,
                               qzp::OPEN_EXISTING, 0, nullptr),
              qzp::INVALID_HANDLE_VALUE);
    // The handle is closed before the bytes are read back through the host path.
    qzp::CloseHandle(file);
    EXPECT_EQ(qztest::ReadFileBytes(qzp::HostPathFromWindows(name)), "data");

    // Without a name out, and twice: two different files.
    qzp::HANDLE second = MakeTempFile(nullptr);
    ASSERT_NE(second, nullptr);
    char third[260];
    qzp::HANDLE another = MakeTempFile(third);
    ASSERT_NE(another, nullptr);
    EXPECT_STRNE(third, name);
    qzp::CloseHandle(second);
    qzp::CloseHandle(another);
}

TEST_F(NativeFile, MakeTempFileFailsWhenTheSystemRefuses)
{
    ScopedEnvironment tmp("TMPDIR", dir_.path() + "/missing");
    EXPECT_EQ(MakeTempFile(nullptr), nullptr);  // no such folder
    // This declaration comes second, so it is destroyed first. Restoring therefore runs in
    // reverse, and TMPDIR ends up as it was before the test.
    ScopedEnvironment here("TMPDIR", dir_.path());
    for (const char* call : {"GetTempPathA", "GetTempFileNameA", "DeleteFileA"}) {
        qzp::control::FailCall(call, 1);
        // Each listed call is made to fail once. After every failure the name buffer must still
        // read "untouched".
        char name[260] = "untouched";
        // (A refused delete leaves the unique file in place, so the create of a new one fails.)
        EXPECT_EQ(MakeTempFile(name), nullptr) << call;
        EXPECT_STREQ(name, "untouched") << call;
        qzp::control::ClearFaults();
    }
}
