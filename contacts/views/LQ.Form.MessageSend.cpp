/*
 * Lets the user write a message and send, save or print it, or keep it as a template. The frame
 * holds the subject, the attachments and the body, which is in a rich or a plain editor as
 * FUseRichEdit says; the window around it holds the recipients in FSendList, with a chip for each
 * that points to its entry without owning it. On Send the window hands FPopupSend to the message
 * logic, and the callbacks set on it fill the message from the frame and the list. Save and Print
 * in the frame only ask the user, then call handlers of the window that lead to the free routines
 * further down, where a null editor means plain lines. Font settings and window position are read
 * on construction and written back on destruction.
 */
#include "contacts/views/LQ.Form.MessageSend.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "client/views/shared/Shared.Form.AddContacts.h"
#include "common/vxCommonStrUtils.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.NodeData.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.LibraryExtensions.h"
#include "contacts/views/LQ.Form.MessageTemplate.h"
#include "contacts/views/LQ.Frame.MessageAttachedFileItem.h"
#include "controls/FMX.vxDialogs.h"
#include "controls/FMX.vxRtfReader.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/HX.View.Layout.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.Dialogs.h"
#include "platform/gettext/Gettext.h"
#include "platform/rtl/DateUtils.h"

namespace {

constexpr float cBodyFontSize = 14;
constexpr TAlphaColor cChipColor = 0xFF4169E1; // royal blue

String Translated(const char16_t* lText) {
    return DefaultGettextInstance().GetText(lText);
}

// Splits text into runs for the rich editor, taking CR, LF or CR LF as one line end. "a\r\n\r\nb"
// gives text "a", two breaks and text "b"; empty text gives no runs at all.
std::vector<TRichRun> PlainRuns(const String& lText) {
    std::vector<TRichRun> runs;
    size_t start = 0;
    // The test is <= so that text ending in a line end gets its last, empty line: for "a\n" the
    // second pass starts at 2, which is the size, and adds the closing break.
    while (start <= lText.size()) {
        size_t end = lText.find_first_of(u"\r\n", start);
        if (end == String::npos) end = lText.size();
        // The break goes before each line but the first, and start is 0 only in the first pass.
        if (start > 0) runs.push_back({TRichRun::rkBreak, {}, {}, {}});
        if (end > start) runs.push_back({TRichRun::rkText, lText.substr(start, end - start), {}, {}});
        // Steps over the LF of a CR LF pair; otherwise the pair would count as two line ends and
        // double the line spacing.
        if (end + 1 < lText.size() && lText[end] == u'\r' && lText[end + 1] == u'\n') ++end;
        start = end + 1;
    }
    return runs;
}

} // namespace

// Judges by the extension alone, in any letter case: "photo.JPG" passes. The content is not looked
// at, so a caller still has to handle a file that does not load, as DropFiles does.
bool IsImageFile(const String& lFileName) {
    const String ext = LowerCase(ExtractFileExt(lFileName));
    static const char16_t* const images[] = {u".bmp", u".jpg", u".jpeg", u".jpe", u".gif", u".tif", u".tiff", u".png"};
    return std::any_of(std::begin(images), std::end(images), [&](const char16_t* e) { return ext == e; });
}

// ---------------------------------------------------------------- the editing frame

