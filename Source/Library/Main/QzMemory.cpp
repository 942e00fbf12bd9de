// The tracked allocator: guarded block descriptors, the live-block list and its totals,
// tracing, guard checks and the allocation report.
#include "QzMemory.h"

#include <cinttypes>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "../../Platform/System/QzpThread.h"
#include "QzLib.h"

namespace {

constexpr size_t kHeaderSize = sizeof(MemBlockHeader);
// One platform allocation holds the descriptor, its two copies and the caller's bytes.
constexpr size_t kBlockOverhead = 3 * kHeaderSize;
// The descriptor keeps the size as a signed 32-bit value; larger requests cannot be
// described and are refused like an exhausted heap.
constexpr size_t kMaxBlockSize = static_cast<size_t>(INT32_MAX) - kBlockOverhead;
// Bytes of a block shown as text and hex in its block line.
constexpr int kDataBytesShown = 16;

struct MemoryState {
    MemBlockHeader* head;      // the newest block; null before the first allocation, then the
                               // sentinel whenever the list is empty
    MemBlockHeader sentinel;   // size 0; ends the list and has no guard copies
    int32_t totalSize;
    int blockCount;
    uint16_t idCounter;
    int lockCreated;
    qzp::CRITICAL_SECTION lock;
    int traceSize;
    int traceAll;
    int totalsTrace;
    int checkAll;
    int traceDepth;            // > 0 while a trace line is being logged: the log's own
                               // allocations are not traced again
    int reporting;             // 1 while a corrupt block is being reported
};

MemoryState g_mem;

// The lock is made by the first operation and never destroyed. A function-local static
// makes its creation safe even when two threads race for the very first allocation.
void EnterAllocatorLock()
{
    static qzp::CRITICAL_SECTION* lock = [] {
        qzp::InitializeCriticalSection(&g_mem.lock);
        g_mem.lockCreated = 1;
        return &g_mem.lock;
    }();
    qzp::EnterCriticalSection(lock);
}

void LeaveAllocatorLock() { qzp::LeaveCriticalSection(&g_mem.lock); }

MemBlockHeader* HeaderOf(const void* memory)
{
    return reinterpret_cast<MemBlockHeader*>(
        const_cast<unsigned char*>(static_cast<const unsigned char*>(memory)) - 2 * kHeaderSize);
}

unsigned char* BytesOf(MemBlockHeader* header)
{
    return reinterpret_cast<unsigned char*>(header) + 2 * kHeaderSize;
}

unsigned char* FirstCopyOf(MemBlockHeader* header)
{
    return reinterpret_cast<unsigned char*>(header) + kHeaderSize;
}

// The second copy sits right behind the caller's bytes, so it is found by the size.
unsigned char* SecondCopyOf(MemBlockHeader* header)
{
    size_t size = header->size < 0 ? 0 : static_cast<size_t>(header->size);
    return BytesOf(header) + size;
}

// A descriptor is written and compared as five 8-byte words, and all three places are
// written from the same values rather than copied from one another: reading back freshly
// written narrow fields as wider ones stalls the processor, and this is the hot path.
constexpr size_t kWords = kHeaderSize / 8;
static_assert(kHeaderSize % 8 == 0, "the descriptor is a whole number of words");
static_assert(offsetof(MemBlockHeader, id) == 16 && offsetof(MemBlockHeader, line) == 18 &&
                  offsetof(MemBlockHeader, size) == 20 && offsetof(MemBlockHeader, next) == 24,
              "the descriptor's third word packs id, line and size");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word packing is little-endian");
constexpr size_t kNextOffset = offsetof(MemBlockHeader, next);
constexpr size_t kPrevOffset = offsetof(MemBlockHeader, prev);
constexpr size_t kSizeWordOffset = 16;

// The five words of a descriptor, kept as separate values so that they stay in registers.
struct DescriptorWords {
    uint64_t file0, file1, sizeLineId, next, prev;
};

uint64_t LoadWord(const unsigned char* at)
{
    uint64_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

void StoreWord(unsigned char* at, uint64_t value) { std::memcpy(at, &value, sizeof(value)); }

void StoreDescriptor(unsigned char* destination, const DescriptorWords& descriptor)
{
    StoreWord(destination, descriptor.file0);
    StoreWord(destination + 8, descriptor.file1);
    StoreWord(destination + 16, descriptor.sizeLineId);
    StoreWord(destination + 24, descriptor.next);
    StoreWord(destination + 32, descriptor.prev);
}

bool CopyMatches(const unsigned char* copy, const unsigned char* descriptor)
{
    uint64_t difference = 0;
    for (size_t i = 0; i < kWords; ++i) difference |= LoadWord(copy + 8 * i) ^ LoadWord(descriptor + 8 * i);
    return difference == 0;
}

// The file field: the last 15 bytes of the name and a zero, 0xA5 in the bytes after it.
void MakeFileField(const char* file, uint64_t* low, uint64_t* high)
{
    size_t length = file != nullptr ? std::strlen(file) : 0;
    if (length >= 15) {
        // The last 15 bytes and the terminator are exactly the 16 bytes of the field.
        const unsigned char* tail = reinterpret_cast<const unsigned char*>(file) + length - 15;
        *low = LoadWord(tail);
        *high = LoadWord(tail + 8);
        return;
    }
    unsigned char field[16];
    std::memset(field, 0xA5, sizeof(field));
    if (length > 0) std::memcpy(field, file, length);
    field[length] = '\0';
    *low = LoadWord(field);
    *high = LoadWord(field + 8);
}

// A fresh descriptor with the next serial number.
DescriptorWords MakeDescriptor(size_t size, const char* file, int line, MemBlockHeader* next,
                               MemBlockHeader* prev)
{
    DescriptorWords descriptor;
    MakeFileField(file, &descriptor.file0, &descriptor.file1);
    uint16_t id = g_mem.idCounter++;
    descriptor.sizeLineId = static_cast<uint64_t>(id) |
                            static_cast<uint64_t>(static_cast<uint16_t>(line)) << 16 |
                            static_cast<uint64_t>(static_cast<uint32_t>(size)) << 32;
    descriptor.next = reinterpret_cast<uintptr_t>(next);
    descriptor.prev = reinterpret_cast<uintptr_t>(prev);
    return descriptor;
}

// Writes the descriptor and both copies of a block.
void WriteBlockDescriptor(MemBlockHeader* header, size_t size, const DescriptorWords& descriptor)
{
    unsigned char* base = reinterpret_cast<unsigned char*>(header);
    StoreDescriptor(base, descriptor);
    StoreDescriptor(base + kHeaderSize, descriptor);
    StoreDescriptor(base + 2 * kHeaderSize + size, descriptor);
}

// Totals run in 32 bits like the descriptor's size; wrap instead of overflowing.
void AddToTotal(int32_t amount)
{
    g_mem.totalSize = static_cast<int32_t>(static_cast<uint32_t>(g_mem.totalSize) +
                                           static_cast<uint32_t>(amount));
}

void LogSink(const char* text, void*) { LogAdd(text); }

void TraceBlock(const char* operation, MemBlockHeader* header)
{
    if (g_mem.traceDepth > 0) return;
    if (!(g_mem.traceSize < 0 || g_mem.traceSize == header->size || g_mem.traceAll == 1)) return;
    char line[512];
    FormatMemoryBlockLine(header, BytesOf(header), 1, line, sizeof(line));
    ++g_mem.traceDepth;
    LogAdd(operation);
    LogAdd(line);
    --g_mem.traceDepth;
}

void TraceTotals()
{
    if (g_mem.totalsTrace != 1 || g_mem.traceDepth > 0) return;
    char line[128];
    FormatMemoryTotalsLine(g_mem.totalSize, g_mem.blockCount, line, sizeof(line));
    ++g_mem.traceDepth;
    LogAddFormatted("%s", line);
    --g_mem.traceDepth;
}

// Appends formatted text to a line buffer, never past its end.
void AppendText(char* out, size_t outSize, size_t* used, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void AppendText(char* out, size_t outSize, size_t* used, const char* format, ...)
{
    if (*used + 1 >= outSize) return;
    va_list arguments;
    va_start(arguments, format);
    int written = std::vsnprintf(out + *used, outSize - *used, format, arguments);
    va_end(arguments);
    if (written < 0) return;
    *used += static_cast<size_t>(written);
    if (*used > outSize - 1) *used = outSize - 1;
}

// The bytes of a descriptor in hex: groups of four separated by two blanks, 16-byte halves
// by four.
void FormatDescriptorHex(const char* prefix, const unsigned char* bytes, char* out, size_t outSize)
{
    size_t used = 0;
    out[0] = '\0';
    AppendText(out, outSize, &used, "%s", prefix);
    for (size_t i = 0; i < kHeaderSize; ++i) {
        const char* separator = i == 0 ? "" : i % 16 == 0 ? "    " : i % 4 == 0 ? "  " : " ";
        AppendText(out, outSize, &used, "%s%02x", separator, bytes[i]);
    }
    AppendText(out, outSize, &used, "\n");
}

char ShownCharacter(unsigned char byte)
{
    return byte < 0x20 || byte > 0x7F ? '.' : static_cast<char>(byte);
}

[[noreturn]] void ReportCorruptBlockAndExit(MemBlockHeader* header)
{
    g_mem.reporting = 1;
    WriteMemoryCorruptionReport(BytesOf(header), LogSink, nullptr);
    // The heap can no longer be trusted: no clean-up of any kind.
    std::_Exit(-1);
}

int CheckBlock(MemBlockHeader* header)
{
    if (g_mem.reporting == 1) return 0;
    const unsigned char* descriptor = reinterpret_cast<const unsigned char*>(header);
    if (CopyMatches(FirstCopyOf(header), descriptor) && CopyMatches(SecondCopyOf(header), descriptor)) {
        return 0;
    }
    ReportCorruptBlockAndExit(header);
}

// Changes one link of a block whose neighbour came or went. Only that word of its copies is
// rewritten, after checking that it still matches the descriptor: damage to the copies is
// never wiped out by a neighbour's operation, and stays to be found when the block itself is
// released or checked.
void SetLink(MemBlockHeader* header, size_t offset, MemBlockHeader* value)
{
    unsigned char* descriptor = reinterpret_cast<unsigned char*>(header);
    uint64_t word = reinterpret_cast<uintptr_t>(value);
    if (header == &g_mem.sentinel) {
        StoreWord(descriptor + offset, word);
        return;
    }
    unsigned char* first = FirstCopyOf(header);
    uint64_t old = LoadWord(descriptor + offset);
    if (g_mem.reporting == 0 &&
        (LoadWord(first + offset) != old ||
         LoadWord(first + kSizeWordOffset) != LoadWord(descriptor + kSizeWordOffset) ||
         LoadWord(SecondCopyOf(header) + offset) != old)) {
        ReportCorruptBlockAndExit(header);
    }
    StoreWord(descriptor + offset, word);
    StoreWord(first + offset, word);
    StoreWord(SecondCopyOf(header) + offset, word);
}

void AfterBlockChange()
{
    TraceTotals();
    if (g_mem.checkAll == 1) CheckAllMemoryBlocks();
}

}  // namespace

// ---- Blocks -----------------------------------------------------------------------------

namespace {

// Makes a block; a zeroed one is cleared before it is traced, so a trace line never shows
// bytes nobody wrote.
void* AllocateBlock(size_t size, const char* file, int line, bool zeroed)
{
    EnterAllocatorLock();
    MemBlockHeader* header = nullptr;
    if (size <= kMaxBlockSize) header = static_cast<MemBlockHeader*>(std::malloc(size + kBlockOverhead));
    if (header == nullptr) {
        DumpMemoryAllocations();
        CheckAllMemoryBlocks();
        LeaveAllocatorLock();
        return nullptr;
    }
    if (g_mem.head == nullptr) g_mem.head = &g_mem.sentinel;
    MemBlockHeader* older = g_mem.head;
    WriteBlockDescriptor(header, size, MakeDescriptor(size, file, line, older, nullptr));
    if (zeroed) std::memset(BytesOf(header), 0, size);
    SetLink(older, kPrevOffset, header);
    g_mem.head = header;

    AddToTotal(header->size);
    g_mem.blockCount += 1;
    TraceBlock("mem alloc  ", header);
    AfterBlockChange();
    LeaveAllocatorLock();
    return BytesOf(header);
}

}  // namespace

void* MemAlloc(size_t size, const char* file, int line) { return AllocateBlock(size, file, line, false); }

void* MemCalloc(size_t size, const char* file, int line) { return AllocateBlock(size, file, line, true); }

void* MemRealloc(void* memory, size_t size, const char* file, int line)
{
    if (memory == nullptr) return MemAlloc(size, file, line);
    EnterAllocatorLock();
    MemBlockHeader* header = HeaderOf(memory);
    // A block written past its ends is reported before its copies are rewritten, which would
    // otherwise hide the damage for good.
    CheckBlock(header);

    int32_t oldSize = header->size;
    MemBlockHeader* older = header->next;
    MemBlockHeader* newer = header->prev;
    if (static_cast<size_t>(oldSize) != size) {
        MemBlockHeader* moved = nullptr;
        if (size <= kMaxBlockSize) {
            moved = static_cast<MemBlockHeader*>(std::realloc(header, size + kBlockOverhead));
        }
        if (moved == nullptr) {
            DumpMemoryAllocations();
            LeaveAllocatorLock();
            return nullptr;
        }
        // Growth adds zero bytes behind the old block, as the system heap's zero-filling
        // reallocation does; the old second copy stays just past the old size.
        if (size > static_cast<size_t>(oldSize)) {
            std::memset(reinterpret_cast<unsigned char*>(moved) + oldSize + kBlockOverhead, 0,
                        size - static_cast<size_t>(oldSize));
        }
        header = moved;
    }
    // Same place in the list: the neighbours are pointed at the (possibly moved) block.
    WriteBlockDescriptor(header, size, MakeDescriptor(size, file, line, older, newer));
    SetLink(older, kPrevOffset, header);
    if (newer != nullptr) {
        SetLink(newer, kNextOffset, header);
    } else {
        g_mem.head = header;
    }
    AddToTotal(-oldSize);
    AddToTotal(header->size);

    TraceBlock("mem realloc  ", header);
    AfterBlockChange();
    LeaveAllocatorLock();
    return BytesOf(header);
}

int MemFree(void* memory)
{
    if (memory == nullptr) return 0;
    EnterAllocatorLock();
    MemBlockHeader* header = HeaderOf(memory);
    AddToTotal(-header->size);
    g_mem.blockCount -= 1;
    if (g_mem.checkAll == 1) {
        CheckAllMemoryBlocks();
    } else {
        CheckBlock(header);
    }

    MemBlockHeader* older = header->next;
    MemBlockHeader* newer = header->prev;
    SetLink(older, kPrevOffset, newer);
    if (newer != nullptr) {
        SetLink(newer, kNextOffset, older);
    } else {
        g_mem.head = older;
    }

    TraceBlock("mem free  ", header);
    TraceTotals();
    std::free(header);
    LeaveAllocatorLock();
    return 0;
}

// ---- Checks -----------------------------------------------------------------------------

int CheckAllMemoryBlocks()
{
    EnterAllocatorLock();
    for (MemBlockHeader* header = g_mem.head; header != nullptr && header != &g_mem.sentinel;
         header = header->next) {
        CheckBlock(header);
    }
    LeaveAllocatorLock();
    return 0;
}

int CheckMemoryBlock(const void* memory)
{
    if (memory == nullptr) return 0;
    EnterAllocatorLock();
    int result = CheckBlock(HeaderOf(memory));
    LeaveAllocatorLock();
    return result;
}

// ---- Totals and monitoring --------------------------------------------------------------

int GetMemoryTotalSize()
{
    EnterAllocatorLock();
    int total = g_mem.totalSize;
    LeaveAllocatorLock();
    return total;
}

int GetMemoryBlockCount()
{
    EnterAllocatorLock();
    int count = g_mem.blockCount;
    LeaveAllocatorLock();
    return count;
}

int SetMemoryTraceSize(int size) { return std::exchange(g_mem.traceSize, size); }
int SetMemoryTraceAll(int flag) { return std::exchange(g_mem.traceAll, flag); }
int SetMemoryTotalsTrace(int flag) { return std::exchange(g_mem.totalsTrace, flag); }
int SetMemoryCheckAll(int flag) { return std::exchange(g_mem.checkAll, flag); }

const MemBlockHeader* GetMemoryBlockHeader(const void* memory)
{
    return memory == nullptr ? nullptr : HeaderOf(memory);
}

// ---- Reports ----------------------------------------------------------------------------

int FormatMemoryBlockLine(const MemBlockHeader* header, const void* memory, int withData,
                          char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0) return 0;
    // The file field of a damaged descriptor need not be terminated.
    char file[sizeof(header->file) + 1];
    std::memcpy(file, header->file, sizeof(header->file));
    file[sizeof(header->file)] = '\0';

    size_t used = 0;
    out[0] = '\0';
    uint32_t unsignedSize = static_cast<uint32_t>(header->size);
    AppendText(out, outSize, &used,
               "\tsize:%10d(%10.3fkb)  file:%-26s  line:%-5d  ID:%-5d  addr:%08" PRIxPTR,
               static_cast<int>(header->size), unsignedSize / 1024.0, file,
               static_cast<int>(header->line), static_cast<int>(header->id),
               reinterpret_cast<uintptr_t>(memory));
    if (withData == 0) {
        AppendText(out, outSize, &used, "\n");
        return static_cast<int>(used);
    }
    int shown = header->size < kDataBytesShown ? header->size : kDataBytesShown;
    if (shown < 0) shown = 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(memory);
    AppendText(out, outSize, &used, "  data:<");
    for (int i = 0; i < shown; ++i) AppendText(out, outSize, &used, "%c", ShownCharacter(bytes[i]));
    AppendText(out, outSize, &used, "> [");
    for (int i = 0; i < shown; ++i) AppendText(out, outSize, &used, "%02x ", bytes[i]);
    // The closing bracket replaces the blank after the last byte.
    if (shown > 0 && used > 0 && out[used - 1] == ' ') out[--used] = '\0';
    AppendText(out, outSize, &used, "]\n");
    return static_cast<int>(used);
}

int FormatMemoryTotalsLine(int totalSize, int blockCount, char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0) return 0;
    size_t used = 0;
    out[0] = '\0';
    AppendText(out, outSize, &used, "\tTotal size:%d(%.3fkb)  Alloc num:%d", totalSize,
               totalSize / 1024.0, blockCount);
    return static_cast<int>(used);
}

