// The native file record, shared by the caller side (QzFileWinStream.cpp) and the worker
// thread (QzFileWinWorker.cpp).
#pragma once

#include <cstdint>

#include "../../../Platform/QzpTypes.h"
#include "../../../Platform/System/QzpThread.h"
#include "../QzFile.h"

enum NativeCommand {
    kNativeCommandOpen = 0,
    kNativeCommandCloseFile = 1,
    kNativeCommandRead = 2,
    kNativeCommandSeek = 3,
    kNativeCommandEnd = 4,     // close the file and end the worker
};

// What the worker thread gets: everything it touches. The caller writes the command fields
// only while the worker is idle (done set), and reads the results only after done is set
// again, so the done event orders every access to them.
struct NativeWorkerBlock {
    qzp::DWORD threadId;
    qzp::HANDLE thread;
    qzp::HANDLE commandEvent;      // manual reset, created clear
    qzp::HANDLE doneEvent;         // manual reset, created set
    int command;                   // NativeCommand
    int workerEnded;
    int openFailed;
    char fileName[kFilePathBytes];
    void* readDestination;
    int64_t readOffset;
    int64_t readLength;            // asked for; after the read, the bytes delivered
    int readShort;                 // the last read delivered fewer bytes than asked (zero-filled)
    int64_t seekOffset;
    // Worker-only.
    qzp::HANDLE file;              // the worker's own handle of the file
    int64_t fileSize;              // from the open, for the read-ahead's end
    int readAheadAtEnd;            // the last fill reached the end of the file
    // The read-ahead. The worker fills it; the caller may take bytes that are already in
    // it without a round trip to the worker. Both hold readAheadLock while they look at or
    // change the three numbers or the valid bytes; the worker reads from the file into the
    // free room after the valid bytes without the lock, since nobody else looks there.
    unsigned char* readAhead;      // kNativeReadAheadBytes, or null without the cache
    qzp::CRITICAL_SECTION readAheadLock;
    int64_t readAheadOffset;       // file offset of the first valid byte
    int readAheadStart;            // index of the first valid byte in the buffer
    int readAheadValid;            // valid bytes from readAheadStart on
};

struct NativeFile {
    qzp::HANDLE file;              // used directly when no worker serves the file
    int threaded;
    int cache;
    int async;
    int eof;
    int64_t position;
    int64_t size;
    NativeWorkerBlock worker;
};

// The worker thread's procedure; its parameter is the NativeWorkerBlock.
qzp::DWORD NativeFileWorker(void* parameter);

// Moves the file pointer to `offset` from the start; false when the system refuses or the
// pointer did not land there.
bool NativeSetPosition(qzp::HANDLE file, int64_t offset);
// Reads `bytes` at the file pointer in pieces the system's ReadFile can take; the bytes read.
int64_t NativeReadPieces(qzp::HANDLE file, unsigned char* destination, int64_t bytes);
