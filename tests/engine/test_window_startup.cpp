// The window start-up and shut-down: the order of the steps, the double-start check across
// processes, user windows, resources, the clipboard and system-key blocking.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "Files/QzpPath.h"
#include "QzGraphics.h"
#include "System/QzpResource.h"
#include "Window/QzpKeyboard.h"
#include "QzTestWindow.h"

using namespace windowtest;

namespace {

class WindowStartupTest : public WindowTest {};

// A second process that tries to start the engine with the same title on the same
// desktop: it waits for the go-ahead on a pipe and exits with 0 when EngineInit succeeded,
// 1 when it was refused as a second copy, 2 otherwise.
pid_t StartSecondCopy(int goAhead, bool allowDoubleStart, const std::string& folder)
{
    pid_t child = fork();
    if (child != 0) return child;
    char byte = 0;
    if (read(goAhead, &byte, 1) != 1) _exit(3);
    if (qztest::ChangeHostDirectory(folder.c_str()) != 0) _exit(3);
    SetMainWindowTitle("Zorbling");
    ChangeWindowMode(1);
    SetAllowDoubleStart(allowDoubleStart ? 1 : 0);
    const int result = EngineInit();
    const int refused = GetQuitFlag();
    EngineEnd();
    _exit(result == 0 ? 0 : (refused ? 1 : 2));
}

int WaitFor(pid_t child)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string ReadLogIn(const std::string& folder)
{
    return qztest::Utf8FromCp932(qztest::ReadFileBytes(folder + "/Log.txt"));
}

qzp::LRESULT UserProc(qzp::HWND hwnd, qzp::UINT message, qzp::WPARAM wParam, qzp::LPARAM lParam)
{
    return qzp::DefWindowProcA(hwnd, message, wParam, lParam);
}

// Registers a class of the program's own, as a program would before the engine starts.
qzp::ATOM RegisterUserClass(const char* className)
{
    qzp::WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = UserProc;
    windowClass.lpszClassName = className;
    return qzp::RegisterClassExA(&windowClass);
}

const char kData[] = "level data";
const qzp::ResourceEntry kResources[] = {
    {qzp::RT_RCDATA(), "LEVEL1", kData, sizeof(kData)},
    {"BINARY", qzp::MAKEINTRESOURCEA(5), kData, 4},
    {"EMPTY", "NOTHING", kData, 0},
};
const qzp::ResourceRegistration kRegistration(kResources, 3);

}  // namespace

TEST_F(WindowStartupTest, TheStepsAreLoggedInOrder)
{
    SetMainWindowTitle("Zorbling");
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    const char* steps[] = {u8"ソフトの二重起動検査... 二重起動はされていませんでした",
                           u8"ウインドウクラスを登録します... 登録に成功しました",
                           u8"ウインドウモード起動用のウインドウを作成します",
                           u8"ウインドウの作成に成功しました", u8"ウインドウを表示します",
                           u8"ＩＭＥを無効にしました"};
    const std::string log = Log();
    size_t at = 0;
    for (const char* step : steps) {
        size_t found = log.find(step, at);
        ASSERT_NE(found, std::string::npos) << step;
        at = found;
    }
    EXPECT_EQ(GetAppActive(), 1);
    EXPECT_EQ(g_window.windowCreating, 0);
    EXPECT_EQ(g_window.closeState, kCloseNormal);
    EXPECT_EQ(g_window.mainThreadId, qzp::GetCurrentThreadId());
    EXPECT_GE(qzp::control::SnapshotCursor().showCount, 0);
}

TEST_F(WindowStartupTest, WindowCreationFailureIsLoggedAndEndsTheStart)
{
    qzp::control::FailCall("CreateWindowExA");
    ChangeWindowMode(1);
    EXPECT_EQ(EngineInit(), -1);
    EXPECT_TRUE(LogHas(u8"ウインドウの作成に失敗しました"));
    EXPECT_EQ(GetQuitFlag(), 1);
    EXPECT_EQ(g_window.windowCreating, 0);
}

