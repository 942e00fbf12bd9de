// The control surface of the rendering device (see QzpControlDevice.h).
#include "QzpControlDevice.h"

#include "../Direct3D/QzpD3DFormats.h"
#include "../Direct3D/QzpD3DResources.h"
#include "../Direct3D/QzpD3DSettings.h"

namespace qzp {
namespace control {

D3DCAPS9 DefaultDeviceCaps() { return d3d::DefaultCaps(); }
void SetDeviceCaps(const D3DCAPS9& caps) { d3d::SetCapsInUse(caps); }
void ResetDeviceCaps() { d3d::ResetCaps(); }
void SetMultiSampleLimit(int type) { d3d::SetMultiSampleLimit(type); }
void RefuseDeviceFormat(D3DFORMAT format) { d3d::RefuseFormat(format); }
void AllowAllDeviceFormats() { d3d::ClearRefusedFormats(); }
void LoseDevice() { d3d::LoseDevices(); }

// Reads the surface's backing store instead of locking it, one StorePixel per pixel, row by row,
// so a 4x2 surface yields 8 values.
std::vector<uint32_t> ReadSurfacePixels(IDirect3DSurface9* surface)
{
    std::vector<uint32_t> pixels;
    const d3d::SurfaceStore* store = d3d::StoreOf(surface);
    // No store, no bytes, or a pitch smaller than the width gives an empty result.
    if (store == nullptr || store->bytes.empty() || store->pitch < store->width) return pixels;
    d3d::FormatInfo info{};
    // A format described with a nonzero block size gives an empty result. A format DescribeFormat
    // does not know still goes on to be read.
    if (d3d::DescribeFormat(store->format, &info) && info.blockBytes != 0) return pixels;
    pixels.reserve(static_cast<size_t>(store->width) * store->height);
    for (int y = 0; y < store->height; ++y) {
        for (int x = 0; x < store->width; ++x) pixels.push_back(d3d::StorePixel(*store, x, y));
    }
    return pixels;
}

}  // namespace control
}  // namespace qzp
