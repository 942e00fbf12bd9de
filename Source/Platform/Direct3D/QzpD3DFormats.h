// Pixel formats of the software device: which formats it keeps, their sizes, and the
// conversion of one pixel to and from 0xAARRGGBB.
//
// Conversions are exact and documented, so tests can work pixels out by hand:
//   - widening an n-bit channel to 8 bits replicates its bits (5 bits: v << 3 | v >> 2,
//     6 bits: v << 2 | v >> 4, 4 bits: v * 17, 1 bit: 0 or 255);
//   - narrowing 8 bits to n bits keeps the top n bits (v >> (8 - n));
//   - formats without alpha read as alpha 255 and ignore the alpha written; X8R8G8B8 keeps
//     0 in its unused byte, so a picture in it is already 0x00RRGGBB.
// DXT1-5 are kept as 4x4 blocks (8 bytes for DXT1, 16 for the others) and have no per-pixel
// conversion here; the textured path decodes them when it samples.
#pragma once

#include <cstdint>

#include "QzpD3D9Types.h"

namespace qzp {
namespace d3d {

struct FormatInfo {
    int bytesPerPixel;   // 0 for block formats
    int blockBytes;      // bytes per 4x4 block, 0 for pixel formats
    bool depth;          // a depth format (kept as floats, not lockable)
    bool alpha;          // has an alpha channel
    bool renderTarget;   // may be a render target
    bool texture;        // may be a texture or offscreen surface
};

// False for a format the device does not keep.
bool DescribeFormat(D3DFORMAT format, FormatInfo* info);

// Bytes of one row of `width` pixels (for block formats: one row of blocks).
int RowBytes(D3DFORMAT format, int width);
// Rows of storage for `height` pixels (block formats: rows of blocks).
int StorageRows(D3DFORMAT format, int height);

// One pixel of a colour format (not block, not depth) to and from 0xAARRGGBB.
uint32_t ReadArgb(D3DFORMAT format, const uint8_t* pixel);
void WriteArgb(D3DFORMAT format, uint8_t* pixel, uint32_t argb);

}  // namespace d3d
}  // namespace qzp
