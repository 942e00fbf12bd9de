// Sound system start-up and shut-down. Internal entry points.
#pragma once

int InitSoundConvert();
int EndSoundConvert();
int InitSoundSystem();
int EndSoundSystem();
// The two services that keep streamed sounds fed (the pump runs them on one-processor
// machines, the stream thread otherwise).
int RunSoundStreamServices();
int PauseAllSound();
int ResumeAllSound();
int EndMusic();
int UpdateMusicState();
