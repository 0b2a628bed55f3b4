/*
 * Builds the editor for a meeting invitation and hands the finished mail to the opener's OnSend,
 * which does the sending. The address chips in the two flow layouts are the address data itself:
 * GetChips reads them, SetSendButtonEnable judges them and CollectAddresses turns them into lists.
 * Choosing a template fetches its data through OnGetTemplateData and fills the subject and one of
 * two body controls. Which body is visible also decides what is sent and as which content type.
 * Printing and saving share the text made by GetDocumentContent.
 */
#include "client/views/shared/Shared.Form.InviteByQuorvaneMail.h"

#include "client/logic/pipes/Shared.MailAddress.h"
#include "client/views/shared/Shared.HtmlLinks.h"
#include "common/vxConferenceTypes.Data.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxDialogKeys.h"
#include "controls/FMX.vxPictures.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/HX.View.Layout.h"
#include "platform/fmx/FMX.Build.h"

namespace {

constexpr int32_t cScreenCenter = 4;
constexpr TAlphaColor cFrameGrey = 0xFFB9B9B9;

// A button's picture from the icon theme, drawn for scale 2 and shown smaller at scale 1.
TBitmap ToolPicture(const char16_t* lIcon) {
    TBitmap b;
    DrawPicture({lIcon, lIcon, nullptr, 0}, 16, 16, 2, b);
    return b;
}

// The delimited-text form of a string list: an entry with a blank, a comma or a quote is quoted, its
// quotes doubled.
String JoinDelimited(const std::vector<String>& lItems) {
    String text;
    for (const String& item : lItems) {
        if (!text.empty()) text += u',';
        if (item.find_first_of(u" ,\"") == String::npos) {
            text += item;
            continue;
        }
        text += u'"';
        for (const char16_t c : item) {
            if (c == u'"') text += u'"';
            text += c;
        }
        text += u'"';
    }
    return text;
}

// Shortens a path for messages: "/home/a/list.csv" gives "list.csv", and a name without a slash
// comes back whole.
String FileNameOnly(const String& lPath) {
    const size_t slash = lPath.find_last_of(u'/');
    return slash == String::npos ? lPath : lPath.substr(slash + 1);
}

} // namespace

