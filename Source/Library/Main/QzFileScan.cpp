// ScanFileHandle: formatted input with the C library's scanf rules, read from a file
// handle's stream. The stream is given to the C library as a read-only FILE, unbuffered so
// that nothing is read far ahead; afterwards the handle's position is set to just after the
// last character the conversions used (a character read ahead and pushed back is not used).
#include <cstdarg>
#include <cstdio>

#include "../../Platform/System/QzpThread.h"
#include "QzFile.h"
#include "QzFileHandle.h"

namespace {

ssize_t ReadFromStream(void* cookie, char* buffer, size_t size)
{
    const StreamValue stream = *static_cast<StreamValue*>(cookie);
    const StreamFunctionTable* table = GetStreamFunctionTable();
    const size_t read = table->Read(buffer, 1, size, stream);
    while (table->IdleCheck(stream) == 0) qzp::Sleep(0);
    return read <= size ? static_cast<ssize_t>(read) : -1;
}

// Only the position is ever asked for (ftell): the stream's own.
int SeekInStream(void* cookie, off64_t* position, int whence)
{
    const StreamValue stream = *static_cast<StreamValue*>(cookie);
    if (whence != SEEK_CUR || *position != 0) return -1;
    const int at = GetStreamFunctionTable()->Tell(stream);
    if (at < 0) return -1;
    *position = at;
    return 0;
}

}  // namespace

int ScanFileHandle(int fileHandle, const char* format, ...)
{
    auto* record = reinterpret_cast<FileHandleRecord*>(GetReadyHandleRecord(HandleTypeFile, fileHandle));
    if (record == nullptr || format == nullptr) return -1;
    StreamValue stream = record->stream;
    cookie_io_functions_t functions{};
    functions.read = ReadFromStream;
    functions.seek = SeekInStream;
    FILE* file = fopencookie(&stream, "r", functions);
    if (file == nullptr) return -1;
    setvbuf(file, nullptr, _IONBF, 0);

    va_list arguments;
    va_start(arguments, format);
    const int result = vfscanf(file, format, arguments);
    va_end(arguments);

    const long used = ftell(file);
    fclose(file);
    if (used >= 0) GetStreamFunctionTable()->Seek(record->stream, static_cast<int>(used), 0);
    return result;
}
