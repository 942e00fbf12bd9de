/*
 * Recognises a module image by its magic first line, then scans the following lines for the first
 * "name=" line. Its value must exactly match, case included, the name of an image module in
 * kImageModules. Every other line is skipped unread.
 */
#include "QzpModuleImage.h"

#include <cstring>

#include "QzpModuleTable.h"

namespace qzp {
namespace {

constexpr char kMagicLine[] = "QZPMODULE 1\n";
constexpr char kNameKey[] = "name=";

const ModuleDefinition* const kImageModules[] = {&kTaskSwitchHooksModule};

}  // namespace

const ModuleDefinition* ModuleFromImage(const void* bytes, size_t size)
{
    const char* text = static_cast<const char*>(bytes);
    const size_t magic = sizeof(kMagicLine) - 1;
    // Bytes that are too short or that lack the exact magic line, newline included, are no image.
    if (text == nullptr || size < magic || std::memcmp(text, kMagicLine, magic) != 0) return nullptr;
    size_t line = magic;
    while (line < size) {
        size_t end = line;
        while (end < size && text[end] != '\n') ++end;
        const size_t keyLength = sizeof(kNameKey) - 1;
        // A "name=" line with an empty value does not count and the scan moves on.
        if (end - line > keyLength && std::memcmp(text + line, kNameKey, keyLength) == 0) {
            const char* name = text + line + keyLength;
            const size_t nameLength = end - line - keyLength;
            for (const ModuleDefinition* module : kImageModules) {
                if (std::strlen(module->name) == nameLength && std::memcmp(module->name, name, nameLength) == 0) {
                    return module;
                }
            }
            // Only the first name line decides: an unknown name ends the search with null.
            return nullptr;
        }
        // Skips past the newline. On the last line, without a newline, end equals size, so the
        // loop stops.
        line = end + 1;
    }
    return nullptr;
}

}  // namespace qzp
