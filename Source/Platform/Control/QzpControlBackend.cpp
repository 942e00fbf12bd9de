// The control surface's part of the back-ends: which one runs, and what the headless
// desktop recorded (fills, presented frames) and lets tests set (its colour depth).
#include "QzpControl.h"
#include "../Backend/Headless/QzpHeadless.h"
#include "../Backend/QzpBackend.h"

namespace qzp {
namespace control {
namespace {

PresentedFrame FromHeadless(headless::Frame frame)
{
    return PresentedFrame{frame.number, frame.hwnd, frame.width, frame.height, std::move(frame.pixels)};
}

}  // namespace

void UseBackend(const char* name) { RequestBackend(name); }

const char* BackendName() { return qzp::BackendName(); }

uint32_t BackendCapabilities() { return Backend().capabilities; }

void SetDesktopColorDepth(int bitsPerPixel) { headless::SetColorDepth(bitsPerPixel); }

FillRecord FillsOf(HWND hwnd)
{
    const headless::Fills fills = headless::FillsOf(hwnd);
    return FillRecord{fills.count, fills.lastColor, fills.lastRect};
}

PresentedFrame LastPresentedFrame() { return FromHeadless(headless::LastFrame()); }

void KeepFrameHistory(int count) { headless::KeepFrames(count); }

std::vector<PresentedFrame> PresentedFrames()
{
    std::vector<PresentedFrame> frames;
    for (headless::Frame& frame : headless::KeptFrames()) frames.push_back(FromHeadless(std::move(frame)));
    return frames;
}

}  // namespace control
}  // namespace qzp