int WriteMemoryAllocationReport(MemoryReportSink sink, void* context)
{
    EnterAllocatorLock();
    sink("\n", context);
    sink("Alloc memory dump\n", context);
    char line[512];
    for (MemBlockHeader* header = g_mem.head; header != nullptr && header != &g_mem.sentinel;
         header = header->next) {
        FormatMemoryBlockLine(header, BytesOf(header), 1, line, sizeof(line));
        sink(line, context);
    }
    // The totals line goes through the log's formatted form, which ends the line.
    int length = FormatMemoryTotalsLine(g_mem.totalSize, g_mem.blockCount, line, sizeof(line) - 1);
    line[length] = '\n';
    line[length + 1] = '\0';
    sink(line, context);
    sink("\n", context);
    LeaveAllocatorLock();
    return 0;
}

int WriteMemoryCorruptionReport(const void* memory, MemoryReportSink sink, void* context)
{
    MemBlockHeader* header = HeaderOf(memory);
    MemBlockHeader firstCopy;
    MemBlockHeader secondCopy;
    std::memcpy(&firstCopy, FirstCopyOf(header), kHeaderSize);
    std::memcpy(&secondCopy, SecondCopyOf(header), kHeaderSize);

    char line[512];
    sink("以下のメモリ確保情報が破損しました、強制終了します\n", context);
    FormatDescriptorHex("HEAD  BASE:", reinterpret_cast<const unsigned char*>(header), line,
                        sizeof(line));
    sink(line, context);
    FormatDescriptorHex("HEAD TEMP1:", reinterpret_cast<const unsigned char*>(&firstCopy), line,
                        sizeof(line));
    sink(line, context);
    FormatDescriptorHex("HEAD TEMP2:", reinterpret_cast<const unsigned char*>(&secondCopy), line,
                        sizeof(line));
    sink(line, context);
    FormatMemoryBlockLine(header, memory, 1, line, sizeof(line));
    sink(line, context);
    FormatMemoryBlockLine(&firstCopy, memory, 0, line, sizeof(line));
    sink(line, context);
    FormatMemoryBlockLine(&secondCopy, memory, 0, line, sizeof(line));
    sink(line, context);
    return 0;
}

