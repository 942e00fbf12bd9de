// Primary and secondary sound buffers.
//
// A secondary buffer keeps two copies of its sound: the program's (what Lock hands out)
// and the mixer's voice (what plays). Unlock copies the unlocked bytes into the voice under
// the mixer's lock, so the program writes and the mixer thread reads without sharing bytes.
#include "QzpSoundBuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "../QzpFaults.h"
#include "../System/QzpComObject.h"
#include "QzpSoundDevice.h"
#include "QzpSoundMixer.h"

namespace qzp {
namespace sound {
namespace {

// How far the write cursor runs ahead of the play cursor while playing: 15 ms.
DWORD WriteLead(const WAVEFORMATEX& format, DWORD frequency)
{
    // For example, at 44100 Hz with 4-byte frames, 44100 * 15 / 1000 = 661 frames (rounded down),
    // so 2644 bytes. Below 67 Hz the product rounds to 0, and one frame is used instead.
    DWORD frames = frequency * 15 / 1000;
    if (frames == 0) frames = 1;
    return frames * format.nBlockAlign;
}

// Compares only rate, channels and sample size. The tag, block alignment, byte rate and cbSize are
// left out, so SetFormat treats formats that differ only in those as already set.
bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b)
{
    return a.nSamplesPerSec == b.nSamplesPerSec && a.nChannels == b.nChannels && a.wBitsPerSample == b.wBitsPerSample;
}

HRESULT CopyFormat(const WAVEFORMATEX& format, WAVEFORMATEX* out, DWORD size, DWORD* written)
{
    // A null format is a size query: only the needed size is written, and the call is refused if
    // there is nowhere to write it.
    if (out == nullptr) {
        if (written == nullptr) return DSERR_INVALIDPARAM;
        *written = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    // A caller's record smaller than WAVEFORMATEX is refused rather than partly filled.
    if (size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
    *out = format;
    if (written != nullptr) *written = sizeof(WAVEFORMATEX);
    return DS_OK;
}

// ---- Primary ------------------------------------------------------------------------------

class PrimaryBuffer final : public ComObject<IDirectSoundBuffer> {
public:
    // Holds the device's shared state to read its cooperative level; the flags already include
    // DSBCAPS_LOCSOFTWARE from CreateSoundBuffer.
    PrimaryBuffer(std::shared_ptr<DeviceShared> device, DWORD flags)
        : ComObject(IID_IDirectSoundBuffer), device_(std::move(device)), flags_(flags)
    {
    }

    HRESULT GetCaps(DSBCAPS* caps) override
    {
        if (caps == nullptr || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
        caps->dwFlags = flags_;
        // Derived from the current output format on each call, so it follows a SetFormat.
        caps->dwBufferBytes = PrimaryBufferBytes(OutputFormat());
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }

    HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override
    {
        // One snapshot supplies both the format and the byte count, so size and position come from
        // the same moment.
        const OutputSnapshot output = SnapshotOutput();
        const DWORD size = PrimaryBufferBytes(output.format);
        // The play cursor is the bytes handed to the host, modulo the buffer size. For example, at
        // 44100 Hz stereo 16-bit, 20000 bytes into a 17640-byte buffer gives 2360, and the write
        // cursor is (2360 + 2644) % 17640 = 5004.
        const DWORD play = static_cast<DWORD>(output.bytesToHost % size);
        if (playCursor != nullptr) *playCursor = play;
        if (writeCursor != nullptr) *writeCursor = (play + WriteLead(output.format, output.format.nSamplesPerSec)) % size;
        return DS_OK;
    }

    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override
    {
        return CopyFormat(OutputFormat(), format, size, written);
    }

    HRESULT GetVolume(LONG*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetPan(LONG*) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT GetFrequency(DWORD*) override { return DSERR_CONTROLUNAVAIL; }

    HRESULT GetStatus(DWORD* status) override
    {
        if (status == nullptr) return DSERR_INVALIDPARAM;
        *status = playing_.load() ? (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) : 0;
        return DS_OK;
    }

    // Writing the primary buffer directly needs DSSCL_WRITEPRIMARY, which the mixer does
    // not offer.
    HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_PRIOLEVELNEEDED; }
    HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }

    // The output runs whether or not the primary buffer plays; playing it only says that
    // the program wants it kept running, which the mixer does anyway.
    HRESULT Play(DWORD, DWORD, DWORD flags) override
    {
        if (faults::ShouldFail("DirectSoundBuffer.Play")) return DSERR_GENERIC;
        if ((flags & DSBPLAY_LOOPING) == 0) return DSERR_INVALIDPARAM;
        playing_ = true;
        return DS_OK;
    }

    HRESULT Stop() override
    {
        playing_ = false;
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }

    HRESULT SetFormat(const WAVEFORMATEX* format) override
    {
        if (format == nullptr) return DSERR_INVALIDPARAM;
        // Needs DSSCL_PRIORITY or higher, either stored by SetCooperativeLevel or set directly for
        // the performance's device.
        if (device_->level.load() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
        if (faults::ShouldFail("DirectSoundBuffer.SetFormat")) return DSERR_GENERIC;
        const DeviceDescription device = CurrentDeviceDescription();
        // First the general limits of 100 to 200000 Hz are applied, then the possibly narrower
        // range of the current device description.
        if (!IsValidPcmFormat(*format, DSBFREQUENCY_MIN, DSBFREQUENCY_MAX)) return DSERR_BADFORMAT;
        if (format->nSamplesPerSec > device.maxRate || format->nSamplesPerSec < device.minRate) return DSERR_BADFORMAT;
        const DWORD channelFlag = format->nChannels == 2 ? DSCAPS_PRIMARYSTEREO : DSCAPS_PRIMARYMONO;
        const DWORD bitsFlag = format->wBitsPerSample == 16 ? DSCAPS_PRIMARY16BIT : DSCAPS_PRIMARY8BIT;
        if ((device.flags & channelFlag) == 0 || (device.flags & bitsFlag) == 0) return DSERR_BADFORMAT;
        // A format equal in rate, channels and sample size leaves the output untouched. Otherwise
        // SetOutputFormat is asked to switch, and its refusal is reported as DSERR_BADFORMAT.
        if (SameFormat(*format, OutputFormat())) return DS_OK;
        return SetOutputFormat(*format) ? DS_OK : DSERR_BADFORMAT;
    }

    HRESULT SetVolume(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetPan(LONG) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT SetFrequency(DWORD) override { return DSERR_CONTROLUNAVAIL; }
    HRESULT Restore() override { return DS_OK; }

private:
    std::shared_ptr<DeviceShared> device_;
    const DWORD flags_;
    // Atomic because Play, Stop and GetStatus take no lock.
    std::atomic<bool> playing_{false};
};

// ---- Secondary ----------------------------------------------------------------------------

struct LockRecord {
    // Points into data_; part2 is null and bytes2 is 0 when the region did not wrap.
    uint8_t* part1;
    DWORD bytes1;
    uint8_t* part2;
    DWORD bytes2;
};

class SecondaryBuffer final : public ComObject<IDirectSoundBuffer> {
public:
    // data_ starts filled with the format's silence, and the voice's audible copy starts equal to
    // it, so an unwritten buffer plays silence.
    SecondaryBuffer(const DSBUFFERDESC& desc, DWORD flags, DWORD bytes)
        : ComObject(IID_IDirectSoundBuffer), flags_(flags), data_(bytes, SilenceByte(*desc.lpwfxFormat))
    {
        voice_.format = *desc.lpwfxFormat;
        // Zeroed so GetFormat reports a plain PCM record whatever extra size the program passed.
        voice_.format.cbSize = 0;
        voice_.size = bytes;
        voice_.audible = data_;
        voice_.position = 0;
        // The playback rate starts at the format's own rate; SetFrequency changes only this, never
        // the format.
        voice_.frequency = voice_.format.nSamplesPerSec;
        voice_.volume = DSBVOLUME_MAX;
        voice_.pan = DSBPAN_CENTER;
        voice_.playing = false;
        voice_.looping = false;
        // The mixer is given the address of voice_, a member of this object, until the destructor
        // removes it.
        AddVoice(&voice_);
    }

    HRESULT GetCaps(DSBCAPS* caps) override
    {
        if (caps == nullptr || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
        caps->dwFlags = flags_;
        caps->dwBufferBytes = voice_.size;
        caps->dwUnlockTransferRate = 0;
        caps->dwPlayCpuOverhead = 0;
        return DS_OK;
    }

    HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor) override
    {
        std::lock_guard<std::mutex> hold(MixerLock());
        const DWORD play = VoicePlayByte(voice_);
        if (playCursor != nullptr) *playCursor = play;
        // A stopped buffer reports the write cursor at the play cursor. A playing one adds the 15
        // ms lead at its current playback frequency, wrapping at the buffer size.
        if (writeCursor != nullptr) {
            *writeCursor = voice_.playing ? (play + WriteLead(voice_.format, voice_.frequency)) % voice_.size : play;
        }
        return DS_OK;
    }

    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override
    {
        return CopyFormat(voice_.format, format, size, written);
    }

    HRESULT GetVolume(LONG* volume) override
    {
        if (volume == nullptr) return DSERR_INVALIDPARAM;
        // Each control works only if the buffer was created with its DSBCAPS_CTRL flag; the same
        // holds for pan and frequency below.
        if ((flags_ & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> hold(MixerLock());
        *volume = voice_.volume;
        return DS_OK;
    }

    HRESULT GetPan(LONG* pan) override
    {
        if (pan == nullptr) return DSERR_INVALIDPARAM;
        if ((flags_ & DSBCAPS_CTRLPAN) == 0) return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> hold(MixerLock());
        *pan = voice_.pan;
        return DS_OK;
    }

    HRESULT GetFrequency(DWORD* frequency) override
    {
        if (frequency == nullptr) return DSERR_INVALIDPARAM;
        if ((flags_ & DSBCAPS_CTRLFREQUENCY) == 0) return DSERR_CONTROLUNAVAIL;
        std::lock_guard<std::mutex> hold(MixerLock());
        *frequency = voice_.frequency;
        return DS_OK;
    }

    HRESULT GetStatus(DWORD* status) override
    {
        if (status == nullptr) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(MixerLock());
        *status = 0;
        // DSBSTATUS_LOOPING is reported only together with DSBSTATUS_PLAYING.
        if (voice_.playing) *status = DSBSTATUS_PLAYING | (voice_.looping ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }

    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                 DWORD flags) override
    {
        // The out-values are cleared before any other check, so every later failure leaves them
        // null and 0.
        if (part1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
        *part1 = nullptr;
        *bytes1 = 0;
        if (part2 != nullptr) *part2 = nullptr;
        if (bytes2 != nullptr) *bytes2 = 0;
        if (faults::ShouldFail("DirectSoundBuffer.Lock")) return DSERR_GENERIC;
        const DWORD size = voice_.size;
        std::lock_guard<std::mutex> hold(MixerLock());
        // DSBLOCK_FROMWRITECURSOR replaces the given offset with the write cursor, worked out as
        // in GetCurrentPosition.
        if (flags & DSBLOCK_FROMWRITECURSOR) {
            const DWORD play = VoicePlayByte(voice_);
            offset = voice_.playing ? (play + WriteLead(voice_.format, voice_.frequency)) % size : play;
        }
        // DSBLOCK_ENTIREBUFFER replaces the given size with the whole buffer.
        if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
        if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
        // A region that runs past the end wraps. For example, size 1000, offset 900 and 300 bytes
        // give 100 bytes at 900 and 200 bytes from the start.
        const DWORD first = std::min(bytes, size - offset);
        const DWORD second = bytes - first;
        // The second part is only handed out to a caller who can take it.
        if (second > 0 && (part2 == nullptr || bytes2 == nullptr)) return DSERR_INVALIDPARAM;
        // Several regions may be locked at once, each recorded so Unlock can find it by its first
        // pointer. The pointers stay valid because data_ is never resized after construction.
        LockRecord record{data_.data() + offset, first, second > 0 ? data_.data() : nullptr, second};
        locks_.push_back(record);
        *part1 = record.part1;
        *bytes1 = first;
        if (second > 0) {
            *part2 = record.part2;
            *bytes2 = second;
        }
        return DS_OK;
    }

    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override
    {
        std::lock_guard<std::mutex> hold(MixerLock());
        // The region is found by its first pointer; a null or unknown pointer is refused.
        auto found = std::find_if(locks_.begin(), locks_.end(),
                                  [part1](const LockRecord& record) { return record.part1 == part1; });
        if (part1 == nullptr || found == locks_.end()) return DSERR_INVALIDPARAM;
        const LockRecord record = *found;
        // The counts may be smaller than those locked. For example, a region locked as 100 + 200
        // bytes may be unlocked as 100 + 50; the other 150 bytes stay only in data_, not audible,
        // until a later Unlock covers them.
        if (bytes1 > record.bytes1 || bytes2 > record.bytes2 || (bytes2 > 0 && part2 != record.part2)) {
            return DSERR_INVALIDPARAM;
        }
        // The record is removed before copying, so the same region cannot be unlocked twice.
        locks_.erase(found);
        // Copying under the mixer's lock is the point where written bytes become audible.
        CopyToVoice(record.part1, bytes1);
        if (bytes2 > 0) CopyToVoice(record.part2, bytes2);
        return DS_OK;
    }

    HRESULT Play(DWORD, DWORD priority, DWORD flags) override
    {
        if (priority != 0) return DSERR_INVALIDPARAM;  // only buffers placed at play time take one
        if (faults::ShouldFail("DirectSoundBuffer.Play")) return DSERR_GENERIC;
        std::lock_guard<std::mutex> hold(MixerLock());
        voice_.playing = true;
        // Play on a buffer that is already playing only updates looping; the position is not
        // reset.
        voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
        return DS_OK;
    }

    HRESULT Stop() override
    {
        std::lock_guard<std::mutex> hold(MixerLock());
        // The position is kept, so a later Play resumes from there.
        voice_.playing = false;
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD position) override
    {
        if (position >= voice_.size) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(MixerLock());
        // Stores the whole frame index in the upper 32 bits of the position. For example, byte
        // 1001 with 4-byte frames becomes frame 250, that is byte 1000.
        voice_.position = static_cast<uint64_t>(position / voice_.format.nBlockAlign) << 32;
        return DS_OK;
    }

    // A secondary buffer's format is fixed at creation.
    HRESULT SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }

    HRESULT SetVolume(LONG volume) override
    {
        if ((flags_ & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(MixerLock());
        voice_.volume = volume;
        return DS_OK;
    }

    HRESULT SetPan(LONG pan) override
    {
        if ((flags_ & DSBCAPS_CTRLPAN) == 0) return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(MixerLock());
        voice_.pan = pan;
        return DS_OK;
    }

    HRESULT SetFrequency(DWORD frequency) override
    {
        if ((flags_ & DSBCAPS_CTRLFREQUENCY) == 0) return DSERR_CONTROLUNAVAIL;
        // DSBFREQUENCY_ORIGINAL (0) goes back to the format's own rate before the range check.
        if (frequency == DSBFREQUENCY_ORIGINAL) frequency = voice_.format.nSamplesPerSec;
        if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
        std::lock_guard<std::mutex> hold(MixerLock());
        voice_.frequency = frequency;
        return DS_OK;
    }

    HRESULT Restore() override { return DS_OK; }

protected:
    // Takes the voice out of the mixer before its memory goes away.
    ~SecondaryBuffer() override { RemoveVoice(&voice_); }

private:
    // 8-bit samples are unsigned, with silence at 0x80; 16-bit samples are signed, with silence at
    // 0.
    static uint8_t SilenceByte(const WAVEFORMATEX& format) { return format.wBitsPerSample == 8 ? 0x80 : 0x00; }

    // With the mixer's lock held.
    void CopyToVoice(const uint8_t* from, DWORD bytes)
    {
        // The offset into data_ is reused in the voice's copy, which was made from data_ with the
        // same size, so the bytes land at the same place.
        const size_t offset = static_cast<size_t>(from - data_.data());
        std::memcpy(voice_.audible.data() + offset, from, bytes);
    }

    const DWORD flags_;
    std::vector<uint8_t> data_;  // the program's copy
    // The regions handed out by Lock and not yet unlocked.
    std::vector<LockRecord> locks_;
    Voice voice_;
};

}  // namespace

DWORD PrimaryBufferBytes(const WAVEFORMATEX& format)
{
    // 100 ms of the output format. For example, 44100 Hz with 4-byte frames gives 4410 * 4 = 17640
    // bytes; below 10 Hz one frame is used.
    DWORD frames = format.nSamplesPerSec / 10;
    if (frames == 0) frames = 1;
    return frames * format.nBlockAlign;
}

HRESULT CreatePrimaryBuffer(const std::shared_ptr<DeviceShared>& device, DWORD flags, IDirectSoundBuffer** out)
{
    *out = new PrimaryBuffer(device, flags);
    return DS_OK;
}

HRESULT CreateSecondaryBuffer(const DSBUFFERDESC& desc, IDirectSoundBuffer** out)
{
    DWORD flags = desc.dwFlags;
    // With no location asked for, the buffer is marked as software.
    if ((flags & (DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE)) == 0) flags |= DSBCAPS_LOCSOFTWARE;
    const DWORD align = desc.lpwfxFormat->nBlockAlign;
    // Rounded down to whole frames: for example, 1001 bytes with 4-byte frames becomes 1000.
    const DWORD bytes = desc.dwBufferBytes / align * align;
    *out = new SecondaryBuffer(desc, flags, bytes);
    return DS_OK;
}

}  // namespace sound
}  // namespace qzp
