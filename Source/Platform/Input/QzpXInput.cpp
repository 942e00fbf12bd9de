// The XInput libraries and the pads behind them.
#include "QzpXInput.h"

#include <mutex>

#include "../System/QzpModuleTable.h"

namespace qzp {
namespace {

struct Pad {
    bool attached;
    XINPUT_STATE state;
    XINPUT_VIBRATION vibration;
};

std::mutex g_lock;
Pad g_pads[XUSER_MAX_COUNT];

DWORD XInputGetState(DWORD user, XINPUT_STATE* state)
{
    if (user >= XUSER_MAX_COUNT || state == nullptr) return ERROR_BAD_ARGUMENTS;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_pads[user].attached) return ERROR_DEVICE_NOT_CONNECTED;
    *state = g_pads[user].state;
    return ERROR_SUCCESS;
}

DWORD XInputSetState(DWORD user, XINPUT_VIBRATION* vibration)
{
    if (user >= XUSER_MAX_COUNT || vibration == nullptr) return ERROR_BAD_ARGUMENTS;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_pads[user].attached) return ERROR_DEVICE_NOT_CONNECTED;
    g_pads[user].vibration = *vibration;
    return ERROR_SUCCESS;
}

const ModuleExport kXInputExports[] = {
    {"XInputGetState", AsProc(XInputGetState)},
    {"XInputSetState", AsProc(XInputSetState)},
};

}  // namespace

// Two releases of the same library; a program takes whichever it finds first.
const ModuleDefinition kXInput13Module = {"xinput1_3.dll", kXInputExports, 2};
const ModuleDefinition kXInput910Module = {"xinput9_1_0.dll", kXInputExports, 2};

namespace xinput {

void AttachPad(int user, const XINPUT_GAMEPAD& gamepad)
{
    if (user < 0 || user >= static_cast<int>(XUSER_MAX_COUNT)) return;
    std::lock_guard<std::mutex> hold(g_lock);
    Pad& pad = g_pads[user];
    if (!pad.attached) pad = Pad{};
    pad.attached = true;
    pad.state.dwPacketNumber += 1;
    pad.state.Gamepad = gamepad;
}

void DetachPad(int user)
{
    if (user < 0 || user >= static_cast<int>(XUSER_MAX_COUNT)) return;
    std::lock_guard<std::mutex> hold(g_lock);
    g_pads[user] = Pad{};
}

bool PadVibration(int user, XINPUT_VIBRATION* vibration)
{
    if (user < 0 || user >= static_cast<int>(XUSER_MAX_COUNT)) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    if (!g_pads[user].attached) return false;
    *vibration = g_pads[user].vibration;
    return true;
}

}  // namespace xinput
}  // namespace qzp
