// A log that cannot be created or written is told once on standard error, with the path
// and the reason, and the engine starts and runs as before; a refused second copy says so
// on standard error as well as in its log.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "Files/QzpPath.h"
#include "QzTestWindow.h"

namespace {

struct ChildResult {
    int exitCode;       // -1 when the child did not exit normally
    std::string error;  // everything it wrote on standard error
};

// Runs `body` in a child process whose standard error goes to a pipe.
ChildResult RunInChild(const std::function<int()>& body)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {-1, "pipe failed"};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], 2);
        close(pipeEnds[1]);
        _exit(body());
    }
    close(pipeEnds[1]);
    std::string error;
    char buffer[512];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0) error.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return {-1, error};
    return {WEXITSTATUS(status), error};
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Starts the engine, runs a few frames that write to the log, and ends it. The exit code
// says where it went wrong (0: started, ran and ended).
int StartRunAndEnd()
{
    SetMainWindowTitle(("qz log test " + std::to_string(getpid())).c_str());
    ChangeWindowMode(1);
    if (EngineInit() != 0) return 10;
    for (int frame = 0; frame < 5; ++frame) {
        LogAddFormatted("frame %d", frame);
        if (PumpWindowMessages() != 0) return 11;
        if (PresentScreen() != 0) return 12;
    }
    if (IsEngineInitialised() != 1) return 13;
    EngineEnd();
    return 0;
}

// Makes `path` and every folder above it.
bool MakeFolders(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') {
            const std::string part = path.substr(0, at);
            if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return true;
}

// A folder below `base` whose host path is `length` characters long.
std::string LongFolder(const std::string& base, size_t length)
{
    std::string path = base;
    while (path.size() < length) {
        const size_t left = length - path.size() - 1;  // after the separator
        path += "/" + std::string(left < 60 ? left : 60, 'd');
        if (path.back() == '/') path += 'e';
    }
    return path;
}

// Makes a folder below `test` whose host path is `length` characters long and enters it.
// Runs in the child, which it ends when that fails.
std::string EnterLongFolder(const std::string& test, size_t length)
{
    const std::string folder = LongFolder(test, length);
    if (!MakeFolders(folder) || qztest::ChangeHostDirectory(folder.c_str()) != 0) _exit(20);
    return folder;
}

// The start of the test folder's Windows form, which a message about a long path holds.
std::string TestFolderStart(const std::string& test) { return qzp::WindowsPathFromHost(test).substr(0, 40); }

struct UnwritableCase {
    const char* name;
    // Prepares the situation inside the test folder and returns the folder in which no
    // log may appear. Runs in the child, so it may change the current directory.
    std::function<std::string(const std::string& testFolder)> prepare;
    // Reasons the message may give.
    std::vector<std::string> reasons;
    // A text the message must hold (a part of the path), may be empty.
    std::function<std::string(const std::string& testFolder)> pathPart;
};

void PrintTo(const UnwritableCase& c, std::ostream* out) { *out << c.name; }

std::vector<UnwritableCase> UnwritableCases()
{
    return {
        {"WorkingFolderTooLongForTheStartDirectory",
         // 254 characters on the host are 256 in Windows form ("C:" in front): one more
         // than the start directory holds with its terminator.
         [](const std::string& test) { return EnterLongFolder(test, 254); },
         {"name too long"},
         TestFolderStart},
        {"WorkingFolderTooLongForTheLogPath",
         // Fits the start directory, but not with "\Log.txt" in the 260-byte path.
         [](const std::string& test) { return EnterLongFolder(test, 252); },
         {"name too long"},
         TestFolderStart},
        {"LogFolderOverTheLimit",
         [](const std::string& test) {
             const std::string folder = LongFolder(test, 300);
             if (!MakeFolders(folder)) _exit(20);
             SetLogFolder(qzp::WindowsPathFromHost(folder).c_str());
             return folder;
         },
         {"name too long"},
         TestFolderStart},
        {"ReadOnlyFolder",
         [](const std::string& test) {
             const std::string folder = test + "/readonly";
             if (mkdir(folder.c_str(), 0555) != 0 || chmod(test.c_str(), 0755) != 0) _exit(20);
             // The superuser writes anywhere: run as nobody for a read-only folder to be one.
             if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(21);
             if (qztest::ChangeHostDirectory(folder.c_str()) != 0) _exit(22);
             return folder;
         },
         {"access denied"},
         [](const std::string& test) { return qzp::WindowsPathFromHost(test + "/readonly") + "\\Log.txt"; }},
        {"FolderNameTheWindowsViewCannotExpress",
         [](const std::string& test) {
             // "a\b" is one folder on the host; in Windows form it reads as two.
             const std::string folder = test + "/a\\b";
             if (mkdir(folder.c_str(), 0755) != 0 || qztest::ChangeHostDirectory(folder.c_str()) != 0) _exit(20);
             return folder;
         },
         // The platform refuses the name (invalid name), or hands it on and the folder it
         // seems to name does not exist (path not found).
         {"invalid name", "path not found"},
         nullptr},
    };
}

