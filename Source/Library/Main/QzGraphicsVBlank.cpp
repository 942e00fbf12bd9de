// The DirectDraw object and the vertical blank: measuring the display's period, waiting for
// the next blank, waiting a number of blanks, and the video memory query.
#include "QzGraphicsDevice.h"

#include "../../Platform/DirectDraw/QzpDirectDraw.h"
#include "../../Platform/System/QzpThread.h"
#include "QzDrawState.h"
#include "QzLib.h"
#include "QzSystem.h"
#include "QzSystemFunctions.h"
#include "Windows/QzWindowAccess.h"


namespace {

// Measuring gives up after 60 blanks. It needs 10 intervals in a row, each within 1000 counts of
// the one before.
constexpr int kMeasurePasses = 60;
constexpr int kConsistentIntervals = 10;
constexpr int64_t kConsistentMicros = 1000;

qzp::IDirectDraw7* DirectDraw() { return static_cast<qzp::IDirectDraw7*>(g_device.directDraw); }

// Blocks until a blank begins; false without a DirectDraw object.
bool BlockUntilBlank()
{
    if (DirectDraw() == nullptr) return false;
    return DirectDraw()->WaitForVerticalBlank(qzp::DDWAITVB_BLOCKBEGIN, nullptr) == qzp::DD_OK;
}

// 1 in a blank, 0 not, -1 without an answer.
int BlankStatus()
{
    if (DirectDraw() == nullptr) return -1;
    qzp::BOOL inBlank = 0;
    if (DirectDraw()->GetVerticalBlankStatus(&inBlank) != qzp::DD_OK) return -1;
    return inBlank != 0 ? 1 : 0;
}

}  // namespace

int CreateDirectDrawObject()
{
    // Any earlier object is released first, so calling this twice keeps only one object.
    ReleaseDirectDrawObject();
    LogAdd("DirectDraw オブジェクトの取得を行います....  ");
    void* object = nullptr;
    // Without CoCreateInstance, creation counts as E_FAIL.
    const qzp::HRESULT created =
        g_sys.CoCreateInstance != nullptr
            ? g_sys.CoCreateInstance(qzp::CLSID_DirectDraw7, nullptr, 0x17, qzp::IID_IDirectDraw7, &object)
            : qzp::E_FAIL;
    if (created != qzp::S_OK || object == nullptr) return LogAdd("オブジェクトの取得に失敗しました\n");
    LogAdd("成功\n");
    LogAdd("引き続き初期化処理... ");
    qzp::IDirectDraw7* directDraw = static_cast<qzp::IDirectDraw7*>(object);
    // A DirectDraw object made through CoCreateInstance must be initialised before use, and it is
    // released if that fails.
    if (directDraw->Initialize(nullptr) != qzp::DD_OK) {
        directDraw->Release();
        return LogAdd("DirectDrawオブジェクトの初期化に失敗しました\n");
    }
    LogAdd("初期化に成功しました\n");
    g_device.directDraw = directDraw;
    directDraw->SetCooperativeLevel(GetMainWindowHandle(),
                                    qzp::DDSCL_NORMAL | (GetFpuPreserve() != 0 ? qzp::DDSCL_FPUPRESERVE : 0u));
    // Policy 2 turns desktop composition off here, before any device is made.
    if (g_deviceSettings.compositionPolicy == 2) SetDesktopComposition(0);
    return 0;
}

int ReleaseDirectDrawObject()
{
    if (DirectDraw() != nullptr) DirectDraw()->Release();
    g_device.directDraw = nullptr;
    return 0;
}

int MeasureVBlankPeriod()
{
    // -1 means the period is unknown, and WaitVBlank then uses its fixed threshold.
    g_device.vblankPeriod = -1;
    if (g_device.directDraw != nullptr && BlockUntilBlank()) {
        int64_t previousTime = GetHighResCount();
        int64_t previousInterval = 0;
        int64_t sum = 0;
        int count = 0;
        for (int pass = 0; pass < kMeasurePasses; ++pass) {
            if (!BlockUntilBlank()) break;
            const int64_t now = GetHighResCount();
            const int64_t interval = now - previousTime;
            previousTime = now;
            // Each interval is compared with the one before. A jump of 1000 or more restarts the
            // run, so the first interval, compared against 0, usually restarts it.
            const int64_t difference = interval > previousInterval ? interval - previousInterval
                                                                   : previousInterval - interval;
            if (difference < kConsistentMicros) {
                ++count;
                sum += interval;
            } else {
                count = 0;
                sum = 0;
            }
            previousInterval = interval;
            // After ten steady intervals, the period is their mean. If the 60 passes end first, it
            // stays -1.
            if (count == kConsistentIntervals) {
                g_device.vblankPeriod = sum / kConsistentIntervals;
                break;
            }
            qzp::Sleep(5);
        }
    }
    // This final wait sets lastVBlankTime for later waits.
    WaitVBlank();
    return 0;
}

int WaitVBlank()
{
    // The threshold is 3000 counts short of the period, or 4000 when no period is known. For
    // example, a period of 16667 gives 13667.
    const int64_t threshold = g_device.vblankPeriod > 0 ? g_device.vblankPeriod - 3000 : 4000;
    // When the threshold has passed since the last blank, the wait blocks on the next blank at
    // once. Otherwise it sleeps in 1-millisecond steps until the threshold, then blocks.
    if (GetHighResCount() - g_device.lastVBlankTime >= threshold) {
        BlockUntilBlank();
        g_device.lastVBlankTime = GetHighResCount();
        qzp::Sleep(0);
        return 0;
    }
    qzp::Sleep(0);
    while (GetHighResCount() - g_device.lastVBlankTime < threshold) qzp::Sleep(1);
    BlockUntilBlank();
    g_device.lastVBlankTime = GetHighResCount();
    return 0;
}

int WaitVBlankCount(int count)
{
    // An inactive application first waits in WaitWhileInactive. While drawing is suppressed, the
    // call returns 0 without waiting.
    if (GetAppActive() == 0) WaitWhileInactive();
    if (g_device.directDraw == nullptr) return -1;
    if (IsDrawingSuppressed() != 0) return 0;
    if (count <= 0) {
        // A count of 0 or less waits only until a blank is under way. A status of -1 ends every
        // loop here.
        while (BlankStatus() == 0) {
            if (PumpWindowMessagesBody() != 0) break;
        }
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        // Each counted blank waits out any blank in progress and then the start of the next one. A
        // nonzero message pump result aborts with -1.
        while (BlankStatus() == 1) {
            if (PumpWindowMessagesBody() != 0) return -1;
        }
        while (BlankStatus() == 0) {
            if (PumpWindowMessagesBody() != 0) return -1;
        }
    }
    return 0;
}

int QueryVideoMemory(int* total, int* free)
{
    if (DirectDraw() == nullptr) return -1;
    qzp::DDSCAPS2 caps{};
    caps.dwCaps = qzp::DDSCAPS_VIDEOMEMORY | qzp::DDSCAPS_LOCALVIDMEM;
    qzp::DWORD totalBytes = 0, freeBytes = 0;
    if (DirectDraw()->GetAvailableVidMem(&caps, &totalBytes, &freeBytes) != qzp::DD_OK) return -1;
    // Both outputs are optional.
    if (total != nullptr) *total = static_cast<int>(totalBytes);
    if (free != nullptr) *free = static_cast<int>(freeBytes);
    return 0;
}
