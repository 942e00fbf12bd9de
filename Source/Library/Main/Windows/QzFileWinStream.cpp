// The native file backend, caller side: open, close, tell, seek, read, eof and idle check,
// served directly or by posting commands to the file's worker thread.
#include <climits>
#include <cstring>

#include "../../../Platform/Files/QzpFile.h"
#include "../../../Platform/System/QzpThread.h"
#include "../QzLib.h"
#include "../QzMemory.h"
#include "QzFileWin.h"
#include "QzFileWinInternal.h"

namespace {

NativeFile* FileOf(StreamValue stream) { return reinterpret_cast<NativeFile*>(stream); }

qzp::HANDLE OpenForReading(const char* path)
{
    return qzp::CreateFileA(path, qzp::GENERIC_READ, qzp::FILE_SHARE_READ, nullptr, qzp::OPEN_EXISTING,
                            qzp::FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The size of an open file, or -1.
int64_t SizeOf(qzp::HANDLE file)
{
    qzp::DWORD high = 0;
    const qzp::DWORD low = qzp::GetFileSize(file, &high);
    if (low == qzp::INVALID_FILE_SIZE && high == 0) return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

// The caller's side of the command protocol: wait until the worker is idle (done set),
// then store the command's arguments, then Wake: store the command, clear done and set the
// command event. The worker touches the fields only between those two events.
void WaitIdle(NativeFile* file);

void Wake(NativeFile* file, int command)
{
    file->worker.command = command;
    qzp::ResetEvent(file->worker.doneEvent);
    qzp::SetEvent(file->worker.commandEvent);
}

// After an asynchronous read that came up short (the file shrank, or the system refused
// the read), the missing bytes were zero-filled by the worker and the caller's eof shows it.
void TakeWorkerReadResult(NativeFile* file)
{
    if (file->worker.readShort != 0) {
        file->eof = 1;
        file->worker.readShort = 0;
    }
}

void WaitIdle(NativeFile* file)
{
    qzp::WaitForSingleObject(file->worker.doneEvent, qzp::INFINITE);
    TakeWorkerReadResult(file);
}

// Lets the worker end and releases what it used; the worker has been told to end.
void WaitWorkerExit(NativeFile* file, qzp::DWORD pause)
{
    qzp::DWORD code = qzp::STILL_ACTIVE;
    while (qzp::GetExitCodeThread(file->worker.thread, &code) && code == qzp::STILL_ACTIVE) qzp::Sleep(pause);
}

void ReleaseWorkerObjects(NativeFile* file)
{
    if (file->worker.readAhead != nullptr) qzp::DeleteCriticalSection(&file->worker.readAheadLock);
    QZ_FREE(file->worker.readAhead);
    file->worker.readAhead = nullptr;
    if (file->worker.thread != nullptr) qzp::CloseHandle(file->worker.thread);
    if (file->worker.commandEvent != nullptr) qzp::CloseHandle(file->worker.commandEvent);
    if (file->worker.doneEvent != nullptr) qzp::CloseHandle(file->worker.doneEvent);
    file->worker.thread = file->worker.commandEvent = file->worker.doneEvent = nullptr;
}

StreamValue OpenDirect(NativeFile* file, const char* path)
{
    file->file = OpenForReading(path);
    if (file->file == qzp::INVALID_HANDLE_VALUE) {
        QZ_FREE(file);
        return 0;
    }
    file->size = SizeOf(file->file);
    if (file->size < 0) {
        qzp::CloseHandle(file->file);
        QZ_FREE(file);
        return 0;
    }
    file->position = 0;
    file->eof = 0;
    return reinterpret_cast<StreamValue>(file);
}

StreamValue OpenWithWorker(NativeFile* file, const char* path)
{
    NativeWorkerBlock& worker = file->worker;
    // Open once to learn the size (and whether the file is there at all).
    qzp::HANDLE probe = OpenForReading(path);
    if (probe == qzp::INVALID_HANDLE_VALUE) {
        QZ_FREE(file);
        return 0;
    }
    file->size = SizeOf(probe);
    qzp::CloseHandle(probe);
    if (file->size < 0) {
        QZ_FREE(file);
        return 0;
    }
    worker.file = qzp::INVALID_HANDLE_VALUE;
    worker.fileSize = file->size;
    if (file->cache != 0) {
        worker.readAhead = static_cast<unsigned char*>(QZ_ALLOC(kNativeReadAheadBytes));
        if (worker.readAhead == nullptr) {
            QZ_FREE(file);
            LogAdd("ファイル読み込みキャッシュ用メモリの確保に失敗しました\n");
            return 0;
        }
        qzp::InitializeCriticalSection(&worker.readAheadLock);
    }
    worker.commandEvent = qzp::CreateEventA(nullptr, qzp::TRUE, qzp::FALSE, nullptr);
    worker.doneEvent = qzp::CreateEventA(nullptr, qzp::TRUE, qzp::TRUE, nullptr);
    if (worker.commandEvent != nullptr && worker.doneEvent != nullptr) {
        worker.thread = qzp::CreateThread(nullptr, 0, NativeFileWorker, &worker, 0, &worker.threadId);
    }
    if (worker.thread == nullptr) {
        ReleaseWorkerObjects(file);
        QZ_FREE(file);
        LogAdd("ファイルアクセス専用スレッドの作成に失敗しました\n");
        return 0;
    }
    qzp::SetThreadPriority(worker.thread, qzp::THREAD_PRIORITY_LOWEST);

    std::memcpy(worker.fileName, path, std::strlen(path) + 1);
    WaitIdle(file);
    Wake(file, kNativeCommandOpen);
    WaitIdle(file);
    if (worker.openFailed != 0) {
        // The worker has ended itself; let it go before its block goes away.
        WaitWorkerExit(file, 0);
        ReleaseWorkerObjects(file);
        QZ_FREE(file);
        LogAdd("ファイルのオープンに失敗しました\n");
        return 0;
    }
    file->position = 0;
    file->eof = 0;
    return reinterpret_cast<StreamValue>(file);
}

}  // namespace

bool NativeSetPosition(qzp::HANDLE file, int64_t offset)
{
    qzp::LONG high = static_cast<qzp::LONG>(static_cast<uint64_t>(offset) >> 32);
    const qzp::DWORD low = qzp::SetFilePointer(file, static_cast<qzp::LONG>(offset & 0xFFFFFFFF), &high,
                                               qzp::FILE_BEGIN);
    // A failure gives INVALID_SET_FILE_POINTER and leaves `high` as it was; the position read
    // back must then differ from the one asked for, unless the low half really is all ones.
    if (low == qzp::INVALID_SET_FILE_POINTER && (offset & 0xFFFFFFFF) != 0xFFFFFFFF) return false;
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low) == offset;
}

int64_t NativeReadPieces(qzp::HANDLE file, unsigned char* destination, int64_t bytes)
{
    // ReadFile moves at most a DWORD at a time; larger reads go in pieces of a gigabyte.
    constexpr int64_t kLargestPiece = int64_t{1} << 30;
    int64_t done = 0;
    while (done < bytes) {
        const int64_t piece = bytes - done < kLargestPiece ? bytes - done : kLargestPiece;
        qzp::DWORD got = 0;
        const qzp::BOOL ok = qzp::ReadFile(file, destination + done, static_cast<qzp::DWORD>(piece), &got, nullptr);
        done += got;
        if (!ok || got < piece) break;
    }
    return done;
}

StreamValue NativeOpen(const char* path, int cacheFlag, int, int asyncFlag)
{
    // A name that does not fit the record's buffer could only be opened shortened: refused.
    if (path == nullptr || std::strlen(path) >= static_cast<size_t>(kFilePathBytes)) return 0;
    auto* file = static_cast<NativeFile*>(QZ_CALLOC(sizeof(NativeFile)));
    if (file == nullptr) return 0;
    file->cache = cacheFlag != 0 ? 1 : 0;
    file->async = asyncFlag != 0 ? 1 : 0;
    file->threaded = file->cache != 0 || file->async != 0 ? 1 : 0;
    return file->threaded != 0 ? OpenWithWorker(file, path) : OpenDirect(file, path);
}

int NativeClose(StreamValue stream)
{
    NativeFile* file = FileOf(stream);
    if (file == nullptr) return -1;
    if (file->threaded == 0) {
        const qzp::BOOL closed = qzp::CloseHandle(file->file);
        QZ_FREE(file);
        return closed ? 0 : -1;
    }
    WaitIdle(file);
    Wake(file, kNativeCommandEnd);
    WaitIdle(file);
    WaitWorkerExit(file, 1);
    ReleaseWorkerObjects(file);
    QZ_FREE(file);
    return 0;
}

int64_t NativeTell64(StreamValue stream)
{
    const NativeFile* file = FileOf(stream);
    return file != nullptr ? file->position : -1;
}

int64_t NativeSize64(StreamValue stream)
{
    const NativeFile* file = FileOf(stream);
    return file != nullptr ? file->size : -1;
}

int NativeTell(StreamValue stream)
{
    const int64_t position = NativeTell64(stream);
    return position <= INT_MAX ? static_cast<int>(position) : -1;
}

int NativeSeek(StreamValue stream, int offset, int origin)
{
    NativeFile* file = FileOf(stream);
    if (file == nullptr) return -1;
    int64_t target = offset;
    if (origin == 1) target += file->position;
    else if (origin == 2) target += file->size;
    else if (origin != 0) target = 0;
    // A position before the start would make the next read take bytes that are not there.
    if (target < 0) return -1;
    if (file->threaded != 0) {
        WaitIdle(file);
        file->worker.seekOffset = target;
        Wake(file, kNativeCommandSeek);  // not waited for
    } else if (!NativeSetPosition(file->file, target)) {
        return -1;
    }
    file->position = target;
    file->eof = 0;
    return 0;
}

namespace {

// A read the read-ahead holds whole is served here, without a round trip to the worker.
bool TakeWholeFromReadAhead(NativeFile* file, void* buffer, int64_t bytes)
{
    NativeWorkerBlock& worker = file->worker;
    qzp::EnterCriticalSection(&worker.readAheadLock);
    const bool whole = worker.readAheadOffset == file->position && worker.readAheadValid >= bytes;
    if (whole) {
        std::memcpy(buffer, worker.readAhead + worker.readAheadStart, static_cast<size_t>(bytes));
        worker.readAheadOffset += bytes;
        worker.readAheadStart += static_cast<int>(bytes);
        worker.readAheadValid -= static_cast<int>(bytes);
        if (worker.readAheadValid == 0) worker.readAheadStart = 0;
    }
    qzp::LeaveCriticalSection(&worker.readAheadLock);
    return whole;
}

}  // namespace

size_t NativeRead(void* buffer, size_t unitSize, size_t count, StreamValue stream)
{
    NativeFile* file = FileOf(stream);
    if (file == nullptr || unitSize == 0 || buffer == nullptr) return 0;
    if (file->threaded != 0) WaitIdle(file);  // an earlier asynchronous read may have come up short
    // Whole units only: a last unit that is incomplete is not delivered. Taking the count
    // down to what remains before multiplying keeps unit size x count from overflowing.
    const int64_t remaining = file->size - file->position;
    if (remaining <= 0 || static_cast<uint64_t>(remaining) < unitSize) {
        file->eof = 1;
        return 0;
    }
    const uint64_t wholeUnits = static_cast<uint64_t>(remaining) / unitSize;
    if (count > wholeUnits) count = static_cast<size_t>(wholeUnits);
    const int64_t bytes = static_cast<int64_t>(count * unitSize);
    if (bytes == 0) return 0;

    if (file->threaded != 0 && file->cache != 0 && TakeWholeFromReadAhead(file, buffer, bytes)) {
        file->position += bytes;
        return count;
    }
    if (file->threaded != 0) {
        file->worker.readDestination = buffer;
        file->worker.readOffset = file->position;
        file->worker.readLength = bytes;
        Wake(file, kNativeCommandRead);
        if (file->async != 0) {
            // The count is known now; the bytes arrive later (IdleCheck tells when).
            file->position += bytes;
            return count;
        }
        qzp::WaitForSingleObject(file->worker.doneEvent, qzp::INFINITE);
        const int64_t delivered = file->worker.readLength;
        file->worker.readShort = 0;
        file->position += delivered;
        if (delivered < bytes) file->eof = 1;
        return static_cast<size_t>(delivered / static_cast<int64_t>(unitSize));
    }
    const int64_t got = NativeReadPieces(file->file, static_cast<unsigned char*>(buffer), bytes);
    file->position += got;  // the file pointer moved by that much, so the two stay in step
    if (got < bytes) file->eof = 1;
    return static_cast<size_t>(got / static_cast<int64_t>(unitSize));
}

int NativeEof(StreamValue stream)
{
    NativeFile* file = FileOf(stream);
    if (file == nullptr) return -1;
    if (file->threaded != 0 && qzp::WaitForSingleObject(file->worker.doneEvent, 0) == qzp::WAIT_OBJECT_0) {
        TakeWorkerReadResult(file);
    }
    return file->eof != 0 ? -1 : 0;
}

int NativeIdleCheck(StreamValue stream)
{
    NativeFile* file = FileOf(stream);
    if (file == nullptr) return -1;
    if (file->threaded == 0) return 1;
    if (qzp::WaitForSingleObject(file->worker.doneEvent, 0) != qzp::WAIT_OBJECT_0) return 0;
    TakeWorkerReadResult(file);
    return 1;
}
