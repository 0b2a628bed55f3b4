/*
 * Samples the processor times of watched processes on its own thread and turns the difference of
 * two samples into a usage in percent. FTargets names the modules to watch with their process IDs,
 * and FProcEntries holds the last sample and usage of each process found. Each pass updates both
 * under FLock, and the getters read the stored usages under the same lock, so they do not wait for
 * a new sample. Setters and the destructor wake the thread through FEvent.
 */
#include "client/views/Shared.MonitoringProcessor.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/vxLog.h"
#include "platform/rtl/DateUtils.h"
#include "platform/win/ProcessTimes.h"

TProcEntry::TProcEntry(uint32_t lPID, const String& lName) : FPID(lPID), FName(lName), FCreatedTime(Now()) {}

// The first call only stores its sample. Later ones compare with the stored sample: 250,000 busy
// units in 500,000 elapsed on 2 processors give 250,000 / 500,000 / 2 * 100 = 25 percent, so 100
// means that all processors are busy.
void TProcEntry::Write(int64_t lKernelTime, int64_t lUserTime, int64_t lSystemTime, int32_t lProcessors) {
    if (FWriteOnce) {
        FCPUUsageReady = false;
        const int64_t elapsed = lSystemTime - FLastSystemTime;
        if (elapsed >= cMinElapsed) {
            const int64_t busy = (lUserTime - FLastUserTime) + (lKernelTime - FLastKernelTime);
            if (busy == 0) {
                FCPUUsage = 0;
                FCPUUsageReady = true;
            } else if (busy > 0) {
                FCPUUsage = double(busy) / double(elapsed) / std::max(1, lProcessors) * 100.0;
                FCPUUsageReady = true;
            }
        }
        // Without a usage the old sample stays: the next pass measures from it.
        if (!FCPUUsageReady) return;
    }
    FLastSystemTime = lSystemTime;
    FLastUserTime = lUserTime;
    FLastKernelTime = lKernelTime;
    FWriteOnce = true;
}

bool TProcEntry::GetCPUUsage(double& lUsage) const {
    // The value is written even when the result is false; it may then be an old usage, so check
    // the result first.
    lUsage = FCPUUsage;
    return FCPUUsageReady;
}

TvxMonitoringProcessor::TvxMonitoringProcessor() : FOwnModuleName(OwnModuleName()), FOwnPID(OwnProcessId()) {
    // The own module is entered before the thread starts, so the first pass already finds it.
    AddTarget(FOwnModuleName, 0);
    Start();
}

TvxMonitoringProcessor::~TvxMonitoringProcessor() {
    // The flag must be set before the event, so that the woken thread sees it and ends. Waiting
    // here keeps the lock, maps and event alive until the thread has stopped using them.
    Terminate();
    FEvent.SetEvent();
    WaitFor();
}

void TvxMonitoringProcessor::SetEnabled(bool v) {
    FEnabled = v;
    // Only enabling needs a wake, as a disabled thread waits without limit. When disabled, the
    // thread notices after its current wait.
    if (v) FEvent.SetEvent();
}

void TvxMonitoringProcessor::SetInterval(int32_t v) {
    FInterval = std::max(1, v);
    // Wakes the thread so that a new interval counts at once and not after the old wait has run
    // out.
    if (FEnabled) FEvent.SetEvent();
}

void TvxMonitoringProcessor::AddTarget(const String& lModuleName, uint32_t lPID) {
    TLockGuard g(FLock);
    // The lookup creates the module's entry if it is new. With a PID of 0 the list may stay empty,
    // which still makes every process of that name a target; a PID already listed is not added
    // twice.
    auto& list = FTargets[lModuleName];
    if (lPID != 0 && std::find(list.begin(), list.end(), lPID) == list.end()) list.push_back(lPID);
}

void TvxMonitoringProcessor::RemoveTarget(const String& lModuleName, uint32_t lPID) {
    TLockGuard g(FLock);
    auto it = FTargets.find(lModuleName);
    if (it == FTargets.end()) return;
    auto& list = it->second;
    const auto pos = std::find(list.begin(), list.end(), lPID);
    if (pos == list.end()) return;
    list.erase(pos);
    // A module whose last PID goes is no longer watched at all.
    if (list.empty()) FTargets.erase(it);
}