TFormInviteByQuorvaneMail::TFormInviteByQuorvaneMail(TComponent* AOwner, const String& lSaveToFolder,
                                                     const TGUID& lConferenceID, const TGUID& lTemplateID,
                                                     const std::vector<TMessageTemplate*>& lTemplateList,
                                                     const String& lReplyTo, bool lEmailToSelf,
                                                     const TSendEvent& lOnSend,
                                                     const TGetTemplateDataEvent& lOnGetTemplateData,
                                                     const String& lRoomSystemSubject, const String& lRoomSystemMsg)
    : TForm(AOwner) {
    CloseOnEscape(*this);
    SetName(u"FormInviteByQuorvaneMail");
    SetCaption(Tr(u"Edit Meeting Invitation"));
    SetClientWidth(500);
    SetClientHeight(477);
    SetPosition(TFormPosition::MainFormCenter);
    SetFormStyle(TFormStyle::StayOnTop);
    GetFill().Color = 0xFFF8F8F8;
    GetPadding().SetRect({14, 14, 14, 14});
    OnClose = MakeMethod(this, &TFormInviteByQuorvaneMail::FormClose);

    // ---- header: Send, the To list and the add button
    auto* header = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top);
    header->SetHeight(110);
    ButtonSend = Make<TvxImageButton>(this, header, u"ButtonSend", TAlignLayout::Left);
    ButtonSend->SetSize(68, 60);
    ButtonSend->SetText(Tr(u"Send"));
    ButtonSend->SetBitmapAlign(TAlignLayout::Top);
    const TBitmap send = ToolPicture(u"mail-send-symbolic");
    ButtonSend->SetBitmap(&send);
    ButtonSend->GetMargins().SetBottom(50);
    ButtonSend->OnClick = MakeMethod(this, &TFormInviteByQuorvaneMail::ButtonSendClick);
    auto* replyRow = Make<TvxLayout>(this, header, u"LayoutReplyTo", TAlignLayout::Bottom);
    replyRow->SetHeight(34);
    LabelTo = Make<TvxLabel>(this, header, u"LabelTo", TAlignLayout::Left);
    LabelTo->SetWidth(26);
    LabelTo->GetMargins().SetLeft(8);
    LabelTo->SetText(Tr(u"To: "));
    ButtonAddContact = Make<TvxImageButton>(this, header, u"ButtonAddContact", TAlignLayout::Right);
    ButtonAddContact->SetSize(24, 24);
    // Of the header's 110, the reply row takes 34 and this bottom margin 52, which leaves the
    // button its height of 24.
    ButtonAddContact->GetMargins().SetRect({4, 0, 0, 52});
    const TBitmap add = ToolPicture(u"contact-new-symbolic");
    ButtonAddContact->SetBitmap(&add);
    ButtonAddContact->OnClick = MakeMethod(this, &TFormInviteByQuorvaneMail::ButtonAddContactClick);
    FramedVertScrollBoxDestination =
        Make<TVertScrollBox>(this, header, u"FramedVertScrollBoxDestination", TAlignLayout::Client);
    FramedVertScrollBoxDestination->SetCursor(crIBeam);
    FramedVertScrollBoxDestination->OnClick =
        MakeMethod(this, &TFormInviteByQuorvaneMail::FramedVertScrollBoxDestinationClick);
    FlowLayoutDestinationList = Make<TvxFlowLayout>(this, FramedVertScrollBoxDestination->GetContent(),
                                                    u"FlowLayoutDestinationList", TAlignLayout::Top);
    FlowLayoutDestinationList->GetMargins().SetRect({5, 5, 5, 5});
    FlowLayoutDestinationList->SetFixedWidth(true);
    // Clicks on the free space between chips must fall through to the scroll box, whose handler
    // adds an empty chip.
    FlowLayoutDestinationList->SetHitTest(false);
    LabelReplyTo = Make<TvxLabel>(this, replyRow, u"LabelReplyTo", TAlignLayout::Left);
    LabelReplyTo->SetWidth(94);
    LabelReplyTo->SetText(Tr(u"Reply To:"));
    FramedVertScrollBoxReplyTo =
        Make<TVertScrollBox>(this, replyRow, u"FramedVertScrollBoxReplyTo", TAlignLayout::Client);
    FramedVertScrollBoxReplyTo->SetCursor(crIBeam);
    FramedVertScrollBoxReplyTo->OnClick = MakeMethod(this, &TFormInviteByQuorvaneMail::FramedVertScrollBoxReplyToClick);
    FlowLayoutReplyToList = Make<TvxFlowLayout>(this, FramedVertScrollBoxReplyTo->GetContent(),
                                                u"FlowLayoutReplyToList", TAlignLayout::Top);
    FlowLayoutReplyToList->GetMargins().SetRect({5, 5, 5, 5});
    FlowLayoutReplyToList->SetFixedWidth(true);
    // As in the To list, a click beside the chips has to reach the scroll box behind them.
    FlowLayoutReplyToList->SetHitTest(false);

    LineSplitter = Make<TLine>(this, this, u"LineSplitter", TAlignLayout::Top);
    LineSplitter->LineType = TLineType::Top;
    LineSplitter->SetHeight(9);
    LineSplitter->SetStrokeColor(cFrameGrey);
    LineSplitter->GetMargins().SetTop(4);

    // ---- bottom: the copy to self
    LayoutSendCopy = Make<TvxLayout>(this, this, u"LayoutSendCopy", TAlignLayout::Bottom);
    LayoutSendCopy->SetHeight(19);
    CheckBoxSendCopy = Make<TvxCheckBox>(this, LayoutSendCopy, u"CheckBoxSendCopy", TAlignLayout::Client);
    CheckBoxSendCopy->SetText(Tr(u"Send a copy of the invite to myself"));

    // ---- body: template, subject and the message box
    LayoutBody = Make<TvxLayout>(this, this, u"LayoutBody", TAlignLayout::Client);
    LayoutTemplate = Make<TvxLayout>(this, LayoutBody, u"LayoutTemplate", TAlignLayout::Top);
    LayoutTemplate->SetHeight(30);
    LabelTemplate = Make<TvxLabel>(this, LayoutTemplate, u"LabelTemplate", TAlignLayout::Left);
    LabelTemplate->SetWidth(90);
    LabelTemplate->SetText(Tr(u"Template:"));
    ComboBoxTemplates = Make<TvxComboBox>(this, LayoutTemplate, u"ComboBoxTemplates", TAlignLayout::Client);
    ComboBoxTemplates->GetMargins().SetBottom(4);
    ComboBoxTemplates->OnChange = MakeMethod(this, &TFormInviteByQuorvaneMail::ComboBoxTemplatesChange);
    LayoutSubject = Make<TvxLayout>(this, LayoutBody, u"LayoutSubject", TAlignLayout::Top);
    LayoutSubject->SetHeight(30);
    // Both rows are aligned to the top; the larger Y places the subject below the template row.
    LayoutSubject->SetPosition({0, 100});
    LabelSubject = Make<TvxLabel>(this, LayoutSubject, u"LabelSubject", TAlignLayout::Left);
    LabelSubject->SetWidth(90);
    LabelSubject->SetText(Tr(u"Subject:"));
    EditSubject = Make<TvxEdit>(this, LayoutSubject, u"EditSubject", TAlignLayout::Client);
    EditSubject->GetMargins().SetBottom(4);
    RectangleMemoMessageBody = Make<TvxRectangle>(this, LayoutBody, u"RectangleMemoMessageBody", TAlignLayout::Client);
    RectangleMemoMessageBody->SetFillColor(0xFFFFFFFF);
    RectangleMemoMessageBody->SetStrokeColor(cFrameGrey);
    RectangleMemoMessageBody->GetPadding().SetRect({1, 1, 1, 1});
    RectangleTools = Make<TvxRectangle>(this, RectangleMemoMessageBody, u"RectangleTools", TAlignLayout::Top);
    RectangleTools->SetHeight(32);
    RectangleTools->SetFillColor(0xFFFFFFFF);
    RectangleTools->SetStrokeThickness(0);
    // Makes one tool button. Margins of 4 above and below fit its 24 into the bar's 32, and left
    // alignment lines the buttons up in the order of these calls.
    const auto tool = [&](const char16_t* lName, const String& lHint, const char16_t* lIcon,
                          void (TFormInviteByQuorvaneMail::*lClick)(TObject*)) {
        auto* b = Make<TvxImageButton>(this, RectangleTools, lName, TAlignLayout::Left);
        b->SetSize(24, 24);
        b->GetMargins().SetRect({4, 4, 0, 4});
        const TBitmap picture = ToolPicture(lIcon);
        b->SetBitmap(&picture);
        b->GetHint().SetText(lHint);
        b->OnClick = MakeMethod(this, lClick);
        return b;
    };
    ButtonPrint =
        tool(u"ButtonPrint", Tr(u"Print"), u"document-print-symbolic", &TFormInviteByQuorvaneMail::ButtonPrintClick);
    ButtonSave =
        tool(u"ButtonSave", Tr(u"Save"), u"document-save-symbolic", &TFormInviteByQuorvaneMail::ButtonSaveClick);
    ButtonCut = tool(u"ButtonCut", Tr(u"Cut"), u"edit-cut-symbolic", &TFormInviteByQuorvaneMail::ButtonCutClick);
    // A gap of 12 instead of 4 sets the clipboard buttons apart from Print and Save.
    ButtonCut->GetMargins().SetLeft(12);
    ButtonCopy = tool(u"ButtonCopy", Tr(u"Copy"), u"edit-copy-symbolic", &TFormInviteByQuorvaneMail::ButtonCopyClick);
    ButtonPaste =
        tool(u"ButtonPaste", Tr(u"Paste"), u"edit-paste-symbolic", &TFormInviteByQuorvaneMail::ButtonPasteClick);
    MemoMessageBody = Make<TvxMemo>(this, RectangleMemoMessageBody, u"MemoMessageBody", TAlignLayout::Client);
    MemoMessageBody->SetWordWrap(true);
    HtmlViewerMessageBody =
        Make<TvxHtmlViewer>(this, RectangleMemoMessageBody, u"HtmlViewerMessageBody", TAlignLayout::Client);
    // Memo and viewer fill the same area, so one of them must be hidden; ShowBody switches between
    // them from here on.
    HtmlViewerMessageBody->SetVisible(false);
    OpenLinksOnDesktop(*HtmlViewerMessageBody);

    // ---- not shown
    PopupMenuAddContact = new TPopupMenu(this);
    PopupMenuAddContact->SetName(u"PopupMenuAddContact");
    MenuItemAddressBook = new TMenuItem(this);
    MenuItemAddressBook->SetName(u"MenuItemAddressBook");
    MenuItemAddressBook->SetText(Tr(u"Address Book"));
    MenuItemAddressBook->SetParent(PopupMenuAddContact);
    MenuItemImport = new TMenuItem(this);
    MenuItemImport->SetName(u"MenuItemImport");
    MenuItemImport->SetText(Tr(u"Import file"));
    MenuItemImport->SetParent(PopupMenuAddContact);
    MenuItemImport->OnClick = MakeMethod(this, &TFormInviteByQuorvaneMail::MenuItemImportClick);
    OpenDialogImport = new TvxOpenDialog(this);
    PrintDialogMessageSend = new TvxPrintDialog(this);
    SaveDialogMessageSend = new TvxSaveDialog(this);
    // With ofOverwritePrompt the dialog itself asks before an existing file is chosen, which is
    // why SaveToFile writes without asking.
    SaveDialogMessageSend->Options = TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofEnableSizing};

    UILanguage().RegisterComponent(this, false);
    FSaveToFolder = lSaveToFolder;
    TStringList replyTo;
    // Reply addresses become chips in label mode. When the text can't be parsed the list stays
    // empty, which doesn't block sending.
    if (TMailAddressOps::ParseToStringList(lReplyTo, &replyTo, false))
        for (int i = 0; i < replyTo.GetCount(); ++i)
            AddEmailItem(TContact(replyTo.Get(i), String(), cmEmail, cssManual), false, *FlowLayoutReplyToList);
    CheckBoxSendCopy->SetIsChecked(lEmailToSelf);
    FConferenceID = lConferenceID;
    FTemplateID = lTemplateID;
    FTemplateList = lTemplateList;
    // Runs before OnGetTemplateData is assigned, so a change event raised while the box is being
    // filled finds no handler. The explicit GetMessageTemplateData below then requests the data of
    // the chosen template.
    SetMessageTemplates();
    OnSend = lOnSend;
    OnGetTemplateData = lOnGetTemplateData;
    GetMessageTemplateData();
    // Has to come after the template was loaded, because it overrides it: the template row
    // disappears and the given text goes into the plain memo. Without a subject of its own the
    // message keeps the template's subject.
    if (!lRoomSystemMsg.empty()) {
        LayoutTemplate->SetVisible(false);
        if (!lRoomSystemSubject.empty()) EditSubject->SetText(lRoomSystemSubject);
        MemoMessageBody->GetLines().SetTextStr(lRoomSystemMsg);
        ShowBody(false);
    }
    MenuItemAddressBook->SetVisible(false);
    // Comes last because it judges the chips added above.
    SetSendButtonEnable();
}

