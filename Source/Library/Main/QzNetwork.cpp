// Networking (not used by this program).
#include "QzSubsystems.h"

int EndNetwork() { return 0; }
int ProcessNetworkMessages() { return 0; }
