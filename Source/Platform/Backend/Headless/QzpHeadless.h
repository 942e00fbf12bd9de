// The headless desktop's own records, which the control surface shows to tests: fills of
// the client area, presented frames, and the desktop's colour depth.
#pragma once

#include <cstdint>
#include <vector>

#include "../../QzpTypes.h"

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

}  // namespace headless
}  // namespace qzp
