// Zorbling: keep the ball in play with the bar, collect the spinning stars.
//
// Left and Right move the bar (and start a game on the title screen); Space pauses a
// running game and, after the ball has fallen past the bar, starts a new one. The frame
// loop runs at 60 frames per second.
#include <ctime>

#include "QzLib.h"
#include "Zorbling.h"

int KeyHoldCounter[256];

void ApplyKeyStates(const char* tmpKey)
{
    for (int k = 0; k < 256; ++k) {
        if (tmpKey[k] != 0) {
            KeyHoldCounter[k] += 1;
        } else {
            KeyHoldCounter[k] = 0;
        }
    }
}

int UpdateKeyHoldCounters()
{
    char tmpKey[256] = {};
    GetAllKeyStates(tmpKey);
    ApplyKeyStates(tmpKey);
    return 0;
}

// Milliseconds from `start` to `now`; the tick count wraps past 2^31 back to 0, so the
// difference is taken in the same 31 bits.
static int Elapsed(int start, int now) { return (now - start) & 0x7FFFFFFF; }

void FrameRateKeeper::Clear()
{
    startTime = 0;
    count = 0;
    measuredFps = 0.0f;
}

bool FrameRateKeeper::Update()
{
    if (count == 0) startTime = GetTickMs(0);
    if (count == 60) {
        int now = GetTickMs(0);
        measuredFps = 1000.0f / (Elapsed(startTime, now) / 60.0f);
        count = 0;
        startTime = now;
    }
    count += 1;
    return true;
}

// Frame n of a 60-frame block ends no earlier than n * 1000 / 60 ms after the block began.
void FrameRateKeeper::Wait()
{
    int wait = count * 1000 / 60 - Elapsed(startTime, GetTickMs(0));
    if (wait > 0) qzp::Sleep(static_cast<qzp::DWORD>(wait));
}

namespace {

bool Held(int key) { return KeyHoldCounter[key] >= 1; }

void DrawCentred(int x, int y, double angle, int graph)
{
    DrawGraphRotated(x, y, 1.0, angle, graph, 1, 0);
}

}  // namespace

void StartZorbling(ZorblingGame& g)
{
    g.fps.Clear();
    g.barX = 320;
    g.barY = 450;
    g.ballX = 320;
    g.ballY = 431;
    g.barGraph = LoadImageGraph("data/img/bar.png", 0);
    g.ballGraph = LoadImageGraph("data/img/ball.png", 0);
    g.starGraph = LoadImageGraph("data/img/star.png", 0);
    g.startGraph = LoadImageGraph("data/img/Start.png", 0);
    g.scoreGraph = LoadImageGraph("data/img/score.png", 0);
    g.pauseGraph = LoadImageGraph("data/img/pause.png", 0);
    g.dirX = 0;
    g.dirY = 0;
    g.gameState = StateTitle;
    g.savedState = 0;
    g.gameOver = 0;
    g.pauseHidden = 0;
    g.score = 0;
    g.speed = 5;
    SeedRandom(static_cast<int>(std::time(nullptr)));
    for (int i = 0; i < kStarCount; ++i) g.Random_x[i] = RandomUpTo(640);
    for (int i = 0; i < kStarCount; ++i) g.Random_y[i] = RandomUpTo(400);
    g.starAngle = 3.141592654;
    SetDefaultFontType(2);
    SetDefaultFontThickness(1);
    SetDefaultFontSize(20);
}

