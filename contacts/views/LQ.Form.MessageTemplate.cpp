/*
 * Keeps the stored message templates: a manager window lists them, a compose window edits them,
 * and files carry them in and out. One process-wide store owns the templates, while list rows hold
 * plain pointers into it, so a change to the store has to be followed by a refill of the list. Row
 * buttons and the context menu lead to the same edit and export routines. An edit never alters the
 * template in place: a fresh message is collected, named, and put in the old one's stead. The
 * store may be null, and then the list stays empty and nothing is edited or imported.
 */
#include "contacts/views/LQ.Form.MessageTemplate.h"

#include <tuple>

#include "common/vxCommonStrUtils.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.Message.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/views/LQ.Form.MessageSend.h"
#include "controls/FMX.vxTaskForms.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.Dialogs.h"
#include "platform/gettext/Gettext.h"
#include "platform/rtl/Threads.h"

namespace {

// The store's data header: magic and version, each 4 bytes.
constexpr char cDataMagic[4] = {'v', 'x', 'P', 'D'};
// Written right after the magic by ExportTemplate, as the bytes 64 00 00 00 in hex.
constexpr int32_t cDataVersion = 100;
// Shared by the save and the open dialog, so both offer the same kind of file; the part after the
// bar is the pattern that is matched.
constexpr const char16_t* cTemplateFilter = u"Message template (*.npt) |*.npt";

String Translated(const char16_t* lText) {
    return DefaultGettextInstance().GetText(lText);
}

// Appends v lowest byte first, whatever the machine's own byte order. The cast to unsigned keeps
// the shifts free of sign bits for negative values. For example, 300 gives 2C 01 00 00 in hex.
void PutInt(TBytes& b, int32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// The modal result does the closing: a click ends ShowModal with lResult, so these buttons need no
// click handler, and the callers simply compare the answer with mrOk.
TvxButton* FooterButton(TComponent* lOwner, TFmxObject* lParent, const char16_t* lText, TModalResult lResult) {
    auto* b = Make<TvxButton>(lOwner, lParent, u"", TAlignLayout::Right);
    b->SetWidth(88);
    b->GetMargins().SetRect({6, 0, 0, 0});
    b->SetText(lText);
    b->ModalResult = lResult;
    return b;
}

// The list's context menu opens at the pointer.
class TTemplateListBox : public TListBox {
  public:
    using TListBox::TListBox;
    // Not owned here; the manager's constructor sets it once the menu exists. While it is null,
    // ShowContextMenu answers false to say that the request was not handled.
    TPopupMenu* Menu = nullptr;
    bool ShowContextMenu(const TPointF& AScreenPosition) override {
        if (!Menu) return false;
        Menu->Popup(AScreenPosition.X, AScreenPosition.Y);
        return true;
    }
};

} // namespace

// Answers a reference to the pointer itself, so that a caller can install or replace the store. It
// is null until someone does, which is why the users below test it first. Replacing it leaves the
// pointers held by an open manager's rows without their templates until FillList runs.
std::unique_ptr<TPopupList>& TemplateStore() {
    static std::unique_ptr<TPopupList> store;
    return store;
}

// Writes a 12-byte header (magic, version, body length) followed by the data block. A body of 500
// bytes gives a file of 512 bytes whose length field reads F4 01 00 00 in hex.
bool ExportTemplate(TPopupInfo& lTemplate, const String& lFileName) {
    return GuardedRoutine(u"ExportTemplate", false, [&] {
        // Remembers whether the data was loaded here, so that only then is it released below; a
        // template that came in loaded stays loaded for its other users.
        const bool load = !lTemplate.FDataLoaded;
        if (load) lTemplate.LoadData();
        TBytes bytes(std::begin(cDataMagic), std::end(cDataMagic));
        PutInt(bytes, cDataVersion);
        // Taken once into a local, so that the length field and the bytes that follow come from
        // the same block.
        const TBytes body = lTemplate.DataBlock();
        PutInt(bytes, int32_t(body.size()));
        bytes.insert(bytes.end(), body.begin(), body.end());
        if (load) lTemplate.ReleaseData();
        TBytesStream stream(bytes);
        stream.SaveToFile(lFileName);
        return true;
    });
}

// Answers a template the caller owns and still has to add to a store. A null answer comes with the
// reason in lError; the text is cleared first, so nothing from an earlier call remains after a
// success.
std::unique_ptr<TPopupInfo> ImportTemplate(const String& lFileName, String& lError) {
    lError.clear();
    // The file is checked before any object is made, so a refused file never reaches LoadData.
    if (!TPopupInfo::CheckData(lFileName)) {
        lError = Translated(u"This file name format is invalid.");
        return nullptr;
    }
    auto popup = std::make_unique<TPopupInfo>();
    popup->LoadData(lFileName, 0);
    // Set after loading, so that it wins over whatever type the file's data brought along.
    popup->FPopupType = ptTemplate;
    // ExportTemplate and EditMessageTemplate test this flag and would otherwise call LoadData
    // again, this time without the file name.
    popup->FDataLoaded = true;
    return popup;
}

// Asks until the name is usable, and not at all when it already is. With "Offer 1/2" the hint
// names the text and the forbidden characters; if lAsk then changes it to "Offer 1-2", the loop
// ends with true. An empty name is asked for without a hint. A refusal by lAsk, or no asker at
// all, gives false. The file-name rule matters because ExportTemplateClick builds its suggested
// file name from the subject.
bool AskValidTemplateName(String& lName, const TTemplateNameAsker& lAsk) {
    while (lName.empty() || !IsValidFileName(lName)) {
        const String hint = lName.empty()
                                ? String()
                                : Format(Translated(u"(%s) contains invalid characters:"), {lName}) + u" \"*/:<>?\\|";
        if (!lAsk || !lAsk(lName, hint)) return false;
    }
    return true;
}

// Stores an edited or new message as a template and answers the stored object, which lStore then
// owns. A null lEditedID means a new template. Null comes back when there is no message or the
// naming was cancelled.
TPopupInfo* FinishTemplateEdit(TPopupList& lStore, const TGUID* lEditedID, std::unique_ptr<TPopupInfo> lNew,
                               const TTemplateNameAsker& lAsk) {
    return GuardedRoutine(u"OnFinishEdit", static_cast<TPopupInfo*>(nullptr), [&]() -> TPopupInfo* {
        if (!lNew) return nullptr;
        String name = lNew->FSubject;
        if (!AskValidTemplateName(name, lAsk)) return nullptr; // cancelled: the edit is dropped
        lNew->FSubject = name;
        lNew->FPopupType = ptTemplate;
        lNew->FDataLoaded = true;
        // Comes after the naming, so a cancelled edit leaves the old template in the store. An ID
        // that has meanwhile left the store is passed over, and the message is still added.
        if (lEditedID && lStore.GetPopupByID(*lEditedID)) lStore.Delete(*lEditedID);
        // Taken before the move, since lNew is empty afterwards.
        TPopupInfo* added = lNew.get();
        lStore.Add(std::move(lNew));
        return added;
    });
}

// ---------------------------------------------------------------- the name prompt

TFormMessageTemplateName::TFormMessageTemplateName(TComponent* AOwner, const String& lName) : TForm(AOwner) {
    SetCaption(u"Create Message Template");
    SetClientWidth(420);
    SetClientHeight(190);
    SetPosition(TFormPosition::MainFormCenter);
    auto* client = Make<TvxLayout>(this, this, u"LayoutClient", TAlignLayout::Client);
    client->GetPadding().SetRect({12, 10, 12, 10});
    LabelInstruction = Make<TvxLabel>(this, client, u"LabelInstruction", TAlignLayout::Top);
    LabelInstruction->SetText(u"Specify a name for this message template");
    LabelName = Make<TvxLabel>(this, client, u"LabelName", TAlignLayout::Top);
    // The rising Y values, 30 here and 60 for the edit, keep the top-aligned controls in the order
    // instruction, label, edit.
    LabelName->SetPosition({0, 30});
    LabelName->SetText(u"Template name");
    EditPopupTemplateName = Make<TvxEdit>(this, client, u"EditPopupTemplateName", TAlignLayout::Top);
    EditPopupTemplateName->SetPosition({0, 60});
    EditPopupTemplateName->SetText(lName);
    LabelFooter = Make<TvxLabel>(this, client, u"LabelFooter", TAlignLayout::Client);
    LabelFooter->SetWordWrap(true);
    LabelFooter->SetText(u"Message templates allow you to quickly send the same message content later.\nNote the "
                         u"template name will be used as the message subject line.");
    // Hidden at first; GetNewPopupTemplateName shows it once OK was pressed with an empty name.
    LabelFooter->SetVisible(false);
    auto* footer = Make<TvxLayout>(this, this, u"LayoutFooter", TAlignLayout::Bottom);
    footer->SetHeight(40);
    footer->GetPadding().SetRect({8, 6, 8, 6});
    ButtonCancel = FooterButton(this, footer, u"Cancel", mrCancel);
    ButtonOK = FooterButton(this, footer, u"OK", mrOk);
    ButtonOK->SetPosition({0, 0});
    SetActiveControl(EditPopupTemplateName);
}

// Repeats the prompt until a name is given or the window is left otherwise than by OK. Whether the
// name suits a file is not tested here: AskValidTemplateName does that and calls again with a
// hint. lName counts only when the answer is true, since an earlier round may already have emptied
// it.
bool GetNewPopupTemplateName(TComponent* lOwner, String& lName, const String& lHint) {
    return GuardedRoutine(u"GetNewPopupTemplateName", false, [&] {
        // One window serves every round of the loop, so the footer label switched on in one round
        // is seen in the next.
        TFormMessageTemplateName prompt(lOwner, lName);
        for (;;) {
            if (!lHint.empty()) prompt.GetEditPopupTemplateName().GetHint().SetText(lHint);
            if (prompt.ShowModal() != mrOk) return false;
            // Only the end is trimmed: "Offer  " becomes "Offer", and a name of nothing but spaces
            // becomes empty and is asked for again.
            lName = TrimRight(prompt.GetEditPopupTemplateName().GetText());
            prompt.GetLabelFooter().SetVisible(lName.empty());
            if (!lName.empty()) return true;
        }
    });
}

// ---------------------------------------------------------------- the editor

TFormEditMessageTemplate::TFormEditMessageTemplate(TComponent* AOwner) : TForm(AOwner) {
    // The caption for a new template; EditMessageTemplate replaces it when an existing one is
    // opened.
    SetCaption(u"New Message Template");
    SetClientWidth(600);
    SetClientHeight(460);
    SetPosition(TFormPosition::MainFormCenter);
    auto* footer = Make<TvxLayout>(this, this, u"LayoutFooter", TAlignLayout::Bottom);
    footer->SetHeight(40);
    footer->GetPadding().SetRect({8, 6, 8, 6});
    ButtonCancel = FooterButton(this, footer, u"Cancel", mrCancel);
    ButtonOK = FooterButton(this, footer, u"OK", mrOk);
    // The form is the frame's owner and frees it, so no delete is needed, and the handlers below
    // may keep a plain pointer to the form.
    FrameMessageSend = new TFrameMessageSend(this);
    FrameMessageSend->SetAlign(TAlignLayout::Client);
    FrameMessageSend->SetParent(this);
    FrameMessageSend->GetButtonAttachment().SetVisible(false);
    // The null editor makes printing, and saving below, take the plain lines of GetContents, even
    // when the frame shows the rich editor.
    FrameMessageSend->FOnPrint = [this](TFrameMessageSend*) {
        Guarded(this, u"OnPrint", [&] { PrintMessageBody(nullptr, GetContents(), {}); });
    };
    FrameMessageSend->FOnSave = [this](TFrameMessageSend*, const String& lFileName) {
        Guarded(this, u"OnSave", [&] { SaveMessageBody(lFileName, nullptr, GetContents()); });
    };
}

// Builds the plain form of the message: a subject line, an empty line, then the body line by line.
// Subject "Hello" with a body of two lines gives four entries, the first being "Subject Hello".
std::vector<String> TFormEditMessageTemplate::GetContents() const {
    return Guarded(this, u"GetContents", std::vector<String>(), [&] {
        std::vector<String> lines{u"Subject " + FrameMessageSend->GetSubject(), u""};
        const String text = FrameMessageSend->GetMessageText();
        for (const String& line : SplitByLineFeed(text))
            lines.push_back(line);
        return lines;
    });
}

void TFormEditMessageTemplate::SetOriginalData(TPopupInfo* lData) {
    FrameMessageSend->SetOriginalData(lData);
}

// ---------------------------------------------------------------- the manager's rows

TFrameMessageTemplateListItem::TFrameMessageTemplateListItem(TComponent* AOwner, std::function<bool()> lConfirmDelete)
    : TFrame(AOwner), FConfirmDelete(std::move(lConfirmDelete)) {
    GetPadding().SetRect({6, 3, 4, 3});
    // The table holds the addresses of the member pointers, so that one loop can both create the
    // buttons and fill the members.
    const std::tuple<TvxButton**, const char16_t*, const char16_t*, const char16_t*> buttons[] = {
        {&ButtonDelete, u"ButtonDelete", u"Delete", u"Delete selected template"},
        {&ButtonExport, u"ButtonExport", u"Export", u"Export selected template to file"},
        {&ButtonEdit, u"ButtonEdit", u"Edit", u"Edit an existing template"}};
    for (const auto& [button, name, text, hint] : buttons) {
        *button = Make<TvxButton>(this, this, name, TAlignLayout::Right);
        (*button)->SetWidth(58);
        (*button)->GetMargins().SetRect({4, 0, 0, 0});
        (*button)->SetText(Translated(text));
        (*button)->GetHint().SetText(Translated(hint));
    }
    LabelName = Make<TvxLabel>(this, this, u"LabelName", TAlignLayout::Client);
    // Clicks on the name select the row.
    LabelName->SetHitTest(false);
    ButtonEdit->OnClick = [this](TObject*) { Raise(u"ButtonEditClick", taEdit); };
    ButtonExport->OnClick = [this](TObject*) { Raise(u"ButtonExportClick", taExport); };
    ButtonDelete->OnClick = [this](TObject*) {
        Guarded(this, u"ButtonDeleteClick", [&] {
            // Deletion is the one action that asks first. Without a confirming function the answer
            // counts as no, and nothing is raised.
            if (FConfirmDelete && FConfirmDelete()) Raise(u"ButtonDeleteClick", taDelete);
        });
    };
}

// The row only refers to the template and never frees it. Null clears the name and makes the row's
// buttons do nothing, because Raise tests the pointer.
void TFrameMessageTemplateListItem::SetData(TPopupInfo* lData) {
    Guarded(this, u"SetData", [&] {
        FMessageData = lData;
        LabelName->SetText(lData ? lData->FSubject : String());
    });
}

void TFrameMessageTemplateListItem::Raise(const char16_t* lName, TAction lAction) {
    Guarded(this, lName, [&] {
        if (FOnSelectedAction && FMessageData) FOnSelectedAction(FMessageData, lAction);
    });
}

// ---------------------------------------------------------------- the manager

TFormMessageTemplate::TFormMessageTemplate(TComponent* AOwner) : TForm(AOwner) {
    SetCaption(u"Message Template");
    SetClientWidth(420);
    SetClientHeight(400);
    SetPosition(TFormPosition::MainFormCenter);
    auto* tools = Make<TvxLayout>(this, this, u"LayoutTools", TAlignLayout::Top);
    tools->SetHeight(40);
    tools->GetPadding().SetRect({8, 6, 8, 6});
    ButtonNewMessageTemplate = Make<TvxButton>(this, tools, u"ButtonNewMessageTemplate", TAlignLayout::Left);
    ButtonNewMessageTemplate->SetWidth(120);
    ButtonNewMessageTemplate->SetText(u"New Templates");
    ButtonNewMessageTemplate->GetHint().SetText(u"Create a new message template");
    ButtonNewMessageTemplate->OnClick = [this](TObject*) { EditMessageTemplate(nullptr); };
    ButtonImport = Make<TvxButton>(this, tools, u"ButtonImport", TAlignLayout::Right);
    ButtonImport->SetWidth(80);
    ButtonImport->SetText(u"Import");
    ButtonImport->GetHint().SetText(u"Import a template from a file");
    ButtonImport->OnClick = [this](TObject*) { ButtonImportClick(); };
    auto* footer = Make<TvxLayout>(this, this, u"LayoutFooter", TAlignLayout::Bottom);
    footer->SetHeight(40);
    footer->GetPadding().SetRect({8, 6, 8, 6});
    ButtonCancel = FooterButton(this, footer, u"Cancel", mrCancel);
    // The local keeps the derived type, which is needed further down to attach the menu.
    auto* list = Make<TTemplateListBox>(this, this, u"ListBoxMessageTemplate", TAlignLayout::Client);
    ListBoxMessageTemplate = list;
    // Several rows can be selected at once, so the menu works from Selected() rather than from a
    // single index.
    ListBoxMessageTemplate->MultiSelectStyle = TMultiSelectStyle::Extended;
    ListBoxMessageTemplate->SetItemHeight(34);
    PopupMenuMessageTemplate = new TvxPopupMenu(this);
    const std::pair<TvxMenuItem**, const char16_t*> items[] = {
        {&MenuItemEdit, u"Edit"}, {&MenuItemExport, u"Export"}, {&MenuItemDelete, u"Delete"}};
    for (const auto& [item, text] : items) {
        *item = new TvxMenuItem(this);
        (*item)->SetText(text);
        (*item)->SetParent(PopupMenuMessageTemplate);
    }
    PopupMenuMessageTemplate->OnPopup = [this](TObject*) { PopupMenuMessageTemplatePopup(); };
    MenuItemEdit->OnClick = [this](TObject*) {
        // The selection is read again at the click, and the action runs only for exactly one
        // template, the same rule by which the popup handler shows the item.
        const auto s = Selected();
        if (s.size() == 1) EditMessageTemplate(s.front());
    };
    MenuItemExport->OnClick = [this](TObject*) {
        const auto s = Selected();
        if (s.size() == 1) ExportTemplateClick(*s.front());
    };
    MenuItemDelete->OnClick = [this](TObject*) { DeleteSelected(false); };
    list->Menu = PopupMenuMessageTemplate;
    FillList(-1);
}

// Fits a remembered row index to the store as it is now. With three templates left, 3 becomes 2
// and 1 stays 1. With none left, 2 becomes -1, which selects nothing. Zero and negative values
// pass through unchanged.
int32_t TFormMessageTemplate::GetNextIndex(int32_t lIndex) const {
    const TPopupList* store = TemplateStore().get();
    const int32_t count = store ? store->Count() : 0;
    if (lIndex <= 0) return lIndex;
    return lIndex >= count ? count - 1 : lIndex;
}

// Rebuilds all rows from the store. Call it after the store has changed, with the index from
// before: when B is deleted from A, B, C, index 1 then selects C, which moved into its place. An
// index of -1 matches no row.
void TFormMessageTemplate::FillList(int32_t lPreSelectedIndex) {
    Guarded(this, u"FillList", [&] {
        const int32_t index = GetNextIndex(lPreSelectedIndex);
        ListBoxMessageTemplate->Clear();
        TPopupList* store = TemplateStore().get();
        if (!store) return;
        for (int32_t i = 0; i < store->Count(); ++i)
            AddDataToList(store->GetPopupByIndex(i), i == index);
    });
}

void TFormMessageTemplate::AddDataToList(TPopupInfo* lTemplate, bool lSelect) {
    Guarded(this, u"AddDataToList", [&] {
        TListBoxItem* item = ListBoxMessageTemplate->AddItem(u"");
        // Selected() reads the template back from this tag, while the row frame gets the same
        // pointer through SetData for its own buttons.
        item->SetTagObject(lTemplate);
        auto* row = new TFrameMessageTemplateListItem(item, [this] { return ConfirmDelete(); });
        // The counter is not reset by a refill, so new rows do not take up the names of earlier
        // ones.
        row->SetName(u"TFrameMessageTemplateListItem" + IntToStr(FTotalCount++));
        row->FOnSelectedAction = [this](TPopupInfo* t, TFrameMessageTemplateListItem::TAction a) {
            OnSelectedAction(t, a);
        };
        row->SetData(lTemplate);
        row->SetAlign(TAlignLayout::Client);
        row->SetParent(item);
        if (lSelect) ListBoxMessageTemplate->SetItemIndex(item->GetIndex());
    });
}

// Answers null for an index outside the list. The children are searched by type, so the frame need
// not be the item's first child.
TFrameMessageTemplateListItem* TFormMessageTemplate::GetRowFrame(int lIndex) const {
    TListBoxItem* item = lIndex >= 0 && lIndex < ListBoxMessageTemplate->GetCount()
                             ? ListBoxMessageTemplate->GetListItem(lIndex)
                             : nullptr;
    if (!item) return nullptr;
    for (int i = 0; i < item->GetChildrenCount(); ++i)
        if (auto* row = dynamic_cast<TFrameMessageTemplateListItem*>(item->GetChild(i))) return row;
    return nullptr;
}

void TFormMessageTemplate::OnSelectedAction(TPopupInfo* lTemplate, TFrameMessageTemplateListItem::TAction lAction) {
    Guarded(this, u"OnSelectedAction", [&] {
        switch (lAction) {
        case TFrameMessageTemplateListItem::taEdit:
            EditMessageTemplate(lTemplate);
            break;
        case TFrameMessageTemplateListItem::taExport:
            ExportTemplateClick(*lTemplate);
            break;
        case TFrameMessageTemplateListItem::taDelete: {
            // Read before the deletion and handed to FillList, which fits it to the shortened
            // store.
            const int32_t index = ListBoxMessageTemplate->GetItemIndex();
            // The row goes with the list, after this handler of its button has returned.
            if (TemplateStore()) TemplateStore()->Delete(lTemplate->GetID());
            // ForceQueue defers the refill even when called on the main thread; a direct call
            // would destroy the button whose click is still being handled. The form may be closed
            // before the queue runs, so the lambda holds a weak reference to FAlive and does
            // nothing once that has expired.
            TThread::ForceQueue(nullptr, [this, alive = std::weak_ptr<bool>(FAlive), index] {
                if (alive.lock()) FillList(index);
            });
            break;
        }
        }
    });
}

// FDeleteAnswer, when set, decides in place of the dialog. In the dialog only the first button
// means yes; any other way out keeps the template.
bool TFormMessageTemplate::ConfirmDelete() {
    if (FDeleteAnswer) return FDeleteAnswer();
    // The first custom button answers 100.
    return TaskMessageDlg(itConfirmation, Translated(u"Delete message template"),
                          Translated(u"Pressing the Delete button will delete the selected message template."),
                          {Translated(u"Delete"), Translated(u"Cancel Delete")}, {}, int(TFormPosition::MainFormCenter),
                          this) == 100;
}

// Collects the selected templates from the top of the list down. The pointers belong to the store,
// so each is good only until its template is deleted.
std::vector<TPopupInfo*> TFormMessageTemplate::Selected() const {
    std::vector<TPopupInfo*> out;
    for (int i = 0; i < ListBoxMessageTemplate->GetCount(); ++i)
        if (TListBoxItem* item = ListBoxMessageTemplate->GetListItem(i); item->GetIsSelected())
            if (auto* t = dynamic_cast<TPopupInfo*>(item->GetTagObject())) out.push_back(t);
    return out;
}

// Runs as the menu opens and fits it to the selection: one row shows all three items, two rows
// show only Delete, and no row shows none.
void TFormMessageTemplate::PopupMenuMessageTemplatePopup() {
    const size_t n = Selected().size();
    MenuItemEdit->SetVisible(n == 1);
    MenuItemExport->SetVisible(n == 1);
    MenuItemDelete->SetVisible(n >= 1);
}

// Pass true for lConfirmed to skip the question. Refilling directly is possible here because the
// call comes from the menu, not from a button inside a row that the refill destroys.
void TFormMessageTemplate::DeleteSelected(bool lConfirmed) {
    Guarded(this, u"MenuItemDeleteClick", [&] {
        const int32_t index = ListBoxMessageTemplate->GetItemIndex();
        const bool ok = lConfirmed || ConfirmDelete();
        // Selected() is evaluated once, before the first deletion, so the loop runs over a fixed
        // list of pointers, and the rows are left alone until FillList.
        if (ok && TemplateStore())
            for (TPopupInfo* t : Selected())
                TemplateStore()->Delete(t->GetID());
        FillList(index);
    });
}

// Opens the compose window for lTemplate, or for a new template when it is null. Nothing in the
// store changes unless the window ends with OK and a name is accepted.
void TFormMessageTemplate::EditMessageTemplate(TPopupInfo* lTemplate) {
    Guarded(this, u"EditMessageTemplate", [&] {
        TPopupList* store = TemplateStore().get();
        if (!store) return;
        TFormEditMessageTemplate editor(this);
        // The kind of body editor is chosen before SetOriginalData puts the content into the
        // frame.
        editor.GetFrameMessageSend().SetUseRichEdit(GetActiveSettingsDao()->GetAllowRichContent());
        TGUID edited;
        if (lTemplate) {
            const bool load = !lTemplate->FDataLoaded;
            if (load) lTemplate->LoadData();
            editor.SetOriginalData(lTemplate);
            // A copy of the ID rather than a pointer into the template, because FinishTemplateEdit
            // deletes that template while it works.
            edited = lTemplate->GetID();
            editor.SetCaption(u"Edit Message Template");
        }
        if (editor.ShowModal() != mrOk) return;
        // The result is gathered in a new object, so the template being edited keeps its content
        // if the naming is cancelled.
        auto message = std::make_unique<TPopupInfo>();
        editor.GetFrameMessageSend().GetLatestData(*message);
        // FAskName, when set, stands in for the prompt window; the fallback passes this form as
        // the prompt's owner.
        const TTemplateNameAsker ask = FAskName ? FAskName : [this](String& lName, const String& lHint) {
            return GetNewPopupTemplateName(this, lName, lHint);
        };
        if (FinishTemplateEdit(*store, lTemplate ? &edited : nullptr, std::move(message), ask))
            FillList(store->Count() - 1);
    });
}

// Suggests the subject as the file name, so "Offer" gives "Offer.npt". The dialog asks before
// overwriting, and cancelling it writes nothing.
void TFormMessageTemplate::ExportTemplateClick(TPopupInfo& lTemplate) {
    Guarded(this, u"ExportTemplate", [&] {
        TSaveDialog dialog(nullptr);
        dialog.DefaultExt = u"npt";
        dialog.Filter = cTemplateFilter;
        dialog.Options.Include(ofOverwritePrompt);
        dialog.FileName = lTemplate.FSubject + u".npt";
        if (dialog.Execute()) ExportTemplate(lTemplate, dialog.FileName);
    });
}

// Takes the path as an argument, so an import can run without the open dialog. A refused file is
// reported through FShowError if set, else in a dialog, and leaves the store and the list as they
// were.
void TFormMessageTemplate::ImportFrom(const String& lFileName) {
    Guarded(this, u"ImportPopupTemplate", [&] {
        String error;
        std::unique_ptr<TPopupInfo> t = ImportTemplate(lFileName, error);
        if (!t) {
            if (FShowError)
                FShowError(Translated(u"Request Failed"), error);
            else
                TaskMessageDlg(itError, Translated(u"Request Failed"), error, {}, {tbOK},
                               int(TFormPosition::MainFormCenter), this);
            return;
        }
        // Tested only after the file was read, so a bad file is reported even without a store; a
        // good one is then simply dropped.
        if (!TemplateStore()) return;
        TemplateStore()->Add(std::move(t));
        FillList(TemplateStore()->Count() - 1);
    });
}

void TFormMessageTemplate::ButtonImportClick() {
    Guarded(this, u"ButtonImportClick", [&] {
        TOpenDialog dialog(nullptr);
        dialog.DefaultExt = u"npt";
        dialog.Filter = cTemplateFilter;
        dialog.Options.Include(ofFileMustExist);
        // The file is looked for once more after the dialog closes, and a path that is not there
        // is passed over without a message.
        if (dialog.Execute() && FileExists(dialog.FileName)) ImportFrom(dialog.FileName);
    });
}
