// The handle manager: one bounded table per resource type, handle validation, creation and
// deletion with the types' callbacks, and the loading bookkeeping of asynchronous jobs.
#include "QzHandle.h"

#include <cstring>

#include "../../Platform/System/QzpThread.h"
#include "QzLib.h"
#include "QzMemory.h"

namespace {

HandleTable g_handleTables[HandleTypeCount];

HandleLoadCancelFunction g_cancelLoadJob;
HandleLoadServiceFunction g_serviceLoader;

// A cancel answer meaning "the job is already running".
constexpr int kJobRunning = -2;

// Lookups take no lock, so the slot pointers and loading counts are read and written
// atomically; on this hardware that costs nothing over plain accesses.
HandleHeader* LoadSlot(const HandleTable* table, int index)
{
    return __atomic_load_n(&table->slots[index], __ATOMIC_ACQUIRE);
}

void StoreSlot(HandleTable* table, int index, HandleHeader* record)
{
    __atomic_store_n(&table->slots[index], record, __ATOMIC_RELEASE);
}

int LoadingCount(const HandleHeader* record)
{
    return __atomic_load_n(&record->loadingCount, __ATOMIC_ACQUIRE);
}

HandleTable* TableOfHandle(int handle)
{
    return &g_handleTables[(static_cast<unsigned int>(handle) >> HandleTypeShift) & 31u];
}

// The validation every operation that takes a handle goes through; the table is the one the
// operation works on.
HandleHeader* ValidateHandle(const HandleTable* table, int handle)
{
    if (table->initialised == 0) return nullptr;
    if (handle < 0) return nullptr;
    if ((handle & HandleTypeBits) != table->typeMask) return nullptr;
    int index = handle & HandleIndexBits;
    if (index >= table->maxCount) return nullptr;
    HandleHeader* record = LoadSlot(table, index);
    if (record == nullptr) return nullptr;
    if ((record->check << HandleCheckShift) != (handle & HandleCheckBits)) return nullptr;
    return record;
}

// Asks the loader to drop the handle's job if it has not started; kJobRunning when it has.
int CancelHandleJob(const HandleHeader* record)
{
    if (g_cancelLoadJob == nullptr) return -1;
    return g_cancelLoadJob(record->loadJobIndex, 1);
}

// Called with the lock left: runs the loader's main-thread work until the handle's running
// job has finished. The job may delete the handle itself when its work fails, so the
// handle is looked up afresh under the lock each time. Returns the record, or null when the
// handle is gone.
HandleHeader* WaitForRunningJob(HandleTable* table, int handle)
{
    for (;;) {
        qzp::EnterCriticalSection(&table->lock);
        HandleHeader* record = ValidateHandle(table, handle);
        int loading = record != nullptr ? LoadingCount(record) : 0;
        qzp::LeaveCriticalSection(&table->lock);
        if (record == nullptr) return nullptr;
        if (loading == 0) return record;
        if (g_serviceLoader != nullptr) g_serviceLoader();
        qzp::Sleep(0);
    }
}

void ClearTableKeepingCheckCounter(HandleTable* table)
{
    int checkCounter = table->checkCounter;
    std::memset(static_cast<void*>(table), 0, sizeof(*table));
    table->checkCounter = checkCounter;
}

bool FilterAccepts(HandleFilter filter, HandleHeader* record)
{
    return filter == nullptr || filter(record) == 0;
}

}  // namespace

// ---- Lists ------------------------------------------------------------------------------

int InitHandleList(HandleListNode* head, HandleListNode* tail)
{
    head->handle = -1;
    head->data = nullptr;
    head->prev = nullptr;
    head->next = tail;
    tail->handle = -1;
    tail->data = nullptr;
    tail->prev = head;
    tail->next = nullptr;
    return 0;
}

int AppendToHandleList(HandleListNode* after, HandleListNode* node, int handle, void* data)
{
    node->handle = handle;
    node->data = data;
    node->prev = after;
    node->next = after->next;
    after->next->prev = node;
    after->next = node;
    return 0;
}

