// The fixture of the native file set's tests: a fresh folder with the log started in it,
// files put there, and the native table with its open modes.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Control/QzpControl.h"
#include "Files/QzpPath.h"
#include "QzTestSystemLog.h"
#include "System/QzpThread.h"
#include "Windows/QzFileWin.h"

namespace nativetest {

// The ways a file can be served: on the caller's thread, or by a worker thread (which
// exists only with the read-ahead cache, asynchronous reads, or both).
enum Mode { kDirect, kCachedWorker, kAsyncWorker, kCachedAsyncWorker };

inline const char* ModeName(Mode mode)
{
    switch (mode) {
    case kDirect: return "direct";
    case kCachedWorker: return "cached worker";
    case kAsyncWorker: return "async worker";
    case kCachedAsyncWorker: return "cached async worker";
    }
    return "?";
}

// Deterministic bytes that differ at every offset of interest.
inline std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 0x12345678u;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Threads the platform started that are still running. The host's own task list would also
// show a thread that has ended but is not yet gone, and the sanitizers' helper threads.
inline int ThreadCount() { return qzp::RunningThreadCount(); }

class NativeFileBase : public SystemLogTest {
protected:
    void TearDown() override
    {
        qzp::control::PauseFileReads(false);
        qzp::control::FailCreateFileAfter(-1);
        SystemLogTest::TearDown();
    }
    void Put(const char* name, const std::string& bytes)
    {
        std::FILE* file = std::fopen((dir_.path() + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::string Path(const char* name) { return qzp::WindowsPathFromHost(dir_.path()) + "\\" + name; }
    StreamValue Open(const char* name, Mode mode)
    {
        const int cache = mode == kCachedWorker || mode == kCachedAsyncWorker ? 1 : 0;
        const int async = mode == kAsyncWorker || mode == kCachedAsyncWorker ? 1 : 0;
        return table_->Open(Path(name).c_str(), cache, 0, async);
    }
    // A read that waits for an asynchronous stream to be idle before its bytes are used.
    size_t Read(void* buffer, size_t unit, size_t count, StreamValue stream)
    {
        const size_t got = table_->Read(buffer, unit, count, stream);
        while (table_->IdleCheck(stream) == 0) std::this_thread::yield();
        return got;
    }
    // The running threads once a worker has come and gone; a closed worker must leave no
    // thread behind, so the count is the one a test starts from.
    int SettledThreadCount()
    {
        Put("warm-up", "w");
        StreamValue stream = Open("warm-up", kAsyncWorker);
        EXPECT_NE(stream, 0u);
        if (stream != 0) table_->Close(stream);
        return ThreadCount();
    }
    // Reads the whole stream in `unit` x `count` pieces; the bytes delivered.
    std::string ReadAll(StreamValue stream, size_t unit, size_t count)
    {
        std::string all;
        std::vector<char> piece(unit * count);
        for (;;) {
            const size_t units = Read(piece.data(), unit, count, stream);
            if (units == 0) break;
            all.append(piece.data(), units * unit);
        }
        return all;
    }
    const StreamFunctionTable* table_ = GetNativeStreamFunctionTable();
};

class NativeFile : public NativeFileBase {};
class NativeFileThreads : public NativeFileBase {};

}  // namespace nativetest
