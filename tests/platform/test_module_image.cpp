// Module image files loaded by path, the task-switch hook library they carry, and the
// low-level keyboard hooks that see a key before anything else does.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Control/QzpControl.h"
#include "Files/QzpPath.h"
#include "Input/QzpHostKeys.h"
#include "System/QzpModule.h"
#include "System/QzpModuleImage.h"
#include "Window/QzpKeyboard.h"
#include "Window/QzpMessages.h"
#include "Window/QzpWindow.h"
#include "QzTestPlatform.h"
#include "QzTestSupport.h"

using namespace qzp;

namespace {

// Image of the hook library: a magic line with version 1, a name line naming TaskSwitchHooks, and
// an exports line. It is parsed in the table test and written to disk for the LoadLibraryA tests.
const char kHookImage[] = "QZPMODULE 1\nname=TaskSwitchHooks\nexports=SetMSGHookDll\n";

// One row of the parse table: the bytes, and whether ModuleFromImage should return a module for
// them.
struct ImageCase {
    const char* label;
    std::string bytes;
    bool loads;
};

TEST(ModuleImage, OnlyAnImageNamingAModuleOfThePlatformBindsIt)
{
    // Rows expect the first line to be the full magic with version 1. A name line must follow
    // somewhere, with or without a trailing newline, and its value must match a platform module
    // exactly, with nothing appended. A name such as winmm.dll is refused too. Description and
    // exports lines neither help nor hinder.
    const std::vector<ImageCase> cases = {
        {"the hook library", kHookImage, true},
        {"name on the last line without newline", "QZPMODULE 1\ndescription=x\nname=TaskSwitchHooks", true},
        {"another version", "QZPMODULE 2\nname=TaskSwitchHooks\n", false},
        {"no magic", "name=TaskSwitchHooks\n", false},
        {"magic cut short", "QZPMODU", false},
        {"a module the platform lacks", "QZPMODULE 1\nname=Other\n", false},
        {"a system module by name", "QZPMODULE 1\nname=winmm.dll\n", false},
        {"name with trailing text", "QZPMODULE 1\nname=TaskSwitchHooksX\n", false},
        {"no name line", "QZPMODULE 1\nexports=SetMSGHookDll\n", false},
        {"empty", "", false},
    };
    for (const ImageCase& c : cases) {
        // The length is passed explicitly, so the empty row has size 0 and the cut-short magic has
        // 7 bytes.
        const ModuleDefinition* module = ModuleFromImage(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(module != nullptr, c.loads) << c.label;
        if (module != nullptr) {
            EXPECT_STREQ(module->name, "TaskSwitchHooks") << c.label;
        }
    }
}

class ModuleImageFile : public ::testing::Test {
protected:
    // Writes the bytes as a file in the temporary directory and returns that file's Windows-style
    // path, which is what LoadLibraryA is given.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir_.path() + "/" + name, std::ios::binary) << bytes;
        return WindowsPathFromHost(dir_.path() + "/" + name);
    }
    // Removes armed call failures and hidden modules so they cannot affect later tests.
    void TearDown() override { control::ClearFaults(); }
    qztest::ScopedTempDir dir_;
};

TEST_F(ModuleImageFile, LoadsByPathCountsReferencesAndServesItsEntry)
{
    const std::string path = Write("hooks.dll", kHookImage);
    // Two loads of one path return the same handle and raise the reference count to 2. Each
    // FreeLibrary lowers it by one, down to 0.
    HMODULE first = LoadLibraryA(path.c_str());
    ASSERT_NE(first, nullptr);
    HMODULE second = LoadLibraryA(path.c_str());
    EXPECT_EQ(second, first);
    EXPECT_EQ(ModuleReferenceCount("TaskSwitchHooks"), 2);
    EXPECT_NE(GetProcAddress(first, "SetMSGHookDll"), nullptr);
    // Export lookup is case-sensitive: the lowercase spelling finds nothing.
    EXPECT_EQ(GetProcAddress(first, "setmsghookdll"), nullptr);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(ModuleReferenceCount("TaskSwitchHooks"), 0);
}

TEST_F(ModuleImageFile, MissingPlainOrHiddenLibrariesDoNotLoad)
{
    EXPECT_EQ(LoadLibraryA(WindowsPathFromHost(dir_.path() + "/absent.dll").c_str()), nullptr);
    // A file that exists but lacks the magic (here it starts with MZ) does not load.
    EXPECT_EQ(LoadLibraryA(Write("plain.dll", "MZ not an image").c_str()), nullptr);
    const std::string path = Write("hooks.dll", kHookImage);
    // A valid image fails while its module is hidden. It also fails when one ReadFile failure is
    // armed. Neither failed attempt leaves a reference behind.
    control::HideModule("TaskSwitchHooks");
    EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);
    control::ClearFaults();
    control::FailCall("ReadFile", 1);
    EXPECT_EQ(LoadLibraryA(path.c_str()), nullptr);
    EXPECT_EQ(ModuleReferenceCount("TaskSwitchHooks"), 0);
}

