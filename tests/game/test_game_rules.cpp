// The game's rules, driven frame by frame with scripted key states, and its frame pacing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "QzLib.h"
#include "Zorbling.h"
#include "Control/QzpControl.h"
#include "QzSystem.h"
#include "QzSystemFunctions.h"

namespace {

// Keys held in one frame: 'S' Space, 'L' Left, 'R' Right.
void Frame(ZorblingGame& g, const std::string& keys)
{
    // A fresh all-zero array each frame means any key missing from the string counts as released
    // in that frame, which is what drops its hold counter to 0.
    char state[256] = {};
    for (char k : keys) {
        if (k == 'S') state[KeySpace] = 1;
        if (k == 'L') state[KeyLeft] = 1;
        if (k == 'R') state[KeyRight] = 1;
    }
    ApplyKeyStates(state);
    RunZorblingRules(g);
}

// A fresh game as start-up leaves it, with the stars parked where the ball never goes.
ZorblingGame NewGame()
{
    // KeyHoldCounter is global and outlives a game, so it is zeroed here; otherwise a case would
    // start with keys still counted as held from the one before.
    for (int& counter : KeyHoldCounter) counter = 0;
    ZorblingGame g{};
    StartZorbling(g);
    // Star i goes to (1000 + 100 i, 1000), e.g. star 2 at (1200, 1000), so no star is taken unless
    // a case moves one near the ball.
    for (int i = 0; i < kStarCount; ++i) {
        g.Random_x[i] = 1000 + 100 * i;
        g.Random_y[i] = 1000;
    }
    return g;
}

struct Expect {
    int gameState, barX, ballX, ballY, dirX, dirY, score, speed, gameOver, pauseHidden;
};

struct RuleCase {
    const char* name;
    // May be null, which leaves the game on the title as NewGame made it.
    std::function<void(ZorblingGame&)> setUp;
    std::vector<std::string> frames;
    Expect expect;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class GameRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(GameRules, EndsInTheExpectedState)
{
    const RuleCase& c = GetParam();
    ZorblingGame g = NewGame();
    if (c.setUp) c.setUp(g);
    for (const std::string& keys : c.frames) Frame(g, keys);
    // Space in state 1 or 2 gives state 3 before the ball moves, so SpacePausesARunningGame keeps
    // (300, 300); an arrow resumes the state held before the pause, even R after state 2. A fall
    // (505 to 515) sets gameOver and the ball then stays; a held Space restarts only once.
    EXPECT_EQ(g.gameState, c.expect.gameState) << "gameState";
    // R moves the bar from 605 to 612 but not from 606, and L from 35 to 28 but not from 34; when
    // it cannot move, the game stays on the title.
    EXPECT_EQ(g.barX, c.expect.barX) << "barX";
    EXPECT_EQ(g.ballX, c.expect.ballX) << "ballX";
    EXPECT_EQ(g.ballY, c.expect.ballY) << "ballY";
    EXPECT_EQ(g.dirX, c.expect.dirX) << "dirX";
    EXPECT_EQ(g.dirY, c.expect.dirY) << "dirY";
    EXPECT_EQ(g.score, c.expect.score) << "score";
    EXPECT_EQ(g.speed, c.expect.speed) << "speed";
    EXPECT_EQ(g.gameOver, c.expect.gameOver) << "gameOver";
    EXPECT_EQ(g.pauseHidden, c.expect.pauseHidden) << "pauseHidden";
}

// Returns a closure holding copies of the state, ball position and directions; used as a row's
// set-up or applied at once as Playing(...)(g). Bar, score and speed keep NewGame's values.
auto Playing(int state, int ballX, int ballY, int dirX, int dirY)
{
    return [=](ZorblingGame& g) {
        g.gameState = state;
        g.ballX = ballX;
        g.ballY = ballY;
        g.dirX = dirX;
        g.dirY = dirY;
    };
}

// Traced from the rows: from the title (bar 320, ball 320,431), R moves the bar 7 to 327, sets
// state 1 and moves the ball by speed 5 to (325, 426). dirY 0 moves up and 1 down; dirX 0 moves
// right in state 1 but left in state 2, so dirX 0 bounces off x 640 in state 1 and off x 0 in
// state 2. Each edge bounce scores 1 and a bar bounce 10.
const RuleCase kCases[] = {
    // name, set-up, frames, {state, barX, ballX, ballY, dirX, dirY, score, speed, over, hidden}
    {"TitleWaitsWithoutKeys", nullptr, {"", "", ""}, {0, 320, 320, 431, 0, 0, 0, 5, 0, 0}},
    {"RightStartsTowardsTheRight", nullptr, {"R"}, {1, 327, 325, 426, 0, 0, 0, 5, 0, 0}},
    {"LeftStartsTowardsTheLeft", nullptr, {"L"}, {2, 313, 315, 426, 0, 0, 0, 5, 0, 0}},
    {"BothArrowsStartRightAndCancel", nullptr, {"LR"}, {1, 320, 325, 426, 0, 0, 0, 5, 0, 0}},
    {"StartedLeftKeepsMovingLeft", nullptr, {"L", "", ""}, {2, 313, 305, 416, 0, 0, 0, 5, 0, 0}},
    {"RightEdgeBounces", Playing(1, 640, 200, 0, 0), {""}, {1, 320, 635, 195, 1, 0, 1, 5, 0, 0}},
    {"LeftEdgeBounces", Playing(1, 0, 200, 1, 0), {""}, {1, 320, 5, 195, 0, 0, 1, 5, 0, 0}},
    {"MirroredEdgeBounce", Playing(2, 0, 200, 0, 0), {""}, {2, 320, 5, 195, 1, 0, 1, 5, 0, 0}},
    {"TopEdgeBounces", Playing(1, 300, 0, 0, 0), {""}, {1, 320, 305, 5, 0, 1, 1, 5, 0, 0}},
    {"BarBounces", Playing(1, 330, 435, 0, 1), {""}, {1, 320, 335, 430, 0, 0, 10, 5, 0, 0}},
    {"BarEdgeDoesNotBounce", Playing(1, 355, 435, 0, 1), {""}, {1, 320, 360, 440, 0, 1, 0, 5, 0, 0}},
    {"StartPositionTriggersNothing", Playing(1, 320, 431, 0, 0), {""}, {1, 320, 325, 426, 0, 0, 0, 5, 0, 0}},
    {"SpacePausesARunningGame", Playing(1, 300, 300, 0, 0), {"S", "", ""},
     {3, 320, 300, 300, 0, 0, 0, 5, 0, 0}},
    {"SpaceOnTheTitleOnlyHidesThePausePicture", Playing(0, 320, 431, 0, 0), {"S"},
     {0, 320, 320, 431, 0, 0, 0, 5, 0, 1}},
    {"ArrowResumesAndMovesTheBar", Playing(2, 300, 300, 0, 0), {"S", "R"},
     {2, 327, 295, 295, 0, 0, 0, 5, 0, 0}},
    {"SecondSpaceKeepsThePause", Playing(1, 300, 300, 0, 0), {"S", "", "S"},
     {3, 320, 300, 300, 0, 0, 0, 5, 0, 0}},
    {"PausedOnAnEdgeScoresEveryFrame", Playing(1, 640, 300, 0, 0), {"S", "", ""},
     {3, 320, 640, 300, 1, 0, 3, 5, 0, 0}},
    {"PausedLowKeepsThePausePictureHidden", Playing(1, 300, 425, 0, 0), {"S", ""},
     {3, 320, 300, 425, 0, 0, 0, 5, 0, 1}},
    {"FallEndsTheGame", Playing(1, 100, 505, 0, 1), {""}, {1, 320, 325, 515, 0, 1, 0, 5, 1, 0}},
    {"FallRepeatsEveryFrame", Playing(1, 100, 505, 0, 1), {"", ""}, {1, 320, 325, 515, 0, 1, 0, 5, 1, 0}},
    {"ArrowsStillMoveTheBarAfterTheFall", Playing(1, 100, 505, 0, 1), {"", "L"},
     {1, 313, 325, 515, 0, 1, 0, 5, 1, 0}},
    {"SpaceAfterTheFallRestarts", Playing(1, 100, 505, 0, 1), {"", "S"},
     {0, 320, 320, 431, 0, 0, 0, 5, 0, 0}},
    {"HoldingSpaceThroughTheFallRestartsOnce", Playing(1, 100, 505, 0, 1), {"", "S", "S", "S"},
     {0, 320, 320, 431, 0, 0, 0, 5, 0, 1}},
    {"BarStopsAtTheRightBound", [](ZorblingGame& g) { g.barX = 606; }, {"R"},
     {0, 606, 320, 431, 0, 0, 0, 5, 0, 0}},
    {"BarMovesFromTheRightBound", [](ZorblingGame& g) { g.barX = 605; }, {"R"},
     {1, 612, 325, 426, 0, 0, 0, 5, 0, 0}},
    {"BarStopsAtTheLeftBound", [](ZorblingGame& g) { g.barX = 34; }, {"L"},
     {0, 34, 320, 431, 0, 0, 0, 5, 0, 0}},
    {"BarMovesFromTheLeftBound", [](ZorblingGame& g) { g.barX = 35; }, {"L"},
     {2, 28, 315, 426, 0, 0, 0, 5, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Zorbling, GameRules, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

// ---- Stars and speed ---------------------------------------------------------------------

struct StarCase {
    const char* name;
    int dx, dy;
    bool collected;
};

void PrintTo(const StarCase& c, std::ostream* os) { *os << c.name; }

class StarReach : public ::testing::TestWithParam<StarCase> {};

TEST_P(StarReach, CollectsWithin28PixelsOnBothAxes)
{
    const StarCase& c = GetParam();
    ZorblingGame g = NewGame();
    // Stars are tested against the ball's position before the move, so dx and dy are measured from
    // (300, 200).
    Playing(1, 300, 200, 0, 0)(g);
    g.Random_x[3] = 300 + c.dx;
    g.Random_y[3] = 200 + c.dy;
    Frame(g, "");
    // A taken star scores 20; a gap of 28 on both axes still counts, 29 on either axis does not.
    EXPECT_EQ(g.score, c.collected ? 20 : 0);
    // The ranges keep the absolute distance whether or not the star is taken, e.g. dx -29 leaves
    // 29.
    EXPECT_EQ(g.Range_x[3], c.dx < 0 ? -c.dx : c.dx);
    EXPECT_EQ(g.Range_y[3], c.dy < 0 ? -c.dy : c.dy);
    if (!c.collected) {
        EXPECT_EQ(g.Random_x[3], 300 + c.dx);
        EXPECT_EQ(g.Random_y[3], 200 + c.dy);
    } else {
        // A collected star is placed again on the field.
        EXPECT_GE(g.Random_x[3], 0);
        EXPECT_LE(g.Random_x[3], 640);
        EXPECT_GE(g.Random_y[3], 0);
        EXPECT_LE(g.Random_y[3], 400);
    }
}

INSTANTIATE_TEST_SUITE_P(Zorbling, StarReach,
                         ::testing::Values(StarCase{"At28BelowRight", 28, 28, true},
                                           StarCase{"At28AboveLeft", -28, -28, true},
                                           StarCase{"At28Mixed", 28, -28, true},
                                           StarCase{"At29OnX", 29, 0, false},
                                           StarCase{"At29OnXLeft", -29, 0, false},
                                           StarCase{"At29OnY", 0, 29, false},
                                           StarCase{"At29OnYAbove", 0, -29, false}),
                         [](const ::testing::TestParamInfo<StarCase>& info) { return info.param.name; });

TEST(ZorblingStars, TheBallsPositionBeforeTheMoveIsTested)
{
    ZorblingGame g = NewGame();
    Playing(1, 300, 200, 0, 0)(g);
    // After this frame's move the ball would be at (305, 195), 28 from the star; before it,
    // 33 away: not collected.
    g.Random_x[0] = 333;
    g.Random_y[0] = 200;
    Frame(g, "");
    EXPECT_EQ(g.score, 0);
    // This frame starts with the ball at (305, 195), 28 and 5 from the star, so it is taken before
    // the move.
    Frame(g, "");
    EXPECT_EQ(g.score, 20);
}

TEST(ZorblingStars, StarsAreCollectedOnTheTitleAndWhilePaused)
{
    ZorblingGame g = NewGame();
    g.Random_x[1] = 320;
    // Star 1 sits 28 above the resting ball, so a frame with no key takes it while the game stays
    // on the title.
    g.Random_y[1] = 431 - 28;
    Frame(g, "");
    EXPECT_EQ(g.score, 20);
    EXPECT_EQ(g.gameState, StateTitle);
}

struct SpeedCase {
    const char* name;
    int scoreBefore;
    int expectedSpeed;
};

void PrintTo(const SpeedCase& c, std::ostream* os) { *os << c.name; }

class SpeedUp : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedUp, TheStarThatCrossesAThresholdSpeedsUpThatSameFrame)
{
    const SpeedCase& c = GetParam();
    ZorblingGame g = NewGame();
    Playing(1, 300, 200, 0, 0)(g);
    g.score = c.scoreBefore;
    // Star 2 is on the ball, so it is taken this frame and its 20 points set the speed: 480 + 20 =
    // 500 gives 6, 980 + 20 = 1000 gives 7, 470 + 20 = 490 keeps 5.
    g.Random_x[2] = 300;
    g.Random_y[2] = 200;
    Frame(g, "");
    EXPECT_EQ(g.score, c.scoreBefore + 20);
    EXPECT_EQ(g.speed, c.expectedSpeed);
    // The move of this frame already uses the new speed.
    EXPECT_EQ(g.ballX, 300 + c.expectedSpeed);
    EXPECT_EQ(g.ballY, 200 - c.expectedSpeed);
}

INSTANTIATE_TEST_SUITE_P(Zorbling, SpeedUp,
                         ::testing::Values(SpeedCase{"Below500", 470, 5},
                                           SpeedCase{"Reaches500", 480, 6},
                                           SpeedCase{"From499To519", 499, 6},
                                           SpeedCase{"Below1000", 970, 6},
                                           SpeedCase{"Reaches1000", 980, 7}),
                         [](const ::testing::TestParamInfo<SpeedCase>& info) { return info.param.name; });

TEST(ZorblingSpeed, SpeedStaysAfterTheFallAndRestartResetsIt)
{
    ZorblingGame g = NewGame();
    Playing(1, 100, 505, 0, 1)(g);
    // With 1200 points the fall frame leaves speed 7, which holds while the game is over; Space
    // then restarts with speed 5 and score 0.
    g.score = 1200;
    Frame(g, "");
    EXPECT_EQ(g.gameOver, 1);
    EXPECT_EQ(g.speed, 7);
    Frame(g, "");
    EXPECT_EQ(g.speed, 7);
    g.Random_x[0] = 640;  // stars stay where they are through a restart
    Frame(g, "S");
    EXPECT_EQ(g.speed, 5);
    EXPECT_EQ(g.score, 0);
    EXPECT_EQ(g.Random_x[0], 640);
}

TEST(ZorblingStars, StarAngleTurnsTenRadiansEveryFrameWithoutWrapping)
{
    ZorblingGame g = NewGame();
    for (int i = 0; i < 100; ++i) Frame(g, "");
    // After 100 frames the angle is 3.141592654 - 1000, so it falls by 10 per frame and is never
    // reduced to a range.
    EXPECT_DOUBLE_EQ(g.starAngle, 3.141592654 - 1000.0);
}

TEST(ZorblingKeys, HoldCountersCountConsecutiveFrames)
{
    ZorblingGame g = NewGame();
    Frame(g, "S");
    Frame(g, "SR");
    Frame(g, "SR");
    EXPECT_EQ(KeyHoldCounter[KeySpace], 3);
    EXPECT_EQ(KeyHoldCounter[KeyRight], 2);
    EXPECT_EQ(KeyHoldCounter[KeyLeft], 0);
    Frame(g, "R");
    // Released in the fourth frame, Space drops to 0, while Right, held since the second frame,
    // reaches 3.
    EXPECT_EQ(KeyHoldCounter[KeySpace], 0);
    EXPECT_EQ(KeyHoldCounter[KeyRight], 3);
}

// ---- Frame pacing ------------------------------------------------------------------------

TEST(FrameRateKeeper, EachFrameEndsNoEarlierThanItsShareOfTheBlock)
{
    // The function table is loaded before GetTickMs or the keeper are used and released when each
    // test ends.
    LoadSystemFunctionTable();
    FrameRateKeeper fps{};
    fps.Clear();
    for (int frame = 1; frame <= 6; ++frame) {
        fps.Update();
        fps.Wait();
        EXPECT_EQ(fps.count, frame);
        // Integer division: frame 1 must end at least 16 ms after startTime, frame 6 at least 100
        // ms.
        EXPECT_GE(GetTickMs(0) - fps.startTime, frame * 1000 / 60) << "frame " << frame;
    }
    EXPECT_EQ(fps.measuredFps, 0.0f);  // no block completed yet
    ReleaseSystemFunctionTable();
}

TEST(FrameRateKeeper, ABlockOfSixtyFramesMeasuresTheRateAndStartsAgain)
{
    LoadSystemFunctionTable();
    FrameRateKeeper fps{};
    fps.Clear();
    fps.Update();
    // Count 60 with startTime 1200 ms back makes this Update close a block: 60000 / 1200 = 50 fps.
    fps.count = 60;
    int before = GetTickMs(0);
    fps.startTime = before - 1200;  // the block took 1.2 s: 50 frames per second
    fps.Update();
    int after = GetTickMs(0);
    EXPECT_EQ(fps.count, 1);
    // The rate is 60000 over the milliseconds between the old startTime and the new one this
    // Update set.
    EXPECT_NEAR(fps.measuredFps, 60000.0f / (fps.startTime - (before - 1200)), 0.01f);
    EXPECT_NEAR(fps.measuredFps, 50.0f, 1.0f);
    // The new block starts now, so lateness never carries over beyond one block.
    EXPECT_GE(fps.startTime, before);
    EXPECT_LE(fps.startTime, after);
    ReleaseSystemFunctionTable();
}

TEST(FrameRateKeeper, TheTickCountWrappingInsideABlockDoesNotStallTheFrame)
{
    LoadSystemFunctionTable();
    // Place the millisecond counter 10 ms before its 31-bit wrap.
    qzp::control::SetTickOffset(0);
    qzp::DWORD now = g_sys.timeGetTime();
    qzp::control::SetTickOffset(0x7FFFFFFFu - (now & 0x7FFFFFFFu) - 10u);
    FrameRateKeeper fps{};
    fps.Clear();
    fps.Update();
    EXPECT_GT(fps.startTime, 0x7FFFFFFF - 100);
    // On the manual clock, Sleep(30) carries the counter past the wrap, leaving startTime about
    // 2^31 above the current tick.
    qzp::control::UseManualClock(true);
    qzp::Sleep(30);
    EXPECT_LT(GetTickMs(0), 1000);  // wrapped
    // Frame 1 of the block is already late: no wait at all (before, the difference across
    // the wrap asked for a sleep of about 2^31 ms).
    fps.Wait();
    fps.count = 60;
    fps.Update();
    EXPECT_GT(fps.measuredFps, 0.0f);
    // The real clock and a zero offset are restored so later tests read normal time.
    qzp::control::UseManualClock(false);
    qzp::control::SetTickOffset(0);
    ReleaseSystemFunctionTable();
}

}  // namespace
