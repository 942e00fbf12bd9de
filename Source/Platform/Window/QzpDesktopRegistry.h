// The desktop's shared class registry: which window classes have top-level windows in
// which process. It is what lets FindWindowA see the windows of other programs, and so the
// engine refuse a second running copy.
//
// Each process that has a top-level window of a class holds a name on the desktop made
// from the class (one of 16 slots per class, so several copies may run when a program
// allows it). The back-end keeps the names (QzpBackend.h, holdDesktopName): on an X server
// they are selections owned by a window of the process, so every spelling of the display
// meets on the one server; elsewhere they are abstract Unix sockets named after the user
// and the desktop (DesktopName). Either way the name is freed when the process ends, so a
// crashed program leaves nothing behind.
#pragma once

namespace qzp {
namespace desktop {

constexpr int kSlotsPerClass = 16;

// This process has one more (or one less) top-level window of the class.
void AnnounceClass(const char* className);
void WithdrawClass(const char* className);
// The slot of another process's announcement of the class, or -1 when no other live
// process on this desktop has a top-level window of it.
int FindForeignClassSlot(const char* className);
// Whether the slot of the class is still held by another process.
bool ForeignSlotAlive(const char* className, int slot);

// The default keeper of desktop names, for back-ends without one of their own: an abstract
// Unix socket per name, for the user and DesktopName(). HoldSocketName returns a token
// (null when the name is held, by any process); SocketNameHeld says whether any holds it.
void* HoldSocketName(const char* name);
void ReleaseSocketName(void* token);
bool SocketNameHeld(const char* name);

}  // namespace desktop
}  // namespace qzp
