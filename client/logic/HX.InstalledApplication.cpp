/*
 * Lists the installed applications through stackable getters, finds their icons and turns the
 * drawing programs among them into a live-share condition. The plain getter asks the engine, the
 * caching one copies its source's list, and the filtering one keeps a map from its own indexes to
 * its source's. GetApplications comes first on each getter, because it fills the copy or the map
 * that the lookups by index read. The factory puts the cache beneath the filter, and the condition
 * reads the file names once through that chain when it is made.
 */
#include "client/logic/HX.InstalledApplication.h"

#include "client/logic/HX.DataModule.Conference.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "platform/fmx/FMX.ShellIcons.h"

namespace {
TShellIconSize IconSize(TIconType t) {
    return t == TIconType::Small ? TShellIconSize::Small : TShellIconSize::Large;
}
} // namespace

// A failure while looking for the icon is logged and gives the same null as an empty path or an
// icon that was not found.
std::unique_ptr<TBitmap> ApplicationIcon(const String& lPath, TIconType lIconType) {
    return GuardedRoutine(u"ApplicationIcon", std::unique_ptr<TBitmap>(), [&] {
        if (lPath.empty()) return std::unique_ptr<TBitmap>();
        auto icon = std::make_unique<TBitmap>();
        // The lookup by name runs only when the one by path finds nothing, and both fill the same
        // bitmap.
        if (ShellIconForPath(lPath, IconSize(lIconType), *icon) || ShellIconForName(lPath, IconSize(lIconType), *icon))
            return icon;
        return std::unique_ptr<TBitmap>();
    });
}

// ---------------------------------------------------------------- the engine's list

TvxConference* TInstalledApplications::Engine() const {
    // A given engine wins. Otherwise the data module is asked at each call, so a getter may be
    // made before the module exists and follows a later change of it.
    if (FConference) return FConference;
    const TDataModuleConference* module = DataModuleConference();
    return module ? &module->GetConference() : nullptr;
}

int32_t TInstalledApplications::GetApplications() {
    return Guarded(this, u"GetApplications", 0, [&] {
        TvxConference* e = Engine();
        // Without an engine the list counts as empty, so a loop over the count never reaches the
        // lookups by index.
        return e ? e->GetInstalledApplications() : 0;
    });
}

String TInstalledApplications::GetCaption(int32_t lIndex) {
    return Guarded(this, u"GetCaption", String(), [&] { return Engine()->GetInstalledApplicationCaption(lIndex); });
}

String TInstalledApplications::GetPath(int32_t lIndex) {
    return Guarded(this, u"GetPath", String(), [&] { return Engine()->GetInstalledApplicationPath(lIndex); });
}

String TInstalledApplications::GetLnk(int32_t lIndex) {
    return Guarded(this, u"GetLnk", String(), [&] { return Engine()->GetInstalledApplicationLnk(lIndex); });
}

std::unique_ptr<TBitmap> TInstalledApplications::GetIcon(int32_t lIndex, TIconType lIconType) {
    // GetPath gives an empty string when it fails, and ApplicationIcon turns that into null.
    return ApplicationIcon(GetPath(lIndex), lIconType);
}

// ---------------------------------------------------------------- cached

TCachableInstalledApplications::TCachableInstalledApplications(TInstalledApplicationGetter lSource)
    : FSource(lSource ? std::move(lSource) : std::make_shared<TInstalledApplications>()) {}

int32_t TCachableInstalledApplications::GetApplications() {
    return Guarded(this, u"GetApplications", 0, [&] {
        // The empty list doubles as the mark for "not fetched yet". Once it has entries the source
        // is not asked again, so programs installed later do not appear in this object.
        if (FAppList.empty()) {
            const int32_t count = FSource->GetApplications();
            for (int32_t i = 0; i < count; ++i)
                FAppList.push_back({FSource->GetCaption(i), FSource->GetPath(i), FSource->GetLnk(i)});
        }
        return int32_t(FAppList.size());
    });
}

const TCachableInstalledApplications::TAppInfo* TCachableInstalledApplications::At(int32_t lIndex) const {
    // With three entries, 0 to 2 give a pointer, while -1 and 3 give null. The pointer leads into
    // the vector, so it is used at once and not kept across a GetApplications call that fills the
    // list.
    return lIndex >= 0 && size_t(lIndex) < FAppList.size() ? &FAppList[size_t(lIndex)] : nullptr;
}

String TCachableInstalledApplications::GetCaption(int32_t lIndex) {
    // The lookups read only the copy: until GetApplications has filled it, every index gives an
    // empty string.
    const TAppInfo* a = At(lIndex);
    return a ? a->Caption : String();
}

String TCachableInstalledApplications::GetPath(int32_t lIndex) {
    const TAppInfo* a = At(lIndex);
    return a ? a->Path : String();
}

String TCachableInstalledApplications::GetLnk(int32_t lIndex) {
    const TAppInfo* a = At(lIndex);
    return a ? a->Lnk : String();
}

std::unique_ptr<TBitmap> TCachableInstalledApplications::GetIcon(int32_t lIndex, TIconType lIconType) {
    // Icons are not part of the copy; each call looks the picture up again from the cached path.
    return ApplicationIcon(GetPath(lIndex), lIconType);
}

// ---------------------------------------------------------------- filtered

TFilteredInstalledApplications::TFilteredInstalledApplications(TInstalledApplicationGetter lSource)
    : FSource(lSource ? std::move(lSource) : std::make_shared<TInstalledApplications>()) {}