class UnwritableLogTest : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableLogTest, SaysSoOnceOnStandardErrorAndTheEngineRunsOn)
{
    const UnwritableCase& c = GetParam();
    qztest::ScopedTempDir dir;
    const std::string test = dir.path();
    ChildResult result = RunInChild([&] {
        const std::string folder = c.prepare(test);
        const int code = StartRunAndEnd();
        if (code != 0) return code;
        // No log anywhere: not in the folder, not in the test folder.
        if (access((folder + "/Log.txt").c_str(), F_OK) == 0) return 30;
        if (access((test + "/Log.txt").c_str(), F_OK) == 0) return 31;
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.error;
    const std::vector<std::string> lines = Lines(result.error);
    ASSERT_EQ(lines.size(), 1u) << result.error;
    const std::string& message = lines[0];
    EXPECT_EQ(message.rfind("qz: the log file cannot be written: ", 0), 0u) << message;
    bool reasonGiven = false;
    for (const std::string& reason : c.reasons) reasonGiven = reasonGiven || message.find(": " + reason + " (error ") != std::string::npos;
    EXPECT_TRUE(reasonGiven) << message;
    if (c.pathPart) {
        EXPECT_NE(message.find(c.pathPart(test)), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(LogFolders, UnwritableLogTest, ::testing::ValuesIn(UnwritableCases()),
                         [](const ::testing::TestParamInfo<UnwritableCase>& info) { return info.param.name; });

TEST(WritableLog, SaysNothingOnStandardErrorAndWritesTheLog)
{
    qztest::ScopedTempDir dir;
    ChildResult result = RunInChild([] { return StartRunAndEnd(); });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.error, "");
    EXPECT_NE(qztest::ReadFileBytes(dir.path() + "/Log.txt").find("frame 4"), std::string::npos);
}

TEST(UnwritableLog, AFolderThatGoesAwayWhileRunningIsToldOnce)
{
    qztest::ScopedTempDir dir;
    const std::string folder = dir.path() + "/logs";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ChildResult result = RunInChild([&] {
        SetLogFolder(qzp::WindowsPathFromHost(folder).c_str());
        SetMainWindowTitle(("qz log test " + std::to_string(getpid())).c_str());
        ChangeWindowMode(1);
        if (EngineInit() != 0) return 10;
        // The folder disappears under the running program.
        if (unlink((folder + "/Log.txt").c_str()) != 0 || rmdir(folder.c_str()) != 0) return 20;
        for (int i = 0; i < 10; ++i) LogAddFormatted("line %d", i);
        if (PumpWindowMessages() != 0) return 11;
        EngineEnd();
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.error;
    const std::vector<std::string> lines = Lines(result.error);
    ASSERT_EQ(lines.size(), 1u) << result.error;
    EXPECT_NE(lines[0].find(qzp::WindowsPathFromHost(folder) + "\\Log.txt: path not found (error 3)"),
              std::string::npos)
        << lines[0];
}

TEST(UnreadableStartDirectory, IsNeverTakenFromAnEarlierRun)
{
    qztest::ScopedTempDir dir;
    const std::string longFolder = LongFolder(dir.path(), 300);
    ASSERT_TRUE(MakeFolders(longFolder));
    ChildResult result = RunInChild([&] {
        // A first run in a folder that can be read, then a second one in a folder that
        // cannot: the second must not go back to the first one's folder at its end.
        if (StartRunAndEnd() != 0) return 10;
        if (qztest::ChangeHostDirectory(longFolder.c_str()) != 0) return 20;
        if (StartRunAndEnd() != 0) return 11;
        char now[4096];
        if (getcwd(now, sizeof(now)) == nullptr) return 21;
        return longFolder == now ? 0 : 30;
    });
    EXPECT_EQ(result.exitCode, 0) << result.error;
}

// Another window of the game's class is open before each test starts the engine with the
// game's title; the test's start-up and its standard error are compared after.
class RefusedSecondCopyTest : public windowtest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        other_ = windowtest::OpenOtherCopyWindow("Zorbling");
        ASSERT_NE(other_, nullptr);
        SetMainWindowTitle("Zorbling");
        ChangeWindowMode(1);
    }
    void TearDown() override
    {
        if (other_ != nullptr) qzp::DestroyWindow(other_);
        WindowTest::TearDown();
    }
    // EngineInit's result, with what it wrote on standard error in `error`.
    int InitCapturingStandardError(std::string* error)
    {
        testing::internal::CaptureStderr();
        const int result = EngineInit();
        *error = testing::internal::GetCapturedStderr();
        return result;
    }

    qzp::HWND other_ = nullptr;
};

TEST_F(RefusedSecondCopyTest, SaysSoOnStandardErrorAndInTheLog)
{
    std::string error;
    const int result = InitCapturingStandardError(&error);

    EXPECT_EQ(result, -1);
    EXPECT_EQ(GetQuitFlag(), 1);
    EXPECT_TRUE(LogHas(u8"二重起動されています、ソフトを終了します"));
    const std::vector<std::string> lines = Lines(error);
    ASSERT_EQ(lines.size(), 1u) << error;
    EXPECT_NE(lines[0].find("another copy of this program is running"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("\"Zorbling\""), std::string::npos) << lines[0];
}

TEST_F(RefusedSecondCopyTest, AnAllowedSecondCopySaysNothingOnStandardError)
{
    SetAllowDoubleStart(1);
    std::string error;
    const int result = InitCapturingStandardError(&error);

    EXPECT_EQ(result, 0);
    EXPECT_TRUE(LogHas(u8"二重起動されていますが続行します"));
    EXPECT_EQ(error, "");
    EngineEnd();
}

}  // namespace