// Ends the registration made in the constructor, so that no language change reaches a window that
// has freed itself on closing.
TFormInviteByQuorvaneMail::~TFormInviteByQuorvaneMail() {
    UILanguage().UnregisterComponent(this);
}

// Adapts the height to another body height and removes the copy row. A body 40 higher than
// cBodyHeight gives 477 + 40 - 19 = 498. The calculation starts from the current height, so a
// second call would take off the 19 again. The hidden check box keeps its value, and
// ButtonSendClick still passes it on.
void TFormInviteByQuorvaneMail::UseClientLayout(float lBodyHeight) {
    LayoutSendCopy->SetVisible(false);
    SetClientHeight(int(GetClientHeight() + (lBodyHeight - cBodyHeight) - LayoutSendCopy->GetHeight()));
}

// Closing frees the window, so whoever opened it must neither delete it nor use its pointer
// afterwards.
void TFormInviteByQuorvaneMail::FormClose(TObject*, TCloseAction& Action) {
    Action = TCloseAction::caFree;
}

// ---------------------------------------------------------------- chips

void TFormInviteByQuorvaneMail::AddEmailItem(const TContact& lContact, bool lEditMode, TvxFlowLayout& lTarget) {
    Guarded(this, u"AddEmailItem", [&] {
        // An address already in this list is dropped without a message; the comparison is exact
        // and covers the target list alone, so one address may stand in both To and Reply To. The
        // empty address counts as well: while a chip without an address exists, another click adds
        // no second one.
        for (int i = 0; i < lTarget.GetChildrenCount(); ++i)
            if (auto* chip = dynamic_cast<TFrameInviteDestinationListItem*>(lTarget.GetChild(i));
                chip && chip->GetBaseContact().FEmailOrID == lContact.FEmailOrID)
                return;
        auto* chip = new TFrameInviteDestinationListItem(this, lContact);
        // Component names must be unique within their owner. The counter runs across both lists
        // and is not lowered when a chip is removed, so a number is not used twice.
        chip->SetName(u"TFrameInviteDestinationListItem" + IntToStr(FTotalAddressCount));
        chip->OnFinishEdit = &lTarget == FlowLayoutDestinationList
                                 ? TFinishEditEvent(MakeMethod(this, &TFormInviteByQuorvaneMail::OnEditContact))
                                 : TFinishEditEvent(MakeMethod(this, &TFormInviteByQuorvaneMail::OnFinishReplyTo));
        chip->OnValidEMail = MakeMethod(this, &TFormInviteByQuorvaneMail::OnChipValidEmail);
        chip->SetParent(&lTarget);
        chip->SetEditMode(lEditMode);
        ++FTotalAddressCount;
    });
}

