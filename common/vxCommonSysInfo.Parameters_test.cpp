/*
 * Checks TvxSystemParameters against a fake desktop that logs each change it receives. The first
 * test follows which setter calls get through, and in what order, up to the destructor's own
 * restore. The second checks how a slide show theme is recognised and that the shared instance
 * ignores changes.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/vxCommonSysInfo.h"
#include "testing/TestSupport.h"

namespace {

// Lives outside the fake, which only refers to it, so the log can still be read after the
// parameters object has destroyed its desktop.
struct TDesktopState {
    String Wallpaper, Theme;
    bool DropShadow = false, UIEffects = true, Animation = true;
    std::vector<std::string> Calls;
};

class TFakeDesktop : public IvxDesktopAppearance {
  public:
    explicit TFakeDesktop(TDesktopState& lState) : S(lState) {}
    bool Supported() override { return true; }
    String GetWallpaper() override { return S.Wallpaper; }
    void SetWallpaperEnabled(bool v) override {
        S.Calls.push_back(v ? "wallpaper on" : "wallpaper off");
        // An empty path is how GetEnableDesktopWallpaper sees that the wallpaper is off.
        S.Wallpaper = v ? u"/usr/share/backgrounds/default.png" : u"";
    }
    bool GetDropShadow() override { return S.DropShadow; }
    void SetDropShadow(bool v) override {
        S.Calls.push_back(v ? "shadow on" : "shadow off");
        S.DropShadow = v;
    }
    bool GetUIEffects() override { return S.UIEffects; }
    void SetUIEffects(bool v) override {
        S.Calls.push_back(v ? "effects on" : "effects off");
        S.UIEffects = v;
    }
    bool GetWindowAnimation() override { return S.Animation; }
    void SetWindowAnimation(bool v) override {
        S.Calls.push_back(v ? "animation on" : "animation off");
        S.Animation = v;
    }
    String GetCurrentThemeFile() override { return S.Theme; }

  private:
    TDesktopState& S;
};

TEST(SystemParameters, ChangesOnlyWhatDiffersAndRestoresWhatWasFound) {
    EXPECT_THROW(TvxSystemParameters(), EInvalidOperation);
    TDesktopState s;
    {
        auto p = TvxSystemParameters::CreateWithDesktop(std::make_unique<TFakeDesktop>(s));
        EXPECT_FALSE(p->GetEnableDesktopWallpaper());
        p->SetEnableDesktopWallpaper(false); // already without wallpaper
        p->SetDropShadow(false);             // already off
        EXPECT_TRUE(s.Calls.empty());
        p->SetUIEffects(false);
        p->SetWindowAnimation(false);
        p->SetEnableDesktopWallpaper(true);
        EXPECT_EQ(s.Calls, (std::vector<std::string>{"effects off", "animation off", "wallpaper on"}));
        s.Calls.clear();
        p->Restore();
        // The order is that of Restore. The shadow is missing because it never changed from false,
        // so its setter made no call.
        EXPECT_EQ(s.Calls, (std::vector<std::string>{"wallpaper off", "effects on", "animation on"}));
        s.Calls.clear();
    }
    // Everything was already restored, so the comparing setters stay silent; only the animation
    // setter, which does not compare, calls again.
    EXPECT_EQ(s.Calls, (std::vector<std::string>{"animation on"})) << "the end restores too";
    EXPECT_TRUE(s.Wallpaper.empty());
}

TEST(SystemParameters, SlideShowThemeIsFoundByItsSectionLine) {
    vxtest::TempDir dir;
    // Blanks around the section name and its lower case must not prevent the match.
    std::ofstream(dir.File("slides.theme")) << "[Theme]\r\nDisplayName=Mine\r\n  \t[slideshow]  \r\nInterval=60\r\n";
    std::ofstream(dir.File("plain.theme")) << "[Theme]\nDisplayName=[SlideShow] in a value\n";
    struct {
        std::string File;
        bool SlideShow;
    } cases[] = {{"slides.theme", true}, {"plain.theme", false}, {"missing.theme", false}, {"", false}};
    for (const auto& c : cases) {
        TDesktopState s;
        // The empty case leaves Theme empty, as on a desktop that reports no theme file.
        if (!c.File.empty()) s.Theme = UTF8Decode(dir.File(c.File));
        auto p = TvxSystemParameters::CreateWithDesktop(std::make_unique<TFakeDesktop>(s));
        EXPECT_EQ(p->SlideshowWallpaper(), c.SlideShow) << c.File;
    }
    EXPECT_FALSE(SystemParameters().Supported()); // this desktop offers no such settings
    // Accepted without an error, but the value still reads false.
    SystemParameters().SetDropShadow(true);
    EXPECT_FALSE(SystemParameters().GetDropShadow());
}

} // namespace
