// Used when the program is built without SDL2: the SDL back-end is never available.
#include "../QzpBackend.h"

namespace qzp {

bool SdlBackendBootstrap(BackendTable*) { return false; }

}  // namespace qzp
