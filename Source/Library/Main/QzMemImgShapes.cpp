// Software image surfaces: circles, ovals, and lists of points and lines, drawn with the
// primitives' blending (each pixel is blended exactly once, so translucent shapes have no
// darker seams).
//
// A pixel (x, y) belongs to the oval of centre (cx, cy) and radii (rx, ry) when
//     (x - cx)^2 * ry^2 + (y - cy)^2 * rx^2 <= rx^2 * ry^2
// (a radius of 0 gives a line of pixels, both 0 one pixel). The outline is the set of the
// oval's pixels that have a 4-neighbour outside it.
#include <cmath>

#include "QzMemImg.h"

namespace {

// Half width of the oval's row dy: the largest x with x^2 ry^2 <= rx^2 (ry^2 - dy^2), or -1
// when the row is outside.
long long HalfWidth(long long rx, long long ry, long long dy)
{
    if (dy < -ry || dy > ry) return -1;
    if (ry == 0) return rx;
    const long long rx2 = rx * rx, ry2 = ry * ry;
    const long long limit = rx2 * (ry2 - dy * dy);
    long long x = static_cast<long long>(std::sqrt(static_cast<double>(limit) / static_cast<double>(ry2)));
    while (x > 0 && x * x * ry2 > limit) --x;
    while ((x + 1) * (x + 1) * ry2 <= limit) ++x;
    return x;
}

int Span(MEMIMG* dst, long long x0, long long x1, long long y, uint32_t color)   // x1 inclusive
{
    const long long lo = -(1LL << 30), hi = 1LL << 30;
    if (x0 > x1 || y < lo || y > hi || x1 < lo || x0 > hi) return 0;
    const int left = static_cast<int>(x0 < lo ? lo : x0);
    const int right = static_cast<int>(x1 > hi ? hi : x1);
    const ImageRect r = {left, static_cast<int>(y), right + 1, static_cast<int>(y) + 1};
    return DrawMemImgBox(dst, &r, color, 1);
}

}  // namespace

int DrawMemImgOval(MEMIMG* destination, int cx, int cy, int rx, int ry, uint32_t color, int fillFlag)
{
    if (IsValidMemImg(destination) == 0 || rx < 0 || ry < 0 || rx > 32767 || ry > 32767) return -1;
    // Only the rows that can reach the destination are visited.
    long long first = -static_cast<long long>(ry), last = ry;
    if (first < -static_cast<long long>(cy)) first = -static_cast<long long>(cy);
    if (last > static_cast<long long>(destination->height) - 1 - cy) last = static_cast<long long>(destination->height) - 1 - cy;
    for (long long dy = first; dy <= last; ++dy) {
        const long long w = HalfWidth(rx, ry, dy);
        const long long y = cy + dy;
        if (fillFlag != 0) {
            if (Span(destination, cx - w, cx + w, y, color) != 0) return -1;
            continue;
        }
        const long long above = HalfWidth(rx, ry, dy - 1);
        const long long below = HalfWidth(rx, ry, dy + 1);
        const long long inner = above < below ? above : below;   // |x| <= inner has both neighbours inside
        // ... and the left and right neighbours too unless |x| == w.
        const long long keep = inner < w - 1 ? inner : w - 1;
        if (keep < 0) {
            if (Span(destination, cx - w, cx + w, y, color) != 0) return -1;
        } else {
            if (Span(destination, cx - w, cx - keep - 1, y, color) != 0) return -1;
            if (Span(destination, cx + keep + 1, cx + w, y, color) != 0) return -1;
        }
    }
    return 0;
}

int DrawMemImgCircle(MEMIMG* destination, int cx, int cy, int radius, uint32_t color, int fillFlag)
{
    return DrawMemImgOval(destination, cx, cy, radius, radius, color, fillFlag);
}

int DrawMemImgPointList(MEMIMG* destination, const MemImgPoint* points, int count)
{
    if (IsValidMemImg(destination) == 0 || count < 0 || (count > 0 && points == nullptr)) return -1;
    for (int i = 0; i < count; ++i)
        if (DrawMemImgPixel(destination, points[i].x, points[i].y, points[i].color) != 0) return -1;
    return 0;
}

int DrawMemImgLineList(MEMIMG* destination, const MemImgLine* lines, int count)
{
    if (IsValidMemImg(destination) == 0 || count < 0 || (count > 0 && lines == nullptr)) return -1;
    for (int i = 0; i < count; ++i) {
        const MemImgLine& l = lines[i];
        if (DrawMemImgLine(destination, l.x1, l.y1, l.x2, l.y2, l.color) != 0) return -1;
    }
    return 0;
}
