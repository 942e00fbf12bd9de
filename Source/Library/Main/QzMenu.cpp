// Menus and tool bars of the main window (not used by this program).
#include "QzSubsystems.h"

int RunMenuAutoDisplay() { return 0; }
