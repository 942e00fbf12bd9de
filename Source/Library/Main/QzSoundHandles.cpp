// The three sound handle tables (sounds, software sounds, music), what their records hold
// and how they are deleted, and the calls that make, play, stop and look into sound handles.
#include <cstring>
#include <initializer_list>

#include "QzSoundState.h"

namespace {

// Stops the buffer before releasing it, then zeroes the whole slot, so paused, wasPlaying and
// looping are cleared too; a slot with no buffer is left as it is, which lets callers pass all ten
// slots of a record.
void ReleaseSlot(SoundBufferSlot* slot)
{
    if (slot->buffer == nullptr) return;
    slot->buffer->Stop();
    slot->buffer->Release();
    *slot = SoundBufferSlot{};
}

// A new record: everything after the header (which the table fills) cleared.
template <typename Record>
void ClearRecordBody(HandleHeader* header)
{
    // The header is filled by the table, so only the body is zeroed: every buffer is null, and
    // streaming, isPlayer and playing all start at 0.
    std::memset(reinterpret_cast<char*>(header) + sizeof(HandleHeader), 0, sizeof(Record) - sizeof(HandleHeader));
}

int DeleteSoundRecord(HandleHeader* header)
{
    auto* record = reinterpret_cast<SoundRecord*>(header);
    // Unlinks the record from the streaming list before its buffers are released, so the stream
    // services, which walk that list, no longer reach a released buffer.
    if (record->streaming != 0) {
        RemoveHandleList(&record->streamNode);
        record->streaming = 0;
    }
    for (SoundBufferSlot& slot : record->buffers) ReleaseSlot(&slot);
    return 0;
}

int DeleteSoftSoundRecord(HandleHeader* header)
{
    auto* record = reinterpret_cast<SoftSoundRecord*>(header);
    // Plain software-sound data was never put in the player list and has no player buffer, so for
    // it only the slot release runs, and that does nothing.
    if (record->isPlayer != 0) {
        RemoveHandleList(&record->playerNode);
        record->isPlayer = 0;
    }
    ReleaseSlot(&record->player);
    return 0;
}

// Music records hold only their header, so there is nothing to set up or free.
void InitMusicRecord(HandleHeader*) {}
int DeleteMusicRecord(HandleHeader*) { return 0; }

// Deletion filters: 0 for the records to delete.
int KeepPlayers(HandleHeader* header) { return reinterpret_cast<SoftSoundRecord*>(header)->isPlayer != 0; }
// DeleteAllSoundHandles runs KeepPlayers first, which deletes the plain data, then this filter,
// which deletes the players.
int KeepPlainData(HandleHeader* header) { return reinterpret_cast<SoftSoundRecord*>(header)->isPlayer == 0; }

// A looping-capable buffer of `bytes` in `format`, filled once from `fill`.
qzp::IDirectSoundBuffer* MakeStreamBuffer(const qzp::WAVEFORMATEX& format, int bytes, SoundFillFunction fill,
                                          void* user)
{
    // The buffer is made with global focus, so it keeps playing when the window loses focus. It
    // also asks for the more exact play cursor that RefillPlayed reads, and it is software-located
    // when softwareBuffers is set.
    if (g_sound.directSound == nullptr || bytes <= 0) return nullptr;
    // The description takes a non-const format pointer, so a local copy is passed instead of the
    // caller's format.
    qzp::WAVEFORMATEX copy = format;
    qzp::DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = qzp::DSBCAPS_GLOBALFOCUS | qzp::DSBCAPS_GETCURRENTPOSITION2 |
                   (g_sound.softwareBuffers != 0 ? qzp::DSBCAPS_LOCSOFTWARE : 0);
    desc.dwBufferBytes = static_cast<qzp::DWORD>(bytes);
    desc.lpwfxFormat = &copy;
    qzp::IDirectSoundBuffer* buffer = nullptr;
    if (qzp::FAILED(g_sound.directSound->CreateSoundBuffer(&desc, &buffer, nullptr))) return nullptr;
    // DSBLOCK_ENTIREBUFFER makes the lock ignore the zero offset and size and take the whole
    // buffer, so the sound is fully written before it can play; a buffer whose lock fails is
    // released here.
    if (!FillSoundBuffer(buffer, 0, 0, qzp::DSBLOCK_ENTIREBUFFER, fill, user)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

// A stream that has just filled all of `buffer` and refills it from its start.
SoundStreamState FreshStream(qzp::IDirectSoundBuffer* buffer, SoundFillFunction fill, void* user)
{
    // The size is read back from the buffer itself, because RefillPlayed takes its modulo by it.
    // nextWrite 0 means the first refill starts at the buffer's start: for a size of 8000 and a
    // play cursor at 3000, (3000 + 8000 - 0) % 8000 gives 3000 bytes, refilled from 0.
    qzp::DSBCAPS caps{};
    caps.dwSize = sizeof(caps);
    buffer->GetCaps(&caps);
    return SoundStreamState{fill, user, caps.dwBufferBytes, 0};
}

// A new handle of `type` for `buffer`, or -1 with the buffer (if any) released.
int NewHandleFor(int type, qzp::IDirectSoundBuffer* buffer)
{
    // Callers only return -1 on failure, so the buffer is released here; a null buffer, as with
    // plain software-sound data, is allowed.
    const int handle = CreateHandle(type, -1);
    if (handle == -1 && buffer != nullptr) buffer->Release();
    return handle;
}

// The slot a handle plays through (with its table locked), or null.
SoundBufferSlot* LockedSlot(int handle, int* lockedType, int** playing)
{
    *playing = nullptr;
    // The sound table is tried first, then the software-sound table. The table holding the handle
    // stays locked and its type goes to lockedType for the caller to unlock. A table whose lock
    // fails is skipped.
    if (g_sound.soundInitialised.load() == 0) return nullptr;
    for (int type : {HandleTypeSound, HandleTypeSoftSound}) {
        if (LockHandleTable(type) != 0) continue;
        HandleHeader* header = GetHandleRecordOfType(type, handle);
        if (header != nullptr) {
            *lockedType = type;
            if (type == HandleTypeSound) return &reinterpret_cast<SoundRecord*>(header)->buffers[0];
            auto* soft = reinterpret_cast<SoftSoundRecord*>(header);
            *playing = &soft->playing;
            return &soft->player;
        }
        // The other table is unlocked before the next one is tried.
        UnlockHandleTable(type);
    }
    return nullptr;
}

// Runs `act(slot, playing)` on the slot a handle plays through while its table is locked;
// `playing` is a player's own state, null for a sound handle. -1 when the handle has no
// buffer to act on, otherwise what `act` returns.
template <typename Act>
int ActOnSlot(int handle, Act act)
{
    int type = 0;
    int* playing = nullptr;
    SoundBufferSlot* slot = LockedSlot(handle, &type, &playing);
    if (slot == nullptr) return -1;
    // Plain software-sound data has no player buffer, so it gets -1; the table is unlocked either
    // way.
    const int result = slot->buffer != nullptr ? act(slot, playing) : -1;
    UnlockHandleTable(type);
    return result;
}

}  // namespace

// ---- Tables -----------------------------------------------------------------------------

void StartSoundHandleTables()
{
    InitHandleTable(HandleTypeSound, sizeof(SoundRecord), kSoundHandleMax, ClearRecordBody<SoundRecord>,
                    DeleteSoundRecord, "サウンド");
    InitHandleTable(HandleTypeSoftSound, sizeof(SoftSoundRecord), kSoftSoundHandleMax,
                    ClearRecordBody<SoftSoundRecord>, DeleteSoftSoundRecord, "ソフトサウンド");
    InitHandleTable(HandleTypeMusic, sizeof(MusicRecord), kMusicHandleMax, InitMusicRecord, DeleteMusicRecord,
                    "ミュージック");
    // The lists are set up after the tables, empty between their head and tail nodes.
    InitHandleList(&g_sound.streamHead, &g_sound.streamTail);
    InitHandleList(&g_sound.playerHead, &g_sound.playerTail);
}

void EndSoundHandleTables()
{
    // Handles are deleted while the tables still exist, so each delete callback can unlink its
    // record and release its buffers before the tables are taken down.
    DeleteAllSoundHandles();
    DeleteAllHandlesOfType(HandleTypeMusic, nullptr);
    TerminateHandleTable(HandleTypeSound);
    TerminateHandleTable(HandleTypeSoftSound);
    TerminateHandleTable(HandleTypeMusic);
}

void DeleteAllSoundHandles()
{
    DeleteAllHandlesOfType(HandleTypeSound, nullptr);
    // The internal player is a software-sound handle that the passes below delete, so its handle
    // is dropped first.
    g_sound.softSoundPlayerHandle = -1;
    DeleteAllHandlesOfType(HandleTypeSoftSound, KeepPlayers);
    DeleteAllHandlesOfType(HandleTypeSoftSound, KeepPlainData);
}

// ---- Handle calls -----------------------------------------------------------------------

int CreateStreamSoundHandle(const qzp::WAVEFORMATEX& format, int bufferBytes, SoundFillFunction fill, void* user)
{
    if (g_sound.soundInitialised.load() == 0 || fill == nullptr) return -1;
    qzp::IDirectSoundBuffer* buffer = MakeStreamBuffer(format, bufferBytes, fill, user);
    if (buffer == nullptr) return -1;
    const int handle = NewHandleFor(HandleTypeSound, buffer);
    if (handle == -1) return -1;
    // The buffer is made and filled before the lock. The record is completed under the lock, so
    // the stream services never see a listed record without its stream state.
    LockHandleTable(HandleTypeSound);
    auto* record = reinterpret_cast<SoundRecord*>(GetHandleRecordOfType(HandleTypeSound, handle));
    record->buffers[0].buffer = buffer;
    record->stream = FreshStream(buffer, fill, user);
    record->streaming = 1;
    AppendToHandleList(&g_sound.streamHead, &record->streamNode, handle, record);
    UnlockHandleTable(HandleTypeSound);
    return handle;
}

int CreateSoftSoundHandle(const qzp::WAVEFORMATEX& format, int bufferBytes, SoundFillFunction fill, void* user)
{
    if (g_sound.soundInitialised.load() == 0) return -1;
    qzp::IDirectSoundBuffer* buffer = nullptr;
    // With no fill the handle holds plain data: no buffer, isPlayer stays 0 and it joins no list.
    if (fill != nullptr) {
        buffer = MakeStreamBuffer(format, bufferBytes, fill, user);
        if (buffer == nullptr) return -1;
    }
    const int handle = NewHandleFor(HandleTypeSoftSound, buffer);
    if (handle == -1) return -1;
    LockHandleTable(HandleTypeSoftSound);
    auto* record = reinterpret_cast<SoftSoundRecord*>(GetHandleRecordOfType(HandleTypeSoftSound, handle));
    if (buffer != nullptr) {
        record->player.buffer = buffer;
        record->stream = FreshStream(buffer, fill, user);
        // playing stays 0 until PlaySoundHandle, so the stream services skip this player until it
        // is started.
        record->isPlayer = 1;
        AppendToHandleList(&g_sound.playerHead, &record->playerNode, handle, record);
    }
    UnlockHandleTable(HandleTypeSoftSound);
    return handle;
}

int PlaySoundHandle(int handle, int loop)
{
    return ActOnSlot(handle, [loop](SoundBufferSlot* slot, int* playing) {
        // A failed Play leaves looping and playing unchanged; looping is kept so ResumeSlot
        // restarts with the same flag.
        if (qzp::FAILED(slot->buffer->Play(0, 0, loop != 0 ? qzp::DSBPLAY_LOOPING : 0))) return -1;
        slot->looping = loop != 0 ? 1 : 0;
        if (playing != nullptr) *playing = 1;
        return 0;
    });
}

int StopSoundHandle(int handle)
{
    return ActOnSlot(handle, [](SoundBufferSlot* slot, int* playing) {
        slot->buffer->Stop();
        // Clearing paused makes a later ResumeAllSound leave this stopped buffer alone. A player's
        // playing 0 also stops its refills.
        slot->paused = 0;
        if (playing != nullptr) *playing = 0;
        return 0;
    });
}

qzp::IDirectSoundBuffer* SoundHandleBuffer(int handle, int index)
{
    // Neither table's lock is taken here. The sound table is searched first; a software-sound
    // handle answers only for index 0.
    if (index < 0 || index >= kSoundBuffersPerHandle) return nullptr;
    if (HandleHeader* header = GetHandleRecordOfType(HandleTypeSound, handle)) {
        return reinterpret_cast<SoundRecord*>(header)->buffers[index].buffer;
    }
    if (HandleHeader* header = GetHandleRecordOfType(HandleTypeSoftSound, handle)) {
        return index == 0 ? reinterpret_cast<SoftSoundRecord*>(header)->player.buffer : nullptr;
    }
    return nullptr;
}
