// The three condition lists of live shares: one lock for all, each list created on its first registration.
#include "common/vxLiveShareAppConditions.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

using TConditionList = std::vector<std::shared_ptr<ILiveShareApplicationCondition>>;
// The values are also the numbers LiveShareConditionListExists takes, so their order matters.
// rgCount sizes the array and must stay last.
enum TRegistry { rgLaunchWindow, rgProhibitMakingOwner, rgLaunchOnly, rgCount };

// Recursive because Ask calls the conditions while holding it: a condition may ask again on the
// same thread. It must not register or unregister in the list being asked, as that changes the
// vector during the walk.
std::recursive_mutex& ConditionLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Gives the slot itself, null until the first registration. The caller must hold the lock for as
// long as it uses the reference.
std::unique_ptr<TConditionList>& Conditions(TRegistry lRegistry) {
    static std::unique_ptr<TConditionList> lists[rgCount];
    return lists[lRegistry];
}

void Register(TRegistry lRegistry, const std::shared_ptr<ILiveShareApplicationCondition>& Condition) {
    if (!Condition) return;
    std::lock_guard<std::recursive_mutex> guard(ConditionLock());
    auto& list = Conditions(lRegistry);
    if (!list) list = std::make_unique<TConditionList>();
    // Compares pointers, not contents: two conditions with equal names are both kept.
    if (std::find(list->begin(), list->end(), Condition) == list->end()) list->push_back(Condition);
}

// An emptied list is kept, so LiveShareConditionListExists stays true after the last removal. Null
// matches nothing, since Register never stores it.
void Unregister(TRegistry lRegistry, const std::shared_ptr<ILiveShareApplicationCondition>& Condition) {
    std::lock_guard<std::recursive_mutex> guard(ConditionLock());
    auto& list = Conditions(lRegistry);
    if (list) list->erase(std::remove(list->begin(), list->end(), Condition), list->end());
}

bool Ask(TRegistry lRegistry, const String& FileName) {
    std::lock_guard<std::recursive_mutex> guard(ConditionLock());
    const auto& list = Conditions(lRegistry);
    if (!list) return false;
    const TLiveShareAppInfo info{FileName};
    for (const auto& condition : *list)
        if (condition->IsSatisfied(info)) return true;
    return false;
}

} // namespace

void RegisterLaunchWindowAppCondition(const std::shared_ptr<ILiveShareApplicationCondition>& Condition) {
    Register(rgLaunchWindow, Condition);
}

void UnregisterLaunchWindowAppCondition(const std::shared_ptr<ILiveShareApplicationCondition>& Condition) {
    Unregister(rgLaunchWindow, Condition);
}

bool IsLaunchWindowApp(const String& FileName) {
    return Ask(rgLaunchWindow, FileName);
}

void RegisterProhibitMakingOwnerAppCondition(const std::shared_ptr<ILiveShareApplicationCondition>& Condition) {
    Register(rgProhibitMakingOwner, Condition);
}

void UnregisterProhibitMakingOwnerAppCondition(const std::shared_ptr<ILiveShareApplicationCondition>& Condition) {
    Unregister(rgProhibitMakingOwner, Condition);
}

bool IsProhibitMakingOwnerApp(const String& FileName) {
    return Ask(rgProhibitMakingOwner, FileName);
}

bool IsLaunchOnlyApp(const String& FileName) {
    return Ask(rgLaunchOnly, FileName);
}

bool LiveShareConditionListExists(int lRegistry) {
    std::lock_guard<std::recursive_mutex> guard(ConditionLock());
    // The range is tested first, so a number outside 0 to 2 gives false and never indexes the
    // array.
    return lRegistry >= 0 && lRegistry < rgCount && Conditions(TRegistry(lRegistry)) != nullptr;
}
