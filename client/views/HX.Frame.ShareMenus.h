// The tool bar and context menu of a share window: pages, zoom and fit, rotation, automatic scrolling, stay on
// top, remote control, quality, snapshot, save, print and full screen, each context-menu entry paired with its
// tool-bar control. The frame owns the zoom state; what a choice does is the window's (its events).
#pragma once

#include <cstdint>
#include <functional>

#include "client/model/HX.SharePicture.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxFlowLayoutWithDrop.h"
#include "controls/FMX.vxImageCheckbox.h"
#include "controls/FMX.vxMenus.h"
#include "platform/fmx/FMX.Forms.h"

class TFramePopupPageSetting;
class TFramePopupZoomSetting;

using TShareZoomChangeEvent = TDelegate<void(TObject* Sender, int32_t ZoomRate)>;

class TFrameShareMenus : public TFrame, public IvxGetText {
  public:
    explicit TFrameShareMenus(TComponent* AOwner);
    ~TFrameShareMenus() override;
    TFrameShareMenus(const TFrameShareMenus&) = delete;
    TFrameShareMenus& operator=(const TFrameShareMenus&) = delete;

    bool GetIsAnnotation() const { return ImageCheckboxAnnotation->GetIsChecked(); }
    void SetIsAnnotation(bool v) { ImageCheckboxAnnotation->SetIsChecked(v); }
    bool GetIsScroll() const { return ImageCheckboxScroll->GetIsChecked(); }
    bool GetIsStayOnTop() const { return ImageCheckboxStayOnTop->GetIsChecked(); }
    bool GetIsFitWidth() const { return ImageCheckboxFitWidth->GetIsChecked(); }
    bool GetIsFitOriginal() const { return ImageCheckboxFitOriginal->GetIsChecked(); }
    bool GetIsFitSize() const { return ImageCheckboxFitSize->GetIsChecked(); }
    bool GetIsFullScreen() const;
    TComboBox* GetPoupupComboBoxPage() const;
    TShareZoomRate GetZoomPercent() const { return FZoomPercent; }
    TFramePopupPageSetting* GetFramePage() const { return FFramePage; }
    TFramePopupZoomSetting* GetFrameZoom() const { return FFrameZoom; }

    // Each group shows exactly when its primary control does.
    void UpdateControls();
    void HideUnnecessaryMenus(bool lIsMediaShare);
    // The rate of lValue (actual size when none has it) becomes current and is raised without sender.
    void SetDefaultZoomValue(int32_t lValue);
    // Shows lZoomRate's rate in both combo boxes when it is not the selected one (a choice, so it is raised).
    void UpdateZoomRate(int32_t lZoomRate);
    void ChangeFullScreenState(bool lIsFullScreen);
    void ChangeAutoScrollState();
    void ChangeStayOnTopState();
    void ChangeStopSharingEnable(bool lEnable);
    int GetPopupPageNum() const;
    void PageChangedNotify(int lPageNum);
    // Before the context menu opens: the full-screen check and both choosers' current entries.
    void InitializePopupMenu();
    void ZoomOut();
    void ZoomIn();
    // Percentages above 100 for which lFits says no leave both zoom lists, and zooming in stops below them.
    void RemoveZoomEntriesBeyond(const std::function<bool(int32_t lPercent)>& lFits);
    bool IsZoomEntryShown(TShareZoomRate lRate) const { return !FZoomRemoved[lRate]; }
    void OnChangeLanguage(TObject* Sender) override;

    TShareZoomChangeEvent OnChangeZoom;
    TNotifyEvent OnLanguageChanged;
    TNotifyEvent OnClickMenuItemPageFirst;
    TNotifyEvent OnClickMenuItemPagePrevious;
    TNotifyEvent OnClickMenuItemPageNext;
    TNotifyEvent OnClickMenuItemPageLast;
    TNotifyEvent OnClickMenuItemRemoteCotrol;
    TNotifyEvent OnClickMenuItemSave;
    TNotifyEvent OnClickMenuItemPrint;
    TNotifyEvent OnClickMenuItemStopSharing;
    TNotifyEvent OnClickMenuItemRotateClockwise;
    TNotifyEvent OnClickMenuItemRotateCounterclockwise;
    TNotifyEvent OnClickMenuItemSnapshot;

