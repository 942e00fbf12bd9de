// Asynchronous loading: the loader threads and their main-thread requests come with the
// loading subsystem. No load is ever pending yet, so every step has nothing to do.
#include "QzASyncLoad.h"

namespace {
qzp::DWORD g_mainThreadId;
}

void SetASyncLoadMainThreadId(qzp::DWORD threadId) { g_mainThreadId = threadId; }
int StartASyncLoadThreads(int) { return 0; }
int EndASyncLoadThreads() { return 0; }
int ProcessASyncLoadMainThreadStep() { return 0; }
int FinishAllASyncLoads() { return 0; }
