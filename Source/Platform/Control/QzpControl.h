// The control surface of the platform layer, for tests and tools only; the engine never
// calls it. It injects user actions and faults and lets a test observe what happened.
// The display (modes, refresh rate, the DirectDraw-style object's figures) has its own
// header, Control/QzpControlDisplay.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../Backend/Headless/QzpHeadless.h"
#include "../Input/QzpPads.h"
#include "../QzpTypes.h"

namespace qzp {
namespace control {

// ---- Back-end ----------------------------------------------------------------------
// Ask for a back-end by name ("headless" or "sdl") before the platform first needs one.
void UseBackend(const char* name);
const char* BackendName();

// The headless desktop's colour depth in bits per pixel (0 or less: back to 32).
void SetDesktopColorDepth(int bitsPerPixel);

// ---- Faults -------------------------------------------------------------------------
// A module that LoadLibraryA does not find, or a function GetProcAddress does not find.
void HideModule(const char* moduleName);
void HideFunction(const char* moduleName, const char* functionName);
// Make the named platform call fail `times` times (a negative count: every time).
// Call names are the platform's own, for example "CreateWindowExA", "RegisterClassExA",
// "CoInitializeEx", "CreateThread".
void FailCall(const char* callName, int times = -1);
// Forget every armed fault.
void ClearFaults();
// How many faults are armed now (hidden modules, hidden functions, failing calls); a call
// armed with a count stops counting once its failures are used up.
int ArmedFaultCount();

// ---- User actions (delivered to the engine's window as the system would) -----------
void Activate();
void Deactivate();
void Minimise();
void Restore();
void Close();
// The user moved the window (its outer top-left to x, y), sized its client area, or
// maximised it; the window gets WM_MOVE / WM_SIZE as from the system.
void Move(int x, int y);
void ResizeClient(int width, int height);
void Maximise();
// The user dragged a window edge (WMSZ_*) so that the outer rectangle became `proposed`;
// the window procedure sees WM_SIZING and may correct it. Returns the corrected rectangle.
RECT DragEdge(int edge, RECT proposed);
// Part of the window must be painted again (null: all of it), as after being uncovered.
void Expose(const RECT* clientRect);
// The user dropped files (Windows paths) on the main window; false when it does not
// accept files.
bool DropFiles(const std::vector<std::string>& windowsPaths);
// The mouse moved to a point on the screen (the confinement in force applies).
void MoveCursor(int x, int y);
// Post a message to a window's thread queue (hwnd may be null: a thread message to the
// thread that created the first window).
void PostToEngine(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Observation --------------------------------------------------------------------
struct DispatchRecord {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Messages handed to window procedures through DispatchMessageA, oldest first.
std::vector<DispatchRecord> DispatchedMessages();
void ClearDispatchedMessages();

// The state of a window as the system sees it.
struct WindowSnapshot {
    bool exists;
    std::string title;  // Shift-JIS
    std::string className;
    DWORD style, exStyle;
    RECT windowRect, clientRect;  // screen coordinates
    bool visible, minimised, maximised, topmost, fullScreen, foreground;
    int iconWidth, iconHeight;    // 0 without an icon
};
// The first top-level window of the program (hwnd null) or the given one.
WindowSnapshot SnapshotWindow(HWND hwnd = nullptr);
// The system's cursor: show count, whether a cursor shape is set, position, confinement.
struct CursorSnapshot {
    int showCount;
    bool hasShape;
    POINT position;
    bool clipped;
    RECT clip;
};
CursorSnapshot SnapshotCursor();
bool ScreenSaverEnabled();
// The headless desktop's record of painting: the last fill of a window's client area
// (colour 0x00RRGGBB, client rectangle) and the number of fills so far.
using FillRecord = headless::Fills;
FillRecord FillsOf(HWND hwnd);

// ---- Clocks -------------------------------------------------------------------------
// Added to the system millisecond counter, so tests can place it near 2^31 or 2^32.
void SetTickOffset(DWORD offsetMs);
// Replace the performance counter's frequency (0: no high-resolution counter) and how many
// counts each of its readings advances by at most (a coarse counter), or restore (-1).
void SetPerformanceCounter(LONGLONG frequency, LONGLONG granularityCounts);
// The manual clock: time (the millisecond timer, the performance counter, window timers)
// stands still until the test advances it. Sleep(ms) on any thread advances it by ms and
// only yields, so paced loops run at full speed and stay repeatable; waits on events,
// threads and the message queue keep real time. Switching it on keeps the current reading
// (rounded up to the next millisecond); switching it off lets real time continue from
// where the manual clock stood. A reader spinning on a clock that stands still (start-up
// busy-waits 100 ms to measure the processor) sees it creep, 1 ms per hundred readings
// after ten thousand unchanged ones, so such a wait ends in a few milliseconds of real
// time; the engine suite runs on this clock from the start.
void UseManualClock(bool manual);
bool ManualClock();
// Moves the clock forward (on real time too: every later reading is that much later).
void AdvanceClock(DWORD milliseconds);
void AdvanceClockMicroseconds(LONGLONG microseconds);

// ---- Code page (System/QzpCodePage) ------------------------------------------------
// Makes the system report another OEM code page (0: back to 932), for tests of the
// character-set choice.
void SetOemCodePage(UINT codePage);

// ---- Debugger output and local time (System/QzpDebugOutput, System/QzpSystemInfo) ---
// Everything sent to OutputDebugStringA, in order, as the bytes were given (the most
// recent megabyte at most).
std::string DebuggerOutput();
void ClearDebuggerOutput();
// Make GetLocalTime report this moment (month 1-12) until UseRealLocalTime.
void FixLocalTime(int year, int month, int day, int hour, int minute, int second);
void UseRealLocalTime();

// ---- Files (Files/QzpFile) ------------------------------------------------------------
// ReadFile calls the process has made so far (failed ones included): tells a test whether
// bytes came from the disk or from a cache above it.
uint64_t ReadFileCalls();
// Let the next `successes` CreateFileA calls open as usual and fail the one after them
// (once); a negative count disarms. For a failure that must come after a first open works.
void FailCreateFileAfter(int successes);
// Hold every ReadFile call (after it is counted) until reads are resumed: a test can then
// see a reading thread busy for as long as it likes. Only for threads other than the test's.
void PauseFileReads(bool paused);
// The platform keeps the current directory (Files/QzpDirectory) and sees only its own
// SetCurrentDirectoryA: after changing it with chdir, say so, and it is read again.
void HostDirectoryChanged();

// ---- Keyboard, mouse and pads (Input/QzpHostKeys, Input/QzpXInput) ------------------
// Keys by DirectInput key code (the engine's key code: 57 space, 203 left, 205 right ...)
// or by virtual key. They take the path of the host's keys: the Win32 key state, the
// DirectInput devices and WM_KEYDOWN / WM_KEYUP to the program's window. False for a code
// the keyboard does not have.
bool KeyDown(int dik);
bool KeyUp(int dik);
bool VirtualKeyDown(int virtualKey);
bool VirtualKeyUp(int virtualKey);
// Mouse buttons 0 left, 1 right, 2 middle, 3 and 4 the side buttons; movement in counts,
// the wheel in 1/120 notches.
void MouseButton(int button, bool down);
void MouseMove(int dx, int dy, int wheel);
// XInput pads, users 0-3: attach one (or change its state), detach it, and read the motor
// speeds the program last sent (false while no pad is attached).
struct PadState {
    WORD buttons;
    BYTE leftTrigger, rightTrigger;
    int16_t thumbLX, thumbLY, thumbRX, thumbRY;
};
void AttachXInputPad(int user, const PadState& state);
void DetachXInputPad(int user);
bool XInputPadVibration(int user, WORD* leftMotor, WORD* rightMotor);

// Any of the system's 16 pad slots (Input/QzpPads.h): plug a joystick (DirectInput and
// winmm see it) or an XInput pad (user -1: the first free one; DirectInput and winmm see it
// too), move it, unplug it, and read the motor speeds its last vibration asked for (left
// the low-frequency motor; false while nothing is plugged in the slot). Plugging answers
// the slot, or -1 when no slot (or no XInput user) is free. Joystick axes run -32768..32767
// (up and left negative), hats in hundredths of a degree or -1, one bit per button.
using JoystickShape = input::PadShape;
using JoystickPosition = input::JoystickState;
int PlugJoystick(const char* name, const JoystickShape& shape);
int PlugXInputPad(int user = -1);
void UnplugPad(int slot);
void MoveJoystick(int slot, const JoystickPosition& position);
void MoveXInputPad(int slot, const PadState& state);
bool PadMotors(int slot, WORD* leftMotor, WORD* rightMotor);
// A resting joystick: every axis centred, hats centred, no button.
JoystickPosition RestingJoystick();

// ---- Sound (Sound/) ----------------------------------------------------------------
// What the sound device reports about itself (GetCaps): DSCAPS_ flags, the secondary
// sample-rate range and its memory on the card. ResetSoundDevice brings back the platform's
// own description (every format, 100-200000 Hz, no card memory).
struct SoundDeviceCaps {
    DWORD flags;
    DWORD minRate;
    DWORD maxRate;
    DWORD totalHwMemBytes;
    DWORD freeHwMemBytes;
};
void SetSoundDeviceCaps(const SoundDeviceCaps& caps);
SoundDeviceCaps SoundDeviceCapsInUse();
void ResetSoundDevice();
// The audio output as the mixer sees it: open or not, its PCM format, the bytes the
// back-end has taken since it opened, and the secondary buffers (playing / all).
struct SoundOutputState {
    bool open;
    int devices;           // initialised devices holding the output
    int rate, channels, bits;
    uint64_t bytesToHost;
    int playingBuffers;
    int buffers;
};
SoundOutputState SoundOutput();
// While held, the back-end is given silence and no buffer moves on; PullSoundOutput then
// mixes `bytes` bytes exactly as the back-end would take them (whole frames of the output
// format), so a test decides when time passes for the sound.
void HoldSoundOutput(bool held);
std::vector<uint8_t> PullSoundOutput(size_t bytes);

}  // namespace control
}  // namespace qzp

// ---- Presented frames and the back-end's abilities (Backend/) ----------------------
namespace qzp {
namespace control {

// A frame the program presented on the headless desktop: its number (1 for the process's
// first), the window, and its pixels 0x00RRGGBB, rows top-down without padding.
using PresentedFrame = headless::Frame;
// The last frame presented (number 0, no pixels, before the first).
PresentedFrame LastPresentedFrame();
// Keep the last `count` frames presented from now on (0: none); PresentedFrames gives them,
// oldest first.
void KeepFrameHistory(int count);
std::vector<PresentedFrame> PresentedFrames();
// The back-end's capability bits (Backend/QzpBackend.h, BackendCapability).
uint32_t BackendCapabilities();

}  // namespace control
}  // namespace qzp
