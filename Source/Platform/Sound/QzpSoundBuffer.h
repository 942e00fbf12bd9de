// The primary and secondary buffer objects a device makes (QzpSoundBuffer.cpp).
#pragma once

#include <atomic>
#include <memory>

#include "QzpDirectSound.h"

namespace qzp {
namespace sound {

// What a device's buffers need to know about it after it is gone: its cooperative level.
struct DeviceShared {
    std::atomic<DWORD> level{0};
};

// The output's primary buffer: its format is the output format; it cannot be locked.
HRESULT CreatePrimaryBuffer(const std::shared_ptr<DeviceShared>& device, DWORD flags, IDirectSoundBuffer** out);
// A secondary buffer of `desc` (already checked by the device); starts silent and stopped.
HRESULT CreateSecondaryBuffer(const DSBUFFERDESC& desc, IDirectSoundBuffer** out);

// Bytes of the primary buffer: a tenth of a second of output, whole frames.
DWORD PrimaryBufferBytes(const WAVEFORMATEX& format);

}  // namespace sound
}  // namespace qzp
