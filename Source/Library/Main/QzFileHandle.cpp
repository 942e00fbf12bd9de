// File handles (HandleTypeFile): integer handles over streams of the current table, for
// game code that reads files itself. With asynchronous loading on, opening, seeking and
// reading are queued as jobs and the handle counts as loading until they are done.
#include "QzFileHandle.h"

#include "../../Platform/System/QzpThread.h"
#include "QzASyncLoad.h"
#include "QzFile.h"
#include "QzHandle.h"

namespace {

// Delete callback given to the handle table at registration. It closes the record's stream when
// there is one and zeroes the field, so a second call finds nothing left to close.
int DeleteFileHandleRecord(HandleHeader* header)
{
    auto* record = reinterpret_cast<FileHandleRecord*>(header);
    if (record->stream != 0) GetStreamFunctionTable()->Close(record->stream);
    record->stream = 0;
    return 0;
}

// The record of a handle that is valid and not loading, or null.
FileHandleRecord* ReadyRecord(int fileHandle)
{
    // Used by the calls that touch the stream directly (tell, seek, read, end checks), so none of
    // them reaches a stream that an open, seek or read job is still working on.
    return reinterpret_cast<FileHandleRecord*>(GetReadyHandleRecord(HandleTypeFile, fileHandle));
}

// Jobs are used only when asynchronous loading is switched on and the loader threads are running.
// Otherwise every call below works on the stream at once.
bool UseJobs() { return GetUseAsyncLoad() != 0 && AreLoaderThreadsRunning() != 0; }

// Spins, yielding with Sleep(0), until the stream reports idle. The line and character readers
// call it after Read so the bytes are in the buffer before they are inspected.
void WaitUntilIdle(StreamValue stream)
{
    const StreamFunctionTable* table = GetStreamFunctionTable();
    while (table->IdleCheck(stream) == 0) qzp::Sleep(0);
}

// ---- Jobs -------------------------------------------------------------------------------

// Parameters: handle, full path, async read flag.
void OpenJob(LoadJob* job)
{
    // Runs on a loader thread. The parameters are read back in the order OpenFileHandle packed
    // them: handle, path, read flag.
    const unsigned char* parameters = LoadJobParameters(job);
    int offset = 0;
    const int fileHandle = ReadJobInt(parameters, &offset);
    const char* path = ReadJobString(parameters, &offset);
    const int asyncRead = ReadJobInt(parameters, &offset);
    const StreamValue stream = GetStreamFunctionTable()->Open(path, 0, 1, asyncRead);
    // The handle may have been closed while the job waited, so the record is looked up again and
    // the stream is stored only when the record still exists.
    auto* record = reinterpret_cast<FileHandleRecord*>(GetHandleRecordOfType(HandleTypeFile, fileHandle));
    if (record != nullptr) record->stream = stream;
    // Loading ends before a failed open deletes the handle, so a caller polling the handle sees it
    // become invalid rather than stay loading.
    EndHandleLoading(fileHandle);
    if (stream == 0) DeleteHandle(fileHandle);
}

// Parameters: handle, offset, origin.
void SeekJob(LoadJob* job)
{
    const unsigned char* parameters = LoadJobParameters(job);
    int offset = 0;
    const int fileHandle = ReadJobInt(parameters, &offset);
    const int seekOffset = ReadJobInt(parameters, &offset);
    const int origin = ReadJobInt(parameters, &offset);
    HandleHeader* header = GetHandleRecordOfType(HandleTypeFile, fileHandle);
    if (header == nullptr) return;
    auto* record = reinterpret_cast<FileHandleRecord*>(header);
    // The seek's result goes into loadResult, the only place the caller can find it, since
    // SeekFileHandle returned 0 when it queued the job.
    header->loadResult = GetStreamFunctionTable()->Seek(record->stream, seekOffset, origin);
    EndHandleLoading(fileHandle);
}

// Parameters: handle, buffer, size.
void ReadJob(LoadJob* job)
{
    const unsigned char* parameters = LoadJobParameters(job);
    int offset = 0;
    const int fileHandle = ReadJobInt(parameters, &offset);
    void* buffer = ReadJobPointer(parameters, &offset);
    const int size = ReadJobInt(parameters, &offset);
    HandleHeader* header = GetHandleRecordOfType(HandleTypeFile, fileHandle);
    if (header == nullptr) return;
    auto* record = reinterpret_cast<FileHandleRecord*>(header);
    // As with the seek, loadResult holds the outcome, here the byte count: 100 asked for with 60
    // left in the file gives 60.
    const size_t bytes = GetStreamFunctionTable()->Read(buffer, 1, static_cast<size_t>(size), record->stream);
    header->loadResult = static_cast<int>(bytes);
    EndHandleLoading(fileHandle);
}

// Queues a job for the handle: 0, or -1 when it cannot be made or queued.
template <typename Pack>
int QueueHandleJob(int fileHandle, LoadJobFunction run, Pack pack)
{
    // pack is called twice. The first call gets a null buffer and only adds up the size; the
    // second writes the values into the job's parameter block at the same offsets.
    int size = 0;
    if (pack(nullptr, &size) != 0) return -1;
    LoadJob* job = CreateLoadJob(size);
    if (job == nullptr) return -1;
    job->run = run;
    int offset = 0;
    pack(LoadJobParameters(job), &offset);
    // A job that cannot be queued is freed here, so nothing is left behind on -1. The handle
    // itself stays for the caller to delete.
    if (QueueLoadJobForHandle(job, fileHandle) != 0) {
        FreeLoadJob(job);
        return -1;
    }
    return 0;
}

}  // namespace

