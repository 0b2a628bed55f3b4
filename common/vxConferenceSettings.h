// How the values that several sources give one setting combine (product, profile, meeting data).
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

// Ordinals are stored and sent; keep them.
enum TSettingRule : int32_t {
    srStandard = 0,  // the later source wins
    srConsensus = 1, // logical AND
    srCeiling = 2,   // the smallest
    srFloor = 3,     // the largest
    srIfProduct = 4, // the product can only switch off
    srUnassigned = 5,
};

inline constexpr int32_t cSettingRuleCount = 6;

// The rule's name in the server's documents ("STANDARD", "CONSENSUS", ...); empty for an ordinal out of range.
String SettingRuleName(TSettingRule lRule);
// The rule of an exact name (letter case counts); false for any other text.
bool TrySettingRuleFromName(const String& lName, TSettingRule& lRule);
