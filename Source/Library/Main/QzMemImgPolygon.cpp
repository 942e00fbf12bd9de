// Software image surfaces: convex polygons and triangles, flat-coloured or textured from a
// source view, with every blend mode, the brightness, the transparency and the blend image
// of the image draws.
//
// Rasterising (the rules are listed with MemImgVertex in QzMemImg.h): positions are snapped
// to fixed point with 8 fraction bits, and each triangle is walked over the part of its
// bounding box inside the clip rectangle with three integer edge functions evaluated at the
// pixel centres. For an edge a -> b of a triangle wound so that its inside is positive,
//     E(p) = (b.x - a.x) (p.y - a.y) - (b.y - a.y) (p.x - a.x)
// a centre with E = 0 lies on the edge and counts only for a top edge (b.y = a.y, b.x > a.x)
// or a left edge (b.y < a.y): the top-left rule, exact because the arithmetic is integer.
// Positions are limited to +-2^21 pixels so that every product fits 64 bits.
//
// Texturing: the weights of the three vertices at a centre are E0 / A, E1 / A, E2 / A (A the
// sum, twice the area), so u = (u0 E0 + u1 E1 + u2 E2) / A, likewise v; the texel is
// (floor(u), floor(v)) clamped to the source. Transparent texels (colour key, alpha 0) are
// skipped and partial alpha blends with the texel's own, as in the stretched and rotated
// draws; the run table is not used because texels are sampled one by one.
#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "QzMemImg.h"
#include "QzMemImgDrawCommon.h"

using namespace memimg;

namespace {

constexpr int kSubBits = 8;
constexpr long long kSub = 1LL << kSubBits;
constexpr double kPositionLimit = 2097152.0;   // 2^21 pixels

struct TriangleDraw {
    MEMIMG* dst;
    const MEMIMG* src;         // null: flat colour
    ImageRect clip;
    long long x[3], y[3];      // snapped positions, 1/256 pixel
    double u[3], v[3];
    bool transparent;
    const MEMIMG* blend;
};

long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
long long CeilDiv(long long a, long long b) { return -FloorDiv(-a, b); }

bool IsTopLeft(long long dx, long long dy) { return dy < 0 || (dy == 0 && dx > 0); }

template <class Op, class S, class D>
struct TriangleRows {
    static void Run(const TriangleDraw& t, const DrawContext& c) { t.transparent ? Rows<true>(t, c) : Rows<false>(t, c); }