int RegisterFileHandleType()
{
    // Idempotent: an initialised table is left as it is and 0 is returned, so OpenFileHandle can
    // call it before every open.
    HandleTable* table = GetHandleTable(HandleTypeFile);
    if (table->initialised != 0) return 0;
    return InitHandleTable(HandleTypeFile, sizeof(FileHandleRecord), kMaxFileHandles, nullptr,
                           DeleteFileHandleRecord, "ファイル");
}

int StopFileBackgroundWork()
{
    // There is nothing to stop when no file handle was ever opened; otherwise the whole file
    // handle table is terminated.
    if (GetHandleTable(HandleTypeFile)->initialised == 0) return 0;
    return TerminateHandleTable(HandleTypeFile);
}

int OpenFileHandle(const char* path, int asyncRead)
{
    // Returns the new handle, or 0 when the path is null or cannot be made absolute or opened.
    // Returns -1 when the table or handle cannot be made or the job cannot be queued.
    if (RegisterFileHandleType() != 0) return -1;
    const int fileHandle = CreateHandle(HandleTypeFile, -1);
    if (fileHandle == -1) return -1;

    if (UseJobs()) {
        // The job runs later, perhaps after the current directory has changed.
        char full[kFilePathBytes];
        if (path == nullptr || MakeAbsolutePath(path, full, nullptr) != 0) {
            DeleteHandle(fileHandle);
            return 0;
        }
        const int queued = QueueHandleJob(fileHandle, OpenJob, [&](unsigned char* buffer, int* offset) {
            if (PackJobInt(buffer, offset, fileHandle) != 0 || PackJobString(buffer, offset, full) != 0) return -1;
            return PackJobInt(buffer, offset, asyncRead);
        });
        if (queued != 0) {
            DeleteHandle(fileHandle);
            return -1;
        }
        // With jobs the handle is returned at once and counts as loading until OpenJob ends. If
        // the open fails there, the handle is deleted and later calls on it fail.
        return fileHandle;
    }

    const StreamValue stream = path != nullptr ? GetStreamFunctionTable()->Open(path, 0, 1, asyncRead) : 0;
    if (stream == 0) {
        DeleteHandle(fileHandle);
        return 0;
    }
    reinterpret_cast<FileHandleRecord*>(GetHandleRecord(fileHandle))->stream = stream;
    return fileHandle;
}

int CloseFileHandle(int fileHandle)
{
    // Looks the handle up by type only, so a handle that is still loading can be closed too; the
    // delete callback then closes its stream.
    if (GetHandleRecordOfType(HandleTypeFile, fileHandle) == nullptr) return -1;
    return DeleteHandle(fileHandle);
}

int TellFileHandle(int fileHandle)
{
    FileHandleRecord* record = ReadyRecord(fileHandle);
    if (record == nullptr) return -1;
    return GetStreamFunctionTable()->Tell(record->stream);
}

int SeekFileHandle(int fileHandle, int offset, int origin)
{
    FileHandleRecord* record = ReadyRecord(fileHandle);
    if (record == nullptr) return -1;
    // With jobs the seek is only queued: 0 means queued, and the seek's own result arrives in the
    // handle's loadResult when it stops loading.
    if (UseJobs()) {
        return QueueHandleJob(fileHandle, SeekJob, [&](unsigned char* buffer, int* at) {
            PackJobInt(buffer, at, fileHandle);
            PackJobInt(buffer, at, offset);
            return PackJobInt(buffer, at, origin);
        });
    }
    return GetStreamFunctionTable()->Seek(record->stream, offset, origin);
}

int ReadFileHandle(void* buffer, int size, int fileHandle)
{
    FileHandleRecord* record = ReadyRecord(fileHandle);
    // A null buffer is accepted only together with a size of 0.
    if (record == nullptr || size < 0 || (buffer == nullptr && size > 0)) return -1;
    if (UseJobs()) {
        // The buffer pointer itself is packed, so the buffer must stay alive and untouched until
        // the handle stops loading. Here 0 means queued, not 0 bytes read.
        const int queued = QueueHandleJob(fileHandle, ReadJob, [&](unsigned char* parameters, int* at) {
            PackJobInt(parameters, at, fileHandle);
            PackJobPointer(parameters, at, buffer);
            return PackJobInt(parameters, at, size);
        });
        return queued == 0 ? 0 : -1;
    }
    return static_cast<int>(GetStreamFunctionTable()->Read(buffer, 1, static_cast<size_t>(size), record->stream));
}

