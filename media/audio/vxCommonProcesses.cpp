// Read from /proc: one folder per process, its "exe" link and its "stat" line.
#include "media/audio/vxCommonProcesses.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The kernel reports process times in USER_HZ ticks, which Linux fixes at 100 per second.
const int64_t cHundredNsPerTick = 100000;

fs::path ProcFolder(uint32_t pid) {
    return fs::path("/proc") / std::to_string(pid);
}

struct TStat {
    std::string Name;
    char State = 0;
    int64_t UserTicks = 0, KernelTicks = 0;
};

// The name stands in parentheses and may itself hold spaces and parentheses: the last ')' ends it.
bool ReadStat(uint32_t pid, TStat& st) {
    std::ifstream f(ProcFolder(pid) / "stat");
    std::string line;
    if (!std::getline(f, line)) return false;
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    st.Name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    rest >> st.State;
    for (int i = 4; i <= 13 && rest >> field; ++i) {
    }
    rest >> st.UserTicks >> st.KernelTicks; // fields 14 and 15
    return true;
}

std::vector<uint32_t> ProcessIds() {
    std::vector<uint32_t> ids;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string n = e.path().filename().string();
        if (!n.empty() && n.find_first_not_of("0123456789") == std::string::npos && n.size() < 10)
            ids.push_back(static_cast<uint32_t>(std::stoul(n)));
    }
    return ids;
}

} // namespace

String GetProcessImagePath(uint32_t lProcessId) {
    std::error_code ec;
    const fs::path p = fs::read_symlink(ProcFolder(lProcessId) / "exe", ec);
    return ec ? String() : UTF8Decode(p.string());
}

String GetProcessFileName(uint32_t lProcessId) {
    return ExtractFileName(GetProcessImagePath(lProcessId));
}

void GetRunningProcessNames(TStrings& lList) {
    for (uint32_t pid : ProcessIds()) {
        String name = GetProcessFileName(pid);
        TStat st;
        if (name.empty() && ReadStat(pid, st))
            name = UTF8Decode(st.Name); // another user's process: its executable link is closed to us
        if (!name.empty()) lList.Add(name);
    }
}

std::vector<TSystemProcessInfo> GetSystemProcesses() {
    std::vector<TSystemProcessInfo> list;
    for (uint32_t pid : ProcessIds()) {
        TStat st;
        if (!ReadStat(pid, st)) continue;
        list.push_back(
            {pid, UTF8Decode(st.Name), st.UserTicks * cHundredNsPerTick, st.KernelTicks * cHundredNsPerTick});
    }
    return list;
}

bool IsProcessRunning(uint32_t lProcessId) {
    TStat st;
    return lProcessId != 0 && ReadStat(lProcessId, st) && st.State != 'Z' && st.State != 'X';
}
