// The hot-key edit: it captures the key combination pressed in it and shows it as text, and the settings'
// shortcut texts ("Ctrl+Shift+F5") read back into shortcuts. System-wide hot keys are common's
// TvxSystemWideHotKey.
#pragma once

#include <bitset>

#include "common/vxHotKey.h"
#include "controls/FMX.vxControls.h"

// The shortcut a key press in the hot-key edit gives: 0 for keys that never form a hot key, for a modifier
// alone, and for a letter or digit without a modifier other than Shift.
THotKeyShortCut HotKeyOfKeyPress(Word lKey, TShiftState lShift);
// Leading modifier words ("Shift+", "Ctrl+" or "^", "Alt+", "Cmd+", in any order and case), then a key
// whose platform shortcut text equals the rest; 0 when nothing or no key is left.
THotKeyShortCut HotKeyTextWinToShortCut(const String& lText);

class TvxHotKey : public TvxHinted<TEdit> {
  public:
    explicit TvxHotKey(TComponent* AOwner = nullptr);

    THotKeyShortCut GetHotKey() const { return FHotKey; }
    void SetHotKey(THotKeyShortCut Value);
    String GetHotKeyTextMac() const;
    String GetHotKeyTextWin() const { return ShortCutToHotKeyTextWin(FHotKey); }
    void SetHotKeyTextWin(const String& Value) { SetHotKey(HotKeyTextWinToShortCut(Value)); }

    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;

  private:
    THotKeyShortCut FHotKey = 0;
};
