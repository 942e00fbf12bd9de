// The tracked allocator. Internal entry points.
//
// Every block the engine takes for itself carries a descriptor that says who asked for it
// (the tail of the source file name and the line), a serial number and the size. The
// descriptor is followed by a byte copy of itself, then the caller's bytes, then a second
// byte copy:
//
//     [descriptor][copy 1][caller's bytes ...][copy 2]
//
// A write just before or just after the caller's bytes changes a copy, which is found when
// the block is released (or on every operation with the check-all setting) and stops the
// program with a report in the log. Live blocks are kept in a list, newest first, so that
// engine shut-down can log the blocks still allocated as a leak report.
//
// All block operations are serialised by one lock; any thread may allocate and release.
#pragma once

#include <cstddef>
#include <cstdint>

// The block descriptor.
struct MemBlockHeader {
    char file[16];         // last 15 bytes of the caller's file name, zero-terminated, 0xA5 after
    uint16_t id;           // serial number, stamped at allocation and at each reallocation
    uint16_t line;         // the caller's source line
    int32_t size;          // the size the caller asked for
    MemBlockHeader* next;  // the next older block; the oldest points at the list's sentinel
    MemBlockHeader* prev;  // the next newer block; null for the newest
};

// ---- Blocks -----------------------------------------------------------------------------
void* MemAlloc(size_t size, const char* file, int line);    // null on failure
void* MemCalloc(size_t size, const char* file, int line);   // caller's bytes zero-filled
// A null address acts as MemAlloc; on failure null, and the old block stays valid.
void* MemRealloc(void* memory, size_t size, const char* file, int line);
int MemFree(void* memory);                                  // null does nothing; 0

#define QZ_ALLOC(size) MemAlloc((size), __FILE__, __LINE__)
#define QZ_CALLOC(size) MemCalloc((size), __FILE__, __LINE__)
#define QZ_REALLOC(memory, size) MemRealloc((memory), (size), __FILE__, __LINE__)
#define QZ_FREE(memory) MemFree(memory)

// ---- Checks -----------------------------------------------------------------------------
// Both check the guard copies; a corrupt block is reported in the log and ends the process
// at once. 0 when sound.
int CheckAllMemoryBlocks();
int CheckMemoryBlock(const void* memory);   // memory: an address MemAlloc returned

// ---- Totals and monitoring --------------------------------------------------------------
int GetMemoryTotalSize();                   // sum of the live blocks' sizes
int GetMemoryBlockCount();                  // number of live blocks
// Each setter stores the new value and returns the old one.
int SetMemoryTraceSize(int size);           // trace operations on blocks of this size; < 0 all
int SetMemoryTraceAll(int flag);            // 1: trace every operation
int SetMemoryTotalsTrace(int flag);         // 1: log the totals after every operation
int SetMemoryCheckAll(int flag);            // 1: check every live block on every operation

// ---- Reports ----------------------------------------------------------------------------
// Writes the live blocks, newest first, and the totals to the log.
int DumpMemoryAllocations();
// The report engine shut-down writes: every block still allocated is a leak.
int WriteMemoryLeakReport();
// A hex dump of any memory range to the log, 16 bytes a line.
int DumpMemoryToLog(const void* address, int size);

// The reports are built as pieces of log text handed to a sink, in the order the log gets
// them; the log is one sink, tests use their own.
using MemoryReportSink = void (*)(const char* text, void* context);
// The allocation report of DumpMemoryAllocations.
int WriteMemoryAllocationReport(MemoryReportSink sink, void* context);
// The report of a corrupt block (without ending the process): the heading, the descriptor and
// its two copies in hex, then the block's line with data and the copies' lines without.
int WriteMemoryCorruptionReport(const void* memory, MemoryReportSink sink, void* context);
// One block line: "\tsize:... file:... line:... ID:... addr:..." and, with data, the first
// bytes of the block as text and hex. Returns the length written (cut to outSize - 1).
int FormatMemoryBlockLine(const MemBlockHeader* header, const void* memory, int withData,
                          char* out, size_t outSize);
// The totals line, without a line feed.
int FormatMemoryTotalsLine(int totalSize, int blockCount, char* out, size_t outSize);
// The descriptor of a live block, for inspection.
const MemBlockHeader* GetMemoryBlockHeader(const void* memory);
