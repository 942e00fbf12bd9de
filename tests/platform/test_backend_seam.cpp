// Choosing the back-end: a name that is no back-end is refused, a display that is not
// there gives the headless desktop with one message, and every entry of the table is
// there whether the back-end filled it or not.
//
// The choice is made once per process, so each case runs in a child process with its own
// environment (the test harness's QZP_BACKEND is taken away where a case needs that).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/QzpBackend.h"
#include "Control/QzpControl.h"
#include "System/QzpBackendName.h"
#include "System/QzpEntry.h"

using namespace qzp;

namespace {

// The exact text, trailing newline included: the fallback test requires standard error to equal
// it, so a second copy or any extra line fails.
const char* const kNoDisplayMessage =
    "qz: no display is reachable, so the program runs without a window. "
    "Set DISPLAY to an X server (or run it under xvfb-run) to see it.\n";

struct EnvSetting {
    const char* name;
    const char* value;  // null: unset
};

struct ChildResult {
    // Stays -1 when the pipes could not be made.
    int exitCode;  // 128 + signal when killed
    std::string standardError;
    std::string standardOutput;
};

// Runs `body` in a child with the given environment; its return value is the exit code.
template <typename Body>
ChildResult RunChild(const std::vector<EnvSetting>& environment, Body body)
{
    int errPipe[2], outPipe[2];
    if (pipe(errPipe) != 0 || pipe(outPipe) != 0) return ChildResult{-1, "", ""};
    pid_t pid = fork();
    if (pid == 0) {
        // The child keeps only the write ends and puts them on descriptors 2 and 1, so whatever
        // the back-end choice prints is captured.
        close(errPipe[0]);
        close(outPipe[0]);
        dup2(errPipe[1], 2);
        dup2(outPipe[1], 1);
        // The environment is changed only in the child, after the fork and before body runs, so
        // the parent's environment stays as it was.
        for (const EnvSetting& setting : environment) {
            if (setting.value != nullptr) {
                setenv(setting.name, setting.value, 1);
            } else {
                unsetenv(setting.name);
            }
        }
        int code = body();
        // _exit does not flush stdio buffers, so without these flushes output such as "program
        // ran" would be lost.
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(code);
    }
    // The parent must close its write ends, or the read loops below would never see end-of-file
    // and would block.
    close(errPipe[1]);
    close(outPipe[1]);
    ChildResult result{-1, "", ""};
    char buffer[512];
    ssize_t n;
    while ((n = read(errPipe[0], buffer, sizeof(buffer))) > 0) result.standardError.append(buffer, n);
    while ((n = read(outPipe[0], buffer, sizeof(buffer))) > 0) result.standardOutput.append(buffer, n);
    close(errPipe[0]);
    close(outPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A killed child reports 128 plus its signal, for example 137 for SIGKILL.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Prints the chosen back-end's name on standard output.
int PrintBackendName()
{
    // BackendName makes the choice. For an unknown name the tests expect the child to end with
    // code 2 inside this call, before anything reaches standard output.
    std::fputs(BackendName(), stdout);
    return 0;
}

// Only checks that the socket file exists; it does not connect.
bool XServerListens(int display)
{
    struct stat info {};
    return stat(("/tmp/.X11-unix/X" + std::to_string(display)).c_str(), &info) == 0;
}

int g_programCalls = 0;
int CountingProgram(HINSTANCE, HINSTANCE, char*, int)
{
    // This changes only the child's copy; the parent sees the run through the output and the exit
    // code 7.
    ++g_programCalls;
    std::fputs("program ran", stdout);
    return 7;
}

// The program entry run in a child with QZP_BACKEND set to `backend`.
ChildResult RunCountingProgram(const char* backend)
{
    return RunChild({{"QZP_BACKEND", backend}}, [] {
        char name[] = "game";
        char* argv[] = {name, nullptr};
        // RunWinMain's return value, 7 when CountingProgram ran, becomes the child's exit code.
        return RunWinMain(CountingProgram, 1, argv);
    });
}

}  // namespace

TEST(BackendChoice, AnUnknownNameIsRefusedWithTheValidNames)
{
    // "SDL" and "headless2" show that the name must match exactly, with case and without extra
    // characters.
    const char* const names[] = {"foo", "SDL", "headless2"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        ChildResult result = RunChild({{"QZP_BACKEND", name}}, PrintBackendName);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.standardOutput, "");
        const std::string prefix = std::string("QZP_BACKEND=") + name + " is not a back-end; valid: ";
        ASSERT_EQ(result.standardError.compare(0, prefix.size(), prefix), 0) << result.standardError;
        const std::string valid = result.standardError.substr(prefix.size());
        EXPECT_NE(valid.find("headless"), std::string::npos);
        // One line.
        EXPECT_EQ(valid.find('\n'), valid.size() - 1);
    }
}

TEST(BackendChoice, TheProgramEntryRefusesAnUnknownNameBeforeTheProgramRuns)
{
    // A refused name gives exit code 2 and no "program ran", so CountingProgram never started.
    ChildResult refused = RunCountingProgram("nothing");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.standardOutput, "");
    EXPECT_NE(refused.standardError.find("QZP_BACKEND=nothing is not a back-end"), std::string::npos);