int IsFileHandleIdle(int fileHandle)
{
    HandleHeader* header = GetHandleRecordOfType(HandleTypeFile, fileHandle);
    if (header == nullptr) return -1;
    // Returns 0 while a job is pending or the stream itself reports busy, 1 when both are done,
    // and -1 for an unknown handle.
    if (IsHandleLoading(fileHandle) == 1) return 0;
    auto* record = reinterpret_cast<FileHandleRecord*>(header);
    return GetStreamFunctionTable()->IdleCheck(record->stream) != 0 ? 1 : 0;
}

int IsFileHandleAtEnd(int fileHandle)
{
    FileHandleRecord* record = ReadyRecord(fileHandle);
    if (record == nullptr) return -1;
    const StreamFunctionTable* table = GetStreamFunctionTable();
    // Saves the position and seeks to the end (origin 2) to learn the size, then seeks back so the
    // position is unchanged. Returns 1 when the two positions match.
    const int position = table->Tell(record->stream);
    table->Seek(record->stream, 0, 2);
    const int end = table->Tell(record->stream);
    table->Seek(record->stream, position, 0);
    return position == end ? 1 : 0;
}

int ReadLineFileHandle(char* buffer, int bufferSize, int fileHandle)
{
    FileHandleRecord* record = ReadyRecord(fileHandle);
    if (record == nullptr || buffer == nullptr || bufferSize < 1) return -1;
    const StreamFunctionTable* table = GetStreamFunctionTable();
    // A stream already marked at its end gives -1 before anything is read.
    if (table->Eof(record->stream) != 0) return -1;

    const int start = table->Tell(record->stream);
    // One byte is kept for the terminator: a bufferSize of 8 reads at most 7 bytes.
    const size_t wanted = static_cast<size_t>(bufferSize - 1);
    const size_t read = wanted > 0 ? table->Read(buffer, 1, wanted, record->stream) : 0;
    WaitUntilIdle(record->stream);
    if (read == 0 || read > wanted) {
        buffer[0] = '\0';
        return -1;
    }

    // A read that filled the buffer may have cut a double-byte character; one that came
    // short ended at the file's end, where a lone lead byte is all there is.
    const bool moreMayFollow = read == wanted;
    size_t length = 0;
    size_t next = read;   // where the following line begins
    // A line ends at a zero byte or at CR LF; a lone LF stays in the text. With bufferSize 8 and a
    // file starting "ab\r\ncd", the 7 bytes read give length 2 and next 4, so the buffer holds
    // "ab" and the stream goes back to start + 4.
    while (length < read) {
        const unsigned char c = static_cast<unsigned char>(buffer[length]);
        if (c == 0) {
            next = length + 1;   // past the zero, so the next call does not stop on it again
            break;
        }
        if (IsPathLeadByte(c)) {
            // A lead byte in the last position of a full read has its trail byte still in the
            // file. The line stops before it, and the seek below makes it begin the next call.
            if (length + 1 >= read && moreMayFollow) {
                next = length;
                break;
            }
            // A lead byte consumes its trail byte as well, so a trail byte equal to CR or zero
            // never ends the line.
            length += length + 1 < read ? 2 : 1;
            continue;
        }
        if (c == '\r' && length + 1 < read && buffer[length + 1] == '\n') {
            next = length + 2;
            break;
        }
        ++length;
    }
    // When next equals read the stream is already there. Otherwise the bytes read past the line
    // are given back by seeking.
    if (next < read) table->Seek(record->stream, start + static_cast<int>(next), 0);
    // length never passes read, which is at most bufferSize - 1, so the terminator stays inside
    // the buffer.
    buffer[length] = '\0';
    return static_cast<int>(length);
}

int ReadCharFileHandle(int fileHandle)
{
    FileHandleRecord* record = ReadyRecord(fileHandle);
    // Otherwise returns the byte as 0 to 255, or -1 at the end of the file or on a short read.
    if (record == nullptr) return 0;
    const StreamFunctionTable* table = GetStreamFunctionTable();
    if (table->Eof(record->stream) != 0) return -1;
    unsigned char byte = 0;
    const size_t read = table->Read(&byte, 1, 1, record->stream);
    WaitUntilIdle(record->stream);
    return read == 1 ? byte : -1;
}

int GetFileSizeByPath(const char* path)
{
    if (path == nullptr) return -1;
    const StreamFunctionTable* table = GetStreamFunctionTable();
    // Opened directly through the table, with no handle or job, so the size is known when this
    // returns. Returns -1 for a null path or a file that cannot be opened.
    const StreamValue stream = table->Open(path, 0, 1, 0);
    if (stream == 0) return -1;
    table->Seek(stream, 0, 2);
    const int size = table->Tell(stream);
    table->Close(stream);
    return size;
}
