// The game's six pictures in game/data/img, decoded by the engine, against what the game's
// rules rely on: the ball resting on the bar, the bar as wide as its bounce zone, stars that
// turn without being cut, panels centred at (320, 220) that leave the ball in view, and the
// score panel's window through which the final score (drawn before the panel, top-left at
// (320, 230), up to five digits of a 40-pixel font) shows. The generator must write the same
// bytes again.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "QzLib.h"
#include "QzTestSupport.h"

namespace {

const std::string kPictureFolder = ZORBLING_PICTURES;
const char* const kNames[] = {"bar.png", "ball.png", "star.png", "Start.png", "score.png", "pause.png"};

// Where the game draws them (the centre of each picture) and the screen size.
const int kScreenW = 640, kScreenH = 480;
const int kBarX = 320, kBarY = 450, kBarHalfWidth = 35;
const int kBallX = 320, kBallY = 431;
const int kPanelX = 320, kPanelY = 220;
const int kSolid = 128;  // alpha from which a pixel counts as part of the shape

struct Picture {
    BASEIMAGE image{};
    int loaded = -1;
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { FreeBaseImage(&image); }
    int W() const { return image.width; }
    int H() const { return image.height; }
    int Alpha(int x, int y)
    {
        int r, g, b, a;
        return GetBaseImagePixel(&image, x, y, &r, &g, &b, &a) == 0 ? a : -1;
    }
    int Brightest(int x, int y)
    {
        int r, g, b, a;
        if (GetBaseImagePixel(&image, x, y, &r, &g, &b, &a) != 0) return -1;
        return std::max(r, std::max(g, b));
    }
};

void Load(const std::string& name, Picture* p)
{
    const std::string bytes = qztest::ReadFileBytes(kPictureFolder + "/" + name);
    p->loaded = LoadBaseImageMem(bytes.data(), static_cast<int>(bytes.size()), &p->image);
}

// The first and last rows (or columns) holding a solid pixel.
struct Span {
    int first = -1, last = -1;
};
Span SolidRows(Picture* p)
{
    Span s;
    for (int y = 0; y < p->H(); ++y) {
        for (int x = 0; x < p->W(); ++x) {
            if (p->Alpha(x, y) >= kSolid) {
                if (s.first < 0) s.first = y;
                s.last = y;
                break;
            }
        }
    }
    return s;
}
Span SolidColumnsOnRow(Picture* p, int y)
{
    Span s;
    for (int x = 0; x < p->W(); ++x) {
        if (p->Alpha(x, y) >= kSolid) {
            if (s.first < 0) s.first = x;
            s.last = x;
        }
    }
    return s;
}

// Runs a program and returns its exit status, -1 when it did not exit normally.
int RunProgram(const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(GamePictures, EachDecodesAsAnImageWithAlphaAtItsSize)
{
    const struct {
        const char* name;
        int width, height;
    } sizes[] = {{"bar.png", 70, 14},     {"ball.png", 24, 24},    {"star.png", 40, 40},
                 {"Start.png", 400, 200}, {"score.png", 400, 220}, {"pause.png", 300, 120}};
    for (const auto& s : sizes) {
        Picture p;
        Load(s.name, &p);
        ASSERT_EQ(p.loaded, 0) << s.name;
        EXPECT_EQ(p.W(), s.width) << s.name;
        EXPECT_EQ(p.H(), s.height) << s.name;
        EXPECT_EQ(p.image.format.alphaBits, 8) << s.name;
        // Every picture has see-through corners and a solid body.
        int opaque = 0;
        for (int y = 0; y < p.H(); ++y) {
            for (int x = 0; x < p.W(); ++x) opaque += p.Alpha(x, y) >= 250 ? 1 : 0;
        }
        EXPECT_EQ(p.Alpha(0, 0), 0) << s.name;
        EXPECT_EQ(p.Alpha(p.W() - 1, p.H() - 1), 0) << s.name;
        EXPECT_GT(opaque, p.W() * p.H() / 20) << s.name;
    }
}

TEST(GamePictures, BallRestsOnTheBarAndTheBarSpansItsBounceZone)
{
    Picture ball, bar;
    Load("ball.png", &ball);
    Load("bar.png", &bar);
    ASSERT_EQ(ball.loaded, 0);
    ASSERT_EQ(bar.loaded, 0);
    // Screen rows of the ball at rest and of the bar: the ball's lowest solid row lies right
    // above the bar's highest one, no gap and no overlap.
    const Span ballRows = SolidRows(&ball);
    const Span barRows = SolidRows(&bar);
    ASSERT_GE(ballRows.first, 0);
    ASSERT_GE(barRows.first, 0);
    const int ballTop = kBallY - ball.H() / 2 + ballRows.first;
    const int ballBottom = kBallY - ball.H() / 2 + ballRows.last;
    const int barTop = kBarY - bar.H() / 2 + barRows.first;
    const int barBottom = kBarY - bar.H() / 2 + barRows.last;
    EXPECT_EQ(barTop, ballBottom + 1) << "ball rows " << ballTop << ".." << ballBottom << ", bar rows " << barTop
                                      << ".." << barBottom;
    // The ball is round and centred on its position; the bar is centred on its row.
    const Span ballMiddle = SolidColumnsOnRow(&ball, (ballRows.first + ballRows.last) / 2);
    const int ballLeft = kBallX - ball.W() / 2 + ballMiddle.first;
    const int ballRight = kBallX - ball.W() / 2 + ballMiddle.last;
    EXPECT_NEAR(ballLeft + ballRight + 1, 2 * kBallX, 1);
    EXPECT_NEAR(ballTop + ballBottom + 1, 2 * kBallY, 1);
    EXPECT_NEAR(ballRight - ballLeft, ballBottom - ballTop, 1);
    EXPECT_NEAR(barTop + barBottom + 1, 2 * kBarY, 1);
    // The bar bounces the ball between barX - 35 and barX + 35: its body covers exactly that.
    const Span barMiddle = SolidColumnsOnRow(&bar, (barRows.first + barRows.last) / 2);
    EXPECT_EQ(kBarX - bar.W() / 2 + barMiddle.first, kBarX - kBarHalfWidth);
    EXPECT_EQ(kBarX - bar.W() / 2 + barMiddle.last, kBarX + kBarHalfWidth - 1);
}

TEST(GamePictures, StarTurnsWithoutBeingCutAndLooksCollectableAtTheGamesRange)
{
    Picture star, ball;
    Load("star.png", &star);
    Load("ball.png", &ball);
    ASSERT_EQ(star.loaded, 0);
    ASSERT_EQ(ball.loaded, 0);
    // Drawn turned about its centre, every visible pixel must stay inside the inscribed
    // circle, or a corner would be cut off at some angle.
    const double cx = star.W() / 2.0, cy = star.H() / 2.0;
    const double inscribed = std::min(star.W(), star.H()) / 2.0;
    double solidReach = 0.0;
    for (int y = 0; y < star.H(); ++y) {
        for (int x = 0; x < star.W(); ++x) {
            const int a = star.Alpha(x, y);
            if (a == 0) continue;
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            EXPECT_LE(d + 0.71, inscribed) << "visible pixel " << x << "," << y << " alpha " << a;
            if (a >= kSolid) solidReach = std::max(solidReach, d);
        }
    }
    // A star is collected when the ball's centre is within 28 pixels on both axes: the star's
    // points plus the ball's radius come close to that, so a catch looks like a touch.
    const Span ballRows = SolidRows(&ball);
    const double ballRadius = (ballRows.last - ballRows.first + 1) / 2.0;
    EXPECT_GE(solidReach + ballRadius, 28.0 - 4.0) << "star reach " << solidReach;
    EXPECT_LE(solidReach + ballRadius, 28.0 + 6.0) << "star reach " << solidReach;
}

TEST(GamePictures, PanelsFitTheScreenLeaveTheBallInViewAndHaveSoftSeeThroughBodies)
{
    Picture ball;
    Load("ball.png", &ball);
    ASSERT_EQ(ball.loaded, 0);
    const int ballTop = kBallY - ball.H() / 2 + SolidRows(&ball).first;
    for (const char* name : {"Start.png", "score.png", "pause.png"}) {
        Picture p;
        Load(name, &p);
        ASSERT_EQ(p.loaded, 0) << name;
        const int left = kPanelX - p.W() / 2, top = kPanelY - p.H() / 2;
        EXPECT_GE(left, 0) << name;
        EXPECT_GE(top, 0) << name;
        EXPECT_LE(left + p.W(), kScreenW) << name;
        EXPECT_LT(top + p.H(), ballTop) << name << " hides the ball waiting on the bar";
        // The outermost rows and columns are clear: the glow fades out inside the picture.
        for (int x = 0; x < p.W(); ++x) {
            ASSERT_EQ(p.Alpha(x, 0), 0) << name << " top edge at " << x;
            ASSERT_EQ(p.Alpha(x, p.H() - 1), 0) << name << " bottom edge at " << x;
        }
        for (int y = 0; y < p.H(); ++y) {
            ASSERT_EQ(p.Alpha(0, y), 0) << name << " left edge at " << y;
            ASSERT_EQ(p.Alpha(p.W() - 1, y), 0) << name << " right edge at " << y;
        }
        // Along the middle row from the left: a soft ramp of several partial alphas, then a
        // bright opaque border, then a body that is dark and partly see-through.
        const int y = p.H() / 2;
        int x = 0, partial = 0;
        while (x < p.W() / 2 && p.Alpha(x, y) < 250) partial += p.Alpha(x++, y) > 0 ? 1 : 0;
        ASSERT_LT(x, p.W() / 2) << name << " has no opaque border";
        EXPECT_GE(partial, 3) << name << " edge is not soft";
        EXPECT_GE(p.Brightest(x + 1, y), 180) << name << " border is not bright";
        while (x < p.W() / 2 && p.Alpha(x, y) >= 250) ++x;
        x += 4;  // past any faint inner line
        EXPECT_GE(p.Alpha(x, y), 120) << name << " body at " << x;
        EXPECT_LE(p.Alpha(x, y), 240) << name << " body at " << x;
        EXPECT_LE(p.Brightest(x, y), 80) << name << " body at " << x;
    }
}

TEST(GamePictures, ScorePanelWindowShowsTheFinalScore)
{
    Picture p;
    Load("score.png", &p);
    ASSERT_EQ(p.loaded, 0);
    const int left = kPanelX - p.W() / 2, top = kPanelY - p.H() / 2;
    // Five digits of about 24 pixels from x 320, 40 pixels from y 230, with a margin of 4.
    for (int sy = 226; sy <= 274; ++sy) {
        for (int sx = 316; sx <= 440; ++sx) {
            ASSERT_EQ(p.Alpha(sx - left, sy - top), 0) << "screen " << sx << "," << sy;
        }
    }
    // The window is a closed hole: the clear region around the score's area never reaches
    // the picture's edge.
    std::vector<char> seen(static_cast<size_t>(p.W()) * p.H(), 0);
    std::vector<std::pair<int, int>> todo = {{378 - left, 250 - top}};
    int minX = p.W(), maxX = -1, minY = p.H(), maxY = -1;
    bool reachedEdge = false;
    while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        if (x < 0 || y < 0 || x >= p.W() || y >= p.H()) {
            reachedEdge = true;
            continue;
        }
        char& s = seen[static_cast<size_t>(y) * p.W() + x];
        if (s != 0 || p.Alpha(x, y) != 0) continue;
        s = 1;
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        todo.push_back({x + 1, y});
        todo.push_back({x - 1, y});
        todo.push_back({x, y + 1});
        todo.push_back({x, y - 1});
    }
    ASSERT_FALSE(reachedEdge);
    // A bright, nearly opaque frame within six pixels outside every side of the window,
    // along the whole side away from the rounded corners.
    const int corner = 10;
    const auto frameAcross = [&](int x, int y, int dx, int dy, int* alpha, int* bright) {
        *alpha = 0, *bright = 0;
        for (int k = 1; k <= 6; ++k) {
            const int a = p.Alpha(x + dx * k, y + dy * k);
            if (a > *alpha) {
                *alpha = a;
                *bright = p.Brightest(x + dx * k, y + dy * k);
            }
        }
    };
    int alpha, bright;
    for (int x = minX + corner; x <= maxX - corner; ++x) {
        frameAcross(x, minY, 0, -1, &alpha, &bright);
        EXPECT_GE(alpha, 235) << "above the window at " << x;
        EXPECT_GE(bright, 150) << "above the window at " << x;
        frameAcross(x, maxY, 0, 1, &alpha, &bright);
        EXPECT_GE(alpha, 235) << "below the window at " << x;
        EXPECT_GE(bright, 150) << "below the window at " << x;
    }
    for (int y = minY + corner; y <= maxY - corner; ++y) {
        frameAcross(minX, y, -1, 0, &alpha, &bright);
        EXPECT_GE(alpha, 235) << "left of the window at " << y;
        EXPECT_GE(bright, 150) << "left of the window at " << y;
        frameAcross(maxX, y, 1, 0, &alpha, &bright);
        EXPECT_GE(alpha, 235) << "right of the window at " << y;
        EXPECT_GE(bright, 150) << "right of the window at " << y;
    }
}

TEST(GamePictures, GeneratorWritesTheCommittedFilesByteForByte)
{
    qztest::ScopedTempDir dir;
    ASSERT_FALSE(dir.path().empty());
    ASSERT_EQ(RunProgram({QZIMAGEGEN_BINARY, dir.path()}), 0);
    for (const char* name : kNames) {
        const std::string made = qztest::ReadFileBytes(dir.path() + "/" + name);
        const std::string committed = qztest::ReadFileBytes(kPictureFolder + "/" + name);
        ASSERT_FALSE(committed.empty()) << name;
        EXPECT_TRUE(made == committed) << name << ": " << made.size() << " bytes made, " << committed.size()
                                       << " committed";
    }
}

TEST(GamePictures, GeneratorRefusesBadArgumentsAndMissingFolders)
{
    qztest::ScopedTempDir dir;
    ASSERT_FALSE(dir.path().empty());
    EXPECT_EQ(RunProgram({QZIMAGEGEN_BINARY}), 2);
    EXPECT_EQ(RunProgram({QZIMAGEGEN_BINARY, dir.path(), "--mocks", dir.path()}), 2);
    EXPECT_EQ(RunProgram({QZIMAGEGEN_BINARY, dir.path() + "/no-such-folder"}), 1);
    EXPECT_FALSE(qztest::FileExists(dir.path() + "/no-such-folder/bar.png"));
}

}  // namespace