TFrameMessageSend::TFrameMessageSend(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameMessageSend");
    LayoutSubject = Make<TvxLayout>(this, this, u"LayoutSubject", TAlignLayout::Top);
    LayoutSubject->SetHeight(30);
    LayoutSubject->GetPadding().SetRect({8, 3, 8, 3});
    LabelSubject = Make<TvxLabel>(this, LayoutSubject, u"LabelSubject", TAlignLayout::Left);
    LabelSubject->SetWidth(64);
    LabelSubject->SetText(u"Subject:");
    EditSubject = Make<TvxEdit>(this, LayoutSubject, u"EditSubject", TAlignLayout::Client);

    LayoutAttachment = Make<TvxLayout>(this, this, u"LayoutAttachment", TAlignLayout::Top);
    LayoutAttachment->SetHeight(56);
    // The y values 40 here and 100 for the tools follow the order in which the bands stand below
    // the subject.
    LayoutAttachment->SetPosition({0, 40});
    LayoutAttachment->GetPadding().SetRect({8, 2, 8, 2});
    LabelAttachment = Make<TvxLabel>(this, LayoutAttachment, u"LabelAttachment", TAlignLayout::Left);
    LabelAttachment->SetWidth(84);
    LabelAttachment->SetText(u"Attachments:");
    ListBoxAttachment = Make<TListBox>(this, LayoutAttachment, u"ListBoxAttachment", TAlignLayout::Client);
    ListBoxAttachment->MultiSelectStyle = TMultiSelectStyle::Extended;
    ListBoxAttachment->OnKeyUp = [this](TObject*, Word& Key, Char&, TShiftState) {
        if (Key == vkDelete) DeleteAttachments();
    };
    // Takes no room until a file is attached; UpdateAttachmentLayout shows it again.
    LayoutAttachment->SetVisible(false);

    RectangleTools = Make<TvxLayout>(this, this, u"RectangleTools", TAlignLayout::Top);
    RectangleTools->SetHeight(34);
    RectangleTools->SetPosition({0, 100});
    RectangleTools->GetPadding().SetRect({8, 3, 8, 3});
    // Pairs the address of each button field with its name and caption, so that the loop below can
    // create the button and store it in its field.
    const std::tuple<TvxButton**, const char16_t*, const char16_t*> tools[] = {
        {&ButtonSave, u"ButtonSave", u"Save"},    {&ButtonPrint, u"ButtonPrint", u"Print"},
        {&ButtonCut, u"ButtonCut", u"Cut"},       {&ButtonCopy, u"ButtonCopy", u"Copy"},
        {&ButtonPaste, u"ButtonPaste", u"Paste"}, {&ButtonAttachment, u"ButtonAttachment", u"Attach"}};
    // Each button is 64 wide with a margin of 4, so x runs 0, 68, 136 and so on up to 340 for the
    // sixth, in the order of the table.
    float x = 0;
    for (const auto& [button, name, text] : tools) {
        *button = Make<TvxButton>(this, RectangleTools, name, TAlignLayout::Left);
        (*button)->SetWidth(64);
        (*button)->SetPosition({x, 0});
        x += 68;
        (*button)->GetMargins().SetRect({0, 0, 4, 0});
        (*button)->SetText(text);
        (*button)->GetHint().SetText(text);
    }
    // The editor is chosen at the moment of the click, not when the handler is set, so the
    // handlers stay right after SetUseRichEdit switches editors. Copy and Paste work the same way.
    ButtonCut->OnClick = [this](TObject*) {
        if (FUseRichEdit)
            RichEditorMessageBody->CutToClipboard();
        else
            MemoMessageBody->CutToClipboard();
    };
    ButtonCopy->OnClick = [this](TObject*) {
        if (FUseRichEdit)
            RichEditorMessageBody->CopyToClipboard();
        else
            MemoMessageBody->CopyToClipboard();
    };
    ButtonPaste->OnClick = [this](TObject*) {
        if (FUseRichEdit)
            RichEditorMessageBody->PasteFromClipboard();
        else
            MemoMessageBody->PasteFromClipboard();
    };
    ButtonAttachment->OnClick = MakeMethod(this, &TFrameMessageSend::ButtonAttachmentClick);
    ButtonSave->OnClick = MakeMethod(this, &TFrameMessageSend::ButtonSaveClick);
    ButtonPrint->OnClick = MakeMethod(this, &TFrameMessageSend::ButtonPrintClick);

    // Both editors are created here and kept; they are laid out for plain text first, with the
    // memo filling the frame and this one hidden. SetUseRichEdit swaps them.
    RichEditorMessageBody = Make<TvxTMSRichEditor>(this, this, u"RichEditorMessageBody", TAlignLayout::None);
    TFont font = RichEditorMessageBody->GetFont();
    font.Size = cBodyFontSize;
    RichEditorMessageBody->SetFont(font);
    RichEditorMessageBody->SetAllowTextFormatChanges(false);
    // Files dragged from the desktop: a copy when a picture is among them, and only the pictures go in.
    RichEditorMessageBody->OnDragOver = [this](TObject*, const TDragObject& lData, const TPointF&,
                                               TDragOperation& lOperation) {
        // Without a picture among the files, or in plain text mode, lOperation stays as it came
        // in.
        if (FUseRichEdit && AcceptsDroppedFiles(lData.Files)) lOperation = TDragOperation::Copy;
    };
    RichEditorMessageBody->OnDragDrop = [this](TObject*, const TDragObject& lData, const TPointF&) {
        DropFiles(lData.Files);
    };
    RichEditorMessageBody->SetVisible(false);
    MemoMessageBody = Make<TvxMemo>(this, this, u"MemoMessageBody", TAlignLayout::Client);
    MemoMessageBody->SetWordWrap(true);
    MemoMessageBody->SetFont(font);

    // FFontSettings carries the message font's size, color and styles while the frame lives; the
    // destructor writes them back to the same settings.
    TActiveSettingsDao* dao = GetActiveSettingsDao();
    FFontSettings.SetSize(float(dao->GetMessageFontSize()));
    FFontSettings.SetAlphaColor(dao->GetMessageFontColor());
    FFontSettings.SetFontStyles(dao->GetMessageFontStyles());
    SetUseRichEdit(dao->GetAllowRichContent());
    ApplyServerRestrictions();
}

TFrameMessageSend::~TFrameMessageSend() {
    Guarded(this, u"BeforeDestruction", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        // Without an active setting there is nowhere to store the font, so it is dropped.
        if (!dao->HasActiveSetting()) return;
        // The setting is a whole number, so the size is rounded, not cut: 10.5 is stored as 11.
        dao->SetMessageFontSize(int32_t(std::lround(FFontSettings.GetSize())));
        const TAlphaColor color = FFontSettings.GetAlphaColor();
        dao->SetMessageFontColor(color == 0 ? 0xFF000000u : color); // 0 counts as opaque black
        dao->SetMessageFontStyles(FFontSettings.GetFontStyles());
    });
}

// Exactly one editor is visible and fills the frame; the other is hidden and taken out of the
// alignment. Text is not carried across, so choose the mode before filling in the body.
void TFrameMessageSend::SetUseRichEdit(bool Value) {
    if (Value == FUseRichEdit) return;
    FUseRichEdit = Value;
    RichEditorMessageBody->SetVisible(Value);
    RichEditorMessageBody->SetAlign(Value ? TAlignLayout::Client : TAlignLayout::None);
    MemoMessageBody->SetVisible(!Value);
    MemoMessageBody->SetAlign(Value ? TAlignLayout::None : TAlignLayout::Client);
}

void TFrameMessageSend::ApplyServerRestrictions() {
    ButtonAttachment->SetVisible(GetActiveSettingsDao()->GetAllowAttachFile());
}