    ChildResult ran = RunCountingProgram("headless");
    EXPECT_EQ(ran.exitCode, 7);
    EXPECT_EQ(ran.standardOutput, "program ran");
    EXPECT_EQ(ran.standardError, "");
}

TEST(BackendChoice, AskingForHeadlessSaysNothing)
{
    ChildResult result = RunChild({{"QZP_BACKEND", "headless"}}, PrintBackendName);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "headless");
    EXPECT_EQ(result.standardError, "");
}

TEST(BackendChoice, ADisplayThatIsNotThereGivesTheHeadlessDesktopAndOneMessage)
{
    constexpr int kDeadDisplay = 987;
    if (XServerListens(kDeadDisplay)) GTEST_SKIP() << "an X server listens on :987";
    struct Case {
        const char* what;
        std::vector<EnvSetting> environment;
    };
    const Case cases[] = {
        {"DISPLAY unset", {{"DISPLAY", nullptr}}},
        {"DISPLAY empty", {{"DISPLAY", ""}}},
        {"DISPLAY without a server", {{"DISPLAY", ":987"}}},
        {"the off-screen driver", {{"DISPLAY", ":987"}, {"SDL_VIDEODRIVER", "offscreen"}}},
        {"the dummy driver", {{"DISPLAY", nullptr}, {"SDL_VIDEODRIVER", "dummy"}}},
        {"sdl asked for, DISPLAY without a server", {{"DISPLAY", ":987"}, {"QZP_BACKEND", "sdl"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Applied in order, so a case's own entries come after these unsets and win. The last case
        // sets QZP_BACKEND to sdl after it was unset here.
        std::vector<EnvSetting> environment = {
            {"QZP_BACKEND", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}};
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        ChildResult result = RunChild(environment, PrintBackendName);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.standardOutput, "headless");
        EXPECT_EQ(result.standardError, kNoDisplayMessage);
    }
}

TEST(BackendChoice, EveryEntryIsThereEvenWhereTheBackendLeftItEmpty)
{
    // Unlike the other cases, this one runs in the test process itself.
    control::UseBackend("headless");
    const BackendTable& table = Backend();
    EXPECT_STREQ(table.name, "headless");
    const void* entries[] = {
        reinterpret_cast<const void*>(table.stop),
        reinterpret_cast<const void*>(table.pumpEvents),
        reinterpret_cast<const void*>(table.createWindow),
        reinterpret_cast<const void*>(table.destroyWindow),
        reinterpret_cast<const void*>(table.showWindow),
        reinterpret_cast<const void*>(table.setWindowTitle),
        reinterpret_cast<const void*>(table.placeWindow),
        reinterpret_cast<const void*>(table.setWindowIcon),
        reinterpret_cast<const void*>(table.raiseWindow),
        reinterpret_cast<const void*>(table.fillRect),
        reinterpret_cast<const void*>(table.presentFrame),
        reinterpret_cast<const void*>(table.desktopMode),
        reinterpret_cast<const void*>(table.presentScaled),
        reinterpret_cast<const void*>(table.displayModes),
        reinterpret_cast<const void*>(table.currentDisplayMode),
        reinterpret_cast<const void*>(table.setDisplayMode),
        reinterpret_cast<const void*>(table.showCursor),
        reinterpret_cast<const void*>(table.warpCursor),
        reinterpret_cast<const void*>(table.clipCursor),
        reinterpret_cast<const void*>(table.queryCursor),
        reinterpret_cast<const void*>(table.enableScreenSaver),
        reinterpret_cast<const void*>(table.getClipboardText),
        reinterpret_cast<const void*>(table.setClipboardText),
        reinterpret_cast<const void*>(table.holdDesktopName),
        reinterpret_cast<const void*>(table.releaseDesktopName),
        reinterpret_cast<const void*>(table.desktopNameHeld),
    };
    // The index printed on failure names the missing entry by its position in the list above.
    for (size_t i = 0; i < sizeof(entries) / sizeof(entries[0]); ++i) EXPECT_NE(entries[i], nullptr) << i;
    // The defaults answer sensibly: no host cursor, and names held until released.
    POINT point{5, 6};
    EXPECT_FALSE(table.queryCursor(&point));
    // The pid in the name keeps test runs at the same time from holding each other's names.
    const std::string name = "seam-test/" + std::to_string(getpid());
    EXPECT_FALSE(table.desktopNameHeld(name.c_str()));
    void* token = table.holdDesktopName(name.c_str());
    ASSERT_NE(token, nullptr);
    EXPECT_TRUE(table.desktopNameHeld(name.c_str()));
    // While a name is held, a second hold of it gets no token.
    EXPECT_EQ(table.holdDesktopName(name.c_str()), nullptr);
    table.releaseDesktopName(token);
    EXPECT_FALSE(table.desktopNameHeld(name.c_str()));
}
