/*
 * Turns stored settings into what the dialog's controls show, and some control values back into
 * settings. Most functions here are pure mappings from argument to result. The sound list is the
 * exception: it keeps its entries and the previous index between calls, and both ways of selecting
 * a file may replace its custom entry and so shift the index of the last entry.
 */
#include "client/model/HX.SettingsDialog.h"

#include <algorithm>

// The order differs from TSettingsTabKind, where Sharing comes before Video, so a page must be
// found by its Kind and not by using the kind as an index.
const std::array<TSettingsPage, 9> cSettingsPages = {{
    {stkGeneral, u"General", u"General", u"General settings"},
    {stkAudio, u"Audio", u"Audio", u"General audio settings"},
    {stkAudioAdvanced, u"AudioAdvanced", u"Audio Advanced", u"Advanced audio settings"},
    {stkVideo, u"Video", u"Video", u"General video settings"},
    {stkVideoAdvanced, u"VideoAdvanced", u"Video Advanced", u"Advanced video settings"},
    {stkSharing, u"Sharing", u"Sharing", u"Sharing settings"},
    {stkHotkeys, u"HotKeys", u"Hotkeys", u"Hotkey settings"},
    {stkNotify, u"Notify", u"Notification", u"Notification settings"},
    {stkConnection, u"Connection", u"Connection", u"Connection settings"},
}};

TSettingsOpening SettingsOpening(int32_t lKind) {
    switch (lKind) {
    case 1:
        return {stkConnection, true, false};
    case 2:
        return {stkSharing, false, true};
    default:
        return {stkGeneral, false, true};
    }
}

TBoundControlState BoundControlState(bool lReadOnly, int32_t lShowVisible) {
    if (!lReadOnly) return {false, true, true};
    if (lShowVisible == 0) return {true, false, false};
    if (lShowVisible == 1) return {true, true, false};
    // SetVisible is false here, so the Visible value carries no instruction; only Enabled applies.
    return {false, true, false};
}

// The result is an index into cShareQualityTags, and each tag maps back to its own index: 20 gives
// 0, 50 gives 1, 100 gives 2.
int32_t ShareQualityIndex(int32_t lStored) {
    if (lStored <= 34) return 0;
    if (lStored <= 74) return 1;
    return 2;
}

TShareFramesSlider ShareFramesSlider(int32_t lStored, int32_t lMaxLiveFrames) {
    // A stored 0 shows as 1. The meeting's maximum is applied afterwards: stored 10 with a maximum
    // of 5 gives position 5 of 5.
    TShareFramesSlider s{std::clamp(lStored, 1, cShareFramesMaximum), cShareFramesMaximum};
    if (lMaxLiveFrames != 0) {
        s.Maximum = lMaxLiveFrames;
        s.Position = std::min(s.Position, lMaxLiveFrames);
    }
    return s;
}

String ShareFramesLabel(int32_t lPosition, const String& lOff) {
    return u"[" + (lPosition != 0 ? IntToStr(lPosition) : lOff) + u"]";
}

int32_t ShareFramesRate(int32_t lPosition) {
    return lPosition <= 0 ? 4 : lPosition;
}

int32_t VolumeSliderValue(int32_t lVolume) {
    return lVolume < 0 ? cMaxDeviceVolume : lVolume;
}

TProxyControls ProxyControls(bool lAutoProxy, int32_t lProxyType) {
    TProxyControls c{};
    // Automatic detection outranks the stored type. The kind is worked out separately, so type 2
    // still ticks Socks4 while detection is on.
    c.Choice = lAutoProxy ? TProxyChoice::Automatic : lProxyType == 0 ? TProxyChoice::None : TProxyChoice::Manual;
    c.Kind = lProxyType == 2   ? TManualProxyKind::Socks4
             : lProxyType == 3 ? TManualProxyKind::Socks5
                               : TManualProxyKind::Http;
    return c;
}

