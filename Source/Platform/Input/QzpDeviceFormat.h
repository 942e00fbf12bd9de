// What the keyboard, mouse and joystick devices share in taking a program's data format and
// its notification and cooperation settings.
#pragma once

#include <vector>

#include "../System/QzpKernelObject.h"
#include "QzpDirectInput.h"

namespace qzp {
namespace input {

// One object of a device (a key, an axis, a hat or a button) as a data format can select it.
struct DeviceObject {
    const GUID* type;
    DWORD typeBits;  // DIDFT_RELAXIS, DIDFT_ABSAXIS, DIDFT_POV or DIDFT_PSHBUTTON
    DWORD instance;
    int source;      // where the device reads the object's value
};

// The first object not used yet that a format entry selects, as DirectInput matches them:
// by type, type id and instance (0xFFFF: any). -1 when none does.
int MatchFormatObject(const std::vector<DeviceObject>& objects, const std::vector<bool>& used,
                      const DIOBJECTDATAFORMAT& wanted);

// Whether a value of `width` bytes at `offset` lies within the format's data; four-byte
// values must also be aligned.
bool FitsFormat(const DIDATAFORMAT& format, DWORD offset, DWORD width);

// The kernel object a notification handle names: null for none. DIERR_HANDLE when the
// handle is not a live kernel object.
HRESULT NotificationObject(HANDLE event, KernelObjectBase** object);

// Checks a cooperative level: only `known` flags, exactly one of exclusive and non-exclusive
// and one of foreground and background (DIERR_INVALIDPARAM); with `exclusiveInForeground`,
// exclusive access only in the foreground (DIERR_UNSUPPORTED); a window given must be a live
// top-level window, and exclusive or foreground levels need one (DIERR_HANDLE).
HRESULT CheckCooperativeLevel(HWND window, DWORD flags, DWORD known, bool exclusiveInForeground);

// Whether a data format's header and object list are well formed.
bool IsWellFormedFormat(const DIDATAFORMAT* format);

// Makes `object` (may be null) the event a device holds in `held`: the device keeps its own
// reference, so the program may close its handle first; the one held before is let go.
void HoldEvent(KernelObjectBase** held, KernelObjectBase* object);

}  // namespace input
}  // namespace qzp
