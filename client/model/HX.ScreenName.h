// The screen name the other attendees see: which names are taken, and where a new one goes (the meeting,
// and for a change from the attendee menu also the account's settings).
#pragma once

#include <functional>
#include <optional>

#include "platform/rtl/SysUtils.h"

// The name without surrounding blanks, or nothing when lIsValid refuses it.
std::optional<String> ScreenNameToApply(const String& lText, const std::function<bool(const String&)>& lIsValid);
// The same with the conference logic's rule.
std::optional<String> ScreenNameToApply(const String& lText);

// Applies the name to the meeting through the attendee logic and, when lAsAccountName, stores it as the
// account's screen name; false (nothing applied) when the name is not valid.
bool ApplyScreenName(const String& lText, bool lAsAccountName);
// The account's stored screen name; empty without a settings file.
String AccountScreenName();
