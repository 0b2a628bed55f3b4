// The process-wide lists of conditions that the live-share code asks about an application: one that shows a
// launch window before its real one; one whose window the share frame must not make its owner; one that may
// only be started, not shared (nothing registers into the last, so it never holds).
#pragma once

#include <memory>

#include "platform/rtl/SysUtils.h"

struct TLiveShareAppInfo {
    String Name; // file name of the application's program file
};

class ILiveShareApplicationCondition {
  public:
    virtual ~ILiveShareApplicationCondition() = default;
    virtual bool IsSatisfied(const TLiveShareAppInfo& AppInfo) = 0;
};

// Adds Condition under the list's lock; null and conditions already listed are ignored. The list keeps
// its reference until the condition is unregistered.
void RegisterLaunchWindowAppCondition(const std::shared_ptr<ILiveShareApplicationCondition>& Condition);
// Removes Condition from the list; one not listed is ignored.
void UnregisterLaunchWindowAppCondition(const std::shared_ptr<ILiveShareApplicationCondition>& Condition);
// Asks the conditions in registration order, under the lock; the first true answer ends the search.
bool IsLaunchWindowApp(const String& FileName);
// The second list, in the same way.
void RegisterProhibitMakingOwnerAppCondition(const std::shared_ptr<ILiveShareApplicationCondition>& Condition);
void UnregisterProhibitMakingOwnerAppCondition(const std::shared_ptr<ILiveShareApplicationCondition>& Condition);
bool IsProhibitMakingOwnerApp(const String& FileName);
// False while the list is empty.
bool IsLaunchOnlyApp(const String& FileName);
// For the tests: whether a list (0 launch window, 1 prohibit making owner, 2 launch only) was ever created.
bool LiveShareConditionListExists(int lRegistry);
