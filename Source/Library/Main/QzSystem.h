// Engine lifetime: flags, start-up switches, the system function table, COM and the
// engine call lock. Internal to the engine.
#pragma once

#include "../../Platform/QzpTypes.h"
#include "../../Platform/System/QzpClock.h"
#include "../../Platform/System/QzpCom.h"
#include "../../Platform/System/QzpModule.h"
#include "../../Platform/System/QzpThread.h"
#include "QzLib.h"

struct EngineLifetime {
    int engineInitialised;
    int engineInitialising;
    int endRequested;
    int windowlessMode;
    int noGraphicsMode;
    int noSoundMode;
    int noInputMode;
};
extern EngineLifetime g_engine;

// ---- System function table --------------------------------------------------------------
// Every library is loaded by name and every function looked up by name; a missing one
// stays null and its users test the pointer first.
struct SystemFunctionTable {
    qzp::HMODULE ws2Module;
    int (*WSAGetLastError)();
    int (*WSAStartup)(qzp::WORD, void*);
    int (*WSACleanup)();
    int (*WSAAsyncSelect)(uintptr_t, qzp::HWND, qzp::UINT, long);
    qzp::FARPROC getaddrinfo, gethostbyaddr, gethostbyname, gethostname, ntohs, htons, connect,
        socket, send, sendto, recvfrom, accept, closesocket, shutdown, listen, bind, inet_addr, recv;

    qzp::HMODULE imm32Module;
    qzp::FARPROC ImmGetContext, ImmReleaseContext, ImmGetOpenStatus, ImmGetConversionStatus,
        ImmNotifyIME, ImmSetOpenStatus, ImmGetCandidateListA, ImmGetCompositionStringA,
        ImmSetCompositionStringA;

    qzp::HMODULE winmmModule;
    qzp::FARPROC timeSetEvent, timeKillEvent;
    qzp::UINT (*timeBeginPeriod)(qzp::UINT);
    qzp::UINT (*timeEndPeriod)(qzp::UINT);
    qzp::DWORD (*timeGetTime)();
    qzp::UINT (*timeGetDevCaps)(qzp::TIMECAPS*, qzp::UINT);
    qzp::FARPROC joyGetPosEx, joyGetDevCapsA, mciSendCommandA;

    qzp::HMODULE ole32Module;
    qzp::HRESULT (*CoCreateInstance)(const qzp::CLSID&, qzp::IUnknown*, qzp::DWORD, const qzp::IID&,
                                     void**);
    void* (*CoTaskMemAlloc)(size_t);
    void (*CoTaskMemFree)(void*);
    qzp::HRESULT (*CoInitializeEx)(void*, qzp::DWORD);
    void (*CoFreeUnusedLibraries)();
    void (*CoUninitialize)();

    qzp::HMODULE comctl32Module;
    void (*InitCommonControls)();

    qzp::HMODULE dwmapiModule;
    qzp::HRESULT (*DwmEnableComposition)(qzp::UINT);

    qzp::HMODULE user32Module;
    qzp::BOOL (*WINNLSEnableIME)(qzp::HWND, qzp::BOOL);
};
extern SystemFunctionTable g_sys;

int LoadSystemFunctionTable();
int ReleaseSystemFunctionTable();

// The program's wish that the graphics device keep its floating-point precision.
int GetFpuPreserve();

// ---- COM --------------------------------------------------------------------------------
int StartCom();
int EndCom();
int IsComStarted();

// ---- Engine call lock -------------------------------------------------------------------
void LockEngineCall();
void UnlockEngineCall();
// Closes the lock's queue events and deletes its critical section, if they exist.
void DestroyEngineCallLock();
// The lock's state, for diagnostics: resources created, nesting depth, queued threads.
int EngineCallLockReady();
int EngineCallLockDepth();
int EngineCallLockWaiting();

// The shut-down sequence without the lock (also used by the start-up's failure exit and by
// the fatal exit).
int EngineShutdownSequence();