// Loads the subject and body of an existing message and remembers its ID; null changes nothing.
// Attachments and recipients are not taken over here.
void TFrameMessageSend::SetOriginalData(TPopupInfo* lData) {
    Guarded(this, u"SetOriginalData", [&] {
        if (!lData) return;
        FOriginalDataID = lData->GetID();
        EditSubject->SetText(lData->FSubject);
        if (FUseRichEdit) {
            // Empties the editor first, so that the HasContent test below tells only of what was
            // loaded now and no earlier body can hide a failed load.
            RichEditorMessageBody->ClearContent();
            RichEditorMessageBody->SetContentAsRTEBytes(lData->FRTEContent);
            // A message with no usable rich content still shows its plain text, line by line.
            if (!RichEditorMessageBody->HasContent()) RichEditorMessageBody->AppendRuns(PlainRuns(lData->FText));
        } else {
            MemoMessageBody->SetText(lData->FText);
        }
    });
}

String TFrameMessageSend::GetSubject() const {
    return EditSubject->GetText();
}

String TFrameMessageSend::GetMessageText() const {
    return FUseRichEdit ? RichEditorMessageBody->GetPlainText() : MemoMessageBody->GetText();
}

// Reads the rich editor in either mode, so in plain text mode the memo's text is not in the
// result. GetLatestData and MessageToPopupTemplate each test for rich content before they use it.
TBytes TFrameMessageSend::GetMessageRTEBytes() const {
    return RichEditorMessageBody->GetContentAsRTEBytes();
}

// Fills in what the user has written so far. In plain text mode FRTEContent is left alone, so
// lData keeps whatever rich content it came with. Sender and recipients belong to the window and
// are added in OnGetPopupData.
void TFrameMessageSend::GetLatestData(TPopupInfo& lData) {
    if (FUseRichEdit) {
        lData.FText = RichEditorMessageBody->GetPlainText();
        lData.FRTEContent = RichEditorMessageBody->GetContentAsRTEBytes();
    } else {
        lData.FText = MemoMessageBody->GetText();
    }
    // Only trailing blanks go; blanks at the start of the subject are kept.
    lData.FSubject = TrimRight(EditSubject->GetText());
    lData.FAttachmentList = GetAttachments();
}

// Gives the full paths kept in the rows' tags, in list order, not the short names on show.
std::vector<String> TFrameMessageSend::GetAttachments() const {
    std::vector<String> out;
    for (int i = 0; i < ListBoxAttachment->GetCount(); ++i)
        out.push_back(ListBoxAttachment->GetListItem(i)->GetTagString());
    return out;
}

void TFrameMessageSend::AddAttachment(const String& lFileName) {
    // The row shows the file's name; the full path it keeps is what goes out.
    TListBoxItem* row = AddAttachedFileRow(*ListBoxAttachment, ExtractFileName(lFileName), lFileName);
    if (TFrameMessageAttachedFileItem* cell = AttachedFileCell(row))
        cell->LabelAttachedFileName->GetHint().SetText(lFileName);
    UpdateAttachmentLayout();
}

void TFrameMessageSend::DeleteAttachments() {
    // Runs from the last row to the first because a deletion moves the later rows up. With rows 1
    // and 2 selected, row 2 goes first and row 1 keeps its index; counting upwards would skip a
    // row. For an empty list the test fails before the first step.
    for (int i = ListBoxAttachment->GetCount(); i-- > 0;)
        if (TListBoxItem* item = ListBoxAttachment->GetListItem(i); item->GetIsSelected()) delete item;
    UpdateAttachmentLayout();
}

// Has to run after each change to the rows, since nothing else shows the band when the first file
// comes or hides it when the last one goes.
void TFrameMessageSend::UpdateAttachmentLayout() {
    LayoutAttachment->SetVisible(ListBoxAttachment->GetCount() > 0);
}

// Only finds out the file name; writing is left to FOnSave, which the window sets. The filter and
// extension follow the editor in use, .rtf for rich and .txt for plain, to match what the window
// will write. Nothing happens on cancel or without a handler.
void TFrameMessageSend::ButtonSaveClick(TObject*) {
    Guarded(this, u"ButtonSaveClick", [&] {
        TSaveDialog dialog(nullptr);
        dialog.Options.Include(ofOverwritePrompt);
        dialog.InitialDir = GetActiveSettingsDao()->GetSaveToFolder();
        dialog.Filter = FUseRichEdit ? u"|*.rtf" : u"|*.txt";
        dialog.DefaultExt = FUseRichEdit ? u".rtf" : u".txt";
        if (dialog.Execute() && FOnSave) FOnSave(this, dialog.FileName);
    });
}

void TFrameMessageSend::ButtonPrintClick(TObject*) {
    Guarded(this, u"ButtonPrintClick", [&] {
        TvxPrintDialog dialog(nullptr);
        if (dialog.Execute() && FOnPrint) FOnPrint(this);
    });
}

void TFrameMessageSend::ButtonAttachmentClick(TObject*) {
    Guarded(this, u"ButtonAttachmentClick", [&] {
        TOpenDialog dialog(nullptr);
        dialog.Options.Include(ofAllowMultiSelect);
        if (!dialog.Execute()) return;
        for (int i = 0; i < dialog.GetFiles().GetCount(); ++i)
            AddAttachment(dialog.GetFiles().Get(i));
    });
}

// One picture is enough to accept the drag; DropFiles then leaves out the other files.
bool TFrameMessageSend::AcceptsDroppedFiles(const std::vector<String>& lFiles) const {
    return std::any_of(lFiles.begin(), lFiles.end(), [](const String& f) { return IsImageFile(f); });
}

