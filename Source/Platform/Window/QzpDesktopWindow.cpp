// The desktop window's handle.
#include "QzpWindow.h"

namespace qzp {

HWND GetDesktopWindow()
{
    // An address no window record can have: a static object of this unit.
    static char desktop;
    return reinterpret_cast<HWND>(&desktop);
}

}  // namespace qzp
