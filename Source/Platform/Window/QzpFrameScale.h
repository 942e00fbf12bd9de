// Scaling a part of a picture into a rectangle of a frame, the way pictures are shown in a
// client area: each frame pixel inside the rectangle takes the picture pixel under its
// centre. Shared by the portable composition (QzpPresent.cpp) and back-ends that write
// straight into what the host shows.
#pragma once

#include <cstdint>

#include "../QzpTypes.h"

namespace qzp {

// A 32-bit picture: pixels 0x00RRGGBB (the top byte is carried along), rows top-down,
// `pitchBytes` apart.
struct PictureView {
    const uint32_t* pixels;
    int width, height, pitchBytes;
};

// A 32-bit frame being written, same layout.
struct FrameView {
    uint32_t* pixels;
    int width, height, pitchBytes;
};

// Writes the part `source` of the picture into `dest` of the frame (frame coordinates).
// Frame pixel (x, y) of `dest` takes picture pixel
//   (source.left + (2(x - dest.left) + 1) * sourceWidth / (2 * destWidth), likewise for y),
// the pixel under its centre. Only frame pixels inside the frame whose picture pixel lies
// inside the picture are written; everything else keeps its value. Returns the rectangle
// written (empty: nothing). Both rectangles must be non-empty.
RECT ScalePictureInto(const FrameView& frame, const PictureView& picture, const RECT& source, const RECT& dest);

}  // namespace qzp
