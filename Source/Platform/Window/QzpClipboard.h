// The clipboard (text only) and the global memory blocks that carry its data.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

using HGLOBAL = void*;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT CF_TEXT = 1;

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
size_t GlobalSize(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);  // null on success

// One owner at a time; a second OpenClipboard fails until the first closes it.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
BOOL IsClipboardFormatAvailable(UINT format);
// The clipboard's data in the format (CF_TEXT: Shift-JIS text ending in 0), owned by the
// clipboard; null when there is none or the clipboard is not open.
HGLOBAL GetClipboardData(UINT format);
// Hands the block to the clipboard, which owns it from then on. The clipboard must be open.
HGLOBAL SetClipboardData(UINT format, HGLOBAL memory);

}  // namespace qzp
