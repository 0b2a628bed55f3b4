// Callout balloons that point at a control: the base form sizes itself to its content, fades in,
// puts its arrow on the anchor, flips to the other side at the work area's edge, is pushed back into
// the work area with its arrow still on the anchor, and can hide itself after a time. The frame balloon
// shows any frame; the standard one a header, an icon and a message. Main thread only.
#pragma once

#include <memory>

#include "common/vxNotificationCenter.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "controls/FMX.vxResizeManager.h"
#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.Effects.h"

// A form that can be shown without taking the focus.
class TUnfocusedForm : public TForm {
  public:
    using TForm::TForm;
    void ShowWithoutFocus();
};

// Gives a shown balloon or pop-up window the outline of its callout as its window shape when no
// compositor can show its transparent corners; with one the whole window stays.
void ApplyCalloutWindowShape(TCommonCustomForm& lForm, TControl& lCallout);

class TFormBalloonBase : public TUnfocusedForm {
  public:
    TFormBalloonBase(TComponent* AOwner, TCalloutPosition lCalloutPosition, bool lUseDummyOwner);
    explicit TFormBalloonBase(TComponent* AOwner) : TFormBalloonBase(AOwner, TCalloutPosition::Top, true) {}
    TFormBalloonBase(TComponent* AOwner, TCalloutPosition lCalloutPosition)
        : TFormBalloonBase(AOwner, lCalloutPosition, true) {}
    TFormBalloonBase(TComponent* AOwner, bool lUseDummyOwner)
        : TFormBalloonBase(AOwner, TCalloutPosition::Top, lUseDummyOwner) {}
    ~TFormBalloonBase() override;

    int GetAutoHideMilliSecond() const { return FAutoHideMilliSecond; }
    void SetAutoHideMilliSecond(int v) { FAutoHideMilliSecond = v; }
    TControl* GetAnchor() const { return FAnchor.Get(); }
    void ResetAnchor();
    bool GetGetFocus() const { return FGetFocus; }
    void SetGetFocus(bool Value);
    bool GetIsNoNeedResize() const { return FIsNoNeedResize; }
    void SetIsNoNeedResize(bool v) { FIsNoNeedResize = v; }
    // Fits the balloon's controls to their (translated) texts; recorded at the first showing.
    TvxResizeManager& GetResizeManager() { return *FResizeManager; }
    // After the content changed: sizes and places the balloon again (once it was shown).
    void TryResize();
    TCalloutPanel& GetCalloutRectanglePopup() { return *FCalloutRectanglePopup; }
    TvxTimer& GetHideTimer() { return FHideTimer; }
    // Where the arrow points now (Top: the balloon hangs below its anchor).
    TCalloutPosition GetCalloutPosition() const { return FCalloutRectanglePopup->GetCalloutPosition(); }
    TControl* GetBalloonContent() const { return FBalloonContent; }

    // Called after the balloon closed (the form's own OnClose comes before it).
    std::function<void()> OnBalloonClose;

  protected:
    void ShowContent(TControl* lAssociate, TControl* lFrame, bool lFixedFrame);
    void InnerClose();
    void DoResize();
    void ApplyFrameSizeToForm();
    void SetCalloutPosition();
    void InnerShow();

  private:
    void FirstShown();
    void FormCreate();
    void FormDeactivate(TObject* Sender);
    void HideTimerTimer(TObject* Sender);
    void FloatAnimationHideFinish(TObject* Sender);
    void FloatAnimationShowFinish(TObject* Sender);
    int FAutoHideMilliSecond = 0;
    TvxResizeManager* FResizeManager = nullptr;
    bool FFirstResizeDone = false;
    TCalloutPosition FOriginalCalloutPosition;
    TWeak<TControl> FAnchor;
    TControl* FBalloonContent = nullptr;
    bool FIsNoNeedResize = false;
    bool FGetFocus = true;
    TvxTimer FHideTimer;
    TvxCalloutPanel* FCalloutRectanglePopup;
    TFloatAnimation* FFloatAnimationHide;
    TFloatAnimation* FFloatAnimationShow;
    TShadowEffect* FShadowEffect;
};

class TFormBalloonFrame : public TFormBalloonBase {
  public:
    using TFormBalloonBase::TFormBalloonBase;
    // Shows lFrame pointing at lAssociate; a fixed frame gives the balloon its size first.
    void Show(TControl* lAssociate, TControl* lFrame, bool lFixedFrame);
};

// The header of a notice balloon: bold, 14 points, blue, on one line.
void SetBalloonHeaderLook(TvxLabel& lLabel);

class TFrameBalloonStandard : public TFrame {
  public:
    explicit TFrameBalloonStandard(TComponent* AOwner = nullptr);
    void SetHeader(const TBitmap* lIcon, const String& lHeader, bool lCloseButtonVisible, TNotifyEvent lOnCloseClick);
    void SetMessage(const String& lMessage);
    void OnChangeLanguage() {}
    TvxLayout& GetLayoutHeader() { return *FLayoutHeader; }
    TImage& GetImageIcon() { return *FImageIcon; }
    TvxLabel& GetLabelHeader() { return *FLabelHeader; }
    TvxLabel& GetLabelMessage() { return *FLabelMessage; }
    TvxMultiImageButton& GetButtonClose() { return *FButtonClose; }

  private:
    void ButtonCloseClick(TObject* Sender);
    TvxLayout* FLayoutHeader;
    TImage* FImageIcon;
    TvxLabel* FLabelHeader;
    TvxLayout* FLayoutClose;
    TvxMultiImageButton* FButtonClose;
    TvxLabel* FLabelMessage;
    TNotifyEvent FOnCloseClick;
};

class TFormBalloonStandard : public TFormBalloonBase {
  public:
    TFormBalloonStandard(TComponent* AOwner, TCalloutPosition lCalloutPosition = TCalloutPosition::Top,
                         bool lUseDummyOwner = true);
    void Show(TControl* lAssociate, const TBitmap* lIcon, const String& lHeader, const String& lMessage,
              bool lCloseButtonVisible);
    TFrameBalloonStandard* GetFrame() const { return FFrame; }

  private:
    void FormClose(TObject* Sender, TCloseAction& Action);
    void CloseClick(TObject* Sender);
    TFrameBalloonStandard* FFrame = nullptr;
};
