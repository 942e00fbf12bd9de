// The file access layer. Internal entry points.
#pragma once

int InitFileSystem();
int TermFileSystem();
int RegisterFileHandleType();
int StopFileBackgroundWork();
// The current directory (256 bytes) and changing it, through the selected file functions.
int FileGetCurrentDirectory(char* directory);
int FileChangeDirectory(const char* directory);
