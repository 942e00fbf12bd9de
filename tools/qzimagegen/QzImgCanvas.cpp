// The drawing canvas: coverage from signed distances, premultiplied compositing, and the
// conversion to the engine's ARGB8 base image.
#include "QzImgCanvas.h"

#include <cmath>
#include <cstdlib>

namespace qzimg {

namespace {

// cos(k * 7.5 degrees) for k = 0..12, written out so no library trigonometry is involved.
const double kCosTable[13] = {1.0,
                              0.99144486137381038,
                              0.96592582628906831,
                              0.92387953251128674,
                              0.86602540378443871,
                              0.79335334029123517,
                              0.70710678118654757,
                              0.60876142900872066,
                              0.5,
                              0.38268343236508984,
                              0.25881904510252074,
                              0.13052619222005171,
                              0.0};

// Coverage falls linearly across a band `edge` pixels wide centred on the zero line. With edge 1,
// distance -0.5 gives 1, 0 gives 0.5 and 0.5 gives 0; with edge 4 the ramp runs from -2 to 2.
double Coverage(double distance, double edge) { return Clamp01(0.5 - distance / edge); }

// Clamps, then rounds to the nearest byte: 0.5 becomes 127.5 + 0.5, truncated to 128.
int ToByte(double v) { return static_cast<int>(Clamp01(v) * 255.0 + 0.5); }

}  // namespace

// The channels are given as 0..255 and divided down; alpha is passed through as a 0..1 fraction.
Color Rgb(int r, int g, int b, double a) { return Color{r / 255.0, g / 255.0, b / 255.0, a}; }

double Clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Interpolates all four straight channels linearly, alpha included, so mixing with a see-through
// stop also fades the result.
Color Mix(Color from, Color to, double t)
{
    t = Clamp01(t);
    return Color{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
                 from.a + (to.a - from.a) * t};
}

// Hermite ease between the edges: 0 at or below edge0, 1 at or above edge1, and 0.5 halfway.
double SmoothStep(double edge0, double edge1, double v)
{
    const double t = Clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// Every channel starts at 0, so a new canvas is fully transparent with premultiplied black.
Canvas MakeCanvas(int width, int height)
{
    Canvas c;
    c.width = width;
    c.height = height;
    c.pixels.assign(static_cast<size_t>(width) * height * 4, 0.0);
    return c;
}

// Source-over compositing in premultiplied form. The paint's straight colour is multiplied by its
// alpha times the coverage before blending. Pixels with no coverage are skipped, so `paint` is
// only called where the shape reaches. For example, a = 0.5 over an opaque pixel keeps alpha at
// 0.5 + 1 * 0.5 = 1.
void FillShape(Canvas* canvas, const Sdf& sdf, const Paint& paint, double edge)
{
    for (int y = 0; y < canvas->height; ++y) {
        for (int x = 0; x < canvas->width; ++x) {
            const Vec2 p{x + 0.5, y + 0.5};
            const double cover = Coverage(sdf(p), edge);
            if (cover <= 0.0) continue;
            const Color c = paint(p);
            const double a = Clamp01(c.a) * cover;
            double* px = &canvas->pixels[(static_cast<size_t>(y) * canvas->width + x) * 4];
            px[0] = c.r * a + px[0] * (1.0 - a);
            px[1] = c.g * a + px[1] * (1.0 - a);
            px[2] = c.b * a + px[2] * (1.0 - a);
            px[3] = a + px[3] * (1.0 - a);
        }
    }
}

void FillShape(Canvas* canvas, const Sdf& sdf, Color color, double edge)
{
    // Wraps the one colour in a paint that ignores the point.
    FillShape(canvas, sdf, [color](Vec2) { return color; }, edge);
}

// Scales all four channels by the same factor, so the stored colour stays premultiplied by the
// shrinking alpha. Full coverage multiplies by exactly 0.
void EraseShape(Canvas* canvas, const Sdf& sdf, double edge)
{
    for (int y = 0; y < canvas->height; ++y) {
        for (int x = 0; x < canvas->width; ++x) {
            const double keep = 1.0 - Coverage(sdf(Vec2{x + 0.5, y + 0.5}), edge);
            double* px = &canvas->pixels[(static_cast<size_t>(y) * canvas->width + x) * 4];
            for (int i = 0; i < 4; ++i) px[i] *= keep;
        }
    }
}

// The source is already premultiplied, so its channels are added without being multiplied by alpha
// again. Rows and columns falling outside the canvas are clipped one pixel at a time.
void DrawCanvas(Canvas* canvas, const Canvas& source, int x0, int y0)
{
    for (int y = 0; y < source.height; ++y) {
        const int ty = y0 + y;
        if (ty < 0 || ty >= canvas->height) continue;
        for (int x = 0; x < source.width; ++x) {
            const int tx = x0 + x;
            if (tx < 0 || tx >= canvas->width) continue;
            const double* s = &source.pixels[(static_cast<size_t>(y) * source.width + x) * 4];
            double* d = &canvas->pixels[(static_cast<size_t>(ty) * canvas->width + tx) * 4];
            for (int i = 0; i < 4; ++i) d[i] = s[i] + d[i] * (1.0 - s[3]);
        }
    }
}

double CircleDistance(Vec2 p, Vec2 centre, double radius)
{
    const double dx = p.x - centre.x;
    const double dy = p.y - centre.y;
    return std::sqrt(dx * dx + dy * dy) - radius;
}

// The implicit function divided by its gradient's length: exact on circles and close enough
// near the edge of any ellipse, which is all an anti-aliased edge needs.
double EllipseDistance(Vec2 p, Vec2 centre, double rx, double ry)
{
    const double u = (p.x - centre.x) / rx;
    const double v = (p.y - centre.y) / ry;
    const double f = std::sqrt(u * u + v * v);
    // At the centre the gradient has no direction, so the distance is taken as minus the smaller
    // radius.
    if (f == 0.0) return -(rx < ry ? rx : ry);
    const double gx = u / (f * rx);
    const double gy = v / (f * ry);
    return (f - 1.0) / std::sqrt(gx * gx + gy * gy);
}

// A box shrunk by `radius`, measured, then grown back with rounded corners. For the bar's body
// (centre, halfSize (35, 7), radius 5), the centre point gives qx = -30 and qy = -2, hence -2 - 5
// = -7, the distance to the nearer long edge.
double RoundRectDistance(Vec2 p, Vec2 centre, Vec2 halfSize, double radius)
{
    const double qx = std::fabs(p.x - centre.x) - (halfSize.x - radius);
    const double qy = std::fabs(p.y - centre.y) - (halfSize.y - radius);
    const double ox = qx > 0.0 ? qx : 0.0;
    const double oy = qy > 0.0 ? qy : 0.0;
    const double inside = qx > qy ? qx : qy;
    return std::sqrt(ox * ox + oy * oy) + (inside < 0.0 ? inside : 0.0) - radius;
}

double SegmentDistance(Vec2 p, Vec2 a, Vec2 b)
{
    const double bx = b.x - a.x;
    const double by = b.y - a.y;
    const double px = p.x - a.x;
    const double py = p.y - a.y;
    const double len2 = bx * bx + by * by;
    // A zero-length segment gives t = 0, so the result is the distance to `a`; this is how the
    // font's dots are drawn.
    const double t = len2 > 0.0 ? Clamp01((px * bx + py * by) / len2) : 0.0;
    const double dx = px - bx * t;
    const double dy = py - by * t;
    return std::sqrt(dx * dx + dy * dy);
}

// The magnitude is the nearest distance to any edge; the sign comes from the even-odd crossing
// rule. j starts at the last vertex, so the closing edge from last to first is included.
double PolygonDistance(Vec2 p, const std::vector<Vec2>& points)
{
    double best = 1e30;
    bool inside = false;
    const size_t n = points.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Vec2 a = points[j];
        const Vec2 b = points[i];
        const double d = SegmentDistance(p, a, b);
        if (d < best) best = d;
        // Toggles when the edge straddles the horizontal line through p and meets it to the right
        // of p.
        if ((b.y > p.y) != (a.y > p.y) && p.x < (a.x - b.x) * (p.y - b.y) / (a.y - b.y) + b.x) inside = !inside;
    }
    return inside ? -best : best;
}

Vec2 UnitAt(double degrees)
{
    // Reduce to 0..360 and to a table index; angles off the 7.5-degree grid are a mistake in
    // the drawing code, so they are rounded to the nearest entry.
    long step = std::lround(degrees / 7.5) % 48;
    // C++ `%` keeps the sign of a negative dividend, so a negative step is moved into 0..47 here.
    // For example, -90 degrees gives -12, then 36, which is quadrant 3, k 0: (0, -1), pointing up.
    if (step < 0) step += 48;
    const long quadrant = step / 12;
    const long k = step % 12;
    const double c = kCosTable[k];
    // sin(k * 7.5) equals cos((12 - k) * 7.5), so one table serves both.
    const double s = kCosTable[12 - k];
    switch (quadrant) {
    // Each quadrant rotates the first by a further 90 degrees. For example, 97.5 gives step 13,
    // quadrant 1, k 1: (-sin 7.5, cos 7.5), which is (cos 97.5, sin 97.5).
    case 0: return Vec2{c, s};
    case 1: return Vec2{-s, c};
    case 2: return Vec2{-c, -s};
    default: return Vec2{s, -c};
    }
}

// Un-premultiplies by dividing by the float alpha, after rounding alpha to a byte. A pixel whose
// alpha rounds to 0 keeps colour 0, which also avoids dividing by zero. For example, (0.25, 0, 0,
// 0.5) gives r 128, a 128. If a pixel write fails, the image is freed here before returning -1.
int CanvasToBaseImage(const Canvas& canvas, BASEIMAGE* image)
{
    if (CreateBaseImageArgb8(canvas.width, canvas.height, image) != 0) return -1;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const double* px = &canvas.pixels[(static_cast<size_t>(y) * canvas.width + x) * 4];
            const int a = ToByte(px[3]);
            int r = 0, g = 0, b = 0;
            if (a > 0) {
                r = ToByte(px[0] / px[3]);
                g = ToByte(px[1] / px[3]);
                b = ToByte(px[2] / px[3]);
            }
            if (SetBaseImagePixel(image, x, y, r, g, b, a) != 0) {
                FreeBaseImage(image);
                return -1;
            }
        }
    }
    return 0;
}

}  // namespace qzimg
