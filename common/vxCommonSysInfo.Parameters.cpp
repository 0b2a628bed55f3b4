// The desktop appearance parameters: the values found at creation are put back by Restore and at the end.
// Linux desktops keep wallpaper and effects in their own stored settings, which a change here would
// outlive a crash; so this desktop reports that it offers none, and every change is a no-op.
#include "common/vxCommonSysInfo.h"

namespace {

// Reads and changes desktop effects through an IvxDesktopAppearance and puts back what it found.
// TvxSystemParameters records the values when it is built, its setters pass changes on, and both
// Restore and the destructor write the recorded values again. SystemParameters uses this
// do-nothing desktop, whose getters return fixed values; CreateWithDesktop accepts another one.
class TNoDesktopAppearance : public IvxDesktopAppearance {
  public:
    bool Supported() override { return false; }
    String GetWallpaper() override { return {}; }
    void SetWallpaperEnabled(bool) override {}
    bool GetDropShadow() override { return false; }
    void SetDropShadow(bool) override {}
    bool GetUIEffects() override { return false; }
    void SetUIEffects(bool) override {}
    bool GetWindowAnimation() override { return false; }
    void SetWindowAnimation(bool) override {}
    String GetCurrentThemeFile() override { return {}; }
};

} // namespace

// The section name must be the whole trimmed line, in any case; "[SlideShow]" inside a value does
// not count. A CRLF pair only yields an extra empty line.
bool ThemeFileIsSlideShow(const String& lFileName) {
    if (lFileName.empty() || !FileExists(lFileName)) return false;
    const String text = ReadTextFile(lFileName);
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of(u"\r\n", pos);
        if (end == String::npos) end = text.size();
        if (SameText(Trim(text.substr(pos, end - pos)), u"[SlideShow]")) return true;
        pos = end + 1;
    }
    return false;
}

TvxSystemParameters::TvxSystemParameters() {
    throw EInvalidOperation(
        u"Don't create an instance of TvxSystemParameters yourself. Use the SystemParameters function instead.");
}

// The TPrivate argument lets make_unique call this constructor while outside code is steered to
// SystemParameters or CreateWithDesktop. A null desktop is replaced, so FDesktop is never null
// here.
TvxSystemParameters::TvxSystemParameters(TPrivate, std::unique_ptr<IvxDesktopAppearance> lDesktop)
    : FDesktop(lDesktop ? std::move(lDesktop) : std::make_unique<TNoDesktopAppearance>()) {
    FDesktopWallpaper = FDesktop->GetWallpaper().substr(0, 260);
    const String theme = FDesktop->GetCurrentThemeFile();
    // A theme is remembered only if it is a slide show; otherwise FDesktopTheme stays empty.
    if (ThemeFileIsSlideShow(theme)) FDesktopTheme = theme;
    // These four readings are what Restore returns to, so they must come before any change.
    FEnableDesktopWallpaper = GetEnableDesktopWallpaper();
    FDropShadow = GetDropShadow();
    FUIEffects = GetUIEffects();
    FWindowAnimation = GetWindowAnimation();
}

TvxSystemParameters::~TvxSystemParameters() {
    Guarded(this, u"Destroy", [&] { Restore(); });
}

std::unique_ptr<TvxSystemParameters>
TvxSystemParameters::CreateWithDesktop(std::unique_ptr<IvxDesktopAppearance> lDesktop) {
    return std::make_unique<TvxSystemParameters>(TPrivate{}, std::move(lDesktop));
}

bool TvxSystemParameters::Supported() const {
    return FDesktop->Supported();
}

// There is no separate switch: a wallpaper counts as enabled when its path is not empty.
bool TvxSystemParameters::GetEnableDesktopWallpaper() const {
    return !FDesktop->GetWallpaper().empty();
}

void TvxSystemParameters::SetEnableDesktopWallpaper(bool lValue) {
    if (lValue != GetEnableDesktopWallpaper()) FDesktop->SetWallpaperEnabled(lValue);
}

bool TvxSystemParameters::GetDropShadow() const {
    return FDesktop->GetDropShadow();
}

void TvxSystemParameters::SetDropShadow(bool lValue) {
    if (lValue != GetDropShadow()) FDesktop->SetDropShadow(lValue);
}

bool TvxSystemParameters::GetUIEffects() const {
    return FDesktop->GetUIEffects();
}

void TvxSystemParameters::SetUIEffects(bool lValue) {
    if (lValue != GetUIEffects()) FDesktop->SetUIEffects(lValue);
}

bool TvxSystemParameters::GetWindowAnimation() const {
    return FDesktop->GetWindowAnimation();
}

// Passes each call on without comparing, unlike the other setters, so Restore always reaches the
// desktop here.
void TvxSystemParameters::SetWindowAnimation(bool lValue) {
    FDesktop->SetWindowAnimation(lValue);
}

// May be called repeatedly; the recorded values are kept.
void TvxSystemParameters::Restore() {
    SetEnableDesktopWallpaper(FEnableDesktopWallpaper);
    SetUIEffects(FUIEffects);
    SetDropShadow(FDropShadow);
    SetWindowAnimation(FWindowAnimation);
}

// Built on first call and destroyed at program end, which runs Restore once more.
TvxSystemParameters& SystemParameters() {
    static TvxSystemParameters cParameters(TvxSystemParameters::TPrivate{}, nullptr);
    return cParameters;
}
