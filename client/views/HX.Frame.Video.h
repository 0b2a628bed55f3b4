// The video area of the conference window: one tile per participant whose video shows, arranged tiled
// ("Best Fit"), in tabs, picture in picture, composition or conversation; tiles float into their own
// always-on-top windows and dock back, the user exchanges and reorders them by dragging, and the layout
// menu carries the style, aspect-ratio, float/dock-all and show-name commands. The logic drives it through
// IViewVideos; tile creation, relayouts and the tile container operations may come from any thread and
// run on the main thread.
#pragma once

#include <memory>

#include "client/logic/HX.View.Video.h"
#include "client/views/HX.InternalIF.Video.h"
#include "common/vxClassesGenerics.h"
#include "common/vxGetText.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class TVideoView;
class TVideoLayout;
class TvxDragableContainer;
class TvxSamplingFloatedForm;
class TvxFloatedForm;
class TvxTabControlSlider;
class TvxClosableTabItem;
class TvxButton;
class TvxComboBox;
class TvxLabel;
class TvxLayout;
class TvxFlowLayoutWithDrop;
class TvxPopupMenu;
class TMenuItem;
class TvxMenuItem;
class TvxDragAndDropManager;
class TFrameEffectableControlWrapper;

class TFrameVideo : public TFrame, public IViewVideos, public IContainerOfFloatableVideo, public IvxGetText {
  public:
    explicit TFrameVideo(TComponent* AOwner);
    ~TFrameVideo() override;
    TFrameVideo(const TFrameVideo&) = delete;
    TFrameVideo& operator=(const TFrameVideo&) = delete;

    void OnChangeLanguage(TObject*) override {}
    void DoVideoDockAll();
    void DoVideoFloatAll();
    TCommonCustomForm* GetParentForm() const;
    // The window rectangle whose client area lies on ClientRect.
    static TRect ClientRectToFormRect(const TRect& ClientRect, TCommonCustomForm& lForm);
    void VideoStyleChanged(TVideoStyle lStyle);
    void FrameMouseEnter(TObject* Sender);
    void FrameMouseLeave(TObject* Sender);

    // IViewVideos
    void SetPIPRatio(double lRatio) override;
    double GetPIPRatio() override { return FPIPRatio; }
    void SetAspectRatio(TVideoAspectRatio lAspectRatio) override;
    TVideoAspectRatio GetAspectRatio() override { return FAspectRatio; }
    IViewVideo* CreateVideoView(const String& lUserDN) override;
    void UpdateLayout() override;
    void ConferenceFeaturesChanged(const TConferenceFeatures&) override {}
    void SetToForeGound(const String& lUserDN) override;
    void UpdateShowNames() override;
    void UpdateMainUserDN(const String& lUserDN) override;
    void UpdateVideoStyle(TVideoStyle lOldStyle, TVideoStyle lNewStyle) override;
    void VideoShowNamesChanged(bool lShowNames) override;
    void VideoAspectRatioChanged(TVideoAspectRatio lAspectRatio) override;

    // IContainerOfFloatableVideo
    void Float(TControl* lControl, bool lForceFloat, const TRect& lBounds) override;
    void Dock(TControl* lControl) override;
    void Remove(TControl* lControl) override;
    bool IsFloat(TControl* lControl) override;
    bool IsVideoVisible(TControl* lControl) override;
    void UpdateSourceSize(TControl* lControl, int32_t lSourceWidth, int32_t lSourceHeight) override;
    void UpdateUserCN(TControl* lControl, const String& lUserCN) override;
    int32_t GetVideoCanvasCount() override;

    // The tile of a DN, its floating window, its tab (null when none).
    TVideoView* GetView(const String& lUserDN) const;
    TvxSamplingFloatedForm* GetFloatingForm(const String& lUserDN) const;
    TvxClosableTabItem* GetTabItem(const String& lUserDN) const;
    // The wrapper that holds a tile in its tab (null when the tile is in none).
    TFrameEffectableControlWrapper* GetTabWrapper(const String& lUserDN) const;
    // The size of a tile of the ratio (width over height) fitted into a tab of lWidth x lHeight; 0 x 0
    // without a ratio.
    static TSize TabFitSize(int32_t lWidth, int32_t lHeight, double lRatio);
    TvxDragableContainer* GetContainer() const { return FDragableContainer; }
    int GetDockedCount() const;
    bool IsAllFloated() const;
    // The style the container shows now (conversation resolved to picture in picture or Best Fit).
    TVideoStyle GetEffectiveStyle();
    TMenuItem* GetMenuItem(const String& lName) const;
    // The picture-in-picture size box: the selected entry's percentage (0 without one); selecting picks the
    // entry nearest to lPercent (only a distance below 100 counts, the first best wins, else the first).
    int32_t GetPIPSize() const;
    void SetPIPSize(int32_t lPercent);

    // Appearance (forwarded to the container where it has the same setting).
    float EffectMovingDuration = 0.15f;
    int32_t VideoBorderSize = 4;
    int32_t VideoBorderSizePIP = 0;

