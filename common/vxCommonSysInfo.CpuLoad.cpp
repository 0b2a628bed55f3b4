// The processor load monitor: process, system and per-processor loads as averages of the last four
// samples, from /proc/stat and the process's resource usage.
#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/vxCommonSysInfo.h"
#include "platform/win/SystemFacts.h"

namespace {

// At most one sample per 200 ms, in 100-ns units.
constexpr uint64_t cMinSampleInterval = 2000000;

// /proc/stat in clock ticks: idle = idle + iowait; kernel = system + irq + softirq + idle; user = user + nice.
bool ParseStatLine(const std::string& lLine, TvxCpuTimes& lTimes) {
    // Only the first four numbers are required; the zeros stand in for the later ones when the
    // line is shorter.
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    // Skips the label, "cpu" or "cpu0", whose length varies.
    const size_t blank = lLine.find(' ');
    if (blank == std::string::npos) return false;
    const int n = std::sscanf(lLine.c_str() + blank, "%llu %llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system,
                              &idle, &iowait, &irq, &softirq, &steal);
    if (n < 4) return false;
    lTimes.Idle = idle + iowait;
    // Idle time is part of Kernel, so Kernel + User is the whole time, as LoadOf expects. "cpu 10
    // 0 20 70" gives Idle 70, Kernel 90 and User 10, 100 in total. Stolen time counts as load.
    lTimes.Kernel = system + irq + softirq + steal + lTimes.Idle;
    lTimes.User = user + nice;
    return true;
}

// Reads /proc/stat anew for each request, so the system and core times of one Update come from two
// separate readings.
class TSystemCpuTimesSource : public IvxCpuTimesSource {
  public:
    // A steady clock in 100-ns units: setting the system time does not disturb the sampling
    // interval.
    uint64_t Now() override {
        return uint64_t(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count() /
            100);
    }
    bool SystemTimes(TvxCpuTimes& lTimes) override {
        std::vector<std::string> lines = ReadStat();
        // The blank in "cpu " tells the summary line from "cpu0".
        return !lines.empty() && lines[0].rfind("cpu ", 0) == 0 && ParseStatLine(lines[0], lTimes);
    }
    bool CoreTimes(std::vector<TvxCpuTimes>& lTimes) override {
        lTimes.clear();
        for (const std::string& line : ReadStat()) {
            // Demanding a digit after "cpu" leaves out the summary line.
            if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
            TvxCpuTimes t;
            // One unreadable line fails the whole call, with the earlier cores already in the
            // list; callers must go by the result.
            if (!ParseStatLine(line, t)) return false;
            lTimes.push_back(t);
        }
        return !lTimes.empty();
    }
    int32_t CoreCount() override {
        std::vector<TvxCpuTimes> times;
        return CoreTimes(times) ? int32_t(times.size()) : 0;
    }
    bool ProcessTimes(uint64_t& lKernel, uint64_t& lUser) override { return SysGetProcessTimes(lKernel, lUser); }
    int32_t ProcessCoreCount() override { return SysProcessorCount(); }
    int32_t CurrentProcessor() override { return SysGetCurrentProcessor(); }

  private:
    static std::vector<std::string> ReadStat() {
        std::vector<std::string> lines;
        // "e" opens the file close-on-exec, so started programs do not inherit the descriptor. If
        // opening fails, the list stays empty and the callers report failure.
        if (FILE* f = std::fopen("/proc/stat", "re")) {
            char buffer[1024];
            while (std::fgets(buffer, sizeof buffer, f)) {
                std::string line(buffer);
                if (line.rfind("cpu", 0) != 0) break; // the processor lines come first
                lines.push_back(line);
            }
            std::fclose(f);
        }
        return lines;
    }
};

// Clamping is needed because clock and processor times are read at slightly different moments,
// which can push a ratio past 100. NaN would pass both comparisons, so callers must keep their
// divisors above zero.
int32_t Clamp100(double lValue) {
    const double v = std::nearbyint(lValue); // halfway goes to the even neighbour
    return v < 0 ? 0 : v > 100 ? 100 : int32_t(v);
}

} // namespace

std::unique_ptr<IvxCpuTimesSource> CreateSystemCpuTimesSource() {
    return std::make_unique<TSystemCpuTimesSource>();
}

TvxCpuLoadMonitor::TvxCpuLoadMonitor() {
    throw EInvalidOperation(u"Do not create an instance of TvxCpuLoadMonitor yourself.\r\n"
                            u"Use the global vxCpuLoadMonitor function instead.");
}

TvxCpuLoadMonitor::TvxCpuLoadMonitor(TPrivate, std::unique_ptr<IvxCpuTimesSource> lSource)
    : FSource(std::move(lSource)) {
    const int32_t cores = FSource->CoreCount();
    // Without core times the monitor keeps one placeholder core whose slots stay at -1; this keeps
    // the arrays filled and the division by FNumCores valid.
    FHasCoreTimes = cores > 0;
    FNumCores = cores > 0 ? cores : 1;
    // The kernel tells each thread where it runs; no identification per processor is needed.
    FCanQueryCores = FSource->CurrentProcessor() >= 0;
    FProcessCoreCount = std::max(1, FSource->ProcessCoreCount());
    // Time and process times are the baseline for the first sample, so an Update within 200 ms of
    // construction does nothing. System and core times get their baseline in the first Update that
    // samples.
    FLastSampleTime = FSource->Now();
    FSource->ProcessTimes(FLastProcessKernel, FLastProcessUser);
    FCoreLoads.assign(size_t(FNumCores), std::vector<int32_t>(cSlots, -1));
    FCoreCpuLoad.assign(size_t(FNumCores), -1);
    FLastCoreTimes.assign(size_t(FNumCores), TvxCpuTimes());
}

