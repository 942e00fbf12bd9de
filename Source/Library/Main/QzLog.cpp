// The file log: "Log.txt" (or a dated name) in the log folder, recreated at every start.
//
// Every line is "<ms since the log start>:" + indent tabs + text + CR LF, in Shift-JIS,
// and every piece written also goes to the debugger output. The writer always returns
// -1 so that engine code can report and fail in one statement.
//
// The file is opened and closed for every call, so the log is complete even when the
// process dies. It is opened without sharing; calls from several threads are serialised
// by one critical section, so a writer never finds the file held by another thread and
// no line is dropped.
//
// A log that cannot be created or written does not stop the engine, but it is never lost
// without a word: the first failure of a run is told once on standard error, with the path
// as far as it is known and the reason.
#include "QzLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "../../Platform/Files/QzpDirectory.h"
#include "../../Platform/Files/QzpFile.h"
#include "../../Platform/System/QzpDebugOutput.h"
#include "../../Platform/System/QzpLastError.h"
#include "../../Platform/System/QzpThread.h"
#include "../../Platform/System/QzpWideChar.h"
#include "QzMemory.h"
#include "QzSystemFunctions.h"

namespace {

constexpr int kFormatBytes = 1024;     // formatted texts are cut at this buffer's end
constexpr int kMaxIndentTabs = 255;
constexpr int kLocalConvertBytes = 512;  // holds 2 x 255 + 1: every text under 256 bytes
constexpr int kPathBytes = 260;          // folder, separator and file name, with the terminator

struct LogState {
    char folder[kPathBytes];
    char fileName[256];
    char path[kPathBytes];
    int logDisabled;
    int noTimeStamp;
    int dateNamedLog;
    int logIndent;
    int midLine;
    int logStartTime;
    // Why there is no usable folder (a last-error code; 0 when the folder is usable or
    // simply not set yet), and the folder that was wanted, as far as it is known.
    qzp::DWORD folderError;
    char folderWanted[kPathBytes];
    int folderFromProgram;  // the folder (or the unusable name) came from SetLogFolder
    int problemReported;    // this run's failure has been told on standard error
};
LogState g_log{{0}, "Log.txt", {0}, 0, 0, 0, 0, 0, 0, 0, {0}, 0, 0};

// Created on first use (thread-safe) and never destroyed, so that threads still writing
// while the process ends never meet a dead lock object.
qzp::CRITICAL_SECTION* LogLock()
{
    static qzp::CRITICAL_SECTION* section = [] {
        auto* created = new qzp::CRITICAL_SECTION;
        qzp::InitializeCriticalSection(created);
        return created;
    }();
    return section;
}

bool IsShiftJisLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Length of `text` (of `length` bytes) without a lead byte whose trail byte was cut off.
int WithoutDanglingLeadByte(const char* text, int length)
{
    int i = 0;
    while (i < length) {
        if (IsShiftJisLeadByte(static_cast<unsigned char>(text[i]))) {
            if (i + 1 >= length) return i;
            i += 2;
        } else {
            i += 1;
        }
    }
    return length;
}

// Whether the last character of a Shift-JIS path is a backslash (a trail byte 0x5C, as in
// "ソ", is not one).
bool EndsWithBackslash(const char* text)
{
    bool last = false;
    for (size_t i = 0; text[i] != '\0'; ++i) {
        if (IsShiftJisLeadByte(static_cast<unsigned char>(text[i])) && text[i + 1] != '\0') {
            ++i;
            last = false;
        } else {
            last = text[i] == '\\';
        }
    }
    return last;
}

// Turns bare line feeds into CR LF. The scan stops at the first line feed that already has
// its carriage return; from there the text is copied unchanged. `out` holds 2 x length + 1.
size_t ConvertLineEnds(const char* text, size_t length, char* out)
{
    size_t written = 0;
    size_t i = 0;
    for (; i < length; ++i) {
        if (text[i] == '\n') {
            if (i > 0 && text[i - 1] == '\r') break;
            out[written++] = '\r';
        }
        out[written++] = text[i];
    }
    std::memcpy(out + written, text + i, length - i);
    written += length - i;
    out[written] = '\0';
    return written;
}

const char* LogSeparator() { return EndsWithBackslash(g_log.folder) ? "" : "\\"; }

bool BuildLogPath(char* path, size_t size)
{
    int n = std::snprintf(path, size, "%s%s%s", g_log.folder, LogSeparator(), g_log.fileName);
    return n > 0 && static_cast<size_t>(n) < size;
}

// Copies the beginning of `text` into `out` (`size` bytes), marking a cut with "..." and
// never splitting a double-byte character.
void CopyShortened(char* out, size_t size, const char* text)
{
    const size_t length = std::strlen(text);
    if (length < size) {
        std::memcpy(out, text, length + 1);
        return;
    }
    const int kept = WithoutDanglingLeadByte(text, static_cast<int>(size) - 4);
    std::memcpy(out, text, static_cast<size_t>(kept));
    std::memcpy(out + kept, "...", 4);
}

// Tells, once per log start, that the log file cannot be written. Caller holds the log lock.
void ReportLogProblem(const char* path, qzp::DWORD code)
{
    if (g_log.problemReported != 0) return;
    g_log.problemReported = 1;
    WriteStandardError("qz: the log file cannot be written: %s: %s (error %u); going on without it\n",
                       path[0] != '\0' ? path : "(folder unknown)", LastErrorReason(code),
                       static_cast<unsigned>(code));
}

// The log path for a message when it does not fit the path buffer: as much as fits.
void ReportPathTooLong()
{
    char wanted[kPathBytes * 2];
    std::snprintf(wanted, sizeof(wanted), "%s%s%s", g_log.folder, LogSeparator(), g_log.fileName);
    char shown[kPathBytes];
    CopyShortened(shown, sizeof(shown), wanted);
    ReportLogProblem(shown, qzp::ERROR_FILENAME_EXCED_RANGE);
}

void WritePiece(qzp::HANDLE file, const char* bytes, size_t length)
{
    qzp::DWORD written = 0;
    qzp::SetLastError(0);
    if (!qzp::WriteFile(file, bytes, static_cast<qzp::DWORD>(length), &written, nullptr) || written != length) {
        ReportLogProblem(g_log.path, qzp::GetLastError());
    }
    qzp::OutputDebugStringA(bytes);
}

// Appends one converted text to the log file. Caller holds the log lock.
void AppendToLogFile(const char* converted, size_t length)
{
    if (g_log.logDisabled == 1 || g_log.folder[0] == '\0') return;
    char path[sizeof(g_log.path)];
    if (!BuildLogPath(path, sizeof(path))) {
        ReportPathTooLong();
        return;
    }
    qzp::HANDLE file = qzp::CreateFileA(path, qzp::GENERIC_WRITE, 0, nullptr, qzp::OPEN_ALWAYS,
                                        qzp::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == qzp::INVALID_HANDLE_VALUE) {
        ReportLogProblem(path, qzp::GetLastError());
        return;
    }
    qzp::SetFilePointer(file, 0, nullptr, qzp::FILE_END);
    if (g_log.midLine == 0) {
        if (g_log.noTimeStamp == 0) {
            // Masked like the tick count itself, so the stamp stays the time since the
            // start when the counter passes 2^31.
            int elapsed = (GetTickMs(0) - g_log.logStartTime) & 0x7FFFFFFF;
            char stamp[16];
            int n = std::snprintf(stamp, sizeof(stamp), "%d:", elapsed);
            WritePiece(file, stamp, static_cast<size_t>(n));
        }
        if (g_log.logIndent > 0) {
            char tabs[kMaxIndentTabs + 1];
            int n = g_log.logIndent < kMaxIndentTabs ? g_log.logIndent : kMaxIndentTabs;
            std::memset(tabs, '\t', static_cast<size_t>(n));
            tabs[n] = '\0';
            WritePiece(file, tabs, static_cast<size_t>(n));
        }
    }
    WritePiece(file, converted, length);
    // An empty text still began the line (its stamp and tabs are written), so the next
    // text continues it.
    g_log.midLine = length == 0 || converted[length - 1] != '\n' ? 1 : 0;
    qzp::CloseHandle(file);
}

// Converts wide text to Shift-JIS into `out` (`size` bytes with the terminator), cut after
// the last whole character that fits.
void WideToShiftJis(const wchar_t* wide, size_t count, char* out, int size)
{
    int room = size - 1;
    int needed = qzp::WideCharToMultiByte(932, 0, wide, static_cast<int>(count), nullptr, 0, nullptr, nullptr);
    if (needed > room) {
        // Each character takes at least one byte, so no more than `room` of them fit; find
        // the longest beginning that does.
        size_t low = 0, high = count < static_cast<size_t>(room) ? count : static_cast<size_t>(room);
        while (low < high) {
            size_t middle = (low + high + 1) / 2;
            int bytes = qzp::WideCharToMultiByte(932, 0, wide, static_cast<int>(middle), nullptr, 0, nullptr, nullptr);
            if (bytes <= room) {
                low = middle;
            } else {
                high = middle - 1;
            }
        }
        count = low;
    }
    int written = count == 0 ? 0
                             : qzp::WideCharToMultiByte(932, 0, wide, static_cast<int>(count), out, room,
                                                        nullptr, nullptr);
    out[written > 0 ? written : 0] = '\0';
}

// printf into `text` (kFormatBytes), cut on a character boundary; returns the length.
int FormatText(char* text, const char* format, va_list arguments)
{
    int n = std::vsnprintf(text, kFormatBytes, format != nullptr ? format : "", arguments);
    if (n < 0) {
        text[0] = '\0';
        return 0;
    }
    if (n >= kFormatBytes) {
        n = WithoutDanglingLeadByte(text, kFormatBytes - 1);
        text[n] = '\0';
    }
    return n;
}

}  // namespace