    // ---- the tool bar (owned by the frame)
    TvxRectangle* RectangleBackground = nullptr;
    TvxFlowLayoutWithDrop* FlowLayout = nullptr;
    TvxButton* ButtonFlowLayoutDrop = nullptr;
    TvxImageCheckbox* ImageCheckboxAnnotation = nullptr;
    TvxLayout* LayoutPage = nullptr;
    TvxButton* ButtonPageFirst = nullptr;
    TvxButton* ButtonPagePrevious = nullptr;
    TvxComboBox* ComboBoxPage = nullptr;
    TvxButton* ButtonPageNext = nullptr;
    TvxButton* ButtonPageLast = nullptr;
    TvxLayout* PanelSeparatorPage = nullptr;
    TvxLayout* LayoutZoom = nullptr;
    TvxButton* ButtonZoomSmall = nullptr;
    TvxComboBox* ComboBoxZoom = nullptr;
    TvxButton* ButtonZoomBig = nullptr;
    TvxLayout* PanelSeparatorZoom = nullptr;
    TvxLayout* LayoutFit = nullptr;
    TvxImageCheckbox* ImageCheckboxFitSize = nullptr;
    TvxImageCheckbox* ImageCheckboxFitWidth = nullptr;
    TvxImageCheckbox* ImageCheckboxFitOriginal = nullptr;
    TvxLayout* PanelSeparatorFit = nullptr;
    TvxLayout* LayoutRotation = nullptr;
    TvxButton* ButtonRotateCCW = nullptr;
    TvxButton* ButtonRotateCW = nullptr;
    TvxLayout* PanelSeperatorRotateRight = nullptr;
    TvxLayout* LayoutScroll = nullptr;
    TvxImageCheckbox* ImageCheckboxScroll = nullptr;
    TvxLayout* PanelSeparatorScroll = nullptr;
    TvxLayout* LayoutStayOnTop = nullptr;
    TvxImageCheckbox* ImageCheckboxStayOnTop = nullptr;
    TvxLayout* PanelStayOnTop = nullptr;
    TvxLayout* LayoutRemoteControl = nullptr;
    TvxButton* ButtonRequestRemoteControl = nullptr;
    TvxLayout* PanelRemoteControl = nullptr;
    TvxLayout* LayoutQuality = nullptr;
    TvxLabel* LabelQuality = nullptr;
    TvxComboBox* ComboBoxQuality = nullptr;
    TvxLayout* LayoutOutput = nullptr;
    TvxButton* ButtonSnapshot = nullptr;
    TvxButton* ButtonSave = nullptr;
    TvxButton* ButtonPrint = nullptr;
    TvxButton* ButtonFullScreen = nullptr;
    TvxButton* ButtonExitFullScreen = nullptr;

    // ---- the context menu (owned by the frame)
    TvxPopupMenu* PopupMenuShare = nullptr;
    TvxMenuItem* MenuItemPageFirst = nullptr;
    TvxMenuItem* MenuItemPagePrevious = nullptr;
    TvxMenuItem* MenuItemPage = nullptr;
    TvxMenuItem* MenuItemPageNext = nullptr;
    TvxMenuItem* MenuItemPageLast = nullptr;
    TvxMenuItem* MenuItemSeperatorPage = nullptr;
    TvxMenuItem* MenuItemZoomSmall = nullptr;
    TvxMenuItem* MenuItemZoom = nullptr;
    TvxMenuItem* MenuItemZoomBig = nullptr;
    TvxMenuItem* MenuItemSeperatorZoom = nullptr;
    TvxMenuItem* MenuItemFitSize = nullptr;
    TvxMenuItem* MenuItemFitWidth = nullptr;
    TvxMenuItem* MenuItemFitOriginal = nullptr;
    TvxMenuItem* MenuItemSeperatorRotate = nullptr;
    TvxMenuItem* MenuItemRotateCW = nullptr;
    TvxMenuItem* MenuItemRotateCCW = nullptr;
    TvxMenuItem* MenuItemSeperatorFit = nullptr;
    TvxMenuItem* MenuItemScroll = nullptr;
    TvxMenuItem* MenuItemSeperatorScroll = nullptr;
    TvxMenuItem* MenuItemStayOnTop = nullptr;
    TvxMenuItem* MenuItemSeperatorStayOnTop = nullptr;
    TvxMenuItem* MenuItemRemoteCotrol = nullptr;
    TvxMenuItem* MenuItemSeperatorRemote = nullptr;
    TvxMenuItem* MenuItemSnapshot = nullptr;
    TvxMenuItem* MenuItemSave = nullptr;
    TvxMenuItem* MenuItemPrint = nullptr;
    TvxMenuItem* MenuItemSeperatorPrint = nullptr;
    TvxMenuItem* MenuItemFullScreen = nullptr;
    TvxMenuItem* MenuItemSeperatorFullScreen = nullptr;
    TvxMenuItem* MenuItemStopSharing = nullptr;

  private:
    void BuildToolBar();
    void BuildPopupMenu();
    void PairMenuItems();
    void CreatePopupMenuShare();
    // After every change of the rate.
    void UpdateZoomDisplay();
    void ChooseZoomRate(TShareZoomRate lRate, TObject* lSender);
    void ComboBoxZoomChange(TObject* Sender);
    void FitCheckboxChange(TObject* Sender);
    void PopupZoomChange(TObject* Sender, int32_t lIndex);
    void MenuItemFitClick(TObject* Sender);
    void MenuItemCheckClick(TObject* Sender);
    void CheckboxScrollChange(TObject* Sender);
    void MenuItemFullScreenClick(TObject* Sender);
    void CloseOpenPopups();

    TShareZoomRate FZoomPercent = szr100;
    bool FZoomRemoved[cShareZoomEntryCount] = {};
    // Set while the frame itself changes a control: its change handler then does nothing.
    bool FUpdating = false;
    TvxMenuItem* FMenuItemPageComboBox = nullptr;
    TvxMenuItem* FMenuItemZoomComboBox = nullptr;
    TFramePopupPageSetting* FFramePage = nullptr; // owned by the frame
    TFramePopupZoomSetting* FFrameZoom = nullptr; // owned by the frame
};