TEST_F(WindowStartupTest, ASecondCopyOnTheSameDesktopIsRefusedAcrossProcesses)
{
    // Both processes on one desktop of their own (not the other tests').
    const std::string desktop = "window-test-" + std::to_string(getpid());
    setenv("QZP_DESKTOP", desktop.c_str(), 1);
    qztest::ScopedTempDir childFolder;
    int pipes[3][2];
    for (auto& p : pipes) ASSERT_EQ(pipe(p), 0);
    // The children are made before this process starts any thread.
    const pid_t refused = StartSecondCopy(pipes[0][0], false, childFolder.path());
    const pid_t allowed = StartSecondCopy(pipes[1][0], true, childFolder.path());
    const pid_t later = StartSecondCopy(pipes[2][0], false, childFolder.path());
    ASSERT_EQ(qztest::ChangeHostDirectory(dir_.path().c_str()), 0);

    SetMainWindowTitle("Zorbling");
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);

    ASSERT_EQ(write(pipes[0][1], "g", 1), 1);
    EXPECT_EQ(WaitFor(refused), 1);
    EXPECT_NE(ReadLogIn(childFolder.path()).find(u8"ソフトの二重起動検査... 二重起動されています、ソフトを終了します"),
              std::string::npos);
    // This copy goes on running.
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_TRUE(qzp::IsWindow(GetMainWindow()));

    ASSERT_EQ(write(pipes[1][1], "g", 1), 1);
    EXPECT_EQ(WaitFor(allowed), 0);
    EXPECT_NE(ReadLogIn(childFolder.path()).find(u8"二重起動されていますが続行します"), std::string::npos);

    // Once this copy has ended, a new one starts.
    EngineEnd();
    ASSERT_EQ(write(pipes[2][1], "g", 1), 1);
    EXPECT_EQ(WaitFor(later), 0);
    EXPECT_NE(ReadLogIn(childFolder.path()).find(u8"二重起動はされていませんでした"), std::string::npos);
    for (auto& p : pipes) {
        close(p[0]);
        close(p[1]);
    }
}

TEST_F(WindowStartupTest, AWindowOfTheClassInThisProcessIsASecondCopyToo)
{
    qzp::HWND other = OpenOtherCopyWindow("Zorbling");
    ASSERT_NE(other, nullptr);
    SetMainWindowTitle("Zorbling");
    ChangeWindowMode(1);
    EXPECT_EQ(EngineInit(), -1);
    EXPECT_EQ(GetQuitFlag(), 1);
    EXPECT_EQ(g_engine.endRequested, 1);
    EXPECT_TRUE(LogHas(u8"二重起動されています、ソフトを終了します"));
    EXPECT_FALSE(LogHas(u8"ウインドウクラスを登録します"));
    qzp::DestroyWindow(other);
}

TEST_F(WindowStartupTest, ShutdownClosesTheWindowAndUnregistersTheClass)
{
    SetMainWindowTitle("Zorbling");
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    qzp::HWND hwnd = GetMainWindow();
    EngineEnd();
    EXPECT_FALSE(qzp::IsWindow(hwnd));
    EXPECT_EQ(qzp::FindWindowA("Zorbling", nullptr), nullptr);
    // The class is gone: registering it again works.
    EXPECT_NE(RegisterUserClass("Zorbling"), 0);
    EXPECT_GE(qzp::control::SnapshotCursor().showCount, 0);
}

TEST_F(WindowStartupTest, AUserWindowIsAdoptedAndHandedBack)
{
    ASSERT_NE(RegisterUserClass("ProgramWindow"), 0);
    qzp::HWND user = qzp::CreateWindowExA(0x300, "ProgramWindow", "mine", 0x80CA0000u, 0, 0, 406, 329, nullptr,
                                          nullptr, nullptr, nullptr);
    ASSERT_NE(user, nullptr);
    ASSERT_EQ(AdoptUserWindow(user), 0);
    // Windowed, with a screen of the window's client size.
    EXPECT_EQ(GetWindowModeFlag(), 1);
    int screenW = 0, screenH = 0;
    GetScreenSize(&screenW, &screenH);
    EXPECT_EQ(screenW, 400);
    EXPECT_EQ(screenH, 300);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(GetMainWindow(), user);
    EXPECT_EQ(IsUserWindowMode(), 1);
    EXPECT_EQ(qzp::GetWindowProc(user), MainWindowProc);
    // The engine sees the window's messages; closing is the program's business.
    qzp::SendMessageA(user, qzp::WM_MOUSEWHEEL, qzp::MAKEWPARAM(0, 120), 0);
    EXPECT_EQ(g_window.wheelVertical, 120);
    EngineEnd();
    EXPECT_TRUE(qzp::IsWindow(user));
    EXPECT_EQ(qzp::GetWindowProc(user), UserProc);
    EXPECT_EQ(GetQuitFlag(), 1);
    qzp::DestroyWindow(user);
}

