#include "platform/win/ProcessTimes.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t cFileTimeEpochSeconds = 11644473600LL;

// The name and the two times of /proc/<pid>/stat; the name stands in parentheses and may hold blanks
// and parentheses itself, so the fields after it are found from the last ')'.
bool ReadStat(const std::string& lPath, std::string& lName, int64_t& lUserTicks, int64_t& lKernelTicks) {
    std::ifstream f(lPath);
    std::string line;
    if (!std::getline(f, line)) return false;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    lName = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    // After the name: state (3), ppid, pgrp, session, tty_nr, tpgid, flags, minflt, cminflt, majflt,
    // cmajflt, utime (14), stime (15).
    for (int i = 3; i <= 13; ++i)
        if (!(rest >> field)) return false;
    return static_cast<bool>(rest >> lUserTicks >> lKernelTicks);
}

int64_t TicksTo100ns(int64_t lTicks) {
    static const long perSecond = sysconf(_SC_CLK_TCK);
    return perSecond > 0 ? lTicks * (10000000 / perSecond) : 0;
}

} // namespace

std::vector<TProcessTimes> ListProcessTimes() {
    std::vector<TProcessTimes> list;
    DIR* d = opendir("/proc");
    if (!d) return list;
    while (const dirent* e = readdir(d)) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(e->d_name, &end, 10);
        if (!end || *end != '\0' || pid == 0) continue;
        std::string name;
        int64_t user = 0, kernel = 0;
        if (!ReadStat("/proc/" + std::string(e->d_name) + "/stat", name, user, kernel)) continue;
        TProcessTimes p;
        p.PID = uint32_t(pid);
        p.ModuleName = UTF8Decode(name) + u".exe";
        p.UserTime = TicksTo100ns(user);
        p.KernelTime = TicksTo100ns(kernel);
        p.SampleTime = SystemTimeAsFileTime();
        list.push_back(std::move(p));
    }
    closedir(d);
    return list;
}

int64_t SystemTimeAsFileTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return (int64_t(ts.tv_sec) + cFileTimeEpochSeconds) * 10000000 + ts.tv_nsec / 100;
}

String OwnModuleName() {
    std::string name;
    int64_t user = 0, kernel = 0;
    if (!ReadStat("/proc/self/stat", name, user, kernel)) return {};
    return UTF8Decode(name) + u".exe";
}

uint32_t OwnProcessId() {
    return uint32_t(getpid());
}

int32_t LogicalProcessorCount() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int32_t(n) : 1;
}
