// What the sound units share (QzSound.cpp, QzSoundHandles.cpp, QzSoundStream.cpp): the
// calls start-up and shut-down make into the handle tables and the stream thread, and the
// one way every unit writes into a sound buffer. Internal.
#pragma once

#include "QzSound.h"

// ---- Handle tables (QzSoundHandles.cpp) ---------------------------------------------------

// Sets up the sound, software-sound and music tables and the streaming and player lists.
void StartSoundHandleTables();
// Deletes every handle and takes the three tables down.
void EndSoundHandleTables();
// Deletes every sound handle, then the software sounds (plain data first, then players).
void DeleteAllSoundHandles();

// ---- Stream thread (QzSoundStream.cpp) ----------------------------------------------------

// Starts the thread that feeds streamed sounds, on machines with more than one processor.
void StartStreamThread();
// Asks the stream thread to end and waits until it has.
void StopStreamThread();

// Locks `bytes` of `buffer` from `offset` (with the lock's `flags`), hands each locked part to
// `fill`, and unlocks. False when the lock fails; nothing is written then.
bool FillSoundBuffer(qzp::IDirectSoundBuffer* buffer, qzp::DWORD offset, qzp::DWORD bytes, qzp::DWORD flags,
                     SoundFillFunction fill, void* user);