int DumpMemoryAllocations() { return WriteMemoryAllocationReport(LogSink, nullptr); }

int WriteMemoryLeakReport() { return DumpMemoryAllocations(); }

int DumpMemoryToLog(const void* address, int size)
{
    if (address == nullptr || size <= 0) return 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(address);
    LogAdd("\n");
    char line[256];
    int offset = 0;
    for (; offset + 16 <= size; offset += 16) {
        size_t used = 0;
        line[0] = '\0';
        AppendText(line, sizeof(line), &used, "%08" PRIxPTR " : ",
                   reinterpret_cast<uintptr_t>(bytes + offset));
        for (int i = 0; i < 16; ++i) {
            const char* separator = i == 0 ? "" : i % 4 == 0 ? "  " : " ";
            AppendText(line, sizeof(line), &used, "%s%02x", separator, bytes[offset + i]);
        }
        AppendText(line, sizeof(line), &used, " : ");
        for (int i = 0; i < 16; ++i) {
            const char* separator = i != 0 && i % 4 == 0 ? " " : "";
            AppendText(line, sizeof(line), &used, "%s%c", separator,
                       ShownCharacter(bytes[offset + i]));
        }
        AppendText(line, sizeof(line), &used, "\n");
        LogAdd(line);
    }
    if (offset < size) {
        size_t used = 0;
        line[0] = '\0';
        AppendText(line, sizeof(line), &used, "%08" PRIxPTR " : ",
                   reinterpret_cast<uintptr_t>(bytes + offset));
        for (int i = offset; i < size; ++i) AppendText(line, sizeof(line), &used, "%02x ", bytes[i]);
        AppendText(line, sizeof(line), &used, ": ");
        for (int i = offset; i < size; ++i) {
            AppendText(line, sizeof(line), &used, "%c", ShownCharacter(bytes[i]));
        }
        AppendText(line, sizeof(line), &used, "\n");
        LogAdd(line);
    }
    return 0;
}
