// The handle manager: handle values, validation, slot choice, callbacks, tables and lists.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include "QzHandle.h"
#include "QzLib.h"
#include "QzMemory.h"
#include "QzTestSupport.h"

namespace {

// A type's record: the header, then the type's own fields.
struct TestRecord {
    // The header comes first, so a HandleHeader* from the manager can be reinterpret_cast to
    // TestRecord* and the other way round.
    HandleHeader header;
    // 1234 after CountingInit runs and 0 when there is no init callback. The filter test also uses
    // it as a key.
    int value;
    // Filled with a string to show that the bytes after the header survive a resize.
    char payload[20];
};

// Tables 20 and 21 (kTestType + 1) are set up only by these tests. TearDown terminates every type.
constexpr int kTestType = 20;   // a number no subsystem uses

int g_initCalls;
int g_deleteCalls;
std::vector<int> g_initHandles;
std::vector<int> g_deleteHandles;
// Returned by CountingDelete. Nonzero asks the manager to keep the record, as in the lost-flag
// test.
int g_keepOnDelete;             // what the delete callback answers

// Records which handle it saw, which shows that record->handle is already set when the callback
// runs. The 1234 it stores shows that the callback's writes to the type's own fields remain.
void CountingInit(HandleHeader* record)
{
    ++g_initCalls;
    g_initHandles.push_back(record->handle);
    reinterpret_cast<TestRecord*>(record)->value = 1234;
}

// Logs each deletion in order so tests can check which handles were deleted. Terminating a table
// also goes through here.
int CountingDelete(HandleHeader* record)
{
    ++g_deleteCalls;
    g_deleteHandles.push_back(record->handle);
    return g_keepOnDelete;
}

class HandleTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Callback counters are reset per test, because a failed test may leave them set.
        g_initCalls = g_deleteCalls = g_keepOnDelete = 0;
        g_initHandles.clear();
        g_deleteHandles.clear();
    }
    // g_keepOnDelete is cleared before terminating, so the delete callback cannot keep records
    // while the tables are torn down. Terminating a type that was never set up just fails, so
    // every type can be walked.
    void TearDown() override
    {
        g_keepOnDelete = 0;
        for (int type = 0; type < HandleTypeCount; ++type) TerminateHandleTable(type);
    }
    // Sets up a TestRecord table that uses both counting callbacks.
    static int Init(int type, int maxCount)
    {
        return InitHandleTable(type, sizeof(TestRecord), maxCount, CountingInit, CountingDelete,
                               "テスト");
    }
};

// Handle layout seen in these tests: bits 0-15 are the slot, bits 16-25 the 10-bit check value,
// and bits 26 and up the type (see kTestType << 26).
int SlotOf(int handle) { return handle & 0xFFFF; }
int CheckOf(int handle) { return (handle >> 16) & 0x3FF; }

}  // namespace

// 0x04010000 splits into type bits 1 (0x04000000 = 1 << 26), check value 1 and slot 0.
TEST_F(HandleTableTest, FirstGraphicHandleHasTheDocumentedValue)
{
    ASSERT_EQ(InitHandleTable(HandleTypeGraph, sizeof(TestRecord), 32768, nullptr, nullptr,
                              "グラフィック"),
              0);
    int handle = CreateHandle(HandleTypeGraph, -1);
    EXPECT_EQ(handle, 0x04010000);
    HandleHeader* record = GetHandleRecord(handle);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->check, 1);
    EXPECT_EQ(record->handle, handle);
    EXPECT_EQ(record->recordSize, static_cast<int>(sizeof(TestRecord)));
    EXPECT_EQ(record->lostFlag, nullptr);
    EXPECT_EQ(record->loadingCount, 0);
    // The type's own fields follow the header zero-filled.
    EXPECT_EQ(reinterpret_cast<TestRecord*>(record)->value, 0);

    int second = CreateHandle(HandleTypeGraph, -1);
    EXPECT_EQ(second, 0x04020001);   // next check value, next slot
    EXPECT_EQ(GetHandleTable(HandleTypeGraph)->count, 2);
}

