// qz_xregion: what an X window shows, read from the X server (XGetImage), kept and compared
// without asking the program that drew it.
//   qz_xregion save WINDOW-ID FILE.ppm     the window's pixels into a binary PPM
//   qz_xregion match FILE.ppm PICTURE.png X Y TOLERANCE
//       compares the picture's opaque pixels with the capture's pixels at X, Y (the
//       picture's top-left corner); prints "match N of M maxdiff D": N pixels within
//       TOLERANCE per channel, of the M opaque pixels that fall inside the window, D the
//       largest channel difference
//   qz_xregion differ A.ppm B.ppm X Y W H
//       prints "differ N": how many pixels of the rectangle differ between two captures
//   qz_xregion colour FILE.ppm X Y W H RRGGBB TOLERANCE
//       prints "colour N box X0 Y0 X1 Y1": how many pixels of the rectangle are within
//       TOLERANCE of that colour in every channel, and the smallest box holding them (-1s
//       when there are none)
// The real-window tests use it to find a game's pictures where its rules put them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "x_channel.h"

namespace {

// RGB pixels, three bytes each, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> alpha;  // empty for captures: every pixel is opaque
};

bool Capture(const char* id, Picture* out)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "qz_xregion: no display\n");
        return false;
    }
    const Window window = static_cast<Window>(std::strtoul(id, nullptr, 0));
    XWindowAttributes attributes;
    XImage* image = nullptr;
    if (XGetWindowAttributes(display, window, &attributes) != 0) {
        image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    }
    if (image == nullptr) {
        std::fprintf(stderr, "qz_xregion: the window's pixels cannot be read\n");
        XCloseDisplay(display);
        return false;
    }
    out->width = attributes.width;
    out->height = attributes.height;
    out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
    for (int y = 0; y < out->height; ++y) {
        for (int x = 0; x < out->width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            uint8_t* p = &out->rgb[(static_cast<size_t>(y) * out->width + x) * 3];
            p[0] = static_cast<uint8_t>(XPixelChannel(pixel, image->red_mask));
            p[1] = static_cast<uint8_t>(XPixelChannel(pixel, image->green_mask));
            p[2] = static_cast<uint8_t>(XPixelChannel(pixel, image->blue_mask));
        }
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    return true;
}

bool SavePpm(const char* path, const Picture& picture)
{
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", picture.width, picture.height);
    const bool written = std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), file) == picture.rgb.size();
    return std::fclose(file) == 0 && written;
}

// Reads what SavePpm wrote.
bool LoadPpm(const char* path, Picture* out)
{
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    int maxValue = 0;
    const bool header = std::fscanf(file, "P6 %d %d %d", &out->width, &out->height, &maxValue) == 3 &&
                        maxValue == 255 && out->width > 0 && out->height > 0 && std::fgetc(file) == '\n';
    bool read = false;
    if (header) {
        out->rgb.resize(static_cast<size_t>(out->width) * out->height * 3);
        read = std::fread(out->rgb.data(), 1, out->rgb.size(), file) == out->rgb.size();
    }
    std::fclose(file);
    return read;
}

bool LoadPng(const char* path, Picture* out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0) return false;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) == 0) return false;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    const size_t count = static_cast<size_t>(out->width) * out->height;
    out->rgb.resize(count * 3);
    out->alpha.resize(count);
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(&out->rgb[i * 3], &rgba[i * 4], 3);
        out->alpha[i] = rgba[i * 4 + 3];
    }
    return true;
}

