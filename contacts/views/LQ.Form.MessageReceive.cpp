/*
 * Shows one received message in its own window, with its header fields, attachments and body, and
 * lets the user answer, forward, save, print, delete or step to a neighbouring message.
 * SetMessageData fills the controls from a TPopupInfo and copies the recipients. The later actions
 * read those controls and copies, not the message object. Whether the body is rich or plain is
 * decided in the constructor, and loading, drafts, saving and printing all follow that choice.
 * Replies and forwards are built by MakeDraft and handed to the handler held by OpenComposeWindow,
 * while deleting and stepping go through the window's own callbacks.
 */
#include "contacts/views/LQ.Form.MessageReceive.h"

#include <algorithm>

#include "common/vxCommonShell.h"
#include "common/vxCommonStrUtils.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.Message.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/views/LQ.Form.MessageSend.h"
#include "contacts/views/LQ.Frame.MessageAttachedFileItem.h"
#include "controls/FMX.vxDialogs.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/HX.View.Layout.h"
#include "net/vxSocketUri.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.Dialogs.h"
#include "platform/gettext/Gettext.h"
#include "platform/rtl/DateUtils.h"

namespace {

constexpr int cInitialWidth = 500;
constexpr int cInitialHeight = 409;
constexpr float cBodyFontSize = 14;
constexpr const char16_t* cQuoteLine = u"-------------------";

String Translated(const char16_t* lText) {
    return DefaultGettextInstance().GetText(lText);
}

// Puts the translated prefix before the subject unless the subject already contains it at any
// position, so repeated replies do not pile up prefixes. With an untranslated "RE:", "Lunch"
// becomes "RE: Lunch" and stays so on the next reply, while "FW: Lunch" becomes "RE: FW: Lunch".
String PrefixedSubject(const String& lSubject, const char16_t* lPrefix) {
    const String prefix = Translated(lPrefix);
    return lSubject.find(prefix) != String::npos ? lSubject : prefix + u" " + lSubject;
}

// The file name of an attachment entry: the unescaped text after its last "/".
String AttachmentFileName(const String& lURL) {
    // Unescaping comes before the search, so an escaped slash separates too: "files/a%2Fb.txt"
    // gives "b.txt". An entry ending in a slash gives an empty name, which SetMessageData skips.
    const String url = TUri::UnescapeDataString(lURL);
    const size_t slash = url.rfind(u'/');
    return slash == String::npos ? url : url.substr(slash + 1);
}

// Only ever incremented, so that it keeps the form names distinct even when two windows are
// created within the same millisecond.
int gWindowCount = 0;

} // namespace

String MakeReplySubject(const String& lSubject) {
    return PrefixedSubject(lSubject, u"RE:");
}

String MakeForwardSubject(const String& lSubject) {
    return PrefixedSubject(lSubject, u"FW:");
}