TEST_F(HandleTableTest, InvalidValuesAreRefusedEverywhere)
{
    ASSERT_EQ(Init(kTestType, 8), 0);
    ASSERT_EQ(InitHandleTable(HandleTypeFont, sizeof(TestRecord), 40, nullptr, nullptr, "フォント"), 0);
    int handle = CreateHandle(kTestType, -1);
    int font = CreateHandle(HandleTypeFont, -1);
    ASSERT_GE(handle, 0);
    ASSERT_GE(font, 0);
    // The type bits of kTestType, used to build forged values that still name the right table.
    int mask = kTestType << 26;

    struct Case {
        const char* what;
        int value;
    };
    // Each forged value differs from a live handle in one part. Slot 8 is one past the last slot
    // of an 8-slot table, slot 5 is unused because only slot 0 is taken, and the check value is
    // either one higher or zeroed.
    const Case cases[] = {
        {"no handle", -1},
        {"most negative", INT_MIN},
        {"negative with the right low bits", handle | INT_MIN},
        {"a font handle", font},
        {"type bits of a table never set up", (21 << 26) | (handle & 0x03FFFFFF)},
        {"forged index beyond the table", mask | (handle & 0x03FF0000) | 8},
        {"forged index of an empty slot", mask | (handle & 0x03FF0000) | 5},
        {"forged check value", mask | ((CheckOf(handle) + 1) << 16) | SlotOf(handle)},
        {"check bits cleared", mask | SlotOf(handle)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GetHandleRecordOfType(kTestType, c.value), nullptr);
        EXPECT_EQ(GetReadyHandleRecord(kTestType, c.value), nullptr);
        // The font handle is valid to calls that take no type, so only the typed lookups are
        // expected to refuse it.
        if (c.value != font) {
            EXPECT_EQ(GetHandleRecord(c.value), nullptr);
            EXPECT_EQ(IsHandleLoading(c.value), -1);
            EXPECT_EQ(GetHandleLoadResult(c.value), -1);
            EXPECT_EQ(BeginHandleLoading(c.value, 0), -1);
            EXPECT_EQ(EndHandleLoading(c.value), -1);
            EXPECT_EQ(SetHandleLostFlagPointer(c.value, nullptr), -1);
            EXPECT_EQ(ResizeHandleRecord(c.value, 200), -1);
            EXPECT_EQ(DeleteHandle(c.value), -1);
        }
    }
    // A handle of another type fails the type check even though its own table knows it.
    EXPECT_NE(GetHandleRecordOfType(HandleTypeFont, font), nullptr);
    EXPECT_EQ(GetHandleRecordOfType(HandleTypeFont, handle), nullptr);
    // Nothing was harmed by the refused calls.
    EXPECT_EQ(GetHandleTable(kTestType)->count, 1);
    EXPECT_NE(GetHandleRecord(handle), nullptr);
    EXPECT_EQ(g_deleteCalls, 0);
}

// A deleted handle is refused again. Once its slot is reused with a newer check value, the old
// value still fails validation.
TEST_F(HandleTableTest, DeletedHandleAndStaleHandleToAReusedSlotAreRefused)
{
    ASSERT_EQ(Init(kTestType, 8), 0);
    int first = CreateHandle(kTestType, -1);
    ASSERT_EQ(DeleteHandle(first), 0);
    EXPECT_EQ(GetHandleRecord(first), nullptr);
    EXPECT_EQ(DeleteHandle(first), -1);

    // The empty table gives slot 0 again, with a newer check value.
    int reused = CreateHandle(kTestType, -1);
    ASSERT_GE(reused, 0);
    EXPECT_EQ(SlotOf(reused), SlotOf(first));
    EXPECT_NE(CheckOf(reused), CheckOf(first));
    EXPECT_EQ(GetHandleRecord(first), nullptr);
    EXPECT_EQ(DeleteHandle(first), -1);
    EXPECT_NE(GetHandleRecord(reused), nullptr);
}

