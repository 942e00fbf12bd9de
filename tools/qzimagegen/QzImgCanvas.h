// A small floating-point canvas for drawing the game's pictures: shapes are given as signed
// distance functions (negative inside, in pixels) and painted with anti-aliased edges of a
// chosen softness. Pixels are kept with premultiplied alpha and sampled at their centres.
//
// Only plain arithmetic and sqrt are used while drawing, so the same program writes the same
// bytes whatever the optimisation level.
#pragma once

#include <functional>
#include <vector>

#include "QzLib.h"

namespace qzimg {

struct Vec2 {
    double x, y;
};

// A colour with straight (not premultiplied) alpha, every channel 0..1.
struct Color {
    double r, g, b, a;
};

Color Rgb(int r, int g, int b, double a = 1.0);
Color Mix(Color from, Color to, double t);       // t is clamped to 0..1
double Clamp01(double v);
double SmoothStep(double edge0, double edge1, double v);

using Sdf = std::function<double(Vec2)>;      // signed distance in pixels, < 0 inside
using Paint = std::function<Color(Vec2)>;     // colour at a point

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<double> pixels;                  // r, g, b, a per pixel, premultiplied
};

Canvas MakeCanvas(int width, int height);

// Paints `paint` where `sdf` is inside; the edge ramps from covered to empty over `edge`
// pixels centred on the zero line (1: a crisp anti-aliased edge, more: a soft glow).
void FillShape(Canvas* canvas, const Sdf& sdf, const Paint& paint, double edge = 1.0);
// The same with one colour.
void FillShape(Canvas* canvas, const Sdf& sdf, Color color, double edge = 1.0);
// Removes what is under the shape: covered pixels end with alpha 0 exactly.
void EraseShape(Canvas* canvas, const Sdf& sdf, double edge = 1.0);
// Draws `source` over the canvas with its top-left corner at (x, y), whole pixels.
void DrawCanvas(Canvas* canvas, const Canvas& source, int x, int y);

// Shapes.
double CircleDistance(Vec2 p, Vec2 centre, double radius);
double EllipseDistance(Vec2 p, Vec2 centre, double rx, double ry);  // close to true distance
double RoundRectDistance(Vec2 p, Vec2 centre, Vec2 halfSize, double radius);
double SegmentDistance(Vec2 p, Vec2 a, Vec2 b);  // unsigned
double PolygonDistance(Vec2 p, const std::vector<Vec2>& points);  // closed, < 0 inside

// Angles in multiples of 7.5 degrees, from a table (y grows downwards, so 90 points down).
Vec2 UnitAt(double degrees);

// The canvas as an ARGB8 base image; fully transparent pixels become (0, 0, 0, 0).
int CanvasToBaseImage(const Canvas& canvas, BASEIMAGE* image);

}  // namespace qzimg
