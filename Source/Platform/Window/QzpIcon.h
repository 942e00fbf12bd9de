// Icons: loaded from a module's resources (an icon file image stored as resource type
// RT_ICON) or the system's application icon.
#pragma once

#include <cstdint>
#include <vector>

#include "../QzpTypes.h"

namespace qzp {

inline const char* MAKEINTRESOURCEA(int id)
{
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(static_cast<uint16_t>(id)));
}
inline bool IS_INTRESOURCE(const char* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }
inline const char* IDI_APPLICATION() { return MAKEINTRESOURCEA(32512); }

// Loads the icon `name` of the module (a null instance and IDI_APPLICATION: the system's
// application icon). Null when the module has no such icon or its image is not a 32-bit
// icon file image.
HICON LoadIconA(HINSTANCE instance, const char* name);
BOOL DestroyIcon(HICON icon);

// ---- Inside the platform ------------------------------------------------------------
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> argb;  // width * height, rows top-down, 0xAARRGGBB
};
// The picture of an icon handle, or null for a handle that is not an icon.
const IconImage* IconPicture(HICON icon);
// Decodes an icon file image ("ICO": a directory and 32-bit DIB entries); picks the largest
// entry. False for anything else.
bool DecodeIconFile(const uint8_t* data, size_t size, IconImage* image);

}  // namespace qzp
