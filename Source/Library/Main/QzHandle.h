// The handle manager. Internal entry points.
//
// Every resource the engine hands out is named by a 32-bit integer handle:
//
//     bit 31       always 0 (every negative value is "no handle"; -1 is the usual one)
//     bits 26-30   type number, one table per type
//     bits 16-25   check value, so a stale handle to a reused slot is refused
//     bits 0-15    slot index in the type's table
//
// A lookup is a mask, a shift and one array access. Each type has a bounded table with its
// own lock; subsystems give the size of their data record, which begins with a
// HandleHeader, and may hook creation and deletion.
#pragma once

#include "../../Platform/System/QzpThread.h"

// ---- Handle types -----------------------------------------------------------------------
constexpr int HandleTypeGraph = 1;
constexpr int HandleTypeSoftImage = 2;
constexpr int HandleTypeSound = 3;
constexpr int HandleTypeSoftSound = 4;
constexpr int HandleTypeMusic = 5;
constexpr int HandleTypeMovie = 6;
constexpr int HandleTypeMask = 7;
constexpr int HandleTypeFont = 8;
constexpr int HandleTypeNetwork = 10;
constexpr int HandleTypeShader = 12;
constexpr int HandleTypeModelBase = 13;
constexpr int HandleTypeModel = 14;
constexpr int HandleTypeVertexBuffer = 15;
constexpr int HandleTypeIndexBuffer = 16;
constexpr int HandleTypeFile = 17;
constexpr int HandleTypeCount = 32;

constexpr int HandleTypeBits = 0x7C000000;    // bits of the type number
constexpr int HandleCheckBits = 0x03FF0000;   // bits of the check value
constexpr int HandleIndexBits = 0x0000FFFF;   // bits of the slot index
constexpr int HandleTypeShift = 26;
constexpr int HandleCheckShift = 16;
constexpr int HandleMaxSlots = 65536;         // what 16 index bits can name

// ---- Lists ------------------------------------------------------------------------------
// An intrusive doubly linked list node. A list is two sentinel nodes (handle -1, no data):
// head.prev and tail.next are null; an empty list has head.next = tail and tail.prev = head.
struct HandleListNode {
    int handle;
    void* data;
    HandleListNode* prev;
    HandleListNode* next;
};

int InitHandleList(HandleListNode* head, HandleListNode* tail);
// Fills the node and links it directly after `after`.
int AppendToHandleList(HandleListNode* after, HandleListNode* node, int handle, void* data);
// Links the node's neighbours to each other; the node's own links are left as they were.
int RemoveHandleList(HandleListNode* node);
// For a node whose record has moved: sets its data and points its neighbours back at it.
int RelinkHandleList(HandleListNode* node, void* data);

// ---- Records and tables -----------------------------------------------------------------
// The first fields of every handle's data record; the type's own fields follow.
struct HandleHeader {
    int check;             // the record's check value
    int handle;            // the full handle value
    int recordSize;        // current size of the record, header included
    int* lostFlag;         // -1 is written through it when the handle is deleted
    int loadingCount;      // asynchronous jobs outstanding; non-zero: still loading
    int loadResult;        // result of the last queued operation on the handle
    int loadJobIndex;      // the pending job's index in the loader's queue
    HandleListNode node;   // the record's entry in its table's list (newest first)
};

using HandleInitCallback = void (*)(HandleHeader* record);
// Returns 1 to keep the record (the deletion then stops), anything else to let it go.
using HandleDeleteCallback = int (*)(HandleHeader* record);
// Returns 0 for a record that is to be deleted.
using HandleFilter = int (*)(HandleHeader* record);

struct HandleTable {
    int initialised;
    HandleHeader** slots;          // maxCount record pointers; null: empty slot
    HandleListNode listHead;
    HandleListNode listTail;
    int typeMask;                  // type number << 26
    int recordSize;                // size of a new record, header included
    int maxCount;
    int count;                     // handles in use
    int lowestIndex;               // lowest slot in use (0 when empty)
    int highestIndex;              // highest slot in use (0 when empty)
    int checkCounter;              // last check value issued; survives a restart of the table
    qzp::CRITICAL_SECTION lock;
    HandleInitCallback initCallback;
    HandleDeleteCallback deleteCallback;
    char name[64];                 // inserted for %s in the manager's messages
};

// Results: 0 success, -1 failure, unless said otherwise. A type is 0-31.
int InitHandleTable(int type, int recordSize, int maxCount, HandleInitCallback initCallback,
                    HandleDeleteCallback deleteCallback, const char* name);
int TerminateHandleTable(int type);            // deletes every handle of the type first
// reuseHandle: -1, or a handle value to re-create (same slot and check when it is free).
int CreateHandle(int type, int reuseHandle);   // the new handle or -1
int DeleteHandle(int handle);
int DeleteAllHandlesOfType(int type, HandleFilter filter);   // filter null: all of them
HandleHeader* GetHandleRecord(int handle);     // null when the handle fails validation
// As GetHandleRecord, and the handle must also be of the given type.
HandleHeader* GetHandleRecordOfType(int type, int handle);
// What other subsystems' operations use: null also while the handle is still loading.
HandleHeader* GetReadyHandleRecord(int type, int handle);
// Reallocates the record; it may move. newSize must hold at least the header.
int ResizeHandleRecord(int handle, int newSize);
int SetHandleLostFlagPointer(int handle, int* lostFlag);
int IsHandleLoading(int handle);               // 1 loading, 0 not, -1 invalid
int GetHandleLoadResult(int handle);           // loadResult, or -1 for an invalid handle
int BeginHandleLoading(int handle, int jobIndex);
int EndHandleLoading(int handle);

// The table of a type, for subsystems that walk its list or take its lock around work of
// their own; null for a number outside 0-31.
HandleTable* GetHandleTable(int type);
int LockHandleTable(int type);
int UnlockHandleTable(int type);

// ---- The asynchronous loader's part -----------------------------------------------------
// Deleting a loading handle asks the loader to cancel its job and, when the job is already
// running, waits for it while running the loader's main-thread service step. The loader
// registers the two calls when it starts:
//   cancelJob(jobIndex, onlyIfNotStarted): 0 removed, -1 no such job, -2 already running;
//   serviceStep(): one step of the work loader threads hand back to the main thread.
// Without them no job can be pending, and a loading handle is deleted at once.
using HandleLoadCancelFunction = int (*)(int jobIndex, int onlyIfNotStarted);
using HandleLoadServiceFunction = int (*)();
void SetHandleLoaderCalls(HandleLoadCancelFunction cancelJob, HandleLoadServiceFunction serviceStep);
