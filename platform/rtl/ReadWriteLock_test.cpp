/*
 * Exercises the lock's re-entry on one thread and its exclusion across four. The helpers take the
 * lock repeatedly, and atomic counters changed only while it is held reveal any overlap between a
 * writer and another thread.
 */
#include "platform/rtl/ReadWriteLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Taking the lock again is what these tests show; the analysis does not model re-entrant locks.
void WriteTwiceAndRead(TMultiReadExclusiveWriteSynchronizer& lock) VX_NO_THREAD_SAFETY_ANALYSIS {
    lock.BeginWrite();
    lock.BeginWrite();
    lock.BeginRead();
    lock.EndRead();
    lock.EndWrite();
    lock.EndWrite();
}

void ReadTwice(TMultiReadExclusiveWriteSynchronizer& lock, std::atomic<int>& readers, std::atomic<int>& writers,
               std::atomic<bool>& overlap) VX_NO_THREAD_SAFETY_ANALYSIS {
    lock.BeginRead();
    lock.BeginRead(); // a reader may read again, even with a writer waiting
    ++readers;
    // Both holds are still in place here, so any writer counted now shares the lock with a reader.
    if (writers != 0) overlap = true;
    --readers;
    lock.EndRead();
    lock.EndRead();
}

} // namespace

TEST(ReadWriteLock, WriterTakesItAgainInBothForms) {
    TMultiReadExclusiveWriteSynchronizer lock;
    WriteTwiceAndRead(lock);
    // Free again: another thread writes.
    std::thread other([&] {
        lock.BeginWrite();
        lock.EndWrite();
    });
    // If the nested calls had left a hold behind, the other thread would block and this join
    // wouldn't return.
    other.join();
}

TEST(ReadWriteLock, WritersExcludeEveryoneReadersShare) {
    TMultiReadExclusiveWriteSynchronizer lock;
    std::atomic<int> readers{0}, writers{0};
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Each thread writes in 500 of its 2000 rounds; adding t staggers them, so in
                // equal rounds one thread writes while three read.
                if ((i + t) % 4 == 0) {
                    lock.BeginWrite();
                    // The first test catches a second writer, the other a reader inside the write.
                    if (++writers != 1 || readers != 0) overlap = true;
                    --writers;
                    lock.EndWrite();
                } else {
                    ReadTwice(lock, readers, writers, overlap);
                }
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(overlap);
}
