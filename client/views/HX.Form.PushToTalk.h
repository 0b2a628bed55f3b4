// The floating push-to-talk button: while push-to-talk is in force the user is heard only while pressing it.
// It never takes the keyboard focus and has no task-bar entry; its grey header moves it. Made once by the views
// factory and kept; UpdateEnable shows and hides it. Main thread only.
#pragma once

#include "client/logic/HX.View.PTT.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "controls/Shared.Form.BalloonBase.h"

class TFormPushToTalk : public TUnfocusedForm, public IViewPTT, public IvxGetText {
  public:
    static constexpr int cWidth = 126, cHeight = 113;
    static constexpr int cBalloonMs = 5000;

    explicit TFormPushToTalk(TComponent* AOwner);
    ~TFormPushToTalk() override;
    TFormPushToTalk(const TFormPushToTalk&) = delete;
    TFormPushToTalk& operator=(const TFormPushToTalk&) = delete;

    // ---- IViewPTT
    void UpdateEnable(bool lEnabled) override;
    void OnChangeLanguage(TObject*) override {}

    bool GetBalloonShowing() const { return FBalloonShowing; }
    // How many balloons were opened so far, and the last one (null once it went).
    int32_t GetBalloonsOpened() const { return FBalloonsOpened; }
    TFormBalloonStandard* GetBalloon() const { return FBalloon; }
    bool IsFormMoving();

    TvxRectangle* RectangleBackground = nullptr;
    TvxRectangle* RectangleHeader = nullptr;
    TvxButton* ButtonPushToTalk = nullptr;
    TvxButton* ButtonInfo = nullptr;

  private:
    void ShowPTTBalloon();
    void ButtonPushToTalkMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void ButtonPushToTalkMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void RectangleHeaderMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void RectangleHeaderMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);
    void RectangleHeaderMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void FormDeactivate(TObject* Sender);
    void ButtonInfoClick(TObject* Sender);

    bool FBalloonShowing = false;
    int32_t FBalloonsOpened = 0;
    TFormBalloonStandard* FBalloon = nullptr; // owned by this form while open
    TPointF FMouseOffset;
};
