/*
 * Shows a caption, an explanation and one row per contact, and reports the user's consent through
 * a delegate. The constructor copies the list of pointers into FList and fills the rows from it;
 * OK hands the same list to OnFinishConfirm and then sets mrOk. Cancel and Escape end with
 * mrCancel and don't call the delegate. The opener has to assign OnFinishConfirm after
 * construction and before showing the window.
 */
#include "client/views/shared/Shared.Form.ConfirmActionForContacts.h"

#include "client/views/shared/Shared.Frame.ConfirmActionListItem.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"

// The vector is copied but the contacts are not, so they must live as long as the dialog. A
// contact given twice gets two rows.
TFormConfirmActionForContacts::TFormConfirmActionForContacts(TComponent* lOwner,
                                                             const std::vector<TSharedContact*>& lSendList,
                                                             const String& lCaption, const String& lExplanation)
    : TForm(lOwner), FList(lSendList) {
    SetName(u"FormConfirmActionForContacts");
    SetCaption(TLanguage::TranslateText(u"Meeting invitation"));
    SetClientWidth(382);
    SetClientHeight(336);
    SetBorderStyle(TFormBorderStyle::Single);
    SetFormStyle(TFormStyle::StayOnTop);
    SetPosition(TFormPosition::OwnerFormCenter);
    GetFill() = TBrush(TBrushKind::Solid, 0xFFF8F8F8);
    Frame2ButtonsFooter = new TFrame2ButtonsFooter(this);
    Frame2ButtonsFooter->SetAlign(TAlignLayout::Bottom);
    Frame2ButtonsFooter->SetParent(this);
    Frame2ButtonsFooter->GetButtonOK().OnClick =
        MakeMethod(this, &TFormConfirmActionForContacts::Frame2ButtonsFooterButtonOKClick);
    Frame2ButtonsFooter->GetButtonCancel().ModalResult = mrCancel;
    auto* content = new TvxLayout(this);
    content->SetName(u"LayoutContent");
    content->SetAlign(TAlignLayout::Client);
    content->GetPadding().SetRect({14, 14, 14, 0});
    content->SetParent(this);
    LabelExplanation = new TvxLabel(this);
    LabelExplanation->SetName(u"LabelExplanation");
    LabelExplanation->SetAlign(TAlignLayout::Top);
    LabelExplanation->SetHeight(47);
    LabelExplanation->SetWordWrap(true);
    LabelExplanation->SetParent(content);
    ListBoxInvitedContact = new TvxListBox(this);
    ListBoxInvitedContact->SetName(u"ListBoxInvitedContact");
    ListBoxInvitedContact->SetAlign(TAlignLayout::Client);
    // The list is for reading: without hit testing the mouse can't select a row.
    ListBoxInvitedContact->SetHitTest(false);
    ListBoxInvitedContact->SetParent(content);
    OnKeyDown = [this](TObject*, Word& Key, Char&, TShiftState Shift) {
        if (Key == vkEscape && Shift.Empty()) SetModalResult(mrCancel);
    };
    Guarded(this, u"Create", [&] {
        // Replaces the general title set above, even when the given caption is empty.
        SetCaption(lCaption);
        LabelExplanation->SetText(lExplanation);
        for (TSharedContact* contact : FList) {
            auto* item = new TvxMSListBoxItem(this);
            item->SetHeight(26);
            item->SetParent(ListBoxInvitedContact);
            item->SetFrame(new TFrameConfirmActionListItem(item, contact));
        }
    });
    UILanguage().RegisterComponent(this, false);
}

TFormConfirmActionForContacts::~TFormConfirmActionForContacts() {
    UILanguage().UnregisterComponent(this);
}

// The delegate runs before the modal result is set, so its work is done by the time the opener's
// ShowModal returns. Without a delegate the dialog simply ends with mrOk.
void TFormConfirmActionForContacts::Frame2ButtonsFooterButtonOKClick(TObject*) {
    Guarded(this, u"Frame2ButtonsFooterButtonOKClick", [&] {
        if (OnFinishConfirm) OnFinishConfirm(this, FList);
    });
    SetModalResult(mrOk);
}
