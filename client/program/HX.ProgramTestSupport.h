// For the conference client's window tests on a display of their own: the xdotool, xwininfo and ImageMagick
// steps they drive the windows and read them with. Each waits at most cWaitMs unless it takes its own time.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "client/views/testing/ProgramSteps.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.Popup.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace hxtest {

constexpr int cWaitMs = 120000; // a sanitised build starts slowly on a loaded machine

// Runs a tool found on the path and answers what it wrote; lStatus, when given, gets its exit status.
inline std::string Tool(const std::string& lName, std::vector<std::string> lArgs, int* lStatus = nullptr,
                        int lTimeoutMs = 30000) {
    lArgs.insert(lArgs.begin(), vxtest::FindProgram(lName));
    std::string output;
    const int status = vxtest::RunCommand(lArgs, &output, lTimeoutMs);
    if (lStatus) *lStatus = status;
    return output;
}

// A picture of a window (the whole screen: "root") in the artefacts folder.
inline void Screenshot(const std::string& lWindow, const std::string& lFile) {
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    Tool("import", {"-window", lWindow, std::string(VX_FMX_ARTEFACTS) + "/" + lFile});
}
inline void Screenshot(const std::string& lFile) {
    Screenshot("root", lFile);
}

// The X window of a form, or of the form a control lies on; empty while it has none.
inline std::string WindowOf(const TFmxObject& lObject) {
    const TCommonCustomForm* form = dynamic_cast<const TCommonCustomForm*>(&lObject);
    if (!form) form = FormOfObject(&lObject);
    return form && form->GetHandle() ? std::to_string(form->GetHandle()->NativeId()) : std::string();
}

// Mapped by the X server and painted by us.
inline bool OnScreen(TCommonCustomForm* lForm) {
    if (!lForm || !lForm->GetVisible() || !lForm->GetHandle() || !lForm->GetUpdateRect().IsEmpty()) return false;
    return Tool("xwininfo", {"-id", std::to_string(lForm->GetHandle()->NativeId())}).find("IsViewable") !=
           std::string::npos;
}

// Mapped, painted and the window the keyboard types into: keys sent before that go to the window below.
inline bool HasKeyboard(TCommonCustomForm* lForm) {
    return OnScreen(lForm) && Tool("xdotool", {"getactivewindow"}) == WindowOf(*lForm) + "\n";
}

// Where the window's client area stands on the screen ("x,y"), while the window is mapped; empty otherwise.
inline std::string ScreenPlace(const TCommonCustomForm& lForm) {
    if (!lForm.GetHandle()) return {};
    const std::string info = Tool("xwininfo", {"-id", std::to_string(lForm.GetHandle()->NativeId())});
    const auto number = [&](const std::string& lLabel) {
        const size_t at = info.find(lLabel);
        return at == std::string::npos ? std::string() : std::to_string(std::atoi(info.c_str() + at + lLabel.size()));
    };
    if (info.find("IsViewable") == std::string::npos) return {};
    return number("Absolute upper-left X:") + "," + number("Absolute upper-left Y:");
}

// Where the window's client area stands on the screen and its size, while the window is mapped; empty otherwise.
inline TRect ScreenRect(const TCommonCustomForm& lForm) {
    if (!lForm.GetHandle()) return {};
    const std::string info = Tool("xwininfo", {"-id", std::to_string(lForm.GetHandle()->NativeId())});
    const auto number = [&](const std::string& lLabel) {
        const size_t at = info.find(lLabel);
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + lLabel.size());
    };
    if (info.find("IsViewable") == std::string::npos) return {};
    const int x = number("Absolute upper-left X:"), y = number("Absolute upper-left Y:");
    return TRect{x, y, x + number("Width:"), y + number("Height:")};
}

// The form at that size, and the X server showing its client area at the form's place and size. A place the
// program sets (a maximised window made normal and moved) takes the form at once and the window manager
// later: a pointer aimed at a control before then is placed by where the window still stands, and the
// click lands beside the control once the window has moved. The window manager may shift the place a
// little (a frame as wide as the screen stays on it); the form follows that.
inline bool ShownAtSize(TCommonCustomForm& lForm, int lWidth, int lHeight) {
    return lForm.GetWidth() == lWidth && lForm.GetHeight() == lHeight &&
           ScreenRect(lForm) ==
               TRect{lForm.GetLeft(), lForm.GetTop(), lForm.GetLeft() + lWidth, lForm.GetTop() + lHeight};
}

