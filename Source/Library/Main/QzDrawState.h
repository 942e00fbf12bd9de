// The draw state and the vertex batch as the device and screen units see them. The 2D
// pipeline fills these in; what is here is what start-up, presenting, clearing and target
// selection need: resetting and applying the device state, flushing the batch, the open
// scene, and the state-changed flag.
#pragma once

#include "../../Platform/Direct3D/QzpD3D9.h"

// Puts every draw setting back to its default (blend off, brightness 255, no texture).
int ResetDrawState();
// Sends the draw state to the device (Direct3D mode) or to the software surfaces.
int ApplyDrawState();
// The device's fixed state for 2D drawing, set once per device.
int SetupDeviceDrawState();
int SetupSoftwareDrawState();
// Draws what the batch holds; 0 also when it is empty.
int FlushDrawBatch();
// Begins a scene when none is open (drawing needs one); ends an open scene.
int BeginSceneIfClosed();
int EndSceneIfOpen();
// The state must be sent again before the next draw.
void MarkDrawStateChanged();
int IsDrawStateChanged();
// The device was replaced: forget what the state cache knows of it.
void ForgetDeviceStateCache();
// A texture is bound in the state cache: forget it (a new target may be that texture).
void ForgetBoundTexture();
// Drawing is suppressed (nothing reaches the screen); 0 normally.
int IsDrawingSuppressed();
// The draw brightness (0xRRGGBB) and blend mode, saved and restored around the screen log.
int GetDrawBlendMode(int* mode, int* param);
int SetDrawBlendMode(int mode, int param);
uint32_t GetDrawBright();
int SetDrawBright(uint32_t rgb);
