// The tracked allocator.
#include "QzMemory.h"

#include <cstdlib>

void* MemAlloc(size_t size, const char*, int) { return std::malloc(size); }
void* MemCalloc(size_t size, const char*, int) { return std::calloc(1, size); }
void* MemRealloc(void* memory, size_t size, const char*, int) { return std::realloc(memory, size); }
void MemFree(void* memory) { std::free(memory); }
int WriteMemoryLeakReport() { return 0; }
