// The engine's random generator comes with the utilities; until then it is a fixed
// sequence.
#include "QzLib.h"

int SeedRandom(int) { return 0; }
int RandomUpTo(int) { return 0; }