// The new chip opens in edit mode for typing. AddEmailItem may decline it when an empty one is
// present, and the scrolling takes place either way.
void TFormInviteByQuorvaneMail::AddEmptyChip(TvxFlowLayout& lTarget, TVertScrollBox& lBox) {
    AddEmailItem(TContact(String(), String(), cmEmail, cssManual), true, lTarget);
    const TSizeF view = lBox.GetViewportSize();
    lBox.ScrollBy(lBox.GetViewportPosition().X - view.Width, lBox.GetViewportPosition().Y - view.Height);
}

void TFormInviteByQuorvaneMail::FramedVertScrollBoxDestinationClick(TObject*) {
    Guarded(this, u"FramedVertScrollBoxDestinationClick",
            [&] { AddEmptyChip(*FlowLayoutDestinationList, *FramedVertScrollBoxDestination); });
}

void TFormInviteByQuorvaneMail::FramedVertScrollBoxReplyToClick(TObject*) {
    Guarded(this, u"FramedVertScrollBoxReplyToClick",
            [&] { AddEmptyChip(*FlowLayoutReplyToList, *FramedVertScrollBoxReplyTo); });
}

// A removed chip is detached, not deleted, because the call comes from the chip itself, which
// still has to return from its own method. GetChips walks the layout's children, so a detached
// chip stops counting at once, before the button is judged again.
void TFormInviteByQuorvaneMail::OnEditContact(TObject* lObject, bool lDelete) {
    Guarded(this, u"OnEditContact", [&] {
        if (auto* chip = dynamic_cast<TFrameInviteDestinationListItem*>(lObject); chip && lDelete)
            chip->SetParent(nullptr);
        SetSendButtonEnable();
    });
}

