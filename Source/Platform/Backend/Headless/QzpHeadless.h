// The headless desktop's own records, which the control surface shows to tests: fills of
// the client area, presented frames, and the desktop's colour depth.
#pragma once

#include <cstdint>
#include <vector>

#include "../../QzpTypes.h"
#include "../QzpBackend.h"

namespace qzp {
namespace headless {

struct Fills {
    int count;
    uint32_t lastColor;  // 0x00RRGGBB
    RECT lastRect;       // client coordinates
};
Fills FillsOf(HWND hwnd);

// A presented frame: its number (1 for the first frame of the process), the window it was
// presented to, and its pixels, 0x00RRGGBB, rows top-down without padding.
struct Frame {
    long number;
    HWND hwnd;
    int width, height;
    std::vector<uint32_t> pixels;
};
// The last frame presented (number 0 and no pixels before the first).
Frame LastFrame();
// Keep the last `count` frames from now on (0 or less: none; the last frame is always
// kept). Frames kept so far beyond the new count are dropped, oldest first.
void KeepFrames(int count);
// The kept frames, oldest first.
std::vector<Frame> KeptFrames();

// The desktop's colour depth in bits per pixel (0 or less: back to 32).
void SetColorDepth(int bitsPerPixel);

// The display's modes (an empty list: back to the desktop's own list). The own list is the
// desktop mode and 1280x1024, 1280x720, 1024x768, 800x600, 640x480 and 320x240, each at
// 32 and 16 bits and 60 Hz. A mode switched to stays in force.
void SetDisplayModes(const std::vector<DisplayMode>& modes);

}  // namespace headless
}  // namespace qzp
