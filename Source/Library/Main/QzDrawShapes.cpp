// Untextured 2D primitives: filled and outlined boxes, lines, pixels and circles. Positions
// are pixel corners (a box from x1 to x2 fills pixels x1 .. x2 - 1); colours are screen
// colour values, multiplied by the brightness, with the blend parameter as their alpha.
// In software drawing mode the same calls go to the software image renderer.
#include <cstdint>
#include <utility>

#include "QzDrawState.h"
#include "QzGraph.h"
#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzMemory.h"
#include "QzScreen.h"

namespace {

// 0: draw with the device; 1: draw in software; -1: nothing to draw (result 0).
int BeginShape()
{
    if (IsDrawingSuppressed() != 0 || g_draw.graphicsStarted == 0) return -1;
    if (GetDrawArea(nullptr, nullptr, nullptr, nullptr) != 0) return -1;
    if (GetAppActive() == 0) WaitWhileInactive();
    if (g_device.hardwareActive == 0) return CurrentSoftwareTarget() != nullptr ? 1 : -1;
    if (g_device.device == nullptr) return -1;
    BeginSceneIfClosed();
    PrepareDrawState(nullptr, kDrawColorFromDiffuse);
    return 0;
}

// The vertex colour of a screen colour value: each channel x brightness / 255, the diffuse alpha.
uint32_t ShapeColor(unsigned int color)
{
    int r = 0, g = 0, b = 0;
    SplitScreenColor(color, &r, &g, &b);
    const uint32_t bright = GetDrawBright(), diffuse = GetDrawDiffuse();
    const uint32_t br = (bright >> 16) & 0xFF, bg = (bright >> 8) & 0xFF, bb = bright & 0xFF;
    return (diffuse & 0xFF000000u) | (static_cast<uint32_t>(r) * br / 255) << 16 |
           (static_cast<uint32_t>(g) * bg / 255) << 8 | static_cast<uint32_t>(b) * bb / 255;
}

// Queues a filled rectangle, clipped to the draw area; x2, y2 exclusive.
void QueueRect(int x1, int y1, int x2, int y2, uint32_t diffuse)
{
    int ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0;
    GetDrawArea(&ax1, &ay1, &ax2, &ay2);
    if (x1 < ax1) x1 = ax1;
    if (y1 < ay1) y1 = ay1;
    if (x2 > ax2) x2 = ax2;
    if (y2 > ay2) y2 = ay2;
    if (x1 >= x2 || y1 >= y2) return;
    Vertex2D* v = ReserveUntexturedVertices(6, qzp::D3DPT_TRIANGLELIST);
    const float l = static_cast<float>(x1), t = static_cast<float>(y1);
    const float r = static_cast<float>(x2), b = static_cast<float>(y2);
    const float xs[6] = {l, r, l, r, l, r}, ys[6] = {t, t, b, b, b, t};
    for (int i = 0; i < 6; ++i) v[i] = Vertex2D{xs[i], ys[i], kDepth2D, 1.0f, diffuse};
    CommitVertices(6);
}

// The horizontal extent of a circle's row dy (pixels with dx^2 + dy^2 <= r^2): dx in
// [-half, half], or -1 when the row is outside.
int CircleHalfWidth(int radius, int dy)
{
    const int64_t rest = static_cast<int64_t>(radius) * radius - static_cast<int64_t>(dy) * dy;
    if (rest < 0) return -1;
    int64_t half = 0;
    while ((half + 1) * (half + 1) <= rest) ++half;
    return static_cast<int>(half);
}

}  // namespace

int DrawFilledBox(int x1, int y1, int x2, int y2, unsigned int color)
{
    return DrawBox(x1, y1, x2, y2, color, 1);
}

