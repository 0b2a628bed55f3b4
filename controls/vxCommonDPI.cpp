/*
 * Sets the default font and picks, loads and applies the style. SetStyleFromFile goes through one
 * shared loader, which SetStyleFileLoader can replace; the merged-file route does not use that
 * loader and hands the style manager a newly built style book.
 */
#include "controls/vxCommonDPI.h"

#include <memory>

#include "platform/fmx/FMX.Styles.h"

namespace {
// The version that the original systems report to a program without a manifest entry for newer ones.
constexpr uint32_t cReportedMajor = 6, cReportedMinor = 2;

// Built on first use and returned by reference, so SetStyleFileLoader assigns to the same object
// that SetStyleFromFile calls.
TvxStyleManager::TStyleFileLoader& Loader() {
    static TvxStyleManager::TStyleFileLoader loader = &TStyleManager::SetStyleFromFile;
    return loader;
}
} // namespace

bool IsProcessDpiUnaware() {
    return false;
}

void InstallSystemFontService() {
    auto service = std::make_shared<TvxSystemFontService>();
    TPlatformServices::Current().RemovePlatformService(TPlatformServiceKind::SystemFont);
    // The service is registered as a void pointer, so it is converted to the interface first: that
    // is the type a void pointer must be cast back to.
    TPlatformServices::Current().AddPlatformService(
        TPlatformServiceKind::SystemFont,
        std::static_pointer_cast<void>(std::shared_ptr<IFMXSystemFontService>(service)));
    TFont::SetDefault(service->GetDefaultFontFamilyName(), service->GetDefaultFontSize());
}

String GetSystemFontFace() {
    const auto service = SystemFontService();
    return FmxDesktop::ResolvedFontFamily(service ? service->GetDefaultFontFamilyName() : TFont::DefaultFamily());
}

String TvxStyleManager::GetStyleFileName(uint32_t lMajor, uint32_t lMinor) {
    return lMajor < 6 || lMinor < 2 ? u"QuorvaneStyleWin7.fsf" : u"QuorvaneStyleWin8.fsf";
}

// With 6 and 2 neither test of the rule holds, which gives the Win8 file.
String TvxStyleManager::GetStyleFileName() {
    return GetStyleFileName(cReportedMajor, cReportedMinor);
}

bool TvxStyleManager::SetStyleFromFile(const String& FileName) {
    const auto& loader = Loader();
    return loader && loader(FileName);
}

bool TvxStyleManager::SetStyleFromSystemDefaultMergedFile(const String& FileName) {
    TStyleBook file;
    // Loading comes first, so a file that fails leaves the current style in place.
    if (!file.LoadFromFile(FileName)) return false;
    auto merged = std::make_unique<TStyleBook>();
    merged->Merge(TStyleManager::DefaultStyle());
    merged->Merge(file);
    TStyleManager::SetStyle(std::move(merged));
    return true;
}

void TvxStyleManager::SetStyleFileLoader(TStyleFileLoader lLoader) {
    Loader() = lLoader ? std::move(lLoader) : TStyleFileLoader(&TStyleManager::SetStyleFromFile);
}

void RegisterGdiPlusEditTextControls(const std::vector<TFmxObject*>&) {}
void RegisterGdiPlusOpaqueTextForm(TCommonCustomForm*) {}
