// The platform object on the control layer's desktop helpers (Qt) and the X server's input state.
#include "controls/FMX.vxPlatform.Linux.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "controls/vxCommonFullScreenWindowService.h"
#include "platform/screen/Desktop.h"
#include "platform/screen/Input.h"

namespace {

// The folder sits in a function-local static, so it can be set before the platform object exists
// and it outlives FreeVxPlatform.
String& ResourceFolderSetting() {
    static String folder;
    return folder;
}

// Takes the larger left and top and the smaller right and bottom. Bounds 0,0,1920,1080 and a work
// area 0,0,3840,1040 give 0,0,1920,1040. Rectangles that don't meet come out as a plain TRect{}
// and not with edges the wrong way round.
TRect Intersection(const TRect& a, const TRect& b) {
    const TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                  std::min(a.Bottom, b.Bottom)};
    return r.IsEmpty() ? TRect{} : r;
}

// The window manager publishes one work area for the whole desktop; each monitor's is its part of it,
// as the system gives it per monitor elsewhere. Without one, the toolkit's answer stands.
TvxMonitorArray MonitorsFromDisplays() {
    TvxMonitorArray out;
    TRect desktopWork;
    const bool haveWork = GetXWorkArea(desktopWork);
    for (int i = 0; i < Screen->GetDisplayCount(); ++i) {
        const TDisplay d = Screen->GetDisplay(i);
        TRect work = haveWork ? Intersection(d.BoundsRect, desktopWork) : d.WorkareaRect;
        // A display wholly outside the published work area would be left with no room at all, so
        // it falls back to the toolkit's own rectangle.
        if (work.IsEmpty()) work = d.WorkareaRect;
        // The monitor number is the list's size before the push, so it equals the position in the
        // list.
        out.push_back(std::make_shared<TvxMonitor>(d.BoundsRect, work, int32_t(out.size()), d.Primary));
    }
    return out;
}

} // namespace

TvxPlatformLinux::TvxPlatformLinux() {
    const int ppi = FmxDesktop::ScreenPixelsPerInch();
    FPixelsPerInch = ppi == 0 ? 96 : ppi;
}

void TvxPlatformLinux::SetResourceFolder(const String& lFolder) {
    ResourceFolderSetting() = lFolder;
}

String TvxPlatformLinux::GetResourceFolder() {
    const String& f = ResourceFolderSetting();
    // File names are appended directly to the folder, so a folder that was set must end with its
    // own separator, as the default does.
    return f.empty() ? ExtractFilePath(ParamStr(0)) + u"resources/" : f;
}

void TvxPlatformLinux::SetCursor(TCursor c) {
    // Replaced before it is stored, so GetCursor answers crArrow after a request for crDefault.
    if (c == crDefault) c = crArrow;
    if (c == crNone) return; // "no cursor" keeps the one shown
    if (c >= crSizeAll && c <= crArrow) {
        FCursor = c;
        FmxDesktop::SetStandardCursor(c);
        return;
    }
    // Numbers from CreateCursor start at 1. For an unknown number, or one whose picture failed to
    // load, FindCursorInfo gives null and both FCursor and the shown cursor stay as they were.
    if (c > 0)
        if (auto* info = dynamic_cast<TvxCursorInfoImage*>(FindCursorInfo(c))) {
            FCursor = c;
            FmxDesktop::SetImageCursor(info->GetImage(), info->GetHotSpot());
        }
}

uint32_t TvxPlatformLinux::GetTickCount() {
    using namespace std::chrono;
    // The steady clock ignores changes to the system time. Only the low 32 bits of the
    // milliseconds are kept, so the value wraps about every 49.7 days; compare two values by
    // unsigned subtraction, which stays right across one wrap.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TvxPlatformLinux::GetMouseInfo(TvxMouseInfo& lInfo) {
    // Reset first, so a failed query leaves Visible false and no state from the caller's earlier
    // use.
    lInfo = {};
    TXPointerState st;
    if (!QueryXPointer(st)) return;
    lInfo.ScreenPos = TPoint{st.X, st.Y};
    lInfo.Visible = true; // X has no hidden system cursor of its own
    if (st.Left) lInfo.PressedButtons.Include(mbsLeft);
    if (st.Middle) lInfo.PressedButtons.Include(mbsMiddle);
    if (st.Right) lInfo.PressedButtons.Include(mbsRight);
}

void TvxPlatformLinux::SetMousePos(float lX, float lY) {
    FmxDesktop::SetCursorPos(int(std::lround(lX)), int(std::lround(lY)));
}

void TvxPlatformLinux::EnableWindowButton(TCommonCustomForm* lForm, TBorderIcon lButton, bool lEnable) {
    // A call made before the form has a window is dropped, not remembered for later.
    if (!lForm || !lForm->GetHandle() || lButton == biHelp) return;
    TBorderIcons icons = lForm->GetBorderIcons();
    if (lEnable)
        icons.Include(lButton);
    else
        icons.Exclude(lButton);
    lForm->SetBorderIcons(icons);
}

