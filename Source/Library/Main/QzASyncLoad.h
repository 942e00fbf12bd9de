// Asynchronous loading. Internal entry points.
//
// With the setting on (SetUseAsyncLoad, QzLib.h), a loading call creates its handle, packs
// its arguments into a LoadJob, queues it, marks the handle as loading and returns. 32
// loader threads at the lowest priority take the jobs oldest first; at most
// maxActiveThreads of them run at once, the others are suspended. Work that must run on the
// main thread is handed back through RequestMainThreadCall and done by ServiceAsyncLoad,
// the message pump's 2 ms step.
#pragma once

#include "../../Platform/QzpTypes.h"

constexpr int kLoadJobSlots = 32768;
constexpr int kLoaderThreadCount = 32;

struct LoadJob;
using LoadJobFunction = void (*)(LoadJob* job);

// A job: this header, then its parameter bytes (LoadJobParameters).
struct LoadJob {
    int queueIndex;
    int started;
    int queueTime;        // GetTickMs when queued
    LoadJobFunction run;
};
unsigned char* LoadJobParameters(LoadJob* job);

// A request a loader thread hands to the main thread. Callers' records begin with it.
struct MainThreadRequest;
using MainThreadFunction = int (*)(MainThreadRequest* request);
struct MainThreadRequest {
    MainThreadFunction function;
    int threadIndex;      // the requesting loader thread
    int result;           // what the function returned
};

// ---- Lifetime (the main window's start-up and teardown) ---------------------------------
int InitAsyncLoader(qzp::DWORD mainThreadId);   // 0, -1 when already done
int TerminateAsyncLoader();                     // frees the jobs still queued; 0, -1 not set up
int StartLoaderThreads(int processorCount);     // 0, -1 when a thread cannot be made
int StopLoaderThreads();                        // 0; waits for every thread to end
int AreLoaderThreadsRunning();

// ---- Jobs -------------------------------------------------------------------------------
// Null (and a log line) when the memory cannot be had.
LoadJob* CreateLoadJob(int parameterSize);
void FreeLoadJob(LoadJob* job);                 // a job that was never queued
int QueueLoadJob(LoadJob* job);                 // 0; a full queue ends the program
// Queues the job and marks the handle as loading with the job's index before any loader
// thread can take the job: what every asynchronous operation does with its handle.
int QueueLoadJobForHandle(LoadJob* job, int handle);
// 0 removed, -1 no such job, -2 already started (only when onlyIfNotStarted is 1).
int CancelLoadJob(int index, int onlyIfNotStarted);
int GetQueuedLoadJobCount();
int GetLoadJobEndIndex();                       // one past the highest used slot

// ---- Threads ----------------------------------------------------------------------------
// The main thread's step: runs pending requests for at most about 2 ms and wakes threads
// for queued jobs. 0; -1 on any other thread (nothing is done).
int ServiceAsyncLoad();
// Loader threads only: runs `request` on the main thread and returns its result.
int RequestMainThreadCall(MainThreadRequest* request);
// Service steps until no job is queued (only while loader threads run).
int FinishAllAsyncLoads();
// For inspection: maxActiveThreads and the threads not suspended.
int GetMaxActiveLoaderThreads();
int GetActiveLoaderThreads();
// The index (0-31) of the calling loader thread, -1 on any other thread.
int CurrentLoaderThreadIndex();
// 1 on the thread the loader was set up for (the program's main thread), else 0.
int OnAsyncMainThread();

// ---- Parameter packing ------------------------------------------------------------------
// Each packer writes at buffer + *offset (nothing when buffer is null, to measure) and
// advances *offset; the readers read back in the same order. int and float take 4 bytes, a
// pointer its own size, a byte 1; a block is a 16-bit length (size + 2) and the bytes; a
// string a 16-bit length (text length + 3, or 2 for null) and the text with its zero. A
// block or string too long for the 16-bit length gives -1 and nothing is written.
int PackJobInt(unsigned char* buffer, int* offset, int value);
int PackJobPointer(unsigned char* buffer, int* offset, const void* value);
int PackJobFloat(unsigned char* buffer, int* offset, float value);
int PackJobByte(unsigned char* buffer, int* offset, unsigned char value);
int PackJobBlock(unsigned char* buffer, int* offset, const void* data, int size);
int PackJobString(unsigned char* buffer, int* offset, const char* text);
int ReadJobInt(const unsigned char* buffer, int* offset);
void* ReadJobPointer(const unsigned char* buffer, int* offset);
float ReadJobFloat(const unsigned char* buffer, int* offset);
unsigned char ReadJobByte(const unsigned char* buffer, int* offset);
const void* ReadJobBlock(const unsigned char* buffer, int* offset, int* size);  // size may be null
const char* ReadJobString(const unsigned char* buffer, int* offset);           // null for a null string
