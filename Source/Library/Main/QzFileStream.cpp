// The streams the decoders read: files through the current table, or caller memory.
#include <cstring>

#include "QzFile.h"
#include "QzMemory.h"

namespace {

// ---- File streams: each op forwards to the same-named entry of the current table -------

int FileTell(StreamValue handle) { return GetStreamFunctionTable()->Tell(handle); }
int FileSeek(StreamValue handle, int offset, int origin) { return GetStreamFunctionTable()->Seek(handle, offset, origin); }
size_t FileRead(void* buffer, size_t unitSize, size_t count, StreamValue handle)
{
    return GetStreamFunctionTable()->Read(buffer, unitSize, count, handle);
}
int FileEof(StreamValue handle) { return GetStreamFunctionTable()->Eof(handle); }
int FileIdleCheck(StreamValue handle) { return GetStreamFunctionTable()->IdleCheck(handle); }
int FileClose(StreamValue handle) { return GetStreamFunctionTable()->Close(handle); }

// Positional, in StreamOps field order. Each op looks up the current table on every call, so a
// stream is served by whichever table is current at that moment.
const StreamOps kFileStreamOps = {FileTell, FileSeek, FileRead, FileEof, FileIdleCheck, FileClose};

// ---- Memory streams ---------------------------------------------------------------------

MemoryStream* MemoryOf(StreamValue handle) { return reinterpret_cast<MemoryStream*>(handle); }

int MemoryTell(StreamValue handle) { return MemoryOf(handle)->position; }

// The position is computed in long long and clamped to 0..size. With size 100 and origin 2, offset
// -10 gives 90 and offset 5 gives 100; an unknown origin goes to 0. Seeking clears eof.
int MemorySeek(StreamValue handle, int offset, int origin)
{
    MemoryStream* stream = MemoryOf(handle);
    long long position;
    switch (origin) {
    case 0: position = offset; break;
    case 1: position = static_cast<long long>(stream->position) + offset; break;
    case 2: position = static_cast<long long>(stream->size) + offset; break;
    default: position = 0; break;
    }
    if (position < 0) position = 0;
    if (position > stream->size) position = stream->size;
    stream->position = static_cast<int>(position);
    stream->eof = 0;
    return 0;
}

// Whole units; a last piece smaller than one unit still counts as one.
size_t MemoryRead(void* buffer, size_t unitSize, size_t count, StreamValue handle)
{
    MemoryStream* stream = MemoryOf(handle);
    // eof is set only by a read tried at or past the end; a read that stops exactly at the end
    // leaves it 0.
    if (stream->position >= stream->size) {
        stream->eof = 1;
        return 0;
    }
    if (unitSize == 0 || count == 0) return 0;
    const size_t left = static_cast<size_t>(stream->size - stream->position);
    const unsigned char* from = static_cast<const unsigned char*>(stream->data) + stream->position;
    // With 10 bytes left, unitSize 4 and count 3, count becomes 2 and 8 bytes are copied. With
    // only 2 bytes left, those 2 are copied and 1 is returned.
    if (count > left / unitSize) {
        count = left / unitSize;
        if (count == 0) {
            std::memcpy(buffer, from, left);
            stream->position = stream->size;
            stream->eof = 0;
            return 1;
        }
    }
    const size_t bytes = unitSize * count;
    std::memcpy(buffer, from, bytes);
    stream->position += static_cast<int>(bytes);
    stream->eof = 0;
    return count;
}

int MemoryEof(StreamValue handle) { return MemoryOf(handle)->eof; }
int MemoryIdleCheck(StreamValue) { return 1; }

// Frees only the record; the caller's data is not freed here.
int MemoryClose(StreamValue handle)
{
    QZ_FREE(MemoryOf(handle));
    return 0;
}

const StreamOps kMemoryStreamOps = {MemoryTell, MemorySeek, MemoryRead, MemoryEof, MemoryIdleCheck, MemoryClose};

}  // namespace

const StreamOps* GetFileStreamOps() { return &kFileStreamOps; }
const StreamOps* GetMemoryStreamOps() { return &kMemoryStreamOps; }

StreamValue CreateMemoryStream(const void* data, int size)
{
    // Fails with 0 for a negative size, or for null data with a positive size. The data pointer is
    // stored, not copied, so the data must outlive the stream.
    if (size < 0 || (data == nullptr && size > 0)) return 0;
    auto* stream = static_cast<MemoryStream*>(QZ_CALLOC(sizeof(MemoryStream)));
    if (stream == nullptr) return 0;
    stream->data = data;
    stream->size = size;
    return reinterpret_cast<StreamValue>(stream);
}