// With a 4-slot table emptied each round, slot 0 comes back every time. Only the check value
// changes, and it cycles through 1023 values, so the first value returns on the 1023rd creation.
TEST_F(HandleTableTest, SameValueComesRoundOnlyAfter1023Creations)
{
    ASSERT_EQ(Init(kTestType, 4), 0);
    int original = CreateHandle(kTestType, -1);
    ASSERT_EQ(DeleteHandle(original), 0);
    std::set<int> checks;
    for (int i = 1; i <= 1023; ++i) {
        int handle = CreateHandle(kTestType, -1);
        ASSERT_GE(handle, 0);
        checks.insert(CheckOf(handle));
        if (i < 1023) {
            ASSERT_NE(handle, original) << "after " << i << " creations";
        } else {
            EXPECT_EQ(handle, original);
        }
        ASSERT_EQ(DeleteHandle(handle), 0);
    }
    // Every check value 0-1022 was used once; 1023 never.
    EXPECT_EQ(checks.size(), 1023u);
    EXPECT_EQ(checks.count(1023), 0u);
}

// Passing a just-deleted handle as the reuse value gives that exact value back.
TEST_F(HandleTableTest, RecreatingAJustDeletedHandleGivesTheSameValue)
{
    ASSERT_EQ(Init(kTestType, 8), 0);
    int a = CreateHandle(kTestType, -1);
    int b = CreateHandle(kTestType, -1);
    int c = CreateHandle(kTestType, -1);
    ASSERT_EQ(DeleteHandle(b), 0);
    EXPECT_EQ(CreateHandle(kTestType, b), b);
    ASSERT_EQ(DeleteHandle(a), 0);
    EXPECT_EQ(CreateHandle(kTestType, a), a);
    // A reuse value whose slot is taken keeps its check value but gets another slot.
    int other = CreateHandle(kTestType, c);
    ASSERT_GE(other, 0);
    EXPECT_NE(SlotOf(other), SlotOf(c));
    EXPECT_EQ(CheckOf(other), CheckOf(c));
    // A reuse value naming a slot beyond the table is not used as a slot.
    int beyond = CreateHandle(kTestType, (kTestType << 26) | (5 << 16) | 0x7FFF);
    ASSERT_GE(beyond, 0);
    EXPECT_LT(SlotOf(beyond), 8);
    EXPECT_EQ(GetHandleTable(kTestType)->count, 5);
}

// In a full 3-slot table both a fresh creation and a reuse value naming a live handle are refused.
// The count, the init calls and the memory blocks (one per record, hence +3) stay unchanged.
TEST_F(HandleTableTest, TableLimitRefusesTheNextHandleAndChangesNothing)
{
    ASSERT_EQ(Init(kTestType, 3), 0);
    int blocksBefore = GetMemoryBlockCount();
    std::vector<int> handles;
    for (int i = 0; i < 3; ++i) handles.push_back(CreateHandle(kTestType, -1));
    for (int h : handles) ASSERT_GE(h, 0);
    EXPECT_EQ(CreateHandle(kTestType, -1), -1);
    EXPECT_EQ(CreateHandle(kTestType, handles[0]), -1);
    HandleTable* table = GetHandleTable(kTestType);
    EXPECT_EQ(table->count, 3);
    EXPECT_EQ(g_initCalls, 3);
    EXPECT_EQ(GetMemoryBlockCount(), blocksBefore + 3);
    for (int h : handles) EXPECT_NE(GetHandleRecord(h), nullptr);
    // One freed slot makes room again.
    ASSERT_EQ(DeleteHandle(handles[1]), 0);
    EXPECT_GE(CreateHandle(kTestType, -1), 0);
}

// A 40-slot font table gives 40 distinct slots before it refuses.
TEST_F(HandleTableTest, FullSizeFontTableHoldsExactlyForty)
{
    ASSERT_EQ(InitHandleTable(HandleTypeFont, sizeof(TestRecord), 40, nullptr, nullptr, "フォント"), 0);
    std::set<int> slots;
    for (int i = 0; i < 40; ++i) {
        int h = CreateHandle(HandleTypeFont, -1);
        ASSERT_GE(h, 0);
        slots.insert(SlotOf(h));
    }
    EXPECT_EQ(slots.size(), 40u);
    EXPECT_EQ(CreateHandle(HandleTypeFont, -1), -1);
}