const char* LogFilePath() { return g_log.path; }

int StartLog()
{
    if (g_log.logDisabled == 1) return 0;
    if (g_log.dateNamedLog) {
        DateTimeRecord now{};
        QueryLocalDateTime(&now);
        std::snprintf(g_log.fileName, sizeof(g_log.fileName), "Log%d_%d_%d_%d_%d_%d.txt", now.Year,
                      now.Mon, now.Day, now.Hour, now.Min, now.Sec);
    } else {
        std::strcpy(g_log.fileName, "Log.txt");
    }
    qzp::EnterCriticalSection(LogLock());
    g_log.problemReported = 0;
    if (g_log.folder[0] == '\0') {
        g_log.path[0] = '\0';
        ReportLogProblem(g_log.folderWanted,
                         g_log.folderError != 0 ? g_log.folderError : qzp::ERROR_PATH_NOT_FOUND);
    } else if (!BuildLogPath(g_log.path, sizeof(g_log.path))) {
        g_log.path[0] = '\0';
        ReportPathTooLong();
    } else {
        qzp::DeleteFileA(g_log.path);
        qzp::HANDLE file = qzp::CreateFileA(g_log.path, qzp::GENERIC_WRITE, 0, nullptr, qzp::CREATE_NEW,
                                            qzp::FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != qzp::INVALID_HANDLE_VALUE) {
            qzp::CloseHandle(file);
        } else {
            ReportLogProblem(g_log.path, qzp::GetLastError());
        }
    }
    g_log.logIndent = 0;
    g_log.midLine = 0;
    g_log.logStartTime = GetTickMs(0);
    qzp::LeaveCriticalSection(LogLock());
    return 0;
}

