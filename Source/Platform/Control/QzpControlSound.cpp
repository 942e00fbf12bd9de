// The control surface's part of the sound area: the device's description, and the output
// as the mixer sees it, with a hold that lets a test pull the mix itself.
#include "../Sound/QzpSoundDevice.h"
#include "../Sound/QzpSoundMixer.h"
#include "QzpControl.h"

namespace qzp {
namespace control {

void SetSoundDeviceCaps(const SoundDeviceCaps& caps)
{
    sound::SetDeviceDescription({caps.flags, caps.minRate, caps.maxRate, caps.totalHwMemBytes, caps.freeHwMemBytes});
}

SoundDeviceCaps SoundDeviceCapsInUse()
{
    const sound::DeviceDescription d = sound::CurrentDeviceDescription();
    return SoundDeviceCaps{d.flags, d.minRate, d.maxRate, d.totalHwMemBytes, d.freeHwMemBytes};
}

void ResetSoundDevice() { sound::ResetDeviceDescription(); }

SoundOutputState SoundOutput()
{
    const sound::OutputSnapshot s = sound::SnapshotOutput();
    return SoundOutputState{s.open,
                            s.users,
                            static_cast<int>(s.format.nSamplesPerSec),
                            s.format.nChannels,
                            s.format.wBitsPerSample,
                            s.bytesToHost,
                            s.playingVoices,
                            s.voices};
}

void HoldSoundOutput(bool held) { sound::HoldOutput(held); }

std::vector<uint8_t> PullSoundOutput(size_t bytes) { return sound::PullOutput(bytes); }

}  // namespace control
}  // namespace qzp
