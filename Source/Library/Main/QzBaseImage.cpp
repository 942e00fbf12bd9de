// Base images and decoders come with the image subsystem.
#include "QzBaseImage.h"

int InitBaseImageModule() { return 0; }
int EndBaseImageModule() { return 0; }