TEST_F(HandleTableTest, SlotChoiceAndUsedRangeFollowCreationsAndDeletions)
{
    ASSERT_EQ(Init(kTestType, 6), 0);
    HandleTable* table = GetHandleTable(kTestType);
    int h[6];
    for (int i = 0; i < 6; ++i) {
        h[i] = CreateHandle(kTestType, -1);
        ASSERT_EQ(SlotOf(h[i]), i);
    }
    EXPECT_EQ(table->lowestIndex, 0);
    EXPECT_EQ(table->highestIndex, 5);

    // Deleting the highest moves it down past empty slots.
    ASSERT_EQ(DeleteHandle(h[4]), 0);
    // Slot 5 is still live, so the highest index stays at 5.
    EXPECT_EQ(table->highestIndex, 5);
    ASSERT_EQ(DeleteHandle(h[5]), 0);
    // Deleting slot 5 skips the empty slot 4 down to 3.
    EXPECT_EQ(table->highestIndex, 3);
    // Deleting the lowest moves it up past empty slots.
    ASSERT_EQ(DeleteHandle(h[1]), 0);
    ASSERT_EQ(DeleteHandle(h[0]), 0);
    // Deleting slot 1 leaves the lowest at 0, since slot 0 is live; deleting slot 0 then skips
    // empty slot 1 to 2.
    EXPECT_EQ(table->lowestIndex, 2);

    // Above the highest first, then below the lowest, then the first empty slot.
    EXPECT_EQ(SlotOf(CreateHandle(kTestType, -1)), 4);
    EXPECT_EQ(SlotOf(CreateHandle(kTestType, -1)), 5);
    EXPECT_EQ(SlotOf(CreateHandle(kTestType, -1)), 1);
    EXPECT_EQ(table->lowestIndex, 1);
    EXPECT_EQ(SlotOf(CreateHandle(kTestType, -1)), 0);   // found by the scan
    EXPECT_EQ(table->lowestIndex, 0);
    EXPECT_EQ(table->count, 6);

    // Emptying the table resets the range.
    ASSERT_EQ(DeleteAllHandlesOfType(kTestType, nullptr), 0);
    EXPECT_EQ(table->count, 0);
    EXPECT_EQ(table->lowestIndex, 0);
    EXPECT_EQ(table->highestIndex, 0);
}

// Each creation goes to the front of the list, so the walk gives newest first, and the deleted b
// has been unlinked. The tail sentinel's prev is the oldest live record.
TEST_F(HandleTableTest, ListRunsNewestFirstAndHoldsEveryLiveRecord)
{
    ASSERT_EQ(Init(kTestType, 8), 0);
    int a = CreateHandle(kTestType, -1);
    int b = CreateHandle(kTestType, -1);
    int c = CreateHandle(kTestType, -1);
    ASSERT_EQ(DeleteHandle(b), 0);
    HandleTable* table = GetHandleTable(kTestType);
    std::vector<int> walked;
    // Only the tail sentinel has a null next, so this walk stops before it. Each node's data must
    // be the record the handle looks up.
    for (HandleListNode* node = table->listHead.next; node->next != nullptr; node = node->next) {
        walked.push_back(node->handle);
        EXPECT_EQ(node->data, GetHandleRecord(node->handle));
    }
    EXPECT_EQ(walked, (std::vector<int>{c, a}));
    EXPECT_EQ(table->listTail.prev->handle, a);
}

// Init runs once per creation in order. Delete runs once per deletion: a refused second
// DeleteHandle adds no call, and terminating deletes the remaining b.
TEST_F(HandleTableTest, CallbacksRunOncePerCreationAndDeletion)
{
    ASSERT_EQ(Init(kTestType, 8), 0);
    int a = CreateHandle(kTestType, -1);
    int b = CreateHandle(kTestType, -1);
    EXPECT_EQ(g_initCalls, 2);
    EXPECT_EQ(g_initHandles, (std::vector<int>{a, b}));
    EXPECT_EQ(reinterpret_cast<TestRecord*>(GetHandleRecord(a))->value, 1234);
    EXPECT_EQ(g_deleteCalls, 0);

    ASSERT_EQ(DeleteHandle(a), 0);
    EXPECT_EQ(g_deleteCalls, 1);
    EXPECT_EQ(DeleteHandle(a), -1);   // refused: the callback is not called again
    EXPECT_EQ(g_deleteCalls, 1);
    ASSERT_EQ(TerminateHandleTable(kTestType), 0);
    EXPECT_EQ(g_deleteCalls, 2);
    EXPECT_EQ(g_deleteHandles, (std::vector<int>{a, b}));
    EXPECT_EQ(g_initCalls, 2);
}