int LogAdd(const char* text)
{
    // Nothing can be logged before EngineInit has loaded the system timer.
    if (g_sys.winmmModule == nullptr || text == nullptr) return -1;
    size_t length = std::strlen(text);
    char local[kLocalConvertBytes];
    char* converted = local;
    if (2 * length + 1 > sizeof(local)) {
        converted = static_cast<char*>(QZ_ALLOC(2 * length + 1));
        if (converted == nullptr) return -1;
    }
    size_t convertedLength = ConvertLineEnds(text, length, converted);

    qzp::EnterCriticalSection(LogLock());
    AppendToLogFile(converted, convertedLength);
    qzp::LeaveCriticalSection(LogLock());

    if (converted != local) QZ_FREE(converted);
    return -1;
}

int LogAddFormatted(const char* format, ...)
{
    char text[kFormatBytes + 1];  // one more byte: the line feed follows even a full buffer
    va_list arguments;
    va_start(arguments, format);
    int n = FormatText(text, format, arguments);
    va_end(arguments);
    text[n] = '\n';
    text[n + 1] = '\0';
    return LogAdd(text);
}

int LogAddFormattedNoNewline(const char* format, ...)
{
    char text[kFormatBytes];
    va_list arguments;
    va_start(arguments, format);
    FormatText(text, format, arguments);
    va_end(arguments);
    return LogAdd(text);
}

