// The settings dialog's rules that need no widget: its pages and their texts, how a bound setting shows, the
// share quality and frame-rate controls, the proxy choice, the volume shown, the export file name of a video
// format, and the notification sound lists with their one custom entry.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "platform/rtl/SysUtils.h"

enum TSettingsTabKind : uint8_t {
    stkGeneral,
    stkAudio,
    stkAudioAdvanced,
    stkSharing,
    stkVideo,
    stkVideoAdvanced,
    stkHotkeys,
    stkNotify,
    stkConnection,
    stkNone
};

struct TSettingsPage {
    TSettingsTabKind Kind;
    const char16_t* Name;    // the stem of the page's controls ("General" → TabItemGeneral, ImageGeneral)
    const char16_t* Caption; // of the list entry and the tab
    const char16_t* Header;
};
// In the order of the page list.
extern const std::array<TSettingsPage, 9> cSettingsPages;

// What a way into the dialog shows first: kind 0 the General page with OK, 1 the Connection page with
// "Save and Connect", 2 the Sharing page with OK. Other kinds count as 0.
struct TSettingsOpening {
    TSettingsTabKind Page;
    bool SaveAndConnect;
    bool OK;
};
TSettingsOpening SettingsOpening(int32_t lKind);

// A control bound to a setting: a read-only setting with ShowVisible 0 hides it, 1 shows it disabled, any other
// leaves its visibility; a writable one is enabled.
struct TBoundControlState {
    bool SetVisible; // whether Visible applies
    bool Visible;
    bool Enabled;
};
TBoundControlState BoundControlState(bool lReadOnly, int32_t lShowVisible);

// The screen-quality list: Low (tag 20) up to 34, Balanced (50) from 35 to 74, High (100) from 75.
inline constexpr std::array<int32_t, 3> cShareQualityTags = {20, 50, 100};
int32_t ShareQualityIndex(int32_t lStored);

// The frame-rate slider (1 to 30, or lowered to the meeting's maximum when that is not 0).
struct TShareFramesSlider {
    int32_t Position, Maximum;
};
inline constexpr int32_t cShareFramesMaximum = 30;
TShareFramesSlider ShareFramesSlider(int32_t lStored, int32_t lMaxLiveFrames);
// "[5]", or "[" + lOff + "]" for 0.
String ShareFramesLabel(int32_t lPosition, const String& lOff);
// The live-share rate a position sets: 4 for 0 or below.
int32_t ShareFramesRate(int32_t lPosition);

// The slider of a device volume: a negative reading shows as 65535.
inline constexpr int32_t cMaxDeviceVolume = 65535;
int32_t VolumeSliderValue(int32_t lVolume);

// The proxy radio buttons.
enum class TProxyChoice : uint8_t { None, Automatic, Manual };
enum class TManualProxyKind : uint8_t { Http, Socks4, Socks5 };
struct TProxyControls {
    TProxyChoice Choice;
    TManualProxyKind Kind;
};
TProxyControls ProxyControls(bool lAutoProxy, int32_t lProxyType);
// ProxyType stored for the controls: 0 for "No Proxy", else 1, 2, 3 of the manual kind (kept also while automatic
// detection is chosen).
int32_t ProxyTypeOf(const TProxyControls& lControls);
// The port edit as a port: 80 when it is not a decimal number or lies outside 1 to 65535.
inline constexpr int32_t cDefaultProxyPort = 80;
int32_t ProxyPortOf(const String& lText);

// The file name proposed for exporting a device's video format: only A to Z, a to z, digits, blanks and "_" kept,
// then ".xvf".
String VideoFormatExportName(const String& lDeviceName);

// One notification sound list: built-in entries (wave files of the program folder), at most one custom entry (a
// full path) at a fixed position, and "Other..." last. The previous index is the last entry chosen that was not
// "Other...".
class TNotifySoundList {
  public:
    using TExists = std::function<bool(const String&)>;
    TNotifySoundList(std::vector<String> lBuiltIn, const String& lProgramFolder, const String& lOther, TExists lExists);

    const std::vector<String>& GetItems() const { return FItems; }
    int32_t GetPrevIndex() const { return FPrevIndex; }
    void SetPrevIndex(int32_t v) { FPrevIndex = v; }
    int32_t GetOtherIndex() const { return int32_t(FItems.size()) - 1; }
    int32_t GetCustomPosition() const { return int32_t(FBuiltIn); }
    bool HasCustomEntry() const { return int32_t(FItems.size()) >= GetCustomPosition() + 2; }

    // The index a stored file selects (it also becomes the previous index): 0 for a missing file, a built-in
    // entry's index for the program folder's file of that name, else the custom entry (put in place of any
    // other custom one; a path already listed keeps the previous index).
    int32_t IndexOfStoredFile(const String& lFile);
    // A file the user chose: a name without a folder is in the program folder; an empty name or a missing file
    // gives 0; a listed one its index; else it becomes the custom entry. The result becomes the previous index.
    int32_t SetChosenFile(const String& lFile);
    // The file of an entry: a custom entry is its own path, a built-in one lies in the program folder.
    String FileOf(int32_t lIndex) const;

  private:
    int32_t IndexOfFile(const String& lPath) const;
    void RemoveCustomEntry();
    int32_t InsertCustomEntry(const String& lPath);

    size_t FBuiltIn;
    String FProgramFolder;
    TExists FExists;
    std::vector<String> FItems;
    int32_t FPrevIndex = 0;
};
