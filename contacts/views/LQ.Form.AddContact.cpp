/*
 * Runs a wizard in one window whose three pages share the same area, with SetCurrentPageState
 * showing one of them and adjusting the footer buttons to it. A search fills FResultList and then,
 * in the same order, the rows of ListResults and the ids in FRowAccounts, so that a row's index
 * leads to its account. The choice is not stored: ChosenAccounts reads it from the rows whenever
 * Next is updated, the duplicates are checked or the requests are sent. The result list must
 * therefore stay filled while page 2 is showing.
 */
#include "contacts/views/LQ.Form.AddContact.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxTaskForms.h"
#include "platform/fmx/FMX.Build.h"

namespace {

// One result row: the name, then the full name, department and city that are known.
String RowText(const TAccountData& a) {
    // The parts are joined with blanks and trimmed later. With no names at all this leaves a
    // single blank, which Trim turns into an empty part that the loop skips; "Ann" and "Lee"
    // without a middle name give "Ann Lee".
    String full = a.GetFirstName() + u" ";
    if (!a.GetMiddleName().empty()) full += a.GetMiddleName() + u" ";
    full += a.GetLastName();
    String text = a.GetCN();
    for (const String& part : {Trim(full), a.GetDepartment(), a.GetCity()})
        if (!part.empty()) text += u"  \u00B7  " + part;
    return text;
}

} // namespace

String AddContactFailureText(int32_t lCode) {
    switch (lCode) {
    case 2:
        return Tr(u"The contact which you are trying to add is invalid. Do you want to try again?");
    case 3:
        // Sentence and noun are translated separately and joined at the placeholder, so a
        // translation of the sentence has to keep its %s.
        return StringReplace(Tr(u"You are already subscribed to this %s."), u"%s", Tr(u"contact"), 0);
    case 4:
        return StringReplace(Tr(u"%s is not part of this deployment."), u"%s", Tr(u"The contact"), 0);
    case 5:
        return Tr(u"A DBS error occured while trying to subscribe. Do you want to try again?");
    case 6:
        return Tr(u"The APS received an empty AnsiString from the DBS. Do you want to try again?");
    // A code without a text yields an empty string, and ShowError then has just its heading to
    // show.
    default:
        return {};
    }
}

TFormAddContact::TFormAddContact(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormAddContact");
    SetCaption(Tr(u"Add Contact"));
    SetClientWidth(500);
    SetClientHeight(325);
    SetBorderStyle(TFormBorderStyle::Single);
    GetFill() = TBrush(TBrushKind::Solid, 0xFFF8F8F8);

    auto* title = Make<TvxLabel>(this, this, u"LabelTitle", TAlignLayout::Top, 44);
    title->GetMargins().SetRect({14, 8, 14, 0});
    title->SetStyleLookup(u"ExLargeLabelStyle");
    title->SetText(Tr(u"Add a contact to my contact list"));

    Frame3ButtonsFooter = new TFrame3ButtonsFooter(this);
    Frame3ButtonsFooter->SetAlign(TAlignLayout::Bottom);
    Frame3ButtonsFooter->SetParent(this);
    // The three buttons belong to the footer frame. These pointers are shortcuts into it and must
    // not be freed or used after it.
    ButtonNext = &Frame3ButtonsFooter->GetButtonNext();
    ButtonBack = &Frame3ButtonsFooter->GetButtonBack();
    ButtonCancel = &Frame3ButtonsFooter->GetButtonCancel();
    ButtonNext->OnClick = MakeMethod(this, &TFormAddContact::ButtonNextClick);
    ButtonBack->OnClick = MakeMethod(this, &TFormAddContact::ButtonBackClick);
    ButtonCancel->OnClick = MakeMethod(this, &TFormAddContact::ButtonCancelClick);

    LayoutPages = Make<TvxLayout>(this, this, u"LayoutPages", TAlignLayout::Client);
    LayoutPages->GetPadding().SetRect({14, 4, 14, 0});

    Page1 = MakePage(u"FrameAddContactPage1");
    auto* prompt = Make<TvxLabel>(this, Page1, u"LabelSearch", TAlignLayout::Top, 22);
    prompt->SetText(Tr(u"Enter the e-mail address of the contact you want to add:"));
    auto* searchRow = Make<TvxLayout>(this, Page1, u"LayoutSearch", TAlignLayout::Top, 26);
    ButtonSearch = Make<TvxButton>(this, searchRow, u"ButtonSearch", TAlignLayout::Right);
    ButtonSearch->SetWidth(85);
    ButtonSearch->GetMargins().SetLeft(8);
    ButtonSearch->SetText(Tr(u"Search"));
    ButtonSearch->OnClick = MakeMethod(this, &TFormAddContact::ButtonSearchClick);
    EditSearch = Make<TvxEdit>(this, searchRow, u"EditSearch", TAlignLayout::Client);
    EditSearch->OnKeyDown = MakeMethod(this, &TFormAddContact::EditSearchKeyDown);
    EditSearch->OnChangeTracking = MakeMethod(this, &TFormAddContact::EditSearchChange);
    LabelSearching = Make<TvxLabel>(this, Page1, u"LabelSearching", TAlignLayout::Top, 22);
    LabelSearching->SetText(Tr(u"Searching"));
    LabelSearching->SetVisible(false);
    LabelNotFound = Make<TvxLabel>(this, Page1, u"LabelNotFound", TAlignLayout::Top, 22);
    LabelNotFound->SetText(Tr(u"Account not found"));
    LabelNotFound->SetVisible(false);
    ListResults = Make<TListBox>(this, Page1, u"ListResults", TAlignLayout::Client);
    ListResults->GetMargins().SetTop(6);
    ListResults->SetItemHeight(28);
    // Several accounts can be chosen at once; later steps take the whole set.
    ListResults->MultiSelectStyle = TMultiSelectStyle::Default;
    ListResults->OnChange = MakeMethod(this, &TFormAddContact::ListResultsChange);
    ListResults->SetVisible(false);

    Page2 = MakePage(u"FrameAddContactPage2");
    auto* intro = Make<TvxLabel>(this, Page2, u"LabelMessage", TAlignLayout::Top, 22);
    intro->SetText(Tr(u"Introduce yourself (optional):"));
    MemoMessage = Make<TMemo>(this, Page2, u"MemoMessage", TAlignLayout::Client);
    // The text is copied at each change, so the introduction is ready when page 2 sends it and is
    // still there after going back and forth.
    MemoMessage->OnChangeTracking = [this](TObject*) { FIntroductionMessage = MemoMessage->GetText(); };

    Page3 = MakePage(u"FrameAddContactPage3");
    auto* done = Make<TvxLabel>(this, Page3, u"LabelDone", TAlignLayout::Top, 26);
    TFont bold = done->GetFont();
    bold.Style = TFontStyles{TFontStyle::fsBold};
    done->SetFont(bold);
    done->SetText(Tr(u"Add contact completed successfully!"));
    auto* doneText = Make<TvxLabel>(this, Page3, u"LabelDoneText", TAlignLayout::Top, 60);
    doneText->SetWordWrap(true);
    doneText->SetText(Tr(u"You have successfully added a contact to your contact list. Once they have approved your "
                         u"request you will see them in your contact list."));
    // Comes after all controls exist, because it touches the three pages, the footer and, through
    // UpdateNext, the result list. No row is there yet, so Next starts disabled.
    SetCurrentPageState(cpsPage1);
    UILanguage().RegisterComponent(this, true);
}

