// The pop-up of the new-chat button: a chat with all attendees, or with attendees the user picks.
#pragma once

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "platform/fmx/FMX.Forms.h"

class TChatLogic;
class TAttendeeLogic;

class TFramePopupNewChat : public TFrame, public IvxGetText {
  public:
    // Without logic objects the process-wide ones serve.
    explicit TFramePopupNewChat(TComponent* AOwner, TChatLogic* lChatLogic = nullptr,
                                TAttendeeLogic* lAttendeeLogic = nullptr);
    ~TFramePopupNewChat() override;
    TFramePopupNewChat(const TFramePopupNewChat&) = delete;
    TFramePopupNewChat& operator=(const TFramePopupNewChat&) = delete;

    void UpdateControls();
    // Lets the user pick attendees and starts a chat with them.
    void DoChatSpecificUsers();
    void OnChangeLanguage(TObject* Sender) override;

    TvxLayout* LayoutHeader = nullptr;
    TvxImageButton* ButtonInfo = nullptr;
    TvxLabel* LabelHeader = nullptr;
    TvxLayout* Layout1 = nullptr;
    TvxButton* ButtonAllUsers = nullptr;
    TvxButton* ButtonSpecificUsers = nullptr;

  private:
    TChatLogic& Chat() const;
    TAttendeeLogic& Attendees() const;
    void ButtonAllUsersClick(TObject* Sender);
    void ButtonSpecificUsersMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void ButtonInfoClick(TObject* Sender);
    // Deactivates the nearest form among the parents.
    void ClosePopup();

    TChatLogic* const FChatLogic;
    TAttendeeLogic* const FAttendeeLogic;
};
