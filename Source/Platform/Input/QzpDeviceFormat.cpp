// Data format matching and the checks of notification and cooperation settings shared by the
// DirectInput devices.
#include "QzpDeviceFormat.h"

#include "../Window/QzpWindowObject.h"

namespace qzp {
namespace input {

// Returns the index of the first object not yet used that matches the wanted format, or -1. The
// object needs any overlap with the low eight type bits, the same GUID when one is given, and the
// same instance unless the wanted instance is 0xFFFF.
int MatchFormatObject(const std::vector<DeviceObject>& objects, const std::vector<bool>& used,
                      const DIOBJECTDATAFORMAT& wanted)
{
    const DWORD typeBits = wanted.dwType & 0xFF;
    const DWORD instance = DIDFT_GETINSTANCE(wanted.dwType);
    const bool anyInstance = instance == 0xFFFF;
    for (size_t k = 0; k < objects.size(); ++k) {
        const DeviceObject& object = objects[k];
        if (used[k]) continue;
        if (typeBits != 0 && (object.typeBits & typeBits) == 0) continue;
        if (wanted.pguid != nullptr && !IsEqualGUID(*wanted.pguid, *object.type)) continue;
        if (!anyInstance && object.instance != instance) continue;
        return static_cast<int>(k);
    }
    return -1;
}

// Four-byte fields must start on a multiple of 4. The size check subtracts instead of adding, so a
// large offset cannot wrap. For example, with a data size of 16, offset 12 width 4 fits, but
// offset 14 width 4 does not.
bool FitsFormat(const DIDATAFORMAT& format, DWORD offset, DWORD width)
{
    if (width == 4 && offset % 4 != 0) return false;
    return offset <= format.dwDataSize && format.dwDataSize - offset >= width;
}

// A null event clears the notification and succeeds. Any other handle must name a live kernel
// object.
HRESULT NotificationObject(HANDLE event, KernelObjectBase** object)
{
    *object = nullptr;
    if (event == nullptr) return DI_OK;
    *object = KernelObjectAs<KernelObjectBase>(event);
    return *object != nullptr ? DI_OK : DIERR_HANDLE;
}

HRESULT CheckCooperativeLevel(HWND window, DWORD flags, DWORD known, bool exclusiveInForeground)
{
    const bool exclusive = (flags & DISCL_EXCLUSIVE) != 0;
    const bool foreground = (flags & DISCL_FOREGROUND) != 0;
    // Unknown flags are rejected. Exactly one of exclusive or nonexclusive must be set, and
    // exactly one of foreground or background.
    if ((flags & ~known) != 0 || exclusive == ((flags & DISCL_NONEXCLUSIVE) != 0) ||
        foreground == ((flags & DISCL_BACKGROUND) != 0)) {
        return DIERR_INVALIDPARAM;
    }
    if (exclusiveInForeground && exclusive && !foreground) return DIERR_UNSUPPORTED;
    // Without a window only the shared background level is possible.
    WindowObject* object = window != nullptr ? LiveWindow(window) : nullptr;
    // A given window must be live and have no parent.
    if (window != nullptr && (object == nullptr || object->parent != nullptr)) return DIERR_HANDLE;
    if (window == nullptr && (exclusive || foreground)) return DIERR_HANDLE;
    return DI_OK;
}

// Also rejects a format that declares objects but supplies no object array.
bool IsWellFormedFormat(const DIDATAFORMAT* format)
{
    return format != nullptr && format->dwSize == sizeof(DIDATAFORMAT) &&
           format->dwObjSize == sizeof(DIOBJECTDATAFORMAT) && format->dwDataSize % 4 == 0 &&
           (format->dwNumObjs == 0 || format->rgodf != nullptr);
}

// Any event held before is released, and a reference is added to the new one, which may be null.
void HoldEvent(KernelObjectBase** held, KernelObjectBase* object)
{
    if (*held != nullptr) ReleaseKernelObject(*held);
    if (object != nullptr) object->references.fetch_add(1);
    *held = object;
}

}  // namespace input
}  // namespace qzp
