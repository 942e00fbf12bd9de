// 3D models, animation and physics (not used by this program).
#include "QzSubsystems.h"

int InitModelModule() { return 0; }
int EndModelModule() { return 0; }
