// The stroke font. Glyphs are built from straight runs and elliptical arcs on a grid four
// units wide (a few letters are wider or narrower) and six units tall, y growing downwards.
// Arcs step by 7.5 degrees, which keeps curves smooth at the sizes the pictures use.
#include "QzImgFont.h"

#include <cmath>

namespace qzimg {

namespace {

// `width` is in grid units and sets the advance. Each stroke is one polyline; a polyline holding a
// single point is drawn as a dot.
struct Glyph {
    double width = 4.0;
    std::vector<std::vector<Vec2>> strokes;
};

// Calls are chained. Line appends to the last polyline, so a Move or an Arc must come before it.
class GlyphBuilder {
public:
    explicit GlyphBuilder(double width) { glyph_.width = width; }
    // Starts a new polyline.
    GlyphBuilder& Move(double x, double y)
    {
        glyph_.strokes.push_back({Vec2{x, y}});
        return *this;
    }
    GlyphBuilder& Line(double x, double y)
    {
        glyph_.strokes.back().push_back(Vec2{x, y});
        return *this;
    }
    // Continues the polyline (or starts one) along an arc from angle `from` to `to` degrees.
    GlyphBuilder& Arc(double cx, double cy, double rx, double ry, double from, double to, bool start = false)
    {
        // The step's sign follows the direction, and both ends are included. For 'C', 315 to 45
        // steps by -7.5: n = lround(-270 / -7.5) = 36, giving 37 points through 180, so the
        // opening faces right. Angles above 360 (for example 517.5 in 'S') are reduced by UnitAt.
        const double step = to > from ? 7.5 : -7.5;
        const int n = static_cast<int>(std::lround((to - from) / step));
        for (int i = 0; i <= n; ++i) {
            const Vec2 u = UnitAt(from + step * i);
            const Vec2 p{cx + rx * u.x, cy + ry * u.y};
            // Only the first point of an arc may start a polyline. Otherwise the arc continues the
            // current one; in 'B', Line(2.5, 3) meets the arc's -90 point (2.5, 4.5 - 1.5)
            // exactly.
            if (i == 0 && (start || glyph_.strokes.empty())) {
                glyph_.strokes.push_back({p});
            } else {
                glyph_.strokes.back().push_back(p);
            }
        }
        return *this;
    }
    Glyph Done() { return glyph_; }

private:
    Glyph glyph_;
};

// Coordinates are grid units with the top of the capitals at y 0. A Move followed by a Line to the
// same point (as in '!' and ':') makes a zero-length stroke that renders as a round dot.
Glyph MakeGlyph(char c)
{
    switch (c) {
    case 'A': return GlyphBuilder(4.2).Move(0, 6).Line(2.1, 0).Line(4.2, 6).Move(0.75, 4).Line(3.45, 4).Done();
    case 'B':
        return GlyphBuilder(4)
            .Move(0, 3)
            .Line(2.5, 3)
            .Arc(2.5, 4.5, 1.5, 1.5, -90, 90)
            .Line(0, 6)
            .Line(0, 0)
            .Line(2.3, 0)
            .Arc(2.3, 1.5, 1.4, 1.5, -90, 90)
            .Done();
    case 'C': return GlyphBuilder(4).Arc(2.2, 3, 2.2, 3, 315, 45, true).Done();
    case 'D': return GlyphBuilder(4).Move(0, 0).Line(1.4, 0).Arc(1.4, 3, 2.6, 3, -90, 90).Line(0, 6).Line(0, 0).Done();
    case 'E': return GlyphBuilder(3.6).Move(3.6, 0).Line(0, 0).Line(0, 6).Line(3.6, 6).Move(0, 3).Line(2.9, 3).Done();
    case 'F': return GlyphBuilder(3.6).Move(3.6, 0).Line(0, 0).Line(0, 6).Move(0, 3).Line(2.9, 3).Done();
    case 'G':
        return GlyphBuilder(4.2).Arc(2.2, 3, 2.2, 3, 315, 0, true).Line(4.4, 6).Move(4.4, 3.2).Line(2.4, 3.2).Done();
    case 'H': return GlyphBuilder(4).Move(0, 0).Line(0, 6).Move(4, 0).Line(4, 6).Move(0, 3).Line(4, 3).Done();
    // Width 0: the stroke's own thickness and the gap give the letter its room.
    case 'I': return GlyphBuilder(0).Move(0, 0).Line(0, 6).Done();
    case 'K': return GlyphBuilder(4).Move(0, 0).Line(0, 6).Move(4, 0).Line(0, 3.8).Move(1.5, 2.5).Line(4, 6).Done();
    case 'L': return GlyphBuilder(3.5).Move(0, 0).Line(0, 6).Line(3.5, 6).Done();
    case 'M': return GlyphBuilder(4.8).Move(0, 6).Line(0, 0).Line(2.4, 3.8).Line(4.8, 0).Line(4.8, 6).Done();
    case 'N': return GlyphBuilder(4).Move(0, 6).Line(0, 0).Line(4, 6).Line(4, 0).Done();
    case 'O': return GlyphBuilder(4.4).Arc(2.2, 3, 2.2, 3, 0, 360, true).Done();
    case 'P': return GlyphBuilder(4).Move(0, 6).Line(0, 0).Line(2.4, 0).Arc(2.4, 1.6, 1.6, 1.6, -90, 90).Line(0, 3.2).Done();
    case 'R':
        return GlyphBuilder(4)
            .Move(0, 6)
            .Line(0, 0)
            .Line(2.4, 0)
            .Arc(2.4, 1.6, 1.6, 1.6, -90, 90)
            .Line(0, 3.2)
            .Move(2.0, 3.2)
            .Line(4, 6)
            .Done();
    case 'S':
        return GlyphBuilder(4)
            .Arc(2, 1.5, 1.9, 1.5, 330, 90, true)
            .Arc(2, 4.5, 2, 1.5, 270, 517.5)
            .Done();
    case 'T': return GlyphBuilder(4).Move(0, 0).Line(4, 0).Move(2, 0).Line(2, 6).Done();
    case 'U': return GlyphBuilder(4).Move(0, 0).Line(0, 4).Arc(2, 4, 2, 2, 180, 0).Line(4, 0).Done();
    case 'V': return GlyphBuilder(4.2).Move(0, 0).Line(2.1, 6).Line(4.2, 0).Done();
    case 'W': return GlyphBuilder(5.2).Move(0, 0).Line(1.3, 6).Line(2.6, 1.8).Line(3.9, 6).Line(5.2, 0).Done();
    case 'X': return GlyphBuilder(4).Move(0, 0).Line(4, 6).Move(4, 0).Line(0, 6).Done();
    case 'Y': return GlyphBuilder(4.2).Move(0, 0).Line(2.1, 3.2).Line(4.2, 0).Move(2.1, 3.2).Line(2.1, 6).Done();
    case 'Z': return GlyphBuilder(4).Move(0, 0).Line(4, 0).Line(0, 6).Line(4, 6).Done();
    case '0': return GlyphBuilder(4).Arc(2, 3, 2, 3, 0, 360, true).Done();
    case '1': return GlyphBuilder(2).Move(0, 1.2).Line(1.6, 0).Line(1.6, 6).Done();
    case '2': return GlyphBuilder(4).Arc(2, 1.9, 1.95, 1.9, 202.5, 382.5, true).Line(0, 6).Line(4, 6).Done();
    case '3':
        return GlyphBuilder(4).Arc(2, 1.5, 1.8, 1.5, 210, 450, true).Arc(2, 4.5, 2, 1.5, 270, 510).Done();
    case '4': return GlyphBuilder(4).Move(3, 6).Line(3, 0).Line(0, 4.2).Line(4, 4.2).Done();
    case '5':
        return GlyphBuilder(4).Move(3.8, 0).Line(0.4, 0).Line(0.2, 2.8).Arc(2, 4.2, 2, 1.8, 217.5, 495).Done();
    case '6':
        return GlyphBuilder(4).Arc(2, 4.2, 2, 1.8, 0, 360, true).Arc(3.9, 4.2, 3.9, 4.2, 180, 247.5, true).Done();
    case '7': return GlyphBuilder(4).Move(0, 0).Line(4, 0).Line(1.4, 6).Done();
    case '8':
        return GlyphBuilder(4).Arc(2, 1.5, 1.7, 1.5, 0, 360, true).Arc(2, 4.5, 2, 1.5, 0, 360, true).Done();
    case '9':
        return GlyphBuilder(4).Arc(2, 1.8, 2, 1.8, 0, 360, true).Arc(0.1, 1.8, 3.9, 4.2, 0, 67.5, true).Done();
    case '!': return GlyphBuilder(0).Move(0, 0).Line(0, 4).Move(0, 6).Line(0, 6).Done();
    case ':': return GlyphBuilder(0).Move(0, 1.5).Line(0, 1.5).Move(0, 5).Line(0, 5).Done();
    // A glyph with no strokes leaves only its 3 units of advance.
    default: return GlyphBuilder(3).Done();  // a space, and any character not drawn
    }
}

// Gap between glyphs, in grid units, besides the stroke itself.
const double kGap = 1.6;

}  // namespace

// The unit is height / 6. Glyph widths are summed, plus gap, stroke and spacing between glyphs,
// none after the last. For "AB" at height 12, stroke 2, spacing 0.5: 8.4 + 8 + 3.2 + 2 + 0.5 =
// 22.1.
double TextWidth(const std::string& text, const TextStyle& style)
{
    const double unit = style.height / 6.0;
    double width = 0.0;
    for (size_t i = 0; i < text.size(); ++i) {
        width += MakeGlyph(text[i]).width * unit;
        if (i + 1 < text.size()) width += kGap * unit + style.stroke + style.spacing;
    }
    return width;
}

std::vector<Segment> LayoutText(const std::string& text, const TextStyle& style, double centreX, double top)
{
    const double unit = style.height / 6.0;
    std::vector<Segment> out;
    // Starting half the width left of centreX centres the same advance box that TextWidth
    // measures.
    double x = centreX - TextWidth(text, style) / 2.0;
    for (char c : text) {
        const Glyph g = MakeGlyph(c);
        for (const auto& stroke : g.strokes) {
            for (size_t i = 0; i < stroke.size(); ++i) {
                const Vec2 a{x + stroke[i].x * unit, top + stroke[i].y * unit};
                // Each consecutive pair of points becomes one segment. The `b = a` case only
                // yields a segment for a one-point stroke, as a zero-length dot.
                const Vec2 b = i + 1 < stroke.size() ? Vec2{x + stroke[i + 1].x * unit, top + stroke[i + 1].y * unit} : a;
                if (i + 1 < stroke.size() || stroke.size() == 1) out.push_back(Segment{a, b});
            }
        }
        // The advance matches TextWidth term for term, except that it also runs after the last
        // glyph, where it is no longer used.
        x += g.width * unit + kGap * unit + style.stroke + style.spacing;
    }
    return out;
}

// Subtracting the half-width from the nearest unsigned distance gives round caps and joins. With
// no segments the result is about 1e30, which is far outside.
double StrokeDistance(Vec2 p, const std::vector<Segment>& segments, double halfWidth)
{
    double best = 1e30;
    for (const Segment& s : segments) {
        // Cheap rejection: a segment whose box is farther than the best distance so far.
        const double minX = s.a.x < s.b.x ? s.a.x : s.b.x;
        const double maxX = s.a.x < s.b.x ? s.b.x : s.a.x;
        const double minY = s.a.y < s.b.y ? s.a.y : s.b.y;
        const double maxY = s.a.y < s.b.y ? s.b.y : s.a.y;
        const double dx = p.x < minX ? minX - p.x : (p.x > maxX ? p.x - maxX : 0.0);
        const double dy = p.y < minY ? minY - p.y : (p.y > maxY ? p.y - maxY : 0.0);
        // The per-axis distance to the segment's box never exceeds the true distance, so skipping
        // on it leaves the minimum unchanged.
        if (dx >= best || dy >= best) continue;
        const double d = SegmentDistance(p, s.a, s.b);
        if (d < best) best = d;
    }
    return best - halfWidth;
}

}  // namespace qzimg
