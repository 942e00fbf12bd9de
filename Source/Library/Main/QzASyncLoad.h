// Asynchronous loading. Internal entry points.
#pragma once

#include "../../Platform/QzpTypes.h"

void SetASyncLoadMainThreadId(qzp::DWORD threadId);
int StartASyncLoadThreads(int processorCount);
int EndASyncLoadThreads();
// One step of the work the loader threads hand back to the main thread.
int ProcessASyncLoadMainThreadStep();
// Finishes every pending load, one step at a time.
int FinishAllASyncLoads();
