// The processor monitor: the usage rule of one entry, and the monitor watching a real busy copy of this
// program next to the test process.
#include "client/views/Shared.MonitoringProcessor.h"

#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/rtl/Threads.h"
#include "platform/win/ProcessTimes.h"

namespace {

TEST(ProcEntry, UsageNeedsTwoSamplesFarEnoughApartAndTimesThatGoForward) {
    const struct {
        const char* Name;
        int64_t Kernel, User, System; // the second sample; the first is 0, 0, 1,000,000
        bool Ready;
        double Usage;
        int64_t StoredSystem; // the sample kept afterwards
    } cases[] = {
        {"a quarter of two processors", 100000, 150000, 1500000, true, 25.0, 1500000},
        {"idle", 0, 0, 2000000, true, 0.0, 2000000},
        {"closer than 0.3 ms", 100, 100, 1002999, false, 0.0, 1000000},
        {"times went backwards", -10, 0, 2000000, false, 0.0, 1000000},
    };
    for (const auto& c : cases) {
        TProcEntry e(1, u"x.exe");
        double usage = -1;
        e.Write(0, 0, 1000000, 2);
        EXPECT_FALSE(e.GetCPUUsage(usage)) << c.Name << ": one sample gives no usage";
        e.Write(c.Kernel, c.User, c.System, 2);
        EXPECT_EQ(e.GetCPUUsage(usage), c.Ready) << c.Name;
        if (c.Ready) EXPECT_DOUBLE_EQ(usage, c.Usage) << c.Name;
        EXPECT_EQ(e.FLastSystemTime, c.StoredSystem) << c.Name;
    }
}

// A copy of this process that keeps one processor busy until it is killed.
struct TBusyCopy {
    pid_t Pid = fork();
    TBusyCopy() {
        if (Pid == 0)
            for (volatile uint64_t n = 0;; n = n + 1) {
            }
    }
    ~TBusyCopy() { Stop(); }
    void Stop() {
        if (Pid <= 0) return;
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
        Pid = -1;
    }
};

TEST(MonitoringProcessor, WatchesEveryCopyOfTheProgramWhileEnabled) {
    TvxMonitoringProcessor m;
    m.SetInterval(200);
    const String own = m.GetOwnModuleName();
    ASSERT_EQ(own, OwnModuleName());
    EXPECT_EQ(m.GetProcessUsages(u"nothing.exe").size(), 0u);

    TBusyCopy busy;
    ASSERT_GT(busy.Pid, 0);
    m.SetEnabled(true);
    // Right after enabling no usage exists yet: two samples are needed.
    EXPECT_EQ(m.GetOwnProcessUsage(), 0.0);
    ASSERT_TRUE(RunUntil([&] { return m.GetProcessUsage(uint32_t(busy.Pid)) > 0; }, 10000));
    // Other copies (tests run side by side) may be watched too.
    EXPECT_GE(m.GetProcessUsages(own).size(), 2u);
    const double perProcessor = 100.0 / LogicalProcessorCount();
    // A loaded machine gives the spinning copy less than a whole processor, never more. What it did get is
    // measured here from its own process times over the same second, and the monitor's readings meanwhile
    // must agree with it.
    const auto cpuTicks = [&] {
        std::ifstream stat("/proc/" + std::to_string(busy.Pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string field;
        unsigned long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stoull(field);
            if (i == 15) stime = std::stoull(field);
        }
        return double(utime + stime);
    };
    const auto started = std::chrono::steady_clock::now();
    const double ticksBefore = cpuTicks();
    double readings = 0;
    int count = 0;
    while (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(1000)) {
        RunUntil([] { return false; }, 100);
        const double usage = m.GetProcessUsage(uint32_t(busy.Pid));
        EXPECT_LT(usage, perProcessor * 1.15);
        readings += usage;
        ++count;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const double measured = (cpuTicks() - ticksBefore) / double(sysconf(_SC_CLK_TCK)) / seconds * perProcessor;
    const double average = readings / count;
    EXPECT_GT(average, measured * 0.4) << "measured " << measured;
    EXPECT_LT(average, measured * 2.5 + perProcessor * 0.05) << "measured " << measured;

    const pid_t ended = busy.Pid;
    busy.Stop();
    ASSERT_TRUE(RunUntil([&] { return m.GetProcessUsage(uint32_t(ended)) == 0; }, 10000));

    // Disabled, the thread sleeps until it is woken; freeing it wakes it at once.
    m.SetEnabled(false);
    m.SetInterval(60000);
}

} // namespace
