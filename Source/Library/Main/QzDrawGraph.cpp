// Drawing graphics: the rotated, plain, stretched, mirrored and partial forms. Each works
// out where the corners of every texture tile of the graphic land on the target and
// queues the quads in the vertex batch (Direct3D), or draws the same quads with the
// software image renderer (software drawing mode), so both modes share one geometry.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "QzDrawState.h"
#include "QzGraph.h"
#include "QzGraphics.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"
#include "QzScreen.h"

namespace {

// Maps a point of the graphic (in graphic pixels) to the target.
struct QuadMap {
    // screen = centre + rotate((p - half) * scale * (mirror, 1))
    double centreX, centreY;
    // The graphic point that lands on the centre; half sizes of 0 put the graphic's top-left
    // corner there.
    double halfW, halfH;
    double scaleX, scaleY;      // per axis; negative mirrors
    double cosA, sinA;
    bool exact;                 // no rotation
    // Edge snapping: 0 none, 1 fractional position, 2 odd-sized graphic near a right angle.
    int snap;
    // Four free corners instead (top-left, top-right, bottom-left, bottom-right): a point
    // of the graphic lands where its share of the width and height puts it between them.
    bool fourCorners;
    // Used only when fourCorners is set; width and height give the graphic's size for the shares.
    double cornerX[4], cornerY[4];
    double width, height;
};

// In fourCorners mode the point is interpolated between the top edge and the bottom edge, so the
// graphic's middle lands on the average of the four corners. Otherwise the offset from (halfW,
// halfH) is scaled, rotated when not exact, and moved to the centre.
void MapPoint(const QuadMap& m, double px, double py, float* x, float* y)
{
    if (m.fourCorners) {
        const double s = px / m.width, t = py / m.height;
        const double topX = m.cornerX[0] + (m.cornerX[1] - m.cornerX[0]) * s;
        const double topY = m.cornerY[0] + (m.cornerY[1] - m.cornerY[0]) * s;
        const double bottomX = m.cornerX[2] + (m.cornerX[3] - m.cornerX[2]) * s;
        const double bottomY = m.cornerY[2] + (m.cornerY[3] - m.cornerY[2]) * s;
        *x = static_cast<float>(topX + (bottomX - topX) * t);
        *y = static_cast<float>(topY + (bottomY - topY) * t);
        return;
    }
    // For DrawGraphAtF at (10, 20), with half sizes 0 and scale 1, pixel (3, 4) maps to (12.5,
    // 23.5).
    const double lx = (px - m.halfW) * m.scaleX, ly = (py - m.halfH) * m.scaleY;
    if (m.exact) {
        *x = static_cast<float>(lx + m.centreX);
        *y = static_cast<float>(ly + m.centreY);
        return;
    }
    *x = static_cast<float>(lx * m.cosA - ly * m.sinA + m.centreX);
    *y = static_cast<float>(lx * m.sinA + ly * m.cosA + m.centreY);
}

bool NearInteger(float v) { return std::fabs(v - std::round(v)) < 0.0001f; }

// Snaps the quad (corners top-left, top-right, bottom-left, bottom-right).
void SnapQuad(int snap, float* xs, float* ys)
{
    // Mode 1 shifts the quad half a pixel left only when both side edges are vertical and fall on
    // whole numbers, and half a pixel up likewise for horizontal edges. A quad lying between pixel
    // boundaries is left as it is.
    if (snap == 1) {
        const bool vertical = std::fabs(xs[0] - xs[2]) < 0.01f && std::fabs(xs[1] - xs[3]) < 0.01f;
        if (vertical && NearInteger(xs[0]) && NearInteger(xs[1])) {
            for (int i = 0; i < 4; ++i) xs[i] -= 0.5f;
        }
        const bool horizontal = std::fabs(ys[0] - ys[1]) < 0.01f && std::fabs(ys[2] - ys[3]) < 0.01f;
        if (horizontal && NearInteger(ys[0]) && NearInteger(ys[2])) {
            for (int i = 0; i < 4; ++i) ys[i] -= 0.5f;
        }
    } else if (snap == 2) {
        // Mode 2 checks whether either edge from the top-left corner is vertical or horizontal,
        // since after a quarter turn it may be either one. It then shifts every corner half a
        // pixel on that axis.
        const bool vertical = std::fabs(xs[0] - xs[1]) < 0.01f || std::fabs(xs[0] - xs[2]) < 0.01f;
        const bool horizontal = std::fabs(ys[0] - ys[1]) < 0.01f || std::fabs(ys[0] - ys[2]) < 0.01f;
        for (int i = 0; i < 4; ++i) {
            if (vertical) xs[i] -= 0.5f;
            if (horizontal) ys[i] -= 0.5f;
        }
    }
}

int GraphDrawFlags(const GraphRecord* graph, int transparent)
{
    int flags = transparent != 0 ? kDrawTransparent : 0;
    if (graph->set->kind.alpha != 0) flags |= kDrawTextureAlpha;
    if (graph->set->kind.alphaTest != 0) flags |= kDrawTextureAlphaTest;
    return flags;
}

// Queues (or, in software mode, draws) every tile of the graphic through the map.
int DrawGraphQuads(GraphRecord* graph, const QuadMap& map, int transparent)
{
    // With no hardware device active, the whole graphic is drawn as one polygon onto the current
    // software target, with its own pixel coordinates as texture coordinates; tiles are not used
    // there. This fails when there is no target or the graphic has no software image.
    if (g_device.hardwareActive == 0) {
        MEMIMG* target = CurrentSoftwareTarget();
        if (target == nullptr || graph->softImageValid == 0) return -1;
        float xs[4], ys[4];
        const double cx[4] = {0.0, static_cast<double>(graph->width), 0.0, static_cast<double>(graph->width)};
        const double cy[4] = {0.0, 0.0, static_cast<double>(graph->height), static_cast<double>(graph->height)};
        for (int i = 0; i < 4; ++i) MapPoint(map, cx[i], cy[i], &xs[i], &ys[i]);
        SnapQuad(map.snap, xs, ys);
        // The quad as the polygon top-right, bottom-right, bottom-left, top-left.
        static const int kOrder[4] = {1, 3, 2, 0};
        MemImgVertex vertices[4];
        for (int i = 0; i < 4; ++i) {
            const int k = kOrder[i];
            vertices[i] = MemImgVertex{xs[k], ys[k], static_cast<float>(cx[k]), static_cast<float>(cy[k])};
        }
        MemImgPolygonOptions options{0, transparent, nullptr};
        return DrawMemImgPolygon(target, &graph->softImage, vertices, 4, &options) == 0 ? 0 : -1;
    }
    if (g_device.device == nullptr) return -1;
    // Otherwise each texture tile becomes two triangles, (0, 1, 2) and (3, 2, 1), sharing the
    // quad's diagonal. The draw state is prepared per tile, before its six vertices are reserved,
    // because the texture is taken from each tile.
    BeginSceneIfClosed();
    const int flags = GraphDrawFlags(graph, transparent);
    DrawTile* tiles = GraphTiles(graph);
    for (int t = 0; t < graph->tileCount; ++t) {
        const DrawTile& tile = tiles[t];
        PrepareDrawState(tile.tile->texture, flags);
        float xs[4], ys[4];
        for (int i = 0; i < 4; ++i) MapPoint(map, tile.corners[i].x, tile.corners[i].y, &xs[i], &ys[i]);
        SnapQuad(map.snap, xs, ys);
        VertexTex2D* v = ReserveTexturedVertices(6);
        const uint32_t diffuse = GetDrawDiffuse();
        static const int kOrder[6] = {0, 1, 2, 3, 2, 1};
        for (int i = 0; i < 6; ++i) {
            const int k = kOrder[i];
            v[i] = VertexTex2D{xs[k], ys[k], kDepth2D, 1.0f, diffuse, tile.corners[k].u, tile.corners[k].v};
        }
        CommitVertices(6);
    }
    return 0;
}

// Fills a box of the target with white under blend mode 3 (inverting it), keeping the
// program's settings.
void InvertBox(int x1, int y1, int x2, int y2)
{
    int mode = 0, param = 0;
    GetDrawBlendMode(&mode, &param);
    const uint32_t bright = GetDrawBright();
    SetDrawBlendMode(3, 255);
    SetDrawBright(0xFFFFFFu);
    DrawFilledBox(x1, y1, x2, y2, MakeScreenColor(255, 255, 255));
    SetDrawBlendMode(mode, param);
    SetDrawBright(bright);
}

// Subtractive blending on a device without it: invert the box, add, invert again.
bool NeedsSubtractEmulation()
{
    int mode = 0;
    GetDrawBlendMode(&mode, nullptr);
    return mode == 3 && g_device.hardwareActive != 0 && g_device.nativeSubtractBlend == 0;
}

template <typename Draw>
int DrawWithSubtractEmulation(int x1, int y1, int x2, int y2, Draw draw)
{
    if (!NeedsSubtractEmulation()) return draw();
    int mode = 0, param = 0;
    GetDrawBlendMode(&mode, &param);
    // With clamped addition this yields subtraction: a target value of 200 minus 50 becomes 55,
    // then 105, then 150. A target of 30 minus 50 becomes 225, clamps at 255, and ends at 0.
    InvertBox(x1, y1, x2, y2);
    SetDrawBlendMode(5, param);
    const int result = draw();
    // Both inversions run even when the draw fails, so the box is always put back; only the draw's
    // result is returned.
    SetDrawBlendMode(mode, param);
    InvertBox(x1, y1, x2, y2);
    return result;
}

// The entry checks every graphic draw shares; the record, or null with *result set.
GraphRecord* BeginGraphDraw(int handle, int* result)
{
    *result = 0;
    // Suppressed drawing, graphics not started, or a nonzero GetDrawArea all skip the draw with
    // result 0. Only a missing record, or one with no set, gives -1.
    if (IsDrawingSuppressed() != 0 || g_draw.graphicsStarted == 0) return nullptr;
    if (GetDrawArea(nullptr, nullptr, nullptr, nullptr) != 0) return nullptr;
    GraphRecord* graph = GetGraphRecord(handle);
    if (graph == nullptr || graph->set == nullptr) {
        *result = -1;
        return nullptr;
    }
    if (GetAppActive() == 0) {
        // The record is fetched again after the wait instead of reusing the earlier pointer, and a
        // null lookup then gives -1.
        WaitWhileInactive();
        graph = GetGraphRecord(handle);
        if (graph == nullptr) *result = -1;
    }
    return graph;
}

int DrawRotatedCore(float fx, float fy, bool floatVariant, double scale, double angle, int handle, int transparent,
                    int turned)
{
    int result = 0;
    GraphRecord* graph = BeginGraphDraw(handle, &result);
    if (graph == nullptr) return result;
    if (scale == 0.0) return -1;
    const int w = graph->width, h = graph->height;
    QuadMap m{};
    m.exact = angle == 0.0;
    // Rotation values pass through float, so sine and cosine carry single precision; an angle of 0
    // uses exactly 1 and 0.
    m.cosA = m.exact ? 1.0 : static_cast<double>(static_cast<float>(std::cos(angle)));
    m.sinA = m.exact ? 0.0 : static_cast<double>(static_cast<float>(std::sin(angle)));
    m.scaleX = scale * (turned != 0 ? -1.0 : 1.0);
    m.scaleY = scale;
    m.halfW = w / 2.0;
    m.halfH = h / 2.0;
    const int x = static_cast<int>(fx), y = static_cast<int>(fy);
    // Whole-number positions, for the int form or with filter mode 0, get pixel-aligned placement.
    // Other positions are centred as given with snap 1, and the float form with a filter mode
    // keeps the plain half-pixel shift.
    if (!floatVariant || GetDrawFilterMode() == 0) {
        if (std::fabs(fx - static_cast<float>(x)) < 0.00001f && std::fabs(fy - static_cast<float>(y)) < 0.00001f) {
            const bool oddW = (w & 1) != 0, oddH = (h & 1) != 0;
            // Example at x = 10 with scale 1: a 4-wide, 3-high graphic takes centre 10 and half
            // width 1.5, covering 8.5 to 12.5. A 4-by-4 graphic takes centre 9.5 and half width 2,
            // covering 7.5 to 11.5.
            if (scale != 1.0 || (!oddW && !oddH)) {
                m.centreX = x - 0.5;
                m.centreY = y - 0.5;
            } else {
                m.centreX = x;
                m.centreY = y;
                if (!oddW) m.halfW -= 0.5;
                if (!oddH) m.halfH -= 0.5;
            }
            // Only the int form at a whole position asks for right-angle snapping, and only when
            // rotated with an odd side.
            if (!floatVariant && !m.exact && (oddW || oddH)) {
                // Near a right angle (within 4 degrees of 0, 90, 180, 270 or 360).
                const double quarter = 1.5707963267948966;
                // The angle is folded into one turn; an angle of 1.6 is about 0.029 from a quarter
                // turn, so snap 2 is set.
                const double a = std::fmod(std::fabs(angle), 4.0 * quarter);
                const double nearest = std::round(a / quarter) * quarter;
                if (std::fabs(a - nearest) < 0.0698) m.snap = 2;
            }
        } else {
            m.centreX = fx;
            m.centreY = fy;
            m.snap = 1;
        }
    } else {
        m.centreX = fx - 0.5;
        m.centreY = fy - 0.5;
    }
    // The emulation inverts a box, so it needs the screen area the turned quad covers; without
    // emulation the quads are drawn directly.
    if (!NeedsSubtractEmulation()) return DrawGraphQuads(graph, m, transparent);
    // The bounding box of the turned rectangle, widened by 5 pixels.
    double minX = 1e30, minY = 1e30, maxX = -1e30, maxY = -1e30;
    for (int i = 0; i < 4; ++i) {
        float px = 0, py = 0;
        MapPoint(m, (i & 1) != 0 ? w : 0, (i & 2) != 0 ? h : 0, &px, &py);
        minX = std::fmin(minX, px);
        maxX = std::fmax(maxX, px);
        minY = std::fmin(minY, py);
        maxY = std::fmax(maxY, py);
    }
    return DrawWithSubtractEmulation(static_cast<int>(minX - 5), static_cast<int>(minY - 5),
                                     static_cast<int>(maxX + 5), static_cast<int>(maxY + 5),
                                     [&] { return DrawGraphQuads(graph, m, transparent); });
}

// The graphic mapped onto the rectangle (x1, y1)-(x2, y2) (mirrored when reversed).
int DrawStretchedCore(float x1, float y1, float x2, float y2, int handle, int transparent)
{
    int result = 0;
    GraphRecord* graph = BeginGraphDraw(handle, &result);
    if (graph == nullptr) return result;
    // A zero-width or zero-height rectangle draws nothing and reports success.
    if (x1 == x2 || y1 == y2) return 0;
    QuadMap m{};
    m.exact = true;
    m.centreX = x1 - 0.5;
    m.centreY = y1 - 0.5;
    // With zero half sizes, graphic x maps to x1 - 0.5 + x * scaleX. A 10-wide graphic from x1 =
    // 110 to x2 = 100 has scale -1, which puts column 0 at 109.5 and the right edge at 99.5.
    m.scaleX = static_cast<double>(x2 - x1) / graph->width;
    m.scaleY = static_cast<double>(y2 - y1) / graph->height;
    const int bx1 = static_cast<int>(std::fmin(x1, x2)), by1 = static_cast<int>(std::fmin(y1, y2));
    const int bx2 = static_cast<int>(std::fmax(x1, x2)), by2 = static_cast<int>(std::fmax(y1, y2));
    return DrawWithSubtractEmulation(bx1, by1, bx2, by2, [&] { return DrawGraphQuads(graph, m, transparent); });
}

// Narrows the clip area to a rectangle for one draw, then puts the program's area back.
template <typename Draw>
int DrawClippedTo(int x1, int y1, int x2, int y2, Draw draw)
{
    // The saved area is the requested one from g_draw, not the clipped result of GetDrawArea, so
    // the program's own request is what gets set back.
    const int saved[4] = {g_draw.requestedArea[0], g_draw.requestedArea[1], g_draw.requestedArea[2],
                          g_draw.requestedArea[3]};
    int ax1 = 0, ay1 = 0, ax2 = 0, ay2 = 0;
    GetDrawArea(&ax1, &ay1, &ax2, &ay2);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const int nx1 = x1 > ax1 ? x1 : ax1, ny1 = y1 > ay1 ? y1 : ay1;
    const int nx2 = x2 < ax2 ? x2 : ax2, ny2 = y2 < ay2 ? y2 : ay2;
    // The rectangle is intersected with the current draw area; when nothing is left, the draw is
    // skipped and 0 is returned.
    if (nx1 >= nx2 || ny1 >= ny2) return 0;
    SetClipArea(nx1, ny1, nx2, ny2);
    const int result = draw();
    SetClipArea(saved[0], saved[1], saved[2], saved[3]);
    return result;
}

}  // namespace

