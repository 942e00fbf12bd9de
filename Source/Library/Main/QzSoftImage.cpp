// Software-image handles (not used by this program).
#include "QzSubsystems.h"

int InitSoftImageHandleType() { return 0; }
int ReleaseAllSoftImages() { return 0; }
int EndSoftImageManager() { return 0; }
