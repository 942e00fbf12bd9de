// Messages on standard error: what the engine must tell the person who started the
// program when the log file cannot (a log that is not written cannot say so itself, and a
// refused start ends before anyone reads the log). One line each, in English, so that a
// terminal shows them whatever its code page.
#include <cstdarg>
#include <cstdio>

#include "../../Platform/System/QzpLastError.h"
#include "QzLog.h"

const char* LastErrorReason(qzp::DWORD code)
{
    switch (code) {
    case qzp::ERROR_FILE_NOT_FOUND: return "file not found";
    case qzp::ERROR_PATH_NOT_FOUND: return "path not found";
    case qzp::ERROR_ACCESS_DENIED: return "access denied";
    case qzp::ERROR_INVALID_HANDLE: return "invalid handle";
    case qzp::ERROR_SHARING_VIOLATION: return "file in use";
    case qzp::ERROR_FILE_EXISTS: return "file exists";
    case qzp::ERROR_DISK_FULL: return "disk full";
    case qzp::ERROR_INVALID_NAME: return "invalid name";
    case qzp::ERROR_FILENAME_EXCED_RANGE: return "name too long";
    default: return "unknown error";
    }
}

int WriteStandardError(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    int n = std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (n < 0) return -1;
    // One write for the whole line, so lines of two processes sharing the terminal do not mix.
    std::fputs(text, stderr);
    std::fflush(stderr);
    return 0;
}