void TFormInviteByQuorvaneMail::OnFinishReplyTo(TObject* lObject, bool lDelete) {
    OnEditContact(lObject, lDelete);
}

// The reported flag isn't used: whether Send is possible depends on the chips together, so they
// are all judged again.
void TFormInviteByQuorvaneMail::OnChipValidEmail(TObject*, bool) {
    Guarded(this, u"OnChipValidEmail", [&] { SetSendButtonEnable(); });
}

// Gives the chips in the order of the layout's children and passes over children of other types.
// The pointers are borrowed and hold only while the chips exist.
std::vector<TFrameInviteDestinationListItem*> TFormInviteByQuorvaneMail::GetChips(bool lReplyTo) const {
    const TvxFlowLayout& list = lReplyTo ? *FlowLayoutReplyToList : *FlowLayoutDestinationList;
    std::vector<TFrameInviteDestinationListItem*> chips;
    for (int i = 0; i < list.GetChildrenCount(); ++i)
        if (auto* chip = dynamic_cast<TFrameInviteDestinationListItem*>(list.GetChild(i))) chips.push_back(chip);
    return chips;
}

// A chip being edited is judged by its editor; one in label mode by the address it holds, so that chips
// made from a list (an import, the reply-to text) count as what they are.
void TFormInviteByQuorvaneMail::SetSendButtonEnable() {
    // Send needs at least one chip in To and no invalid address in either list. With one valid
    // address, an open blank chip after it does no harm; a blank chip alone keeps the button off.
    Guarded(this, u"SetSendButtonEnable", [&] {
        enum class TJudgement { Valid, Empty, Invalid };
        const auto judge = [](TFrameInviteDestinationListItem& c) {
            const String text = c.GetEditMode() ? c.EditName->GetText() : c.GetBaseContact().FEmailOrID;
            if (text.empty()) return TJudgement::Empty;
            const bool valid = c.GetEditMode() ? c.GetIsValidEmail() : TMailAddressOps::IsValidEmail(text);
            return valid ? TJudgement::Valid : TJudgement::Invalid;
        };
        bool ok = true;
        int valid = 0;
        const auto to = GetChips(false);
        for (TFrameInviteDestinationListItem* chip : to) {
            const TJudgement j = judge(*chip);
            // The count of valid addresses so far decides about a blank chip: after a valid one it
            // is tolerated as an unfinished entry.
            if (j == TJudgement::Valid)
                ++valid;
            else if (j == TJudgement::Invalid || valid == 0)
                ok = false;
        }
        // Reply To is optional, so blank chips are ignored here and an invalid address is all that
        // blocks.
        for (TFrameInviteDestinationListItem* chip : GetChips(true))
            if (judge(*chip) == TJudgement::Invalid) ok = false;
        ButtonSend->SetEnabled(!to.empty() && ok);
    });
}

