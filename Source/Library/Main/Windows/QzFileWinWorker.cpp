// The native file backend, worker side: the thread that serves one file opened with the
// read-ahead cache or for asynchronous reads. It performs every operation on the file and,
// with the cache, keeps reading ahead while it has nothing else to do.
#include <cstring>

#include "../../../Platform/Files/QzpFile.h"
#include "../../../Platform/System/QzpThread.h"
#include "QzFileWin.h"
#include "QzFileWinInternal.h"

namespace {

// The worker looks for read-ahead work when no command came for this long.
constexpr qzp::DWORD kIdleMs = 100;
// Reads `bytes` at `offset`; the bytes read (0 when the system refuses).
int64_t ReadAt(qzp::HANDLE file, int64_t offset, unsigned char* destination, int64_t bytes)
{
    if (!NativeSetPosition(file, offset)) return 0;
    return NativeReadPieces(file, destination, bytes);
}

// Tops the read-ahead buffer up from the file, after the bytes it holds. The bytes still
// held move to the buffer's start first, so the free room is one piece.
void FillReadAhead(NativeWorkerBlock* worker)
{
    qzp::EnterCriticalSection(&worker->readAheadLock);
    if (worker->readAheadStart > 0 && worker->readAheadValid > 0) {
        std::memmove(worker->readAhead, worker->readAhead + worker->readAheadStart,
                     static_cast<size_t>(worker->readAheadValid));
    }
    worker->readAheadStart = 0;
    const int held = worker->readAheadValid;
    const int64_t from = worker->readAheadOffset + held;
    qzp::LeaveCriticalSection(&worker->readAheadLock);
    if (held == kNativeReadAheadBytes) return;  // full

    // The caller may take held bytes meanwhile; the room after them is the worker's alone.
    const int room = kNativeReadAheadBytes - held;
    const int64_t got = ReadAt(worker->file, from, worker->readAhead + held, room);

    qzp::EnterCriticalSection(&worker->readAheadLock);
    worker->readAheadValid += static_cast<int>(got);
    qzp::LeaveCriticalSection(&worker->readAheadLock);
    // Reading on at the end of the file would find nothing every time the worker idles;
    // the flag stays until a read or seek moves the buffer elsewhere.
    if (got < room) worker->readAheadAtEnd = 1;
}

// Empties the read-ahead and places it at `offset`. Caller holds the lock.
void MoveReadAhead(NativeWorkerBlock* worker, int64_t offset)
{
    worker->readAheadOffset = offset;
    worker->readAheadStart = 0;
    worker->readAheadValid = 0;
    worker->readAheadAtEnd = offset >= worker->fileSize ? 1 : 0;
}

// Takes up to `length` bytes at `offset` from the read-ahead; the number taken. Caller
// holds the lock.
int64_t TakeFromReadAhead(NativeWorkerBlock* worker, int64_t offset, unsigned char* destination, int64_t length)
{
    if (worker->readAheadOffset != offset || worker->readAheadValid == 0) return 0;
    const int n = length < worker->readAheadValid ? static_cast<int>(length) : worker->readAheadValid;
    std::memcpy(destination, worker->readAhead + worker->readAheadStart, static_cast<size_t>(n));
    worker->readAheadOffset += n;
    worker->readAheadStart += n;
    worker->readAheadValid -= n;
    if (worker->readAheadValid == 0) worker->readAheadStart = 0;
    return n;
}

void Read(NativeWorkerBlock* worker)
{
    auto* destination = static_cast<unsigned char*>(worker->readDestination);
    int64_t offset = worker->readOffset;
    int64_t length = worker->readLength;
    int64_t delivered = 0;
    if (worker->readAhead != nullptr) {
        qzp::EnterCriticalSection(&worker->readAheadLock);
        delivered = TakeFromReadAhead(worker, offset, destination, length);
        if (delivered < length) MoveReadAhead(worker, offset + delivered);
        qzp::LeaveCriticalSection(&worker->readAheadLock);
        destination += delivered;
        offset += delivered;
        length -= delivered;
        if (length > 0 && length < kNativeReadAheadBytes) {
            // A short read that missed: read a whole buffer's worth and keep what is left
            // over for the reads that follow, rather than the asked bytes alone.
            FillReadAhead(worker);
            qzp::EnterCriticalSection(&worker->readAheadLock);
            const int64_t n = TakeFromReadAhead(worker, offset, destination, length);
            qzp::LeaveCriticalSection(&worker->readAheadLock);
            destination += n;
            offset += n;
            length -= n;
            delivered += n;
        }
    }
    if (length > 0) {
        int64_t got = 0;
        if (worker->readAhead == nullptr || worker->readAheadAtEnd == 0) {
            got = ReadAt(worker->file, offset, destination, length);
            delivered += got;
            if (worker->readAhead != nullptr) {
                qzp::EnterCriticalSection(&worker->readAheadLock);
                MoveReadAhead(worker, offset + got);
                qzp::LeaveCriticalSection(&worker->readAheadLock);
            }
        }
        if (got < length) {
            // Nothing stale or uninitialised is handed on: the caller sees zeros and, for an
            // asynchronous read, eof once the read is done.
            std::memset(destination + got, 0, static_cast<size_t>(length - got));
            worker->readShort = 1;
        }
    }
    worker->readLength = delivered;
}

[[noreturn]] void End(NativeWorkerBlock* worker)
{
    worker->workerEnded = 1;
    qzp::SetEvent(worker->doneEvent);
    qzp::ExitThread(1);
}

}  // namespace

