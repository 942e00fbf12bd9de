// Reading helpers the image decoders share: exact reads, the stream's size, and the
// little-endian fields of file headers. A decoder never trusts a header's sizes: it compares
// them with what the stream really holds before it allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "QzFile.h"

// True when all `bytes` bytes were read.
inline bool ReadStreamBytes(StreamData* stream, void* buffer, size_t bytes)
{
    if (bytes == 0) return true;
    return stream->ops.Read(buffer, 1, bytes, stream->handle) == bytes;
}

// The stream's size, leaving the position where it was; -1 when it cannot be measured.
inline int MeasureStreamSize(StreamData* stream)
{
    const int position = stream->ops.Tell(stream->handle);
    if (position < 0 || stream->ops.Seek(stream->handle, 0, 2) != 0) return -1;
    const int size = stream->ops.Tell(stream->handle);
    if (stream->ops.Seek(stream->handle, position, 0) != 0) return -1;
    return size;
}

// Bytes left from the current position to the end; -1 when unknown.
inline int StreamBytesLeft(StreamData* stream)
{
    const int position = stream->ops.Tell(stream->handle);
    const int size = MeasureStreamSize(stream);
    if (position < 0 || size < 0 || position > size) return -1;
    return size - position;
}

inline uint16_t ReadLe16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadLe32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteLe16(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void WriteLe32(unsigned char* p, uint32_t v)
{
    WriteLe16(p, v);
    WriteLe16(p + 2, v >> 16);
}

// Pixel values of 1 to 4 bytes, little-endian (3 bytes: the low 16 bits, then the high byte).
inline uint32_t LoadPixelValue(const unsigned char* p, int bytes)
{
    switch (bytes) {
    case 1: return p[0];
    case 2: return ReadLe16(p);
    case 3: return ReadLe16(p) | (static_cast<uint32_t>(p[2]) << 16);
    default: return ReadLe32(p);
    }
}
inline void StorePixelValue(unsigned char* p, int bytes, uint32_t v)
{
    switch (bytes) {
    case 1: p[0] = static_cast<unsigned char>(v); break;
    case 2: WriteLe16(p, v); break;
    case 3: WriteLe16(p, v); p[2] = static_cast<unsigned char>(v >> 16); break;
    default: WriteLe32(p, v); break;
    }
}