// Puts the dropped pictures into the body in the order of the list. Of "a.png", "notes.txt" and a
// "b.jpg" that cannot be loaded, only the first goes in.
void TFrameMessageSend::DropFiles(const std::vector<String>& lFiles) {
    Guarded(this, u"DropFiles", [&] {
        // The drop handler calls this without looking at the mode, so the plain text case has to
        // be turned away here.
        if (!FUseRichEdit) return;
        std::vector<TRichRun> runs;
        for (const String& file : lFiles) {
            if (!IsImageFile(file)) continue;
            // Shared ownership lets the run keep its picture alive after this loop is done with
            // it.
            auto picture = std::make_shared<TBitmap>();
            if (picture->LoadFromFile(file) && !picture->IsEmpty())
                runs.push_back({TRichRun::rkPicture, {}, {}, picture});
        }
        // One call for all the pictures, so that they go in together and not file by file.
        RichEditorMessageBody->InsertRuns(runs);
    });
}

// ---------------------------------------------------------------- a recipient's chip

TFrameMessageContactItem::TFrameMessageContactItem(TComponent* AOwner, TBaseOid* lBaseOid)
    : TFrame(AOwner), FBaseOid(lBaseOid) {
    SetHeight(24);
    GetMargins().SetRect({0, 0, 4, 4});
    RectangleBackground = Make<TvxRectangle>(this, this, u"", TAlignLayout::Client);
    RectangleBackground->XRadius = 4;
    RectangleBackground->YRadius = 4;
    RectangleBackground->SetFillColor(cChipColor);
    RectangleBackground->GetPadding().SetRect({6, 2, 4, 2});
    LabelName = Make<TvxLabel>(this, RectangleBackground, u"LabelName", TAlignLayout::Client);
    // A chip may be built without a recipient; its label is then empty.
    LabelName->SetText(lBaseOid ? lBaseOid->GetCN() : String());
    LabelName->SetFontColor(0xFFFFFFFF);
    ButtonDelete = Make<TvxButton>(this, RectangleBackground, u"ButtonDelete", TAlignLayout::Right);
    ButtonDelete->SetWidth(20);
    ButtonDelete->SetText(u"x");
    ButtonDelete->OnClick = [this](TObject*) {
        // The window's handler frees the entry FBaseOid points to, so neither it nor the chip's
        // data may be used after this call.
        if (FOnDelete) FOnDelete(this, FBaseOid);
    };
    // The width is estimated, not measured: 7 for each UTF-16 unit plus 8, then the delete
    // button's 20 and 10 for the padding at the sides. "Anna" gives 36 + 20 + 10 = 66.
    const float label = float(LabelName->GetText().size()) * 7 + 8;
    SetWidth(label + ButtonDelete->GetWidth() + 10);
}

// ---------------------------------------------------------------- the window

TFormMessageSend::TFormMessageSend(TComponent* AOwner) : TForm(AOwner) {
    SetCaption(u"New Message");
    SetClientWidth(600);
    SetClientHeight(500);
    // Comes after the default size so that a stored width or height can replace it.
    ApplyMessageFormPosition(*this, false);
    // The message logic is given FPopupSend, not the window; these two callbacks are its way back
    // to the message data and to the error dialog.
    FPopupSend.OnGetPopupData = [this](TObject* Sender, TPopupInfo& lPopup) { return OnGetPopupData(Sender, lPopup); };
    FPopupSend.OnPopupSendError = [this](TObject* Sender, const String& lTitle, const String& lInstruction,
                                         const String& lText) {
        OnPopupSendError(Sender, lTitle, lInstruction, lText);
    };
    // Creates the frame and buttons that the lines below use, so it must come before them.
    BuildControls();
    // Null stands for plain text mode, which SaveMessageBody and PrintMessageBody take as the sign
    // to use the lines. It is asked on each save or print, so a change of mode counts.
    const auto rich = [](TFrameMessageSend* f) {
        return f->GetUseRichEdit() ? &f->GetRichEditorMessageBody() : nullptr;
    };
    // With the rich editor only the body is written; the To, From and Subject lines of
    // GetDocumentContent reach the file just in plain text mode.
    FrameMessageSend->FOnSave = [this, rich](TFrameMessageSend* f, const String& lFileName) {
        SaveMessageBody(lFileName, rich(f), GetDocumentContent());
    };
    FrameMessageSend->FOnPrint = [this, rich](TFrameMessageSend* f) {
        PrintMessageBody(rich(f), GetDocumentContent(), f->GetSubject());
    };
    LayoutAddContact->SetVisible(GetActiveSettingsDao()->GetAllowContacts());
    // The recipient list is still empty; SetSendButtonEnable turns the button on with the first
    // recipient.
    ButtonSend->SetEnabled(false);
    ButtonSend->SetTabStop(false);
    ButtonAddContacts->SetTabStop(false);
    OnClose = MakeMethod(this, &TFormMessageSend::FormClose);
    UILanguage().RegisterComponent(this, false);
    SetActiveControl(&FrameMessageSend->GetEditSubject());
}

TFormMessageSend::~TFormMessageSend() {
    // Stores the place and size while the form still exists, and the base class has not yet begun
    // to take it down.
    SaveMessageFormPosition(*this, false);
    // Undoes the registration made in the constructor, so that the language object does not keep a
    // pointer to a form that is gone.
    UILanguage().UnregisterComponent(this);
}

