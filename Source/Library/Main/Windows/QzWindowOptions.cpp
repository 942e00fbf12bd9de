// The window options: setters that store a value for the window start-up and, where the
// window exists, apply it at once.
#include <cstring>

#include "../../../Platform/Window/QzpCursor.h"
#include "../../../Platform/Window/QzpDropFiles.h"
#include "../../../Platform/Window/QzpIcon.h"
#include "../../../Platform/Window/QzpWindow.h"
#include "../QzGraphics.h"
#include "../QzSystem.h"
#include "QzWindow.h"

namespace {

bool OwnWindowExists() { return g_window.mainWindow != nullptr && !IsUserWindowMode(); }

// The window takes a changed style at once in windowed mode.
void ApplyWindowedStyle()
{
    // RestyleMainWindow runs only in windowed mode. In full screen the new style stays in the
    // options and is not applied here.
    if (OwnWindowExists() && g_window.options.windowed) RestyleMainWindow();
}

// A program's window: windowed mode and a screen of the draw window's client size.
void TakeUserWindowScreen()
{
    // Windowed mode (argument 1) is set before the screen size. The screen then takes the draw
    // window's client size, with 32 and 60 as the other arguments. A child window, when one is
    // set, is used in place of the top window. If GetClientRect fails, the screen size is left as
    // it was.
    ChangeWindowMode(1);
    qzp::HWND drawWindow = g_window.options.userChildWindow != nullptr ? g_window.options.userChildWindow
                                                                        : g_window.options.userWindow;
    qzp::RECT client{};
    if (qzp::GetClientRect(drawWindow, &client)) SetScreenMode(client.right, client.bottom, 32, 60);
}

}  // namespace

// Copies at most size - 1 bytes and always ends the copy with a 0, so a longer source is cut: with
// size 4, "abcdef" becomes "abc". A null source gives an empty string.
void CopyText(char* destination, const char* source, size_t size)
{
    if (source == nullptr) source = "";
    const size_t length = strnlen(source, size - 1);
    std::memcpy(destination, source, length);
    destination[length] = '\0';
}

int SetMainWindowTitle(const char* title)
{
    // The title is stored first, so a window created later takes it. A window that already exists,
    // the program's own included, is retitled at once.
    CopyText(g_window.options.title, title, sizeof(g_window.options.title));
    if (g_window.mainWindow != nullptr) qzp::SetWindowTextA(g_window.mainWindow, g_window.options.title);
    return 0;
}

int SetWindowClassName(const char* className)
{
    // The class name cannot change once a window exists, because it is the name the window was
    // registered under. In that case -1 is returned and the stored name stays.
    if (g_window.mainWindow != nullptr) return -1;
    CopyText(g_window.options.className, className, sizeof(g_window.options.className));
    return 0;
}

int SetMainWindowIconId(int iconId)
{
    g_window.options.iconId = iconId;
    if (OwnWindowExists()) {
        // The icon is loaded from resourceModule when one is set, else from the program's
        // instance. An id of 0, or a load that fails, falls back to the system application icon.
        qzp::HMODULE module = g_window.options.resourceModule != nullptr ? g_window.options.resourceModule
                                                                          : g_window.instance;
        qzp::HICON icon = iconId != 0 ? qzp::LoadIconA(module, qzp::MAKEINTRESOURCEA(iconId)) : nullptr;
        if (icon == nullptr) icon = qzp::LoadIconA(nullptr, qzp::IDI_APPLICATION());
        qzp::SetClassLongPtrA(g_window.mainWindow, qzp::GCLP_HICON, reinterpret_cast<qzp::LONG_PTR>(icon));
    }
    return 0;
}

int SetMainWindowIconHandle(qzp::HICON icon)
{
    g_window.options.iconHandle = icon;
    // A null handle is only stored; the window's present icon is kept.
    if (OwnWindowExists() && icon != nullptr) {
        qzp::SetClassLongPtrA(g_window.mainWindow, qzp::GCLP_HICON, reinterpret_cast<qzp::LONG_PTR>(icon));
    }
    return 0;
}

