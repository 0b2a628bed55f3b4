// The frame a live share shows around its area on the presenter's screen: a coloured border and a header tab
// that say whether the area is shared ("Now Sharing", "Not Shared", "Annotation: ON"), with the annotation
// buttons, the sharing-settings menu (give and stop control, quality, snapshot, save, print) and the close
// button. A desktop frame is only its header, at the top of its monitor; a region frame is the region (its
// header moves it); an application frame follows the shared window. In annotation mode the overlay lies over
// the shared area and the annotation tool bar stands in the frame's own window, beside the area (at the area's
// top left in the full-screen layout), where the user may drag it by its header. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMenus.h"
#include "platform/fmx/FMX.Forms.h"
#include "share/live/vxLiveShareFrame.h"
#include "share/live/vxLiveShareFrameRules.h"

class TFormAnnotationOverlay;
class TFormAnnotationTool;
class TTimer;
class TXKeepAbove;
class TvxAnnotator;

class TFormLiveShareFrame : public TForm, public ILiveShareFrame {
  public:
    enum class TScheme : uint8_t { NotSet, Active, Inactive, Annotate };
    static constexpr float cHeaderHeight = 38, cSmallHeaderHeight = 28, cSmallHeaderWidth = 140;
    static constexpr float cBorderWidth = 3;
    // Between the tool bar and the area, and on its other side.
    static constexpr int32_t cToolMargin = 10;
    // Where the tool bar stands before it was first placed.
    static constexpr int32_t cToolNotPlaced = -10000;
    static constexpr TAlphaColor cActiveColor = 0xFF33CC66, cInactiveColor = 0xFFFC3636, cAnnotateColor = 0xFF329AFF;

    // The frame of the share's kind; an argument error "Don't support this sharetype." for other kinds.
    static std::unique_ptr<ILiveShareFrame> CreateForm(const TLiveShareFrameParams& lParams);
    explicit TFormLiveShareFrame(const TLiveShareFrameParams& lParams);
    ~TFormLiveShareFrame() override;
    TFormLiveShareFrame(const TFormLiveShareFrame&) = delete;
    TFormLiveShareFrame& operator=(const TFormLiveShareFrame&) = delete;

    virtual String GetShareKindName() = 0;

    // ---- ILiveShareFrame
    uint32_t GetWindow() override;
    void Show() override;
    void SetShowActive(bool lActive) override;
    TRect GetRegionBounds() override { return FTargetBounds; }
    void SetControlDN(const String& lControlDN) override;
    bool IsAnnotationMode() override { return FIsAnnotationMode; }
    void SetViewMode() override;
    void SetAnnotateMode() override;
    void SetEditMode() override;
    void SetAnnotationsHidden(bool lHidden) override;
    void CloseFrame() override;
    void NotifyCaptureCompleted() override;
    TPointF GetNotifierScreenPosistion() override;
    // Below the settings button while the large header shows, else below the small header.
    TObject* GetObjectAtNotifierPosistion() override;

    // Whether a border grip holds the mouse: the user resizes the region.
    bool IsResizing() const { return FResizeDirection != 0; }
    TScheme GetScheme() const { return FScheme; }
    // The large header with the buttons shows (else the small one with the state alone).
    bool GetIsLargeSize() const { return FIsLargeSize; }
    const String& GetControlDN() const { return FControlDN; }
    // The tool bar form whose contents stand in LayoutAnnotationTool (its own window is never shown).
    TFormAnnotationTool* GetAnnotationTool() const { return FAnnotationTool.get(); }
    // The room the window layout leaves on either side of the area for the tool bar.
    static TSize ToolRoom();
    TFormAnnotationOverlay* GetAnnotationOverlay() const { return FOverlay.get(); }
    // Refreshes the settings menu's items from the engine, as opening the menu does.
    void UpdateSettingsMenu();

    TvxRectangle* RectangleFrame = nullptr;
    TvxLayout* LayoutHeader = nullptr;
    // The annotation tool bar's place in the frame; it shows in annotation mode.
    TvxLayout* LayoutAnnotationTool = nullptr;
    TvxRectangle* RectangleAnnotationToolBody = nullptr;
    TvxRectangle *RectangleLargeHeader = nullptr, *RectangleSmallHeader = nullptr;
    TvxLabel *LabelSmallNowShared = nullptr, *LabelSmallNotShared = nullptr, *LabelSmallAnnotationOn = nullptr;
    TvxLabel *LabelLargeNowShared = nullptr, *LabelLargeNotShared = nullptr, *LabelLargeAnnotationOn = nullptr;
    TvxSpeedButton *ButtonAnnotationModeOff = nullptr, *ButtonAnnotationModeOn = nullptr;
    TvxSpeedButton *ButtonStopControl = nullptr, *ButtonLiveShareSetting = nullptr, *ButtonClose = nullptr;
    TvxPopupMenu* PopupMenuLiveShareSetting = nullptr;
    TvxMenuItem *MenuItemGiveControl = nullptr, *MenuItemStopControl = nullptr, *MenuItemShareAudio = nullptr;
    TvxMenuItem *MenuItemShareQuality = nullptr, *MenuItemHighQuality = nullptr, *MenuItemBalanced = nullptr,
                *MenuItemLowQuality = nullptr;
    TvxMenuItem *MenuItemSnapShot = nullptr, *MenuItemSave = nullptr, *MenuItemPrint = nullptr;

    // The sides a border grip moves (TResizeDirection bits).
    enum TResizeDirection : uint8_t { rdN = 1, rdW = 2, rdS = 4, rdE = 8 };
    // The smallest area a region is resized to.
    static constexpr int32_t cMinResizeWidth = 50, cMinResizeHeight = 16;

    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseLeave() override;