// Matches the registration at the end of the constructor; otherwise the language object would keep
// a pointer to a destroyed form.
TFormAddContact::~TFormAddContact() {
    UILanguage().UnregisterComponent(this);
}

TvxLayout* TFormAddContact::MakePage(const char16_t* lName) {
    return Make<TvxLayout>(this, LayoutPages, lName, TAlignLayout::Client);
}

// Can be entered from any page, since every visibility and caption is set from lPage alone and
// nothing depends on the page before.
void TFormAddContact::SetCurrentPageState(TCurrentPageState lPage) {
    Guarded(this, u"SetCurrentPageState", [&] {
        // The new state is stored first because ListResultsChange consults it to decide whether
        // Next may be touched.
        FCurrentPageState = lPage;
        Page1->SetVisible(lPage == cpsPage1);
        Page2->SetVisible(lPage == cpsPage2);
        Page3->SetVisible(lPage == cpsPage3);
        ButtonBack->SetVisible(lPage == cpsPage2);
        ButtonCancel->SetVisible(lPage != cpsPage3);
        Frame3ButtonsFooter->SetCaption(*ButtonNext, lPage == cpsPage3 ? u"OK" : u"Next");
        // Going back to page 1 works out Next anew from the rows still selected. Page 2 needs no
        // input, as the introduction is optional, so Next is simply enabled there.
        if (lPage == cpsPage1) UpdateNext();
        if (lPage == cpsPage2) ButtonNext->SetEnabled(true);
        if (lPage == cpsPage3) ButtonNext->SetEnabled(true);
    });
}

// Maps each selected row through FRowAccounts to its entry in FResultList and returns copies, so
// the result stays valid if a later search empties the list.
TAccountResults TFormAddContact::ChosenAccounts() const {
    TAccountResults chosen;
    // Both bounds are needed: while a search refills the list, a row exists for a moment before
    // its id is added to FRowAccounts, and a change event at that point ends up here.
    for (int i = 0; i < ListResults->GetCount() && i < int(FRowAccounts.size()); ++i) {
        if (!ListResults->GetListItem(i)->GetIsSelected()) continue;
        const auto it = FResultList.find(FRowAccounts[size_t(i)]);
        if (it == FResultList.end()) continue;
        auto copy = std::make_unique<TAccountData>();
        copy->Assign(it->second.get());
        chosen.emplace(it->first, std::move(copy));
    }
    return chosen;
}

