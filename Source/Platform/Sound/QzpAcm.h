// The audio compression manager ("msacm32.dll") as this system has it: the library and its
// functions are there, but no compression codec is installed, so no stream can be opened
// and compressed wave formats cannot be converted. Every call answers as such a system
// does: ACMERR_NOTPOSSIBLE for a suggestion or a stream, MMSYSERR_INVALHANDLE for a stream
// handle (none can exist), and a codec count of 0.
#pragma once

#include "../QzpTypes.h"
#include "QzpDirectSound.h"

namespace qzp {

using MMRESULT = UINT;
using HACMDRIVER = void*;
using HACMSTREAM = void*;
using HACMOBJ = void*;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NOTSUPPORTED = 8;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
constexpr UINT ACM_METRIC_COUNT_CODECS = 2;

MMRESULT acmFormatSuggest(HACMDRIVER driver, WAVEFORMATEX* source, WAVEFORMATEX* destination, DWORD destinationSize,
                          DWORD flags);
MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, WAVEFORMATEX* source, WAVEFORMATEX* destination,
                       void* filter, uintptr_t callback, uintptr_t instance, DWORD flags);
MMRESULT acmStreamClose(HACMSTREAM stream, DWORD flags);
MMRESULT acmMetrics(HACMOBJ object, UINT metric, void* value);
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, void* header, DWORD flags);
MMRESULT acmStreamConvert(HACMSTREAM stream, void* header, DWORD flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, void* header, DWORD flags);
MMRESULT acmStreamSize(HACMSTREAM stream, DWORD input, DWORD* output, DWORD flags);

}  // namespace qzp