MEMIMG* CurrentSoftwareTarget()
{
    // A nonnegative first target is a graph handle: its software image is used, or null when it
    // has none. Otherwise the screen image is used when valid.
    const int target = g_draw.target[0];
    if (target >= 0) {
        GraphRecord* graph = GetGraphRecord(target);
        if (graph != nullptr && graph->softImageValid != 0) return &graph->softImage;
        return nullptr;
    }
    return g_draw.screenImageValid != 0 ? &g_draw.screenImage : nullptr;
}

int DrawGraphRotated(int x, int y, double scale, double angle, int graph, int transparent, int turned)
{
    return DrawRotatedCore(static_cast<float>(x), static_cast<float>(y), false, scale, angle, graph, transparent,
                           turned);
}

int DrawGraphRotatedF(float x, float y, double scale, double angle, int graph, int transparent, int turned)
{
    return DrawRotatedCore(x, y, true, scale, angle, graph, transparent, turned);
}

int DrawGraphAtF(float x, float y, int handle, int transparent)
{
    int result = 0;
    GraphRecord* graph = BeginGraphDraw(handle, &result);
    if (graph == nullptr) return result;
    QuadMap m{};
    m.exact = true;
    // Half sizes stay 0, so the graphic's top-left corner sits half a pixel above and left of (x,
    // y), matching the stretched form's x1 - 0.5.
    m.centreX = x - 0.5;
    m.centreY = y - 0.5;
    m.scaleX = m.scaleY = 1.0;
    const int bx = static_cast<int>(x), by = static_cast<int>(y);
    return DrawWithSubtractEmulation(bx, by, bx + graph->width, by + graph->height,
                                     [&] { return DrawGraphQuads(graph, m, transparent); });
}

