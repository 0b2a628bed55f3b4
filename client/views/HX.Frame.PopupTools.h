// The other tool-bar and status-bar pop-ups of the main window: the share choice, the role change, the
// screen layout, the meeting information, the raise-hand offer, the phone-client controls and the
// connection's security. Each is a frame shown in a balloon at its button. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "client/logic/HX.View.MyQVPC.h"
#include "client/views/HX.Frame.PopupDevices.h"
#include "common/vxConferenceTypes.h"
#include "controls/FMX.vxImageCheckbox.h"
#include "platform/fmx/FMX.Menus.h"

class TFramePopupShare : public TFramePopupHeader {
  public:
    explicit TFramePopupShare(TComponent* AOwner);
    // Shows the groups of the kinds of sharing the meeting offers now and shrinks the frame by the others.
    void UpdateControls();
    // The hint and picture of the remembered design application.
    void SetPreferredAppIcon();
    float GetDefaultFrameHeight() const { return FDefaultFrameHeight; }

    TvxLayout* LayoutVertical = nullptr;
    TvxImage* InfoIconDesignApps = nullptr;
    TvxButton* ButtonSetting = nullptr;
    TvxButton* ButtonMyApps = nullptr;
    TvxButton* ButtonAutoCAD = nullptr;
    TvxLayout* LayoutShareTop = nullptr;
    TvxImage* InfoIconScreen = nullptr;
    TvxButton* ButtonDesktop = nullptr;
    TvxButton* ButtonApplication = nullptr;
    TvxLayout* LayoutShareOpenFile = nullptr;
    TvxButton* ButtonOpenFile = nullptr;
    TvxButton* ButtonCloud = nullptr;
    TvxImage* InfoIconOpenFile = nullptr;
    TvxLayout* LayoutWhiteBoard = nullptr;
    TvxButton* ButtonWhiteBoard = nullptr;
    TvxButton* ButtonCustomApp = nullptr;
    TPopupMenu* PopupMenuScreen = nullptr;
    TMenuItem* MenuItemRegion = nullptr;
    TMenuItem* MenuItemWebBrowser = nullptr;
    TvxImage* ImageOtherDesignApp = nullptr;

    // The main window's share commands; an unassigned one does nothing.
    std::function<void()> OnShareDesktop;
    std::function<void()> OnShareApplication;
    std::function<void(int32_t lPreferredType)> OnShareDesignApps;
    std::function<void()> OnShareWhiteBoard;
    std::function<void()> OnShareFiles;

  protected:
    void UpdateMessages() override;

  private:
    TvxLayout* Group(const char16_t* lName, const char16_t* lTitle);
    void Run(const char16_t* lName, const std::function<void()>& lCommand, bool lActivateMainView);
    float FDefaultFrameHeight = 0;
};

class TFramePopupMake : public TFramePopupHeader {
  public:
    explicit TFramePopupMake(TComponent* AOwner);
    void UpdateControls();
    // The member selection for the new role; a cancelled selection changes the role of nobody, but says so.
    void DoMakeSelectAttendees(TUserLevel lLevel);

    TvxLabel* LabelExplanation = nullptr;
    TvxButton* ButtonHost = nullptr;
    TvxButton* ButtonPresenter = nullptr;
    TvxButton* ButtonParticipant = nullptr;
    // The selection window's answer; the modal window by default (tests give their own).
    std::function<bool(TUserLevel lLevel, std::vector<String>& lSelected)> SelectMembers;

  private:
    void RoleMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
};

enum TLayoutCheckedStatus : uint8_t { lsLayout1, lsLayout2, lsLayout3, lsShare, lsVideo, lsClassic };

class TFramePopupLayout : public TFramePopupHeader {
  public:
    explicit TFramePopupLayout(TComponent* AOwner);
    ~TFramePopupLayout() override;
    void UpdateControls() {}
    void UpdateCheckedBox();
    TLayoutCheckedStatus GetCheckedStatus() const { return FCheckedStatus; }
    void SetCheckedStatus(TLayoutCheckedStatus v) {
        FCheckedStatus = v;
        UpdateCheckedBox();
    }

