// The sound libraries the engine loads by name: "DSOUND.DLL" (device enumeration and
// creation) and "msacm32.dll" (the audio compression manager, without codecs).
#include "../System/QzpModuleTable.h"
#include "QzpAcm.h"
#include "QzpDirectSound.h"

namespace qzp {

// With no codecs installed, any request that names both formats is answered as impossible. A null
// format pointer is reported as an invalid parameter instead.
MMRESULT acmFormatSuggest(HACMDRIVER, WAVEFORMATEX* source, WAVEFORMATEX* destination, DWORD, DWORD)
{
    if (source == nullptr || destination == nullptr) return MMSYSERR_INVALPARAM;
    return ACMERR_NOTPOSSIBLE;
}

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER, WAVEFORMATEX* source, WAVEFORMATEX* destination, void*,
                       uintptr_t, uintptr_t, DWORD)
{
    // The handle is cleared before any check, so a caller testing it after a failure sees null
    // rather than whatever it held.
    if (stream != nullptr) *stream = nullptr;
    if (source == nullptr || destination == nullptr) return MMSYSERR_INVALPARAM;
    return ACMERR_NOTPOSSIBLE;
}

// No stream can ever open, so every stream call reports the handle as invalid.
MMRESULT acmStreamClose(HACMSTREAM, DWORD) { return MMSYSERR_INVALHANDLE; }

MMRESULT acmMetrics(HACMOBJ, UINT metric, void* value)
{
    if (value == nullptr) return MMSYSERR_INVALPARAM;
    // Only the codec count is answered, and it is always zero.
    if (metric != ACM_METRIC_COUNT_CODECS) return MMSYSERR_NOTSUPPORTED;
    *static_cast<DWORD*>(value) = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM, void*, DWORD) { return MMSYSERR_INVALHANDLE; }
MMRESULT acmStreamConvert(HACMSTREAM, void*, DWORD) { return MMSYSERR_INVALHANDLE; }
MMRESULT acmStreamUnprepareHeader(HACMSTREAM, void*, DWORD) { return MMSYSERR_INVALHANDLE; }
MMRESULT acmStreamSize(HACMSTREAM, DWORD, DWORD* output, DWORD)
{
    // The output size is zeroed for callers that read it without checking the result.
    if (output != nullptr) *output = 0;
    return MMSYSERR_INVALHANDLE;
}

namespace {

// The names the loader looks up, mapped to the functions above.
const ModuleExport kDSoundExports[] = {
    {"DirectSoundEnumerateA", AsProc(DirectSoundEnumerateA)},
    {"DirectSoundCreate", AsProc(DirectSoundCreate)},
};

const ModuleExport kMsAcm32Exports[] = {
    {"acmFormatSuggest", AsProc(acmFormatSuggest)},
    {"acmStreamOpen", AsProc(acmStreamOpen)},
    {"acmStreamClose", AsProc(acmStreamClose)},
    {"acmMetrics", AsProc(acmMetrics)},
    {"acmStreamPrepareHeader", AsProc(acmStreamPrepareHeader)},
    {"acmStreamConvert", AsProc(acmStreamConvert)},
    {"acmStreamUnprepareHeader", AsProc(acmStreamUnprepareHeader)},
    {"acmStreamSize", AsProc(acmStreamSize)},
};

}  // namespace

// Each export count comes from its array's size, so adding an entry to a table needs no other
// change.
const ModuleDefinition kDSoundModule = {"DSOUND.DLL", kDSoundExports, sizeof(kDSoundExports) / sizeof(kDSoundExports[0])};
const ModuleDefinition kMsAcm32Module = {"msacm32.dll", kMsAcm32Exports,
                                         sizeof(kMsAcm32Exports) / sizeof(kMsAcm32Exports[0])};

}  // namespace qzp