qzp::DWORD NativeFileWorker(void* parameter)
{
    auto* worker = static_cast<NativeWorkerBlock*>(parameter);
    for (;;) {
        const qzp::DWORD wait =
            qzp::WaitForSingleObject(worker->commandEvent, worker->readAhead != nullptr ? kIdleMs : qzp::INFINITE);
        if (wait == qzp::WAIT_TIMEOUT) {
            if (worker->file != qzp::INVALID_HANDLE_VALUE && worker->readAheadAtEnd == 0) FillReadAhead(worker);
            continue;
        }
        if (wait != qzp::WAIT_OBJECT_0) End(worker);  // the event is gone: nothing left to serve
        qzp::ResetEvent(worker->commandEvent);
        qzp::ResetEvent(worker->doneEvent);
        switch (worker->command) {
        case kNativeCommandOpen:
            worker->file = qzp::CreateFileA(worker->fileName, qzp::GENERIC_READ, qzp::FILE_SHARE_READ, nullptr,
                                            qzp::OPEN_EXISTING, qzp::FILE_ATTRIBUTE_NORMAL, nullptr);
            if (worker->file == qzp::INVALID_HANDLE_VALUE) {
                worker->openFailed = 1;
                End(worker);
            }
            if (worker->readAhead != nullptr) {
                qzp::EnterCriticalSection(&worker->readAheadLock);
                MoveReadAhead(worker, 0);
                qzp::LeaveCriticalSection(&worker->readAheadLock);
            }
            break;
        case kNativeCommandCloseFile:
            qzp::CloseHandle(worker->file);
            worker->file = qzp::INVALID_HANDLE_VALUE;
            break;
        case kNativeCommandRead:
            Read(worker);
            break;
        case kNativeCommandSeek:
            NativeSetPosition(worker->file, worker->seekOffset);
            if (worker->readAhead != nullptr) {
                qzp::EnterCriticalSection(&worker->readAheadLock);
                MoveReadAhead(worker, worker->seekOffset);
                qzp::LeaveCriticalSection(&worker->readAheadLock);
            }
            break;
        case kNativeCommandEnd:
            if (worker->file != qzp::INVALID_HANDLE_VALUE) qzp::CloseHandle(worker->file);
            worker->file = qzp::INVALID_HANDLE_VALUE;
            End(worker);
        default:
            break;
        }
        qzp::SetEvent(worker->doneEvent);
    }
}