int RemoveHandleList(HandleListNode* node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
    return 0;
}

int RelinkHandleList(HandleListNode* node, void* data)
{
    node->data = data;
    node->prev->next = node;
    node->next->prev = node;
    return 0;
}

// ---- Tables -----------------------------------------------------------------------------

HandleTable* GetHandleTable(int type)
{
    if (type < 0 || type >= HandleTypeCount) return nullptr;
    return &g_handleTables[type];
}

namespace {

// The table of a type whose table is set up, or nullptr.
HandleTable* InitialisedHandleTable(int type)
{
    HandleTable* table = GetHandleTable(type);
    return table != nullptr && table->initialised != 0 ? table : nullptr;
}

}  // namespace

int InitHandleTable(int type, int recordSize, int maxCount, HandleInitCallback initCallback,
                    HandleDeleteCallback deleteCallback, const char* name)
{
    HandleTable* table = GetHandleTable(type);
    if (table == nullptr || table->initialised != 0) return -1;
    // A record must hold its header, and 16 index bits name at most 65536 slots.
    if (recordSize < static_cast<int>(sizeof(HandleHeader))) return -1;
    if (maxCount <= 0 || maxCount > HandleMaxSlots) return -1;

    ClearTableKeepingCheckCounter(table);
    table->recordSize = recordSize;
    table->initCallback = initCallback;
    table->deleteCallback = deleteCallback;
    table->typeMask = type << HandleTypeShift;
    table->maxCount = maxCount;
    if (name != nullptr) {
        std::strncpy(table->name, name, sizeof(table->name) - 1);
        table->name[sizeof(table->name) - 1] = '\0';
    }
    table->slots = static_cast<HandleHeader**>(
        QZ_CALLOC(sizeof(HandleHeader*) * static_cast<size_t>(maxCount)));
    if (table->slots == nullptr) return -1;
    InitHandleList(&table->listHead, &table->listTail);
    qzp::InitializeCriticalSection(&table->lock);
    table->initialised = 1;
    return 0;
}

int TerminateHandleTable(int type)
{
    HandleTable* table = InitialisedHandleTable(type);
    if (table == nullptr) return -1;
    DeleteAllHandlesOfType(type, nullptr);
    QZ_FREE(table->slots);
    qzp::DeleteCriticalSection(&table->lock);
    ClearTableKeepingCheckCounter(table);
    return 0;
}

int LockHandleTable(int type)
{
    HandleTable* table = InitialisedHandleTable(type);
    if (table == nullptr) return -1;
    qzp::EnterCriticalSection(&table->lock);
    return 0;
}

int UnlockHandleTable(int type)
{
    HandleTable* table = InitialisedHandleTable(type);
    if (table == nullptr) return -1;
    qzp::LeaveCriticalSection(&table->lock);
    return 0;
}

// ---- Creation and deletion --------------------------------------------------------------

