// A contact's picture drawn round: the chat list's and the chat window's members, the chat invitation's
// inviter, the add-contact wizard's accounts and the request's sender. A contact without a picture shows its
// initials on a disc of its own colour; an offline member shows dimmed.
#pragma once

#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiSelectableCell.h"
#include "platform/fmx/FMX.Effects.h"

class TMemberOID;

// A contact's picture: its own when lPicture decodes, else its initials drawn on the name's colour (large
// enough for the biggest round picture on a doubled scale). True for its own picture.
bool ContactPicture(const TBytes& lPicture, const String& lName, TBitmap& lBitmap);

// A picture shown through a circle centred on it; the centre follows the scene's scale.
class TChatRoundPicture : public TvxLayout {
  public:
    explicit TChatRoundPicture(TComponent* AOwner);
    // The picture, or when there is none or it does not decode, lName's initials.
    void SetPicture(const TBytes& lPicture, const String& lName, bool lOffline);
    void PrepareForPaint() override;
    // Whether the last picture set was drawn from the name.
    bool GetBuiltIn() const { return FBuiltIn; }

  private:
    void ResetScale();
    TvxImage* FImage;
    TCircleTransitionEffect* FEffect;
    TPointF FCircleCenter;
    float FCircleScale = 0;
    bool FBuiltIn = true;
};

// A 40 by 40 cell of one chat member in the chat list's details.
class TFrameChatListContactItem : public TFrame {
  public:
    explicit TFrameChatListContactItem(TComponent* AOwner);
    void SetMember(const TGUID& lMember);
    const TGUID& GetMember() const { return FDN; }

  private:
    void DrawImage();
    TGUID FDN;
    TChatRoundPicture* FPicture;
};

// A member's row in the chat window's member list: the round picture and the name.
class TFrameChatMemberListItem : public TvxMSCell {
  public:
    static constexpr float cHeight = 40;
    explicit TFrameChatMemberListItem(TComponent* AOwner);
    void SetMember(const TGUID& lMember);
    const TGUID& GetMember() const { return FDN; }
    TChatRoundPicture& GetPicture() { return *FPicture; }
    TvxLabel& GetLabelName() { return *FLabelName; }

  private:
    TGUID FDN;
    TChatRoundPicture* FPicture;
    TvxLabel* FLabelName;
};