// ---- Low-level keyboard hooks ------------------------------------------------------------

std::vector<KBDLLHOOKSTRUCT> g_seen;
// The message code passed with each hook event, such as WM_SYSKEYDOWN. It is kept index-aligned
// with g_seen.
std::vector<WPARAM> g_seenMessages;
DWORD g_swallow = 0;  // virtual key a test hook swallows

// Records every event and its message. On HC_ACTION it returns 1 for the chosen key, swallowing
// it; otherwise it passes the event on, so the key state and the window still receive it.
LRESULT RecordingHook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto& event = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    g_seen.push_back(event);
    g_seenMessages.push_back(wParam);
    if (code == HC_ACTION && event.vkCode == g_swallow) return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

class KeyboardHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(platformtest::UseHeadlessWithClass("KeyboardHooksClass", DefWindowProcA), 0);
        hwnd_ = platformtest::CreateSmallWindow("KeyboardHooksClass");
        ASSERT_NE(hwnd_, nullptr);
        // The hook library acts only while its window is in front, so the fixture brings its
        // window forward.
        SetForegroundWindow(hwnd_);
        g_seen.clear();
        g_seenMessages.clear();
        g_swallow = 0;
    }
    void TearDown() override
    {
        // Releases any keys a failed test left held down, before the window goes away.
        input::OnHostKeysReleased();
        platformtest::DestroyWindowAndClass(hwnd_, "KeyboardHooksClass");
        control::ClearFaults();
    }
    // Drains this window's queue and counts key-down messages, plain or system, for the given
    // virtual key. All other messages are dropped.
    int KeyMessagesFor(int virtualKey)
    {
        int count = 0;
        MSG msg;
        while (PeekMessageA(&msg, hwnd_, 0, 0, PM_REMOVE)) {
            if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
                msg.wParam == static_cast<WPARAM>(virtualKey)) {
                ++count;
            }
        }
        return count;
    }
    HWND hwnd_ = nullptr;
};

TEST_F(KeyboardHooks, AHookSeesEachKeyFirstAndMaySwallowIt)
{
    // A thread id of 0 and no module installs a global low-level hook.
    HHOOK hook = SetWindowsHookExA(WH_KEYBOARD_LL, RecordingHook, nullptr, 0);
    ASSERT_NE(hook, nullptr);
    g_swallow = VK_TAB;
    // With left Alt held, Tab arrives flagged LLKHF_ALTDOWN and as WM_SYSKEYDOWN, so the hook's
    // second record is checked for both.
    control::VirtualKeyDown(VK_LMENU);
    control::VirtualKeyDown(VK_TAB);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].vkCode, static_cast<DWORD>(VK_TAB));
    EXPECT_EQ(g_seen[1].flags & LLKHF_ALTDOWN, LLKHF_ALTDOWN);
    EXPECT_EQ(g_seenMessages[1], static_cast<WPARAM>(WM_SYSKEYDOWN));
    // Swallowed: neither the key state nor the window heard of it.
    EXPECT_FALSE(keyboard::IsVirtualKeyDown(VK_TAB));
    EXPECT_EQ(KeyMessagesFor(VK_TAB), 0);
    control::VirtualKeyUp(VK_LMENU);
    // The hook still sees the Alt release, with LLKHF_UP set.
    EXPECT_EQ(g_seen.back().flags & LLKHF_UP, LLKHF_UP);

    // Once removed, the key goes its way.
    EXPECT_TRUE(UnhookWindowsHookEx(hook));
    // Record count taken before pressing Tab, to show the removed hook no longer runs.
    const size_t seen = g_seen.size();
    // Without the hook, Tab reaches the key state and produces exactly one key-down message.
    control::VirtualKeyDown(VK_TAB);
    EXPECT_EQ(g_seen.size(), seen);
    EXPECT_TRUE(keyboard::IsVirtualKeyDown(VK_TAB));
    EXPECT_EQ(KeyMessagesFor(VK_TAB), 1);
    control::VirtualKeyUp(VK_TAB);
}