TEST_F(WindowStartupTest, ResourceDataIsFoundByNameOrNumber)
{
    const void* data = nullptr;
    int size = 0;
    ASSERT_EQ(LoadResourceData("level1", qzp::RT_RCDATA(), &data, &size), 0);
    EXPECT_EQ(size, static_cast<int>(sizeof(kData)));
    EXPECT_STREQ(static_cast<const char*>(data), "level data");
    ASSERT_EQ(LoadResourceData(qzp::MAKEINTRESOURCEA(5), "binary", &data, &size), 0);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(LoadResourceData("LEVEL2", qzp::RT_RCDATA(), &data, &size), -1);
    EXPECT_EQ(LoadResourceData("NOTHING", "EMPTY", &data, &size), -1);
    EXPECT_EQ(LoadResourceData(qzp::MAKEINTRESOURCEA(6), "BINARY", &data, &size), -1);
}

TEST_F(WindowStartupTest, ClipboardTextGoesRoundTrip)
{
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    EXPECT_EQ(GetClipboardText(nullptr), -1);
    const std::string text = qztest::Cp932FromUtf8(u8"スコア 1200");
    ASSERT_EQ(SetClipboardText(text.c_str()), 0);
    EXPECT_EQ(GetClipboardText(nullptr), static_cast<int>(text.size()) + 1);
    std::string buffer(text.size() + 1, 'x');
    ASSERT_EQ(GetClipboardText(&buffer[0]), 0);
    EXPECT_EQ(buffer, text + '\0');
}

TEST_F(WindowStartupTest, AClipboardThatCannotBeOpenedIsAFailure)
{
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    qzp::control::FailCall("OpenClipboard", 2);
    EXPECT_EQ(SetClipboardText("a"), -1);
    EXPECT_EQ(GetClipboardText(nullptr), -1);
    // Nothing was left half-set.
    EXPECT_EQ(GetClipboardText(nullptr), -1);
}

std::vector<int> g_activeStates;

int NoteActivation(int active, int)
{
    g_activeStates.push_back(active);
    return 0;
}

TEST_F(WindowStartupTest, AWindowedProgramSwitchedAwayAndBackSeesBothChanges)
{
    // The system sends the activation messages to the window procedure; they never pass the
    // pump's own look at WM_ACTIVATEAPP, so coming back to the front is a change that the
    // activation handler sees, and it resumes what the switch away paused.
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    qzp::control::Activate();
    PumpWindowMessages();
    g_activeStates.clear();
    SetActivationCallback(NoteActivation, 0);
    SetAlwaysRun(1);
    qzp::control::Deactivate();
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(GetAppActive(), 0);
    qzp::control::Activate();
    EXPECT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(GetAppActive(), 1);
    EXPECT_EQ(g_activeStates, (std::vector<int>{0, 1}));
    SetActivationCallback(nullptr, 0);
}