// The sender comes first and stays even when it equals lSelf. The other recipients follow in their
// order, without the own id and without repeats: sender A with recipients B, self, A, B gives A,
// B.
std::vector<TGUID> ReplyAllRecipients(const TGUID& lSender, const std::vector<TGUID>& lRecipients, const TGUID& lSelf) {
    std::vector<TGUID> out{lSender};
    for (const TGUID& id : lRecipients)
        if (id != lSelf && std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    return out;
}

// Returns a reference to the one shared handler, so a caller can assign it as well as call it. It
// is created on first use, which avoids any dependence on the initialisation order of other
// globals. While it is empty, reply and forward do nothing.
TOpenComposeEvent& OpenComposeWindow() {
    static TOpenComposeEvent opener;
    return opener;
}

// ---------------------------------------------------------------- construction

TFormMessageReceive::TFormMessageReceive(TComponent* AOwner) : TForm(AOwner) {
    const TDateTime now = Now();
    const double days = double(now);
    // The name joins the day number, the milliseconds of that day and the window counter. A time
    // value of 45000.5 with the first window gives FormMessageReceive_45000_43200000_1.
    SetName(Format(u"FormMessageReceive_%d_%d_%d", {int(days), int((days - int(days)) * 86400000.0), ++gWindowCount}));
    SetCaption(u"");
    SetClientWidth(cInitialWidth);
    SetClientHeight(cInitialHeight);
    // Runs after the default size is set, so that the defaults do not overwrite what it applies.
    ApplyMessageFormPosition(*this, true);
    // Must be known before the visibility of the two body controls is set below. Both controls are
    // built in either case, and only the matching one is shown.
    FRich = GetActiveSettingsDao()->GetAllowRichContent();
    BuildControls();
    RichEditorMessageBody->SetVisible(FRich);
    MemoMessageBody->SetVisible(!FRich);
    OnClose = MakeMethod(this, &TFormMessageReceive::FormClose);
    UILanguage().RegisterComponent(this, false);
}

TFormMessageReceive::~TFormMessageReceive() {
    // The position is saved while the form still exists, and the form is then unregistered so that
    // the language object does not keep a reference to a destroyed window.
    SaveMessageFormPosition(*this, true);
    UILanguage().UnregisterComponent(this);
}

void TFormMessageReceive::BuildControls() {
    RectangleTools = Make<TvxLayout>(this, this, u"RectangleTools", TAlignLayout::Top);
    RectangleTools->SetHeight(40);
    RectangleTools->GetPadding().SetRect({6, 6, 6, 6});
    // Each entry carries the address of the member pointer that the loop fills. The table's order
    // is the order of the buttons from left to right.
    const std::tuple<TvxButton**, const char16_t*, const char16_t*, const char16_t*> tools[] = {
        {&ButtonReply, u"ButtonReply", u"Reply", u""},
        {&ButtonReplyAll, u"ButtonReplyAll", u"Reply All", u""},
        {&ButtonForward, u"ButtonForward", u"Forward", u""},
        {&ButtonSave, u"ButtonSave", u"Save", u"Save"},
        {&ButtonPrint, u"ButtonPrint", u"Print", u"Print"},
        {&ButtonDelete, u"ButtonDelete", u"Delete", u"Delete message"},
        {&ButtonPrevious, u"ButtonPrevious", u"<", u"Previous Message"},
        {&ButtonNext, u"ButtonNext", u">", u"Next Message"}};
    float x = 0;
    for (const auto& [button, name, text, hint] : tools) {
        *button = Make<TvxButton>(this, RectangleTools, name, TAlignLayout::Left);
        // Captions longer than two characters get 24 plus 7 per character, so "Reply" is 59 wide;
        // "<" and ">" take the fixed 32.
        const float width = String(text).size() > 2 ? 24 + 7 * float(String(text).size()) : 32;
        (*button)->SetWidth(width);
        (*button)->SetPosition({x, 0});
        // The growing position keeps the left-aligned buttons in table order: after "Reply" with
        // 59, the next one starts at 63.
        x += width + 4;
        (*button)->GetMargins().SetRect({0, 0, 4, 0});
        (*button)->SetText(text);
        (*button)->GetHint().SetText(hint);
    }
    ButtonReply->OnClick = [this](TObject*) { ButtonReplyClick(false); };
    ButtonReplyAll->OnClick = [this](TObject*) { ButtonReplyClick(true); };
    ButtonForward->OnClick = [this](TObject*) { ButtonForwardClick(); };
    ButtonSave->OnClick = [this](TObject*) { ButtonSaveClick(); };
    ButtonPrint->OnClick = [this](TObject*) { ButtonPrintClick(); };
    ButtonDelete->OnClick = [this](TObject*) { ButtonDeleteClick(); };
    ButtonPrevious->OnClick = [this](TObject*) { ButtonStepClick(false); };
    ButtonNext->OnClick = [this](TObject*) { ButtonStepClick(true); };

    LayoutHeader = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top);
    LayoutHeader->SetHeight(96);
    LayoutHeader->GetPadding().SetRect({8, 2, 8, 2});
    // Each row pairs a fixed-width title with a value label that fills the rest. SetMessageData
    // writes the value labels, and drafts, saving and printing read the sender, date and subject
    // back from them.
    const std::tuple<TvxLabel**, TvxLabel**, const char16_t*, const char16_t*, const char16_t*> rows[] = {
        {&LabelTitleSubject, &LabelSubject, u"LabelTitleSubject", u"LabelSubject", u"Subject:"},
        {&LabelTitleTo, &TextTo, u"LabelTitleTo", u"TextTo", u"To: "},
        {&LabelTitleSentDate, &LabelSentDate, u"LabelTitleSentDate", u"LabelSentDate", u"Sent:"},
        {&LabelTitleFrom, &LabelFrom, u"LabelTitleFrom", u"LabelFrom", u"From: "}};
    for (const auto& [title, value, titleName, valueName, text] : rows) {
        auto* row = Make<TvxLayout>(this, LayoutHeader, u"", TAlignLayout::Top);
        row->SetHeight(22);
        *title = Make<TvxLabel>(this, row, titleName, TAlignLayout::Left);
        (*title)->SetWidth(64);
        (*title)->SetText(text);
        *value = Make<TvxLabel>(this, row, valueName, TAlignLayout::Client);
    }

    LayoutAttachment = Make<TvxLayout>(this, this, u"LayoutAttachment", TAlignLayout::Top);
    LayoutAttachment->SetHeight(64);
    // 200 lies below the toolbar's 40 and the header's 96 together, so top alignment keeps this
    // row under both when it is made visible later.
    LayoutAttachment->SetPosition({0, 200});
    LayoutAttachment->GetPadding().SetRect({8, 2, 8, 2});
    // Stays hidden until SetMessageData has listed at least one attachment.
    LayoutAttachment->SetVisible(false);
    LabelAttachment = Make<TvxLabel>(this, LayoutAttachment, u"LabelAttachment", TAlignLayout::Left);
    LabelAttachment->SetWidth(84);
    LabelAttachment->SetText(u"Attachments:");
    ButtonSaveAttachment = Make<TvxButton>(this, LayoutAttachment, u"ButtonSaveAttachment", TAlignLayout::Right);
    ButtonSaveAttachment->SetWidth(64);
    ButtonSaveAttachment->SetText(u"Save");
    ButtonSaveAttachment->OnClick = MakeMethod(this, &TFormMessageReceive::ButtonSaveAttachmentClick);
    ListBoxAttachment = Make<TListBox>(this, LayoutAttachment, u"ListBoxAttachment", TAlignLayout::Client);
    ListBoxAttachment->MultiSelectStyle = TMultiSelectStyle::Extended;
    // The button depends on the selection, so it is checked again on every click in the list.
    ListBoxAttachment->OnClick = [this](TObject*) { UpdateSaveAttachmentButton(); };

    // This editor and the memo below are both aligned to the same client area, so exactly one of
    // them may be visible at a time.
    RichEditorMessageBody = Make<TvxTMSRichEditor>(this, this, u"RichEditorMessageBody", TAlignLayout::Client);
    RichEditorMessageBody->SetReadOnly(true);
    // A changed copy of the editor's font is set back here and given to the memo too, so both body
    // views use the same font and size.
    TFont font = RichEditorMessageBody->GetFont();
    font.Size = cBodyFontSize;
    RichEditorMessageBody->SetFont(font);
    RichEditorMessageBody->OnLinkClick = [this](const String& lURL, const String& lText) { OpenLink(lURL, lText); };
    MemoMessageBody = Make<TvxMemo>(this, this, u"MemoMessageBody", TAlignLayout::Client);
    MemoMessageBody->SetReadOnly(true);
    MemoMessageBody->SetWordWrap(true);
    MemoMessageBody->SetFont(font);
}

