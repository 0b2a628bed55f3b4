/*
 * Keeps the lock's state in plain counters under one mutex, with a single condition variable for
 * readers and writers alike. Shared holds are counted twice, in total for the writers to wait on
 * and per thread to recognise nested reads. Holds that the writer takes are kept apart until its
 * write ends.
 */
#include "platform/rtl/ReadWriteLock.h"

#include <utility>
#include <vector>

int& TMultiReadExclusiveWriteSynchronizer::ThreadReads() {
    // Few locks per thread at a time: a short list beats a map.
    thread_local std::vector<std::pair<const void*, int>> holds;
    for (auto& h : holds)
        if (h.first == this) return h.second;
    // A slot with no holds left is taken over, so the list grows only with the locks held at once.
    for (auto& h : holds)
        if (h.second == 0) {
            h.first = this;
            return h.second;
        }
    holds.emplace_back(this, 0);
    return holds.back().second;
}

void TMultiReadExclusiveWriteSynchronizer::BeginRead() VX_NO_THREAD_SAFETY_ANALYSIS {
    std::unique_lock<std::mutex> g(FMutex);
    if (FWriteDepth > 0 && FWriter == std::this_thread::get_id()) {
        ++FWriterReads;
        return;
    }
    int& reads = ThreadReads();
    // Only a thread's first hold waits. A nested one waiting behind a writer would deadlock, as
    // that writer waits for this thread's first hold to end.
    if (reads == 0) FChanged.wait(g, [&] { return FWriteDepth == 0 && FWaitingWriters == 0; });
    ++reads;
    ++FReaders;
}

void TMultiReadExclusiveWriteSynchronizer::EndRead() VX_NO_THREAD_SAFETY_ANALYSIS {
    std::unique_lock<std::mutex> g(FMutex);
    if (FWriteDepth > 0 && FWriter == std::this_thread::get_id() && FWriterReads > 0) {
        --FWriterReads;
        return;
    }
    int& reads = ThreadReads();
    if (reads > 0) --reads;
    if (FReaders > 0 && --FReaders == 0) FChanged.notify_all();
}

void TMultiReadExclusiveWriteSynchronizer::BeginWrite() VX_NO_THREAD_SAFETY_ANALYSIS {
    std::unique_lock<std::mutex> g(FMutex);
    const auto self = std::this_thread::get_id();
    if (FWriteDepth > 0 && FWriter == self) {
        ++FWriteDepth;
        return;
    }
    // Counted before the wait, which already keeps new readers out.
    ++FWaitingWriters;
    FChanged.wait(g, [&] { return FWriteDepth == 0 && FReaders == 0; });
    --FWaitingWriters;
    FWriter = self;
    FWriteDepth = 1;
}

void TMultiReadExclusiveWriteSynchronizer::EndWrite() VX_NO_THREAD_SAFETY_ANALYSIS {
    std::unique_lock<std::mutex> g(FMutex);
    if (FWriteDepth == 0 || FWriter != std::this_thread::get_id()) return;
    if (--FWriteDepth > 0) return;
    FWriter = {};
    // Shared holds taken inside the write outlive it as ordinary reads.
    if (FWriterReads > 0) {
        ThreadReads() += FWriterReads;
        FReaders += FWriterReads;
        FWriterReads = 0;
    }
    FChanged.notify_all();
}