int LogAddWide(const wchar_t* text)
{
    if (text == nullptr) return -1;
    char converted[kFormatBytes];
    WideToShiftJis(text, std::wcslen(text), converted, sizeof(converted));
    return LogAdd(converted);
}

int LogAddWideFormatted(const wchar_t* format, ...)
{
    if (format == nullptr) return -1;
    wchar_t text[kFormatBytes + 2] = {};  // the line feed follows even a full buffer
    va_list arguments;
    va_start(arguments, format);
    int n = std::vswprintf(text, kFormatBytes, format, arguments);
    va_end(arguments);
    if (n < 0) {
        // Cut (or a conversion the format could not make): keep what was written.
        text[kFormatBytes - 1] = L'\0';
        n = static_cast<int>(std::wcslen(text));
    }
    text[n] = L'\n';
    text[n + 1] = L'\0';
    // Every wide character is at most two bytes in Shift-JIS, so nothing is cut here.
    char converted[2 * (kFormatBytes + 1) + 1];
    WideToShiftJis(text, static_cast<size_t>(n + 1), converted, sizeof(converted));
    return LogAdd(converted);
}

int LogIndentIncrease()
{
    ++g_log.logIndent;
    return 0;
}

int LogIndentDecrease()
{
    if (g_log.logIndent > 0) --g_log.logIndent;
    return 0;
}

int SetLogOutput(int flag)
{
    g_log.logDisabled = flag == 0 ? 1 : 0;
    return 0;
}

int SetLogTimeStamp(int flag)
{
    g_log.noTimeStamp = flag == 0 ? 1 : 0;
    return 0;
}

int SetLogDateName(int flag)
{
    g_log.dateNamedLog = flag;
    return 0;
}

int SetLogFolder(const char* path)
{
    if (path == nullptr) path = "";
    g_log.folderWanted[0] = '\0';
    g_log.folderError = 0;
    g_log.folderFromProgram = path[0] != '\0' ? 1 : 0;
    if (std::strlen(path) >= sizeof(g_log.folder)) {
        // A cut name would be another folder: keep none and say why when the log starts.
        g_log.folder[0] = '\0';
        g_log.folderError = qzp::ERROR_FILENAME_EXCED_RANGE;
        CopyShortened(g_log.folderWanted, sizeof(g_log.folderWanted), path);
        return 0;
    }
    std::memcpy(g_log.folder, path, std::strlen(path) + 1);
    return 0;
}

int UseStartDirectoryForLog(const char* startDirectory, qzp::DWORD error)
{
    // A folder the program set (or one it set that cannot be used) stays.
    if (g_log.folder[0] != '\0' || g_log.folderFromProgram != 0) return 0;
    if (startDirectory[0] != '\0') {
        g_log.folderError = 0;
        CopyShortened(g_log.folder, sizeof(g_log.folder), startDirectory);
        return 0;
    }
    g_log.folderError = error != 0 ? error : qzp::ERROR_PATH_NOT_FOUND;
    g_log.folderWanted[0] = '\0';
    if (error == qzp::ERROR_FILENAME_EXCED_RANGE) {
        // Too long for the engine's buffer, but the message can still name it.
        qzp::DWORD size = qzp::GetCurrentDirectoryA(0, nullptr);
        if (size > 0) {
            char* name = static_cast<char*>(QZ_ALLOC(size));
            if (name != nullptr) {
                qzp::DWORD length = qzp::GetCurrentDirectoryA(size, name);
                if (length > 0 && length < size) CopyShortened(g_log.folderWanted, sizeof(g_log.folderWanted), name);
                QZ_FREE(name);
            }
        }
    }
    return 0;
}
