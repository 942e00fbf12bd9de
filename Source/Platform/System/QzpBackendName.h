// Which host back-end the platform runs on, for a program's own report (for example its
// log): "sdl" for a real display, "headless" for the in-memory desktop. Asking chooses the
// back-end if nothing has needed it yet.
#pragma once

namespace qzp {

const char* BackendName();

}  // namespace qzp
