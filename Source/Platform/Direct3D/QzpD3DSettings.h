// What the device reports and allows, as the control surface may change it: the
// capabilities record, formats refused by the Check* and Create* calls, and device loss.
#pragma once

#include <cstdint>
#include <vector>

#include "QzpD3D9Types.h"

namespace qzp {
namespace d3d {

// The software rasteriser's own capabilities.
D3DCAPS9 DefaultCaps();
// What GetDeviceCaps answers now (the default unless the control surface replaced it).
D3DCAPS9 CapsInUse();
void SetCapsInUse(const D3DCAPS9& caps);
void ResetCaps();

// The highest multisample type CheckDeviceMultiSampleType accepts (with one quality level); 0,
// the default (and after ResetCaps), accepts none. The rasteriser still draws one sample per
// pixel into a multisample surface, so resolving one copies it.
int MultiSampleLimit();
void SetMultiSampleLimit(int type);

bool IsFormatRefused(D3DFORMAT format);
void RefuseFormat(D3DFORMAT format);
void ClearRefusedFormats();

// Devices created before the latest loss are lost: each device keeps the epoch it was made
// in and compares it with this one.
uint64_t LossEpoch();
void LoseDevices();

// The adapter's display mode: the mode the display shows now (the desktop's, or the one a
// full-screen program switched to) with its refresh rate, X8R8G8B8 at 32 bits a pixel and
// R5G6B5 at 16.
void DesktopDisplayMode(D3DDISPLAYMODE* mode);
// The display's modes at the depth of a display format (X8R8G8B8: 32 bits, R5G6B5: 16), in
// the order the display lists them.
std::vector<D3DDISPLAYMODE> DisplayModesOf(D3DFORMAT format);

}  // namespace d3d
}  // namespace qzp