// ---------------------------------------------------------------- templates

void TFormInviteByQuorvaneMail::SetMessageTemplates() {
    Guarded(this, u"SetMessageTemplates", [&] {
        // The box is cleared first, so the method can run again after a language change without
        // doubling the entries.
        ComboBoxTemplates->Clear();
        // Stays -1 when no template qualifies. The box then has no selection and
        // GetMessageTemplateData leaves subject and body as they are.
        int selected = -1;
        for (TMessageTemplate* t : FTemplateList) {
            if (t->GetMessageTemplateID().IsEmpty()) {
                // The built-in default goes first and is chosen.
                TListBoxItem* item = ComboBoxTemplates->AddItem(Tr(u"Default"));
                item->SetTagObject(t);
                // Moves the entry to the front, which shifts the ones added before it down by one.
                item->SetIndex(0);
                if (selected >= 0) ++selected;
                selected = 0;
                continue;
            }
            // A template "Weekly" that is marked as default is listed as "Weekly (Default)".
            const String name = t->GetIsDefault() ? t->GetName() + u" (" + Tr(u"Default") + u")" : t->GetName();
            TListBoxItem* item = ComboBoxTemplates->AddItem(name);
            item->SetTagObject(t);
            // The default mark decides only when the opener named no template. With an ID given, a
            // marked template is passed over here and the next line selects the one whose ID
            // matches.
            if (t->GetIsDefault() && FTemplateID.IsEmpty()) selected = item->GetIndex();
            if (t->GetMessageTemplateID() == FTemplateID) selected = item->GetIndex();
        }
        ComboBoxTemplates->SetItemIndex(selected);
    });
}

void TFormInviteByQuorvaneMail::ComboBoxTemplatesChange(TObject*) {
    Guarded(this, u"ComboBoxTemplatesChange", [&] { GetMessageTemplateData(); });
}

// Loads the selected template into the editor. It runs at creation and on a change in the combo
// box, and replaces whatever stands in the subject and in the body it fills. Without a selection,
// or with an item that carries no template, nothing changes.
void TFormInviteByQuorvaneMail::GetMessageTemplateData() {
    Guarded(this, u"GetMessageTemplateData", [&] {
        TListBoxItem* item = ComboBoxTemplates->GetSelected();
        if (ComboBoxTemplates->GetCount() == 0 || !item) return;
        auto* t = dynamic_cast<TMessageTemplate*>(item->GetTagObject());
        if (!t) return;
        // Called before subject, type and text are read, so that data the handler puts into the
        // template is what gets shown.
        if (OnGetTemplateData) OnGetTemplateData(t);
        if (!t) return;
        EditSubject->SetText(t->GetSubject());
        if (t->GetContentType() == ctHTML) {
            HtmlViewerMessageBody->SetHtml(ShownTemplateHtml(*t));
            ShowBody(true);
        } else {
            MemoMessageBody->GetLines().SetTextStr(t->GetMessage());
            ShowBody(false);
        }
    });
}

// Keeps exactly one body visible. The tool bar goes with the memo because its buttons print, save
// and edit the memo's text. ButtonSendClick relies on this state to tell plain text from HTML.
void TFormInviteByQuorvaneMail::ShowBody(bool lHtml) {
    HtmlViewerMessageBody->SetVisible(lHtml);
    MemoMessageBody->SetVisible(!lHtml);
    RectangleTools->SetVisible(!lHtml);
}

// ---------------------------------------------------------------- sending, printing, saving

std::vector<String> TFormInviteByQuorvaneMail::CollectAddresses(bool lReplyTo, bool lValidOnly) const {
    // AddEmailItem refuses a repeated address only when a chip is made; two chips can later be
    // edited to the same one. The contacts are therefore gathered in a list created with dupIgnore
    // before the addresses are read out.
    TContactList list(dupIgnore, true);
    for (TFrameInviteDestinationListItem* chip : GetChips(lReplyTo)) {
        const TContact& c = chip->GetBaseContact();
        list.Add(new TContact(c.FEmailOrID, c.FDisplayName, c.FContactMethod, c.FContactsSource));
    }
    std::vector<String> addresses;
    for (int i = 0; i < list.Count(); ++i) {
        const String& a = list.GetContact(i)->FEmailOrID;
        // Sending asks for valid addresses only, while the printed or saved text takes them as
        // they stand.
        if (!lValidOnly || TMailAddressOps::IsValidEmail(a)) addresses.push_back(a);
    }
    return addresses;
}

