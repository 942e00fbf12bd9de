// Showing finished pictures in a window's client area. The rendering device's swap chain and
// the device-independent bitmap copies (Gdi/QzpDib.h) both end here; the back-end shows the
// result.
#pragma once

#include <cstdint>

#include "../QzpTypes.h"

namespace qzp {

// Shows the part `source` of a picture (null: all of it) in the rectangle `dest` of the
// window's client area (client coordinates; null: the whole client area), scaled to fit:
// each destination pixel takes the source pixel under its centre (Window/QzpFrameScale.h).
// Pixels are 0x00RRGGBB, rows top-down, `pitchBytes` apart. What lies outside `dest` keeps
// what was shown there before (black at first). Destination pixels beyond the client area,
// or whose source pixel lies beyond the picture, are left alone.
// FALSE for a window that is not alive or has no client area, no pixels, a pitch shorter
// than a row, an empty rectangle, or a placement that leaves nothing to show.
BOOL PresentToWindow(HWND hwnd, const uint32_t* pixels, int width, int height, int pitchBytes,
                     const RECT* source, const RECT* dest);

}  // namespace qzp
