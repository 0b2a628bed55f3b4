// The time-stamp counter through the compiler intrinsics; the rest from the C library and /proc.
#include "platform/win/SystemFacts.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
// Despite its name, here it decides whether the time-stamp instruction is used.
#define VX_HAS_CPUID 1
#endif

uint64_t SysReadTimeStampCounter() {
#ifdef VX_HAS_CPUID
    return __rdtsc();
#else
    return 0;
#endif
}

int SysProcessorCount() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 on failure; the result is at least 1, so callers can divide by it.
    return n > 0 ? int(n) : 1;
}

bool SysGetMemory(uint64_t& lTotal, uint64_t& lAvailable) {
    lTotal = lAvailable = 0;
    struct sysinfo si {};
    if (sysinfo(&si) != 0) return false;
    // The counts are in units of mem_unit bytes. Widening before the multiplication keeps a 32-bit
    // long from overflowing.
    lTotal = uint64_t(si.totalram) * si.mem_unit;
    // A fallback that stands when /proc/meminfo cannot be opened or has no MemAvailable line.
    lAvailable = uint64_t(si.freeram + si.bufferram) * si.mem_unit;
    // MemAvailable counts the page cache that can be dropped, as Windows' available memory does.
    if (FILE* f = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        unsigned long long kb = 0;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                // The kernel's kB are 1024 bytes: 2048 kB become 2097152.
                lAvailable = uint64_t(kb) * 1024;
                break;
            }
        std::fclose(f);
    }
    return true;
}

bool SysGetDiskSpace(const String& lPath, uint64_t& lTotal, uint64_t& lAvailable) {
    lTotal = lAvailable = 0;
    struct statvfs st {};
    if (statvfs(UTF8Encode(lPath).c_str(), &st) != 0) return false;
    lTotal = uint64_t(st.f_blocks) * st.f_frsize;
    // f_bavail leaves out the blocks reserved for root, which f_bfree would include. Both counts
    // are in units of f_frsize, not f_bsize.
    lAvailable = uint64_t(st.f_bavail) * st.f_frsize;
    return true;
}

std::vector<TSysAdapterAddress> SysGetAdapterAddresses() {
    std::vector<TSysAdapterAddress> result;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return result;
    // getifaddrs returns one record per address, so an interface's hardware address and its IP
    // addresses come in separate records. A first pass collects the names with an IP, which makes
    // the order of the records irrelevant to the second.
    std::map<std::string, bool> hasIP;
    for (ifaddrs* a = list; a; a = a->ifa_next)
        if (a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6))
            hasIP[a->ifa_name] = true;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface may come without an address, so the null test has to precede the look at
        // the family.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || (a->ifa_flags & IFF_LOOPBACK)) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        if (ll->sll_halen != 6) continue;
        // Six pairs of digits, five colons and the closing NUL make 18.
        char text[18];
        std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", ll->sll_addr[0], ll->sll_addr[1],
                      ll->sll_addr[2], ll->sll_addr[3], ll->sll_addr[4], ll->sll_addr[5]);
        result.push_back({UTF8Decode(a->ifa_name), UTF8Decode(text), hasIP.count(a->ifa_name) > 0});
    }
    freeifaddrs(list);
    return result;
}

bool SysGetProcessTimes(uint64_t& lKernel, uint64_t& lUser) {
    rusage ru{};
    if (getrusage(RUSAGE_SELF, &ru) != 0) return false;
    // 1.5 s, held as 1 s and 500000 us, gives 10000000 + 5000000 = 15000000 units.
    auto units = [](const timeval& t) { return uint64_t(t.tv_sec) * 10000000 + uint64_t(t.tv_usec) * 10; };
    lKernel = units(ru.ru_stime);
    lUser = units(ru.ru_utime);
    return true;
}

int SysGetCurrentProcessor() {
    // Only a snapshot: the scheduler may move the thread before the caller uses the number.
    return sched_getcpu();
}

String SysKernelRelease() {
    utsname u{};
    return uname(&u) == 0 ? UTF8Decode(u.release) : String();
}

String SysMachine() {
    utsname u{};
    return uname(&u) == 0 ? UTF8Decode(u.machine) : String();
}

String SysHostName() {
    char name[256] = {};
    // The last byte of the zeroed buffer is held back, so the name is terminated even if it was
    // cut. "pc7.lan" is then shortened to "pc7"; a name without a dot stays whole.
    if (gethostname(name, sizeof name - 1) != 0) return {};
    std::string text(name);
    return UTF8Decode(text.substr(0, text.find('.')));
}

String SysLoginName() {
    passwd pw{};
    passwd* found = nullptr;
    char buffer[4096];
    // Goes by the effective user id, not by environment variables. A zero result with found null
    // means that the user has no entry. pw_name points into buffer, so it is converted before the
    // return.
    if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) != 0 || !found) return {};
    return UTF8Decode(found->pw_name);
}

String SysProcessImagePath(uint32_t lProcessId) {
    if (lProcessId == 0) return {};
    char target[4096];
    const std::string link = "/proc/" + std::to_string(lProcessId) + "/exe";
    // readlink adds no NUL, so the string is built from the length n. For an executable deleted
    // since its start the kernel appends " (deleted)" to the path.
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 ? UTF8Decode(std::string(target, size_t(n))) : String();
}

// Only the number is looked at, so an id that has been reused for another process counts as
// running.
bool SysIsProcessRunning(uint32_t lProcessId) {
    if (lProcessId == 0) return false;
    std::ifstream in("/proc/" + std::to_string(lProcessId) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    // The state follows the command name, which is in parentheses and may hold any character.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

uint32_t SysCurrentProcessId() {
    return uint32_t(getpid());
}
