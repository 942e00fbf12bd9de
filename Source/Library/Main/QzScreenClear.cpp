// Clearing the draw target to the background colour, whole or inside a rectangle.
#include "QzDrawState.h"
#include "QzGraph.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzScreen.h"

namespace {

// The background colour in the software screen image's own pixel values.
uint32_t SoftwareClearValue(const MEMIMG& image)
{
    // Body type 0 is packed as 5-6-5 from the top bits of each channel. Example: white (255, 255,
    // 255) gives 31<<11 | 63<<5 | 31 = 0xFFFF. Any other type takes the 0x00RRGGBB value.
    if (image.body != nullptr && image.body->type == 0) {
        return static_cast<uint32_t>((g_screen.clearRed >> 3) << 11 | (g_screen.clearGreen >> 2) << 5 |
                                     (g_screen.clearBlue >> 3));
    }
    return ClearColorValue();
}

}  // namespace

int ClearDrawTarget(const int* rect)
{
    // A rectangle with a negative left or top clears the whole target instead.
    if (rect != nullptr && (rect[0] < 0 || rect[1] < 0)) rect = nullptr;
    if (g_draw.graphicsStarted == 0) return 0;

    // Software mode fills the current software target image; there is no Direct3D work.
    if (g_device.hardwareActive == 0) {
        MEMIMG* target = CurrentSoftwareTarget();
        if (target == nullptr) return 0;
        ImageRect area{0, 0, 0, 0};
        if (rect != nullptr) area = ImageRect{rect[0], rect[1], rect[2], rect[3]};
        FillMemImg(target, rect != nullptr ? &area : nullptr, SoftwareClearValue(*target));
        return 0;
    }

    qzp::IDirect3DDevice9* device = g_device.device;
    if (device == nullptr) return 0;
    // Batched draws are sent first so that they land before the clear and are not drawn after it.
    FlushDrawBatch();
    EndSceneIfOpen();
    int width = 0, height = 0;
    ScreenPixelSize(&width, &height);
    // A drawable target uses its own size; the screen target keeps the screen size.
    if (g_draw.target[0] >= 0) GetDrawTargetSize(g_draw.target[0], &width, &height);
    const qzp::D3DVIEWPORT9 whole{0, 0, static_cast<qzp::DWORD>(width), static_cast<qzp::DWORD>(height), 0.0f, 1.0f};
    // Clear only reaches inside the viewport, so the viewport is widened to the whole target
    // first.
    device->SetViewport(&whole);
    qzp::D3DRECT area{0, 0, 0, 0};
    if (rect != nullptr) area = qzp::D3DRECT{rect[0], rect[1], rect[2], rect[3]};
    // A count of 0 with no rectangles clears the whole viewport.
    const qzp::DWORD count = rect != nullptr ? 1u : 0u;
    const qzp::D3DRECT* rects = rect != nullptr ? &area : nullptr;
    device->Clear(count, rects, qzp::D3DCLEAR_TARGET, ClearColorValue(), 1.0f, 0);
    // Depth is cleared to 1.0 only for the screen target (index below 0) and only when a depth
    // surface exists.
    if (g_draw.target[0] < 0 && g_device.depthSurface != nullptr) device->Clear(count, rects, qzp::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    // The draw area viewport is restored. area holds left, top, right and bottom, so width is
    // right - left. With an empty area the whole-target viewport stays.
    if (g_draw.areaEmpty == 0) {
        const qzp::D3DVIEWPORT9 drawArea{static_cast<qzp::DWORD>(g_draw.area[0]), static_cast<qzp::DWORD>(g_draw.area[1]),
                                         static_cast<qzp::DWORD>(g_draw.area[2] - g_draw.area[0]),
                                         static_cast<qzp::DWORD>(g_draw.area[3] - g_draw.area[1]), 0.0f, 1.0f};
        device->SetViewport(&drawArea);
    }
    return 0;
}