String TvxPlatformLinux::ShortCutToText(TShortCut ShortCut) {
    if (!FMenuService) return {};
    String text = FMenuService->ShortCutToText(ShortCut);
    const uint8_t key = uint8_t(ShortCut & 0xFF);
    // The menu service's text must end in one character for the key, which is swapped for the "Num
    // " name. For Ctrl with key 0x65, 0x65 - 0x30 is 0x35, the character 5, giving "Ctrl+Num 5".
    if (key >= vkNumpad0 && key <= vkNumpad9 && !text.empty()) {
        text.pop_back(); // the modifier prefix stays
        text += u"Num " + String(1, char16_t(key - 0x30));
    } else if (key == vkDivide)
        text = u"Num /";
    return text;
}

int32_t TvxPlatformLinux::TextToShortCut(const String& Text) {
    if (!FMenuService) return 0;
    String t = Text;
    if (t.rfind(u"[Ext] ", 0) == 0) t.erase(0, 6);
    // Matches only when exactly one character follows "Num ". "Ctrl+Num 5" becomes "Ctrl+5", which
    // the menu service can parse.
    if (t.size() >= 5 && t.compare(t.size() - 5, 4, u"Num ") == 0) {
        t.erase(t.size() - 5, 4);
        int32_t s = FMenuService->TextToShortCut(t);
        const int32_t key = s & 0xFF;
        // Swaps the high half of the key byte and keeps the modifiers above it: 0x35 becomes 0x05,
        // then 0x65. A key that is not a digit is returned as parsed.
        if (key >= 0x30 && key <= 0x39) s = (s & ~0xF0) | 0x60; // the digit's numeric-pad key
        return s;
    }
    if (t == u"/") {
        // A bare slash is looked up in the X server's keyboard layout; 0xFFFF means that no key
        // gives it and is answered as -1.
        const uint16_t scan = XVirtualKeyScan(u'/');
        return scan == 0xFFFF ? int32_t(-1) : int32_t(scan);
    }
    return FMenuService->TextToShortCut(t);
}

bool TvxPlatformLinux::IsKeyDown(Word Key) {
    return IsXKeyDown(Key);
}

int TvxPlatformLinux::WatchKeys(std::function<void()> lChanged) {
    return WatchXKeys(std::move(lChanged));
}

void TvxPlatformLinux::UnwatchKeys(int lWatch) {
    UnwatchXKeys(lWatch);
}

bool TvxPlatformLinux::IsMinimizedApp() {
    TCommonCustomForm* main = Application->GetMainForm();
    return main && main->GetHandle() && FmxDesktop::IsWindowMinimized(*main);
}

void TvxPlatformLinux::MinimizeApp() {
    TCommonCustomForm* main = Application->GetMainForm();
    if (main && main->GetHandle()) FmxDesktop::MinimizeWindow(*main);
}

void TvxPlatformLinux::RestoreApp() {
    if (!IsMinimizedApp()) return;
    // IsMinimizedApp was true, which proves that the main form and its window exist, so neither is
    // checked again.
    FmxDesktop::RestoreWindow(*Application->GetMainForm());
}

void TvxPlatformLinux::ShowNonActivated(TCommonCustomForm* Form) {
    if (Form) Form->Show();
}

TRect TvxPlatformLinux::DoGetDesktopRect() {
    return Screen->GetDesktopRect();
}

TRect TvxPlatformLinux::DoGetWorkAreaRect() {
    // Asks the displays afresh on each call instead of using the cached monitor list, so the
    // answer does not wait for ResetMonitor.
    for (const auto& m : MonitorsFromDisplays())
        if (m->GetPrimary()) return m->GetWorkAreaRect();
    return Screen->GetWorkAreaRect();
}

void TvxPlatformLinux::EnumMonitors(TvxMonitorArray& lMonitors) {
    lMonitors = MonitorsFromDisplays();
}

std::unique_ptr<TBitmap> TvxPlatformLinux::LoadIcon32() {
    auto icon = std::make_unique<TBitmap>();
    // Another size counts as no icon; Initialize then puts an empty 32 x 32 picture in its place.
    if (!icon->LoadFromFile(GetResourceFolder() + u"MAINICON.png") || icon->GetWidth() != 32 || icon->GetHeight() != 32)
        return nullptr;
    return icon;
}

void TvxPlatformLinux::ApplyFullScreen(TvxFormState& lState) {
    // The form is changed before the event is raised, so a handler that asks the form already sees
    // the new state.
    TFMXFullScreenWindowServiceHook::Current().SetFullScreen(lState.GetForm(), lState.GetFullScreen());
    DoFullScreenChanging(lState);
}

std::unique_ptr<TvxCursorInfo> TvxPlatformLinux::CreateCursorInfo(int32_t lResourceID, const TPointF& lHotSpot) {
    // The number becomes a decimal file name: 101 is read from "101.png".
    return CreateCursorInfo(IntToStr(lResourceID), lHotSpot);
}

std::unique_ptr<TvxCursorInfo> TvxPlatformLinux::CreateCursorInfo(const String& lResourceName,
                                                                  const TPointF& lHotSpot) {
    auto image = std::make_unique<TBitmap>();
    if (!image->LoadFromFile(GetResourceFolder() + lResourceName + u".png")) return nullptr;
    // A picture carries no hot spot of its own, so the one given is used.
    return std::make_unique<TvxCursorInfoImage>(std::move(image), lHotSpot);
}
