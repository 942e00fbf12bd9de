// The native file backend: the built-in StreamFunctionTable that reads plain files through
// the system's file calls, and the lowest layer under the archive reader, which opens
// archive files through it. Internal entry points.
//
// A file is served directly on the calling thread, or, when the caller asks for the
// read-ahead cache or for asynchronous reads, by a worker thread of its own that performs
// every file operation (QzFileWinWorker.cpp). With the cache the worker keeps a 131072-byte
// read-ahead buffer filled while it is idle.
#pragma once

#include <cstdint>

#include "../../../Platform/QzpTypes.h"
#include "../QzLib.h"

constexpr int kNativeReadAheadBytes = 131072;

// The twelve native entries, in the order of StreamFunctionTable.
const StreamFunctionTable* GetNativeStreamFunctionTable();

// The same entries by name, for the archive reader (which opens archive files with them)
// and for the archive-aware set's fall-back. A stream value is a NativeFile*; 0 is failure.
StreamValue NativeOpen(const char* path, int cacheFlag, int blockFlag, int asyncFlag);
int NativeClose(StreamValue stream);
// The position; -1 when it does not fit an int (files of 2 GiB and more).
int NativeTell(StreamValue stream);
int NativeSeek(StreamValue stream, int offset, int origin);   // 0 start, 1 current, 2 end
size_t NativeRead(void* buffer, size_t unitSize, size_t count, StreamValue stream);
int NativeEof(StreamValue stream);
int NativeIdleCheck(StreamValue stream);
int NativeChangeDir(const char* path);
int NativeGetDir(char* buffer);                                // 260 bytes
SearchValue NativeFindFirst(const char* pattern, FileInfo* info);
int NativeFindNext(SearchValue search, FileInfo* info);
int NativeFindClose(SearchValue search);
// 64-bit views of a native stream, for callers that work on large files.
int64_t NativeTell64(StreamValue stream);
int64_t NativeSize64(StreamValue stream);

// Makes a new empty temporary file (a unique name in the system's temporary folder) open
// for writing, no sharing. The full name (260 bytes) goes to `name` when it is not null.
// Null on every failure (the system would give INVALID_HANDLE_VALUE for a failed create;
// one failure value is simpler to check).
qzp::HANDLE MakeTempFile(char* name);
