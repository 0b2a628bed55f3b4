// The rows of the attendee panel: one attendee in the attendee tree or the raise-hand list (name, terminal,
// raised hand, congestion, microphone, video, sync view and more), and one person in the waiting list
// (name, device, waiting time and the decision under way). A row keeps only its DN and reads everything
// else from the logic when it refreshes, so an attendee may leave while its row or a menu is open.
#pragma once

#include "client/model/HX.AttendeePanel.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "controls/FMX.vxMultiSelectableCell.h"
#include "platform/fmx/FMX.Objects.h"

using TFrameAttendeeRowMicEvent =
    TDelegate<void(TObject* Sender, const String& lUserDN, TAttendeeRowAudioState lNewState)>;
using TFrameAttendeeRowVideoEvent = TDelegate<void(TObject* Sender, const String& lUserDN)>;
using TFrameAttendeeRowControlFocusEvent = TDelegate<void(TObject* Sender, const String& lUserDN, bool lNewState)>;
using TFrameAttendeeRowMoreEvent = TDelegate<void(TObject* Sender, const String& lUserDN)>;

class TFrameAttendeeRow : public TvxMSCell, public IvxGetText {
  public:
    TFrameAttendeeRow(TComponent* AOwner, TAttendeeRowType lType);
    ~TFrameAttendeeRow() override;
    TFrameAttendeeRow(const TFrameAttendeeRow&) = delete;
    TFrameAttendeeRow& operator=(const TFrameAttendeeRow&) = delete;

    const String& GetUserDN() const { return FUserDN; }
    void SetUserDN(const String& lUserDN);
    bool GetShowRaiseHand() const { return FShowRaiseHand; }
    void SetShowRaiseHand(bool v) { FShowRaiseHand = v; }
    TAttendeeRowAudioState GetNowMicState() const { return FNowMicState; }

    void RefreshUserData();
    void SetMicAvailable(bool lState) { ButtonMic->SetVisible(lState); }
    void SetVideoAvailable(bool lState) { ButtonVideo->SetVisible(lState); }
    void SetControlFocusAvailable(bool lState);
    void SetMicEnable(bool lState) { ButtonMic->SetEnabled(lState); }
    void SetVideoEnable(bool lState) { ButtonVideo->SetEnabled(lState); }
    void SetControlFocusEnable(bool lState) { ButtonControlFocus->SetEnabled(lState); }
    void SetMicState(TAttendeeRowAudioState lState);
    void SetVideoState(TVideoState lState);
    void SetControlFocusState(bool lState);
    void SetCongested(bool lState);
    void SetTerminalType(TAttendeeTerminalType lType);
    void SetUserCN(const String& lText) { LabelUserCN->SetText(lText); }

    void OnChangeLanguage(TObject* Sender) override;

    TFrameAttendeeRowMicEvent OnClickMic;
    TFrameAttendeeRowVideoEvent OnClickVideo;
    TFrameAttendeeRowControlFocusEvent OnClickControlFocus;
    TFrameAttendeeRowMoreEvent OnClickMore;

    TvxLayout* LayoutButtons = nullptr;
    TvxLabel* LabelUserCN = nullptr;
    TvxLayout* FlowLayoutLeftImages = nullptr;
    TImage* ImageRaiseHand = nullptr;
    TvxLayout* LayoutTypeCongested = nullptr;
    TImage* ImageType = nullptr;
    TImage* ImageNetworkCongestion = nullptr;
    TvxLayout* FlowLayoutRightButtons = nullptr;
    TvxMultiImageButton* ButtonMore = nullptr;
    TvxMultiImageButton* ButtonMic = nullptr;
    TvxMultiImageButton* ButtonVideo = nullptr;
    TvxMultiImageButton* ButtonControlFocus = nullptr;

  private:
    void ButtonMicClick(TObject* Sender);
    void ButtonVideoClick(TObject* Sender);
    void ButtonControlFocusClick(TObject* Sender);
    void ButtonMoreMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void MainVideoUserChanged(TObject* Sender, const String& lNotifyDN) {}
    void RefreshFromLogic();

    String FUserDN;
    bool FShowRaiseHand = false;
    TAttendeeRowAudioState FNowMicState = araEmpty;
};

using TFrameWaitingRoomRowMoreEvent = TDelegate<void(TObject* Sender, const String& lUserDN)>;

class TFrameWaitingRoomRow : public TvxMSCell, public IvxGetText {
  public:
    explicit TFrameWaitingRoomRow(TComponent* AOwner);
    ~TFrameWaitingRoomRow() override;
    TFrameWaitingRoomRow(const TFrameWaitingRoomRow&) = delete;
    TFrameWaitingRoomRow& operator=(const TFrameWaitingRoomRow&) = delete;

    const String& GetUserDN() const { return FUserDN; }
    void SetUserDN(const String& lUserDN);
    // The name, device, decision and waiting time; the panel calls it when the entry comes and each second.
    void UpdateControls();
    void OnChangeLanguage(TObject* Sender) override;

    TFrameWaitingRoomRowMoreEvent OnClickMore;

    TvxLabel* LabelUserCN = nullptr;
    TvxLayout* FlowLayoutLeftImages = nullptr;
    TImage* ImageType = nullptr;
    TvxLayout* FlowLayoutRightButtons = nullptr;
    TvxMultiImageButton* ButtonMore = nullptr;
    TvxMultiImageButton* ButtonMic = nullptr;
    TvxMultiImageButton* ButtonVideo = nullptr;
    TvxLabel* LabelWaitingTime = nullptr;
    TImage* ImageWaitingTime = nullptr;
    TvxRectangle* RectangleWaiting = nullptr;
    TvxLabel* LabelWaitingStateAllow = nullptr;
    TvxLabel* LabelWaitingStateExpel = nullptr;

  private:
    void ButtonMoreMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);

    String FUserDN;
};

// The image list's pictures by name (null for an empty or unknown name), for the rows and the panel.
TFixedMultiResBitmap* AttendeePicture(const String& lName);