TvxCpuLoadMonitor::~TvxCpuLoadMonitor() = default;

std::unique_ptr<TvxCpuLoadMonitor> TvxCpuLoadMonitor::CreateWithSource(std::unique_ptr<IvxCpuTimesSource> lSource) {
    return std::make_unique<TvxCpuLoadMonitor>(TPrivate{}, std::move(lSource));
}

// lNew must be the later reading, as the differences are unsigned. If Kernel grows by 60, User by
// 40 and Idle by 40, the total is 100 and the load 60. When no tick has passed, lPrevious is
// returned, which avoids dividing by zero.
int32_t TvxCpuLoadMonitor::LoadOf(const TvxCpuTimes& lOld, const TvxCpuTimes& lNew, int32_t lPrevious) {
    const uint64_t total = (lNew.Kernel - lOld.Kernel) + (lNew.User - lOld.User);
    if (total == 0) return lPrevious;
    const double idle = double(lNew.Idle - lOld.Idle);
    return Clamp100((double(total) - idle) * 100.0 / double(total));
}

void TvxCpuLoadMonitor::Update() {
    const uint64_t now = FSource->Now();
    // Returns before anything changes, so frequent calls keep the current averages and the full
    // interval still accumulates.
    if (now - FLastSampleTime < cMinSampleInterval) return;
    const uint64_t elapsed = now - FLastSampleTime;
    FLastSampleTime = now;
    // The slots form a ring: the oldest sample is overwritten, or stays in place if its reading
    // fails below.
    FSampleIndex = (FSampleIndex + 1) % cSlots;

    uint64_t kernel = 0, user = 0;
    if (FSource->ProcessTimes(kernel, user)) {
        const double busy = double((kernel - FLastProcessKernel) + (user - FLastProcessUser));
        // Both times must be in the same unit. 4,000,000 busy of 10,000,000 elapsed on 4
        // processors gives 0.4 / 4 * 100 = 10.
        FProcessLoads[FSampleIndex] = Clamp100(busy / double(elapsed) / FProcessCoreCount * 100.0);
        FLastProcessKernel = kernel;
        FLastProcessUser = user;
    }

    TvxCpuTimes system;
    if (FSource->SystemTimes(system)) {
        // A zero Kernel means there is no earlier reading; the first one only sets the baseline.
        if (FLastSystemTimes.Kernel != 0)
            FSystemLoads[FSampleIndex] = LoadOf(FLastSystemTimes, system, FSystemLoads[FSampleIndex]);
        FLastSystemTimes = system;
    }

    std::vector<TvxCpuTimes> cores;
    // A reading with fewer cores than at construction is dropped whole, which keeps cores[i] in
    // range; extra cores are ignored.
    if (FHasCoreTimes && FSource->CoreTimes(cores) && int32_t(cores.size()) >= FNumCores)
        for (size_t i = 0; i < size_t(FNumCores); ++i) {
            if (FLastCoreTimes[i].Kernel != 0)
                FCoreLoads[i][size_t(FSampleIndex)] =
                    LoadOf(FLastCoreTimes[i], cores[i], FCoreLoads[i][size_t(FSampleIndex)]);
            FLastCoreTimes[i] = cores[i];
        }

    // Integer division truncates toward zero and unfilled slots count as -1: 50, 50, -1, -1 gives
    // 98 / 4 = 24. The result is negative only while all four slots are -1.
    auto average = [](const int32_t* lSlots) { return (lSlots[0] + lSlots[1] + lSlots[2] + lSlots[3]) / 4; };
    FProcessCpuLoad = average(FProcessLoads);
    FSystemCpuLoad = average(FSystemLoads);
    int32_t coreSum = 0;
    for (size_t i = 0; i < size_t(FNumCores); ++i) {
        FCoreCpuLoad[i] = average(FCoreLoads[i].data());
        coreSum += FCoreCpuLoad[i];
    }
    // Until a system load exists, the mean of the cores takes its place; if they have no samples
    // either, it stays -1.
    if (FSystemCpuLoad < 0) FSystemCpuLoad = coreSum / FNumCores;
}

int32_t TvxCpuLoadMonitor::GetCpuCoreOfCurrentThread() const {
    if (!FCanQueryCores) return -1;
    const int32_t cpu = FSource->CurrentProcessor();
    // A processor number beyond the known cores becomes -1, so a result of 0 or more is a valid
    // core index.
    return cpu >= 0 && cpu < FNumCores ? cpu : -1;
}

int32_t TvxCpuLoadMonitor::GetCpuLoadOfCoreOfCurrentThread() const {
    const int32_t core = GetCpuCoreOfCurrentThread();
    return core < 0 ? -1 : CoreCpuLoad(core);
}

TvxCpuLoadMonitor& vxCpuLoadMonitor() {
    // Created on the first call; the language guarantees a single initialisation even when threads
    // arrive together.
    static TvxCpuLoadMonitor cMonitor(TvxCpuLoadMonitor::TPrivate{}, CreateSystemCpuTimesSource());
    return cMonitor;
}
