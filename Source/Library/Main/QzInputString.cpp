// IME character input (not used by this program).
#include "QzSubsystems.h"

int InitInputString() { return 0; }
int RunImeStep() { return 0; }
int RestartIme() { return 0; }
