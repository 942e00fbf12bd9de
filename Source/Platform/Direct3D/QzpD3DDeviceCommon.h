// What the device's source files share: reference-counted state slots and the formats a
// colour target may have.
#pragma once

#include "QzpD3DFormats.h"
#include "QzpD3DSettings.h"

namespace qzp {
namespace d3d {

// Puts `value` in `slot`, holding a reference to it and letting go of the previous one.
template <typename T>
void Replace(T*& slot, T* value)
{
    if (value != nullptr) value->AddRef();
    if (slot != nullptr) slot->Release();
    slot = value;
}

template <typename T>
void Drop(T*& slot)
{
    if (slot != nullptr) slot->Release();
    slot = nullptr;
}

inline bool IsColorTargetFormat(D3DFORMAT format)
{
    FormatInfo info{};
    return DescribeFormat(format, &info) && info.renderTarget && !IsFormatRefused(format);
}

}  // namespace d3d
}  // namespace qzp