using SetHooks = int (*)(HWND, HHOOK*, HHOOK*);

TEST_F(KeyboardHooks, TheHookLibraryGuardsItsWindowOnlyWhileItIsInFront)
{
    qztest::ScopedTempDir dir;
    std::ofstream(dir.path() + "/hooks.dll", std::ios::binary) << kHookImage;
    HMODULE module = LoadLibraryA(WindowsPathFromHost(dir.path() + "/hooks.dll").c_str());
    ASSERT_NE(module, nullptr);
    // The export is called with the window and two slots for hook handles, and it returns 0 on
    // success.
    auto setHooks = reinterpret_cast<SetHooks>(GetProcAddress(module, "SetMSGHookDll"));
    ASSERT_NE(setHooks, nullptr);
    HHOOK hooks[2] = {nullptr, nullptr};
    ASSERT_EQ(setHooks(hwnd_, &hooks[0], &hooks[1]), 0);
    EXPECT_NE(hooks[0], nullptr);
    EXPECT_NE(hooks[1], nullptr);
    // The platform counts both hooks the library installed.
    EXPECT_EQ(InstalledHookCount(), 2);

    struct Combination {
        const char* label;
        int modifier;  // 0 for none
        int key;
        bool kept;     // the key reaches the key state
    };
    // Rows expected to be swallowed are the task-switch combinations and the Windows and
    // application keys. Tab, Esc and Ctrl+Tab pass through.
    const Combination combinations[] = {
        {"Alt+Tab", VK_LMENU, VK_TAB, false},
        {"Alt+Esc", VK_LMENU, VK_ESCAPE, false},
        {"Ctrl+Esc", VK_LCONTROL, VK_ESCAPE, false},
        {"left Windows key", 0, VK_LWIN, false},
        {"right Windows key", 0, VK_RWIN, false},
        {"application key", 0, VK_APPS, false},
        {"Tab", 0, VK_TAB, true},
        {"Esc", 0, VK_ESCAPE, true},
        {"Ctrl+Tab", VK_LCONTROL, VK_TAB, true},
    };
    // Presses the modifier and then the key, reads whether the key state took the key, and
    // releases both in reverse order. It returns that reading.
    auto run = [](const Combination& c) {
        if (c.modifier != 0) control::VirtualKeyDown(c.modifier);
        control::VirtualKeyDown(c.key);
        const bool kept = keyboard::IsVirtualKeyDown(c.key);
        control::VirtualKeyUp(c.key);
        if (c.modifier != 0) control::VirtualKeyUp(c.modifier);
        return kept;
    };
    for (const Combination& c : combinations) EXPECT_EQ(run(c), c.kept) << c.label;

    // Another window in front: every key is the system's again.
    HWND other = platformtest::CreateSmallWindow("KeyboardHooksClass");
    ASSERT_NE(other, nullptr);
    // With another window in front, the library lets every combination through, including the ones
    // it swallowed before.
    SetForegroundWindow(other);
    for (const Combination& c : combinations) EXPECT_TRUE(run(c)) << c.label << " behind another window";
    DestroyWindow(other);

    // Both hooks are removed before the module is freed.
    EXPECT_TRUE(UnhookWindowsHookEx(hooks[0]));
    EXPECT_TRUE(UnhookWindowsHookEx(hooks[1]));
    EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
