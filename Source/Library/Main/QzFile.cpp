// The file access layer. The replaceable function table, file handles and streams come
// with the file subsystem; until then the current directory goes straight to the system.
#include "../../Platform/Files/QzpDirectory.h"
#include "../../Platform/System/QzpLastError.h"
#include "QzFile.h"

int InitFileSystem() { return 0; }
int TermFileSystem() { return 0; }
int RegisterFileHandleType() { return 0; }
int StopFileBackgroundWork() { return 0; }

int FileGetCurrentDirectory(char* directory, qzp::DWORD* error)
{
    // The system answers a buffer that is too small with the size it needs and leaves the
    // buffer as it was: the directory is then unknown, never the buffer's old bytes.
    qzp::DWORD length = qzp::GetCurrentDirectoryA(kStartDirectoryBytes, directory);
    qzp::DWORD code = 0;
    if (length == 0) {
        code = qzp::GetLastError();
        if (code == 0) code = qzp::ERROR_PATH_NOT_FOUND;
    } else if (length >= static_cast<qzp::DWORD>(kStartDirectoryBytes)) {
        code = qzp::ERROR_FILENAME_EXCED_RANGE;
    }
    if (error != nullptr) *error = code;
    if (code != 0) {
        directory[0] = '\0';
        return -1;
    }
    return 0;
}

int FileChangeDirectory(const char* directory)
{
    if (directory == nullptr || directory[0] == '\0') return -1;
    return qzp::SetCurrentDirectoryA(directory) ? 0 : -1;
}