void TFormMessageReceive::FormClose(TObject*, TCloseAction& Action) {
    // Closing destroys the window, which also runs the destructor's saving of the position. Code
    // that calls Close should not rely on the form afterwards.
    Action = caFree;
}

void TFormMessageReceive::OnChangeLanguage(TObject*) {}

// Finds a button by its control name, not its caption, among the toolbar buttons and the
// attachments' save button. An unknown name raises an exception, since a reference cannot stand
// for "none".
TvxButton& TFormMessageReceive::GetButton(const String& lName) const {
    for (TvxButton* b : {ButtonReply, ButtonReplyAll, ButtonForward, ButtonSave, ButtonPrint, ButtonDelete,
                         ButtonPrevious, ButtonNext, ButtonSaveAttachment})
        if (b->GetName() == lName) return *b;
    throw EArgumentException(u"No such button");
}

// ---------------------------------------------------------------- the message

void TFormMessageReceive::SetMessageData(TPopupInfo* lMessageData) {
    Guarded(this, u"SetMessageData", [&] {
        // A null message leaves the window as it is.
        if (!lMessageData) return;
        FMessageID = lMessageData->GetID();
        FMessageSubject = lMessageData->FSubject;
        FMessageSender = lMessageData->FSender;
        // Remembers whether the data is loaded here, so that only then is it released at the end.
        // Data that was already loaded stays loaded for its owner.
        const bool load = !lMessageData->FDataLoaded;
        if (load) lMessageData->LoadData();
        // The same window is filled again when the user steps to another message, so the
        // recipients, rows and entries of the previous one must go first.
        FSendList.clear();
        ListBoxAttachment->Clear();
        FListedAttachments.clear();
        if (const TOidList* list = lMessageData->FSendToList.get())
            for (int32_t i = 0; i < list->Count(); ++i) {
                // The window owns its copies of the recipients, so a draft can still be made after
                // the message's data has been released.
                auto copy = std::make_unique<TBaseOid>();
                copy->Assign(list->GetOid(i));
                FSendList.push_back(std::move(copy));
            }
        TextTo->SetText(GetToString());
        for (const String& entry : lMessageData->FAttachmentList) {
            const String name = AttachmentFileName(entry);
            if (name.empty()) continue;
            // Listed only while the presence server still has the file.
            if (!MessageLogic().DownloadAttachmentFile(entry)) continue;
            AddAttachedFileRow(*ListBoxAttachment, name, name);
            // Added together with the row, so that row i and entry i always belong to the same
            // file. ButtonSaveAttachmentClick relies on this matching index, and skipped entries
            // must be left out of both.
            FListedAttachments.push_back(entry);
        }
        // Every attachment starts selected, so pressing Save at once offers them all. The button
        // is then updated explicitly, because this selection is made without a click.
        for (int i = 0; i < ListBoxAttachment->GetCount(); ++i)
            ListBoxAttachment->GetListItem(i)->SetIsSelected(true);
        UpdateSaveAttachmentButton();
        LayoutAttachment->SetVisible(ListBoxAttachment->GetCount() > 0);
        LabelFrom->SetText(lMessageData->FSenderCN);
        LabelFrom->GetHint().SetText(lMessageData->FSenderCN);
        LabelSubject->SetText(lMessageData->FSubject);
        LabelSubject->GetHint().SetText(lMessageData->FSubject);
        SetCaption(lMessageData->FSubject);
        // The format gives the long date followed by the long time of the locale settings.
        LabelSentDate->SetText(FormatDateTime(u"dddddd tt", lMessageData->FTimeStamp));
        RichEditorMessageBody->ClearContent();
        RichEditorMessageBody->SetContentAsRTEBytes(lMessageData->FRTEContent);
        if (FRich) {
            // When the rich content leaves the editor empty, the message's plain text is converted
            // to runs instead, so a text-only message is still readable in rich mode.
            if (!RichEditorMessageBody->HasContent()) {
                String text = lMessageData->FText;
                std::replace(text.begin(), text.end(), u'\n', u'\r');
                std::vector<TRichRun> runs;
                size_t start = 0;
                // The loop also runs with start equal to the size, so a final line break is kept.
                // "a\nb" gives text, break, text; "a\n" gives text, break; an empty text gives no
                // runs.
                while (start <= text.size()) {
                    size_t end = text.find(u'\r', start);
                    if (end == String::npos) end = text.size();
                    if (start > 0) runs.push_back({TRichRun::rkBreak, {}, {}, {}});
                    if (end > start) runs.push_back({TRichRun::rkText, text.substr(start, end - start), {}, {}});
                    start = end + 1;
                }
                RichEditorMessageBody->AppendRuns(runs);
            }
            RichEditorMessageBody->ResetSelection();
        } else {
            MemoMessageBody->SetText(lMessageData->FText);
        }
        // Must stay after the last read of the message's text, rich content and lists above.
        if (load) lMessageData->ReleaseData();
    });
}

