// Launch-window condition list: one lock, the list created on the first registration.
#include "common/vxLiveShareAppConditions.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

using TConditionList = std::vector<std::shared_ptr<ILiveShareApplicationCondition>>;

std::recursive_mutex& ConditionLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::unique_ptr<TConditionList>& LaunchWindowConditions() {
    static std::unique_ptr<TConditionList> list;
    return list;
}

} // namespace

void RegisterLaunchWindowAppCondition(const std::shared_ptr<ILiveShareApplicationCondition>& Condition) {
    if (!Condition) return;
    std::lock_guard<std::recursive_mutex> guard(ConditionLock());
    auto& list = LaunchWindowConditions();
    if (!list) list = std::make_unique<TConditionList>();
    if (std::find(list->begin(), list->end(), Condition) == list->end()) list->push_back(Condition);
}

void UnregisterLaunchWindowAppCondition(const std::shared_ptr<ILiveShareApplicationCondition>& Condition) {
    std::lock_guard<std::recursive_mutex> guard(ConditionLock());
    auto& list = LaunchWindowConditions();
    if (list) list->erase(std::remove(list->begin(), list->end(), Condition), list->end());
}

bool IsLaunchWindowApp(const String& FileName) {
    std::lock_guard<std::recursive_mutex> guard(ConditionLock());
    const auto& list = LaunchWindowConditions();
    if (!list) return false;
    const TLiveShareAppInfo info{FileName};
    for (const auto& condition : *list)
        if (condition->IsSatisfied(info)) return true;
    return false;
}