int DrawBox(int x1, int y1, int x2, int y2, unsigned int color, int fill)
{
    const int mode = BeginShape();
    if (mode < 0) return 0;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (x1 == x2 || y1 == y2) return 0;
    if (mode == 1) {
        const ImageRect rect{x1, y1, x2, y2};
        return DrawMemImgBox(CurrentSoftwareTarget(), &rect, color, fill) == 0 ? 0 : -1;
    }
    const uint32_t diffuse = ShapeColor(color);
    if (fill != 0 || x2 - x1 <= 2 || y2 - y1 <= 2) {
        QueueRect(x1, y1, x2, y2, diffuse);
        return 0;
    }
    QueueRect(x1, y1, x2, y1 + 1, diffuse);
    QueueRect(x1, y2 - 1, x2, y2, diffuse);
    QueueRect(x1, y1 + 1, x1 + 1, y2 - 1, diffuse);
    QueueRect(x2 - 1, y1 + 1, x2, y2 - 1, diffuse);
    return 0;
}

int DrawLine(int x1, int y1, int x2, int y2, unsigned int color)
{
    const int mode = BeginShape();
    if (mode < 0) return 0;
    if (mode == 1) return DrawMemImgLine(CurrentSoftwareTarget(), x1, y1, x2, y2, color) == 0 ? 0 : -1;
    const uint32_t diffuse = ShapeColor(color);
    Vertex2D* v = ReserveUntexturedVertices(2, qzp::D3DPT_LINELIST);
    v[0] = Vertex2D{static_cast<float>(x1), static_cast<float>(y1), kDepth2D, 1.0f, diffuse};
    v[1] = Vertex2D{static_cast<float>(x2), static_cast<float>(y2), kDepth2D, 1.0f, diffuse};
    CommitVertices(2);
    return 0;
}

int DrawPixel(int x, int y, unsigned int color)
{
    const int mode = BeginShape();
    if (mode < 0) return 0;
    if (mode == 1) return DrawMemImgPixel(CurrentSoftwareTarget(), x, y, color) == 0 ? 0 : -1;
    int ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0;
    GetDrawArea(&ax1, &ay1, &ax2, &ay2);
    if (x < ax1 || y < ay1 || x >= ax2 || y >= ay2) return 0;
    Vertex2D* v = ReserveUntexturedVertices(1, qzp::D3DPT_POINTLIST);
    v[0] = Vertex2D{static_cast<float>(x), static_cast<float>(y), kDepth2D, 1.0f, ShapeColor(color)};
    CommitVertices(1);
    return 0;
}

int DrawCircle(int x, int y, int radius, unsigned int color, int fill)
{
    if (radius < 0) return -1;
    const int mode = BeginShape();
    if (mode < 0) return 0;
    if (mode == 1) return DrawMemImgCircle(CurrentSoftwareTarget(), x, y, radius, color, fill) == 0 ? 0 : -1;
    const uint32_t diffuse = ShapeColor(color);
    // Row extents, one per row from -radius to radius.
    const int rows = radius * 2 + 1;
    auto* half = static_cast<int*>(QZ_ALLOC(sizeof(int) * static_cast<size_t>(rows + 2)));
    if (half == nullptr) return LogAdd("メモリの確保に失敗しました in G_D3D_DrawCircle\n");
    half[0] = half[rows + 1] = -1;
    for (int i = 0; i < rows; ++i) half[i + 1] = CircleHalfWidth(radius, i - radius);
    for (int i = 0; i < rows; ++i) {
        const int h = half[i + 1], py = y - radius + i;
        if (h < 0) continue;
        if (fill != 0) {
            QueueRect(x - h, py, x + h + 1, py + 1, diffuse);
            continue;
        }
        // Outline: the pixels with a 4-neighbour outside the circle.
        const int inner = half[i] < half[i + 2] ? half[i] : half[i + 2];
        const int keep = inner < h - 1 ? inner : h - 1;  // interior pixels: |dx| <= keep
        if (keep < 0) {
            QueueRect(x - h, py, x + h + 1, py + 1, diffuse);
            continue;
        }
        QueueRect(x - h, py, x - keep, py + 1, diffuse);
        QueueRect(x + keep + 1, py, x + h + 1, py + 1, diffuse);
    }
    QZ_FREE(half);
    return 0;
}
