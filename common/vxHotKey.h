// Shortcuts outside the windows: the text under which one is stored in the settings ("Ctrl+Alt+F5", "Num5",
// "↵"), the same on every platform so settings files move between them, and system-wide hot keys.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rtl/Delegates.h"
#include "platform/rtl/SysUtils.h"

// Key code in the low byte; modifier bits 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt, 0x1000 Cmd.
using THotKeyShortCut = uint16_t;

// The key's name alone; empty for code 0.
String HotKeyName(uint8_t lKey);
// The modifier words (Ctrl+, Alt+, Shift+, Cmd+ in this order) and the key's name; empty when the key has none.
String ShortCutToHotKeyTextWin(THotKeyShortCut lShortCut);

// One shortcut registered with the display while enabled and set: its presses anywhere raise OnHotKeyPressed
// on the main thread. A combination another program holds stays unregistered, without an error.
class TvxSystemWideHotKey : public TObject {
  public:
    TvxSystemWideHotKey();
    ~TvxSystemWideHotKey() override;
    TvxSystemWideHotKey(const TvxSystemWideHotKey&) = delete;
    TvxSystemWideHotKey& operator=(const TvxSystemWideHotKey&) = delete;

    THotKeyShortCut GetHotKey() const { return FHotKey; }
    void SetHotKey(THotKeyShortCut Value);
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool GetRegistered() const { return FRegistration != 0; }

    TNotifyEvent OnHotKeyPressed;

  private:
    void Register();
    void Unregister();

    THotKeyShortCut FHotKey = 0;
    bool FEnabled = true;
    int FRegistration = 0;
    // Presses queued to the main thread find the hot key through this only while it lives.
    std::shared_ptr<TvxSystemWideHotKey*> FSelf;
};