double TvxMonitoringProcessor::GetProcessUsage(uint32_t lPID) {
    return Guarded(this, u"GetProcessUsage", 0.0, [&] {
        TLockGuard g(FLock);
        auto it = FProcEntries.find(lPID);
        double usage = 0;
        // An unknown process and one without a usable second sample both give 0, just like an idle
        // one.
        return it != FProcEntries.end() && it->second->GetCPUUsage(usage) ? usage : 0.0;
    });
}

double TvxMonitoringProcessor::GetOwnProcessUsage() {
    return GetProcessUsage(FOwnPID);
}

TCPUUsages TvxMonitoringProcessor::GetProcessUsages(const String& lModuleName) {
    return Guarded(this, u"GetProcessUsages", TCPUUsages(), [&] {
        TLockGuard g(FLock);
        TCPUUsages usages;
        auto it = FTargets.find(lModuleName);
        if (it == FTargets.end()) return usages;
        for (uint32_t pid : it->second) {
            auto e = FProcEntries.find(pid);
            double usage = 0;
            // Adds a value for each listed PID, 0 where no usage is ready, so the result has the
            // length and order of the target list.
            usages.push_back(e != FProcEntries.end() && e->second->GetCPUUsage(usage) ? usage : 0.0);
        }
        return usages;
    });
}

void TvxMonitoringProcessor::CalculateProcessorUsage() {
    // Taken before the lock, so that callers of the getters are not held up while the processes
    // are listed.
    const std::vector<TProcessTimes> processes = ListProcessTimes();
    const int32_t processors = LogicalProcessorCount();
    std::vector<uint32_t> gone;
    std::vector<std::pair<String, uint32_t>> added;
    {
        TLockGuard g(FLock);
        // Starts with every known PID and strikes off those updated below. What remains has ended
        // or belongs to a module that is no longer a target.
        for (const auto& [pid, entry] : FProcEntries)
            gone.push_back(pid);
        for (const TProcessTimes& p : processes) {
            if (!FTargets.count(p.ModuleName)) continue;
            auto it = FProcEntries.find(p.PID);
            if (it != FProcEntries.end()) {
                it->second->Write(p.KernelTime, p.UserTime, p.SampleTime, processors);
                gone.erase(std::remove(gone.begin(), gone.end(), p.PID), gone.end());
            } else {
                auto entry = std::make_unique<TProcEntry>(p.PID, p.ModuleName);
                entry->Write(p.KernelTime, p.UserTime, p.SampleTime, processors);
                FProcEntries.emplace(p.PID, std::move(entry));
                added.emplace_back(p.ModuleName, p.PID);
            }
        }
    }
    // AddTarget and RemoveTarget take FLock themselves, so they are called after the block above
    // has released it.
    for (const auto& [name, pid] : added)
        AddTarget(name, pid);
    for (uint32_t pid : gone) {
        String name;
        {
            TLockGuard g(FLock);
            auto it = FProcEntries.find(pid);
            if (it == FProcEntries.end()) continue;
            name = it->second->FName;
            FProcEntries.erase(it);
        }
        RemoveTarget(name, pid);
        // The own module stays a target even when its last process has gone.
        if (name == FOwnModuleName) AddTarget(name, 0);
    }
}

void TvxMonitoringProcessor::Execute() {
    NameThreadForDebugging(u"Monitoring Processor Thread");
    try {
        int64_t lastPass = 0; // ms
        const auto nowMs = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
        while (!Terminated()) {
            // Read once per round, so that the check and the wait below use the same value even if
            // SetInterval runs in between.
            const int64_t interval = FInterval.load();
            if (FEnabled && nowMs() - lastPass >= interval) {
                CalculateProcessorUsage();
                // Taken after the pass, so the interval runs from the end of one pass to the start
                // of the next.
                lastPass = nowMs();
            }
            if (Terminated()) break;
            if (FEnabled) {
                // With an interval of 1000, a last pass at 5000 and the time now 5300, 700 ms
                // remain.
                const int64_t due = lastPass + interval - nowMs();
                if (due > 0) {
                    const TWaitResult r = FEvent.WaitFor(uint32_t(due));
                    // A failed wait returns without waiting; the pause keeps the loop from
                    // spinning.
                    if (r != wrSignaled && r != wrTimeout) std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            } else {
                FEvent.WaitFor(INFINITE);
            }
            // The event stays set until it is reset here. No request is lost, because the setters
            // store their value before they set the event and the loop reads the values again
            // after this reset.
            FEvent.ResetEvent();
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Execute");
    }
}
