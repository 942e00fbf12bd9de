#include "QzpDesktopRegistry.h"

#include <errno.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "../Backend/QzpBackend.h"

namespace qzp {
namespace desktop {
namespace {

struct Announcement {
    int count;    // top-level windows of the class in this process
    int slot;     // -1 when every slot was taken
    void* token;  // holds the slot's name while not null
};

std::mutex g_lock;
std::map<std::string, Announcement> g_announced;  // by class key

uint64_t Fnv1a(const std::string& text)
{
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// Class names match without regard to ASCII case, as FindWindowA does.
std::string ClassKey(const char* className)
{
    std::string key(className != nullptr ? className : "");
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// The desktop name of a class's slot; the class is hashed to keep the name short and free
// of odd bytes.
std::string SlotName(const std::string& key, int slot)
{
    char name[64];
    std::snprintf(name, sizeof(name), "class/%016llx/%d", static_cast<unsigned long long>(Fnv1a(key)), slot);
    return name;
}

// Whether another process holds the slot (this process's own slot does not count).
bool HeldByOther(const std::string& key, int slot)
{
    auto own = g_announced.find(key);
    if (own != g_announced.end() && own->second.slot == slot) return false;
    return Backend().desktopNameHeld(SlotName(key, slot).c_str());
}

// ---- Names as abstract Unix sockets ------------------------------------------------------

socklen_t SocketAddress(const char* name, sockaddr_un* address)
{
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    char text[100];
    int n = std::snprintf(text, sizeof(text), "qzp/%u/%016llx/%s", static_cast<unsigned>(getuid()),
                          static_cast<unsigned long long>(Fnv1a(DesktopName())), name);
    if (n < 0) n = 0;
    if (n > static_cast<int>(sizeof(address->sun_path)) - 2) n = static_cast<int>(sizeof(address->sun_path)) - 2;
    // sun_path[0] stays 0: an abstract name, never a file.
    for (int i = 0; i < n; ++i) address->sun_path[1 + i] = text[i];
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(n));
}

// Binds the name; returns the socket, or -1 with errno EADDRINUSE when another socket (of
// any process) holds it.
int BindName(const char* name)
{
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address;
    socklen_t length = SocketAddress(name, &address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

void AnnounceClass(const char* className)
{
    const std::string key = ClassKey(className);
    std::lock_guard<std::mutex> hold(g_lock);
    Announcement& entry = g_announced.emplace(key, Announcement{0, -1, nullptr}).first->second;
    if (entry.count++ > 0) return;
    for (int slot = 0; slot < kSlotsPerClass; ++slot) {
        void* token = Backend().holdDesktopName(SlotName(key, slot).c_str());
        if (token != nullptr) {
            entry.slot = slot;
            entry.token = token;
            return;
        }
    }
}

void WithdrawClass(const char* className)
{
    const std::string key = ClassKey(className);
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_announced.find(key);
    if (it == g_announced.end()) return;
    if (--it->second.count > 0) return;
    if (it->second.token != nullptr) Backend().releaseDesktopName(it->second.token);
    g_announced.erase(it);
}

int FindForeignClassSlot(const char* className)
{
    const std::string key = ClassKey(className);
    std::lock_guard<std::mutex> hold(g_lock);
    for (int slot = 0; slot < kSlotsPerClass; ++slot) {
        if (HeldByOther(key, slot)) return slot;
    }
    return -1;
}

bool ForeignSlotAlive(const char* className, int slot)
{
    if (slot < 0 || slot >= kSlotsPerClass) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    return HeldByOther(ClassKey(className), slot);
}

// A token is the socket's descriptor plus one, so that descriptor 0 is not null.
void* HoldSocketName(const char* name)
{
    int fd = BindName(name);
    return fd >= 0 ? reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1) : nullptr;
}

void ReleaseSocketName(void* token)
{
    if (token != nullptr) ::close(static_cast<int>(reinterpret_cast<intptr_t>(token) - 1));
}

bool SocketNameHeld(const char* name)
{
    int fd = BindName(name);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EADDRINUSE;
}

}  // namespace desktop
}  // namespace qzp
