// The platform object: the program's one place for monitors and work areas, full screen, mouse cursors
// (it is the cursor service of the control layer), mouse and key state, shortcut texts and the main
// window's minimising; and TvxScreen, the display rules that pop-ups are placed by.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/vxClasses.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Platform.Services.h"

enum TMouseButtonsItem : uint8_t { mbsLeft, mbsRight, mbsMiddle };
using TMouseButtons = TSet<TMouseButtonsItem>;

struct TvxMouseInfo {
    TPoint ScreenPos;
    bool Visible = false;
    TMouseButtons PressedButtons;
};

using TvxFullScreenChangingEvent = TDelegate<void(TCommonCustomForm* lForm, bool lFullScreen)>;

class TvxMonitor : public TObject {
  public:
    TvxMonitor(const TRect& lBoundsRect, const TRect& lWorkAreaRect, int32_t lMonitorNum, bool lPrimary)
        : FBoundsRect(lBoundsRect), FWorkAreaRect(lWorkAreaRect), FMonitorNum(lMonitorNum), FPrimary(lPrimary) {}
    const TRect& GetBoundsRect() const { return FBoundsRect; }
    const TRect& GetWorkAreaRect() const { return FWorkAreaRect; }
    bool GetPrimary() const { return FPrimary; }
    int32_t GetMonitorNum() const { return FMonitorNum; }

  private:
    TRect FBoundsRect, FWorkAreaRect;
    int32_t FMonitorNum;
    bool FPrimary;
};

using TvxMonitorArray = std::vector<std::shared_ptr<TvxMonitor>>;

class TvxFormState : public TObject {
  public:
    explicit TvxFormState(TCommonCustomForm* lForm) : FForm(lForm) {}
    TCommonCustomForm* GetForm() const { return FForm; }
    bool GetFullScreen() const { return FFullScreen; }
    virtual void SaveState();
    virtual void RestoreState();

  private:
    friend class TvxPlatform;
    TCommonCustomForm* FForm;
    bool FFullScreen = false;
    TFormBorderStyle FBorderStyle = TFormBorderStyle::Sizeable;
};

// A custom cursor as the platform made it.
class TvxCursorInfo : public TObject {};

// Keeps a state for each form it set full screen, until the form is freed.
class TvxPlatform : public TNonRefCountedObject, public IFMXCursorService, private IFreeNotification {
  public:
    ~TvxPlatform() override;

    // The cursor service.
    void SetCursor(TCursor ACursor) override = 0;
    TCursor GetCursor() override = 0;

    TRect GetDesktopRect() { return DoGetDesktopRect(); }
    TRect GetWorkAreaRect() { return DoGetWorkAreaRect(); }
    int GetPixelsPerInch() { return DoGetPixelsPerInch(); }
    TBitmap& GetIcon32() { return *FIcon32; }

    int GetMonitorCount();
    TvxMonitorArray GetMonitorArray();
    TvxMonitor* GetPrimaryMonitor();
    // The first monitor holding the point (right and bottom edges excluded); null when none does.
    TvxMonitor* GetMonitor(const TPoint& lP);
    TvxMonitor* GetMonitor(int lX, int lY) { return GetMonitor(TPoint{lX, lY}); }
    // The monitor holding most of the form; the primary one for a form off every monitor or none.
    TvxMonitor* GetMonitor(const TCommonCustomForm* lForm);
    // Raises EListError for an index outside the list.
    TvxMonitor* GetMonitorByIndex(int lIndex);
    // The next query enumerates the monitors again.
    void ResetMonitor() { FMonitorsRetrieved = false; }

    void SetFullScreen(TCommonCustomForm* Form, bool FullScreen);
    virtual bool IsFullScreen(const TCommonCustomForm* Form);
    TvxFullScreenChangingEvent OnFullScreenChanging;

    // Registers a cursor of the program's resources; answers its number (1, 2, …).
    TCursor CreateCursor(int32_t lResourceID) { return CreateCursor(lResourceID, TPointF{}); }
    TCursor CreateCursor(int32_t lResourceID, const TPointF& lHotSpot);
    TCursor CreateCursor(const String& lResourceName) { return CreateCursor(lResourceName, TPointF{}); }
    TCursor CreateCursor(const String& lResourceName, const TPointF& lHotSpot);

    static TCommonCustomForm* GetParentForm(TFmxObject* lObj);

