// Log output: the file log and the on-screen log. Internal entry points.
#pragma once

#include "../../Platform/QzpTypes.h"
#include "QzLib.h"

// ---- File log ---------------------------------------------------------------------------
// Creates the log file afresh (deleting an old one) and sets the start time; 0 always.
int StartLog();
// The full path of the current log file ("" when no log has been started).
const char* LogFilePath();
// EngineInit: the log folder becomes the start directory unless the program set one.
// `error` is why the start directory could not be read (a last-error code), 0 when it was.
int UseStartDirectoryForLog(const char* startDirectory, qzp::DWORD error);

// ---- Standard error (QzLogStandardError.cpp) ------------------------------------------
// One line for the person who started the program; 0, or -1 when it cannot be formatted.
int WriteStandardError(const char* format, ...);
// A short English reason for a last-error code ("access denied", "name too long", ...).
const char* LastErrorReason(qzp::DWORD code);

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