void TFormInviteByQuorvaneMail::ButtonSendClick(TObject*) {
    Guarded(this, u"ButtonSendClick", [&] {
        const bool anyTo = !CollectAddresses(false, false).empty();
        const String emails = JoinDelimited(CollectAddresses(false, true));
        const String replyTo = JoinDelimited(CollectAddresses(true, true));
        // Stays false unless OnSend reports success through it, so a missing handler or an empty
        // To list also ends in the error message with the window still open.
        bool sent = false;
        if (OnSend && anyTo) {
            // One flag picks both the text and the content type, so that the two can't disagree.
            const bool plain = MemoMessageBody->GetVisible();
            const String message = plain ? MemoMessageBody->GetText() : HtmlViewerMessageBody->GetHtml();
            OnSend(this, FConferenceID, FTemplateID, message, EditSubject->GetText(), replyTo, plain ? ctText : ctHTML,
                   emails, CheckBoxSendCopy->GetIsChecked(), sent);
        }
        // What the user wrote stays when it did not go.
        if (sent) {
            // Closing leads to the window being freed through FormClose, hence the immediate
            // return without touching another member.
            Close();
            return;
        }
        TaskMessageDlg(itError, Tr(u"Error"),
                       Tr(u"The invitation could not be sent. Please check your connection and try again."), {},
                       TvxTaskButtons{tbOK}, cScreenCenter, this);
    });
}

std::vector<String> TFormInviteByQuorvaneMail::GetDocumentContent() {
    return Guarded(this, u"GetDocumentContent", std::vector<String>(), [&] {
        std::vector<String> lines;
        String to = u"To: " + String(u" ");
        for (const String& a : CollectAddresses(false, false))
            to += a + u"; ";
        lines.push_back(to);
        lines.push_back(u"Subject:" + String(u" ") + EditSubject->GetText());
        lines.push_back(String());
        // Lines as typed, not as wrapped on the screen.
        MemoMessageBody->SetWordWrap(false);
        TStrings& body = MemoMessageBody->GetLines();
        for (int i = 0; i < body.GetCount(); ++i)
            lines.push_back(body.Get(i));
        // Wrapping is turned back on, as the constructor set it, once the lines have been read.
        MemoMessageBody->SetWordWrap(true);
        return lines;
    });
}

void TFormInviteByQuorvaneMail::ButtonPrintClick(TObject*) {
    Guarded(this, u"ButtonPrintClick", [&] {
        if (PrintDialogMessageSend->Execute()) PrintDocument();
    });
}

// Takes the same lines as SaveToFile, so paper and file show the same text.
void TFormInviteByQuorvaneMail::PrintDocument() {
    TStringList lines;
    for (const String& l : GetDocumentContent())
        lines.Add(l);
    PrintStrings(lines);
}

void TFormInviteByQuorvaneMail::SaveToFile(const String& lFileName) {
    TStringList lines;
    // The byte order mark lets other programs recognise the Unicode encoding of the file.
    lines.SetWriteBOM(true);
    for (const String& l : GetDocumentContent())
        lines.Add(l);
    lines.SaveToFile(lFileName);
}

void TFormInviteByQuorvaneMail::ButtonSaveClick(TObject*) {
    Guarded(this, u"ButtonSaveClick", [&] {
        // Set on each click, so the dialog is told to start in the given folder again rather than
        // in the one used last.
        SaveDialogMessageSend->InitialDir = FSaveToFolder;
        // Added when the user types no extension: "invite" becomes "invite.txt".
        SaveDialogMessageSend->DefaultExt = u"txt";
        if (SaveDialogMessageSend->Execute()) SaveToFile(SaveDialogMessageSend->FileName);
    });
}

void TFormInviteByQuorvaneMail::ButtonCutClick(TObject*) {
    Guarded(this, u"ButtonCutClick", [&] { MemoMessageBody->CutToClipboard(); });
}

void TFormInviteByQuorvaneMail::ButtonCopyClick(TObject*) {
    Guarded(this, u"ButtonCopyClick", [&] { MemoMessageBody->CopyToClipboard(); });
}

