/*
 * Keeps two application slots in memory as captions and paths and mirrors them in the client
 * settings. The constructor fills the slots from the settings; registering or unregistering
 * changes the slot first and then copies that slot back. Lookups read only the memory copy and
 * fetch icons on request, so the settings are not consulted again until InitByCCSettings runs.
 */
#include "client/logic/HX.PreferredApplication.h"

#include "client/logic/HX.InstalledApplication.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxLog.h"

namespace {

std::unique_ptr<TPreferredApplications> gPreferred; // main thread

// The settings of slot 0 and slot 1.
TvxXMLString& PathSetting(TXMLHXSettings& s, int32_t lIndex) {
    return lIndex == 0 ? s.GetPrimaryPreferredApplicationPath() : s.GetSecondaryPreferredApplicationPath();
}
TvxXMLString& CaptionSetting(TXMLHXSettings& s, int32_t lIndex) {
    return lIndex == 0 ? s.GetPrimaryPreferredApplicationCaption() : s.GetSecondaryPreferredApplicationCaption();
}

bool IsSlot(int32_t lIndex) {
    return lIndex >= 0 && lIndex < TPreferredApplications::cSlots;
}

} // namespace

TPreferredApplications::TPreferredApplications() {
    InitByCCSettings();
}

void TPreferredApplications::InitByCCSettings() {
    Guarded(this, u"InitByCCSettings", [&] {
        // Cleared before the settings are checked, so without settings both slots end up empty
        // rather than keeping old entries.
        FApps = {};
        TXMLHXSettings* hx = GetHXSettings();
        if (!hx) return;
        for (int32_t i = 0; i < cSlots; ++i)
            FApps[size_t(i)] = {CaptionSetting(*hx, i).GetValue(), PathSetting(*hx, i).GetValue()};
    });
}

void TPreferredApplications::ReflectToCCSettings(int32_t lIndex) {
    TXMLHXSettings* hx = GetHXSettings();
    if (!hx) return;
    PathSetting(*hx, lIndex).SetValue(FApps[size_t(lIndex)].Path);
    CaptionSetting(*hx, lIndex).SetValue(FApps[size_t(lIndex)].Caption);
}

void TPreferredApplications::RegisterApp(int32_t lIndex, const String& lCaption, const String& lPath) {
    Guarded(this, u"RegisterApp", [&] {
        if (!IsSlot(lIndex)) return;
        FApps[size_t(lIndex)] = {lCaption, lPath};
        ReflectToCCSettings(lIndex);
    });
}

void TPreferredApplications::UnregisterApp(int32_t lIndex) {
    Guarded(this, u"UnregisterApp", [&] {
        if (!IsSlot(lIndex)) return;
        FApps[size_t(lIndex)] = {};
        ReflectToCCSettings(lIndex);
    });
}

bool TPreferredApplications::TryGetRegistered(int32_t lIndex, TPreferredApplication& lApp, TIconTypes lNeededIcons) {
    // Assigning a fresh record also frees bitmaps left in it from an earlier call.
    lApp = TPreferredApplication();
    return Guarded(this, u"TryGetRegistered", false, [&] {
        // The path decides whether a slot is taken; a caption alone counts as empty.
        if (!IsSlot(lIndex) || FApps[size_t(lIndex)].Path.empty()) return false;
        const TSlot& s = FApps[size_t(lIndex)];
        lApp.FCaption = s.Caption;
        lApp.FPath = s.Path;
        if (lNeededIcons.Contains(TPAIconType::Small)) lApp.FSmallIcon = ApplicationIcon(s.Path, TIconType::Small);
        if (lNeededIcons.Contains(TPAIconType::Large)) lApp.FLargeIcon = ApplicationIcon(s.Path, TIconType::Large);
        return true;
    });
}

TPreferredApplications& PreferredApplications() {
    if (!gPreferred) gPreferred = std::make_unique<TPreferredApplications>();
    return *gPreferred;
}

void FreePreferredApplications() {
    // References handed out earlier dangle after this.
    gPreferred.reset();
}
