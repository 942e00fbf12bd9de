/*
 * Carries the names of dropped files from the platform to a window procedure. DeliverDroppedFiles
 * checks the flag that DragAcceptFiles sets, copies the names into a heap object and posts its
 * address as the wParam of WM_DROPFILES. The procedure reads the names with DragQueryFileA and
 * calls DragFinish once, which frees the object. A counter under its own lock tracks drops that
 * were posted and not yet finished.
 */
#include "QzpDropFiles.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "QzpMessages.h"
#include "QzpWindow.h"
#include "QzpWindowObject.h"

namespace qzp {
namespace {

constexpr uint32_t kDropMagic = 0x5144524F;  // "QDRO"

struct DropObject {
    uint32_t magic;
    std::vector<std::string> names;
};

std::mutex g_lock;
int g_openDrops = 0;

// Null for a null handle or one whose first word is not the drop mark, so other handles and
// finished drops are refused.
DropObject* AsDrop(HDROP drop)
{
    auto* object = static_cast<DropObject*>(drop);
    return object != nullptr && object->magic == kDropMagic ? object : nullptr;
}

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr) return;
    std::lock_guard<std::recursive_mutex> hold(WindowLock());
    if (accept) {
        window->exStyle |= WS_EX_ACCEPTFILES;
    } else {
        window->exStyle &= ~WS_EX_ACCEPTFILES;
    }
}

UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size)
{
    DropObject* object = AsDrop(drop);
    if (object == nullptr) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(object->names.size());
    if (index >= object->names.size()) return 0;
    const std::string& name = object->names[index];
    if (buffer == nullptr) return static_cast<UINT>(name.size());
    // With size 0 there is no room even for the terminating 0. Example: "abc.txt" with size 4
    // copies "abc" and a 0, and returns 3.
    if (size == 0) return 0;
    size_t n = std::min<size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

void DragFinish(HDROP drop)
{
    DropObject* object = AsDrop(drop);
    if (object == nullptr) return;
    // Clearing the mark before the delete makes AsDrop refuse this address afterwards.
    object->magic = 0;
    delete object;
    std::lock_guard<std::mutex> hold(g_lock);
    --g_openDrops;
}

bool DeliverDroppedFiles(HWND hwnd, const std::vector<std::string>& windowsPaths)
{
    WindowObject* window = LiveWindow(hwnd);
    if (window == nullptr || windowsPaths.empty()) return false;
    {
        std::lock_guard<std::recursive_mutex> hold(WindowLock());
        if ((window->exStyle & WS_EX_ACCEPTFILES) == 0) return false;
    }
    auto* drop = new DropObject{kDropMagic, windowsPaths};
    // From here the message owns the object, and DragFinish frees it. When the post fails nothing
    // else holds it, so it is deleted here.
    if (!PostMessageA(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) {
        delete drop;
        return false;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    ++g_openDrops;
    return true;
}

int OpenDropCount()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_openDrops;
}

}  // namespace qzp