int32_t ProxyTypeOf(const TProxyControls& lControls) {
    if (lControls.Choice == TProxyChoice::None) return 0;
    // Relies on the order of TManualProxyKind: Http, Socks4 and Socks5 are 0, 1 and 2 and are
    // stored as 1, 2 and 3.
    return int32_t(lControls.Kind) + 1;
}

int32_t ProxyPortOf(const String& lText) {
    const String text = Trim(lText);
    // Five digits at most keep the sum below at 99999 or less, so it can't overflow; the range
    // check at the end then turns 65536 into the default.
    if (text.empty() || text.size() > 5) return cDefaultProxyPort;
    int32_t port = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') return cDefaultProxyPort;
        port = port * 10 + (c - u'0');
    }
    return port >= 1 && port <= 65535 ? port : cDefaultProxyPort;
}

// Dots and slashes are dropped, so a device name can't add a folder or a second extension:
// "../../etc/x_y" gives "etcx_y.xvf".
String VideoFormatExportName(const String& lDeviceName) {
    String name;
    for (char16_t c : lDeviceName)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u' ' || c == u'_')
            name += c;
    return name + u".xvf";
}

// ---------------------------------------------------------------- sound lists

TNotifySoundList::TNotifySoundList(std::vector<String> lBuiltIn, const String& lProgramFolder, const String& lOther,
                                   TExists lExists)
    : FBuiltIn(lBuiltIn.size()), FProgramFolder(lProgramFolder), FExists(std::move(lExists)),
      FItems(std::move(lBuiltIn)) {
    // "Other..." must stay last, as GetOtherIndex relies on it. With four built-in entries it
    // starts at 4 and moves to 5 once a custom entry takes position 4.
    FItems.push_back(lOther);
}

// The entry whose file is lPath (a built-in entry's file lies in the program folder).
int32_t TNotifySoundList::IndexOfFile(const String& lPath) const {
    // The bound leaves out "Other...", which stands for no file. SameText ignores case.
    for (size_t i = 0; i + 1 < FItems.size(); ++i)
        if (SameText(FileOf(int32_t(i)), lPath)) return int32_t(i);
    return -1;
}

void TNotifySoundList::RemoveCustomEntry() {
    if (HasCustomEntry()) FItems.erase(FItems.begin() + GetCustomPosition());
}

int32_t TNotifySoundList::InsertCustomEntry(const String& lPath) {
    // Removing first keeps the list at one custom entry, and the insert position is the same
    // before and after.
    RemoveCustomEntry();
    FItems.insert(FItems.begin() + GetCustomPosition(), lPath);
    return GetCustomPosition();
}

int32_t TNotifySoundList::IndexOfStoredFile(const String& lFile) {
    int32_t index = 0;
    if (!lFile.empty() && FExists(lFile)) {
        index = -1;
        for (size_t i = 0; i < FBuiltIn; ++i)
            if (lFile == FProgramFolder + FItems[i]) index = int32_t(i);
        if (index < 0) index = IndexOfFile(lFile) >= 0 ? FPrevIndex : InsertCustomEntry(lFile);
    }
    FPrevIndex = index;
    return index;
}

int32_t TNotifySoundList::SetChosenFile(const String& lFile) {
    String path = lFile;
    if (!path.empty() && path.find(u'/') == String::npos) path = FProgramFolder + path;
    int32_t index;
    // Existence is checked before the list is searched, so a path differing only in case from a
    // listed one gives 0 when the file system tells case apart.
    if (path.empty() || !FExists(path))
        index = 0;
    else if (const int32_t listed = IndexOfFile(path); listed >= 0)
        index = listed;
    else
        index = InsertCustomEntry(path);
    FPrevIndex = index;
    return index;
}

String TNotifySoundList::FileOf(int32_t lIndex) const {
    // An index out of range, that of "Other..." included, falls back to the first entry.
    if (lIndex < 0 || lIndex >= GetOtherIndex()) lIndex = 0;
    if (size_t(lIndex) >= FBuiltIn) return FItems[size_t(lIndex)];
    return FProgramFolder + FItems[size_t(lIndex)];
}
