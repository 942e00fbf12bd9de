// Engine lifetime: flags, start-up switches, COM and the shut-down sequence. Internal to
// the engine. The system function table (QzSystemFunctions.h) and the engine call lock
// (QzEngineLock.h) have headers of their own.
#pragma once

struct EngineLifetime {
    int engineInitialised;
    int engineInitialising;
    int endRequested;
    int windowlessMode;
    int noGraphicsMode;
    int noSoundMode;
    int noInputMode;
};
extern EngineLifetime g_engine;

// The program's wish that the graphics device keep its floating-point precision.
int GetFpuPreserve();

// ---- COM --------------------------------------------------------------------------------
int StartCom();
int EndCom();
int IsComStarted();

// The shut-down sequence without the lock (also used by the start-up's failure exit and by
// the fatal exit).
int EngineShutdownSequence();
