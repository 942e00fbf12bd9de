// Services of the main window: program resources, the clipboard and dropped files.
#include <cstring>

#include "../../../Platform/System/QzpModule.h"
#include "../../../Platform/System/QzpResource.h"
#include "../../../Platform/Window/QzpClipboard.h"
#include "../QzMemory.h"
#include "QzWindow.h"

int LoadResourceData(const char* name, const char* type, const void** data, int* size)
{
    // The resource is looked up in resourceModule when set, else in the program's own module. The
    // returned pointer points into the loaded module and is not a copy. A missing or empty
    // resource returns -1 and leaves data and size untouched.
    qzp::HMODULE module = g_window.options.resourceModule != nullptr ? g_window.options.resourceModule
                                                                      : qzp::GetModuleHandleA(nullptr);
    qzp::HRSRC resource = qzp::FindResourceA(module, name, type);
    if (resource == nullptr) return -1;
    const void* bytes = qzp::LockResource(qzp::LoadResource(module, resource));
    const qzp::DWORD count = qzp::SizeofResource(module, resource);
    if (bytes == nullptr || count == 0) return -1;
    if (data) *data = bytes;
    if (size) *size = static_cast<int>(count);
    return 0;
}

int GetClipboardText(char* buffer)
{
    // With a buffer, the text is copied and 0 is returned. With a null buffer, nothing is copied
    // and the size needed, including the ending 0, is returned: "abc" gives 4. The buffer must
    // hold at least that many bytes.
    if (!qzp::OpenClipboard(g_window.mainWindow)) return -1;
    qzp::HGLOBAL memory = qzp::GetClipboardData(qzp::CF_TEXT);
    const char* text = memory != nullptr ? static_cast<const char*>(qzp::GlobalLock(memory)) : nullptr;
    if (text == nullptr) {
        qzp::CloseClipboard();
        return -1;
    }
    // The text ends at its 0 or at the end of the block, whichever comes first.
    const size_t length = strnlen(text, qzp::GlobalSize(memory));
    if (buffer != nullptr) {
        std::memcpy(buffer, text, length);
        buffer[length] = '\0';
    }
    qzp::GlobalUnlock(memory);
    qzp::CloseClipboard();
    return buffer != nullptr ? 0 : static_cast<int>(length) + 1;
}

int SetClipboardText(const char* text)
{
    if (text == nullptr) return -1;
    const size_t length = std::strlen(text);
    // A movable block of length + 1 bytes holds the text with its ending 0, as CF_TEXT requires.
    qzp::HGLOBAL memory = qzp::GlobalAlloc(qzp::GMEM_MOVEABLE, length + 1);
    if (memory == nullptr) return -1;
    char* bytes = static_cast<char*>(qzp::GlobalLock(memory));
    if (bytes == nullptr) {
        qzp::GlobalFree(memory);
        return -1;
    }
    std::memcpy(bytes, text, length + 1);
    qzp::GlobalUnlock(memory);
    if (!qzp::OpenClipboard(g_window.mainWindow)) {
        qzp::GlobalFree(memory);
        return -1;
    }
    // Emptying the clipboard also makes the engine's window its owner for SetClipboardData.
    qzp::EmptyClipboard();
    if (qzp::SetClipboardData(qzp::CF_TEXT, memory) == nullptr) {
        // Only a block the clipboard took is the clipboard's to free.
        qzp::GlobalFree(memory);
        qzp::CloseClipboard();
        return -1;
    }
    qzp::CloseClipboard();
    return 0;
}

int GetDroppedFileCount() { return g_window.droppedFileCount; }

// Names are taken last dropped first. A null buffer returns the size needed, including the 0,
// without removing the name: "a.txt" gives 6. At most kDroppedNameSize bytes are written into the
// buffer.
int TakeDroppedFileName(char* buffer)
{
    if (g_window.droppedFileCount == 0) return -1;
    const char* name = g_window.droppedFiles[g_window.droppedFileCount - 1];
    const int length = static_cast<int>(strnlen(name, kDroppedNameSize - 1));
    if (buffer == nullptr) return length + 1;
    CopyText(buffer, name, kDroppedNameSize);
    g_window.droppedFileCount -= 1;
    return 0;
}

int ClearDroppedFiles()
{
    // All dropped names are discarded without being read.
    g_window.droppedFileCount = 0;
    return 0;
}
