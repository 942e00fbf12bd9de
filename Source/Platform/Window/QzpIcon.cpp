/*
 * Supplies icon handles and their pixels. LoadIconA finds an RT_ICON resource and decodes its icon
 * file image with DecodeIconFile into top-down 0xAARRGGBB pixels. It caches the object by the
 * resource's data address, so the same resource always yields the same handle. The built-in
 * application icon is drawn on first request. Every handle is a heap object tagged with a mark
 * that IconPicture and DestroyIcon check, and g_lock guards the cache and the application icon.
 */
#include "QzpIcon.h"

#include <cstring>
#include <map>
#include <mutex>

#include "../System/QzpResource.h"

namespace qzp {
namespace {

constexpr uint32_t kIconMagic = 0x5149434F;  // "QICO"
constexpr int kMaxIconSide = 256;

struct IconObject {
    uint32_t magic;
    IconImage image;
    bool shared;  // loaded from a resource: the same handle every time, never destroyed
};

std::mutex g_lock;
// Icons loaded from resources live as long as the process, as the system's shared icons
// do; the map is never destroyed, so they stay reachable.
std::map<const void*, IconObject*>& g_loaded = *new std::map<const void*, IconObject*>();  // by resource data
IconObject* g_applicationIcon = nullptr;

// Little-endian reads, the byte order in which icon files store their fields.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The system's application icon: a plain window picture, drawn once.
IconObject* ApplicationIcon()
{
    // Reached only from LoadIconA under g_lock, so the icon is drawn once.
    if (g_applicationIcon != nullptr) return g_applicationIcon;
    auto* icon = new IconObject{kIconMagic, {}, true};
    icon->image.width = icon->image.height = 32;
    icon->image.argb.assign(32 * 32, 0);
    // Rows and columns 0, 1, 30 and 31 stay 0, which is fully transparent. The dark border lies on
    // 2 and 29, and a coloured bar fills rows 3 to 7 inside it.
    for (int y = 2; y < 30; ++y) {
        for (int x = 2; x < 30; ++x) {
            bool edge = x == 2 || x == 29 || y == 2 || y == 29;
            bool bar = y >= 3 && y < 8;
            icon->image.argb[static_cast<size_t>(y * 32 + x)] =
                edge ? 0xFF202020u : (bar ? 0xFF2050C0u : 0xFFF0F0F0u);
        }
    }
    g_applicationIcon = icon;
    return icon;
}

}  // namespace

bool DecodeIconFile(const uint8_t* data, size_t size, IconImage* image)
{
    if (data == nullptr || image == nullptr || size < 6) return false;
    // The directory starts with a reserved 0 and type 1, then the entry count; each entry is 16
    // bytes.
    if (U16(data) != 0 || U16(data + 2) != 1) return false;
    const size_t count = U16(data + 4);
    if (count == 0 || size < 6 + count * 16) return false;
    // The largest 32-bit entry.
    const uint8_t* best = nullptr;
    int bestSide = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = data + 6 + i * 16;
        // A width byte of 0 stands for 256. Example: 32-bit entries with bytes 16, 32 and 0 pick
        // the 256 one. On equal sides the first entry is kept, because only a strictly larger side
        // replaces it.
        int side = entry[0] == 0 ? 256 : entry[0];
        if (U16(entry + 6) == 32 && side > bestSide) {
            best = entry;
            bestSide = side;
        }
    }
    if (best == nullptr) return false;
    const uint32_t bytes = U32(best + 8);
    const uint32_t offset = U32(best + 12);
    // Written as subtractions so that offset plus bytes cannot overflow.
    if (offset > size || bytes > size - offset || bytes < 40) return false;
    const uint8_t* dib = data + offset;
    const uint32_t headerSize = U32(dib);
    const int32_t width = static_cast<int32_t>(U32(dib + 4));
    const int32_t doubledHeight = static_cast<int32_t>(U32(dib + 8));
    const uint16_t bitCount = U16(dib + 14);
    const uint32_t compression = U32(dib + 16);
    if (headerSize < 40 || headerSize > bytes || bitCount != 32 || compression != 0) return false;
    // The DIB height counts the colour rows and the mask rows, so it must be even, and its half is
    // the picture height.
    if (width <= 0 || width > kMaxIconSide || doubledHeight <= 0 || doubledHeight % 2 != 0 ||
        doubledHeight / 2 > kMaxIconSide) {
        return false;
    }
    const int height = doubledHeight / 2;
    const size_t pixelBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // Only the colour pixels are read; any bytes after them are ignored.
    if (pixelBytes > bytes - headerSize) return false;
    const uint8_t* pixels = dib + headerSize;
    image->width = width;
    image->height = height;
    image->argb.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up, each pixel as blue, green, red, alpha.
        const uint8_t* row = pixels + static_cast<size_t>(height - 1 - y) * static_cast<size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + x * 4;
            image->argb[static_cast<size_t>(y * width + x)] =
                (static_cast<uint32_t>(p[3]) << 24) | (static_cast<uint32_t>(p[2]) << 16) |
                (static_cast<uint32_t>(p[1]) << 8) | p[0];
        }
    }
    return true;
}

HICON LoadIconA(HINSTANCE instance, const char* name)
{
    if (name == nullptr) return nullptr;
    std::lock_guard<std::mutex> hold(g_lock);
    if (instance == nullptr && name == IDI_APPLICATION()) return ApplicationIcon();
    if (instance == nullptr) return nullptr;
    HRSRC resource = FindResourceA(instance, name, RT_ICON());
    if (resource == nullptr) return nullptr;
    const void* bytes = LockResource(LoadResource(instance, resource));
    // A second load of the same resource returns the cached handle without decoding again. A
    // failed decode is not cached, so the next call decodes again.
    auto found = g_loaded.find(bytes);
    if (found != g_loaded.end()) return found->second;
    auto* icon = new IconObject{kIconMagic, {}, true};
    if (!DecodeIconFile(static_cast<const uint8_t*>(bytes), SizeofResource(instance, resource), &icon->image)) {
        delete icon;
        return nullptr;
    }
    g_loaded[bytes] = icon;
    return icon;
}

BOOL DestroyIcon(HICON icon)
{
    auto* object = static_cast<IconObject*>(icon);
    // Nothing is freed: every icon handed out lives for the process, and any valid handle reports
    // success.
    if (object == nullptr || object->magic != kIconMagic) return FALSE;
    // Shared icons stay; the system ignores destroying them too.
    return TRUE;
}

const IconImage* IconPicture(HICON icon)
{
    auto* object = static_cast<IconObject*>(icon);
    if (object == nullptr || object->magic != kIconMagic) return nullptr;
    return &object->image;
}

}  // namespace qzp
