// Streamed sounds: refilling what a playing buffer has played, the stream thread that does
// it on machines with more than one processor (the message pump calls the same services on
// one-processor machines), and pausing and resuming every buffer when the program leaves
// and regains the foreground.
#include <cstdint>

#include "../../Platform/System/QzpThread.h"
#include "QzSoundState.h"
#include "QzSystemReport.h"
#include "Windows/QzWindowAccess.h"

namespace {

constexpr qzp::DWORD kStreamWaitMs = 10;
constexpr qzp::DWORD kShutdownWaitMs = 2;

// Calls `visit` with each record linked between `head` and `tail`.
template <typename Record, typename Visit>
void ForEachListed(const HandleListNode& head, const HandleListNode* tail, Visit visit)
{
    for (HandleListNode* node = head.next; node != nullptr && node != tail; node = node->next) {
        visit(static_cast<Record*>(node->data));
    }
}

// Calls `visit` with each live record of a handle table.
template <typename Record, typename Visit>
void ForEachRecord(int type, Visit visit)
{
    HandleTable* table = GetHandleTable(type);
    if (table == nullptr || table->initialised == 0) return;
    ForEachListed<Record>(table->listHead, &table->listTail, visit);
}

// Refills the part of a playing buffer that has been played since the last refill.
void RefillPlayed(qzp::IDirectSoundBuffer* buffer, SoundStreamState* stream)
{
    qzp::DWORD status = 0;
    if (buffer == nullptr || qzp::FAILED(buffer->GetStatus(&status)) || (status & qzp::DSBSTATUS_PLAYING) == 0) return;
    qzp::DWORD play = 0, write = 0;
    if (qzp::FAILED(buffer->GetCurrentPosition(&play, &write))) return;
    const qzp::DWORD size = stream->bufferBytes;
    const qzp::DWORD played = (play + size - stream->nextWrite) % size;
    if (played == 0) return;
    if (!FillSoundBuffer(buffer, stream->nextWrite, played, 0, stream->fill, stream->user)) return;
    stream->nextWrite = play;
}

qzp::DWORD StreamThread(void*)
{
    while (g_sound.streamThreadState.load() != 1 && g_sound.soundInitialised.load() != 0) {
        RunSoundStreamServices();
        // Waits on the host's time; shut-down ends the wait at once.
        qzp::WaitForSingleObject(g_sound.streamWake, kStreamWaitMs);
    }
    g_sound.streamThreadState.store(2);
    return 0;
}

void PauseSlot(SoundBufferSlot* slot)
{
    if (slot->buffer == nullptr || slot->paused != 0) return;
    qzp::DWORD status = 0;
    slot->buffer->GetStatus(&status);
    slot->paused = 1;
    slot->wasPlaying = (status & qzp::DSBSTATUS_PLAYING) != 0 ? 1 : 0;
    if (slot->wasPlaying != 0) slot->buffer->Stop();
}

void ResumeSlot(SoundBufferSlot* slot, bool mayPlay)
{
    if (slot->buffer == nullptr || slot->paused == 0) return;
    if (slot->wasPlaying != 0 && mayPlay) slot->buffer->Play(0, 0, slot->looping != 0 ? qzp::DSBPLAY_LOOPING : 0);
    slot->paused = 0;
    slot->wasPlaying = 0;
}

// Calls `visit(slot, mayPlay)` with every buffer of the sound handles and every
// software-sound player's buffer, each table locked while it is walked. `mayPlay` is false
// for a player its owner has stopped. -1 while the sound system is down.
template <typename Visit>
int ForEverySoundSlot(Visit visit)
{
    if (g_sound.soundInitialised.load() == 0 || g_sound.directSound == nullptr) return -1;
    LockHandleTable(HandleTypeSound);
    ForEachRecord<SoundRecord>(HandleTypeSound, [&](SoundRecord* record) {
        for (SoundBufferSlot& slot : record->buffers) visit(&slot, true);
    });
    UnlockHandleTable(HandleTypeSound);
    LockHandleTable(HandleTypeSoftSound);
    ForEachRecord<SoftSoundRecord>(HandleTypeSoftSound, [&](SoftSoundRecord* record) {
        if (record->isPlayer != 0) visit(&record->player, record->playing != 0);
    });
    UnlockHandleTable(HandleTypeSoftSound);
    return 0;
}

}  // namespace

