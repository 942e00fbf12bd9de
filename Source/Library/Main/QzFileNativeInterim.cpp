// Plain files for the file layer until the native set with its read-ahead cache is in
// place: blocking reads straight from the system's file calls, no folder searches.
#include <cstring>

#include "../../Platform/Files/QzpDirectory.h"
#include "../../Platform/Files/QzpFile.h"
#include "../../Platform/System/QzpThread.h"
#include "QzFile.h"
#include "QzMemory.h"

namespace {

// Stream record behind a StreamValue of this set. eof is reset to 0 by a seek and set to -1 by a
// read that comes short.
struct PlainFile {
    qzp::HANDLE file;
    int eof;
};

PlainFile* FileOf(StreamValue stream) { return reinterpret_cast<PlainFile*>(stream); }

// The three int arguments are ignored: files are always opened read-only, existing files only,
// shared for reading. 0 stands for failure, as elsewhere in the table.
StreamValue PlainOpen(const char* path, int, int, int)
{
    qzp::HANDLE file = qzp::CreateFileA(path, qzp::GENERIC_READ, qzp::FILE_SHARE_READ, nullptr, qzp::OPEN_EXISTING,
                                        qzp::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == qzp::INVALID_HANDLE_VALUE) return 0;
    auto* record = static_cast<PlainFile*>(QZ_CALLOC(sizeof(PlainFile)));
    if (record == nullptr) {
        qzp::CloseHandle(file);
        return 0;
    }
    record->file = file;
    return reinterpret_cast<StreamValue>(record);
}

int PlainClose(StreamValue stream)
{
    if (stream == 0) return -1;
    qzp::CloseHandle(FileOf(stream)->file);
    QZ_FREE(FileOf(stream));
    return 0;
}

int PlainTell(StreamValue stream)
{
    if (stream == 0) return -1;
    // Only the low 32 bits of the position are asked for, and they are returned as an int.
    return static_cast<int>(qzp::SetFilePointer(FileOf(stream)->file, 0, nullptr, qzp::FILE_CURRENT));
}

int PlainSeek(StreamValue stream, int offset, int origin)
{
    if (stream == 0) return -1;
    // An origin outside 0 to 2 rewinds to the start of the file instead.
    if (origin < 0 || origin > 2) {
        offset = 0;
        origin = 0;
    }
    FileOf(stream)->eof = 0;
    return qzp::SetFilePointer(FileOf(stream)->file, offset, nullptr, static_cast<qzp::DWORD>(origin)) ==
                   qzp::INVALID_SET_FILE_POINTER
               ? -1
               : 0;
}

size_t PlainRead(void* buffer, size_t unitSize, size_t count, StreamValue stream)
{
    if (stream == 0 || unitSize == 0) return 0;
    const size_t bytes = unitSize * count;
    qzp::DWORD read = 0;
    // Blocks until done and returns whole units: unitSize 4, count 3 and 10 bytes read give 2, and
    // the short read sets eof.
    qzp::ReadFile(FileOf(stream)->file, buffer, static_cast<qzp::DWORD>(bytes), &read, nullptr);
    if (read < bytes) FileOf(stream)->eof = -1;
    return read / unitSize;
}

int PlainEof(StreamValue stream) { return stream != 0 ? FileOf(stream)->eof : -1; }
// Always idle, since each read has finished by the time PlainRead returns.
int PlainIdleCheck(StreamValue) { return 1; }
int PlainChangeDir(const char* path) { return qzp::SetCurrentDirectoryA(path) ? 0 : -1; }

int PlainGetDir(char* buffer)
{
    const qzp::DWORD length = qzp::GetCurrentDirectoryA(kStartDirectoryBytes, buffer);
    // A failed call, or a directory too long for the buffer, leaves an empty string, though the
    // length is still returned.
    if (length == 0 || length >= static_cast<qzp::DWORD>(kStartDirectoryBytes)) buffer[0] = '\0';
    return static_cast<int>(length);
}

// No searches here. -1 is what CountMatches takes as no match, so file lists made with this set
// stay empty.
SearchValue PlainFindFirst(const char*, FileInfo*) { return -1; }
int PlainFindNext(SearchValue, FileInfo*) { return -1; }
int PlainFindClose(SearchValue) { return -1; }

// Positional initialisation: the order must follow the fields of StreamFunctionTable.
const StreamFunctionTable kPlainSet = {PlainOpen,      PlainClose,     PlainTell,      PlainSeek,
                                       PlainRead,      PlainEof,       PlainIdleCheck, PlainChangeDir,
                                       PlainGetDir,    PlainFindFirst, PlainFindNext,  PlainFindClose};

}  // namespace

const StreamFunctionTable* GetNativeStreamFunctionTable() { return &kPlainSet; }
