// Zorbling: the game's state and its rule functions, shared by the game program, the rule
// tests and the frame-pacing benchmark. The program's entry point is in ZorblingMain.cpp.
#pragma once

// The engine's key codes the game reads.
constexpr int KeySpace = 57;
constexpr int KeyLeft = 203;
constexpr int KeyRight = 205;

constexpr int StateTitle = 0;
constexpr int StatePlayRight = 1;
constexpr int StatePlayLeft = 2;
constexpr int StatePaused = 3;

constexpr int kStarCount = 6;

// Keeps the frame loop at 60 frames per second, in blocks of 60 frames.
struct FrameRateKeeper {
    int startTime;
    int count;
    float measuredFps;

    void Clear();
    bool Update();  // once per frame, before the rules
    void Wait();    // once per frame, after drawing: sleeps the rest of the frame's share
};

// Everything the game knows, alive for the whole run.
struct ZorblingGame {
    int barX, barY;
    int ballX, ballY;
    int dirX, dirY;
    int speed;
    int score;
    int gameState;
    int savedState;
    int gameOver;
    int pauseHidden;
    int Random_x[kStarCount], Random_y[kStarCount];
    int Range_x[kStarCount], Range_y[kStarCount];
    double starAngle;
    int barLeft, barRight;
    int barGraph, ballGraph, starGraph, startGraph, scoreGraph, pauseGraph;
    FrameRateKeeper fps;
};

// Frames each key has been held, up to and including the current one; 0 while it is up.
extern int KeyHoldCounter[256];

void ApplyKeyStates(const char* tmpKey);    // one frame's 256 key bytes into the counters
int UpdateKeyHoldCounters();                // GetAllKeyStates, then ApplyKeyStates; 0
void StartZorbling(ZorblingGame& g);        // loads the pictures, places the stars, sets the font
void RunZorblingRules(ZorblingGame& g);     // the rules and drawing of one frame
int RunZorblingFrame(ZorblingGame& g);      // one pass of the frame loop; non-zero: leave it
int ZorblingMain();                         // the whole run, after the window options

// Adds the game's icon (resource 102) to the program's resources, as a resource compiler
// would have put it into the executable. 0, or -1 when the engine refuses it.
int RegisterZorblingIcon();
