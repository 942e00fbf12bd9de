// The display adapters: enumerated once (with a Direct3D object of their own when the device
// layer is not running), their descriptions and device identifiers, and choosing one by
// identifier for every later device.
#include <cstring>

#include "../../Platform/System/QzpModule.h"
#include "QzGraphicsDevice.h"
#include "QzLib.h"

namespace {

constexpr int kMaxAdapters = 16;

// The list is filled once and holds at most 16 adapters, each description at most 512 bytes
// including its terminator.
struct AdapterList {
    int enumerated;
    int count;
    char description[kMaxAdapters][512];
    qzp::GUID identifier[kMaxAdapters];
};
AdapterList g_adapters;

// Adapters whose identifier query fails are skipped, so a list index can be lower than the
// Direct3D ordinal of the same adapter.
void ReadAdapters(qzp::IDirect3D9* direct3D)
{
    const qzp::UINT count = direct3D->GetAdapterCount();
    g_adapters.count = 0;
    for (qzp::UINT i = 0; i < count && g_adapters.count < kMaxAdapters; ++i) {
        qzp::D3DADAPTER_IDENTIFIER9 id{};
        if (direct3D->GetAdapterIdentifier(i, 0, &id) != qzp::D3D_OK) continue;
        std::memcpy(g_adapters.description[g_adapters.count], id.Description, sizeof(id.Description));
        // A full-length description is cut at byte 511 so that it always ends in a terminator.
        g_adapters.description[g_adapters.count][511] = '\0';
        g_adapters.identifier[g_adapters.count] = id.DeviceIdentifier;
        ++g_adapters.count;
    }
}

// 0 when the list exists (made now or before).
int EnumerateAdapters()
{
    // The list is kept after the first success. A failure leaves enumerated at 0, so the next call
    // tries again.
    if (g_adapters.enumerated != 0) return 0;
    if (g_device.direct3D != nullptr) {
        ReadAdapters(g_device.direct3D);
    } else {
        // When the device layer has no Direct3D object, this loads d3d9.dll, makes a temporary
        // object and frees both once the list is read.
        qzp::HMODULE library = qzp::LoadLibraryA("d3d9.dll");
        if (library == nullptr) return -1;
        using CreateFn = qzp::IDirect3D9* (*)(qzp::UINT);
        auto create = reinterpret_cast<CreateFn>(qzp::GetProcAddress(library, "Direct3DCreate9"));
        qzp::IDirect3D9* direct3D = create != nullptr ? create(32) : nullptr;
        if (direct3D == nullptr) {
            qzp::FreeLibrary(library);
            return -1;
        }
        ReadAdapters(direct3D);
        direct3D->Release();
        qzp::FreeLibrary(library);
    }
    g_adapters.enumerated = 1;
    return 0;
}

}  // namespace

int GetDisplayAdapterCount()
{
    if (EnumerateAdapters() < 0) return -1;
    return g_adapters.count;
}

int GetDisplayAdapterInfo(int index, char* description, void* identifier)
{
    // The description buffer must hold up to 512 bytes, and the identifier buffer one GUID. Either
    // pointer may be null to skip that output.
    if (EnumerateAdapters() < 0 || index < 0 || index >= g_adapters.count) return -1;
    if (description != nullptr) std::strcpy(description, g_adapters.description[index]);
    if (identifier != nullptr) std::memcpy(identifier, &g_adapters.identifier[index], sizeof(qzp::GUID));
    return 0;
}

// Identifiers are compared byte by byte. A match stores the list index and marks the adapter as
// chosen; no match returns -1 and leaves the settings unchanged.
int SelectDisplayAdapterByIdentifier(const void* identifier)
{
    if (identifier == nullptr || EnumerateAdapters() < 0) return -1;
    for (int i = 0; i < g_adapters.count; ++i) {
        if (std::memcmp(identifier, &g_adapters.identifier[i], sizeof(qzp::GUID)) == 0) {
            g_deviceSettings.adapterIndex = i;
            g_deviceSettings.adapterChosen = 1;
            return 0;
        }
    }
    return -1;
}