// When the delete callback keeps the record, the lost flag is still set to -1 and the record stays
// counted. A later delete that is allowed removes it and sets the flag again.
TEST_F(HandleTableTest, DeleteCallbackCanKeepTheRecordButTheLostFlagIsSetAnyway)
{
    ASSERT_EQ(Init(kTestType, 8), 0);
    int handle = CreateHandle(kTestType, -1);
    int lost = 0;
    ASSERT_EQ(SetHandleLostFlagPointer(handle, &lost), 0);
    g_keepOnDelete = 1;
    EXPECT_EQ(DeleteHandle(handle), 0);
    EXPECT_EQ(lost, -1);
    EXPECT_NE(GetHandleRecord(handle), nullptr);
    EXPECT_EQ(GetHandleTable(kTestType)->count, 1);

    g_keepOnDelete = 0;
    lost = 0;
    EXPECT_EQ(DeleteHandle(handle), 0);
    EXPECT_EQ(lost, -1);
    EXPECT_EQ(GetHandleRecord(handle), nullptr);
    EXPECT_EQ(g_deleteCalls, 2);
}

// Values 0-9 are stored, so the filter deletes the five odd ones and keeps the even ones.
TEST_F(HandleTableTest, DeleteAllHonoursTheFilter)
{
    ASSERT_EQ(Init(kTestType, 16), 0);
    std::vector<int> handles;
    for (int i = 0; i < 10; ++i) {
        int h = CreateHandle(kTestType, -1);
        reinterpret_cast<TestRecord*>(GetHandleRecord(h))->value = i;
        handles.push_back(h);
    }
    // Delete the odd ones only: the filter answers 0 for a record to delete.
    ASSERT_EQ(DeleteAllHandlesOfType(kTestType, [](HandleHeader* record) {
                  return reinterpret_cast<TestRecord*>(record)->value % 2 == 1 ? 0 : 1;
              }),
              0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(GetHandleRecord(handles[i]) != nullptr, i % 2 == 0) << i;
    }
    EXPECT_EQ(GetHandleTable(kTestType)->count, 5);
    EXPECT_EQ(g_deleteCalls, 5);
    // kTestType + 1 was never set up here, so DeleteAll refuses it.
    EXPECT_EQ(DeleteAllHandlesOfType(kTestType + 1, nullptr), -1);   // no such table
}

// The slot array is one tracked block and each record another, so 7 handles make +8. Terminating
// frees all of them. A table set up again on the same type continues the check values from where
// they stopped instead of starting over.
TEST_F(HandleTableTest, TerminateReleasesEverythingAndARestartContinuesTheCheckValues)
{
    int blocksBefore = GetMemoryBlockCount();
    int sizeBefore = GetMemoryTotalSize();
    ASSERT_EQ(Init(kTestType, 100), 0);
    EXPECT_EQ(Init(kTestType, 100), -1);   // already set up
    EXPECT_EQ(GetMemoryBlockCount(), blocksBefore + 1);   // the slot array is tracked
    int last = -1;
    for (int i = 0; i < 7; ++i) last = CreateHandle(kTestType, -1);
    EXPECT_EQ(GetMemoryBlockCount(), blocksBefore + 8);

    ASSERT_EQ(TerminateHandleTable(kTestType), 0);
    EXPECT_EQ(GetMemoryBlockCount(), blocksBefore);
    EXPECT_EQ(GetMemoryTotalSize(), sizeBefore);
    EXPECT_EQ(GetHandleTable(kTestType)->initialised, 0);
    EXPECT_EQ(GetHandleRecord(last), nullptr);
    EXPECT_EQ(CreateHandle(kTestType, -1), -1);
    EXPECT_EQ(DeleteHandle(last), -1);
    EXPECT_EQ(TerminateHandleTable(kTestType), -1);

    ASSERT_EQ(Init(kTestType, 100), 0);
    int first = CreateHandle(kTestType, -1);
    EXPECT_EQ(CheckOf(first), CheckOf(last) + 1);
}