    template <bool Transparent>
    static void Rows(const TriangleDraw& t, const DrawContext& c)
    {
        long long x0 = t.x[0], y0 = t.y[0], x1 = t.x[1], y1 = t.y[1], x2 = t.x[2], y2 = t.y[2];
        double u0 = t.u[0], v0 = t.v[0], u1 = t.u[1], v1 = t.v[1], u2 = t.u[2], v2 = t.v[2];
        long long area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
        if (area == 0) return;
        if (area < 0) {
            // Wind the other way round so that the inside is positive.
            std::swap(x1, x2); std::swap(y1, y2); std::swap(u1, u2); std::swap(v1, v2);
            area = -area;
        }
        // Pixels whose centres can be inside: the bounding box in whole pixels, clipped.
        long long left = CeilDiv(std::min(x0, std::min(x1, x2)), kSub);
        long long right = FloorDiv(std::max(x0, std::max(x1, x2)), kSub) + 1;
        long long top = CeilDiv(std::min(y0, std::min(y1, y2)), kSub);
        long long bottom = FloorDiv(std::max(y0, std::max(y1, y2)), kSub) + 1;
        if (left < t.clip.left) left = t.clip.left;
        if (top < t.clip.top) top = t.clip.top;
        if (right > t.clip.right) right = t.clip.right;
        if (bottom > t.clip.bottom) bottom = t.clip.bottom;
        if (left >= right || top >= bottom) return;

        // Edge k is opposite vertex k; Ek is vertex k's weight.
        const long long ax[3] = {x1, x2, x0}, ay[3] = {y1, y2, y0};
        const long long bx[3] = {x2, x0, x1}, by[3] = {y2, y0, y1};
        long long rowE[3], stepX[3], stepY[3], bias[3];
        const long long px = left * kSub, py = top * kSub;
        for (int k = 0; k < 3; ++k) {
            const long long dx = bx[k] - ax[k], dy = by[k] - ay[k];
            rowE[k] = dx * (py - ay[k]) - dy * (px - ax[k]);
            stepX[k] = -dy * kSub;
            stepY[k] = dx * kSub;
            bias[k] = IsTopLeft(dx, dy) ? 0 : -1;
        }

        const MemImgBody* sb = t.src != nullptr ? t.src->body : nullptr;
        const int sBytes = sb != nullptr ? MemImgBytesPerPixel(sb->type, sb->paletteFlag, sb->alphaFlag) : 0;
        const int pitch = t.dst->body->pitch;
        const double invArea = 1.0 / static_cast<double>(area);
        for (long long y = top; y < bottom; ++y) {
            long long e[3] = {rowE[0], rowE[1], rowE[2]};
            unsigned char* row = t.dst->pixels + static_cast<ptrdiff_t>(y) * pitch;
            long long runStart = -1;   // flat colour: the covered run being gathered
            for (long long x = left; x <= right; ++x) {
                const bool inside = x < right && e[0] + bias[0] >= 0 && e[1] + bias[1] >= 0 && e[2] + bias[2] >= 0;
                if constexpr (std::is_same_v<S, SrcSolid>) {
                    if (inside && runStart < 0) runStart = x;
                    if (!inside && runStart >= 0) {
                        BlendSpan<Op, S, D, false>(row + static_cast<ptrdiff_t>(runStart) * D::kBytes, nullptr,
                                                   static_cast<int>(x - runStart), c);
                        runStart = -1;
                    }
                } else if (inside) {
                    const double w0 = static_cast<double>(e[0]), w1 = static_cast<double>(e[1]), w2 = static_cast<double>(e[2]);
                    const double u = (u0 * w0 + u1 * w1 + u2 * w2) * invArea;
                    const double v = (v0 * w0 + v1 * w1 + v2 * w2) * invArea;
                    // Clamped addressing (finite float inputs keep these sums finite in double).
                    const int sx = u >= 0.0 ? (u < t.src->width ? static_cast<int>(u) : t.src->width - 1) : 0;
                    const int sy = v >= 0.0 ? (v < t.src->height ? static_cast<int>(v) : t.src->height - 1) : 0;
                    const unsigned char* sp = t.src->pixels + static_cast<ptrdiff_t>(sy) * sb->pitch + static_cast<ptrdiff_t>(sx) * sBytes;
                    DrawSampled<Op, S, D, Transparent>(row + static_cast<ptrdiff_t>(x) * D::kBytes, sp, BlendPixelAt(t.blend, sx, sy),
                                                       sb, sBytes, c);
                }
                for (int k = 0; k < 3; ++k) e[k] += stepX[k];
            }
            for (int k = 0; k < 3; ++k) rowE[k] += stepY[k];
        }
    }
};

bool PositionOk(float p) { return std::isfinite(p) && std::fabs(static_cast<double>(p)) <= kPositionLimit; }

}  // namespace

int DrawMemImgPolygon(MEMIMG* destination, const MEMIMG* source, const MemImgVertex* vertices, int count,
                      const MemImgPolygonOptions* options)
{
    const MemImgPolygonOptions none = {0, 0, nullptr};
    if (options == nullptr) options = &none;
    if (vertices == nullptr || count < 3) return -1;
    if (IsValidMemImg(destination) == 0 || IsMemImgSystemReady() == 0) return -1;
    if (source != nullptr && IsValidMemImg(source) == 0) return -1;
    if (source == nullptr && options->blendImage != nullptr) return -1;   // nothing to lay it over
    for (int i = 0; i < count; ++i) {
        const MemImgVertex& p = vertices[i];
        if (!PositionOk(p.x) || !PositionOk(p.y)) return -1;
        if (source != nullptr && (!std::isfinite(p.u) || !std::isfinite(p.v))) return -1;
    }
    DstKind dk;
    SrcKind sk;
    if (!PairKinds(destination->body, source != nullptr ? source->body : nullptr, &dk, &sk)) return -1;
    DrawContext c = MakeContext(source);
    if (source == nullptr) SplitColor(destination->body, options->color, &c);
    if (!UseBlendImage(options->blendImage, source, destination->body, &c)) return -1;

    TriangleDraw t;
    t.dst = destination;
    t.src = source;
    t.clip = DrawClip(destination);
    t.transparent = options->transFlag != 0;
    t.blend = options->blendImage;
    if (t.clip.left >= t.clip.right || t.clip.top >= t.clip.bottom) return 0;
    const OpKind op = CurrentOp();
    auto take = [&](int slot, const MemImgVertex& p) {
        t.x[slot] = std::llround(static_cast<double>(p.x) * kSub);
        t.y[slot] = std::llround(static_cast<double>(p.y) * kSub);
        t.u[slot] = p.u;
        t.v[slot] = p.v;
    };
    take(0, vertices[0]);
    for (int i = 1; i + 1 < count; ++i) {
        take(1, vertices[i]);
        take(2, vertices[i + 1]);
        RunDraw<TriangleRows>(op, sk, dk, t, c);
    }
    return 0;
}
