// The conference client's invitation kinds: Call, Copy Addresses and Room System besides the shared four,
// shown as the meeting allows, with the frame and its balloon sized to the buttons that show. The
// room-system variant offers only the two mails and Copy Addresses.
#pragma once

#include "client/views/shared/Shared.Frame.InviteKindSelection.h"

class TFrameInviteKindSelectionHX : public TFrameInviteKindSelection {
  public:
    static constexpr float cFrameHeightHX = 358;
    static constexpr int cMaxKindRows = 4;

    explicit TFrameInviteKindSelectionHX(TComponent* AOwner);
    ~TFrameInviteKindSelectionHX() override;

    void SetInviteByCallEvent(const TNotifyEvent& lOnClick) { FInviteByCall.Set(lOnClick); }
    void SetInviteByCallEvent(TNotifyClosure lClosure) { FInviteByCall.Set(std::move(lClosure)); }
    void SetCopyRoomSystemAddressesEvent(const TNotifyEvent& lOnClick) { FCopyRoomSystemAddresses.Set(lOnClick); }
    void SetCopyRoomSystemAddressesEvent(TNotifyClosure lClosure) { FCopyRoomSystemAddresses.Set(std::move(lClosure)); }
    void SetInviteByRoomSystemEvent(const TNotifyEvent& lOnClick) { FInviteByRoomSystem.Set(lOnClick); }
    void SetInviteByRoomSystemEvent(TNotifyClosure lClosure) { FInviteByRoomSystem.Set(std::move(lClosure)); }

    // Which kinds show follows the meeting's state now; hosts call it before each showing.
    void UpdateControls();
    void OnChangeLanguage(TObject* Sender) override;

    void ButtonInviteByCallClick(TObject* Sender);
    void ButtonCopyRoomSystemAddressesClick(TObject* Sender);
    void ButtonInviteByRoomSystemClick(TObject* Sender);
    // Opens the online manual's invitation topic; the info handler is not used here.
    void ButtonInfoClick(TObject* Sender) override;
    void ImageTitleClick(TObject* Sender) { ButtonInfoClick(Sender); }

    float GetDefaultFrameHeight() const { return FDefaultFrameHeight; }

    TvxImageButton* ButtonInviteByCall = nullptr;
    TvxImageButton* ButtonCopyRoomSystemAddresses = nullptr;
    TvxImageButton* ButtonInviteByRoomSystem = nullptr;

  protected:
    void UpdateFrameSize();
    void UpdateMessages();
    void HideInviteByCall();
    void UpdateButtonInviteByContact();
    void UpdateButtonInviteByRoomSystem();

    float FDefaultFrameHeight = 0;
    bool FIsButtonCopyLinkVisible = true;
    bool FIsButtonInviteByCallVisible = true;
    bool FIsButtonInviteByContactVisible = true;
    bool FIsButtonInviteByRoomSystemVisible = true;
    bool FIsButtonCopyRoomSystemAddressesVisible = false;

  private:
    TInviteKindHandler FInviteByCall, FCopyRoomSystemAddresses, FInviteByRoomSystem;
};

class TFrameInviteKindSelectionRS : public TFrameInviteKindSelectionHX {
  public:
    explicit TFrameInviteKindSelectionRS(TComponent* AOwner);
};
