// The list of modules the platform layer serves. Each area defines its own modules; this
// header only names them so that the loader can find them.
#pragma once

#include "QzpModule.h"

namespace qzp {

extern const ModuleDefinition kWs2Module;
extern const ModuleDefinition kImm32Module;
extern const ModuleDefinition kWinmmModule;
extern const ModuleDefinition kOle32Module;
extern const ModuleDefinition kComctl32Module;
extern const ModuleDefinition kDwmapiModule;
extern const ModuleDefinition kUser32Module;
extern const ModuleDefinition kKernel32Module;
// Input area: the XInput library under its two names.
extern const ModuleDefinition kXInput13Module;
extern const ModuleDefinition kXInput910Module;
// Sound area: DirectSound's library and the audio compression manager.
extern const ModuleDefinition kDSoundModule;
extern const ModuleDefinition kMsAcm32Module;
// Direct3D area: the rendering device's library.
extern const ModuleDefinition kD3D9Module;

// Modules that are not part of the system: a program carries them as image files (see
// QzpModuleImage.h) and loads them by the file's path.
// Window area: the task-switch hook library.
extern const ModuleDefinition kTaskSwitchHooksModule;

}  // namespace qzp
