// qz_xpixels WINDOW-ID: reads what an X window shows from the X server (XGetImage of the
// part of the window that lies on the screen) and prints the window's size, the size of the
// part read, and that part's colours, most frequent first:
//   size W H
//   visible W H
//   colour RRGGBB COUNT
// The real-window tests compare that with what the program drew, without asking the program.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "x_channel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qz_xpixels WINDOW-ID\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "qz_xpixels: no display\n");
        return 1;
    }
    const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        std::fprintf(stderr, "qz_xpixels: no such window\n");
        return 1;
    }
    // The server reads only what lies on the screen: cut the window's area to it.
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child);
    const int left = std::max(0, -rootX), top = std::max(0, -rootY);
    const int right = std::min(attributes.width, DisplayWidth(display, DefaultScreen(display)) - rootX);
    const int bottom = std::min(attributes.height, DisplayHeight(display, DefaultScreen(display)) - rootY);
    if (right <= left || bottom <= top) {
        std::fprintf(stderr, "qz_xpixels: the window is off the screen\n");
        return 1;
    }
    XImage* image = XGetImage(display, window, left, top, static_cast<unsigned>(right - left),
                              static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
    if (image == nullptr) {
        std::fprintf(stderr, "qz_xpixels: the window's pixels cannot be read\n");
        return 1;
    }
    std::map<uint32_t, long> counts;
    for (int y = 0; y < bottom - top; ++y) {
        for (int x = 0; x < right - left; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            ++counts[(XPixelChannel(pixel, image->red_mask) << 16) | (XPixelChannel(pixel, image->green_mask) << 8) |
                     XPixelChannel(pixel, image->blue_mask)];
        }
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    std::vector<std::pair<long, uint32_t>> sorted;
    for (const auto& entry : counts) sorted.emplace_back(entry.second, entry.first);
    std::sort(sorted.rbegin(), sorted.rend());
    std::printf("size %d %d\n", attributes.width, attributes.height);
    std::printf("visible %d %d\n", right - left, bottom - top);
    for (const auto& entry : sorted) std::printf("colour %06X %ld\n", entry.second, entry.first);
    return 0;
}
