// What a running process costs while it waits: its CPU time from /proc/PID/stat and, per thread, how often the
// thread woke (context switches from /proc/PID/task/TID/status), sampled twice over a stretch of time. For the
// idle benchmarks of the programs and the meeting server; header only, so that any benchmark can use it.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vxbench {

struct TThreadSample {
    std::string Name; // the thread's name (comm)
    double CpuSeconds = 0;
    uint64_t Wakeups = 0; // voluntary and involuntary context switches
};

struct TProcSample {
    bool Valid = false;
    double CpuSeconds = 0; // time on a core of the threads alive (else user and system time, ended ones included)
    std::map<pid_t, TThreadSample> Threads;
};

namespace detail {

// utime and stime of a stat line, in seconds; the name field may hold spaces and parentheses.
inline bool StatTimes(const std::string& lPath, std::string* lName, double& lSeconds) {
    std::ifstream in(lPath);
    std::string line;
    if (!std::getline(in, line)) return false;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    if (lName) *lName = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields after the name start at 3 (state); utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    lSeconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
    return true;
}

// Time on a core in nanoseconds from schedstat (the first field), finer than stat's clock ticks of 10 ms that
// an idle process's few milliseconds a second drown in; false where the kernel keeps none.
inline bool ScheduledSeconds(const std::string& lPath, double& lSeconds) {
    std::ifstream in(lPath);
    unsigned long long ns = 0;
    if (!(in >> ns)) return false;
    lSeconds = double(ns) / 1e9;
    return true;
}

inline uint64_t ContextSwitches(const std::string& lPath) {
    std::ifstream in(lPath);
    std::string key;
    uint64_t value = 0, total = 0;
    while (in >> key) {
        if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:") {
            in >> value;
            total += value;
        } else {
            std::string skip;
            std::getline(in, skip);
        }
    }
    return total;
}

} // namespace detail

inline TProcSample SampleProcess(pid_t lPid) {
    TProcSample s;
    const std::string base = "/proc/" + std::to_string(lPid);
    if (!detail::StatTimes(base + "/stat", nullptr, s.CpuSeconds)) return s;
    std::error_code ec;
    double scheduled = 0;
    bool fine = true;
    for (const auto& e : std::filesystem::directory_iterator(base + "/task", ec)) {
        TThreadSample t;
        const std::string dir = e.path().string();
        if (!detail::StatTimes(dir + "/stat", &t.Name, t.CpuSeconds)) continue;
        double ns = 0;
        if (detail::ScheduledSeconds(dir + "/schedstat", ns))
            t.CpuSeconds = ns;
        else
            fine = false;
        scheduled += t.CpuSeconds;
        t.Wakeups = detail::ContextSwitches(dir + "/status");
        s.Threads[pid_t(std::stol(e.path().filename().string()))] = t;
    }
    // The threads' own times while they all have one: an idle process starts and ends no threads.
    if (fine && !s.Threads.empty()) s.CpuSeconds = scheduled;
    s.Valid = true;
    return s;
}

struct TThreadIdle {
    pid_t Tid = 0;
    std::string Name;
    double CpuPercent = 0; // of one core
    double WakeupsPerSecond = 0;
};

struct TIdleCost {
    bool Valid = false;
    double Seconds = 0;
    double CpuPercent = 0; // of one core, the whole process
    double WakeupsPerSecond = 0;
    std::vector<TThreadIdle> Threads; // those alive at both samples
};

// The cost between two samples taken lSeconds apart.
inline TIdleCost IdleCost(const TProcSample& lFirst, const TProcSample& lLast, double lSeconds) {
    TIdleCost c;
    if (!lFirst.Valid || !lLast.Valid || lSeconds <= 0) return c;
    c.Valid = true;
    c.Seconds = lSeconds;
    c.CpuPercent = 100 * (lLast.CpuSeconds - lFirst.CpuSeconds) / lSeconds;
    for (const auto& [tid, last] : lLast.Threads) {
        const auto it = lFirst.Threads.find(tid);
        if (it == lFirst.Threads.end()) continue;
        TThreadIdle t;
        t.Tid = tid;
        t.Name = last.Name;
        t.CpuPercent = 100 * (last.CpuSeconds - it->second.CpuSeconds) / lSeconds;
        t.WakeupsPerSecond = double(last.Wakeups - it->second.Wakeups) / lSeconds;
        c.WakeupsPerSecond += t.WakeupsPerSecond;
        c.Threads.push_back(t);
    }
    return c;
}

// Samples the process, waits lSeconds, samples again.
inline TIdleCost MeasureIdle(pid_t lPid, double lSeconds) {
    const auto start = std::chrono::steady_clock::now();
    const TProcSample first = SampleProcess(lPid);
    std::this_thread::sleep_for(std::chrono::duration<double>(lSeconds));
    const TProcSample last = SampleProcess(lPid);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return IdleCost(first, last, elapsed);
}

inline void PrintIdleCost(const char* lWhat, const TIdleCost& lCost, double lGoalPercent) {
    if (!lCost.Valid) {
        std::printf("%s: the process could not be read\n", lWhat);
        return;
    }
    std::printf("%s: %.3f %% of a core over %.0f s (goal below %.2f %%: %s, x_goal %.2f), %.1f wake-ups a second\n",
                lWhat, lCost.CpuPercent, lCost.Seconds, lGoalPercent,
                lCost.CpuPercent < lGoalPercent ? "met" : "missed", lCost.CpuPercent / lGoalPercent,
                lCost.WakeupsPerSecond);
    for (const TThreadIdle& t : lCost.Threads)
        if (t.WakeupsPerSecond >= 0.5 || t.CpuPercent >= 0.01)
            std::printf("  thread %-6d %-16s %7.3f %%  %7.1f wake-ups/s\n", int(t.Tid), t.Name.c_str(), t.CpuPercent,
                        t.WakeupsPerSecond);
}

} // namespace vxbench