int Match(const Picture& capture, const Picture& picture, int left, int top, int tolerance)
{
    long within = 0, opaque = 0;
    int largest = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const size_t at = static_cast<size_t>(y) * picture.width + x;
            if (picture.alpha[at] != 255) continue;
            const int cx = left + x, cy = top + y;
            if (cx < 0 || cy < 0 || cx >= capture.width || cy >= capture.height) continue;
            ++opaque;
            const uint8_t* c = &capture.rgb[(static_cast<size_t>(cy) * capture.width + cx) * 3];
            const uint8_t* p = &picture.rgb[at * 3];
            int difference = 0;
            for (int k = 0; k < 3; ++k) difference = std::max(difference, std::abs(c[k] - p[k]));
            largest = std::max(largest, difference);
            if (difference <= tolerance) ++within;
        }
    }
    std::printf("match %ld of %ld maxdiff %d\n", within, opaque, largest);
    return 0;
}

int Differ(const Picture& a, const Picture& b, int left, int top, int width, int height)
{
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "qz_xregion: the captures differ in size\n");
        return 1;
    }
    long count = 0;
    for (int y = std::max(0, top); y < std::min(a.height, top + height); ++y) {
        for (int x = std::max(0, left); x < std::min(a.width, left + width); ++x) {
            const size_t at = (static_cast<size_t>(y) * a.width + x) * 3;
            if (std::memcmp(&a.rgb[at], &b.rgb[at], 3) != 0) ++count;
        }
    }
    std::printf("differ %ld\n", count);
    return 0;
}

int CountColour(const Picture& capture, int left, int top, int width, int height, const char* hex, int tolerance)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(hex, &end, 16);
    if (std::strlen(hex) != 6 || end == nullptr || *end != '\0') {
        std::fprintf(stderr, "qz_xregion: colour %s is not RRGGBB\n", hex);
        return 2;
    }
    const uint8_t wanted[3] = {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                               static_cast<uint8_t>(value)};
    long count = 0;
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    for (int y = std::max(0, top); y < std::min(capture.height, top + height); ++y) {
        for (int x = std::max(0, left); x < std::min(capture.width, left + width); ++x) {
            const uint8_t* c = &capture.rgb[(static_cast<size_t>(y) * capture.width + x) * 3];
            int difference = 0;
            for (int k = 0; k < 3; ++k) difference = std::max(difference, std::abs(c[k] - wanted[k]));
            if (difference > tolerance) continue;
            if (count++ == 0) {
                x0 = x1 = x;
                y0 = y1 = y;
            }
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    std::printf("colour %ld box %d %d %d %d\n", count, x0, y0, x1, y1);
    return 0;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: qz_xregion save WINDOW-ID FILE.ppm\n"
                 "       qz_xregion match FILE.ppm PICTURE.png X Y TOLERANCE\n"
                 "       qz_xregion differ A.ppm B.ppm X Y W H\n"
                 "       qz_xregion colour FILE.ppm X Y W H RRGGBB TOLERANCE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    const std::string command = argv[1];
    if (command == "save" && argc == 4) {
        Picture capture;
        if (!Capture(argv[2], &capture)) return 1;
        if (!SavePpm(argv[3], capture)) {
            std::fprintf(stderr, "qz_xregion: cannot write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    if (command == "match" && argc == 7) {
        Picture capture, picture;
        if (!LoadPpm(argv[2], &capture) || !LoadPng(argv[3], &picture)) {
            std::fprintf(stderr, "qz_xregion: cannot read %s or %s\n", argv[2], argv[3]);
            return 1;
        }
        return Match(capture, picture, std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
    }
    if (command == "differ" && argc == 8) {
        Picture a, b;
        if (!LoadPpm(argv[2], &a) || !LoadPpm(argv[3], &b)) {
            std::fprintf(stderr, "qz_xregion: cannot read %s or %s\n", argv[2], argv[3]);
            return 1;
        }
        return Differ(a, b, std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]));
    }
    if (command == "colour" && argc == 9) {
        Picture capture;
        if (!LoadPpm(argv[2], &capture)) {
            std::fprintf(stderr, "qz_xregion: cannot read %s\n", argv[2]);
            return 1;
        }
        return CountColour(capture, std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]),
                           argv[7], std::atoi(argv[8]));
    }
    return Usage();
}
