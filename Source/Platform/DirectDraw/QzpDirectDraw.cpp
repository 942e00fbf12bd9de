// The DirectDraw-7-style object: state checks, the vertical-blank calls over the platform's
// vertical-blank source, and the video memory report.
#include "QzpDirectDraw.h"

#include <atomic>

#include "../QzpFaults.h"
#include "../System/QzpComObject.h"
#include "../Window/QzpVerticalBlank.h"
#include "../Window/QzpWindowObject.h"

namespace qzp {

// The class id is registered with CreateDirectDraw below, and the interface id is the only one
// CreateDirectDraw accepts.
const CLSID CLSID_DirectDraw7 = {0x515A4401, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x44, 0x44, 0x52, 0x07}};
const IID IID_IDirectDraw7 = {0x515A4402, 0x7A01, 0x11D0, {0x9E, 0x01, 0x51, 0x5A, 0x44, 0x44, 0x49, 0x07}};

namespace {

// 256 MiB, reported for both total and free until SetDirectDrawVideoMemory changes them.
constexpr LONGLONG kDefaultVideoMemory = 256LL * 1024 * 1024;
// Every bit SetCooperativeLevel accepts. Flags with any other bit are refused before the
// combination rules are checked.
constexpr DWORD kKnownLevels = DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_NOWINDOWCHANGES | DDSCL_NORMAL |
                               DDSCL_EXCLUSIVE | DDSCL_ALLOWMODEX | DDSCL_SETFOCUSWINDOW | DDSCL_SETDEVICEWINDOW |
                               DDSCL_CREATEDEVICEWINDOW | DDSCL_MULTITHREADED | DDSCL_FPUSETUP | DDSCL_FPUPRESERVE;
// A DDSCAPS2 naming any of these bits is answered with the video-memory figures.
constexpr DWORD kVideoMemoryKinds = DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM | DDSCAPS_NONLOCALVIDMEM | DDSCAPS_TEXTURE;

std::atomic<LONGLONG> g_videoTotal{kDefaultVideoMemory};
std::atomic<LONGLONG> g_videoFree{kDefaultVideoMemory};
// Shared by all objects: the flags of the last successful SetCooperativeLevel on any of them.
std::atomic<DWORD> g_lastLevel{0};
// Counts objects from construction to destruction.
std::atomic<int> g_live{0};

// Narrows a 64-bit byte count to a DWORD: 5 GiB becomes 0xFFFFFFFF and a negative value becomes 0.
DWORD Clamp32(LONGLONG value)
{
    if (value < 0) return 0;
    return value > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<DWORD>(value);
}

class DirectDrawObject final : public ComObject<IDirectDraw7> {
public:
    DirectDrawObject() : ComObject<IDirectDraw7>(IID_IDirectDraw7) { ++g_live; }

    HRESULT Initialize(GUID* driver) override
    {
        // Checked before the driver and the fault, so a second call answers ALREADYINITIALIZED. A
        // failed call leaves the object uninitialised, so it may be retried.
        if (initialised_) return DDERR_ALREADYINITIALIZED;
        if (driver != nullptr) return DDERR_INVALIDDIRECTDRAWGUID;
        if (faults::ShouldFail("DirectDraw.Initialize")) return DDERR_GENERIC;
        initialised_ = true;
        return DD_OK;
    }

    HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override
    {
        if (!initialised_) return DDERR_NOTINITIALIZED;
        if ((flags & ~kKnownLevels) != 0) return DDERR_INVALIDPARAMS;
        const bool normal = (flags & DDSCL_NORMAL) != 0;
        const bool exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
        const bool fullScreen = (flags & DDSCL_FULLSCREEN) != 0;
        // Exactly one of NORMAL and EXCLUSIVE is allowed. 0x18 (both) and 0x1 (neither) are
        // refused, while 0x11 (EXCLUSIVE | FULLSCREEN) passes with a live window.
        if (normal == exclusive) return DDERR_INVALIDPARAMS;
        if (normal && fullScreen) return DDERR_INVALIDPARAMS;
        if (exclusive && (!fullScreen || hwnd == nullptr)) return DDERR_INVALIDPARAMS;
        // A given window must be alive even under NORMAL, where it may also be null.
        if (hwnd != nullptr && LiveWindow(hwnd) == nullptr) return DDERR_INVALIDPARAMS;
        if (faults::ShouldFail("DirectDraw.SetCooperativeLevel")) return DDERR_GENERIC;
        // Stored only after every check passes, so a refused call leaves the previous level in
        // place.
        g_lastLevel = flags;
        return DD_OK;
    }

    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) override
    {
        if (!initialised_) return DDERR_NOTINITIALIZED;
        // The event is checked before the flags, so a non-null event with BLOCKBEGINEVENT answers
        // INVALIDPARAMS, not UNSUPPORTED.
        if (event != nullptr) return DDERR_INVALIDPARAMS;
        if (flags == DDWAITVB_BLOCKBEGINEVENT) return DDERR_UNSUPPORTED;
        // The flags must be exactly one value, so BLOCKBEGIN | BLOCKEND (0x5) is refused.
        if (flags != DDWAITVB_BLOCKBEGIN && flags != DDWAITVB_BLOCKEND) return DDERR_INVALIDPARAMS;
        if (faults::ShouldFail("DirectDraw.WaitForVerticalBlank")) return DDERR_GENERIC;
        if (flags == DDWAITVB_BLOCKBEGIN) {
            WaitForVerticalBlankBegin();
        } else {
            WaitForVerticalBlankEnd();
        }
        return DD_OK;
    }

    HRESULT GetVerticalBlankStatus(BOOL* inBlank) override
    {
        if (!initialised_) return DDERR_NOTINITIALIZED;
        if (inBlank == nullptr) return DDERR_INVALIDPARAMS;
        if (faults::ShouldFail("DirectDraw.GetVerticalBlankStatus")) return DDERR_GENERIC;
        *inBlank = InVerticalBlank() ? TRUE : FALSE;
        return DD_OK;
    }

    HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) override
    {
        if (!initialised_) return DDERR_NOTINITIALIZED;
        if (caps == nullptr) return DDERR_INVALIDPARAMS;
        if (faults::ShouldFail("DirectDraw.GetAvailableVidMem")) return DDERR_GENERIC;
        // A dwCaps of 0, or one with only other bits, gives 0 for both figures.
        const bool video = (caps->dwCaps & kVideoMemoryKinds) != 0;
        if (total != nullptr) *total = video ? Clamp32(g_videoTotal.load()) : 0;
        if (free != nullptr) *free = video ? Clamp32(g_videoFree.load()) : 0;
        return DD_OK;
    }

private:
    // Private, and its only work is lowering the live count.
    ~DirectDrawObject() override { --g_live; }

    bool initialised_ = false;
};

HRESULT CreateDirectDraw(const IID& iid, void** object)
{
    // The fault is checked before the interface id, so an armed fault fails even a request for a
    // wrong interface. *object is written only on success.
    if (faults::ShouldFail("DirectDraw.Create")) return REGDB_E_CLASSNOTREG;
    if (!IsEqualGUID(iid, IID_IDirectDraw7)) return E_NOINTERFACE;
    *object = static_cast<IDirectDraw7*>(new DirectDrawObject());
    return S_OK;
}

// Building the namespace-scope g_registration during static initialisation registers the factory.
struct RegisterDirectDrawClass {
    RegisterDirectDrawClass() { RegisterComClass(CLSID_DirectDraw7, CreateDirectDraw); }
};
const RegisterDirectDrawClass g_registration;

}  // namespace

void SetDirectDrawVideoMemory(LONGLONG total, LONGLONG free)
{
    // Any negative total restores the default and ignores free.
    if (total < 0) {
        g_videoTotal = kDefaultVideoMemory;
        g_videoFree = kDefaultVideoMemory;
        return;
    }
    g_videoTotal = total;
    // free is clamped to 0..total. With total 100, a free of 150 keeps 100 and a free of -5 keeps
    // 0.
    g_videoFree = free < 0 ? 0 : (free > total ? total : free);
}

DWORD LastDirectDrawCooperativeLevel() { return g_lastLevel.load(); }

int LiveDirectDrawObjects() { return g_live.load(); }

}  // namespace qzp