// The game's rules for one frame, after the key hold counters were updated.
void RunZorblingRules(ZorblingGame& g)
{
    const bool space = Held(KeySpace);

    // Pause: Space pauses a running game; in every state it hides the pause picture.
    if (space && g.gameOver == 0) {
        if (g.gameState == StatePlayRight || g.gameState == StatePlayLeft) {
            g.savedState = g.gameState;
            g.gameState = StatePaused;
        }
        g.pauseHidden = 1;
    }
    // Restart after a game over.
    if (space && g.gameOver == 1) {
        g.gameState = StateTitle;
        g.gameOver = 0;
        SetDefaultFontSize(20);
        g.barX = 320;
        g.barY = 450;
        g.ballX = 320;
        g.ballY = 431;
        g.dirX = 0;
        g.dirY = 0;
        g.speed = 5;
        g.score = 0;
        g.savedState = 0;
    }
    if (g.ballY < 420 && g.pauseGraph != 0) g.pauseHidden = 0;

    if (g.gameOver == 0) DrawTextFormatted(0, 0, MakeScreenColor(255, 255, 255), "Score:%d", g.score);

    // Arrows resume a pause, start a game from the title, and move the bar.
    if (Held(KeyRight) && g.barX <= 605) {
        if (g.gameState == StatePaused) g.gameState = g.savedState;
        if (g.gameState == StateTitle) g.gameState = StatePlayRight;
        g.barX += g.speed + 2;
    }
    if (Held(KeyLeft) && g.barX >= 35) {
        if (g.gameState == StatePaused) g.gameState = g.savedState;
        if (g.gameState == StateTitle) g.gameState = StatePlayLeft;
        g.barX -= g.speed + 2;
    }

    // The ball fell past the bar.
    if (g.ballY >= 505) {
        g.gameOver = 1;
        g.ballX = 320;
        g.ballY = 510;
    }

    // Stars touched by the ball (at its position before this frame's move) are collected
    // and placed anew.
    for (int i = 0; i < kStarCount; ++i) {
        g.Range_x[i] = g.Random_x[i] - g.ballX;
        if (g.Range_x[i] < 0) g.Range_x[i] = -g.Range_x[i];
        g.Range_y[i] = g.Random_y[i] - g.ballY;
        if (g.Range_y[i] < 0) g.Range_y[i] = -g.Range_y[i];
        if (g.Range_x[i] <= 28 && g.Range_y[i] <= 28) {
            g.score += 20;
            g.Random_x[i] = RandomUpTo(640);
            g.Random_y[i] = RandomUpTo(400);
        }
    }

    g.barLeft = g.barX - 35;
    g.barRight = g.barX + 35;
    g.starAngle -= 10.0;

    if (g.score >= 500 && g.score < 1000) g.speed = 6;
    if (g.score >= 1000) g.speed = 7;

    // Bounces toggle their direction flag and score.
    if (g.ballX >= 640 || g.ballX <= 0) {
        g.score += 1;
        g.dirX = 1 - g.dirX;
    }
    if (g.barLeft < g.ballX && g.ballX < g.barRight && 431 < g.ballY && g.ballY < 440) {
        g.score += 10;
        g.dirY = 1 - g.dirY;
    }
    if (g.ballY <= 0) {
        g.score += 1;
        g.dirY = 1 - g.dirY;
    }

    // The ball moves only while playing; a game started with Left mirrors the x sense.
    if (g.gameState == StatePlayRight || g.gameState == StatePlayLeft) {
        g.ballY += g.dirY == 0 ? -g.speed : g.speed;
        int towardsRight = g.gameState == StatePlayRight ? (g.dirX == 0) : (g.dirX == 1);
        g.ballX += towardsRight ? g.speed : -g.speed;
    }

    for (int i = 0; i < kStarCount; ++i) DrawCentred(g.Random_x[i], g.Random_y[i], g.starAngle, g.starGraph);
    DrawCentred(g.ballX, g.ballY, 0.0, g.ballGraph);
    DrawCentred(g.barX, g.barY, 0.0, g.barGraph);
    if (g.gameState == StateTitle) DrawCentred(320, 220, 0.0, g.startGraph);
    if (g.gameState == StatePaused && g.pauseHidden == 0) DrawCentred(320, 220, 0.0, g.pauseGraph);
    if (g.gameOver == 1) {
        SetDefaultFontSize(40);
        DrawTextFormatted(320, 230, MakeScreenColor(255, 255, 255), "%d", g.score);
        DrawCentred(320, 220, 0.0, g.scoreGraph);
    }
}

// One pass of the frame loop; non-zero when the loop must end.
int RunZorblingFrame(ZorblingGame& g)
{
    if (PresentScreen() != 0) return 1;
    if (PumpWindowMessages() != 0) return 1;
    if (ClearDrawTarget(nullptr) != 0) return 1;
    if (UpdateKeyHoldCounters() != 0) return 1;
    g.fps.Update();
    RunZorblingRules(g);
    g.fps.Wait();
    return 0;
}

int ZorblingMain()
{
    SetMainWindowTitle("Zorbling");
    SetMainWindowIconId(102);
    ChangeWindowMode(1);
    EngineInit();
    SelectDrawTarget(-2);
    ZorblingGame game{};
    StartZorbling(game);
    while (RunZorblingFrame(game) == 0) {
    }
    EngineEnd();
    return 0;
}
