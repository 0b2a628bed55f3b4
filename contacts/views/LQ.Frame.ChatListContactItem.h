// A member's picture drawn round: the chat list's member pictures, the chat invitation's inviter. A member
// without a picture, or offline, shows the program's built-in picture.
#pragma once

#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Effects.h"

class TMemberOID;

// A picture shown through a circle centred on it; the centre follows the scene's scale.
class TChatRoundPicture : public TvxLayout {
  public:
    explicit TChatRoundPicture(TComponent* AOwner);
    // The picture (or, when it does not decode, the built-in one; lDefault picks the default over "none").
    void SetPicture(const TBytes& lPicture, bool lOffline, bool lDefault = false);
    void PrepareForPaint() override;
    // Whether the last picture set was a built-in one.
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
