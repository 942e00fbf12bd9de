// Wide text to a code page: the system's WideCharToMultiByte.
//
// Wide characters are the host's wchar_t (one code point each). Code page 932 (also asked
// for as CP_ACP or CP_OEMCP, which are 932 on this system) and UTF-8 are served.
#pragma once

#include "../QzpTypes.h"

namespace qzp {

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_UTF8 = 65001;

// Converts `wideLength` characters of `wide` (-1: up to and including its terminator).
// With `outSize` 0 nothing is written and the number of bytes needed is returned.
// Otherwise returns the number of bytes written, or 0 when they do not fit (as many whole
// characters as fit are written first) or the code page is not served. A character the
// code page lacks becomes `defaultChar` (null: "?") and sets *usedDefault.
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* wide, int wideLength, char* out,
                        int outSize, const char* defaultChar, BOOL* usedDefault);

}  // namespace qzp
