// The process-wide list of launch-window conditions that the live-share code asks about an application:
// an application for which one condition holds shows a launch window before its real one.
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