int SetWindowStyleType(int styleType)
{
    // A type outside 0 to kStyleTypeCount - 1 returns -1 and leaves the stored type unchanged.
    if (styleType < 0 || styleType >= kStyleTypeCount) return -1;
    g_window.options.styleType = styleType;
    ApplyWindowedStyle();
    return 0;
}

int SetWindowResizable(int enable, int keepAspect)
{
    g_window.options.resizable = enable != 0 ? 1 : 0;
    g_window.options.keepAspect = keepAspect != 0 ? 1 : 0;
    ApplyWindowedStyle();
    return 0;
}

int SetWindowScale(double rateX, double rateY)
{
    // A non-positive X rate becomes 1.0, and a non-positive Y rate copies X. For example, (2.0, 0)
    // stores 2.0 for both, and (-1, -1) stores 1.0 for both.
    if (rateX <= 0.0) rateX = 1.0;
    if (rateY <= 0.0) rateY = rateX;
    g_window.options.scaleX = rateX;
    g_window.options.scaleY = rateY;
    if (OwnWindowExists()) LayoutMainWindow();
    return 0;
}

int SetWindowClientSize(int width, int height)
{
    // Before the window exists, or while it resizes freely (resizable without kept aspect), the
    // size is stored as an explicit client size. Otherwise it is turned into scale rates against
    // the screen size: 1280x720 on a 640x480 screen gives scaleX 2.0 and scaleY 1.5.
    const bool freely = g_window.options.resizable && !g_window.options.keepAspect;
    if (g_window.mainWindow == nullptr || freely) {
        g_window.options.explicitWidth = width;
        g_window.options.explicitHeight = height;
        g_window.options.explicitSizeSet = 1;
    } else {
        int screenW = 0, screenH = 0;
        GetScreenSize(&screenW, &screenH);
        g_window.options.scaleX = static_cast<double>(width) / screenW;
        g_window.options.scaleY = static_cast<double>(height) / screenH;
    }
    if (OwnWindowExists()) LayoutMainWindow();
    return 0;
}

int MoveMainWindowTo(int x, int y)
{
    g_window.options.positionX = x;
    g_window.options.positionY = y;
    // positionSet marks the position as chosen, so that it is used rather than a computed one. An
    // existing window moves at once only in windowed mode.
    g_window.options.positionSet = 1;
    if (OwnWindowExists() && g_window.options.windowed) LayoutMainWindow();
    return 0;
}

int SetWindowModeToggle(int allowed, int (*callback)(int data), int data)
{
    g_window.options.toggleAllowed = allowed != 0 ? 1 : 0;
    g_window.options.toggleCallback = callback;
    g_window.options.toggleCallbackData = data;
    // The windowed style is applied again once the toggle settings are stored, as the other style
    // setters do.
    ApplyWindowedStyle();
    return 0;
}

int SetWindowVisible(int flag)
{
    // The flag is stored inverted as hidden. Visibility is applied at once to any existing main
    // window, a program's own window included.
    g_window.options.hidden = flag == 0 ? 1 : 0;
    if (g_window.mainWindow != nullptr) qzp::ShowWindow(g_window.mainWindow, flag ? qzp::SW_SHOW : qzp::SW_HIDE);
    return 0;
}

int SetWindowMinimised(int flag)
{
    g_window.options.minimisedStart = flag != 0 ? 1 : 0;
    if (g_window.mainWindow != nullptr) {
        // A flag of 0 restores a minimised window rather than leaving it as it is.
        qzp::ShowWindow(g_window.mainWindow, flag ? qzp::SW_MINIMIZE : qzp::SW_RESTORE);
    }
    return 0;
}

int SetWindowCloseEnabled(int flag)
{
    // Stored inverted. OnClose destroys the window only while closeDisabled is 0 or the close
    // state is ending.
    g_window.options.closeDisabled = flag == 0 ? 1 : 0;
    return 0;
}

int SetPostQuitOnDestroy(int flag)
{
    // Stored inverted. OnDestroy posts the quit message only while noQuitOnDestroy is 0.
    g_window.options.noQuitOnDestroy = flag == 0 ? 1 : 0;
    return 0;
}