int DrawGraphAt(int x, int y, int handle, int transparent)
{
    return DrawGraphAtF(static_cast<float>(x), static_cast<float>(y), handle, transparent);
}

int DrawGraphStretched(int x1, int y1, int x2, int y2, int handle, int transparent)
{
    return DrawStretchedCore(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2),
                             static_cast<float>(y2), handle, transparent);
}

int DrawGraphStretchedF(float x1, float y1, float x2, float y2, int handle, int transparent)
{
    return DrawStretchedCore(x1, y1, x2, y2, handle, transparent);
}

int DrawGraphMirrored(int x, int y, int handle, int transparent)
{
    int width = 0, height = 0;
    if (QueryGraphSize(handle, &width, &height) != 0) return -1;
    // Passing the right edge as x1 gives a negative horizontal scale, so the graphic is flipped
    // within the same box it would fill unflipped.
    return DrawGraphStretched(x + width, y, x, y + height, handle, transparent);
}

int DrawGraphPart(int x, int y, int srcX, int srcY, int width, int height, int handle, int transparent, int turned)
{
    if (width < 1 || height < 1) return -1;
    int gw = 0, gh = 0;
    if (QueryGraphSize(handle, &gw, &gh) != 0) return -1;
    // Suppression still returns 0 here, but only after the size query has confirmed the handle.
    if (IsDrawingSuppressed() != 0) return 0;
    return DrawClippedTo(x, y, x + width, y + height, [&] {
        // The whole graphic is drawn shifted and then clipped to the part's box. When mirrored,
        // column srcX lands at x + width and column srcX + width at x, so the chosen strip fills
        // the box reversed.
        if (turned != 0) return DrawGraphMirrored(x + srcX + width - gw, y - srcY, handle, transparent);
        return DrawGraphAt(x - srcX, y - srcY, handle, transparent);
    });
}

