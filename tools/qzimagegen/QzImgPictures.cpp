// The six pictures of Zorbling. Sizes follow the game's rules: every picture is drawn centred
// on its position; the ball (24x24) rests at y 431 on the bar (70x14) centred at y 450, so
// the ball's bottom row (442) sits right on the bar's top row (443); stars (40x40) spin, so
// everything in them stays inside the inscribed circle; the panels are centred at (320, 220),
// and the score panel leaves a fully transparent window where the game writes the final
// score (top-left at (320, 230), up to five digits of a 40-pixel font) before drawing it.
#include "QzImgPictures.h"

#include <cmath>
#include <cstdio>

#include "QzImgFont.h"

namespace qzimg {

namespace {

// ---- Shared pieces --------------------------------------------------------------------------

// A colour ramp through stops at increasing positions.
struct Stop {
    double at;
    Color color;
};
Color Ramp(const std::vector<Stop>& stops, double t)
{
    if (t <= stops.front().at) return stops.front().color;
    for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            return Mix(stops[i - 1].color, stops[i].color, (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
        }
    }
    return stops.back().color;
}

double Length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

struct Lettering {
    std::string text;
    TextStyle style;
    double centreX, top;
    std::vector<Stop> fill;      // vertical ramp, 0 at the capitals' top, 1 at their foot
    Color outline;
    double outlineWidth;
};

// Drop shadow, dark outline, then the letters filled with their vertical ramp.
void DrawLettering(Canvas* canvas, const Lettering& l)
{
    const std::vector<Segment> strokes = LayoutText(l.text, l.style, l.centreX, l.top);
    const double half = l.style.stroke / 2.0;
    const double reach = half + l.outlineWidth + 4.0;
    const double width = TextWidth(l.text, l.style);
    const double left = l.centreX - width / 2.0 - reach, right = l.centreX + width / 2.0 + reach;
    const double top = l.top - reach, bottom = l.top + l.style.height + reach;
    auto distance = [&](Vec2 p, double grow) {
        if (p.x < left || p.x > right || p.y < top || p.y > bottom) return 1e9;
        return StrokeDistance(p, strokes, half + grow);
    };
    const double shadow = l.style.height / 20.0 + 1.0;
    FillShape(canvas, [&](Vec2 p) { return distance(Vec2{p.x - shadow, p.y - shadow}, l.outlineWidth); },
              Color{0, 0, 0, 0.55}, 2.5);
    FillShape(canvas, [&](Vec2 p) { return distance(p, l.outlineWidth); }, l.outline);
    FillShape(canvas, [&](Vec2 p) { return distance(p, 0.0); },
              [&](Vec2 p) { return Ramp(l.fill, (p.y - l.top) / l.style.height); });
}

// A panel: a soft glow around it, a dark see-through body, a bright border and a faint
// inner line. `inset` leaves room for the glow, which fades out before the picture's edge.
struct PanelLook {
    double inset, radius;
    Color glow, border, borderLow, bodyTop, bodyBottom, innerLine;
};
Sdf PanelShape(const Canvas& canvas, const PanelLook& look)
{
    const Vec2 centre{canvas.width / 2.0, canvas.height / 2.0};
    const Vec2 half{canvas.width / 2.0 - look.inset, canvas.height / 2.0 - look.inset};
    const double radius = look.radius;
    return [centre, half, radius](Vec2 p) { return RoundRectDistance(p, centre, half, radius); };
}
void DrawPanel(Canvas* canvas, const PanelLook& look)
{
    const Sdf shape = PanelShape(*canvas, look);
    const double glowReach = look.inset - 1.0;
    FillShape(canvas, [&](Vec2 p) { return shape(p) - glowReach; },
              [&](Vec2 p) {
                  Color c = look.glow;
                  c.a *= 1.0 - SmoothStep(0.0, glowReach, shape(p));
                  return c;
              });
    const double h = canvas->height;
    FillShape(canvas, shape, [&](Vec2 p) { return Mix(look.bodyTop, look.bodyBottom, p.y / h); });
    FillShape(canvas, [&](Vec2 p) { return std::fabs(shape(p) + 2.0) - 1.75; },
              [&](Vec2 p) { return Mix(look.border, look.borderLow, p.y / h); });
    FillShape(canvas, [&](Vec2 p) { return std::fabs(shape(p) + 6.5) - 0.5; }, look.innerLine);
}

// A thin line fading out towards both ends.
void DrawRule(Canvas* canvas, double x0, double x1, double y, Color color)
{
    const double mid = (x0 + x1) / 2.0, half = (x1 - x0) / 2.0;
    FillShape(canvas, [&](Vec2 p) { return SegmentDistance(p, Vec2{x0, y}, Vec2{x1, y}) - 1.0; },
              [&](Vec2 p) {
                  Color c = color;
                  c.a *= 1.0 - SmoothStep(0.3, 1.0, std::fabs(p.x - mid) / half);
                  return c;
              });
}

const std::vector<Stop> kGold = {{0.0, Rgb(255, 250, 190)}, {0.45, Rgb(255, 200, 50)}, {1.0, Rgb(235, 100, 20)}};
const std::vector<Stop> kIce = {{0.0, Rgb(255, 255, 255)}, {0.55, Rgb(170, 235, 255)}, {1.0, Rgb(80, 180, 255)}};
const std::vector<Stop> kEmber = {{0.0, Rgb(255, 210, 190)}, {0.45, Rgb(255, 90, 80)}, {1.0, Rgb(190, 20, 60)}};
const Color kDarkOutline = Rgb(20, 10, 30);

const PanelLook kBluePanel = {9.0, 16.0, Rgb(60, 170, 255, 0.45), Rgb(150, 230, 255), Rgb(40, 140, 255),
                              Rgb(16, 22, 58, 0.80), Rgb(8, 10, 32, 0.86), Rgb(120, 200, 255, 0.30)};
const PanelLook kRedPanel = {9.0, 16.0, Rgb(255, 90, 90, 0.45), Rgb(255, 190, 170), Rgb(230, 60, 80),
                             Rgb(50, 14, 30, 0.80), Rgb(24, 6, 18, 0.86), Rgb(255, 150, 150, 0.28)};

// ---- The ball ---------------------------------------------------------------------------------

void DrawBall(Canvas* c)
{
    const Vec2 centre{12.0, 12.0};
    const double radius = 11.75;   // the outer rows keep most of a pixel: the ball's edge rows
    const Vec2 light{8.5, 8.0};
    FillShape(c, [&](Vec2 p) { return CircleDistance(p, centre, radius); },
              [&](Vec2 p) {
                  const double t = Length(Vec2{p.x - light.x, p.y - light.y}) / 17.0;
                  const Color body = Ramp({{0.0, Rgb(255, 190, 200)}, {0.45, Rgb(240, 60, 100)}, {1.0, Rgb(150, 15, 55)}}, t);
                  const double rim = SmoothStep(8.5, radius, Length(Vec2{p.x - centre.x, p.y - centre.y}));
                  return Mix(body, Rgb(90, 5, 35), rim * 0.6);
              });
    // A soft bounce light from below and the sharp highlight of the light above.
    FillShape(c, [](Vec2 p) { return EllipseDistance(p, Vec2{15.0, 17.5}, 4.0, 2.2); }, Rgb(255, 150, 180, 0.45), 2.5);
    FillShape(c, [](Vec2 p) { return EllipseDistance(p, Vec2{8.6, 7.4}, 4.2, 2.9); }, Rgb(255, 255, 255, 0.85), 2.5);
    FillShape(c, [](Vec2 p) { return CircleDistance(p, Vec2{7.6, 6.8}, 1.3); }, Rgb(255, 255, 255), 1.0);
}

// ---- The bar ----------------------------------------------------------------------------------

void DrawBar(Canvas* c)
{
    const Vec2 centre{35.0, 7.0};
    const auto body = [centre](Vec2 p) { return RoundRectDistance(p, centre, Vec2{35.0, 7.0}, 5.0); };
    const std::vector<Stop> steel = {
        {0.0, Rgb(230, 250, 255)}, {0.3, Rgb(110, 210, 245)}, {0.7, Rgb(25, 120, 200)}, {1.0, Rgb(10, 50, 115)}};
    const std::vector<Stop> cap = {
        {0.0, Rgb(255, 200, 180)}, {0.3, Rgb(250, 90, 60)}, {0.7, Rgb(200, 30, 30)}, {1.0, Rgb(110, 10, 20)}};
    FillShape(c, body, [&](Vec2 p) {
        const double t = p.y / 14.0;
        return (p.x < 11.0 || p.x > 59.0) ? Ramp(cap, t) : Ramp(steel, t);
    });
    // Grooves between the body and its end caps, a gloss stripe, and a thin dark edge.
    for (double x : {11.0, 59.0}) {
        FillShape(c, [x](Vec2 p) { return SegmentDistance(p, Vec2{x, 1.5}, Vec2{x, 12.5}) - 0.6; }, Rgb(10, 20, 50, 0.7));
    }
    FillShape(c, [](Vec2 p) { return RoundRectDistance(p, Vec2{35.0, 3.4}, Vec2{31.0, 1.5}, 1.5); },
              Rgb(255, 255, 255, 0.6), 1.5);
    FillShape(c, [&](Vec2 p) { return std::fabs(body(p) + 0.5) - 0.5; }, Rgb(5, 25, 60, 0.55));
}

// ---- The star ---------------------------------------------------------------------------------

// Directions of the five tips (the first straight up) and of the five inner corners, from
// cos/sin of 18 and 54 degrees.
const double kC18 = 0.95105651629515353, kS18 = 0.30901699437494745;
const double kC54 = 0.58778525229247314, kS54 = 0.80901699437494745;
const Vec2 kTips[5] = {{0, -1}, {kC18, -kS18}, {kC54, kS54}, {-kC54, kS54}, {-kC18, -kS18}};
const Vec2 kNotches[5] = {{kC54, -kS54}, {kC18, kS18}, {0, 1}, {-kC18, kS18}, {-kC54, -kS54}};

void DrawStar(Canvas* c)
{
    const Vec2 centre{20.0, 20.0};
    std::vector<Vec2> outline;
    for (int i = 0; i < 5; ++i) {
        outline.push_back(Vec2{centre.x + kTips[i].x * 16.2, centre.y + kTips[i].y * 16.2});
        outline.push_back(Vec2{centre.x + kNotches[i].x * 7.2, centre.y + kNotches[i].y * 7.2});
    }
    const double rounding = 1.3;
    const auto star = [&](Vec2 p) { return PolygonDistance(p, outline) - rounding; };

    // A warm halo that is gone before the inscribed circle's edge, so turning never cuts it.
    FillShape(c, [&](Vec2 p) { return CircleDistance(p, centre, 19.0); }, [&](Vec2 p) {
        const double d = Length(Vec2{p.x - centre.x, p.y - centre.y});
        return Rgb(255, 210, 90, 0.5 * (1.0 - SmoothStep(5.0, 19.0, d)));
    });
    FillShape(c, [&](Vec2 p) { return star(p) - 1.1; }, Rgb(120, 50, 0));
    // Each arm has a lit half and a shaded half, so the star reads as raised and its turning
    // shows.
    FillShape(c, star, [&](Vec2 p) {
        const Vec2 v{p.x - centre.x, p.y - centre.y};
        int arm = 0;
        double best = -1e9;
        for (int i = 0; i < 5; ++i) {
            const double dot = v.x * kTips[i].x + v.y * kTips[i].y;
            if (dot > best) {
                best = dot;
                arm = i;
            }
        }
        const double side = kTips[arm].x * v.y - kTips[arm].y * v.x;
        const double r = Length(v) / 17.5;
        const Color lit = Ramp({{0.0, Rgb(255, 255, 235)}, {0.5, Rgb(255, 238, 120)}, {1.0, Rgb(255, 205, 60)}}, r);
        const Color shade = Ramp({{0.0, Rgb(255, 240, 180)}, {0.5, Rgb(255, 180, 30)}, {1.0, Rgb(225, 120, 10)}}, r);
        return Mix(lit, shade, SmoothStep(-0.6, 0.6, side));
    });
    FillShape(c, [&](Vec2 p) { return CircleDistance(p, centre, 2.2); }, Rgb(255, 255, 255, 0.9), 2.0);
}

// ---- The panels -------------------------------------------------------------------------------

void DrawTitlePanel(Canvas* c)
{
    DrawPanel(c, kBluePanel);
    const double mid = c->width / 2.0;
    DrawLettering(c, {"ZORBLING", {40.0, 7.0, 1.5}, mid, 34.0, kGold, kDarkOutline, 2.0});
    DrawRule(c, 60.0, c->width - 60.0, 98.0, Rgb(150, 230, 255, 0.8));
    DrawLettering(c, {"PRESS LEFT OR RIGHT", {14.0, 2.8, 0.5}, mid, 116.0, kIce, kDarkOutline, 1.5});
    DrawLettering(c, {"TO START", {14.0, 2.8, 0.5}, mid, 142.0, kIce, kDarkOutline, 1.5});
}

void DrawPausePanel(Canvas* c)
{
    DrawPanel(c, kBluePanel);
    const double mid = c->width / 2.0;
    DrawLettering(c, {"PAUSE", {36.0, 6.5, 3.0}, mid, 24.0, kIce, kDarkOutline, 2.0});
    DrawLettering(c, {"LEFT OR RIGHT TO PLAY", {11.0, 2.3, 0.3}, mid, 80.0, kGold, kDarkOutline, 1.3});
}

// The score panel spans x 120..519 and y 110..329 on the screen. The window is screen
// x 308..451, y 220..281 (the final score needs x 320..440, y 230..270), so in the picture
// x 188..331, y 110..171.
void DrawScorePanel(Canvas* c)
{
    DrawPanel(c, kRedPanel);
    const double mid = c->width / 2.0;
    DrawLettering(c, {"GAME OVER", {34.0, 6.0, 2.0}, mid, 22.0, kEmber, kDarkOutline, 2.0});

    const Vec2 windowCentre{260.0, 141.0};
    const Vec2 windowHalf{72.0, 31.0};
    const auto window = [&](Vec2 p) { return RoundRectDistance(p, windowCentre, windowHalf, 8.0); };
    EraseShape(c, window);
    FillShape(c, [&](Vec2 p) { return std::fabs(window(p) - 3.0) - 2.0; },
              [&](Vec2 p) { return Mix(Rgb(255, 235, 150), Rgb(235, 140, 30), (p.y - 108.0) / 66.0); });

    const TextStyle label = {18.0, 3.6, 1.0};
    const double labelRight = 170.0;
    DrawLettering(c, {"SCORE", label, labelRight - TextWidth("SCORE", label) / 2.0, 132.0, kGold, kDarkOutline, 1.5});
    DrawLettering(c, {"SPACE TO PLAY AGAIN", {12.0, 2.4, 0.4}, mid, 188.0, kIce, kDarkOutline, 1.3});
}

const GamePicture kPictures[] = {
    {"bar.png", 70, 14, DrawBar},           {"ball.png", 24, 24, DrawBall},
    {"star.png", 40, 40, DrawStar},         {"Start.png", 400, 200, DrawTitlePanel},
    {"score.png", 400, 220, DrawScorePanel}, {"pause.png", 300, 120, DrawPausePanel},
};

int SaveCanvas(const Canvas& canvas, const std::string& path)
{
    BASEIMAGE image;
    if (CanvasToBaseImage(canvas, &image) != 0) return -1;
    const int result = SaveBaseImageToPng(path.c_str(), &image, 9);
    FreeBaseImage(&image);
    return result;
}

// ---- Mock screens -----------------------------------------------------------------------------

// Draws `source` centred on (x, y) turned by `angle` radians, with bilinear sampling, as the
// game's rotated drawing does.
void DrawTurned(Canvas* screen, const Canvas& source, double x, double y, double angle)
{
    const double cs = std::cos(angle), sn = std::sin(angle);
    const double reach = Length(Vec2{source.width / 2.0, source.height / 2.0}) + 1.0;
    for (int ty = static_cast<int>(y - reach); ty <= static_cast<int>(y + reach); ++ty) {
        for (int tx = static_cast<int>(x - reach); tx <= static_cast<int>(x + reach); ++tx) {
            if (tx < 0 || ty < 0 || tx >= screen->width || ty >= screen->height) continue;
            const double dx = tx + 0.5 - x, dy = ty + 0.5 - y;
            const double sx = cs * dx + sn * dy + source.width / 2.0 - 0.5;
            const double sy = -sn * dx + cs * dy + source.height / 2.0 - 0.5;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            double s[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                const int px = x0 + (k & 1), py = y0 + (k >> 1);
                if (px < 0 || py < 0 || px >= source.width || py >= source.height) continue;
                const double w = ((k & 1) ? fx : 1.0 - fx) * ((k >> 1) ? fy : 1.0 - fy);
                const double* sp = &source.pixels[(static_cast<size_t>(py) * source.width + px) * 4];
                for (int i = 0; i < 4; ++i) s[i] += sp[i] * w;
            }
            double* d = &screen->pixels[(static_cast<size_t>(ty) * screen->width + tx) * 4];
            for (int i = 0; i < 4; ++i) d[i] = s[i] + d[i] * (1.0 - s[3]);
        }
    }
}

void DrawCentred(Canvas* screen, const Canvas& source, int x, int y)
{
    DrawCanvas(screen, source, x - source.width / 2, y - source.height / 2);
}

}  // namespace

const GamePicture* GetGamePictures(int* count)
{
    *count = static_cast<int>(sizeof(kPictures) / sizeof(kPictures[0]));
    return kPictures;
}

Canvas DrawGamePicture(const GamePicture& picture)
{
    Canvas canvas = MakeCanvas(picture.width, picture.height);
    picture.draw(&canvas);
    return canvas;
}

int WriteGamePictures(const std::string& folder)
{
    for (const GamePicture& picture : kPictures) {
        const std::string path = folder + "/" + picture.fileName;
        if (SaveCanvas(DrawGamePicture(picture), path) != 0) {
            std::fprintf(stderr, "qzimagegen: cannot write %s\n", path.c_str());
            return -1;
        }
    }
    return 0;
}

int WriteMockScreens(const std::string& folder)
{
    const Canvas bar = DrawGamePicture(kPictures[0]);
    const Canvas ball = DrawGamePicture(kPictures[1]);
    const Canvas star = DrawGamePicture(kPictures[2]);
    const Canvas title = DrawGamePicture(kPictures[3]);
    const Canvas score = DrawGamePicture(kPictures[4]);
    const Canvas pause = DrawGamePicture(kPictures[5]);
    const int starX[6] = {70, 190, 330, 470, 585, 250};
    const int starY[6] = {60, 330, 40, 300, 150, 385};
    const double starAngle = 3.141592654 - 10.0 * 7;

    const TextStyle small = {14.0, 2.4, 0.5};
    const std::vector<Segment> runningScore = LayoutText("SCORE:120", small, TextWidth("SCORE:120", small) / 2.0 + 4.0, 3.0);
    // The final score as the game writes it: five digits about 24 pixels apart, 40 pixels
    // tall, the first one's left edge at x 320.
    const TextStyle digits = {34.0, 4.0, -7.0};
    const std::vector<Segment> number = LayoutText("12345", digits, 322.0 + TextWidth("12345", digits) / 2.0, 233.0);

    for (int scene = 0; scene < 3; ++scene) {
        Canvas screen = MakeCanvas(640, 480);
        FillShape(&screen, [](Vec2) { return -1.0; }, Rgb(0, 0, 0));
        if (scene != 2) FillShape(&screen, [&](Vec2 p) { return StrokeDistance(p, runningScore, 1.2); }, Rgb(255, 255, 255));
        for (int i = 0; i < 6; ++i) DrawTurned(&screen, star, starX[i], starY[i], starAngle);
        DrawCentred(&screen, ball, 320, scene == 2 ? 510 : 431);
        DrawCentred(&screen, bar, 320, 450);
        const char* name = "mock_title.png";
        if (scene == 0) DrawCentred(&screen, title, 320, 220);
        if (scene == 1) {
            DrawCentred(&screen, pause, 320, 220);
            name = "mock_pause.png";
        }
        if (scene == 2) {
            // The number, then the panel over it; the area the score may take (x 316..440,
            // y 226..274) is outlined in green.
            FillShape(&screen, [&](Vec2 p) { return StrokeDistance(p, number, 2.0); }, Rgb(255, 255, 255));
            FillShape(&screen, [](Vec2 p) { return std::fabs(RoundRectDistance(p, Vec2{378.5, 250.5}, Vec2{62.0, 24.0}, 0.0)) - 0.5; },
                      Rgb(0, 255, 0, 0.8));
            DrawCentred(&screen, score, 320, 220);
            name = "mock_score.png";
        }
        if (SaveCanvas(screen, folder + "/" + name) != 0) return -1;
    }

    // The small pictures eight times enlarged on a grey checkerboard, the star at several
    // turns, with the ball resting on the bar as the game places them.
    const int zoom = 8;
    Canvas sheet = MakeCanvas(1000, 680);
    FillShape(&sheet, [](Vec2) { return -1.0; }, [](Vec2 p) {
        const bool dark = ((static_cast<int>(p.x) / 16) + (static_cast<int>(p.y) / 16)) % 2 == 0;
        return dark ? Rgb(60, 60, 70) : Rgb(90, 90, 100);
    });
    Canvas pair = MakeCanvas(70, 40);
    DrawCentred(&pair, ball, 35, 431 - 420);
    DrawCentred(&pair, bar, 35, 450 - 420);
    const auto blowUp = [&](const Canvas& small, int x0, int y0) {
        Canvas big = MakeCanvas(small.width * zoom, small.height * zoom);
        for (size_t i = 0; i < big.pixels.size() / 4; ++i) {
            const int x = static_cast<int>(i % big.width) / zoom, y = static_cast<int>(i / big.width) / zoom;
            for (int k = 0; k < 4; ++k) big.pixels[i * 4 + k] = small.pixels[(static_cast<size_t>(y) * small.width + x) * 4 + k];
        }
        DrawCanvas(&sheet, big, x0, y0);
    };
    blowUp(pair, 10, 10);
    for (int i = 0; i < 3; ++i) {
        Canvas turned = MakeCanvas(40, 40);
        DrawTurned(&turned, star, 20, 20, i * 15.0 * 3.141592654 / 180.0);
        blowUp(turned, 10 + i * 330, 350);
    }
    if (SaveCanvas(sheet, folder + "/mock_sprites.png") != 0) return -1;
    return 0;
}

}  // namespace qzimg
