// qz: the engine's programming interface. One line per call, grouped by area.
// Results: 0 success, -1 failure; creating calls return a handle (>= 0) or -1.
// Narrow text is Shift-JIS (code page 932).
#pragma once

#include <cstdint>

// ---- Lifetime ---------------------------------------------------------------------------
int EngineInit();                          // start every subsystem; 0 also when already running
int EngineEnd();                           // stop everything; 0 always
int IsEngineInitialised();
int SetWindowlessMode(int flag);           // no window, no messages; implies no graphics
int SetNoGraphicsMode(int flag);
int GetNoGraphicsMode();
int SetNoSoundMode(int flag);
int SetNoInputMode(int flag);
int SetFpuPreserve(int flag);              // -1 once the engine runs
[[noreturn]] void FatalErrorExit(const char* text);
[[noreturn]] void FatalErrorExitFormatted(const char* format, ...);

// ---- Main window ------------------------------------------------------------------------
int SetMainWindowTitle(const char* title);
int SetWindowClassName(const char* className);    // -1 once the window exists
int SetMainWindowIconId(int iconId);
int ChangeWindowMode(int windowed);               // 1 windowed, 0 full screen
int SetAllowDoubleStart(int flag);
int SetWindowCloseEnabled(int flag);
int SetPostQuitOnDestroy(int flag);

// ---- Message processing and activity ----------------------------------------------------
int PumpWindowMessages();                  // 0 go on, -1 the program must end
int GetQuitFlag();
int GetAppActive();
int GetStopFlag(int reset);
int GetCloseRequest(int reset);
int SetAlwaysRun(int flag);
int GetAlwaysRun();
int SetActivationCallback(int (*callback)(int active, int data), int data);
int ShouldWaitWhileInactive();
void WaitWhileInactive();

// ---- Log --------------------------------------------------------------------------------
int LogAdd(const char* text);              // always -1
int LogAddFormatted(const char* format, ...);
int LogAddFormattedNoNewline(const char* format, ...);
int LogAddWide(const wchar_t* text);
int LogAddWideFormatted(const wchar_t* format, ...);
int LogIndentIncrease();
int LogIndentDecrease();
int SetLogOutput(int flag);
int SetLogTimeStamp(int flag);
int SetLogDateName(int flag);
int SetLogFolder(const char* path);

// ---- Timers and system information ------------------------------------------------------
struct DateTimeRecord {
    int Year, Mon, Day, Hour, Min, Sec;
};
int GetTickMs(int reserved);               // ms with the top bit clear; -1 before start-up
int64_t GetHighResCount();                 // microseconds
int QueryLocalDateTime(DateTimeRecord* record);

// ---- Screens and drawing ----------------------------------------------------------------
int SelectDrawTarget(int target);          // -2 back screen, -4 front screen
int ClearDrawTarget(const int* rect);      // null: the whole target
int PresentScreen();
unsigned int MakeScreenColor(int red, int green, int blue);
int LoadImageGraph(const char* fileName, int notUse3D);
int DrawGraphRotated(int x, int y, double scale, double angle, int graph, int transparent,
                     int turned);

// ---- Fonts and text ---------------------------------------------------------------------
int SetDefaultFontType(int fontType);
int SetDefaultFontThickness(int thickness);
int SetDefaultFontSize(int size);
int DrawTextFormatted(int x, int y, unsigned int color, const char* format, ...);

// ---- Keyboard ---------------------------------------------------------------------------
int GetAllKeyStates(char* keyStates);      // 256 bytes, 1 pressed / 0 released

// ---- Random numbers ---------------------------------------------------------------------
int SeedRandom(int seed);
int RandomUpTo(int n);                     // 0..n inclusive
