// Log output: the file log and the on-screen log. Internal entry points.
#pragma once

#include "QzLib.h"

// ---- File log ---------------------------------------------------------------------------
// Creates the log file afresh (deleting an old one) and sets the start time; 0 always.
int StartLog();
// The folder the log is written to (260 bytes); EngineInit fills it with the start
// directory when it is still empty.
char* LogFolder();
// The full path of the current log file ("" when no log has been started).
const char* LogFilePath();

// ---- On-screen log ----------------------------------------------------------------------
constexpr int kScreenLogLines = 80;
constexpr int kScreenLogLineBytes = 255;  // with the terminator
// Start: -1 unless the graphics device and the main window exist.
int StartScreenLog();
int EndScreenLog();
// Draws the visible lines over the frame; called by PresentScreen while the log is shown.
int DrawScreenLog();
// The text of line `line` of the area (0 at the top), or null outside the area.
const char* ScreenLogLineText(int line);
// The line new text is added to.
int ScreenLogCurrentLine();
// How many lines fit on the screen with the current font size (at most 80).
int ScreenLogVisibleLines();
// The drawn width in pixels of one character of `byteCount` bytes with the log font.
int ScreenLogCharWidth(const char* character, int byteCount);
