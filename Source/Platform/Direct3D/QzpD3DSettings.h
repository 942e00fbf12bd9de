// What the device reports and allows, as the control surface may change it: the
// capabilities record, formats refused by the Check* and Create* calls, and device loss.
#pragma once

#include <cstdint>

#include "QzpD3D9Types.h"

namespace qzp {
namespace d3d {

// The software rasteriser's own capabilities.
D3DCAPS9 DefaultCaps();
// What GetDeviceCaps answers now (the default unless the control surface replaced it).
D3DCAPS9 CapsInUse();
void SetCapsInUse(const D3DCAPS9& caps);
void ResetCaps();

bool IsFormatRefused(D3DFORMAT format);
void RefuseFormat(D3DFORMAT format);
void ClearRefusedFormats();

// Devices created before the latest loss are lost: each device keeps the epoch it was made
// in and compares it with this one.
uint64_t LossEpoch();
void LoseDevices();

// The adapter's display mode: the back-end's desktop size, X8R8G8B8 on a 32-bit desktop and
// R5G6B5 on a 16-bit one.
void DesktopDisplayMode(D3DDISPLAYMODE* mode);

}  // namespace d3d
}  // namespace qzp
