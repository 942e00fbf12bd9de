// The engine call lock: serialises EngineInit, EngineEnd and PumpWindowMessages across
// threads. Internal to the engine.
#pragma once

void LockEngineCall();
void UnlockEngineCall();
// Closes the lock's queue events and deletes its critical section, if they exist.
void DestroyEngineCallLock();
// The lock's state, for diagnostics: resources created, nesting depth, queued threads.
int EngineCallLockReady();
int EngineCallLockDepth();
int EngineCallLockWaiting();
