// A growable ring buffer of bytes: data is added at the write offset and taken from the read
// offset, wrapping at the end; an add that does not fit grows the buffer. Used by the sound
// and movie streams. Internal entry points.
#pragma once

struct RingBuffer {
    unsigned char* buffer;   // owned (tracked allocator); null while empty and never grown
    int readOffset;
    int writeOffset;
    int dataLength;
    int bufferSize;
};

int RingBufferInit(RingBuffer* ring);        // clears the record; 0
int RingBufferTerminate(RingBuffer* ring);   // frees the buffer and clears the record; 0
// Appends n bytes. When they do not fit, the buffer grows to n + length x 3 / 2 + 1000 bytes
// with the content moved to its start. If growing fails, the content is lost (the record is
// cleared), both failures are logged and the result is -1. A negative n is -1 with nothing
// changed.
int RingBufferAdd(RingBuffer* ring, const void* data, int n);
// Copies n bytes out; unless `peek`, they are taken. -1 when fewer than n bytes are held.
int RingBufferGet(RingBuffer* ring, void* out, int n, int peek);
int RingBufferDataLength(const RingBuffer* ring);
int RingBufferFreeSpace(const RingBuffer* ring);