void TFormMessageSend::BuildControls() {
    LayoutHeader = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top);
    LayoutHeader->SetHeight(64);
    LayoutHeader->GetPadding().SetRect({8, 6, 8, 6});
    ButtonSend = Make<TvxButton>(this, LayoutHeader, u"ButtonSend", TAlignLayout::Left);
    ButtonSend->SetWidth(68);
    ButtonSend->SetText(u"Send");
    ButtonSend->SetStyleLookup(u"ImageButtonWithFrameStyle");
    ButtonSend->OnClick = MakeMethod(this, &TFormMessageSend::ButtonSendClick);
    LabelTo = Make<TvxLabel>(this, LayoutHeader, u"LabelTo", TAlignLayout::Left);
    LabelTo->SetPosition({80, 0});
    LabelTo->SetWidth(32);
    LabelTo->GetMargins().SetRect({8, 0, 0, 0});
    LabelTo->SetText(u"To: ");
    LayoutAddContact = Make<TvxLayout>(this, LayoutHeader, u"LayoutAddContact", TAlignLayout::Right);
    LayoutAddContact->SetWidth(40);
    ButtonAddContacts = Make<TvxButton>(this, LayoutAddContact, u"ButtonAddContacts", TAlignLayout::Client);
    ButtonAddContacts->SetText(u"+");
    ButtonAddContacts->GetHint().SetText(u"Add contacts");
    ButtonAddContacts->OnClick = MakeMethod(this, &TFormMessageSend::ButtonAddContactsClick);
    FlowLayoutDestinationList =
        Make<TvxFlowLayout>(this, LayoutHeader, u"FlowLayoutDestinationList", TAlignLayout::Client);
    LayoutFooter = Make<TvxLayout>(this, this, u"LayoutFooter", TAlignLayout::Bottom);
    LayoutFooter->SetHeight(38);
    LayoutFooter->GetPadding().SetRect({8, 5, 8, 5});
    ButtonSaveTemplate = Make<TvxButton>(this, LayoutFooter, u"ButtonSaveTemplate", TAlignLayout::Left);
    ButtonSaveTemplate->SetWidth(130);
    ButtonSaveTemplate->SetText(u"Save as template");
    ButtonSaveTemplate->GetHint().SetText(u"Save as template");
    ButtonSaveTemplate->OnClick = MakeMethod(this, &TFormMessageSend::ButtonSaveTemplateClick);
    // The form is passed as the owner and so frees the frame; there is no delete for it here.
    FrameMessageSend = new TFrameMessageSend(this);
    FrameMessageSend->SetAlign(TAlignLayout::Client);
    FrameMessageSend->SetParent(this);
}

// Adds the current body to the template store under lName, which is kept as the template's
// subject. Returns a pointer to an object the store owns, so the caller must not delete it; null
// when there is no store.
TPopupInfo* TFormMessageSend::MessageToPopupTemplate(const String& lName) {
    return Guarded(this, u"MessageToPopupTemplate", static_cast<TPopupInfo*>(nullptr), [&]() -> TPopupInfo* {
        TPopupList* store = TemplateStore().get();
        if (!store) return nullptr;
        auto t = std::make_unique<TPopupInfo>();
        t->FText = FrameMessageSend->GetMessageText();
        if (GetActiveSettingsDao()->GetAllowRichContent()) t->FRTEContent = FrameMessageSend->GetMessageRTEBytes();
        t->FSubject = lName;
        if (TOIDs* oids = GetOIDs()) {
            t->FSender = oids->GetSelfOid();
            t->FSenderCN = oids->GetSelfCN();
        }
        t->FPopupType = ptTemplate;
        // The content was just filled in above, so there is nothing left to load.
        t->FDataLoaded = true;
        // Taken before the move, because t is null once the store has the object.
        TPopupInfo* added = t.get();
        store->Add(std::move(t));
        return added;
    });
}

void TFormMessageSend::ButtonSaveTemplateClick(TObject*) {
    Guarded(this, u"ButtonSaveTemplateClick", [&] {
        // The message's subject serves as the suggested name. Cancelling either this question or
        // the check that follows ends the method with nothing stored.
        String name = TrimRight(FrameMessageSend->GetSubject());
        if (!GetNewPopupTemplateName(this, name, {})) return;
        // A name that cannot be a file name (the template's export file) is asked again, as in the manager.
        if (!AskValidTemplateName(name, [this](String& lName, const String& lHint) {
                return GetNewPopupTemplateName(this, lName, lHint);
            }))
            return;
        if (!MessageToPopupTemplate(name)) return;
        TaskMessageDlg(itConfirmation, Translated(u"Message template created"),
                       Translated(u"The template has been successfully saved."), {}, {tbOK},
                       int(TFormPosition::MainFormCenter), this);
        // The main window's template submenu takes the new template.
        if (TLQLogic* logic = LQLogic(); logic && logic->FViewMain) logic->FViewMain->UpdateMessageControls();
    });
}

void TFormMessageSend::FormClose(TObject*, TCloseAction& Action) {
    // The form frees itself once closed, so a pointer from OpenMessageSendWindow must not be used
    // after that.
    Action = caFree;
}

void TFormMessageSend::SetOriginalData(TPopupInfo* lData) {
    if (!lData) return;
    // GetDocumentContent prints this as the "Sent:" line; for a message begun from scratch it
    // stays out.
    FSentTimeStamp = lData->FTimeStamp;
    FMessageID = lData->GetID();
    FrameMessageSend->SetOriginalData(lData);
}

// Adds recipients by ID, each once. FSendList grows inside the loop, so repeats within lList are
// caught as well: with B already listed, {A, B, A} adds A alone. An ID for which GetTOid gives
// null is passed over in AddToSendList.
void TFormMessageSend::AddIDsToSendList(const std::vector<TGUID>& lList) {
    Guarded(this, u"AddIDsToSendList", [&] {
        TOIDs* oids = GetOIDs();
        for (const TGUID& id : lList) {
            const bool known =
                std::any_of(FSendList.begin(), FSendList.end(), [&](const auto& o) { return o->FOid == id; });
            if (known || !oids) continue;
            AddToSendList(oids->GetTOid(id));
        }
    });
}