// Each case breaks one limit of set-up. Slot numbers must fit the 16 index bits, so 65536 slots is
// the most and 65537 is refused.
TEST_F(HandleTableTest, SetUpRefusesImpossibleTables)
{
    const int small = static_cast<int>(sizeof(HandleHeader)) - 1;
    struct Case {
        const char* what;
        int type, recordSize, maxCount;
    };
    const Case cases[] = {
        {"type below 0", -1, sizeof(TestRecord), 8},
        {"type above 31", 32, sizeof(TestRecord), 8},
        {"record smaller than its header", kTestType, small, 8},
        {"no slots", kTestType, sizeof(TestRecord), 0},
        {"more slots than 16 index bits name", kTestType, sizeof(TestRecord), 65537},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InitHandleTable(c.type, c.recordSize, c.maxCount, nullptr, nullptr, "x"), -1) << c.what;
    }
    EXPECT_EQ(GetHandleTable(kTestType)->initialised, 0);
    // Types outside 0-31 have no table, so creation fails and GetHandleTable returns null.
    EXPECT_EQ(CreateHandle(32, -1), -1);
    EXPECT_EQ(CreateHandle(-1, -1), -1);
    EXPECT_EQ(GetHandleTable(32), nullptr);
    // The largest table 16 index bits allow works to its last slot.
    ASSERT_EQ(InitHandleTable(kTestType, sizeof(TestRecord), 65536, nullptr, nullptr, "x"), 0);
    // A reuse value naming slot 0xFFFF puts the handle in the last of the 65536 slots, proving
    // that slot is usable.
    int h = CreateHandle(kTestType, (kTestType << 26) | (3 << 16) | 0xFFFF);
    EXPECT_EQ(SlotOf(h), 0xFFFF);
    EXPECT_NE(GetHandleRecord(h), nullptr);
}

// INT_MAX is a record size the allocator cannot supply. A failed creation writes no slot, links no
// list node, skips the init callback and leaks no block.
TEST_F(HandleTableTest, FailedRecordAllocationLeavesTheTableUnchanged)
{
    // A record size the allocator cannot provide.
    ASSERT_EQ(InitHandleTable(kTestType, INT_MAX, 8, CountingInit, nullptr, "テスト"), 0);
    int blocksBefore = GetMemoryBlockCount();
    EXPECT_EQ(CreateHandle(kTestType, -1), -1);
    HandleTable* table = GetHandleTable(kTestType);
    EXPECT_EQ(table->count, 0);
    EXPECT_EQ(table->slots[0], nullptr);
    EXPECT_EQ(table->listHead.next, &table->listTail);
    EXPECT_EQ(g_initCalls, 0);
    EXPECT_EQ(GetMemoryBlockCount(), blocksBefore);
}

// Resizing moves the record but keeps its header and fields. It stays the same single tracked
// block, with recordSize updated and a valid block check.
TEST_F(HandleTableTest, ResizedRecordKeepsItsFieldsAndItsPlaceInTheList)
{
    ASSERT_EQ(Init(kTestType, 8), 0);
    int a = CreateHandle(kTestType, -1);
    int b = CreateHandle(kTestType, -1);
    int c = CreateHandle(kTestType, -1);
    auto* before = reinterpret_cast<TestRecord*>(GetHandleRecord(b));
    before->value = 77;
    std::strcpy(before->payload, "kept");
    int blocks = GetMemoryBlockCount();

    ASSERT_EQ(ResizeHandleRecord(b, 64 * 1024), 0);
    auto* after = reinterpret_cast<TestRecord*>(GetHandleRecord(b));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->value, 77);
    EXPECT_STREQ(after->payload, "kept");
    EXPECT_EQ(after->header.recordSize, 64 * 1024);
    EXPECT_EQ(after->header.handle, b);
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
    EXPECT_EQ(CheckMemoryBlock(after), 0);

    // The list still runs c, b, a and reaches the moved record.
    HandleTable* table = GetHandleTable(kTestType);
    std::vector<int> walked;
    std::vector<void*> data;
    // Each node's next must point back to it, so the list links are consistent after the move.
    // data[1] is b's node and must point at the moved record.
    for (HandleListNode* node = table->listHead.next; node->next != nullptr; node = node->next) {
        walked.push_back(node->handle);
        data.push_back(node->data);
        EXPECT_EQ(node->next->prev, node);
    }
    EXPECT_EQ(walked, (std::vector<int>{c, b, a}));
    EXPECT_EQ(data[1], after);

    EXPECT_EQ(ResizeHandleRecord(b, 64 * 1024), 0);   // same size: nothing to do
    // A size smaller than the header is refused.
    EXPECT_EQ(ResizeHandleRecord(b, static_cast<int>(sizeof(HandleHeader)) - 4), -1);
    // A refused size leaves the record where it was, still reachable with its value intact.
    EXPECT_EQ(ResizeHandleRecord(b, INT_MAX), -1);   // the allocator refuses; the record stays
    EXPECT_EQ(GetHandleRecord(b), &after->header);
    EXPECT_EQ(after->value, 77);
    EXPECT_EQ(DeleteHandle(b), 0);
    // Deleting b frees its one block.
    EXPECT_EQ(GetMemoryBlockCount(), blocks - 1);
}