  protected:
    // Region frames: the border's grips resize the area.
    void SetAllowResize(bool lValue);
    // The large header, or the small one; one kept always large stays so.
    void SetLargeSize(bool lValue);
    void SetAlwaysLargeSize(bool lValue);
    // Full-screen frames (desktops, maximised windows) are only their header, at the top of the area.
    void SetFullScreen(bool lValue);
    void SetTargetBounds(const TRect& lBounds);
    // The shared window the overlay lies over (application frames); 0 for the others.
    virtual uint32_t OverlaidWindow() const { return 0; }
    // The overlay stays above the shared window, also when the user raises that window.
    void KeepOverlayAbove();
    // Escape on the frame or the overlay leaves annotation mode, once the key's handling is over.
    void EscapeKeyDown(TObject* Sender, Word& Key, Char& KeyChar, TShiftState Shift);
    void LayoutFrame();
    TvxConference& FConference;
    const String FShareDN;
    const TShareType FShareType;
    TRect FTargetBounds;
    // What stands between the header and the area: the shared window's title bar, which the header must not
    // cover (application frames).
    int32_t FTitleBarHeight = 0;
    bool FIsFullScreen = false;

  private:
    void BuildControls();
    void BuildMenu();
    void UpdateScheme();
    void ShowHeaderParts();
    void ApplyWindowShape();
    // The tool bar's rectangle on the screen.
    TRect ToolScreenRect() const;
    void PlaceTool();
    void MoveTool(const TPointF& lDelta);
    void ShowTool(bool lValue);
    void TakeToolContents();
    void GiveToolContentsBack();
    void ReleaseAnnotator();
    void AnnotationButtonClick(TObject* Sender);
    void SettingsButtonClick(TObject* Sender);
    void CloseButtonClick(TObject* Sender);
    void QualityClick(TObject* Sender);
    void GiveControlClick(TObject* Sender);
    void CaptureClick(TObject* Sender);
    void HeaderMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void HeaderMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);
    void HeaderMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    bool IsMovable() const;
    // lUnder: the control under the pointer now.
    void LargeHeaderLeft(TControl* lUnder);
    void BuildGrips();
    void LayoutGrips();
    void GripMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void GripMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);
    void GripMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);

    TvxAnnotator* FAnnotator = nullptr;
    TLiveShareFrameParams FParams;
    std::unique_ptr<TFormAnnotationTool> FAnnotationTool;
    std::unique_ptr<TFormAnnotationOverlay> FOverlay;
    // The tool bar's contents while they stand in the frame, and where they came from.
    TControl* FAnnotationToolContents = nullptr;
    TFmxObject* FOriginalParentOfAnnotationToolContents = nullptr;
    // The tool bar's top left, from the area's top left; cToolNotPlaced until it is first placed.
    TPoint FToolOffset{cToolNotPlaced, cToolNotPlaced};
    // The same in the other layout (window or full screen).
    TPoint FLastAnnotationToolPosOnPrevMode{cToolNotPlaced, cToolNotPlaced};
    String FControlDN;
    TScheme FScheme = TScheme::NotSet;
    TLiveShareHeaderRoom FHeaderRoom;
    bool FActive = false, FIsAnnotationMode = false, FWasInAnnotationMode = false, FAllowAnnotate = false;
    bool FDragging = false, FAllowResize = false, FIsLargeSize = false, FAlwaysLargeSize = false;
    // The border's grips: the four edges, then the four corners.
    std::vector<TvxLayout*> FGrips;
    uint8_t FResizeDirection = 0;
    TPointF FResizeStart;
    TRect FResizeStartBounds;
    TPointF FDragStart;
    TRect FDragStartBounds;
};

class TFormDesktopLiveShareFrame : public TFormLiveShareFrame {
  public:
    explicit TFormDesktopLiveShareFrame(const TLiveShareFrameParams& lParams);
    String GetShareKindName() override { return u"Desktop"; }
};

class TFormRegionLiveShareFrame : public TFormLiveShareFrame {
  public:
    static constexpr int32_t cMinWidth = 50;
    explicit TFormRegionLiveShareFrame(const TLiveShareFrameParams& lParams);
    String GetShareKindName() override { return u"Region"; }
};

// Follows the shared window every 20 ms.
class TFormApplicationLiveShareFrame : public TFormLiveShareFrame {
  public:
    static constexpr uint32_t cSyncMs = 20;
    explicit TFormApplicationLiveShareFrame(const TLiveShareFrameParams& lParams);
    ~TFormApplicationLiveShareFrame() override;
    String GetShareKindName() override { return u"Application"; }
    // The program relaunched itself: its next window, which the frame follows from its next sync on.
    void ChangeTargetWindow(uintptr_t lWindow) override { FNewWindow = lWindow; }
    // While the share waits for that window, the frame is out of sight.
    void SetNeedWaitingForNextWindow(bool lValue) override { FNeedWaitingForNextWindow = lValue; }
    void SyncTarget();

  protected:
    uint32_t OverlaidWindow() const override { return uint32_t(FTargetWindow); }

  private:
    bool CoversItsScreen(const TRect& lShown) const;
    // The frame's header lies over the shared window's title bar: the frame stays above that window.
    void KeepFrameAbove();

    std::unique_ptr<TTimer> FTimerSync;
    std::unique_ptr<TXKeepAbove> FKeeper; // goes before the frame's window
    uintptr_t FTargetWindow = 0, FNewWindow = 0;
    bool FNeedWaitingForNextWindow = false, FHiddenForNextWindow = false;
};

// The program's frames for the live shares of its engine.
void RegisterLiveShareFrames(TvxConference& lConference);
