// What the sound device says about itself: the capability record GetCaps fills, and the
// description the device list gives. Tests replace it through the control surface to see
// how the program answers other devices.
#pragma once

#include "QzpDirectSound.h"

namespace qzp {
namespace sound {

struct DeviceDescription {
    DWORD flags;          // DSCAPS_ bits
    DWORD minRate;        // secondary sample rates, frames per second
    DWORD maxRate;
    DWORD totalHwMemBytes;
    DWORD freeHwMemBytes;
};

// The software mixer: every primary and secondary format, 100-200000 Hz, no memory of its
// own on a sound card.
DeviceDescription DefaultDeviceDescription();
DeviceDescription CurrentDeviceDescription();
void SetDeviceDescription(const DeviceDescription& description);
void ResetDeviceDescription();

// A device opened on the default output at DSSCL_PRIORITY, for a DirectMusic performance
// that owns its DirectSound device; DSERR_NODRIVER without an audio output.
HRESULT OpenDeviceForPerformance(IDirectSound** out);

}  // namespace sound
}  // namespace qzp
