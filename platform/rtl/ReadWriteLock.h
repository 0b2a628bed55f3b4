// The class library's readers-writer lock: many readers or one writer. The writer may take it again, shared
// or exclusive; a reader may take it shared again even while a writer waits (writers are otherwise served
// first, so that packet threads reading all the time cannot starve them). A reader never upgrades.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/ThreadAnnotations.h"

class VX_CAPABILITY("mutex") TMultiReadExclusiveWriteSynchronizer : public TObject {
  public:
    void BeginRead() VX_ACQUIRE_SHARED();
    void EndRead() VX_RELEASE_SHARED();
    void BeginWrite() VX_ACQUIRE();
    void EndWrite() VX_RELEASE();

  private:
    // The calling thread's shared holds of this lock (kept per thread, so nested reads pass waiting writers).
    int& ThreadReads();

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::thread::id FWriter; // guarded by FMutex
    int FWriteDepth = 0;     // guarded by FMutex
    int FWriterReads = 0;    // shared holds taken by the writer itself; guarded by FMutex
    int FReaders = 0;        // guarded by FMutex
    int FWaitingWriters = 0; // guarded by FMutex
};

class VX_SCOPED_CAPABILITY TReadLockGuard {
  public:
    explicit TReadLockGuard(TMultiReadExclusiveWriteSynchronizer& lLock) VX_ACQUIRE_SHARED(lLock) : FLock(lLock) {
        FLock.BeginRead();
    }
    ~TReadLockGuard() VX_RELEASE() { FLock.EndRead(); }
    TReadLockGuard(const TReadLockGuard&) = delete;
    TReadLockGuard& operator=(const TReadLockGuard&) = delete;

  private:
    TMultiReadExclusiveWriteSynchronizer& FLock;
};

class VX_SCOPED_CAPABILITY TWriteLockGuard {
  public:
    explicit TWriteLockGuard(TMultiReadExclusiveWriteSynchronizer& lLock) VX_ACQUIRE(lLock) : FLock(lLock) {
        FLock.BeginWrite();
    }
    ~TWriteLockGuard() VX_RELEASE() { FLock.EndWrite(); }
    TWriteLockGuard(const TWriteLockGuard&) = delete;
    TWriteLockGuard& operator=(const TWriteLockGuard&) = delete;

  private:
    TMultiReadExclusiveWriteSynchronizer& FLock;
};
