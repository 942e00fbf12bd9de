// The generator's lettering: a stroke font of capitals, digits and a few marks, each glyph a
// set of polylines on a grid 6 units tall, drawn as round-capped strokes of any thickness.
#pragma once

#include <string>
#include <vector>

#include "QzImgCanvas.h"

namespace qzimg {

struct Segment {
    Vec2 a, b;
};

// Placement of a line of text: `height` is the capital height in pixels, `stroke` the line
// thickness in pixels, `spacing` extra room between letters in pixels.
struct TextStyle {
    double height;
    double stroke;
    double spacing;
};

// The strokes of `text` laid out with its box centred on `centre` (horizontally) and its
// capitals' top at `top`. Characters the font does not know leave a space.
std::vector<Segment> LayoutText(const std::string& text, const TextStyle& style, double centreX, double top);
// Width in pixels of the laid-out strokes' centre lines.
double TextWidth(const std::string& text, const TextStyle& style);

// Signed distance to the strokes drawn `halfWidth` thick on each side.
double StrokeDistance(Vec2 p, const std::vector<Segment>& segments, double halfWidth);

}  // namespace qzimg