int CreateHandle(int type, int reuseHandle)
{
    HandleTable* table = InitialisedHandleTable(type);
    if (table == nullptr) return -1;
    qzp::EnterCriticalSection(&table->lock);

    if (table->count == table->maxCount) {
        qzp::LeaveCriticalSection(&table->lock);
        LogAddFormatted("%sハンドルの数が限界数( %d )に達していて新たなハンドルを作成できません",
                        table->name, table->maxCount);
        return -1;
    }

    // The slot: the one of the handle to re-create when it is free, else next to the used
    // range, else the first free one.
    int slot;
    int reuseIndex = reuseHandle & HandleIndexBits;
    if (reuseHandle != -1 && reuseIndex < table->maxCount && LoadSlot(table, reuseIndex) == nullptr) {
        slot = reuseIndex;
    } else if (table->count == 0) {
        slot = 0;
    } else if (table->highestIndex + 1 < table->maxCount) {
        slot = table->highestIndex + 1;
    } else if (table->lowestIndex - 1 > 0) {
        slot = table->lowestIndex - 1;
    } else {
        slot = 0;
        while (LoadSlot(table, slot) != nullptr) ++slot;
    }

    HandleHeader* record = static_cast<HandleHeader*>(QZ_CALLOC(static_cast<size_t>(table->recordSize)));
    if (record == nullptr) {
        qzp::LeaveCriticalSection(&table->lock);
        LogAddFormatted("%sハンドルのデータを格納するメモリ領域の確保に失敗しました", table->name);
        return -1;
    }

    int check;
    if (reuseHandle != -1) {
        check = (reuseHandle & HandleCheckBits) >> HandleCheckShift;
    } else {
        table->checkCounter += 1;
        if (table->checkCounter >= 1023) table->checkCounter = 0;
        check = table->checkCounter;
    }
    int handle = (check << HandleCheckShift) | table->typeMask | slot;
    record->check = check;
    record->recordSize = table->recordSize;
    record->handle = handle;
    StoreSlot(table, slot, record);

    table->count += 1;
    if (table->count == 1) {
        table->lowestIndex = slot;
        table->highestIndex = slot;
    } else if (slot > table->highestIndex) {
        table->highestIndex = slot;
    } else if (slot < table->lowestIndex) {
        table->lowestIndex = slot;
    }

    AppendToHandleList(&table->listHead, &record->node, handle, record);
    if (table->initCallback != nullptr) table->initCallback(record);
    qzp::LeaveCriticalSection(&table->lock);
    return handle;
}

int DeleteHandle(int handle)
{
    HandleTable* table = TableOfHandle(handle);
    if (table->initialised == 0) return -1;
    qzp::EnterCriticalSection(&table->lock);
    HandleHeader* record = ValidateHandle(table, handle);
    if (record == nullptr) {
        qzp::LeaveCriticalSection(&table->lock);
        return -1;
    }

    if (record->lostFlag != nullptr) *record->lostFlag = -1;

    // A queued job is dropped; a running one is waited for without holding the lock.
    if (LoadingCount(record) != 0 && CancelHandleJob(record) == kJobRunning) {
        qzp::LeaveCriticalSection(&table->lock);
        if (WaitForRunningJob(table, handle) == nullptr) return 0;
        qzp::EnterCriticalSection(&table->lock);
        record = ValidateHandle(table, handle);
        if (record == nullptr) {
            qzp::LeaveCriticalSection(&table->lock);
            return 0;
        }
    }

    if (table->deleteCallback != nullptr && table->deleteCallback(record) == 1) {
        qzp::LeaveCriticalSection(&table->lock);
        return 0;
    }

    int slot = handle & HandleIndexBits;
    RemoveHandleList(&record->node);
    StoreSlot(table, slot, nullptr);
    QZ_FREE(record);
    table->count -= 1;
    if (table->count == 0) {
        table->lowestIndex = 0;
        table->highestIndex = 0;
    } else if (slot == table->highestIndex) {
        while (LoadSlot(table, table->highestIndex) == nullptr) --table->highestIndex;
    } else if (slot == table->lowestIndex) {
        while (LoadSlot(table, table->lowestIndex) == nullptr) ++table->lowestIndex;
    }
    qzp::LeaveCriticalSection(&table->lock);
    return 0;
}

int DeleteAllHandlesOfType(int type, HandleFilter filter)
{
    HandleTable* table = InitialisedHandleTable(type);
    if (table == nullptr) return -1;

    // First pass: jobs not yet started are dropped, so those handles stop loading at once.
    qzp::EnterCriticalSection(&table->lock);
    if (table->count > 0) {
        for (int i = table->lowestIndex; i <= table->highestIndex; ++i) {
            HandleHeader* record = LoadSlot(table, i);
            if (record == nullptr || !FilterAccepts(filter, record)) continue;
            if (LoadingCount(record) != 0 && CancelHandleJob(record) != kJobRunning) {
                __atomic_store_n(&record->loadingCount, 0, __ATOMIC_RELEASE);
            }
        }
    }
    qzp::LeaveCriticalSection(&table->lock);

    // Second pass: running jobs are waited for inside DeleteHandle.
    for (int i = table->lowestIndex; table->initialised != 0 && i <= table->highestIndex; ++i) {
        HandleHeader* record = LoadSlot(table, i);
        if (record == nullptr || !FilterAccepts(filter, record)) continue;
        DeleteHandle(record->handle);
    }
    return 0;
}