int DrawGraphPartStretched(int x1, int y1, int x2, int y2, int srcX, int srcY, int srcWidth, int srcHeight,
                           int handle, int transparent)
{
    if (srcWidth <= 0 || srcHeight <= 0) return -1;
    int gw = 0, gh = 0;
    if (QueryGraphSize(handle, &gw, &gh) != 0) return -1;
    if (IsDrawingSuppressed() != 0) return 0;
    const double sx = static_cast<double>(x2 - x1) / srcWidth, sy = static_cast<double>(y2 - y1) / srcHeight;
    // Example: a target from 100 to 200 for a 50-wide part gives sx 2. With srcX 10, the whole
    // 64-wide graphic spans 80 to 208, and the clip keeps 100 to 200.
    const int left = x1 - static_cast<int>(srcX * sx), top = y1 - static_cast<int>(srcY * sy);
    const int right = left + static_cast<int>(gw * sx), bottom = top + static_cast<int>(gh * sy);
    return DrawClippedTo(x1, y1, x2, y2, [&] { return DrawGraphStretched(left, top, right, bottom, handle, transparent); });
}

int DrawGraphFourCorners(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int handle, int transparent)
{
    int result = 0;
    GraphRecord* graph = BeginGraphDraw(handle, &result);
    if (graph == nullptr) return result;
    QuadMap m{};
    m.fourCorners = true;
    m.width = graph->width;
    m.height = graph->height;
    // Given clockwise from the top-left; kept as top-left, top-right, bottom-left, bottom-right.
    const int xs[4] = {x1, x2, x4, x3}, ys[4] = {y1, y2, y4, y3};
    int minX = xs[0], minY = ys[0], maxX = xs[0], maxY = ys[0];
    for (int i = 0; i < 4; ++i) {
        // Each corner gets the same half-pixel shift as the other forms, and the box for subtract
        // emulation is the corners' integer bounds.
        m.cornerX[i] = xs[i] - 0.5;
        m.cornerY[i] = ys[i] - 0.5;
        minX = xs[i] < minX ? xs[i] : minX;
        maxX = xs[i] > maxX ? xs[i] : maxX;
        minY = ys[i] < minY ? ys[i] : minY;
        maxY = ys[i] > maxY ? ys[i] : maxY;
    }
    return DrawWithSubtractEmulation(minX, minY, maxX, maxY, [&] { return DrawGraphQuads(graph, m, transparent); });
}