// Every name is followed by a semicolon, the last one too: Ann and Bob give "Ann;Bob;". Without
// recipients the result is empty.
String TFormMessageReceive::GetToString() const {
    String out;
    for (const auto& oid : FSendList)
        out += oid->GetCN() + u";";
    return out;
}

// Builds the plain lines used by both saving and printing: four header lines, an empty line, then
// the body of whichever control is in use. In rich mode the body is the editor's plain text.
std::vector<String> TFormMessageReceive::GetDocumentContent() const {
    std::vector<String> lines{u"From:  " + LabelFrom->GetText(), u"Sent: " + LabelSentDate->GetText(),
                              u"To:  " + GetToString(), u"Subject: " + LabelSubject->GetText(), u""};
    const String body = FRich ? RichEditorMessageBody->GetPlainText() : MemoMessageBody->GetText();
    for (const String& line : SplitByLineFeed(body))
        lines.push_back(line);
    return lines;
}

// Enabled as soon as one row is selected; the search stops at the first hit. An empty list
// disables the button.
void TFormMessageReceive::UpdateSaveAttachmentButton() {
    bool any = false;
    for (int i = 0; i < ListBoxAttachment->GetCount() && !any; ++i)
        any = ListBoxAttachment->GetListItem(i)->GetIsSelected();
    ButtonSaveAttachment->SetEnabled(any);
}

