// Everything a back-end may call in the portable platform, in one include. A back-end's
// files include the seam (QzpBackend.h), this header and their own headers, nothing else of
// the platform.
//
//   window records     LiveWindow, WindowObject (read; hostData is the back-end's),
//                      PrimaryWindow, IsFullScreenStyle, Width, Height, PackPoint, PackSize,
//                      SetWindowClientFromHost, SetWindowStateFromHost,
//                      SetForegroundFromHost
//   messages           PostMessageA, MAKEWPARAM, the WM_ / SIZE_ / WA_ / SW_ values
//   painting           InvalidateRect
//   pictures           ScalePictureInto, FrameView, PictureView (Window/QzpFrameScale.h):
//                      the scaling every picture shown in part of a client area follows
//   host input         input::OnHostKey, OnHostKeysReleased, OnHostMouseButton,
//                      OnHostMouseMotion, OnHostMouseWheel (Input/QzpHostKeys.h): keys and
//                      the mouse take the same path whether a user or a test made them
//   pads               input::AttachXInputPad, AttachJoystick, DetachPad, SetXInputState,
//                      SetJoystickState, SetPadMotorListener (Input/QzpPads.h)
//   paths and drops    WindowsPathFromHost, DeliverDroppedFiles
//   icons              IconImage (pixels 0xAARRGGBB)
//   text               ConvertText (iconv names, for example "UTF-8" and "CP932")
#pragma once

#include "../Files/QzpPath.h"
#include "../Input/QzpHostKeys.h"
#include "../Input/QzpPads.h"
#include "../System/QzpTextConvert.h"
#include "../Window/QzpDropFiles.h"
#include "../Window/QzpFrameScale.h"
#include "../Window/QzpIcon.h"
#include "../Window/QzpMessages.h"
#include "../Window/QzpPaint.h"
#include "../Window/QzpWindow.h"
#include "../Window/QzpWindowObject.h"
