/*
 * Trims a requested screen name, checks it, then hands it to the attendee logic and, on request,
 * the account settings; a refused name changes neither.
 */
#include "client/model/HX.ScreenName.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "common/Shared.Settings.h"

std::optional<String> ScreenNameToApply(const String& lText, const std::function<bool(const String&)>& lIsValid) {
    String name = Trim(lText);
    // The trimmed text is what gets checked, so blanks around a 127-character name don't count
    // against it. An empty lIsValid refuses, since calling it would throw.
    if (!lIsValid || !lIsValid(name)) return std::nullopt;
    return name;
}

std::optional<String> ScreenNameToApply(const String& lText) {
    return ScreenNameToApply(lText, [](const String& lName) { return ConferenceLogic()->IsValidScreenName(lName); });
}

bool ApplyScreenName(const String& lText, bool lAsAccountName) {
    const std::optional<String> name = ScreenNameToApply(lText);
    if (!name) return false;
    AttendeeLogic()->SetMyCN(*name);
    if (lAsAccountName)
        if (TXMLHXSettings* settings = GetHXSettings()) settings->SetCN(*name);
    return true;
}

String AccountScreenName() {
    TXMLHXSettings* settings = GetHXSettings();
    return settings ? settings->GetCN() : String();
}
