// The desktop's shared class registry: which window classes have top-level windows in
// which process. It is what lets FindWindowA see the windows of other programs, and so the
// engine refuse a second running copy.
//
// Each process that has a top-level window of a class binds an abstract Unix socket named
// after the user, the desktop and the class (one of 16 slots per class, so several copies
// may run when a program allows it). The kernel frees the name when the process ends, so
// a crashed program leaves nothing behind. Another process finds the class taken by
// trying to bind the same names.
//
// The desktop is the one the back-end shows windows on (QzpBackend.h, DesktopName).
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

}  // namespace desktop
}  // namespace qzp
