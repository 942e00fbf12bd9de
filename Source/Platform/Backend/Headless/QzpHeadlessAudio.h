// The headless audio output: no sound reaches the host, but the mix is taken at real-time
// rate (on the host's monotonic clock, never the platform's manual clock) on a thread of
// its own, so buffers play, cursors move and one-shot sounds end as they would on a sound
// card. It is also the default audio output of any back-end that has none of its own.
#pragma once

#include "../QzpBackend.h"

namespace qzp {
namespace headless {

bool OpenAudio(const AudioOutputFormat& format, AudioPullFunction pull);
void CloseAudio();
const char* AudioDeviceName();

}  // namespace headless
}  // namespace qzp