void TFormInviteByQuorvaneMail::ButtonPasteClick(TObject*) {
    Guarded(this, u"ButtonPasteClick", [&] { MemoMessageBody->PasteFromClipboard(); });
}

// ---------------------------------------------------------------- importing

void TFormInviteByQuorvaneMail::ButtonAddContactClick(TObject*) {
    Guarded(this, u"ButtonAddContactClick", [&] {
        // The lower left corner of the button, converted because a popup menu is placed in screen
        // coordinates.
        const TPointF at = ButtonAddContact->LocalToScreen({0, ButtonAddContact->GetHeight()});
        PopupMenuAddContact->Popup(at.X, at.Y);
    });
}

void TFormInviteByQuorvaneMail::MenuItemImportClick(TObject*) {
    Guarded(this, u"MenuItemImportClick", [&] {
        if (OpenDialogImport->Execute()) ImportFile(OpenDialogImport->FileName);
    });
}

// Reads the whole file as one text and lets the address parser find the entries, so no column
// layout is required. What it finds is added to the To list as finished chips, and addresses
// already there are skipped by AddEmailItem. A file that can't be read and one without addresses
// lead to different messages.
void TFormInviteByQuorvaneMail::ImportFile(const String& lFileName) {
    Guarded(this, u"ImportFile", [&] {
        TStringList text;
        // Caught here and not left to the outer guard, so that the user gets a message naming the
        // file and a likely cause.
        try {
            text.LoadFromFile(lFileName);
        } catch (const Exception&) {
            TaskMessageDlg(itError, Tr(u"Unable to import contacts"),
                           Format(Tr(u"There was an error opening the file \"%s\"."), {FileNameOnly(lFileName)}) +
                               u"\n" +
                               Tr(u"If you have opened the file in another application, please close it and try "
                                  u"again."),
                           {Tr(u"Close")}, TvxTaskButtons{}, cScreenCenter, nullptr);
            return;
        }
        TStringList addresses;
        if (TMailAddressOps::ParseToStringList(text.GetTextStr(), &addresses, false)) {
            for (int i = 0; i < addresses.GetCount(); ++i)
                AddEmailItem(TContact(addresses.Get(i), String(), cmEmail, cssManual), false,
                             *FlowLayoutDestinationList);
            // AddEmailItem doesn't update the button, so this is done once after the last chip.
            SetSendButtonEnable();
            return;
        }
        TaskMessageDlg(itInformation, Tr(u"No email addresses found"),
                       Format(Tr(u"Did not find any valid email addresses in file \"%s\"."), {FileNameOnly(lFileName)}),
                       {Tr(u"Close")}, TvxTaskButtons{}, cScreenCenter, nullptr);
    });
}

// Sets the texts again with the same keys that the constructor used; a caption added there needs
// its line here too. Addresses, message and check mark are not language texts and are left out.
void TFormInviteByQuorvaneMail::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        LabelReplyTo->SetText(Tr(u"Reply To:"));
        LabelTemplate->SetText(Tr(u"Template:"));
        MenuItemImport->SetText(Tr(u"Import file"));
        SetCaption(Tr(u"Edit Meeting Invitation"));
        // The window's other texts follow too, so that it never shows two languages at once.
        ButtonSend->SetText(Tr(u"Send"));
        LabelTo->SetText(Tr(u"To: "));
        CheckBoxSendCopy->SetText(Tr(u"Send a copy of the invite to myself"));
        LabelSubject->SetText(Tr(u"Subject:"));
        MenuItemAddressBook->SetText(Tr(u"Address Book"));
        // The hints are translation keys and have to be the same words as in the constructor's
        // tool calls.
        const std::pair<TvxImageButton*, const char16_t*> tools[] = {{ButtonPrint, u"Print"},
                                                                     {ButtonSave, u"Save"},
                                                                     {ButtonCut, u"Cut"},
                                                                     {ButtonCopy, u"Copy"},
                                                                     {ButtonPaste, u"Paste"}};
        for (const auto& [button, hint] : tools)
            button->GetHint().SetText(Tr(hint));
        // The word "Default" in the entries is translated, so the list is rebuilt. That would
        // select the initial template again; the templates and their order are unchanged, so the
        // saved index still points to the user's choice.
        const int index = ComboBoxTemplates->GetItemIndex();
        SetMessageTemplates();
        ComboBoxTemplates->SetItemIndex(index);
    });
}
