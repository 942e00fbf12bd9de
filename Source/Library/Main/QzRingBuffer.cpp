// The growable ring buffer.
#include "QzRingBuffer.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "QzLib.h"
#include "QzMemory.h"

namespace {

// An offset that reached the end of the buffer is the start again.
void WrapOffsets(RingBuffer* ring)
{
    // Keeps both offsets inside 0..bufferSize-1. An offset can sit exactly at bufferSize; 0 stands
    // for it, since the content continues at the buffer's start.
    if (ring->readOffset == ring->bufferSize) ring->readOffset = 0;
    if (ring->writeOffset == ring->bufferSize) ring->writeOffset = 0;
}

// Copies n bytes into the ring at `at`, wrapping at the end.
void CopyIn(RingBuffer* ring, int at, const unsigned char* data, int n)
{
    // first is the number of bytes that fit before the end, and the rest go to the start. Example:
    // bufferSize 1100, at 1000, n 300 writes 100 bytes at 1000..1099 and 200 at 0..199.
    const int first = n < ring->bufferSize - at ? n : ring->bufferSize - at;
    std::memcpy(ring->buffer + at, data, static_cast<size_t>(first));
    if (n > first) std::memcpy(ring->buffer, data + first, static_cast<size_t>(n - first));
}

// Copies out with the same split as CopyIn and leaves the offsets alone, so RingBufferGet can peek
// by skipping its own offset update.
void CopyOut(const RingBuffer* ring, int at, unsigned char* out, int n)
{
    const int first = n < ring->bufferSize - at ? n : ring->bufferSize - at;
    std::memcpy(out, ring->buffer + at, static_cast<size_t>(first));
    if (n > first) std::memcpy(out + first, ring->buffer, static_cast<size_t>(n - first));
}

}  // namespace

int RingBufferInit(RingBuffer* ring)
{
    // All zero means a null buffer of size 0, so the first add with n > 0 always grows.
    std::memset(ring, 0, sizeof(*ring));
    return 0;
}

int RingBufferTerminate(RingBuffer* ring)
{
    QZ_FREE(ring->buffer);
    std::memset(ring, 0, sizeof(*ring));
    return 0;
}

int RingBufferAdd(RingBuffer* ring, const void* data, int n)
{
    // Data may be null only when n is 0.
    if (n < 0 || (n > 0 && data == nullptr)) return -1;
    WrapOffsets(ring);
    // Growth happens only when the content and the new bytes are more than bufferSize; an exact
    // fit does not grow. The sum is formed in 64 bits so it cannot overflow. Example: bufferSize
    // 2200, dataLength 2000, n 500 gives 2500 > 2200, so newSize = 500 + 3000 + 1000 = 4500.
    if (static_cast<int64_t>(ring->bufferSize) < static_cast<int64_t>(n) + ring->dataLength) {
        // Worked out in 64 bits: a size past what an int holds is a failed growth too.
        const int64_t newSize = static_cast<int64_t>(n) + static_cast<int64_t>(ring->dataLength) * 3 / 2 + 1000;
        unsigned char* grown = nullptr;
        if (newSize <= INT_MAX) grown = static_cast<unsigned char*>(QZ_ALLOC(static_cast<size_t>(newSize)));
        if (grown == nullptr) {
            QZ_FREE(ring->buffer);
            std::memset(ring, 0, sizeof(*ring));
            LogAddFormatted("リングバッファの再確保に失敗しました(確保しようとしたサイズ %lld byte)",
                            static_cast<long long>(newSize));
            LogAddFormatted("リングバッファへのデータの追加に失敗しました(追加する長さ %d byte)", n);
            return -1;
        }
        // CopyOut unwraps the content in read order, which is why the new read offset is 0 and the
        // write offset is dataLength.
        if (ring->dataLength > 0) CopyOut(ring, ring->readOffset, grown, ring->dataLength);
        QZ_FREE(ring->buffer);
        ring->buffer = grown;
        ring->bufferSize = static_cast<int>(newSize);
        ring->readOffset = 0;
        ring->writeOffset = ring->dataLength;
    }
    if (n > 0) CopyIn(ring, ring->writeOffset, static_cast<const unsigned char*>(data), n);
    // When n is 0 on a never-grown buffer, bufferSize is still 0; the 1 keeps the modulo defined.
    ring->writeOffset = (ring->writeOffset + n) % (ring->bufferSize > 0 ? ring->bufferSize : 1);
    ring->dataLength += n;
    return 0;
}

int RingBufferGet(RingBuffer* ring, void* out, int n, int peek)
{
    if (n < 0 || ring->dataLength < n || (n > 0 && out == nullptr)) return -1;
    WrapOffsets(ring);
    if (n == 0) return 0;
    CopyOut(ring, ring->readOffset, static_cast<unsigned char*>(out), n);
    if (peek == 0) {
        // Here n > 0 and dataLength >= n, so bufferSize is above 0.
        ring->readOffset = (ring->readOffset + n) % ring->bufferSize;
        ring->dataLength -= n;
    }
    return 0;
}

int RingBufferDataLength(const RingBuffer* ring) { return ring->dataLength; }

// An add of up to this many bytes does not grow the buffer.
int RingBufferFreeSpace(const RingBuffer* ring) { return ring->bufferSize - ring->dataLength; }