void TFormAddContact::UpdateNext() {
    ButtonNext->SetEnabled(!ChosenAccounts().empty());
}

void TFormAddContact::SearchForContacts() {
    Guarded(this, u"SearchForContacts", [&] {
        const String text = Trim(EditSearch->GetText());
        // A blank search text leaves the earlier results and selection as they are.
        if (text.empty()) return;
        LabelSearching->SetVisible(true);
        ListResults->SetVisible(false);
        LabelNotFound->SetVisible(false);
        // Accounts, row ids and rows are emptied together. Leaving one of them filled would pair
        // new rows with accounts of the previous search.
        FResultList.clear();
        FRowAccounts.clear();
        ListResults->Clear();
        ContactLogic().SearchContactsWithText(text, FResultList);
        LabelSearching->SetVisible(false);
        for (const auto& [id, account] : FResultList) {
            // Row and id are added in the same pass, which keeps index i of the list and of
            // FRowAccounts on the same account.
            ListResults->AddItem(RowText(*account));
            FRowAccounts.push_back(id);
        }
        ListResults->SetVisible(!FResultList.empty());
        LabelNotFound->SetVisible(FResultList.empty());
        // A single account found is the one meant.
        if (FResultList.size() == 1) ListResults->GetListItem(0)->SetIsSelected(true);
        // Typing has switched Next off, so it has to be worked out again after the search. Only a
        // single hit is preselected; with more, Next waits for the user's choice.
        UpdateNext();
        if (ButtonNext->GetEnabled()) ButtonNext->SetFocus();
    });
}

void TFormAddContact::ButtonSearchClick(TObject*) {
    SearchForContacts();
}

// Any key clears the notes of the last search. Enter searches, but not together with Shift or
// Ctrl.
void TFormAddContact::EditSearchKeyDown(TObject*, Word& Key, Char&, TShiftState Shift) {
    Guarded(this, u"EditSearchKeyDown", [&] {
        LabelSearching->SetVisible(false);
        LabelNotFound->SetVisible(false);
        if (Key == vkReturn && !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl)) {
            // A zeroed key counts as handled, so the same Enter does not go on to another control.
            Key = 0;
            SearchForContacts();
        }
    });
}

// Once the text differs from what was searched, the selection belongs to an old query. Next stays
// off until a new search or a change of selection enables it.
void TFormAddContact::EditSearchChange(TObject*) {
    ButtonNext->SetEnabled(false);
}

// Limited to page 1, because on the other pages Next must stay enabled whatever the list reports.
void TFormAddContact::ListResultsChange(TObject*) {
    if (FCurrentPageState == cpsPage1) UpdateNext();
}

void TFormAddContact::ShowError(const String& lText) {
    if (FShowError) {
        FShowError(Tr(u"Add contact failed!"), lText);
        return;
    }
    TaskMessageDlg(itError, Tr(u"Add contact failed!"), lText, {}, {tbOK}, int(TFormPosition::MainFormCenter), this);
}

// Moves the wizard forward: page 1 checks the choice, page 2 sends the requests, and page 3 closes
// the form with mrOk.
void TFormAddContact::ButtonNextClick(TObject*) {
    Guarded(this, u"ButtonNextClick", [&] {
        switch (FCurrentPageState) {
        case cpsPage1: {
            const TAccountResults chosen = ChosenAccounts();
            if (chosen.empty()) return;
            // Duplicates are refused before the introduction is asked for; the user stays on page
            // 1 and can choose differently.
            if (ContactLogic().IsSubscriptionContactDuplicated(chosen)) {
                ShowError(Tr(u"The contact you want to add is already in your contact list."));
                return;
            }
            SetCurrentPageState(cpsPage2);
            break;
        }
        case cpsPage2: {
            const TAccountResults chosen = ChosenAccounts();
            const int32_t r =
                chosen.empty() ? 0 : ContactLogic().SendSubscription(chosen, u"", FIntroductionMessage, false);
            // Zero means success. Any other code keeps page 2 open with its text, so that pressing
            // Next again repeats the attempt.
            if (r == 0)
                SetCurrentPageState(cpsPage3);
            else
                ShowError(AddContactFailureText(r));
            break;
        }
        case cpsPage3:
            SetModalResult(mrOk);
            break;
        }
    });
}

void TFormAddContact::ButtonBackClick(TObject*) {
    if (FCurrentPageState == cpsPage2)
        SetCurrentPageState(cpsPage1);
    else if (FCurrentPageState == cpsPage3)
        SetCurrentPageState(cpsPage2);
}

// Sending happens only when Next is pressed on page 2, so cancelling before that leaves nothing to
// undo.
void TFormAddContact::ButtonCancelClick(TObject*) {
    SetModalResult(mrCancel);
}
