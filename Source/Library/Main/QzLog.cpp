// Log output.
#include "QzLog.h"

namespace {
char g_logFolder[260];
}

char* LogFolder() { return g_logFolder; }
int StartLog() { return 0; }
int StartScreenLog() { return 0; }
int EndScreenLog() { return 0; }
int LogAdd(const char*) { return -1; }
int LogAddFormatted(const char*, ...) { return -1; }
int LogAddFormattedNoNewline(const char*, ...) { return -1; }
int LogAddWide(const wchar_t*) { return -1; }
int LogAddWideFormatted(const wchar_t*, ...) { return -1; }
int LogIndentIncrease() { return 0; }
int LogIndentDecrease() { return 0; }
int SetLogOutput(int) { return 0; }
int SetLogTimeStamp(int) { return 0; }
int SetLogDateName(int) { return 0; }
int SetLogFolder(const char*) { return 0; }
