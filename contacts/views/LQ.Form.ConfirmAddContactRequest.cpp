/*
 * Builds the prompt that answers an add-contact request and turns the pressed button into the
 * form's modal result. The constructor lays out the controls, looks up the sender's account
 * through the APS session, fills the information label and then has ApplyTexts set the translated
 * texts. ApplyTexts runs again on a language change and reads the request through a pointer the
 * form doesn't own, so the request must outlive the form. No answer is sent from here; it leaves
 * only as the modal result.
 */
#include "contacts/views/LQ.Form.ConfirmAddContactRequest.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.Commands.h"
#include "platform/fmx/FMX.Build.h"

namespace {} // namespace

// The introduction wins over the account, and with neither the result is empty. Without an
// introduction, first name "Ann", last name "Lee" and department "Sales" give "Ann Lee", a
// carriage return and then "Sales".
String ContactRequestInformation(const String& lTitle, const String& lIntroduction, const TAccountData* lAccount) {
    if (!lIntroduction.empty()) return Format(Tr(u"%s says, \"%s\""), {lTitle, lIntroduction});
    if (!lAccount) return {};
    String text = lAccount->GetFirstName();
    if (!lAccount->GetFirstName().empty() && !lAccount->GetLastName().empty())
        text += u" " + lAccount->GetLastName() + u"\r";
    if (!lAccount->GetDepartment().empty()) text += lAccount->GetDepartment();
    return text;
}

TFormConfirmAddContactRequest::TFormConfirmAddContactRequest(TComponent* AOwner,
                                                             TNotificationSubscriptionData* lRequest)
    : TForm(AOwner), FNotificationSubscriptionData(lRequest), FAccountData(std::make_unique<TAccountData>()) {
    SetName(u"FormConfirmAddContactRequest");
    SetCaption(Tr(u"Request From:"));
    SetClientWidth(534);
    SetClientHeight(310);
    SetBorderStyle(TFormBorderStyle::Single);
    GetFill() = TBrush(TBrushKind::Solid, 0xFFF8F8F8);
    auto* header = Make<TvxLabel>(this, this, u"LabelHeader", TAlignLayout::Top, 44);
    header->GetMargins().SetRect({14, 8, 14, 0});
    header->SetStyleLookup(u"ExLargeLabelStyle");
    header->SetText(Tr(u"Add contact request"));
    // The wizard footer's row, left to right: Approve, Decline, Postpone.
    Frame3ButtonsFooter = new TFrame3ButtonsFooter(this);
    Frame3ButtonsFooter->SetAlign(TAlignLayout::Bottom);
    Frame3ButtonsFooter->SetParent(this);
    ButtonApprove = &Frame3ButtonsFooter->GetButtonBack();
    ButtonDecline = &Frame3ButtonsFooter->GetButtonNext();
    ButtonPostpone = &Frame3ButtonsFooter->GetButtonCancel();
    const std::tuple<TvxButton*, const char16_t*, TModalResult> buttons[] = {{ButtonApprove, u"Approve", cApprove},
                                                                             {ButtonDecline, u"Decline", cDecline},
                                                                             {ButtonPostpone, u"Postpone", cPostpone}};
    for (const auto& [button, caption, result] : buttons) {
        Frame3ButtonsFooter->SetCaption(*button, caption);
        // The result is copied into the handler because the array and the loop's references end
        // with the constructor, while a click comes later. Decline's handler, for example, keeps
        // its own 7.
        button->OnClick = [this, result = result](TObject*) { SetModalResult(result); };
    }
    auto* panel = Make<TvxRectangle>(this, this, u"RectangleBody", TAlignLayout::Client);
    panel->GetMargins().SetRect({14, 4, 14, 4});
    panel->SetFillColor(TAlphaColors::White);
    panel->GetPadding().SetRect({12, 10, 12, 10});
    LabelExplanation = Make<TvxLabel>(this, panel, u"LabelExplanation", TAlignLayout::Top, 44);
    LabelExplanation->SetWordWrap(true);
    LabelContactInformation = Make<TvxLabel>(this, panel, u"LabelContactInformation", TAlignLayout::Client);
    LabelContactInformation->SetWordWrap(true);
    LabelContactInformation->SetTextAlign(TTextAlign::Leading);
    Guarded(this, u"Create", [&] {
        // With no request the information label is left unset and the server isn't asked for an
        // account.
        if (!lRequest) return;
        const String title = lRequest->GetTitle();
        bool read = false;
        if (TAPSSession* session = GetAPSSession())
            read = session->GetAccount(APSGuidText(lRequest->FSenderID), *FAccountData) == cAPSResultOk;
        // The account is passed on only when a session exists and GetAccount returned
        // cAPSResultOk. After a failed lookup the null pointer keeps whatever FAccountData holds
        // off the label.
        LabelContactInformation->SetText(
            ContactRequestInformation(title, lRequest->FIntroductionMessage, read ? FAccountData.get() : nullptr));
    });
    // Has to follow the creation of the three buttons and LabelExplanation, which it dereferences
    // unchecked.
    ApplyTexts();
    UILanguage().RegisterComponent(this, true);
}

TFormConfirmAddContactRequest::~TFormConfirmAddContactRequest() {
    UILanguage().UnregisterComponent(this);
}

void TFormConfirmAddContactRequest::ApplyTexts() {
    ButtonApprove->SetText(Tr(u"Approve"));
    ButtonDecline->SetText(Tr(u"Decline"));
    ButtonPostpone->SetText(Tr(u"Postpone"));
    // The title is formatted in anew each time, so a language change rebuilds the whole sentence.
    // With no request the explanation keeps its present text.
    if (FNotificationSubscriptionData)
        LabelExplanation->SetText(Format(Tr(u"%s wants to add you to his/her contact list. Do you Approve?"),
                                         {FNotificationSubscriptionData->GetTitle()}));
}

void TFormConfirmAddContactRequest::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] { ApplyTexts(); });
}
