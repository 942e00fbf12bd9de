// Files dropped on a window: WM_DROPFILES carries an HDROP with the names (Windows paths,
// Shift-JIS), read with DragQueryFileA and released with DragFinish.
#pragma once

#include <string>
#include <vector>

#include "../QzpTypes.h"

namespace qzp {

using HDROP = void*;

void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of names. Otherwise copies name `index` (at most size - 1
// bytes and a 0) and returns its length; with a null buffer returns the length only.
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size);
void DragFinish(HDROP drop);

// ---- Inside the platform ------------------------------------------------------------
// Posts WM_DROPFILES with these names to the window when it accepts files; false when it
// does not.
bool DeliverDroppedFiles(HWND hwnd, const std::vector<std::string>& windowsPaths);
// Drops made and not yet finished (for tests).
int OpenDropCount();

}  // namespace qzp
