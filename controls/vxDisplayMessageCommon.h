// The display-message record: a notice or question described once (window kind, icon, texts, buttons,
// time, place, verification check box, link) and carried as bytes in the extensible-string encoding,
// so that it can be built in one place and shown in another.
#pragma once

#include "platform/rtl/Classes.h"

enum TvxDisplayMessageType : uint8_t { dmtBalloon, dmtTaskDialog, dmtPopup };
enum TvxDisplayIconType : uint8_t {
    ditDefault,
    ditInformation,
    ditWarning,
    ditError,
    ditConfirmation,
    ditCustom,
    ditBitmap
};
enum TvxDisplayMessagePosition : uint8_t {
    dmpMainFormCenter,
    dmpScreenCenter,
    dmpDesktopCenter,
    dmpRightOfControl,
    dmpBelowControl,
    dmpLeftOfControl,
    dmpAboveControl
};

struct TvxDisplayMessageFields;

class TvxDisplayMessageCommon : public TObject {
  public:
    TvxDisplayMessageCommon() = default;
    // Reads a record; missing entries give 0, empty texts and false.
    static TvxDisplayMessageCommon LoadFromByteArray(const TBytes& lValue);
    void ReadFromByteArray(const TBytes& lValue);
    // Every field at its empty value is left out.
    TBytes SaveToByteArray() const;

    TvxDisplayMessageType GetMessageType() const { return FMessageType; }
    void SetMessageType(TvxDisplayMessageType v) { FMessageType = v; }
    TvxDisplayIconType GetIconType() const { return FIconType; }
    void SetIconType(TvxDisplayIconType v) { FIconType = v; }
    const String& GetHeader() const { return FHeader; }
    void SetHeader(const String& v) { FHeader = v; }
    const String& GetMessage() const { return FMessage; }
    void SetMessage(const String& v) { FMessage = v; }
    // The name of a control of the main form that a balloon points at.
    const String& GetAssociate() const { return FAssociate; }
    void SetAssociate(const String& v) { FAssociate = v; }
    // Button captions joined by ",".
    const String& GetButton() const { return FButton; }
    void SetButton(const String& v) { FButton = v; }
    // Milliseconds shown; 0: the default rule.
    int32_t GetDuration() const { return FDuration; }
    void SetDuration(int32_t v) { FDuration = v; }
    TvxDisplayMessagePosition GetPosition() const { return FPosition; }
    void SetPosition(TvxDisplayMessagePosition v) { FPosition = v; }
    int32_t GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t v) { FImageIndex = v; }
    const String& GetVerification() const { return FVerification; }
    void SetVerification(const String& v) { FVerification = v; }
    bool GetVerificationChecked() const { return FVerificationChecked; }
    void SetVerificationChecked(bool v) { FVerificationChecked = v; }
    int32_t GetMessageID() const { return FMessageID; }
    void SetMessageID(int32_t v) { FMessageID = v; }
    // A link text as for task dialogs (one "<a " tag).
    const String& GetHyperlink() const { return FHyperlink; }
    void SetHyperlink(const String& v) { FHyperlink = v; }

  private:
    friend struct TvxDisplayMessageFields;
    TvxDisplayMessageType FMessageType = dmtBalloon;
    TvxDisplayIconType FIconType = ditDefault;
    String FHeader;
    String FMessage;
    String FAssociate;
    String FButton;
    int32_t FDuration = 0;
    TvxDisplayMessagePosition FPosition = dmpMainFormCenter;
    int32_t FImageIndex = 0;
    String FVerification;
    bool FVerificationChecked = false;
    int32_t FMessageID = 0;
    String FHyperlink;
};
