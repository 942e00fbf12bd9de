// Module image files: how a program carries a module of its own and loads it from disk by
// path, as a library file on the system would be.
//
// An image is text: the first line "QZPMODULE 1", then "key=value" lines, of which "name="
// names the module the loader binds (one of the image modules in QzpModuleTable.h). Other
// lines (exports, a description) are for people reading the file.
#pragma once

#include <cstddef>

#include "QzpModule.h"

namespace qzp {

// The module an image names, or null when the bytes are no module image or name a module the
// platform does not have.
const ModuleDefinition* ModuleFromImage(const void* bytes, size_t size);

}  // namespace qzp
