// The table of system functions the engine loads by name at start-up. Internal to the
// engine.
#pragma once

#include <cstdint>

#include "../../Platform/QzpTypes.h"
#include "../../Platform/System/QzpClock.h"  // TIMECAPS
#include "../../Platform/System/QzpCom.h"    // CLSID, IID, IUnknown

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

// Loads every module still missing and looks its functions up; 0.
int LoadSystemFunctionTable();
// Frees the modules in the release order and clears their entries; 0.
int ReleaseSystemFunctionTable();
