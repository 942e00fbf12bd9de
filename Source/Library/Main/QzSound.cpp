// Sound output comes with the sound subsystem; until then nothing plays.
#include "QzSound.h"

int InitSoundSystem() { return 0; }
int EndSoundSystem() { return 0; }
int RunSoundStreamServices() { return 0; }
int PauseAllSound() { return 0; }
int ResumeAllSound() { return 0; }
int EndMusic() { return 0; }
int UpdateMusicState() { return 0; }