void TFormMessageReceive::FlashWindow(bool Value) {
    Guarded(this, u"FlashWindow", [&] {
        // Repeated calls with the same value are dropped, so the flashing is switched only on a
        // real change.
        if (Value == FFlashWindow) return;
        FFlashWindow = Value;
        ::FlashWindow(Value, this);
    });
}

// ---------------------------------------------------------------- actions

TMessageDraft TFormMessageReceive::MakeDraft(bool lForward, bool lAll) const {
    TMessageDraft draft;
    // A forward leaves the recipients empty for the user to choose. A simple reply goes to the
    // sender alone.
    if (!lForward) {
        std::vector<TGUID> recipients;
        for (const auto& oid : FSendList)
            recipients.push_back(oid->FOid);
        const TOIDs* oids = GetOIDs();
        // Reply All needs the own id to leave the user out. When GetOIDs returns null, a default
        // TGUID is passed instead, so the own id is not filtered out.
        draft.Recipients = lAll ? ReplyAllRecipients(FMessageSender, recipients, oids ? oids->GetSelfOid() : TGUID())
                                : std::vector<TGUID>{FMessageSender};
    }
    draft.Subject = lForward ? MakeForwardSubject(LabelSubject->GetText()) : MakeReplySubject(LabelSubject->GetText());
    // The two empty lines at the start leave room to write above the quoted message, and the empty
    // one at the end separates the header from the body.
    const std::vector<String> header{u"",
                                     u"",
                                     cQuoteLine,
                                     u"From:  " + LabelFrom->GetText(),
                                     u"Sent: " + LabelSentDate->GetText(),
                                     u"To:  " + GetToString(),
                                     u"Subject: " + LabelSubject->GetText(),
                                     u""};
    if (FRich) {
        std::vector<TRichRun> runs;
        for (const String& line : header) {
            // An empty header line adds only a break, so the eight lines become five text runs and
            // eight breaks.
            if (!line.empty()) runs.push_back({TRichRun::rkText, line, {}, {}});
            runs.push_back({TRichRun::rkBreak, {}, {}, {}});
        }
        std::vector<TRichRun> body = RichEditorMessageBody->GetRuns(false);
        runs.insert(runs.end(), body.begin(), body.end());
        draft.RichContent = RichRunsToHtml(runs);
        // A rich draft also carries the plain text of the same header and body beside its HTML.
        for (const String& line : header)
            draft.Text += line + u"\r\n";
        draft.Text += RichEditorMessageBody->GetPlainText();
    } else {
        for (const String& line : header)
            draft.Text += line + u"\r\n";
        draft.Text += u"\r\n" + MemoMessageBody->GetText();
    }
    return draft;
}

void TFormMessageReceive::ButtonReplyClick(bool lAll) {
    Guarded(this, lAll ? u"ButtonReplyAllClick" : u"ButtonReplyClick", [&] {
        // Without a compose handler nothing happens and this window stays open, so the message is
        // not lost from view.
        if (!OpenComposeWindow()) return;
        // The draft is built from this window's controls, so it must be made and handed over
        // before Close.
        OpenComposeWindow()(MakeDraft(false, lAll));
        Close();
    });
}

void TFormMessageReceive::ButtonForwardClick() {
    Guarded(this, u"ButtonForwardClick", [&] {
        if (!OpenComposeWindow()) return;
        OpenComposeWindow()(MakeDraft(true, false));
        Close();
    });
}

void TFormMessageReceive::ButtonDeleteClick() {
    Guarded(this, u"ButtonDeleteClick", [&] {
        // The handler gets only the id of the message shown. The window closes even when no
        // handler is set.
        if (FOnDeleteMessage) FOnDeleteMessage(FMessageID);
        Close();
    });
}

