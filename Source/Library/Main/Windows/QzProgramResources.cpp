// The program's own resources, added at run time: what a resource compiler would have put
// into the executable (the game's icon, for example). LoadResourceData and the window's
// icon find them through the platform's resource calls.
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "../../../Platform/System/QzpResource.h"
#include "../../../Platform/Window/QzpIcon.h"
#include "../QzLib.h"

namespace {

// One added resource. Text names and types are copied; the platform keeps a pointer to the
// entry, so entries never move (a deque only appends).
struct AddedResource {
    std::string typeText;
    std::string nameText;
    qzp::ResourceEntry entry;
};

std::mutex g_addedLock;
std::deque<AddedResource>& Added()
{
    // Never destroyed: the platform may look resources up until the process ends.
    static auto* added = new std::deque<AddedResource>();
    return *added;
}

// A name or type is a number (below 65536, carried in the pointer) or text.
const char* Keep(const char* value, std::string* store)
{
    if (qzp::IS_INTRESOURCE(value)) return value;
    *store = value;
    return store->c_str();
}

}  // namespace

int AddResourceData(const char* name, const char* type, const void* data, int size)
{
    if (name == nullptr || type == nullptr || data == nullptr || size <= 0) return -1;
    std::lock_guard<std::mutex> hold(g_addedLock);
    AddedResource& added = Added().emplace_back();
    added.entry.type = Keep(type, &added.typeText);
    added.entry.name = Keep(name, &added.nameText);
    added.entry.data = data;
    added.entry.size = static_cast<size_t>(size);
    qzp::RegisterModuleResources(nullptr, &added.entry, 1);
    return 0;
}

int AddIconResource(int iconId, const void* iconFile, int size)
{
    if (iconId <= 0 || iconId > 0xFFFF) return -1;
    return AddResourceData(qzp::MAKEINTRESOURCEA(iconId), qzp::RT_ICON(), iconFile, size);
}
