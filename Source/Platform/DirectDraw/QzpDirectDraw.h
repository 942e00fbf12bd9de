// A DirectDraw-7-style object, made by CoCreateInstance(CLSID_DirectDraw7, ...,
// IID_IDirectDraw7). The engine uses it for the display's timing and video memory only:
// vertical-blank waits and status (Window/QzpVerticalBlank.h) and the memory report.
// Surfaces are not offered; drawing goes through the Direct3D-style device.
//
// Every call but Initialize answers DDERR_NOTINITIALIZED until Initialize succeeded.
// Faults (control::FailCall): "DirectDraw.Create" (CoCreateInstance answers
// REGDB_E_CLASSNOTREG, as for a class the system does not have), "DirectDraw.Initialize",
// "DirectDraw.SetCooperativeLevel", "DirectDraw.WaitForVerticalBlank",
// "DirectDraw.GetVerticalBlankStatus", "DirectDraw.GetAvailableVidMem" (each answers
// DDERR_GENERIC).
#pragma once

#include "../QzpTypes.h"
#include "../System/QzpCom.h"

namespace qzp {

// ---- Class and interface ids (values of our own) ------------------------------------
extern const CLSID CLSID_DirectDraw7;
extern const IID IID_IDirectDraw7;

// ---- Results ------------------------------------------------------------------------
constexpr HRESULT DD_OK = S_OK;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DDERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DDERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88760005u);
constexpr HRESULT DDERR_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT DDERR_INVALIDDIRECTDRAWGUID = static_cast<HRESULT>(0x88760231u);
constexpr HRESULT DDERR_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);

// ---- Cooperative levels -------------------------------------------------------------
constexpr DWORD DDSCL_FULLSCREEN = 0x1;
constexpr DWORD DDSCL_ALLOWREBOOT = 0x2;
constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x4;
constexpr DWORD DDSCL_NORMAL = 0x8;
constexpr DWORD DDSCL_EXCLUSIVE = 0x10;
constexpr DWORD DDSCL_ALLOWMODEX = 0x40;
constexpr DWORD DDSCL_SETFOCUSWINDOW = 0x80;
constexpr DWORD DDSCL_SETDEVICEWINDOW = 0x100;
constexpr DWORD DDSCL_CREATEDEVICEWINDOW = 0x200;
constexpr DWORD DDSCL_MULTITHREADED = 0x400;
constexpr DWORD DDSCL_FPUSETUP = 0x800;
constexpr DWORD DDSCL_FPUPRESERVE = 0x1000;

// ---- Vertical-blank waits -----------------------------------------------------------
constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x1;
constexpr DWORD DDWAITVB_BLOCKBEGINEVENT = 0x2;  // not offered: DDERR_UNSUPPORTED
constexpr DWORD DDWAITVB_BLOCKEND = 0x4;

// ---- Memory kinds (DDSCAPS2.dwCaps) -------------------------------------------------
constexpr DWORD DDSCAPS_TEXTURE = 0x1000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;
constexpr DWORD DDSCAPS_NONLOCALVIDMEM = 0x20000000;

struct DDSCAPS2 {
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCaps3;
    DWORD dwCaps4;
};

struct IDirectDraw7 : IUnknown {
    // `driver` null: the default display driver (the only one there is).
    virtual HRESULT Initialize(GUID* driver) = 0;
    // DDSCL_NORMAL (window may be null) or DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN with a live
    // window, plus any of the other DDSCL_ bits.
    virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) = 0;
    // Blocks until the next vertical blank begins (DDWAITVB_BLOCKBEGIN) or the blank ends
    // (DDWAITVB_BLOCKEND). `event` must be null.
    virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
    virtual HRESULT GetVerticalBlankStatus(BOOL* inBlank) = 0;
    // Total and free memory of the kind `caps` asks for (either pointer may be null).
    // Video memory (local or not, or textures) reports the control surface's figures
    // (256 MiB, all free, until a test sets others); any other kind is 0.
    virtual HRESULT GetAvailableVidMem(DDSCAPS2* caps, DWORD* total, DWORD* free) = 0;

protected:
    ~IDirectDraw7() = default;
};

// ---- For the control surface ----------------------------------------------------------
// The memory GetAvailableVidMem reports (total < 0: back to 256 MiB, all free).
void SetDirectDrawVideoMemory(LONGLONG total, LONGLONG free);
// The cooperative level last set on any DirectDraw object (0 before any), and the number
// of objects alive.
DWORD LastDirectDrawCooperativeLevel();
int LiveDirectDrawObjects();

}  // namespace qzp