bool FillSoundBuffer(qzp::IDirectSoundBuffer* buffer, qzp::DWORD offset, qzp::DWORD bytes, qzp::DWORD flags,
                     SoundFillFunction fill, void* user)
{
    void* part1 = nullptr;
    void* part2 = nullptr;
    qzp::DWORD bytes1 = 0, bytes2 = 0;
    if (qzp::FAILED(buffer->Lock(offset, bytes, &part1, &bytes1, &part2, &bytes2, flags))) return false;
    fill(user, static_cast<uint8_t*>(part1), static_cast<int>(bytes1));
    // A lock that wraps past the buffer's end hands out its start as a second part.
    if (part2 != nullptr) fill(user, static_cast<uint8_t*>(part2), static_cast<int>(bytes2));
    buffer->Unlock(part1, bytes1, part2, bytes2);
    return true;
}

// ---- Stream thread ----------------------------------------------------------------------

void StartStreamThread()
{
    g_sound.streamThread = nullptr;
    if (g_processorCount <= 1) return;
    g_sound.streamWake = qzp::CreateEventA(nullptr, qzp::FALSE, qzp::FALSE, nullptr);
    if (g_sound.streamWake == nullptr) return;
    g_sound.streamThreadState.store(0);
    g_sound.streamThread = qzp::CreateThread(nullptr, 0, StreamThread, nullptr, 0, &g_sound.streamThreadId);
    if (g_sound.streamThread == nullptr) {
        qzp::CloseHandle(g_sound.streamWake);
        g_sound.streamWake = nullptr;
        return;
    }
    qzp::SetThreadPriority(g_sound.streamThread, qzp::THREAD_PRIORITY_TIME_CRITICAL);
}

// Asks the stream thread to end and waits until it has, keeping the window's messages
// moving meanwhile.
void StopStreamThread()
{
    if (g_sound.streamThread == nullptr) return;
    g_sound.streamThreadState.store(1);
    qzp::SetEvent(g_sound.streamWake);
    bool pumping = true;
    while (qzp::WaitForSingleObject(g_sound.streamThread, kShutdownWaitMs) == qzp::WAIT_TIMEOUT) {
        if (pumping && PumpWindowMessagesBody() != 0) pumping = false;
    }
    qzp::CloseHandle(g_sound.streamThread);
    qzp::CloseHandle(g_sound.streamWake);
    g_sound.streamThread = nullptr;
    g_sound.streamWake = nullptr;
}

// ---- Stream services --------------------------------------------------------------------

int RunSoundStreamServices()
{
    if (g_sound.soundInitialised.load() == 0) return -1;
    if (LockHandleTable(HandleTypeSound) == 0) {
        ForEachListed<SoundRecord>(g_sound.streamHead, &g_sound.streamTail, [](SoundRecord* record) {
            RefillPlayed(record->buffers[0].buffer, &record->stream);
        });
        UnlockHandleTable(HandleTypeSound);
    }
    if (LockHandleTable(HandleTypeSoftSound) == 0) {
        if (g_sound.directSound != nullptr) {
            ForEachListed<SoftSoundRecord>(g_sound.playerHead, &g_sound.playerTail, [](SoftSoundRecord* record) {
                if (record->playing != 0) RefillPlayed(record->player.buffer, &record->stream);
            });
        }
        UnlockHandleTable(HandleTypeSoftSound);
    }
    return 0;
}

// ---- Pausing ----------------------------------------------------------------------------

int PauseAllSound()
{
    return ForEverySoundSlot([](SoundBufferSlot* slot, bool) { PauseSlot(slot); });
}

int ResumeAllSound() { return ForEverySoundSlot(ResumeSlot); }
