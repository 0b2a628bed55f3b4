// The program's icon in the desktop's status area: a tool tip, balloon notices, icon animation over a list of
// frames, the mouse events of the icon and a pop-up menu taken over from one of the program's menus, opened at
// the pointer inside the work area. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "controls/FMX.vxIcon.h"
#include "platform/fmx/FMX.Controls.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/rtl/Threads.h"

class TPlatformTrayIcon;

class EOutOfResources : public Exception {
  public:
    using Exception::Exception;
};

enum TBalloonFlags : uint8_t { bfNone, bfInfo, bfWarning, bfError };

struct TvxTrayIconAnimateEventArgs {
    bool Reset = false;
    bool Handled = false;
};
using TvxTrayIconAnimateEvent = TDelegate<void(TObject* Sender, TvxTrayIconAnimateEventArgs& Args)>;

// The menu a tray icon shows: the items of another menu moved into it.
class TvxTrayIconPopupMenu : public TPopupMenu {
  public:
    using TPopupMenu::TPopupMenu;
};

class TvxTrayIcon : public TComponent {
  public:
    // The tool tip's and the balloon's limits, as the desktop's notification record holds them.
    static constexpr size_t cMaxHint = 127;
    static constexpr size_t cMaxBalloonHint = 255;
    static constexpr size_t cMaxBalloonTitle = 63;

    explicit TvxTrayIcon(TComponent* AOwner = nullptr);
    ~TvxTrayIcon() override;

    bool GetVisible() const { return FVisible; }
    void SetVisible(bool Value);
    const TvxIcon& GetIcon() const { return *FIcon; }
    void SetIcon(const TvxIcon& Value);
    // The animation frames (not owned); null: none.
    void SetIcons(const std::vector<TvxIcon*>* Value);
    int32_t GetIconIndex() const { return FIconIndex; }
    void SetIconIndex(int32_t Value);
    // The icon shown now.
    const TvxIcon& GetCurrentIcon() const { return *FCurrentIcon; }
    bool GetAnimate() const { return FAnimate; }
    void SetAnimate(bool Value);
    uint32_t GetAnimateInterval() const { return FTimer.GetInterval(); }
    void SetAnimateInterval(uint32_t Value) { FTimer.SetInterval(Value); }
    const String& GetHint() const { return FHint; }
    void SetHint(const String& Value);
    // The tool tip as the desktop shows it.
    String GetTip() const;
    const String& GetBalloonHint() const { return FBalloonHint; }
    void SetBalloonHint(const String& Value);
    const String& GetBalloonTitle() const { return FBalloonTitle; }
    void SetBalloonTitle(const String& Value);
    int GetBalloonTimeout() const { return FBalloonTimeout; }
    void SetBalloonTimeout(int Value) { FBalloonTimeout = Value; }
    TBalloonFlags GetBalloonFlags() const { return FBalloonFlags; }
    void SetBalloonFlags(TBalloonFlags Value) { FBalloonFlags = Value; }
    void ShowBalloonHint();
    void Refresh();
    // Moves every item of lMenu into the icon's own menu.
    void ImportMenuFromTvxPopupMenu(TPopupMenu* lMenu);
    TvxTrayIconPopupMenu* GetPopupMenu() const { return FPopupMenu.get(); }
    // Whether the icon is out of sight, and its place on the screen (empty when not shown).
    bool GetHidden();
    TRect GetIconRect();

    // The icon's mouse buttons, as the desktop reports them (at the pointer's screen position).
    void HandleMouseDown(TMouseButton lButton, int X, int Y);
    void HandleMouseUp(TMouseButton lButton, int X, int Y);
    void HandleDoubleClick();
    // One step of the animation (the timer's tick).
    void AnimateTick(TObject* Sender);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TvxTrayIconAnimateEvent OnAnimate;

  private:
    void SetDefaultIcon();
    TShiftState KeyShift() const;

    bool FAnimate = false;
    bool FIsClicked = false;
    std::unique_ptr<TvxIcon> FCurrentIcon = std::make_unique<TvxIcon>();
    std::unique_ptr<TvxIcon> FIcon = std::make_unique<TvxIcon>();
    const std::vector<TvxIcon*>* FIconList = nullptr;
    std::unique_ptr<TvxTrayIconPopupMenu> FPopupMenu;
    TTimer FTimer;
    String FHint;
    int32_t FIconIndex = 0;
    bool FVisible = false;
    TvxTrayIconAnimateEventArgs FAnimEventArgs;
    bool FHidden = false;
    TRect FIconRect;
    String FBalloonHint, FBalloonTitle;
    int FBalloonTimeout = 3000;
    TBalloonFlags FBalloonFlags = bfNone;
    std::unique_ptr<TPlatformTrayIcon> FTray;
};