void TFormMessageSend::AddToSendList(const TBaseOid* lTBaseOid) {
    Guarded(this, u"AddToSendList", [&] {
        if (!lTBaseOid) return;
        // The window keeps its own copy, so it does not depend on how long the caller's object
        // lives. The chip may hold the bare pointer because growth of the vector moves the
        // unique_ptr, not the object. Duplicates are not checked here.
        auto copy = std::make_unique<TBaseOid>(lTBaseOid->FOid, lTBaseOid->FOidType);
        copy->SetFCN(lTBaseOid->GetCN());
        TBaseOid* oid = copy.get();
        FSendList.push_back(std::move(copy));
        auto* chip = new TFrameMessageContactItem(this, oid);
        // The counter is not lowered when a chip goes, so a later chip cannot get the name of one
        // still there.
        chip->SetName(u"TFrameMessageContactItem_" + IntToStr(FTotalNumber++));
        chip->FOnDelete = [this](TFrameMessageContactItem* lItem, TBaseOid* lOid) { OnDeleteContact(lItem, lOid); };
        chip->SetParent(FlowLayoutDestinationList);
        SetSendButtonEnable();
    });
}

// Reads the chips from the layout and passes over other children. A chip just removed is missing
// at once, since OnDeleteContact takes it off the layout before it is deleted.
std::vector<TFrameMessageContactItem*> TFormMessageSend::GetChips() const {
    std::vector<TFrameMessageContactItem*> out;
    for (int i = 0; i < FlowLayoutDestinationList->GetChildrenCount(); ++i)
        if (auto* chip = dynamic_cast<TFrameMessageContactItem*>(FlowLayoutDestinationList->GetChild(i)))
            out.push_back(chip);
    return out;
}

void TFormMessageSend::OnDeleteContact(TFrameMessageContactItem* lItem, TBaseOid* lOid) {
    Guarded(this, u"OnDeleteContact", [&] {
        // Compares addresses, so just the entry of this chip goes. It is freed here, and lOid is
        // invalid from now on.
        std::erase_if(FSendList, [&](const auto& o) { return o.get() == lOid; });
        lItem->SetParent(nullptr);
        // This runs inside the click of the chip's own button, so deleting the chip at once would
        // destroy the object whose handler is still running. ForceQueue puts it off even on the
        // main thread, and the weak reference covers the case that the form frees the chip first.
        TThread::ForceQueue(nullptr, [item = TFmxWeakRef(lItem)] { delete item.Get(); });
        SetSendButtonEnable();
        ButtonAddContacts->SetFocus();
    });
}

void TFormMessageSend::SetSendButtonEnable() {
    ButtonSend->SetEnabled(!FSendList.empty());
}

// Shows the contact picker as a modal window and returns the IDs chosen, without those in
// lExclude. The result is empty unless the picker's callback runs and the selection passes
// ValidateAndFill.
std::vector<TGUID> ChooseMessageRecipients(TComponent* lOwner, const std::vector<TGUID>& lExclude) {
    const auto excluded = [&](const TGUID& id) {
        return std::find(lExclude.begin(), lExclude.end(), id) != lExclude.end();
    };
    std::vector<std::unique_ptr<TSharedContact>> favorites;
    TLQContact::GetFavoriteContactList(favorites, false, false);
    TvxLockableObjectList<TSharedContact> list;
    // release() hands the contacts that are kept over to the list; excluded ones stay with
    // favorites and are freed with it.
    for (auto& c : favorites)
        if (!excluded(c->GetID())) list.Add(c.release());
    std::vector<std::unique_ptr<TSharedContactGroup>> groups;
    TLQContactGroup::GetContactGroupList(groups, false, false);
    // Holds bare pointers to groups, which stays the owner. Both are declared before the picker
    // and so outlive it.
    std::vector<TSharedContactGroup*> groupList;
    for (auto& g : groups)
        groupList.push_back(g.get());
    std::vector<TGUID> chosen;
    TFormAddContacts picker(
        lOwner, &list, &groupList,
        [&](std::vector<TSharedBaseContact*>& lSelected) {
            std::vector<TSharedContact*> contacts;
            bool hasGroup = false;
            if (!MessageLogic().ValidateAndFill(lSelected, contacts, hasGroup)) return;
            TLQContact::FillGuidListFromContact(contacts, chosen);
        },
        false, false, false);
    picker.SetCaption(Translated(u"Select Contacts"));
    picker.SetPosition(TFormPosition::MainFormCenter);
    picker.ShowModal();
    // A chosen group can bring in someone who was left out of the favorites above, so the
    // exclusion is applied again to the result.
    std::erase_if(chosen, excluded);
    return chosen;
}

void TFormMessageSend::ButtonAddContactsClick(TObject*) {
    Guarded(this, u"ButtonAddContactsClick", [&] {
        std::vector<TGUID> known;
        for (const auto& oid : FSendList)
            known.push_back(oid->FOid);
        AddIDsToSendList(ChooseMessageRecipients(this, known));
    });
}

void TFormMessageSend::ButtonSendClick(TObject*) {
    SendMessage();
}

// Returns true only when the message logic reports the message as sent. Without recipients it
// returns false at once.
bool TFormMessageSend::SendMessage() {
    return Guarded(this, u"SendMessage", false, [&] {
        if (FSendList.empty()) return false;
        if (FrameMessageSend->GetUseRichEdit()) FrameMessageSend->GetRichEditorMessageBody().ResetScrollPosition();
        ButtonSend->SetEnabled(false);
        bool sent = false;
        try {
            sent = MessageLogic().SendMessage(FPopupSend);
        } catch (...) {
            // The form stays open after an exception, so the button has to work again for another
            // try; the exception then goes on to Guarded.
            ButtonSend->SetEnabled(true);
            throw;
        }
        ButtonSend->SetEnabled(true);
        // Only a sent message closes the window; after a failure the text stays for another try.
        // Closing leads to caFree in FormClose, so nothing but the local result is used
        // afterwards.
        if (sent) Close();
        return sent;
    });
}