    virtual uint32_t GetTickCount() = 0;
    virtual void GetMouseInfo(TvxMouseInfo& lInfo) = 0;
    virtual void SetMousePos(float lX, float lY) = 0;
    void SetMousePos(const TPointF& lPos) { SetMousePos(lPos.X, lPos.Y); }
    void SetMousePos(int lX, int lY) { SetMousePos(float(lX), float(lY)); }
    void SetMousePos(const TPoint& lPos) { SetMousePos(float(lPos.X), float(lPos.Y)); }
    virtual void EnableWindowButton(TCommonCustomForm* lForm, TBorderIcon lButton, bool lEnable) = 0;
    virtual Word NormalizeKey(Word Key, char16_t KeyChar, TShiftState Shift) = 0;
    virtual int32_t WindowsToNativeVirtualKey(Word Key) = 0;
    virtual String ShortCutToText(TShortCut ShortCut) = 0;
    virtual int32_t TextToShortCut(const String& Text) = 0;
    virtual bool IsKeyDown(Word Key) = 0;
    // lChanged runs on a thread of the platform's after any key went down or up on the desktop; from then on
    // IsKeyDown answers from those changes. 0 where the platform cannot tell (ask IsKeyDown as often as needed).
    virtual int WatchKeys(std::function<void()> lChanged) { return 0; }
    // No lChanged of the watch runs once this returns.
    virtual void UnwatchKeys(int lWatch) {}
    virtual bool IsMinimizedApp() = 0;
    virtual void MinimizeApp() = 0;
    virtual void RestoreApp() = 0;
    virtual void EnableFullScreenMode(TCommonCustomForm* Form) = 0;
    virtual bool CheckFullScreenState(TCommonCustomForm* Form) = 0;
    virtual void ShowNonActivated(TCommonCustomForm* Form) = 0;

  protected:
    TvxPlatform();
    // Finishes construction with the virtual parts (the icon); the accessor calls it.
    virtual void Initialize();
    virtual TRect DoGetDesktopRect() = 0;
    virtual TRect DoGetWorkAreaRect() = 0;
    virtual void EnumMonitors(TvxMonitorArray& lMonitors) = 0;
    virtual int DoGetPixelsPerInch() = 0;
    // Null when the program has no icon of that size.
    virtual std::unique_ptr<TBitmap> LoadIcon32() = 0;
    virtual std::unique_ptr<TvxFormState> CreateFormState(TCommonCustomForm* lForm);
    virtual void ApplyFullScreen(TvxFormState& lState) = 0;
    virtual std::unique_ptr<TvxCursorInfo> CreateCursorInfo(int32_t lResourceID, const TPointF& lHotSpot) = 0;
    virtual std::unique_ptr<TvxCursorInfo> CreateCursorInfo(const String& lResourceName, const TPointF& lHotSpot) = 0;
    TvxCursorInfo* FindCursorInfo(TCursor ACursor) const;
    void DoFullScreenChanging(TvxFormState& lState);
    std::shared_ptr<IFMXMenuService> FMenuService;

  private:
    friend TvxPlatform& vxPlatform();
    void UpdateMonitors();
    TCursor TakeCursorNumber(std::unique_ptr<TvxCursorInfo> lInfo);
    // A freed form's state goes with it, so that a new form at its address starts without one.
    void FreeNotification(TObject* AObject) override;

    TvxMonitorArray FMonitors;
    bool FMonitorsRetrieved = false;
    std::unique_ptr<TBitmap> FIcon32;
    std::unique_ptr<std::map<TCommonCustomForm*, std::unique_ptr<TvxFormState>>> FFormStates;
    std::map<TCursor, std::unique_ptr<TvxCursorInfo>> FCursors;
    int32_t FNextCursorID = 0;
    std::shared_ptr<IFMXCursorService> FOldCursorService;
};

// The one platform object, made on the first call; it replaces the layer's cursor service meanwhile.
TvxPlatform& vxPlatform();
// Frees it and puts the layer's cursor service back (the end of the program, and tests).
void FreeVxPlatform();

// The display rules of pop-ups: the display of a point is the one whose work area holds it, else the
// one with the nearest work area.
class TvxScreen : public TObject {
  public:
    bool MultiDisplaySupported();
    int GetDisplayCount();
    // Raises EListError for an index outside the displays.
    TDisplay GetDisplay(int Index);
    TDisplay DisplayFromPoint(const TPoint& Point);
    TDisplay DisplayFromPoint(const TPointF& Point);
    TDisplay DisplayFromRect(const TRect& Rect) { return DisplayFromPoint(TPoint{Rect.Left, Rect.Top}); }
    TDisplay DisplayFromRect(const TRectF& Rect);
    // Raises EArgumentNilException for a nil form.
    TDisplay DisplayFromForm(const TCommonCustomForm* Form);
    TDisplay DisplayFromForm(const TCommonCustomForm* Form, const TPointF& Point);
    TDisplay DisplayFromForm(const TCommonCustomForm* Form, const TPoint& Point) {
        return DisplayFromForm(Form, TPointF(float(Point.X), float(Point.Y)));
    }

  private:
    TRect GetDesktopRect();
    TRect GetWorkAreaRect();
    std::shared_ptr<IFMXMultiDisplayService> FMultiDisplayService;
    bool FLookedUp = false;
};

TvxScreen& vxScreen();