// ---- Lookup -----------------------------------------------------------------------------

HandleHeader* GetHandleRecord(int handle) { return ValidateHandle(TableOfHandle(handle), handle); }

HandleHeader* GetHandleRecordOfType(int type, int handle)
{
    HandleTable* table = GetHandleTable(type);
    return table == nullptr ? nullptr : ValidateHandle(table, handle);
}

HandleHeader* GetReadyHandleRecord(int type, int handle)
{
    HandleHeader* record = GetHandleRecordOfType(type, handle);
    if (record == nullptr || LoadingCount(record) != 0) return nullptr;
    return record;
}

int ResizeHandleRecord(int handle, int newSize)
{
    HandleTable* table = TableOfHandle(handle);
    HandleHeader* record = ValidateHandle(table, handle);
    if (record == nullptr) return -1;
    if (newSize == record->recordSize) return 0;
    if (newSize < static_cast<int>(sizeof(HandleHeader))) return -1;

    qzp::EnterCriticalSection(&table->lock);
    // Looked up again under the lock: another thread may have deleted it meanwhile.
    record = ValidateHandle(table, handle);
    if (record == nullptr) {
        qzp::LeaveCriticalSection(&table->lock);
        return -1;
    }
    HandleHeader* moved = static_cast<HandleHeader*>(QZ_REALLOC(record, static_cast<size_t>(newSize)));
    if (moved == nullptr) {
        qzp::LeaveCriticalSection(&table->lock);
        return -1;
    }
    if (moved != record) {
        StoreSlot(table, handle & HandleIndexBits, moved);
        RelinkHandleList(&moved->node, moved);
    }
    moved->recordSize = newSize;
    qzp::LeaveCriticalSection(&table->lock);
    return 0;
}

int SetHandleLostFlagPointer(int handle, int* lostFlag)
{
    HandleHeader* record = GetHandleRecord(handle);
    if (record == nullptr) return -1;
    record->lostFlag = lostFlag;
    return 0;
}

// ---- Loading bookkeeping ----------------------------------------------------------------

int IsHandleLoading(int handle)
{
    HandleHeader* record = GetHandleRecord(handle);
    if (record == nullptr) return -1;
    return LoadingCount(record) != 0 ? 1 : 0;
}

int GetHandleLoadResult(int handle)
{
    HandleHeader* record = GetHandleRecord(handle);
    if (record == nullptr) return -1;
    return record->loadResult;
}

int BeginHandleLoading(int handle, int jobIndex)
{
    HandleHeader* record = GetHandleRecord(handle);
    if (record == nullptr) return -1;
    record->loadJobIndex = jobIndex;
    __atomic_add_fetch(&record->loadingCount, 1, __ATOMIC_ACQ_REL);
    return 0;
}

int EndHandleLoading(int handle)
{
    HandleHeader* record = GetHandleRecord(handle);
    if (record == nullptr) return -1;
    // Never below zero: an unmatched end would otherwise leave the handle loading for good.
    int count = LoadingCount(record);
    while (count > 0 && !__atomic_compare_exchange_n(&record->loadingCount, &count, count - 1, false,
                                                     __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    }
    return 0;
}

void SetHandleLoaderCalls(HandleLoadCancelFunction cancelJob, HandleLoadServiceFunction serviceStep)
{
    g_cancelLoadJob = cancelJob;
    g_serviceLoader = serviceStep;
}