int32_t TFilteredInstalledApplications::GetApplications() {
    // The map is rebuilt on each call, so indexes from an earlier count may mean other
    // applications afterwards.
    FIndexMap.clear();
    return Guarded(this, u"GetApplications", 0, [&] {
        const int32_t count = FSource->GetApplications();
        for (int32_t i = 0; i < count; ++i) {
            TFilterCondition c;
            c.Path = FSource->GetPath(i);
            c.Name = ExtractFileName(c.Path);
            // The source's index is stored, not the entry: from "editor", "acad.exe", "AcadLT.EXE"
            // the drawing filter keeps {1, 2}, answers 2, and its index 0 then reads the source's
            // entry 1.
            if (Accept(c)) FIndexMap.push_back(i);
        }
        return int32_t(FIndexMap.size());
    });
}

int32_t TFilteredInstalledApplications::Map(int32_t lIndex) const {
    // The -1 stops the lookups before they reach the source; they answer an empty string, -1 or
    // null instead.
    return lIndex >= 0 && size_t(lIndex) < FIndexMap.size() ? FIndexMap[size_t(lIndex)] : -1;
}

String TFilteredInstalledApplications::GetCaption(int32_t lIndex) {
    const int32_t i = Map(lIndex);
    return i < 0 ? String() : FSource->GetCaption(i);
}

String TFilteredInstalledApplications::GetPath(int32_t lIndex) {
    const int32_t i = Map(lIndex);
    return i < 0 ? String() : FSource->GetPath(i);
}

String TFilteredInstalledApplications::GetLnk(int32_t lIndex) {
    const int32_t i = Map(lIndex);
    return i < 0 ? String() : FSource->GetLnk(i);
}

int32_t TFilteredInstalledApplications::GetInstalledIndex(int32_t lIndex) {
    const int32_t i = Map(lIndex);
    // The source translates the index further instead of i being returned directly, so the result
    // is still the engine's index when filters are stacked.
    return i < 0 ? -1 : FSource->GetInstalledIndex(i);
}

std::unique_ptr<TBitmap> TFilteredInstalledApplications::GetIcon(int32_t lIndex, TIconType lIconType) {
    const int32_t i = Map(lIndex);
    return i < 0 ? nullptr : FSource->GetIcon(i, lIconType);
}

bool TInstalledAutoCadApplications::Accept(const TFilterCondition& lCondition) {
    // Only the whole file name counts, in any case: "AcadLT.EXE" passes, while a longer name that
    // merely begins with "acad" does not.
    const String name = AnsiLowerCase(lCondition.Name);
    return name == u"acad.exe" || name == u"acadlt.exe";
}

// ---------------------------------------------------------------- factory and condition

TInstalledApplicationGetter TInstalledApplicationGetterFactory::CreateAllAppGetter(bool lCacheEnabled,
                                                                                   TvxConference* lConference) {
    auto all = std::make_shared<TInstalledApplications>(lConference);
    // The copy keeps the source's order, which is why the caching getter can answer its own index
    // as the engine's.
    if (lCacheEnabled) return std::make_shared<TCachableInstalledApplications>(all);
    return all;
}

TInstalledApplicationGetter
TInstalledApplicationGetterFactory::CreateVirticalSpecificAppGetter(TVerticalMarket lVirtType, bool lCacheEnabled,
                                                                    TvxConference* lConference) {
    switch (lVirtType) {
    case vmNone:
        return CreateAllAppGetter(lCacheEnabled, lConference);
    case vmAECM:
        // With the cache below, a repeated count filters the copied entries again without asking
        // the engine, unless the copy is still empty.
        return std::make_shared<TInstalledAutoCadApplications>(CreateAllAppGetter(lCacheEnabled, lConference));
    }
    // A market value outside the cases above ends here, so callers must be ready for null.
    return nullptr;
}

TAutoCadCondition::TAutoCadCondition(TvxConference* lConference) {
    GuardedRoutine(u"TAutoCadCondition.Create", [&] {
        TInstalledApplicationGetter getter =
            TInstalledApplicationGetterFactory::CreateVirticalSpecificAppGetter(vmAECM, true, lConference);
        // The count has to be taken before any path is read, since it fills both the cache and the
        // filter's map. The getter is dropped afterwards; programs installed later are not added
        // to the targets.
        const int32_t count = getter->GetApplications();
        for (int32_t i = 0; i < count; ++i)
            FTargets.push_back(ExtractFileName(getter->GetPath(i)));
    });
}

bool TAutoCadCondition::IsSatisfied(const TLiveShareAppInfo& AppInfo) {
    for (const String& t : FTargets)
        if (AnsiSameText(t, AppInfo.Name)) return true;
    // With no drawing program found, the target list is empty and no window satisfies the
    // condition.
    return false;
}

std::shared_ptr<ILiveShareApplicationCondition> ActivateAutoCadSupport(TvxConference* lConference) {
    return GuardedRoutine(u"HX.AutoCADSupport.Activate", std::shared_ptr<ILiveShareApplicationCondition>(), [&] {
        auto condition = std::make_shared<TAutoCadCondition>(lConference);
        RegisterProhibitMakingOwnerAppCondition(condition);
        // The caller gets the very object that was registered, which it needs to unregister the
        // condition later.
        return std::shared_ptr<ILiveShareApplicationCondition>(condition);
    });
}