// The sentinels carry handle -1 and null outer links. AppendToHandleList inserts right after the
// node it is given, so appending after y puts z between y and x.
TEST(HandleListTest, AppendRemoveAndRelinkKeepBothSentinels)
{
    HandleListNode head, tail, x, y, z;
    ASSERT_EQ(InitHandleList(&head, &tail), 0);
    EXPECT_EQ(head.handle, -1);
    EXPECT_EQ(tail.handle, -1);
    EXPECT_EQ(head.prev, nullptr);
    EXPECT_EQ(tail.next, nullptr);
    EXPECT_EQ(head.next, &tail);
    EXPECT_EQ(tail.prev, &head);

    int dx = 1, dy = 2, dz = 3;
    AppendToHandleList(&head, &x, 10, &dx);   // x
    AppendToHandleList(&head, &y, 20, &dy);   // y x
    AppendToHandleList(&y, &z, 30, &dz);      // y z x
    std::vector<int> order;
    for (HandleListNode* n = head.next; n->next != nullptr; n = n->next) order.push_back(n->handle);
    EXPECT_EQ(order, (std::vector<int>{20, 30, 10}));
    EXPECT_EQ(z.data, &dz);

    RemoveHandleList(&z);
    EXPECT_EQ(y.next, &x);
    EXPECT_EQ(x.prev, &y);
    // RemoveHandleList rewires only the neighbours, so the removed node's own links still point at
    // them.
    EXPECT_EQ(z.prev, &y);   // the removed node's own links stay
    EXPECT_EQ(z.next, &x);

    // A node copied to a new place is linked back in.
    HandleListNode moved = x;
    int dm = 4;
    RelinkHandleList(&moved, &dm);
    EXPECT_EQ(y.next, &moved);
    EXPECT_EQ(tail.prev, &moved);
    EXPECT_EQ(moved.data, &dm);

    RemoveHandleList(&moved);
    RemoveHandleList(&y);
    EXPECT_EQ(head.next, &tail);
    EXPECT_EQ(tail.prev, &head);
}

TEST(HandleLogTest, FullTableAndFailedRecordAllocationAreLogged)
{
    qztest::ScopedTempDir dir;
    ASSERT_EQ(EngineInit(), 0);
    ASSERT_EQ(InitHandleTable(kTestType, sizeof(TestRecord), 1, nullptr, nullptr, "テスト"), 0);
    ASSERT_GE(CreateHandle(kTestType, -1), 0);
    EXPECT_EQ(CreateHandle(kTestType, -1), -1);
    ASSERT_EQ(InitHandleTable(kTestType + 1, INT_MAX, 4, nullptr, nullptr, "巨大"), 0);
    EXPECT_EQ(CreateHandle(kTestType + 1, -1), -1);
    TerminateHandleTable(kTestType);
    TerminateHandleTable(kTestType + 1);
    ASSERT_EQ(EngineEnd(), 0);

    std::string log = qztest::ReadFileBytes(dir.path() + "/Log.txt");
    EXPECT_NE(log.find(":テストハンドルの数が限界数( 1 )に達していて新たなハンドルを作成できません\r\n"),
              std::string::npos)
        << log;
    // The allocator lists the live blocks before the table reports its failure.
    size_t failure = log.find(":巨大ハンドルのデータを格納するメモリ領域の確保に失敗しました\r\n");
    ASSERT_NE(failure, std::string::npos);
    size_t dump = log.find(":Alloc memory dump\r\n");
    // The allocator's dump line must come before the table's own failure message.
    EXPECT_LT(dump, failure);
}
