/*
 * Translates keys between USB usage codes, DirectInput codes and virtual keys through one constant
 * table. Each lookup searches the table linearly by whichever code the caller has. It returns a
 * pointer into the table, or null when nothing matches. Where a code repeats, the earliest entry
 * wins. HostKeyTable hands out the whole table with its length for callers that walk every key.
 */
#include "QzpKeyTable.h"

#include "../Window/QzpKeyboard.h"

namespace qzp {
namespace input {
namespace {

// USB usage -> DirectInput code -> virtual key. DirectInput codes are the keys' scan codes,
// with 0x80 added for the extended (E0-prefixed) keys.
constexpr HostKey kKeys[] = {
    {4, 30, 'A'},   {5, 48, 'B'},   {6, 46, 'C'},   {7, 32, 'D'},   {8, 18, 'E'},
    {9, 33, 'F'},   {10, 34, 'G'},  {11, 35, 'H'},  {12, 23, 'I'},  {13, 36, 'J'},
    {14, 37, 'K'},  {15, 38, 'L'},  {16, 50, 'M'},  {17, 49, 'N'},  {18, 24, 'O'},
    {19, 25, 'P'},  {20, 16, 'Q'},  {21, 19, 'R'},  {22, 31, 'S'},  {23, 20, 'T'},
    {24, 22, 'U'},  {25, 47, 'V'},  {26, 17, 'W'},  {27, 45, 'X'},  {28, 21, 'Y'},
    {29, 44, 'Z'},
    {30, 2, '1'},   {31, 3, '2'},   {32, 4, '3'},   {33, 5, '4'},   {34, 6, '5'},
    {35, 7, '6'},   {36, 8, '7'},   {37, 9, '8'},   {38, 10, '9'},  {39, 11, '0'},
    {40, 28, VK_RETURN},
    {41, 1, VK_ESCAPE},
    {42, 14, VK_BACK},
    {43, 15, VK_TAB},
    {44, 57, VK_SPACE},
    {45, 12, VK_OEM_MINUS},     // "-"
    {46, 144, VK_OEM_7},        // "^"
    {47, 145, VK_OEM_3},        // "@"
    {48, 26, VK_OEM_4},         // "["
    {49, 27, VK_OEM_6},         // "]" (the US backslash position)
    {50, 27, VK_OEM_6},         // "]"
    {51, 39, VK_OEM_PLUS},      // ";"
    {52, 146, VK_OEM_1},        // ":"
    {53, 148, VK_KANJI},        // half-width / full-width
    {54, 51, VK_OEM_COMMA},
    {55, 52, VK_OEM_PERIOD},
    {56, 53, VK_OEM_2},         // "/"
    {57, 58, VK_CAPITAL},
    {58, 59, VK_F1},      {59, 60, VK_F1 + 1},  {60, 61, VK_F1 + 2},  {61, 62, VK_F1 + 3},
    {62, 63, VK_F1 + 4},  {63, 64, VK_F1 + 5},  {64, 65, VK_F1 + 6},  {65, 66, VK_F1 + 7},
    {66, 67, VK_F1 + 8},  {67, 68, VK_F1 + 9},  {68, 87, VK_F1 + 10}, {69, 88, VK_F1 + 11},
    {70, 183, VK_SNAPSHOT},
    {71, 70, VK_SCROLL},
    {72, 197, VK_PAUSE},
    {73, 210, VK_INSERT},
    {74, 199, VK_HOME},
    {75, 201, VK_PRIOR},
    {76, 211, VK_DELETE},
    {77, 207, VK_END},
    {78, 209, VK_NEXT},
    {79, 205, VK_RIGHT},
    {80, 203, VK_LEFT},
    {81, 208, VK_DOWN},
    {82, 200, VK_UP},
    {83, 69, VK_NUMLOCK},
    {84, 181, VK_DIVIDE},
    {85, 55, VK_MULTIPLY},
    {86, 74, VK_SUBTRACT},
    {87, 78, VK_ADD},
    {88, 156, VK_RETURN},       // keypad Enter
    {89, 79, VK_NUMPAD0 + 1},   {90, 80, VK_NUMPAD0 + 2},   {91, 81, VK_NUMPAD0 + 3},
    {92, 75, VK_NUMPAD0 + 4},   {93, 76, VK_NUMPAD0 + 5},   {94, 77, VK_NUMPAD0 + 6},
    {95, 71, VK_NUMPAD0 + 7},   {96, 72, VK_NUMPAD0 + 8},   {97, 73, VK_NUMPAD0 + 9},
    {98, 82, VK_NUMPAD0},
    {99, 83, VK_DECIMAL},
    {100, 43, VK_OEM_102},      // the ISO key left of Z sits where the "ro" key is
    {101, 221, VK_APPS},
    {103, 141, 0},              // keypad "="
    {104, 100, VK_F1 + 12},     {105, 101, VK_F1 + 13},     {106, 102, VK_F1 + 14},
    {133, 179, VK_SEPARATOR},   // keypad ","
    {135, 43, VK_OEM_102},      // "ro" ("\" and "_")
    {136, 112, VK_KANA},        // katakana / hiragana
    {137, 125, VK_OEM_5},       // yen
    {138, 121, VK_CONVERT},
    {139, 123, VK_NONCONVERT},
    {224, 29, VK_LCONTROL},
    {225, 42, VK_LSHIFT},
    {226, 56, VK_LMENU},
    {227, 219, VK_LWIN},
    {228, 157, VK_RCONTROL},
    {229, 54, VK_RSHIFT},
    {230, 184, VK_RMENU},
    {231, 220, VK_RWIN},
};
// Derived from the array's size, so adding or removing entries updates it.
constexpr int kKeyCount = static_cast<int>(sizeof(kKeys) / sizeof(kKeys[0]));

}  // namespace

const HostKey* HostKeyFromUsb(int usb)
{
    for (const HostKey& key : kKeys) {
        // The first entry with this usage is returned.
        if (key.usb == usb) return &key;
    }
    return nullptr;
}

const HostKey* HostKeyFromDik(int dik)
{
    for (const HostKey& key : kKeys) {
        // Several usages share a DirectInput code. Code 27 returns the entry for usage 49, not 50,
        // and code 43 returns usage 100, not 135.
        if (key.dik == dik) return &key;
    }
    return nullptr;
}

const HostKey* HostKeyFromVirtualKey(int virtualKey)
{
    // Zero and negative keys are refused, so the keypad "=" entry, which has virtual key 0, is
    // never returned. VK_RETURN returns the main Enter (usage 40), not the keypad one.
    if (virtualKey <= 0) return nullptr;
    for (const HostKey& key : kKeys) {
        if (key.virtualKey == virtualKey) return &key;
    }
    return nullptr;
}

const HostKey* HostKeyTable(int* count)
{
    // count is optional; the table itself is always returned.
    if (count != nullptr) *count = kKeyCount;
    return kKeys;
}

}  // namespace input
}  // namespace qzp
