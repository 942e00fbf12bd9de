// The control surface's part of the back-ends: which one runs, and what the headless
// desktop recorded (fills, presented frames) and lets tests set (its colour depth).
#include "QzpControl.h"
#include "../Backend/Headless/QzpHeadless.h"
#include "../Backend/QzpBackend.h"

namespace qzp {
namespace control {

void UseBackend(const char* name) { RequestBackend(name); }

const char* BackendName() { return qzp::BackendName(); }

uint32_t BackendCapabilities() { return Backend().capabilities; }

void SetDesktopColorDepth(int bitsPerPixel) { headless::SetColorDepth(bitsPerPixel); }

FillRecord FillsOf(HWND hwnd) { return headless::FillsOf(hwnd); }

PresentedFrame LastPresentedFrame() { return headless::LastFrame(); }

void KeepFrameHistory(int count) { headless::KeepFrames(count); }

std::vector<PresentedFrame> PresentedFrames() { return headless::KeptFrames(); }

}  // namespace control
}  // namespace qzp
