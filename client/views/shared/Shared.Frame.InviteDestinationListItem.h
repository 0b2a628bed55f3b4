// One address chip of the invitation mail's To and Reply To lists: a blue rounded label that opens into
// an editor on a click, turns red while its text is no valid address, and deletes itself through its
// button or by being emptied. Its release waits in the deferred queue, never inside its own handler.
#pragma once

#include <memory>

#include "client/logic/pipes/Shared.Contacts.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/rtl/Values.h"

class TFrameInviteDestinationListItem;
using TFinishEditEvent = TDelegate<void(TObject* lObject, bool lDelete)>;
using TValidEmailEvent = TDelegate<void(TObject* Sender, bool lValidEmail)>;

class TFrameInviteDestinationListItem : public TFrame, public IvxGetText {
  public:
    static constexpr TAlphaColor cValidColor = 0xFF2B97E3;
    static constexpr TAlphaColor cInvalidColor = 0xFFF75843;
    static constexpr float cChipHeight = 24;
    static constexpr float cEmptyTextWidth = 5;
    static constexpr float cEditorTextMargins = 12;

    // The chip keeps its own copy of the contact.
    TFrameInviteDestinationListItem(TComponent* AOwner, const TContact& lBaseContact);
    ~TFrameInviteDestinationListItem() override;
    TFrameInviteDestinationListItem(const TFrameInviteDestinationListItem&) = delete;
    TFrameInviteDestinationListItem& operator=(const TFrameInviteDestinationListItem&) = delete;

    void SetEditMode(bool lAvailable);
    bool GetEditMode() const { return EditName->GetVisible(); }
    TContact& GetBaseContact() { return *FBaseContact; }
    bool GetIsValidEmail() const { return FValidEmail; }
    bool GetIsEmptyEmail() const { return EditName->GetText().empty(); }
    const String& GetUniqueID() const { return FUniqueID; }
    // A delete is queued, the chip waits for its release.
    bool GetDeleting() const { return FDeleting; }
    void OnChangeLanguage(TObject*) override {}

    TFinishEditEvent OnFinishEdit;
    TValidEmailEvent OnValidEMail;

    void ButtonDeleteClick(TObject* Sender);
    void RectangleBackgroundClick(TObject* Sender);
    void EditNameChangeTracking(TObject* Sender);
    void EditNameExit(TObject* Sender);
    void EditNameKeyUp(TObject* Sender, Word& Key, Char& KeyChar, TShiftState Shift);
    void LabelNameResize(TObject* Sender);

    TvxRectangle* RectangleBackground = nullptr;
    TvxEdit* EditName = nullptr;
    TvxLabel* LabelName = nullptr;
    TvxImageButton* ButtonDelete = nullptr;

  private:
    void ChangeEditWidth();
    void SetSelfWidth(float lWidth);
    void EndEditMode();
    void UpdateEmail();
    void DeleteSelf();
    void ReleaseSelf(const TValue& lParam);

    std::unique_ptr<TContact> FBaseContact;
    bool FValidEmail = false;
    String FUniqueID;
    bool FDeleting = false;
    bool FEnding = false;
};
