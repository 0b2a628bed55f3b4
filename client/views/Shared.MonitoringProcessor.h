// The processor usage of the program's own processes (and of other copies of it), sampled once an interval
// on a thread of its own while enabled.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

using TCPUUsages = std::vector<double>;

// One watched process: the sample the next usage is measured from, and the last usage.
class TProcEntry : public TObject {
  public:
    // Two samples closer than this (100-ns units, 0.3 ms) give no usage.
    static constexpr int64_t cMinElapsed = 3000;

    TProcEntry(uint32_t lPID, const String& lName);
    void Write(int64_t lKernelTime, int64_t lUserTime, int64_t lSystemTime, int32_t lProcessors);
    bool GetCPUUsage(double& lUsage) const;

    uint32_t FPID;
    String FName;
    int64_t FLastSystemTime = 0, FLastUserTime = 0, FLastKernelTime = 0;
    bool FWriteOnce = false;
    TDateTime FCreatedTime;
    double FCPUUsage = 0;
    bool FCPUUsageReady = false;
};

class TvxMonitoringProcessor : public TThread {
  public:
    TvxMonitoringProcessor(); // starts at once, disabled
    ~TvxMonitoringProcessor() override;

    bool GetEnabled() const { return FEnabled.load(); }
    void SetEnabled(bool v);
    int32_t GetInterval() const { return FInterval.load(); }
    void SetInterval(int32_t v);

    void AddTarget(const String& lModuleName, uint32_t lPID);
    void RemoveTarget(const String& lModuleName, uint32_t lPID);
    double GetProcessUsage(uint32_t lPID);
    double GetOwnProcessUsage();
    TCPUUsages GetProcessUsages(const String& lModuleName);
    const String& GetOwnModuleName() const { return FOwnModuleName; }
    uint32_t GetOwnPID() const { return FOwnPID; }

  protected:
    void Execute() override;
    void TerminatedSet() override { FEvent.SetEvent(); }

  private:
    void CalculateProcessorUsage();

    std::atomic<int32_t> FInterval{1000};
    std::atomic<bool> FEnabled{false};
    String FOwnModuleName;
    uint32_t FOwnPID;
    TCriticalSection FLock;
    std::map<String, std::vector<uint32_t>> FTargets VX_GUARDED_BY(FLock);
    std::map<uint32_t, std::unique_ptr<TProcEntry>> FProcEntries VX_GUARDED_BY(FLock);
    TEvent FEvent{true, false};
};
