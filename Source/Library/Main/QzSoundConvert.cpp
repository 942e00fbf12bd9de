// The sound-format conversion layer (not used by this program).
#include "QzSound.h"

int InitSoundConvert() { return 0; }
int EndSoundConvert() { return 0; }