// The system's temporary folder points at the test's own folder for the life of the object.
class ScopedTempFolder {
public:
    explicit ScopedTempFolder(const std::string& path)
    {
        const char* old = getenv("TMPDIR");
        hadOld_ = old != nullptr;
        if (hadOld_) old_ = old;
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~ScopedTempFolder()
    {
        if (hadOld_) setenv("TMPDIR", old_.c_str(), 1);
        else unsetenv("TMPDIR");
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST_F(WindowStartupTest, SystemKeyBlockingWritesTheStoredHookLibraryAndKeepsTaskSwitchKeysAway)
{
    ScopedTempFolder temp(dir_.path());
    const std::string library = dir_.path() + "/qqzz_MesHoooooook.dll";
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    qzp::control::Activate();
    PumpWindowMessages();

    ASSERT_EQ(SetSysKeyBlocking(1, nullptr), 0);
    EXPECT_EQ(g_window.options.sysKeyBlocking, 1);
    // The library came out of the program's compressed copy, whole.
    ASSERT_TRUE(FileExists(library));
    EXPECT_EQ(qztest::ReadFileBytes(library).rfind("QZPMODULE 1\nname=TaskSwitchHooks\n", 0), 0u);
    EXPECT_EQ(qzp::InstalledHookCount(), 2);

    // Alt+Tab and the Windows key never reach the key state; Tab alone does.
    qzp::control::VirtualKeyDown(qzp::VK_LMENU);
    qzp::control::VirtualKeyDown(qzp::VK_TAB);
    EXPECT_FALSE(qzp::keyboard::IsVirtualKeyDown(qzp::VK_TAB));
    qzp::control::VirtualKeyUp(qzp::VK_TAB);
    qzp::control::VirtualKeyUp(qzp::VK_LMENU);
    qzp::control::VirtualKeyDown(qzp::VK_LWIN);
    EXPECT_FALSE(qzp::keyboard::IsVirtualKeyDown(qzp::VK_LWIN));
    qzp::control::VirtualKeyUp(qzp::VK_LWIN);
    qzp::control::VirtualKeyDown(qzp::VK_TAB);
    EXPECT_TRUE(qzp::keyboard::IsVirtualKeyDown(qzp::VK_TAB));
    qzp::control::VirtualKeyUp(qzp::VK_TAB);

    // In the background the hooks are gone and the system has its keys; back in front they
    // return. (Running on in the background, so that the pump hands back control.)
    SetAlwaysRun(1);
    qzp::control::Deactivate();
    PumpWindowMessages();
    EXPECT_EQ(qzp::InstalledHookCount(), 0);
    qzp::control::VirtualKeyDown(qzp::VK_LMENU);
    qzp::control::VirtualKeyDown(qzp::VK_TAB);
    EXPECT_TRUE(qzp::keyboard::IsVirtualKeyDown(qzp::VK_TAB));
    qzp::control::VirtualKeyUp(qzp::VK_TAB);
    qzp::control::VirtualKeyUp(qzp::VK_LMENU);
    qzp::control::Activate();
    PumpWindowMessages();
    EXPECT_EQ(qzp::InstalledHookCount(), 2);

    // Shut-down removes the hooks and the file it wrote.
    EngineEnd();
    EXPECT_EQ(qzp::InstalledHookCount(), 0);
    EXPECT_FALSE(FileExists(library));
}

TEST_F(WindowStartupTest, SystemKeyBlockingThatCannotLoadOrWriteItsLibraryStaysOff)
{
    ScopedTempFolder temp(dir_.path());
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    // A library that the system cannot load leaves blocking off.
    EXPECT_EQ(SetSysKeyBlocking(1, "C:\\nowhere\\hooks.dll"), -1);
    EXPECT_EQ(g_window.options.sysKeyBlocking, 0);
    // A file that loads but is no module image does not either.
    std::ofstream(dir_.path() + "/plain.dll") << "just some bytes";
    EXPECT_EQ(SetSysKeyBlocking(1, qzp::WindowsPathFromHost(dir_.path() + "/plain.dll").c_str()), -1);
    EXPECT_EQ(g_window.options.sysKeyBlocking, 0);
    // Nor does a hook library that cannot be written out.
    qzp::control::FailCall("CreateFileA", 1);
    EXPECT_EQ(SetSysKeyBlocking(1, nullptr), -1);
    EXPECT_EQ(g_window.options.sysKeyBlocking, 0);
    EXPECT_FALSE(FileExists(dir_.path() + "/qqzz_MesHoooooook.dll"));
    EXPECT_EQ(qzp::InstalledHookCount(), 0);
    // Switching off what is off is no change.
    EXPECT_EQ(SetSysKeyBlocking(0, nullptr), 0);
    // Without blocking the key menu is the system's.
    EXPECT_EQ(qzp::SendMessageA(GetMainWindow(), qzp::WM_SYSCOMMAND, qzp::SC_KEYMENU, 0), 0);
}

TEST_F(WindowStartupTest, TheGamesIconIdFallsBackToTheSystemIconWithoutTheResource)
{
    SetMainWindowIconId(102);
    ChangeWindowMode(1);
    ASSERT_EQ(EngineInit(), 0);
    // The test program carries no icon 102: the class has the system's application icon.
    qzp::control::WindowSnapshot window = qzp::control::SnapshotWindow();
    EXPECT_EQ(window.iconWidth, 32);
    EXPECT_EQ(qzp::GetClassLongPtrA(GetMainWindow(), qzp::GCLP_HICON),
              reinterpret_cast<qzp::LONG_PTR>(qzp::LoadIconA(nullptr, qzp::IDI_APPLICATION())));
}