// Mapped, painted, and as large on the screen as the form laid itself out: a form that grows (a share frame
// opening its large header) is resized by the X server later than by itself, and a click aimed at its new part
// before then lands on whatever lies below.
inline bool OnScreenAtItsSize(TCommonCustomForm* lForm) {
    if (!OnScreen(lForm)) return false;
    const float scale = lForm->GetHandle()->Scale();
    const TRect r = ScreenRect(*lForm);
    return r.Width() == int(std::lround(lForm->GetWidth() * scale)) &&
           r.Height() == int(std::lround(lForm->GetHeight() * scale));
}

// The pointer over a point of a control (its centre without one), in its window's coordinates.
inline void PointAt(const TControl& lControl, const TPointF* lAt = nullptr) {
    const TRectF r = lControl.GetAbsoluteRect();
    const TPointF p =
        lAt ? TPointF{r.Left + lAt->X, r.Top + lAt->Y} : TPointF{r.Left + r.Width() / 2, r.Top + r.Height() / 2};
    Tool("xdotool", {"mousemove", "--window", WindowOf(lControl), std::to_string(int(p.X)), std::to_string(int(p.Y))});
}

// A click of the mouse at a point of a control (its centre without one).
inline void ClickControl(const TControl& lControl, const TPointF* lAt = nullptr) {
    PointAt(lControl, lAt);
    Tool("xdotool", {"click", "1"});
}

// The same after raising the control's window, for windows that another one may lie over. A pop-up (a menu's
// window) stands above the others already and never takes the focus: a wait for it to become the active
// window would last the tool's whole time.
inline void RaiseAndClick(const TControl& lControl) {
    const TCommonCustomForm* form = FormOfObject(&lControl);
    if (!form || form->GetFormStyle() != TFormStyle::Popup)
        Tool("xdotool", {"windowactivate", "--sync", WindowOf(lControl)});
    ClickControl(lControl);
}

// A menu's path as a user reads it ("Meeting > Change Role > Host").
inline std::string MenuPath(const std::vector<TMenuItem*>& lPath) {
    std::string path;
    for (TMenuItem* item : lPath)
        path += (path.empty() ? "" : " > ") + UTF8Encode(item->GetText());
    return path;
}

// A menu open, mapped and painted.
inline bool MenuShown(TMenuItem& lMenu) {
    if (!lMenu.GetIsOpen()) return false;
    TCommonCustomForm* window = FormOfObject(lMenu.GetSubView());
    if (!window || !window->GetUpdateRect().IsEmpty()) return false;
    return Tool("xwininfo", {"-id", WindowOf(*lMenu.GetSubView())}).find("IsViewable") != std::string::npos;
}

// Clicks along a menu path (title first) in a script, each row once its menu shows.
inline void ClickMenuPath(vxtest::TSteps& lScript, std::vector<TMenuItem*> lPath) {
    lScript.Then(
        "open " + MenuPath({lPath.front()}), [] { return ActiveMenuView() == nullptr; },
        [t = lPath.front()] { ClickControl(*t); });
    for (size_t i = 1; i < lPath.size(); ++i)
        lScript.Then(
            "click " + MenuPath({lPath.begin(), lPath.begin() + long(i) + 1}),
            [menu = lPath[i - 1]] { return MenuShown(*menu); }, [item = lPath[i]] { ClickControl(*item); });
}

// The first form of that class, shown or not.
template <class T> T* FindForm() {
    for (int i = 0; Screen && i < Screen->GetFormCount(); ++i)
        if (auto* f = dynamic_cast<T*>(Screen->GetForm(i))) return f;
    return nullptr;
}

// The first shown form of that class.
template <class T> T* ShownForm() {
    for (int i = 0; Screen && i < Screen->GetFormCount(); ++i)
        if (auto* f = dynamic_cast<T*>(Screen->GetForm(i)); f && f->GetVisible()) return f;
    return nullptr;
}

// The X window of that title, mapped; empty while there is none.
inline std::string XWindow(const std::string& lTitle) {
    const auto ids = vxtest::WindowIds(Tool("xdotool", {"search", "--onlyvisible", "--name", "^" + lTitle + "$"}));
    return ids.empty() ? std::string() : ids.front();
}

// The shared step runner, each step waiting half the test's wait unless told.
struct TSteps : vxtest::TSteps {
    explicit TSteps(int lStepWaitMs = cWaitMs / 2) : vxtest::TSteps(lStepWaitMs) {}
};

// A display with a window manager for the whole test program: the toolkit connects to it once and stays to
// the process's end. Each test program keeps one (a function's static) of the size it needs.
struct TSharedDisplay {
    explicit TSharedDisplay(const std::string& lSize = "1280x800x24") { Ok = X.Start(lSize) && X.StartWindowManager(); }
    vxtest::TempDir Dir;
    vxtest::XDisplay X{Dir};
    bool Ok = false;
};

} // namespace hxtest
