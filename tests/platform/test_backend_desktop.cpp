// Which programs share a desktop, and so see each other's window classes (the engine's
// check for a second running copy): every process on one X server, however DISPLAY spells
// it; headless processes only when they name the same desktop with QZP_DESKTOP.
//
// Each program is a child process with its own environment; one shows a window of a class,
// the other looks for the class.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "System/QzpBackendName.h"
#include "Window/QzpMessages.h"
#include "Window/QzpWindow.h"

using namespace qzp;

namespace {

constexpr const char* kClass = "DesktopTestClass";

struct EnvSetting {
    const char* name;
    const char* value;  // null: unset
};

void Apply(const std::vector<EnvSetting>& environment)
{
    for (const EnvSetting& setting : environment) {
        if (setting.value != nullptr) {
            setenv(setting.name, setting.value, 1);
        } else {
            unsetenv(setting.name);
        }
    }
}

int WaitForExit(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A program with a top-level window of kClass on the back-end `backend`; it says 'y' (or
// 'n' when it could not make the window) on `ready`, then waits for a byte on `done`.
pid_t StartWindowOwner(const std::vector<EnvSetting>& environment, const char* backend, int ready, int done)
{
    pid_t pid = fork();
    if (pid != 0) return pid;
    Apply(environment);
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.lpszClassName = kClass;
    bool made = RegisterClassExA(&windowClass) != 0 && std::strcmp(BackendName(), backend) == 0 &&
                CreateWindowExA(0, kClass, "owner", 0, 0, 0, 32, 32, nullptr, nullptr, nullptr, nullptr) != nullptr;
    char byte = made ? 'y' : 'n';
    if (write(ready, &byte, 1) != 1) _exit(3);
    if (read(done, &byte, 1) != 1) _exit(3);
    _exit(0);
}

// A second program that looks for kClass: exit 1 when it finds it, 0 when not, 3 when it
// did not run on the expected back-end.
int LookForClass(const std::vector<EnvSetting>& environment, const char* backend)
{
    pid_t pid = fork();
    if (pid == 0) {
        Apply(environment);
        if (std::strcmp(BackendName(), backend) != 0) _exit(3);
        _exit(FindWindowA(kClass, nullptr) != nullptr ? 1 : 0);
    }
    return WaitForExit(pid);
}

// Whether the second program finds the first one's class. -1 when the owner failed.
int SeenAcross(const std::vector<EnvSetting>& ownerEnvironment, const std::vector<EnvSetting>& lookerEnvironment,
               const char* backend)
{
    int ready[2], done[2];
    if (pipe(ready) != 0 || pipe(done) != 0) return -1;
    pid_t owner = StartWindowOwner(ownerEnvironment, backend, ready[1], done[0]);
    char byte = 0;
    int result = -1;
    if (read(ready[0], &byte, 1) == 1 && byte == 'y') result = LookForClass(lookerEnvironment, backend);
    if (write(done[1], "x", 1) != 1) result = -1;
    WaitForExit(owner);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    return result;
}

// ---- An X server of the test's own ----------------------------------------------------

std::string FindProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= directories.size()) {
        size_t end = directories.find(':', start);
        if (end == std::string::npos) end = directories.size();
        std::string candidate = directories.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return "";
}

bool SocketExists(int display)
{
    struct stat info {};
    return stat(("/tmp/.X11-unix/X" + std::to_string(display)).c_str(), &info) == 0;
}

class XServer {
public:
    // Starts Xvfb on a free display; display() is -1 when it could not.
    explicit XServer(const std::string& program)
    {
        for (int attempt = 0; attempt < 20 && display_ < 0; ++attempt) {
            int number = 400 + static_cast<int>((getpid() + attempt * 37) % 500);
            struct stat info {};
            if (SocketExists(number) || stat(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), &info) == 0) {
                continue;
            }
            pid_t pid = fork();
            if (pid == 0) {
                const std::string name = ":" + std::to_string(number);
                execl(program.c_str(), program.c_str(), name.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int waited = 0; waited < 10000; waited += 50) {
                if (SocketExists(number)) {
                    pid_ = pid;
                    display_ = number;
                    break;
                }
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) break;  // lost the race for the number
                usleep(50 * 1000);
            }
            if (display_ < 0 && kill(pid, 0) == 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
        usleep(200 * 1000);  // the server accepts connections shortly after making its socket
    }
    ~XServer()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    int display() const { return display_; }

private:
    pid_t pid_ = -1;
    int display_ = -1;
};

}  // namespace

TEST(Desktops, HeadlessProgramsMeetOnlyOnADesktopTheyName)
{
    const std::string shared = "desktop-test-" + std::to_string(getpid());
    const std::string other = shared + "-other";
    struct Case {
        const char* what;
        const char* ownerDesktop;   // null: none named
        const char* lookerDesktop;
        int expected;               // 1 seen, 0 not
    };
    const Case cases[] = {
        {"neither names a desktop", nullptr, nullptr, 0},
        {"both name the same desktop", shared.c_str(), shared.c_str(), 1},
        {"they name different desktops", shared.c_str(), other.c_str(), 0},
        {"only the owner names one", shared.c_str(), nullptr, 0},
        {"an empty name is no name", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SeenAcross({{"QZP_BACKEND", "headless"}, {"QZP_DESKTOP", c.ownerDesktop}},
                             {{"QZP_BACKEND", "headless"}, {"QZP_DESKTOP", c.lookerDesktop}}, "headless"),
                  c.expected);
    }
}

TEST(Desktops, ProgramsWithoutADisplayDoNotMeetEither)
{
    // Neither asked for headless: both fell back to it (and said so on standard error).
    const std::vector<EnvSetting> noDisplay = {{"QZP_BACKEND", nullptr},     {"QZP_DESKTOP", nullptr},
                                               {"DISPLAY", nullptr},         {"WAYLAND_DISPLAY", nullptr},
                                               {"SDL_VIDEODRIVER", nullptr}};
    EXPECT_EQ(SeenAcross(noDisplay, noDisplay, "headless"), 0);
}

TEST(Desktops, TwoSpellingsOfOneXServerAreOneDesktop)
{
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    XServer server(xvfb);
    ASSERT_GE(server.display(), 0) << "Xvfb did not start";
    const std::string number = std::to_string(server.display());
    const std::string plain = ":" + number;
    const std::string unixSocket = "unix:" + number;
    const std::string screen = ":" + number + ".0";
    auto on = [](const std::string& display) {
        return std::vector<EnvSetting>{{"QZP_BACKEND", "sdl"}, {"QZP_DESKTOP", nullptr}, {"DISPLAY", display.c_str()}};
    };
    EXPECT_EQ(SeenAcross(on(unixSocket), on(plain), "sdl"), 1);
    EXPECT_EQ(SeenAcross(on(plain), on(unixSocket), "sdl"), 1);
    EXPECT_EQ(SeenAcross(on(screen), on(unixSocket), "sdl"), 1);
    // A desktop name does not split an X server.
    auto named = on(plain);
    named[1].value = "somewhere-else";
    EXPECT_EQ(SeenAcross(named, on(unixSocket), "sdl"), 1);
    // Once the owner has ended, its class is gone from the server.
    EXPECT_EQ(LookForClass(on(plain), "sdl"), 0);
}
