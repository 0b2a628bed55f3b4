// The panel of invitation kinds shown in a balloon: one large picture button per way of inviting. It
// invites nobody itself; each button calls the handler its host set, given as an event method or as a
// closure.
#pragma once

#include <functional>

#include "client/logic/Shared.View.AdjustSize.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxFlowLayout.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "platform/fmx/FMX.Forms.h"

using TNotifyClosure = std::function<void(TObject* Sender)>;

// One kind's handler: an event method, or a closure behind an internal forwarder.
struct TInviteKindHandler {
    TNotifyEvent Event;
    TNotifyClosure Closure;
    void Set(const TNotifyEvent& lEvent) {
        Event = lEvent;
        Closure = nullptr;
    }
    void Set(TNotifyClosure lClosure) {
        Closure = std::move(lClosure);
        Event = [this](TObject* Sender) {
            if (Closure) Closure(Sender);
        };
    }
    void Call(TObject* Sender) const {
        if (Event) Event(Sender);
    }
};

class TFrameInviteKindSelection : public TFrame, public IViewAdjustSize, public IvxGetText {
  public:
    static constexpr float cFrameWidth = 258;
    static constexpr float cFrameHeight = 202;
    static constexpr float cKindButtonWidth = 124;
    static constexpr float cKindButtonHeight = 75;
    static constexpr float cKindRowGap = 4;

    explicit TFrameInviteKindSelection(TComponent* AOwner);
    ~TFrameInviteKindSelection() override;
    TFrameInviteKindSelection(const TFrameInviteKindSelection&) = delete;
    TFrameInviteKindSelection& operator=(const TFrameInviteKindSelection&) = delete;

    void SetInviteByEmailEvent(const TNotifyEvent& lOnInviteByEmailClick) { FInviteByEmail.Set(lOnInviteByEmailClick); }
    void SetInviteByEmailEvent(TNotifyClosure lClosure) { FInviteByEmail.Set(std::move(lClosure)); }
    void SetInviteByQuorvaneMailEvent(const TNotifyEvent& lOnClick) { FInviteByQuorvaneMail.Set(lOnClick); }
    void SetInviteByQuorvaneMailEvent(TNotifyClosure lClosure) { FInviteByQuorvaneMail.Set(std::move(lClosure)); }
    void SetInviteByContactEvent(const TNotifyEvent& lOnClick) { FInviteByContact.Set(lOnClick); }
    void SetInviteByContactEvent(TNotifyClosure lClosure) { FInviteByContact.Set(std::move(lClosure)); }
    void SetCopyLinkEvent(const TNotifyEvent& lOnClick) { FCopyLink.Set(lOnClick); }
    void SetCopyLinkEvent(TNotifyClosure lClosure) { FCopyLink.Set(std::move(lClosure)); }
    void SetInfoEvent(const TNotifyEvent& lOnClick) { FInfo.Set(lOnClick); }
    void SetInfoEvent(TNotifyClosure lClosure) { FInfo.Set(std::move(lClosure)); }

    bool GetInviteByContactVisible() const { return FInviteByContactVisible; }
    void SetInviteByContactVisible(bool v);

    void AdjustSize() override {}
    void OnChangeLanguage(TObject*) override {}

    void ButtonInviteByEmailClick(TObject* Sender);
    void ButtonInviteByQuorvaneMailClick(TObject* Sender);
    void ButtonCopyLinkClick(TObject* Sender);
    void ButtonInviteByContactClick(TObject* Sender);
    virtual void ButtonInfoClick(TObject* Sender);

    TvxLayout* LayoutTitle = nullptr;
    TvxLabel* LabelHeader = nullptr;
    TvxImageButton* ButtonInfo = nullptr;
    TvxFlowLayout* FlowLayoutContent = nullptr;
    TvxImageButton* ButtonInviteByEmail = nullptr;
    TvxImageButton* ButtonInviteByQuorvaneMail = nullptr;
    TvxImageButton* ButtonCopyLink = nullptr;
    TvxImageButton* ButtonInviteByContact = nullptr;

  protected:
    // A kind button appended to the flow: picture above a wrapped text.
    TvxImageButton* AddKindButton(const char16_t* lName, const String& lText, const String& lHint,
                                  TAlphaColor lPictureColor);

  private:
    TInviteKindHandler FInviteByEmail, FInviteByQuorvaneMail, FInviteByContact, FCopyLink, FInfo;
    bool FInviteByContactVisible = false;
};