void TFormMessageReceive::ButtonStepClick(bool lNext) {
    Guarded(this, lNext ? u"ButtonNextClick" : u"ButtonPreviousClick", [&] {
        if (!FOnChangeMessage) return;
        // The handler returns the neighbour of the current message in the given direction. Null,
        // as at the end of a list, keeps the current message on display. SetMessageData also takes
        // over the new id, so the next step starts from there.
        if (TPopupInfo* other = FOnChangeMessage(FMessageID, lNext)) SetMessageData(other);
    });
}

void TFormMessageReceive::ButtonSaveClick() {
    Guarded(this, u"ButtonSaveClick", [&] {
        TSaveDialog dialog(nullptr);
        dialog.InitialDir = GetActiveSettingsDao()->GetSaveToFolder();
        dialog.Options.Include(ofOverwritePrompt);
        // The file type follows the body mode, and in plain mode a null editor is passed below,
        // leaving only the document lines to write.
        dialog.Filter = FRich ? u"|*.rtf" : u"|*.txt";
        dialog.DefaultExt = FRich ? u".rtf" : u".txt";
        if (!dialog.Execute()) return;
        SaveMessageBody(dialog.FileName, FRich ? RichEditorMessageBody : nullptr, GetDocumentContent());
    });
}

void TFormMessageReceive::ButtonPrintClick() {
    Guarded(this, u"ButtonPrintClick", [&] {
        TvxPrintDialog dialog(nullptr);
        if (!dialog.Execute()) return;
        PrintMessageBody(FRich ? RichEditorMessageBody : nullptr, GetDocumentContent(), FMessageSubject);
    });
}

void TFormMessageReceive::ButtonSaveAttachmentClick(TObject*) {
    Guarded(this, u"ButtonSaveAttachmentClick", [&] {
        if (RichEditorMessageBody->GetIsFocused() || MemoMessageBody->GetIsFocused()) return;
        String folder = GetActiveSettingsDao()->GetSaveToFolder();
        for (int i = 0; i < ListBoxAttachment->GetCount(); ++i) {
            TListBoxItem* item = ListBoxAttachment->GetListItem(i);
            // Unselected rows are passed over, and the bound check keeps the index valid for the
            // entry read below.
            if (!item->GetIsSelected() || size_t(i) >= FListedAttachments.size()) continue;
            const String name = item->GetTagString();
            const String ext = ExtractFileExt(name);
            TSaveDialog dialog(nullptr);
            dialog.Title = Translated(u"Save attachments to");
            dialog.InitialDir = folder;
            dialog.FileName = name;
            // "report.pdf" gives the filter "PDF|*.pdf". A name without an extension gives "|*";
            // the test is needed because taking the text after the dot from an empty string would
            // be out of range.
            dialog.Filter = UpperCase(ext.empty() ? String() : ext.substr(1)) + u"|*" + ext;
            dialog.DefaultExt = ext;
            // Cancelling skips this file only; the next selected one still gets its own dialog.
            if (!dialog.Execute()) continue;
            // The name the user confirmed, reduced to a plain name inside the folder chosen.
            const String chosenFolder = ExtractFileDir(dialog.FileName);
            const String target = DownloadTargetFile(chosenFolder, ExtractFileName(dialog.FileName));
            if (target.empty()) continue;
            // The download uses the stored entry, not the row's name, since the name has lost the
            // path in front of it.
            MessageLogic().DownloadFile(FListedAttachments[size_t(i)], target);
            // The next file's dialog opens in the folder just chosen. Only the first one starts
            // from the folder in the settings.
            folder = chosenFolder;
        }
    });
}

void TFormMessageReceive::OpenLink(const String& lURL, const String& lText) {
    Guarded(this, u"OpenLink", [&] {
        // For a link whose address is just "#", the visible text is taken as the address. This
        // comes before the check and the question, so both deal with exactly what will be opened.
        const String url = lURL == u"#" ? lText : lURL;
        if (!IsOpenableLink(url)) return;
        // A set callback answers in place of the dialog. Otherwise the dialog shows the full
        // address, and anything but OK leaves it unopened.
        const bool confirmed = FConfirmOpenLink
                                   ? FConfirmOpenLink(url)
                                   : TaskMessageDlg(itConfirmation, Translated(u"Open this link?"), url, {},
                                                    {tbOK, tbCancel}, int(TFormPosition::MainFormCenter), this) == mrOk;
        if (!confirmed) return;
        // A set callback receives the address in place of the system shell, but only after the
        // same check and confirmation.
        if (FOpenLink)
            FOpenLink(url);
        else
            ShellOpen(url, {}, {});
    });
}
