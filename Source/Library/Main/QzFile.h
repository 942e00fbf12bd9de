// The file access layer. Internal entry points.
#pragma once

#include "../../Platform/QzpTypes.h"

constexpr int kStartDirectoryBytes = 256;

int InitFileSystem();
int TermFileSystem();
int RegisterFileHandleType();
int StopFileBackgroundWork();
// The current directory (kStartDirectoryBytes with the terminator), through the selected
// file functions. On failure `directory` is emptied, -1 is returned and `error` (when
// given) gets the reason as a last-error code (206 when the name does not fit).
int FileGetCurrentDirectory(char* directory, qzp::DWORD* error);
int FileChangeDirectory(const char* directory);