// Fills the popup for sending: the frame gives subject, body and attachments, the window the
// sender and recipients. Returns 1 when it is filled; 0 is the value given to Guarded for the
// other case.
int32_t TFormMessageSend::OnGetPopupData(TObject*, TPopupInfo& lPopup) {
    return Guarded(this, u"OnGetPopupData", 0, [&] {
        FrameMessageSend->GetLatestData(lPopup);
        if (TOIDs* oids = GetOIDs()) {
            lPopup.FSender = oids->GetSelfOid();
            lPopup.FSenderCN = oids->GetSelfCN();
        }
        // Cleared first, so that a second try with the same popup does not list each recipient
        // twice.
        lPopup.FSendToList->Clear();
        for (const auto& oid : FSendList) {
            // The popup gets entries of its own, so it stays valid when the user removes a chip or
            // the window goes.
            TBaseOid* to = lPopup.FSendToList->Add();
            to->FOid = oid->FOid;
            to->FOidType = oid->FOidType;
            to->SetFCN(oid->GetCN());
        }
        SetSendButtonEnable();
        return 1;
    });
}

// Only the title and the text reach the dialog; without a dialog view the error is not shown here.
void TFormMessageSend::OnPopupSendError(TObject*, const String& lTitle, const String&, const String& lText) {
    Guarded(this, u"OnPopupSendError", [&] {
        if (TLQLogic* logic = LQLogic(); logic && logic->FViewDialog)
            logic->FViewDialog->ShowErrorDialog(lTitle, lText);
    });
}

// Builds the message as lines for plain text saving and printing: header, an empty line, then the
// body. Recipients Ann and Bob give "To:  Ann; Bob; ", with the separator after the last name too.
std::vector<String> TFormMessageSend::GetDocumentContent() const {
    String to;
    for (const auto& oid : FSendList)
        to += oid->GetCN() + u"; ";
    const TOIDs* oids = GetOIDs();
    std::vector<String> lines{u"To:  " + to, u"From:  " + (oids ? oids->GetSelfCN() : String())};
    // A zero time means the message has no sending time, and the line is left out rather than
    // showing the zero date.
    if (double(FSentTimeStamp) != 0)
        lines.push_back(u"Sent: " + FormatDateTime(u"dddddd", FSentTimeStamp) + u" @ " +
                        FormatDateTime(u"tt", FSentTimeStamp));
    lines.push_back(u"Subject: " + FrameMessageSend->GetSubject());
    lines.push_back(u"");
    const String body = FrameMessageSend->GetMessageText();
    for (const String& line : SplitByLineFeed(body))
        lines.push_back(line);
    return lines;
}

// Opens a compose window already filled in, for instance from a draft. The form frees itself on
// closing, so the caller does not own the result.
TFormMessageSend* OpenMessageSendWindow(TComponent* lOwner, const std::vector<TGUID>& lRecipients,
                                        const String& lSubject, const String& lText, const TBytes& lRichContent) {
    auto* form = new TFormMessageSend(lOwner);
    form->SetCaption(Translated(u"Message"));
    TFrameMessageSend& frame = form->GetFrameMessageSend();
    frame.GetEditSubject().SetText(lSubject);
    if (frame.GetUseRichEdit()) {
        // Falls back to the plain text both when the rich content cannot be loaded and when it
        // loads but is empty. The editor is new here, so it needs no clearing first.
        if (!frame.GetRichEditorMessageBody().SetContentAsRTEBytes(lRichContent) ||
            !frame.GetRichEditorMessageBody().HasContent())
            frame.GetRichEditorMessageBody().AppendRuns(PlainRuns(lText));
    } else {
        frame.GetMemoMessageBody().SetText(lText);
    }
    form->AddIDsToSendList(lRecipients);
    form->ApplyServerRestrictions();
    form->Show();
    form->BringToFront();
    return form;
}

bool SaveMessageBody(const String& lFileName, const TvxTMSRichEditor* lRich, const std::vector<String>& lLines) {
    return GuardedRoutine(u"SaveMessageBody", false, [&] {
        if (lRich) {
            // The RTF is made before the file is opened: fmCreate empties an existing file, and a
            // failed conversion should not cost the user the old one.
            const std::string rtf = lRich->ContentAsRTF();
            TFileStream file(lFileName, fmCreate);
            file.WriteBuffer(rtf.data(), int64_t(rtf.size()));
            return true;
        }
        TStringList lines;
        for (const String& line : lLines)
            lines.Add(line);
        lines.SaveToFile(lFileName);
        return true;
    });
}