    TvxImageCheckbox* ImageCheckboxLayout1 = nullptr;
    TvxImageCheckbox* ImageCheckboxLayout2 = nullptr;
    TvxImageCheckbox* ImageCheckboxLayout3 = nullptr;
    TvxImageCheckbox* ImageCheckboxLayoutVideo = nullptr;
    TvxImageCheckbox* ImageCheckboxLayoutShare = nullptr;
    TvxImageCheckbox* ImageCheckboxLayoutClassic = nullptr;
    TvxImageCheckbox* ImageCheckboxLayoutFullScreen = nullptr;
    // Whether the video area floats; the layout manager's answer by default.
    std::function<bool()> IsVideoAreaFloating;

  private:
    TvxImageCheckbox* Box(const char16_t* lName, const char16_t* lText);
    TvxImageCheckbox* BoxOf(TLayoutCheckedStatus lStatus) const;
    void LayoutBoxChange(TObject* Sender);
    void FullScreenChange(TObject* Sender);
    void OnFullScreenOn(TObject* Sender, const String& lNotifyDN);
    void OnFullScreenOff(TObject* Sender, const String& lNotifyDN);
    TLayoutCheckedStatus FCheckedStatus = lsLayout1;
    bool FUpdating = false;
    bool FRegistered = false;
};

class TFrameMeetingInformation : public TFramePopupHeader {
  public:
    explicit TFrameMeetingInformation(TComponent* AOwner);

    TvxLabel* LabelMeetingIDTitle = nullptr;
    TvxLabel* LabelMeetingID = nullptr;
    TvxButton* ButtonCopyID = nullptr;
    TvxLabel* LabelMeetingURLTitle = nullptr;
    TvxLabel* LabelMeetingURL = nullptr;
    TvxButton* ButtonCopyURL = nullptr;
    TNotifyEvent OnCopyIDClick;
    TNotifyEvent OnCopyURLClick;

  protected:
    void UpdateMessages() override;

  private:
    void ButtonCopyIDClick(TObject* Sender);
    void ButtonCopyURLClick(TObject* Sender);
};

// The conference client's meeting information: with the room-system dial-in addresses for a host.
class TFrameMeetingInformationHX : public TFrameMeetingInformation {
  public:
    explicit TFrameMeetingInformationHX(TComponent* AOwner);
    void UpdateForRoomSystem();

    TvxLayout* LayoutDialInAddresses = nullptr;
    TvxLayout* LayoutDialInAddress1 = nullptr;
    TvxLabel* LabelAddress1 = nullptr;
    TvxLayout* LayoutDialInAddress2 = nullptr;
    TvxLabel* LabelAddress2 = nullptr;
    TvxButton* ButtonDetail = nullptr;
    std::function<void(TObject* Sender, int32_t lTag)> OnDetailButtonClick;
};

class TFramePopupRaiseHand : public TFramePopupHeader {
  public:
    explicit TFramePopupRaiseHand(TComponent* AOwner);
    TvxLabel* LabelExplanation = nullptr;
    TvxButton* ButtonRaiseHand = nullptr;
    TNotifyEvent OnclickRaiseHand;
};

class TFramePopupMyQVPC : public TFramePopupHeader, public IViewMyQVPC {
  public:
    explicit TFramePopupMyQVPC(TComponent* AOwner);
    void UpdateControls() override;
    TvxLabel* LabelDialMe = nullptr;
    TvxButton* ButtonMute = nullptr;
    TvxButton* ButtonUnmute = nullptr;
    TvxButton* ButtonHangUp = nullptr;
};

class TFrameSecureInformation : public TFramePopupHeader {
  public:
    explicit TFrameSecureInformation(TComponent* AOwner);
    TvxLabel* LabelDetail1 = nullptr;
    TvxLabel* LabelDetail2 = nullptr;

  protected:
    void UpdateMessages() override;
};
