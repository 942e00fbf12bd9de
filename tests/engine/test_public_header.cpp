// The public header beside the platform's own headers in one unit (the system names it
// repeats must agree with theirs), and the calls that add program resources.
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "QzLib.h"
#include "QzpTypes.h"
#include "System/QzpEntry.h"
#include "System/QzpResource.h"
#include "System/QzpThread.h"
#include "Window/QzpIcon.h"

namespace {

// The public declarations name the very functions the platform defines.
static_assert(std::is_same<decltype(&qzp::RunWinMain), int (*)(qzp::WinMainProc, int, char**)>::value,
              "RunWinMain");
// MessageHook must be exactly a window-procedure pointer in the platform's types, so a hook
// written against either header fits the other.
static_assert(std::is_same<MessageHook, qzp::LRESULT (*)(qzp::HWND, qzp::UINT, qzp::WPARAM, qzp::LPARAM)>::value,
              "MessageHook");

// Lookup ignores case in both name and type and hands back the very pointer that was added; the
// size is the 9 given, not the array's 10 with its terminator.
TEST(ProgramResources, AddedDataIsFoundByNameAndTypeInAnyCase)
{
    static const char kBytes[] = "level one";
    ASSERT_EQ(AddResourceData("Level1", "LevelData", kBytes, 9), 0);
    const void* data = nullptr;
    int size = 0;
    ASSERT_EQ(LoadResourceData("LEVEL1", "leveldata", &data, &size), 0);
    EXPECT_EQ(data, kBytes);
    EXPECT_EQ(size, 9);
    EXPECT_EQ(LoadResourceData("Level2", "LevelData", &data, &size), -1);
}

// Overwriting the caller's name buffer after adding does not rename the resource, and a second
// addition under the same name and type in another case replaces the first.
TEST(ProgramResources, NamesAreCopiedAndTheLatestAdditionWins)
{
    static const char kOld[] = "old";
    static const char kNew[] = "newer";
    char name[16] = "Banner";
    ASSERT_EQ(AddResourceData(name, "Text", kOld, 3), 0);
    std::strcpy(name, "Changed");
    ASSERT_EQ(AddResourceData("banner", "TEXT", kNew, 5), 0);
    const void* data = nullptr;
    int size = 0;
    ASSERT_EQ(LoadResourceData("Banner", "Text", &data, &size), 0);
    EXPECT_EQ(data, kNew);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(LoadResourceData("Changed", "Text", &data, &size), -1);
}

// 777 is looked up through MAKEINTRESOURCEA, and the same number under RT_RCDATA is not found, so
// the type is part of the key.
TEST(ProgramResources, AnIconIsAResourceOfTheIconTypeUnderItsNumber)
{
    static const unsigned char kIcon[] = {0, 0, 1, 0, 0, 0};
    ASSERT_EQ(AddIconResource(777, kIcon, sizeof kIcon), 0);
    const void* data = nullptr;
    int size = 0;
    ASSERT_EQ(LoadResourceData(qzp::MAKEINTRESOURCEA(777), qzp::RT_ICON(), &data, &size), 0);
    EXPECT_EQ(data, kIcon);
    EXPECT_EQ(size, static_cast<int>(sizeof kIcon));
    EXPECT_EQ(LoadResourceData(qzp::MAKEINTRESOURCEA(777), qzp::RT_RCDATA(), &data, &size), -1);
}

// Null name, type or data and a size of zero or below are refused with -1, as are icon numbers 0,
// -1 and 65536 and null icon data; a null size pointer makes a load fail.
TEST(ProgramResources, RefusesWhatCannotBeAResource)
{
    static const char kBytes[] = "x";
    const struct {
        const char* name;
        const char* type;
        const void* data;
        int size;
    } refused[] = {
        {nullptr, "T", kBytes, 1}, {"N", nullptr, kBytes, 1}, {"N", "T", nullptr, 1},
        {"N", "T", kBytes, 0},     {"N", "T", kBytes, -1},
    };
    for (const auto& r : refused) EXPECT_EQ(AddResourceData(r.name, r.type, r.data, r.size), -1);
    for (int id : {0, -1, 65536}) EXPECT_EQ(AddIconResource(id, kBytes, 1), -1) << id;
    EXPECT_EQ(AddIconResource(5, nullptr, 1), -1);
    const void* data = nullptr;
    EXPECT_EQ(LoadResourceData("N", "T", &data, nullptr), -1);
}

}  // namespace
