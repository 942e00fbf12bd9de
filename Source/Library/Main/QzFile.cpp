// The file access layer. The replaceable function table, file handles and streams come
// with the file subsystem; until then the current directory goes straight to the system.
#include "QzFile.h"

#include <cstring>

#include "../../Platform/Files/QzpDirectory.h"

int InitFileSystem() { return 0; }
int TermFileSystem() { return 0; }
int RegisterFileHandleType() { return 0; }
int StopFileBackgroundWork() { return 0; }

int FileGetCurrentDirectory(char* directory)
{
    if (qzp::GetCurrentDirectoryA(256, directory) == 0) {
        directory[0] = '\0';
        return -1;
    }
    return 0;
}

int FileChangeDirectory(const char* directory)
{
    return qzp::SetCurrentDirectoryA(directory) ? 0 : -1;
}