int SetAllowDoubleStart(int flag)
{
    g_window.options.allowDoubleStart = flag != 0 ? 1 : 0;
    return 0;
}

int SetLayeredWindow(int flag)
{
    g_window.options.layered = flag != 0 ? 1 : 0;
    return 0;
}

int AdoptUserWindow(qzp::HWND window)
{
    // A program's window can be adopted only before the engine is initialised; afterwards -1 is
    // returned. A null window clears the option without touching the screen mode.
    if (g_engine.engineInitialised) return -1;
    g_window.options.userWindow = window;
    if (window != nullptr) TakeUserWindowScreen();
    return 0;
}

int SetUserChildWindow(qzp::HWND window)
{
    // Follows the same rule as AdoptUserWindow. The child window also takes precedence as the draw
    // window for the screen size.
    if (g_engine.engineInitialised) return -1;
    g_window.options.userChildWindow = window;
    if (window != nullptr) TakeUserWindowScreen();
    return 0;
}

int SetMessageHook(MessageHook hook)
{
    g_window.options.messageHook = hook;
    return 0;
}

int SetMessageHookConsumed(int flag)
{
    // The window procedure sets this to 0 before each hook call. A hook that sets it to 1 during
    // the call makes its own return value the message's result and skips the engine's handling.
    g_window.options.messageHookConsumed = flag != 0 ? 1 : 0;
    return 0;
}

int SetResourceInstance(qzp::HMODULE module)
{
    g_window.options.resourceModule = module;
    return 0;
}

int SetDragFileAccept(int flag)
{
    g_window.options.dragAcceptFiles = flag != 0 ? 1 : 0;
    // Like the visibility and title setters, this applies at once to any existing main window.
    if (g_window.mainWindow != nullptr) qzp::DragAcceptFiles(g_window.mainWindow, flag ? qzp::TRUE : qzp::FALSE);
    return 0;
}

int SetCursorMayLeaveWindow(int flag)
{
    // A flag of 0 means the cursor must stay inside the window, stored as option 1. When the value
    // is already stored, the call returns before touching the cursor.
    const int option = flag == 0 ? 1 : 0;
    if (option == g_window.options.clipCursorOption) return 0;
    g_window.options.clipCursorOption = option;
    // Before the engine is initialised, only the option is stored.
    if (!g_engine.engineInitialised) return 0;
    // Confinement is requested only while the program is active and windowed. In every other case
    // any current clip is released, so the cursor is never left confined after the option changes.
    if (option == 1 && g_window.appActive && g_window.options.windowed) {
        // The next pump confines the cursor once it is inside the client area.
        g_window.cursorClipped = 0;
    } else {
        qzp::ClipCursor(nullptr);
        g_window.cursorClipped = 0;
    }
    return 0;
}

int SetDialogWindow(qzp::HWND window)
{
    g_window.options.dialogWindow = window;
    return 0;
}

int AddMessageWindow(qzp::HWND window)
{
    // A full list returns -1. Nothing checks for duplicates, so the same window can be added more
    // than once.
    if (g_window.options.messageWindowCount >= kMaxMessageWindows) return -1;
    g_window.options.messageWindows[g_window.options.messageWindowCount++] = window;
    return 0;
}

int RemoveMessageWindow(qzp::HWND window)
{
    WindowOptions& o = g_window.options;
    // Only the first match is removed. Later entries shift left to keep the list packed, and the
    // freed last slot is set to null: removing B from [A, B, C] leaves [A, C] with count 2. A
    // window not in the list returns -1.
    for (int i = 0; i < o.messageWindowCount; ++i) {
        if (o.messageWindows[i] != window) continue;
        for (int j = i + 1; j < o.messageWindowCount; ++j) o.messageWindows[j - 1] = o.messageWindows[j];
        o.messageWindowCount -= 1;
        o.messageWindows[o.messageWindowCount] = nullptr;
        return 0;
    }
    return -1;
}
