// Software drawing mode: the screen image shown in a window as a device-independent bitmap.
#pragma once

#include "../../Platform/QzpTypes.h"
#include "QzMemImg.h"

// Copies `source` of the screen image (screenHeight rows) into `dest` of the window's client
// area: unscaled when both have the same size and the source is the whole image, else
// stretched. 0, or -1 when the window cannot take it.
int CopyScreenImageToWindow(qzp::HWND window, const MEMIMG* image, int screenHeight, const qzp::RECT& source,
                            const qzp::RECT& dest);