namespace {

// The content in a new file of a free name, "QVTempFile.RTF" or that name with a number, in the temporary
// folder. Created here, readable by the user only, so that neither another user's file nor a link can
// stand in its place and no one else reads the message. Empty when it cannot be written.
String WritePrintFile(const std::string& lContent) {
    const String folder = GetTempFolder();
    // Tries "QVTempFile.RTF", then "QVTempFile1.RTF" up to "QVTempFile999.RTF", and gives up after
    // that.
    for (int i = 0; i < 1000; ++i) {
        const String name = folder + u"QVTempFile" + (i > 0 ? IntToStr(i) : String()) + u".RTF";
        const int fd = ::open(UTF8Encode(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already taken is worth another try; any other error would most likely meet
        // the next name too.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return {};
        size_t done = 0;
        // write may take just part of the data: if 4096 of 10000 bytes go out, the next call
        // starts at 4096 with 5904 left. An interrupted call is repeated; any other error, or 0,
        // ends the loop with done too small.
        while (done < lContent.size()) {
            const ssize_t n = ::write(fd, lContent.data() + done, lContent.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(fd);
        if (done == lContent.size()) return name;
        // A file cut short must not be printed, so it is removed and the caller gets the empty
        // name.
        DeleteFile(name);
        return {};
    }
    return {};
}

} // namespace

// Prints an RTF or text file by loading it into a rich memo that is not on screen. Returns false,
// with a log line, when the file is missing, too big or unreadable.
bool PrintFile(const String& lFileName, const String& lTitle) {
    return GuardedRoutine(u"PrintFile", false, [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(UTF8Encode(lFileName), error);
        // The size is checked before reading, so that a huge file is not pulled into memory. error
        // is tested first because size means nothing when it is set.
        if (error || size > cMaxRichContentBytes) {
            WriteLogLine(u"PrintFile: " + lFileName + u" is missing or too big to print");
            return false;
        }
        String readError;
        TBytes bytes;
        ReadFileChecked(lFileName, readError, bytes);
        if (!readError.empty()) {
            WriteLogLine(u"PrintFile: " + lFileName + u": " + readError);
            return false;
        }
        std::vector<TRichRun> runs;
        static constexpr std::string_view cRtfStart = "{\\rtf";
        // The first five bytes decide the format, not the extension. Anything that does not start
        // as RTF is read as UTF-8 text.
        if (bytes.size() >= cRtfStart.size() && std::equal(cRtfStart.begin(), cRtfStart.end(), bytes.begin())) {
            // RTF that cannot be read is refused, since the text branch would print its control
            // words as content.
            if (!RichRunsFromRtf(bytes, runs)) {
                WriteLogLine(u"PrintFile: " + lFileName + u" is no RTF document this program reads");
                return false;
            }
        } else {
            runs = PlainRuns(UTF8Decode(std::string(bytes.begin(), bytes.end())));
        }
        TRichMemo document;
        document.AppendRuns(runs);
        // An empty title is replaced by the file's name, so a rich message without a subject
        // prints under the name of its temporary file.
        return document.PrintContent(lTitle.empty() ? ExtractFileName(lFileName) : lTitle);
    });
}

// Rich content goes through a temporary file, so that it takes the same path as PrintFile; plain
// lines are printed directly and without lTitle.
bool PrintMessageBody(const TvxTMSRichEditor* lRich, const std::vector<String>& lLines, const String& lTitle) {
    return GuardedRoutine(u"PrintMessageBody", false, [&] {
        if (lRich) {
            const String file = WritePrintFile(lRich->ContentAsRTF());
            if (file.empty()) return false;
            const bool printed = PrintFile(file, lTitle);
            // Removed whether or not printing worked, so that the message does not stay on disk.
            // PrintFile has read the whole file into memory by then.
            DeleteFile(file);
            return printed;
        }
        TStringList lines;
        for (const String& line : lLines)
            lines.Add(line);
        return PrintStrings(lines);
    });
}

// Places a compose window or, with lReceive, a received message by its own set of stored values. A
// width or height of 0 or less leaves the form's size as it is.
void ApplyMessageFormPosition(TForm& lForm, bool lReceive) {
    GuardedRoutine(u"ApplyMessageFormPosition", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        const int32_t width = lReceive ? dao->GetPopupReceiveFormWidth() : dao->GetPopupSendFormWidth();
        const int32_t height = lReceive ? dao->GetPopupReceiveFormHeight() : dao->GetPopupSendFormHeight();
        const int32_t left = lReceive ? dao->GetPopupReceiveFormLeft() : dao->GetPopupSendFormLeft();
        const int32_t top = lReceive ? dao->GetPopupReceiveFormTop() : dao->GetPopupSendFormTop();
        if (width > 0) lForm.SetWidth(width);
        if (height > 0) lForm.SetHeight(height);
        // Left and top both 0 count as nothing stored, and the form is centered; a window left
        // exactly in that corner therefore opens centered next time. Left 0 with top 50 is used as
        // it stands.
        if (left == 0 && top == 0) {
            lForm.SetPosition(TFormPosition::MainFormCenter);
            return;
        }
        // Set before left and top, so that the form opens at these coordinates and is not
        // centered.
        lForm.SetPosition(TFormPosition::Designed);
        lForm.SetLeft(left);
        lForm.SetTop(top);
    });
}

void SaveMessageFormPosition(const TForm& lForm, bool lReceive) {
    GuardedRoutine(u"SaveMessageFormPosition", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        TXMLLQSettingsData* settings = GetLQSettingsFiles().Settings;
        // Both the settings file and an active setting are needed; without either one the position
        // is not kept.
        if (!settings || !dao->HasActiveSetting()) return;
        if (lReceive) {
            dao->SetPopupReceiveFormHeight(lForm.GetHeight());
            dao->SetPopupReceiveFormWidth(lForm.GetWidth());
            dao->SetPopupReceiveFormLeft(lForm.GetLeft());
            dao->SetPopupReceiveFormTop(lForm.GetTop());
        } else {
            dao->SetPopupSendFormHeight(lForm.GetHeight());
            dao->SetPopupSendFormWidth(lForm.GetWidth());
            dao->SetPopupSendFormLeft(lForm.GetLeft());
            dao->SetPopupSendFormTop(lForm.GetTop());
        }
        // The setters above change the values in the settings; this call writes them out.
        settings->Save();
    });
}
