// The "Meetings" page of the contact-list program's main window: the user's own meeting room with its
// meeting ID, entering it and inviting people to it, joining any other meeting by its ID and password, and
// the account's web portal. Main thread only.
#pragma once

#include <vector>

#include "common/vxGetText.h"
#include "contacts/protocol/LQ.ConferenceData.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TFormAddContacts;
class TFormBalloonFrame;
class TFormInviteByQuorvaneMail;
class TFrameInviteKindSelection;
class TSharedBaseContact;
class TSharedContact;

// The meet-now page as the controller and the other pages reach it.
class IViewMeetNow {
  public:
    virtual ~IViewMeetNow() = default;
    // The own meeting room; null: not known (the room's URL is emptied).
    virtual void SetMyMeetingRoomData(const TLQConferenceData* lConferenceData) = 0;
    // Asks to invite the selected contacts and groups into the own meeting room.
    virtual void ShowConfirmationForMeeting(const std::vector<TSharedBaseContact*>& lSelected) = 0;
};

// The page that takes the controller's meeting-room notice while it exists (null: none).
IViewMeetNow* LQViewMeetNow();

class TFrameMeetNow : public TFrame, public IViewMeetNow, public IvxGetText {
  public:
    explicit TFrameMeetNow(TComponent* AOwner);
    ~TFrameMeetNow() override;
    TFrameMeetNow(const TFrameMeetNow&) = delete;
    TFrameMeetNow& operator=(const TFrameMeetNow&) = delete;

    // ---- IViewMeetNow
    void SetMyMeetingRoomData(const TLQConferenceData* lConferenceData) override;
    void ShowConfirmationForMeeting(const std::vector<TSharedBaseContact*>& lSelected) override;

    void ClearMeetingData();
    // The meeting ID and password typed to join are emptied (at every sign-in).
    void InitializeMeetingInformation();
    void OnChangeLanguage(TObject* Sender) override;

    // The own room's URL (empty while the room is not known) and its data (null then).
    const String& GetMyMeetingURL() const { return FMyMeetingURL; }
    const TLQConferenceData* GetMyConferenceData() const { return FMyConferenceData.get(); }
    // The URL as the information balloon's label shows it: "&" doubled before "password=" so that the label
    // shows it rather than taking it as an accelerator.
    static String LabelURL(const String& lURL);
    // The information and invitation balloons once shown (null before).
    TFormBalloonFrame* GetFormMeetingInfo() const { return FFormMeetingInfo; }
    TFormBalloonFrame* GetFormInvite() const { return FFormInvite; }
    TFrameInviteKindSelection* GetFrameInvite() const { return FFrameInvite; }
    TvxLabel* GetLabelMeetingInfoURL() const { return FLabelMeetingInfoURL; }
    // The contact chooser of the invitation while it is open (null otherwise).
    TFormAddContacts* GetFormAddContacts() const { return FFormAddContacts; }
    // The service-mail invitation last opened while it is open (it frees itself when it closes).
    TFormInviteByQuorvaneMail* GetFormInviteByMail() const;

    // The invitations, also reached from the main menu.
    void OnInviteByEmailClick(TObject* Sender);
    void OnInviteByQuorvaneMailClick(TObject* Sender);
    void OnInviteByContactClick(TObject* Sender);
    void OnClickCopyLink(TObject* Sender);
    // Puts the room's link on the clipboard and tells so in a balloon at lAnchor.
    void ShowCopyLinkBalloon(TControl* lAnchor);

    // The way a join or an entry goes to the controller; tests put their own in (the join URL asked for).
    std::function<void(const String& lMeetingID, const String& lPassword)> FOnJoin;

    TvxLabel* LabelMyMeetingRoom = nullptr;
    TvxLayout* LayoutMeetingInfo = nullptr; // the meeting-info button's row
    TvxButton* ButtonMeetingInfo = nullptr;
    TvxLabel* LabelMyMeetingRoomDescription = nullptr;
    TvxButton* ButtonStartMyMeeting = nullptr;
    TvxButton* ButtonInviteMembers = nullptr;
    TvxLabel* LabelJoinExistingMeeting = nullptr;
    TvxLabel* LabelJoinDescription = nullptr;
    TvxLabel* LabelMeetingID = nullptr;
    TvxEdit* EditMeetingID = nullptr;
    TvxLabel* LabelPassword = nullptr;
    TvxEdit* EditPassword = nullptr;
    TvxButton* ButtonJoinExistingMeeting = nullptr;
    TvxLabel* LabelSchedule = nullptr;
    TvxLabel* LabelScheduleDescription = nullptr;
    TvxButton* ButtonOpenMyAccountPage = nullptr;

  private:
    void BuildControls();
    void UpdateMeetingInfoButton();
    void JoinExistingMeeting();
    void ShowCopiedBalloon(TControl* lAnchor, const String& lHeader, const String& lText);
    void ButtonStartMyMeetingClick(TObject* Sender);
    void ButtonJoinExistingMeetingClick(TObject* Sender);
    void ButtonMeetingInfoClick(TObject* Sender);
    void ButtonInviteMembersClick(TObject* Sender);
    void ButtonOpenMyAccountPageClick(TObject* Sender);
    void EditMeetingIDChangeTracking(TObject* Sender);
    void EditPasswordKeyUp(TObject* Sender, Word& Key, Char& KeyChar, TShiftState Shift);
    void OnInviteInfoClick(TObject* Sender);
    void OnGetTemplateData(TMessageTemplate*& lTemplate);
    void OnSendQVMail(TObject* Sender, const TGUID& lConferenceID, const TGUID& lMessageTemplateID,
                      const String& lMessage, const String& lSubject, const String& lReplyTo, TContentType lContentType,
                      const String& lEMails, bool lEMailToSelf, bool& SendResult);
    void OnFinishConfirmMeeting(const std::vector<TSharedContact*>& lContacts);
    void OnMeetingInfoCopyIDClick(TObject* Sender);
    void OnMeetingInfoCopyURLClick(TObject* Sender);

    std::unique_ptr<TLQConferenceData> FMyConferenceData;
    String FMyMeetingURL;
    TFormBalloonFrame* FFormInvite = nullptr;
    TFrameInviteKindSelection* FFrameInvite = nullptr;
    TFormBalloonFrame* FFormMeetingInfo = nullptr;
    TFrame* FFrameMeetingInfo = nullptr;
    TvxLabel* FLabelMeetingInfoID = nullptr;
    TvxLabel* FLabelMeetingInfoURL = nullptr;
    TFormAddContacts* FFormAddContacts = nullptr;
    TWeak<TFormInviteByQuorvaneMail> FFormInviteByMail;
};
