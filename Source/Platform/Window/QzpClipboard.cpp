/*
 * Provides global memory blocks and a text-only clipboard over the back-end's clipboard text. A
 * block handle is the address of a heap GlobalBlock, recognised by its magic word. The open flag,
 * the opening thread and the clipboard-owned block are shared under one mutex. EmptyClipboard,
 * GetClipboardData and SetClipboardData work only after OpenClipboard on the same thread, until
 * CloseClipboard.
 */
#include "QzpClipboard.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "../Backend/QzpBackend.h"
#include "../QzpFaults.h"
#include "../System/QzpThread.h"

namespace qzp {
namespace {

// Marks a live block; AsBlock accepts a handle only while this word is in place, and FreeBlock
// clears it before deleting.
constexpr uint32_t kGlobalMagic = 0x51474C42;  // "QGLB"

struct GlobalBlock {
    uint32_t magic;
    std::vector<uint8_t> bytes;
    int locks;
};

std::mutex g_lock;
bool g_open = false;
DWORD g_openThread = 0;
HGLOBAL g_text = nullptr;  // owned by the clipboard

GlobalBlock* AsBlock(HGLOBAL memory)
{
    auto* block = static_cast<GlobalBlock*>(memory);
    return block != nullptr && block->magic == kGlobalMagic ? block : nullptr;
}

void FreeBlock(HGLOBAL memory)
{
    GlobalBlock* block = AsBlock(memory);
    if (block == nullptr) return;
    block->magic = 0;
    delete block;
}

HGLOBAL BlockWithText(const std::string& text)
{
    auto* block = new GlobalBlock{kGlobalMagic, std::vector<uint8_t>(text.size() + 1, 0), 0};
    std::memcpy(block->bytes.data(), text.data(), text.size());
    return block;
}

bool OpenedByMe() { return g_open && g_openThread == GetCurrentThreadId(); }

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes)
{
    if (faults::ShouldFail("GlobalAlloc")) return nullptr;
    (void)flags;  // blocks are always zeroed and never move
    // A zero-byte request still gets one byte, so GlobalLock always has a buffer to return.
    return new GlobalBlock{kGlobalMagic, std::vector<uint8_t>(bytes == 0 ? 1 : bytes, 0), 0};
}

void* GlobalLock(HGLOBAL memory)
{
    GlobalBlock* block = AsBlock(memory);
    if (block == nullptr) return nullptr;
    ++block->locks;
    return block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL memory)
{
    GlobalBlock* block = AsBlock(memory);
    if (block == nullptr || block->locks == 0) return FALSE;
    --block->locks;
    // TRUE while other locks remain, FALSE once the count reaches 0.
    return block->locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL memory)
{
    GlobalBlock* block = AsBlock(memory);
    return block != nullptr ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    if (AsBlock(memory) == nullptr) return memory;
    FreeBlock(memory);
    return nullptr;
}

BOOL OpenClipboard(HWND)
{
    if (faults::ShouldFail("OpenClipboard")) return FALSE;
    std::lock_guard<std::mutex> hold(g_lock);
    // The opening thread may open again without closing; another thread is refused until
    // CloseClipboard.
    if (g_open && g_openThread != GetCurrentThreadId()) return FALSE;
    g_open = true;
    g_openThread = GetCurrentThreadId();
    return TRUE;
}

BOOL CloseClipboard()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!OpenedByMe()) return FALSE;
    g_open = false;
    g_openThread = 0;
    return TRUE;
}

BOOL EmptyClipboard()
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!OpenedByMe()) return FALSE;
    FreeBlock(g_text);
    g_text = nullptr;
    Backend().setClipboardText(std::string());
    return TRUE;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    // Needs no open clipboard; only CF_TEXT with text from the back-end counts.
    if (format != CF_TEXT) return FALSE;
    std::string text;
    return Backend().getClipboardText(&text) ? TRUE : FALSE;
}

HGLOBAL GetClipboardData(UINT format)
{
    std::lock_guard<std::mutex> hold(g_lock);
    if (!OpenedByMe() || format != CF_TEXT) return nullptr;
    std::string text;
    if (!Backend().getClipboardText(&text)) return nullptr;
    // Each call replaces the clipboard-owned block, so a handle from an earlier call is freed.
    FreeBlock(g_text);
    g_text = BlockWithText(text);
    return g_text;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL memory)
{
    std::lock_guard<std::mutex> hold(g_lock);
    GlobalBlock* block = AsBlock(memory);
    if (!OpenedByMe() || format != CF_TEXT || block == nullptr) return nullptr;
    const char* bytes = reinterpret_cast<const char*>(block->bytes.data());
    // The text runs to the first 0 byte, or to the block's end when it has none.
    std::string text(bytes, strnlen(bytes, block->bytes.size()));
    // Setting the block already held must not free it.
    if (g_text != memory) FreeBlock(g_text);
    g_text = memory;
    Backend().setClipboardText(text);
    return memory;
}

}  // namespace qzp
