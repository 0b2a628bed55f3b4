// Names of the setting rules as the conference server writes them.
#include "common/vxConferenceSettings.h"

namespace {
// Indexed by the TSettingRule ordinal, so the order must follow the enum: srCeiling is 2 and finds
// "CEILING".
const char16_t* const cSettingRuleNames[cSettingRuleCount] = {u"STANDARD", u"CONSENSUS", u"CEILING",
                                                              u"FLOOR",    u"IFPRODUCT", u"UNASSIGNED"};
} // namespace

String SettingRuleName(TSettingRule lRule) {
    const int32_t i = int32_t(lRule);
    // The range check comes before the index: 6 or -1 gives an empty name.
    return i >= 0 && i < cSettingRuleCount ? String(cSettingRuleNames[i]) : String();
}

bool TrySettingRuleFromName(const String& lName, TSettingRule& lRule) {
    for (int32_t i = 0; i < cSettingRuleCount; ++i)
        if (lName == cSettingRuleNames[i]) {
            lRule = TSettingRule(i);
            return true;
        }
    // lRule keeps the caller's value here.
    return false;
}
