// Everything the engine uses of the Window area, in one include.
#pragma once

#include "QzpClipboard.h"
#include "QzpCursor.h"
#include "QzpDropFiles.h"
#include "QzpIcon.h"
#include "QzpMessages.h"
#include "QzpPaint.h"
#include "QzpSystemParameters.h"
#include "QzpWindow.h"
#include "QzpWindowTimer.h"
