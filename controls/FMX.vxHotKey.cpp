/*
 * Keeps a hot key as one THotKeyShortCut value: the key in the low bits, the modifiers in 0x1000
 * to 0x8000, and 0 for none. A press runs from KeyDown through HotKeyOfKeyPress to SetHotKey, and
 * a settings text runs through HotKeyTextWinToShortCut to the same setter. SetHotKey changes
 * FHotKey and the shown text together, so the two agree after either path.
 */
#include "controls/FMX.vxHotKey.h"

#include "common/vxLanguage.h"
#include "controls/FMX.vxPlatform.h"

namespace {

// Keys that never form a hot key: editing and navigation keys, and the numeric pad's digits and operators.
const std::bitset<256> cIgnoredKeys = [] {
    std::bitset<256> s;
    for (int k : {8, 12, 13, 42, 43, 45, 46, 47})
        s.set(k);
    for (int k = 33; k <= 40; ++k)
        s.set(k);
    for (int k = 96; k <= 107; ++k)
        s.set(k);
    for (int k = 109; k <= 111; ++k)
        s.set(k);
    return s;
}();

constexpr THotKeyShortCut cShift = 0x2000, cCtrl = 0x4000, cAlt = 0x8000, cCmd = 0x1000;

struct TModifierWord {
    const char16_t* Word;
    THotKeyShortCut Bit;
};
const TModifierWord cModifierWords[] = {
    {u"Shift+", cShift}, {u"^", cCtrl}, {u"Ctrl+", cCtrl}, {u"Alt+", cAlt}, {u"Cmd+", cCmd}};

// The shortcut values whose platform text can name a key.
constexpr int cFirstKeyValue = 8, cLastKeyValue = 597;

String NoneIfEmpty(const String& lText) {
    return lText.empty() ? String(u"None") : lText;
}

} // namespace

THotKeyShortCut HotKeyOfKeyPress(Word lKey, TShiftState lShift) {
    // This early return also keeps lKey within the 256 bits of cIgnoredKeys, whose test would
    // throw beyond them.
    if (lKey > 127) return 0;
    THotKeyShortCut s = lKey & 0xFF;
    const bool noModifier =
        !lShift.Contains(ssShift) && !lShift.Contains(ssCtrl) && !lShift.Contains(ssAlt) && !lShift.Contains(ssCommand);
    const bool shiftOnly =
        lShift.Contains(ssShift) && !lShift.Contains(ssCtrl) && !lShift.Contains(ssAlt) && !lShift.Contains(ssCommand);
    if (lShift.Contains(ssShift)) s |= cShift;
    if (lShift.Contains(ssAlt)) s |= cAlt;
    if (lShift.Contains(ssCtrl)) s |= cCtrl;
    if (lShift.Contains(ssCommand)) s |= cCmd;
    if (lKey == 16 || lKey == 17 || lKey == 18 || lKey == 93) return 0;
    if (noModifier && (lKey == 46 || lKey == 8)) return 0;
    // Shift+A gives 0, while Ctrl+A passes and gives 0x4000 | 0x41 = 0x4041.
    if ((noModifier || shiftOnly) && ((lKey >= 'A' && lKey <= 'Z') || (lKey >= '0' && lKey <= '9'))) return 0;
    if (cIgnoredKeys.test(lKey)) return 0;
    return s;
}

THotKeyShortCut HotKeyTextWinToShortCut(const String& lText) {
    String rest = lText;
    THotKeyShortCut modifiers = 0;
    // Passes repeat until one strips nothing, which allows any order: "alt+^Shift+r" loses "alt+",
    // then "^", then "Shift+", and leaves "r".
    for (bool found = true; found;) {
        found = false;
        for (const auto& m : cModifierWords) {
            const String word = m.Word;
            if (rest.size() >= word.size() && SameText(rest.substr(0, word.size()), word)) {
                modifiers |= m.Bit;
                rest.erase(0, word.size());
                found = true;
            }
        }
    }
    if (rest.empty()) return 0;
    // The largest value tried, 597, lies below 0x1000, so a key never overlaps the modifier bits.
    // The lowest value whose text matches wins.
    for (int value = cFirstKeyValue; value <= cLastKeyValue; ++value)
        if (SameText(ShortCutToDisplayText(THotKeyShortCut(value)), rest)) return THotKeyShortCut(modifiers | value);
    return 0;
}

TvxHotKey::TvxHotKey(TComponent* AOwner) : TvxHinted<TEdit>(AOwner) {
    SetStyleLookup(u"editstyle");
    // FHotKey is already 0; the call is there to show "None".
    SetHotKey(0);
}

void TvxHotKey::SetHotKey(THotKeyShortCut Value) {
    FHotKey = Value;
    SetText(NoneIfEmpty(ShortCutToDisplayText(Value)));
}

String TvxHotKey::GetHotKeyTextMac() const {
    return NoneIfEmpty(ShortCutToDisplayText(FHotKey));
}

void TvxHotKey::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    const Word key = vxPlatform().NormalizeKey(Key, KeyChar, Shift);
    // A rejected press also replaces the previous hot key, with 0.
    SetHotKey(HotKeyOfKeyPress(key, Shift));
    SetSelStart(int(GetText().size()));
    SetSelLength(0);
    // Both are references, so zeroing them tells the caller that the key is used up. The inherited
    // KeyDown is not called, and the character is not typed after the shortcut text.
    Key = 0;
    KeyChar = 0;
}
