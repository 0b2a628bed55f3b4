// Shortcuts outside the windows: the text under which one is stored in the settings ("Ctrl+Alt+F5", "Num5",
// "↵"), the same on every platform so settings files move between them, and system-wide hot keys.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Delegates.h"
#include "platform/rtl/SysUtils.h"

// Key code in the low byte; modifier bits 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt, 0x1000 Cmd.
using THotKeyShortCut = uint16_t;

// The key's name alone; empty for code 0.
String HotKeyName(uint8_t lKey);
// The modifier words (Ctrl+, Alt+, Shift+, Cmd+ in this order) and the key's name; empty when the key has none.
String ShortCutToHotKeyTextWin(THotKeyShortCut lShortCut);

class TvxSystemWideHotKey;

// The one receiver of the display's hot-key presses while hot keys exist: a press carries the identifier it was
// registered under and raises every listed hot key of that identifier, on the main thread.
class TvxSystemWideHotKeyNotifyWindow : public TObject {
  public:
    // Which receiver this is: each new one has a new number.
    uint32_t GetSerial() const { return FSerial; }
    void HotKeyMessage(uint32_t lID);

  private:
    friend class TvxSystemWideHotKey;
    explicit TvxSystemWideHotKeyNotifyWindow(uint32_t lSerial) : FSerial(lSerial) {}
    const uint32_t FSerial;
    std::vector<TvxSystemWideHotKey*> FHotKeys;
};

// One shortcut registered with the display while enabled and set: its presses anywhere raise OnHotKeyPressed
// on the main thread. A combination another program holds stays unregistered, without an error. Made and
// freed on the main thread.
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
    // The identifier the hot key is registered under: each hot key made takes the next one of the process.
    uint32_t GetID() const { return FID; }
    // The receiver of the presses while hot keys exist, null when none does.
    static TvxSystemWideHotKeyNotifyWindow* GetNotifyWindow();

    TNotifyEvent OnHotKeyPressed;

  private:
    void Register();
    void Unregister();

    THotKeyShortCut FHotKey = 0;
    bool FEnabled = true;
    int FRegistration = 0;
    uint32_t FID = 0;
};
