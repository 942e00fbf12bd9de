// The tracked allocator. Internal entry points.
#pragma once

#include <cstddef>

void* MemAlloc(size_t size, const char* file, int line);
void* MemCalloc(size_t size, const char* file, int line);
void* MemRealloc(void* memory, size_t size, const char* file, int line);
void MemFree(void* memory);
// Writes the blocks still allocated to the log.
int WriteMemoryLeakReport();

#define QZ_ALLOC(size) MemAlloc((size), __FILE__, __LINE__)
#define QZ_CALLOC(size) MemCalloc((size), __FILE__, __LINE__)
#define QZ_REALLOC(memory, size) MemRealloc((memory), (size), __FILE__, __LINE__)
#define QZ_FREE(memory) MemFree(memory)