    // Controls.
    TRectangle* PanelBase = nullptr;
    TvxTabControlSlider* FTabControl = nullptr;
    TLayout* ViewForFloateAll = nullptr;
    TvxLabel* LabelFloated = nullptr;
    TvxButton* ButtonDockAll = nullptr;
    TRectangle* PanelHeader = nullptr;
    TvxLayout* LayoutFloated = nullptr; // the header's controls, which the main window sizes
    TvxButton* ButtonDock = nullptr;
    TvxButton* ButtonFloat = nullptr;
    TvxFlowLayoutWithDrop* FlowLayoutWithDropHeader = nullptr; // ButtonLayout and ComboBoxSize
    TvxButton* ButtonLayout = nullptr;
    TvxComboBox* ComboBoxSize = nullptr;
    TvxButton* ButtonFlowLayoutDrop = nullptr;
    TvxPopupMenu* PopupMenuLayout = nullptr;
    TvxMenuItem* MenuItemPictureInPicture = nullptr;
    TvxMenuItem* MenuItemComposition = nullptr;
    TRectangle* RectangleFloatintSign = nullptr;
    TvxLabel* LabelEmpty = nullptr;
    TRectangle* RectangleDockingSign = nullptr;

  protected:
    void Resize() override;

  private:
    void CreateControls();
    void CreateLayoutMenu();
    TvxMenuItem* AddMenuItem(TFmxObject* lParent, const String& lName, const String& lText, intptr_t lTag,
                             const TNotifyEvent& lOnClick);
    TVideoView* ViewOf(TControl* lControl) const;
    void PlaceByStyle(TVideoView& lView);
    void AddToContainer(TVideoView& lView);
    void AddToTab(TVideoView& lView, bool lActivate);
    void RemoveFromTab(TVideoView& lView);
    bool InsideTabArea(const TPointF& lScreenPoint) const;
    void TabDragStart(TObject* Sender, TControl* lControl, const TRectF& lScreenRect, const TPointF& lPoint);
    void TabDrag(TObject* Sender, TControl* lControl, const TRectF& lScreenRect, const TPointF& lPoint);
    void TabDragEnd(TObject* Sender, TControl* lControl, const TRectF& lScreenRect, const TPointF& lPoint,
                    bool& lReturnAnimation);
    void TabMouseEnter(TObject* Sender, TControl* lControl);
    void TabMouseLeave(TObject* Sender, TControl* lControl);
    void EndTabFrame(bool lAtOnce);
    void EnterTabs();
    void LeaveTabs();
    void ContainerRelayout();
    void TabRelayout();
    void ApplyAllFloatedRule();
    void ApplySizeBoxRule();
    bool MyVideoDocked();
    void MakeMainUser(const String& lUserDN, bool lByExchange);
    void SwitchStyle(TVideoStyle lStyle);

    void FloatAt(TVideoView& lView, const TRect& lBounds);
    void CloseFloatingForm(TvxFloatedForm& lForm, bool lAnimate);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormMoveStart(TCommonCustomForm* Sender, const TPointF& lScreenMousePos);
    void FormMove(TCommonCustomForm* Sender, const TPointF& lScreenMousePos);
    void FormMoveEnd(TCommonCustomForm* Sender, const TPointF& lScreenMousePos);
    void FormSample(TObject* Sender);
    // Fades a sign in (to opacity 1) or out (to 0 after a wait); see the definition for lFromCurrent.
    void FadeSign(TRectangle& lSign, bool lShow, bool lFromCurrent);

    void ViewDblClick(TObject* Sender);
    void ViewMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void ContainerDropout(TObject* Sender, TControl* lControl, const TRectF& lRect, const TPointF& lPoint);
    void ContainerDragStart(TObject* Sender);
    void ContainerExchange(TObject* Sender, const String& lCurrentDN, const String& lInsertDN);
    void ContainerPositionChange(TObject* Sender);
    void VideoAddedDeleted(TObject* Sender, const String& lDN);
    void VideoFloatingChanged(TObject* Sender, const String& lDN);
    void VideoStyleEvent(TObject* Sender, const String& lDN);
    void ButtonLayoutMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void PopupMenuLayoutPopup(TObject* Sender);
    void MenuStyleClick(TObject* Sender);
    void MenuUserClick(TObject* Sender);
    void MenuAspectClick(TObject* Sender);
    void MenuShowNameClick(TObject* Sender);
    void MenuFloatAllClick(TObject* Sender);
    void MenuDockAllClick(TObject* Sender);
    void ComboBoxSizeChange(TObject* Sender);
    void TabControlChange(TObject* Sender);

    // FViews is locked while tiles are created, removed, floated in bulk or enumerated; the rest is the
    // main thread's.
    TvxLockableDictionary<String, TVideoView*> FViews;
    TvxDictionary<String, TvxClosableTabItem*> FTabItems;
    TvxDictionary<String, TFrameEffectableControlWrapper*> FTabWrappers;
    TvxDictionary<String, TvxSamplingFloatedForm*> FForms;
    double FPIPRatio = 0.4;
    TVideoAspectRatio FAspectRatio = va4x3Letterbox;
    std::unique_ptr<TVideoLayout> FVideoLayout;
    TvxDragableContainer* FDragableContainer = nullptr;
    TVideoStyle FLastLayoutForDoubleClick = vsComposition;
    TvxClosableTabItem* FTabItemForTiledLayout = nullptr;
    String FDblClickUserDN;
    std::vector<std::pair<String, TMenuItem*>> FMenuItems;
    // Drags tiles out of their tabs; the tab tile whose mouse-over frame is on.
    std::unique_ptr<TvxDragAndDropManager> FDDManagerForTab;
    TWeak<TFrameEffectableControlWrapper> FEffectedTabContentsWrapper;
};
