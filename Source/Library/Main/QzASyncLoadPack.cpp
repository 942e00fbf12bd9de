// Packing a job's parameters and reading them back. The caller packs twice: without a
// buffer to measure, then into the job.
#include <cstdint>
#include <cstring>

#include "QzASyncLoad.h"

namespace {

// The largest value the 16-bit length can hold. PutSized refuses any stored length above it, so a
// block can be at most 65533 bytes (65535 − 2) and a string at most 65532 characters (65535 − 3).
constexpr int kMaxSizedLength = 0xFFFF;   // what the 16-bit length can say

// With a null buffer only the offset moves, so a first pass gives the total size. For example, an
// int then a byte take the offset 0 → 4 → 5, and the caller sizes the job from that.
void Put(unsigned char* buffer, int* offset, const void* value, int size)
{
    if (buffer != nullptr) std::memcpy(buffer + *offset, value, static_cast<size_t>(size));
    *offset += size;
}

// The memcpy reads at any offset, so values packed at unaligned positions come back without an
// alignment requirement.
void Get(const unsigned char* buffer, int* offset, void* value, int size)
{
    std::memcpy(value, buffer + *offset, static_cast<size_t>(size));
    *offset += size;
}

// A 16-bit length followed by `size` bytes.
int PutSized(unsigned char* buffer, int* offset, const void* data, int size, int length)
{
    if (length > kMaxSizedLength) return -1;
    const uint16_t stored = static_cast<uint16_t>(length);
    Put(buffer, offset, &stored, 2);
    // An empty block writes only its two length bytes.
    if (size > 0) Put(buffer, offset, data, size);
    return 0;
}

}  // namespace

int PackJobInt(unsigned char* buffer, int* offset, int value)
{
    Put(buffer, offset, &value, 4);
    return 0;
}

int PackJobPointer(unsigned char* buffer, int* offset, const void* value)
{
    // A pointer keeps all of its bytes: four would cut an address of this machine in half.
    Put(buffer, offset, &value, static_cast<int>(sizeof(value)));
    return 0;
}

int PackJobFloat(unsigned char* buffer, int* offset, float value)
{
    Put(buffer, offset, &value, 4);
    return 0;
}

int PackJobByte(unsigned char* buffer, int* offset, unsigned char value)
{
    Put(buffer, offset, &value, 1);
    return 0;
}

int PackJobBlock(unsigned char* buffer, int* offset, const void* data, int size)
{
    // A bad size, or null data with a nonzero size, is refused before the offset moves. Null data
    // with size 0 packs an empty block.
    if (size < 0 || (data == nullptr && size > 0)) return -1;
    return PutSized(buffer, offset, data, size, size + 2);
}

int PackJobString(unsigned char* buffer, int* offset, const char* text)
{
    // A null string is stored as the length 2 alone, which ReadJobString returns as null. An empty
    // string "" stores 3 and its zero byte, and reads back as "".
    if (text == nullptr) return PutSized(buffer, offset, nullptr, 0, 2);
    const size_t length = std::strlen(text);
    // This check keeps the int cast in range. PutSized then refuses texts whose length + 3 passes
    // 65535.
    if (length > static_cast<size_t>(kMaxSizedLength)) return -1;
    return PutSized(buffer, offset, text, static_cast<int>(length) + 1, static_cast<int>(length) + 3);
}

int ReadJobInt(const unsigned char* buffer, int* offset)
{
    int value;
    Get(buffer, offset, &value, 4);
    return value;
}

void* ReadJobPointer(const unsigned char* buffer, int* offset)
{
    void* value;
    Get(buffer, offset, &value, static_cast<int>(sizeof(value)));
    return value;
}

float ReadJobFloat(const unsigned char* buffer, int* offset)
{
    float value;
    Get(buffer, offset, &value, 4);
    return value;
}

unsigned char ReadJobByte(const unsigned char* buffer, int* offset)
{
    unsigned char value;
    Get(buffer, offset, &value, 1);
    return value;
}

const void* ReadJobBlock(const unsigned char* buffer, int* offset, int* size)
{
    uint16_t length;
    Get(buffer, offset, &length, 2);
    // A length below 2 is read as an empty block.
    const int bytes = length >= 2 ? length - 2 : 0;
    // The block is returned in place inside the buffer, not copied.
    const void* data = buffer + *offset;
    *offset += bytes;
    if (size != nullptr) *size = bytes;
    return data;
}

const char* ReadJobString(const unsigned char* buffer, int* offset)
{
    uint16_t length;
    Get(buffer, offset, &length, 2);
    // Otherwise the text lies in the buffer with its zero. The offset skips length − 2, which is
    // the text length plus one.
    if (length <= 2) return nullptr;
    const char* text = reinterpret_cast<const char*>(buffer + *offset);
    *offset += length - 2;
    return text;
}
