/*
 * Keeps the list of a meeting's handouts and carries out the user's sharing, saving and removing
 * of them. Each list item holds the file DN in its TagString, the row frame in its TagObject and
 * the read state in its Tag; the other methods find everything through these. Sharing and removing
 * only send requests to the share logic, while AddHandout and Delete change the list itself.
 * Dialogs can let the list change underneath, so the save and remove actions collect DNs first and
 * do not hold on to item pointers.
 */
#include "client/views/HX.Frame.Files.h"

#include <algorithm>
#include <cmath>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/Shared.View.Dialog.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.FilesRow.h"
#include "client/views/HX.Frame.PopupShareOpenFile.h"
#include "common/vxCommonShell.h"
#include "common/vxCommonStrUtils.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "controls/FMX.vxDialogs.h"
#include "controls/FMX.vxFlowLayoutWithDrop.h"
#include "controls/FMX.vxMenus.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Dialogs.h"
#include "platform/fmx/FMX.Menus.h"

namespace {

// Opaque light grey, the fill of both notices.
constexpr TAlphaColor cCannotFill = 0xFFE5E5E5;
// Rows whose Tag is 0 arrived while the panel was not shown.
constexpr int cUnread = 0, cRead = 1;

// The label wraps, since a notice must stay readable in a narrow side menu.
TvxLabel* NoticeLabel(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lText,
                      bool lBold) {
    auto* label = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top, 24);
    label->SetText(lText);
    label->SetTextAlign(TTextAlign::Center);
    label->SetWordWrap(true);
    if (lBold) {
        // A copy of the font, which takes effect only when it is set back.
        TFont bold = label->GetFont();
        bold.Style = TFontStyles{fsBold};
        label->SetFont(bold);
    }
    return label;
}

// A grey notice that covers its parent: a bold title over a message, a little above the middle.
TRectangle* Notice(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, TvxLabel*& lTitle,
                   const char16_t* lTitleName, const char16_t* lTitleText, TvxLabel*& lMessage,
                   const char16_t* lMessageName, const char16_t* lMessageText) {
    auto* rectangle = Make<TRectangle>(lOwner, lParent, lName, TAlignLayout::Contents);
    rectangle->SetFillColor(cCannotFill);
    SetStrokeKind(*rectangle, TBrushKind::None);
    // The top padding of 80 pushes both labels down from the upper edge.
    rectangle->GetPadding().SetRect({12, 80, 12, 0});
    lTitle = NoticeLabel(lOwner, rectangle, lTitleName, lTitleText, true);
    lMessage = NoticeLabel(lOwner, rectangle, lMessageName, lMessageText, false);
    // Twice the 24 units of a title, which leaves room for a message that wraps onto a second
    // line.
    lMessage->SetHeight(48);
    return rectangle;
}

} // namespace

// ---------------------------------------------------------------- rules without controls

THandoutFileCheck CheckHandoutFile(const String& lFileName) {
    // The tests run in order and the first failure decides. "notes" fails for its missing
    // extension, "notes.txt" passes that test but fails for having no path, and a full path ending
    // in ".app" fails last. Since the last comparison is exact, ".App" passes.
    const String ext = ExtractFileExt(lFileName);
    if (ext.empty() || ext == u".")
        return {THandoutFileCheck::hfcNoExtension,
                Tr(u"This file name format is invalid. Please enter the extension.")};
    if (ExtractFilePath(lFileName).empty())
        return {THandoutFileCheck::hfcPortableDevice, Tr(u"Files stored on portable devices are not supported.")};
    // Bundles of another system; the comparison is exact, as the service compares.
    if (ext == u".app" || ext == u".plugin")
        return {THandoutFileCheck::hfcExtensionNotSupported,
                u"[" + ext + u"] " + Tr(u"This file extensions is not supported.")};
    return {};
}

// Reduces a name received from elsewhere to a bare file name, or to an empty string if nothing
// usable is left; SaveFileFromRow then skips the file. "..\docs\C:plan.txt" is cut to "C:plan.txt"
// and then to "plan.txt".
String HandoutSaveName(const String& lFileName) {
    // Both kinds of slash count as separators, because the sender may use another system.
    const size_t slash = lFileName.find_last_of(u"/\\");
    String name = slash == String::npos ? lFileName : lFileName.substr(slash + 1);
    // A drive part ("C:name") goes with the separators.
    if (name.size() >= 2 && name[1] == u':' &&
        ((name[0] >= u'A' && name[0] <= u'Z') || (name[0] >= u'a' && name[0] <= u'z')))
        name = name.substr(2);
    // Control characters, those below 0x20 and 0x7F, are dropped and not replaced.
    String plain;
    for (const Char c : SanitizeFileNameChars(name))
        if (c >= 0x20 && c != 0x7F) plain += c;
    // Tested last, on the finished text, because dropping characters can itself leave a blank name
    // or "..", which would point to a folder.
    if (Trim(plain).empty() || plain == u"." || plain == u"..") return {};
    return plain;
}

// ---------------------------------------------------------------- construction

TFrameFiles::TFrameFiles(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameFiles");
    SetSize(320, 240);
    SetClipChildren(true);
    BuildControls();
    UILanguage().RegisterComponent(this, false);
    // Tells the destructor that there is a registration to undo.
    FRegistered = true;
    // Before the meeting: nothing to save, nothing shared; the logic asks for the real states once it runs.
    ButtonShareFiles->SetEnabled(false);
    // These states equal what UpdateControls sets for an empty list without attendee logic.
    ButtonSaveAll->SetEnabled(false);
    RectangleNoFiles->SetVisible(true);
}

TFrameFiles::~TFrameFiles() {
    // ButtonSaveAllClick may have posted a call that has not run yet; left in place, it would
    // reach a destroyed frame.
    TvxNotificationCenter::RemoveNotifications(true, MakeMethod(this, &TFrameFiles::DelayedShowSelectDirectory));
    if (FRegistered) UILanguage().UnregisterComponent(this);
    // The form was created without an owner, so this frame has to delete it. It is null if the
    // share button was never clicked, which delete accepts.
    delete FFormOpenFile;
}

void TFrameFiles::BuildControls() {
    // Created before LayoutFiles and therefore behind it. It stays covered until
    // HideFilesHandoutsFeature hides that layout.
    RectangleCannotFiles = Notice(this, this, u"RectangleCannotFiles", LabelCannotFilesTitle, u"LabelCannotFilesTitle",
                                  u"No File", LabelCannotFilesMessage, u"LabelCannotFilesMessage",
                                  u"Share Handouts feature unavailable in this meeting.");
    LayoutFiles = Make<TvxLayout>(this, this, u"LayoutFiles", TAlignLayout::Client);

    PanelButtons = Make<TvxPanel>(this, LayoutFiles, u"PanelButtons", TAlignLayout::Top, 30);
    PanelButtons->SetStyleLookup(u"PanelWhiteWithBottomStyle");
    ButtonFlowLayoutDrop = Make<TvxButton>(this, PanelButtons, u"ButtonFlowLayoutDrop", TAlignLayout::Right);
    ButtonFlowLayoutDrop->SetText(u">>");
    ButtonFlowLayoutDrop->SetWidth(30);
    // Hidden at first and handed to the flow layout below, once the buttons exist.
    ButtonFlowLayoutDrop->SetVisible(false);
    FlowLayoutButtons = new TvxFlowLayoutWithDrop(this);
    FlowLayoutButtons->SetName(u"FlowLayoutButtons");
    FlowLayoutButtons->SetParent(PanelButtons);
    FlowLayoutButtons->SetAlign(TAlignLayout::Client);
    const auto button = [&](const char16_t* lName, const char16_t* lText, const char16_t* lHint, float lWidth) {
        auto* b = Make<TvxButton>(this, FlowLayoutButtons, lName, TAlignLayout::None);
        b->SetStyleLookup(u"ImageButtonHorizontalTextStyle");
        // As wide as the text needs, so that both fit beside each other in the side menu's width.
        TTextLayout text;
        text.Text = lText;
        text.Font = b->GetFont();
        // The given width is a minimum. A text 78.3 wide gives 79 + 16 = 95, while one 30 wide
        // gives 46 and keeps the minimum of 60.
        b->SetSize(std::max(lWidth, std::ceil(text.TextWidth()) + 16), 26);
        b->GetMargins().SetTop(2);
        b->SetText(lText);
        b->GetHint().SetText(lHint);
        return b;
    };
    ButtonShareFiles = button(u"ButtonShareFiles", u"Share Handouts", u"Select a file you want to hand out.", 60);
    ButtonShareFiles->OnClick = MakeMethod(this, &TFrameFiles::ButtonShareFilesClick);
    auto* separator = Make<TLine>(this, FlowLayoutButtons, u"LineSeparator", TAlignLayout::None);
    separator->LineType = TLineType::Left;
    separator->SetSize(5, 26);
    separator->SetStrokeColor(0xFFB9B9B9);
    ButtonSaveAll = button(u"ButtonSaveAll", u"Save All", u"Save all handouts to your own computer.", 60);
    ButtonSaveAll->OnClick = MakeMethod(this, &TFrameFiles::ButtonSaveAllClick);
    FlowLayoutButtons->SetDropButton(ButtonFlowLayoutDrop);

    PanelContents = Make<TvxPanel>(this, LayoutFiles, u"PanelContents", TAlignLayout::Client);
    PanelContents->SetStyleLookup(u"PanelWhiteStyle");
    ListBoxFiles = Make<TvxColoredListBox>(this, PanelContents, u"ListBoxFiles", TAlignLayout::Client);
    // Several rows can be selected, which is why the menu's Save and Remove loop over the
    // selection.
    ListBoxFiles->SetMultiSelect(true);
    ListBoxFiles->OnContextPopup = MakeMethod(this, &TFrameFiles::ListBoxFilesContextPopup);
    RectangleNoFiles =
        Notice(this, PanelContents, u"RectangleNoFiles", LabelNoFilesTitle, u"LabelNoFilesTitle", u"No Handouts",
               LabelNoFilesMessage, u"LabelNoFilesMessage", u"There are no shared handouts.");
    // Lets the mouse through to the list beneath, which the notice covers.
    RectangleNoFiles->SetHitTest(false);
    RectangleNoFiles->SetVisible(false);

    // One menu serves every row: its handlers act on the list's selection, so whoever opens it
    // must see to the selection first.
    PopupMenuActions = new TvxPopupMenu(this);
    PopupMenuActions->SetName(u"PopupMenuActions");
    PopupMenuActions->SetParent(this);
    MenuItemSave = AddMenuItem(this, PopupMenuActions, u"MenuItemSave", u"Save",
                               MakeMethod(this, &TFrameFiles::MenuItemSaveClick));
    MenuItemRemove = AddMenuItem(this, PopupMenuActions, u"MenuItemRemove", u"Remove",
                                 MakeMethod(this, &TFrameFiles::MenuItemRemoveClick));
}

// Until this has run there is no mouse service, and OnClickMore opens its menu at 0, 0.
void TFrameFiles::Initialize() {
    Guarded(this, u"Initialize", [&] { FMouseService = MouseService(); });
}

// ---------------------------------------------------------------- the list

TListBoxItem* TFrameFiles::FindItem(const String& lFileDN) const {
    // A linear search that ignores case in the DN. Null means that the file is not listed, which
    // callers treat as a normal case.
    for (int i = 0; i < ListBoxFiles->GetCount(); ++i)
        if (SameText(ListBoxFiles->GetListItem(i)->GetTagString(), lFileDN)) return ListBoxFiles->GetListItem(i);
    return nullptr;
}

// Null if the DN is not listed, and also if the item carries no row frame.
TFrameFilesRow* TFrameFiles::GetRow(const String& lFileDN) const {
    TListBoxItem* item = FindItem(lFileDN);
    return item ? dynamic_cast<TFrameFilesRow*>(item->GetTagObject()) : nullptr;
}

// An assigned IsShownInSideMenu handler decides alone. Without one the frame judges by itself, and
// a width of 0 counts as not shown even if the frame is visible.
bool TFrameFiles::SideMenuOnFiles() const {
    if (IsShownInSideMenu) return IsShownInSideMenu();
    return ParentedVisible() && GetWidth() > 0;
}

// Derives the button states and the empty notice from the current list and logic, so it has to
// follow each change to the number of rows.
void TFrameFiles::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        // Without the attendee logic (before or after a meeting) nobody may hand out.
        ButtonShareFiles->SetEnabled(HasAttendeeLogic() && HasShareLogic() &&
                                     ShareLogic()->IsShareFilesHandoutsAddEnable());
        const bool empty = ListBoxFiles->GetCount() == 0;
        ButtonSaveAll->SetEnabled(!empty);
        RectangleNoFiles->SetVisible(empty);
    });
}

// Returns false without any event if the DN is already listed, so a repeated report of the same
// file adds no second row.
bool TFrameFiles::AddHandout(const String& lFileDN, const String& lFileName) {
    return Guarded(this, u"Add", false, [&] {
        if (FindItem(lFileDN)) return false;
        auto* item = new TvxColoredListBoxItem(this);
        item->SetStyleLookup(u"vxColoredListBoxItemStyle");
        // The item owns the row, so deleting the item in Delete removes both.
        auto* row = new TFrameFilesRow(item);
        row->SetFile(lFileDN, lFileName);
        row->OnClickMore = MakeMethod(this, &TFrameFiles::OnClickMore);
        // From here on FindItem and GetRow can find the file: the DN is the key and the tag object
        // leads to the row.
        item->SetTagString(lFileDN);
        item->SetTagObject(row);
        item->SetParent(ListBoxFiles);
        item->SetFrame(row);
        // A row added while the panel is on show counts as read at once. The tag is set before the
        // event goes out, so that a listener asking GetUnreadCount gets the new number.
        const bool read = SideMenuOnFiles();
        item->SetTag(read ? cRead : cUnread);
        if (!read) EventDispatcher()->NotifyEvent(this, cEventFilesChanged, String());
        UpdateControls();
        EventDispatcher()->NotifyEvent(this, cEventFileAdded, lFileName);
        return true;
    });
}

// Removes the row of a file; an unknown DN deletes nothing, yet the event is still sent.
void TFrameFiles::Delete(const String& lFileDN) {
    Guarded(this, u"Delete", [&] {
        // The open menu acts on selected rows, so it is closed before one of them disappears.
        if (IMenuView* open = ActiveMenuView(); open && PopupMenuActions->GetIsOpen()) EndMenuLoops(open);
        delete FindItem(lFileDN);
        EventDispatcher()->NotifyEvent(this, cEventFilesChanged, String());
        UpdateControls();
    });
}

void TFrameFiles::GetFilename(const String& lFileDN, String& lFileName) {
    // Cleared before the search, so the caller gets an empty name and not its old text when the DN
    // is unknown.
    lFileName.clear();
    Guarded(this, u"GetFilename", [&] {
        if (TFrameFilesRow* row = GetRow(lFileDN)) lFileName = row->GetText();
    });
}

// Collects the listed names without repeats: "Plan.pdf" and "plan.pdf" become one entry. The list
// is created outside the guarded part, so the caller does not get null.
std::unique_ptr<TStringList> TFrameFiles::GetDstSharedFiles() {
    auto list = std::make_unique<TStringList>();
    // A string list applies its duplicates rule only while it is sorted, so dupIgnore depends on
    // this.
    list->SetSorted(true);
    list->SetDuplicates(dupIgnore);
    list->SetCaseSensitive(false);
    GuardedRoutine(u"GetDstSharedFiles", [&] {
        for (int i = 0; i < ListBoxFiles->GetCount(); ++i)
            if (auto* row = dynamic_cast<TFrameFilesRow*>(ListBoxFiles->GetListItem(i)->GetTagObject()))
                list->Add(row->GetText());
    });
    return list;
}

int32_t TFrameFiles::GetUnreadCount() const {
    int32_t n = 0;
    for (int i = 0; i < ListBoxFiles->GetCount(); ++i)
        if (ListBoxFiles->GetListItem(i)->GetTag() == cUnread) ++n;
    return n;
}

// Marks all rows as read. The event is sent even if nothing was unread, so listeners should expect
// a count that has not changed.
void TFrameFiles::ClearUnreadFileNum() {
    Guarded(this, u"ClearUnreadFileNum", [&] {
        for (int i = 0; i < ListBoxFiles->GetCount(); ++i)
            ListBoxFiles->GetListItem(i)->SetTag(cRead);
        EventDispatcher()->NotifyEvent(this, cEventFilesChanged, String());
    });
}

void TFrameFiles::HideFilesHandoutsFeature() {
    // With the layout hidden, the "No File" notice behind it comes into view.
    Guarded(this, u"HideFilesHandoutsFeature", [&] { LayoutFiles->SetVisible(false); });
}

// ---------------------------------------------------------------- sharing

void TFrameFiles::ButtonShareFilesClick(TObject*) {
    Guarded(this, u"ButtonShareFilesClick", [&] {
        // The balloon and its content are built on the first click and reused afterwards.
        if (!FFormOpenFile) {
            FFormOpenFile = new TFormBalloonFrame(nullptr);
            // Owned by the form, so it goes when the destructor deletes the form.
            FFrameOpenFile = new TFramePopupShareOpenFile(FFormOpenFile);
            FFrameOpenFile->OnClickShareLocal = MakeMethod(this, &TFrameFiles::ShareLocalClick);
        }
        ButtonShareFiles->DoMouseLeave();
        FFormOpenFile->Show(ButtonShareFiles, FFrameOpenFile, true);
    });
}

void TFrameFiles::ShareLocalClick(TObject*) {
    ShareFilesHandouts(false);
}

void TFrameFiles::ShareFilesHandouts(bool) {
    Guarded(this, u"ShareFilesHandouts", [&] {
        TvxOpenDialog dialog(this);
        dialog.Title = Tr(u"Select Files");
        dialog.Options = {ofAllowMultiSelect, ofFileMustExist, ofHideReadOnly, ofEnableSizing};
        // Cancelling, or an empty choice, ends the action without a message.
        if (!dialog.Execute() || dialog.GetFiles().GetCount() == 0) return;
        const THandoutFileCheck check = CheckHandoutFile(dialog.GetFiles()[0]);
        // Each refused kind ends the whole request: a plain message for a bad extension, an error
        // dialog for a portable device.
        switch (check.Kind) {
        case THandoutFileCheck::hfcNoExtension:
        case THandoutFileCheck::hfcExtensionNotSupported:
            ShowMessage(check.Message);
            return;
        case THandoutFileCheck::hfcPortableDevice:
            TaskMessageDlg(itError, Tr(u"Request Failed"), check.Message, {}, TvxTaskButtons{tbOK}, cDialogScreenCenter,
                           nullptr, 0);
            return;
        case THandoutFileCheck::hfcShare:
            break;
        }
        std::vector<String> files, present;
        for (int i = 0; i < dialog.GetFiles().GetCount(); ++i)
            files.push_back(dialog.GetFiles()[i]);
        // The names already listed go to the share logic together with the chosen paths.
        const std::unique_ptr<TStringList> listed = GetDstSharedFiles();
        for (int i = 0; i < listed->GetCount(); ++i)
            present.push_back((*listed)[i]);
        ShareLogic()->ShareFilesHandouts(files, present);
    });
}

// ---------------------------------------------------------------- saving

void TFrameFiles::ButtonSaveAllClick(TObject*) {
    Guarded(this, u"ButtonSaveAllClick", [&] {
        if (ListBoxFiles->GetCount() == 0) return;
        // After the click has returned, so that the folder dialog does not run inside the button's handler.
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFrameFiles::DelayedShowSelectDirectory), TValue(),
                                               true);
    });
}

// The dialog starts at the desktop folder and writes the choice back into lFolder. On false the
// folder must not be used, and both callers return.
bool TFrameFiles::SelectFolder(String& lFolder) {
    lFolder = GetDesktopFolder();
    return SelectDirectory(Tr(u"Please choose a folder where the selected files will be saved..."), u"", lFolder);
}

void TFrameFiles::DelayedShowSelectDirectory(const TValue&) {
    Guarded(this, u"DelayedShowSelectDirectory", [&] {
        ButtonSaveAll->DoMouseLeave();
        String folder;
        if (!SelectFolder(folder)) return;
        // The list may change while a question is open: the file DNs are taken first.
        std::vector<String> dns;
        for (int i = 0; i < ListBoxFiles->GetCount(); ++i)
            dns.push_back(ListBoxFiles->GetListItem(i)->GetTagString());
        // Each DN is looked up again, because an overwrite question may have been open for the
        // previous file and the next row may be gone by now; such a file is skipped.
        for (const String& dn : dns)
            if (TListBoxItem* item = FindItem(dn)) SaveFileFromRow(folder, *item);
    });
}

void TFrameFiles::MenuItemSaveClick(TObject*) {
    Guarded(this, u"MenuItemSaveClick", [&] {
        if (ListBoxFiles->GetSelectionCount() == 0) return;
        std::vector<String> dns;
        // GetSelections returns null past the last selected item, which ends the loop. The DNs are
        // taken before the folder dialog opens, since the selection may change while it is up.
        for (int i = 0; TListBoxItem* item = ListBoxFiles->GetSelections(i); ++i)
            dns.push_back(item->GetTagString());
        String folder;
        if (!SelectFolder(folder)) return;
        for (const String& dn : dns)
            if (TListBoxItem* item = FindItem(dn)) SaveFileFromRow(folder, *item);
    });
}

// Saves one handout into the folder, asking first if a file of that name exists there. A row
// without a usable name is skipped silently.
void TFrameFiles::SaveFileFromRow(const String& lFolder, TListBoxItem& lItem) {
    Guarded(this, u"SaveFileFromRow", [&] {
        auto* row = dynamic_cast<TFrameFilesRow*>(lItem.GetTagObject());
        if (!row) return;
        // The name came from another computer: it must not lead out of the chosen folder.
        const String name = HandoutSaveName(row->GetText());
        if (name.empty()) return;
        // The delimiter is removed and then added again, so "C:\Out" and "C:\Out\" both lead to
        // "C:\Out\plan.pdf", while the existence test gets the folder without it.
        const String folder = ExcludeTrailingPathDelimiter(lFolder);
        const String target = IncludeTrailingPathDelimiter(folder) + name;
        // Copied before the question below: the row may be deleted while that dialog is open, so
        // neither lItem nor row may be used after it.
        const String dn = row->GetFileDN();
        if (TShareLogic::ExistSameFileName(folder, target)) {
            const int32_t answer =
                TaskMessageDlg(itWarning, Tr(u"Overwrite file?"),
                               name + Tr(u" already exists.") + u"\r\n" + Tr(u"Do you want to overwrite it?"),
                               {Tr(u"Overwrite"), Tr(u"Cancel")}, TvxTaskButtons(), cDialogScreenCenter, nullptr, 0);
            // Only the Overwrite answer goes on; any other result leaves the existing file alone.
            if (answer != cCustomButtonResult) return;
        }
        ShareLogic()->SaveFile(dn, target);
    });
}

// ---------------------------------------------------------------- menus

void TFrameFiles::PopupAt(const TPointF& lScreenPoint) {
    // Expects screen coordinates, not positions within the frame.
    PopupMenuActions->Popup(lScreenPoint.X, lScreenPoint.Y);
}

void TFrameFiles::ListBoxFilesContextPopup(TObject*, float X, float Y, bool& Handled) {
    Guarded(this, u"ListBoxFilesContextPopup", [&] {
        const bool selected = ListBoxFiles->GetSelectionCount() > 0;
        // Removing needs both a selection and the host or presenter level. With nothing selected
        // the attendee logic is not asked at all.
        MenuItemRemove->SetEnabled(selected && AttendeeLogic()->IsMyUserLevelHostOrPresenter());
        MenuItemSave->SetEnabled(selected);
        PopupAt({X, Y}); // the list reports the screen point
        // Tells the list that the menu has already been dealt with here.
        Handled = true;
    });
}

void TFrameFiles::OnClickMore(TObject* Sender, const String&) {
    Guarded(this, u"OnClickMore", [&] {
        // The menu handlers work on the selection and not on the sender, so the row whose button
        // was clicked has to be selected first.
        if (auto* row = dynamic_cast<TFrameFilesRow*>(Sender)) row->SelectOwnerItem();
        MenuItemRemove->SetEnabled(AttendeeLogic()->IsMyUserLevelHostOrPresenter());
        // No selection test is needed as in the context menu, because the click has just selected
        // a row.
        MenuItemSave->SetEnabled(true);
        PopupAt(FMouseService ? FMouseService->GetMousePos() : TPointF{0, 0});
    });
}

void TFrameFiles::MenuItemRemoveClick(TObject*) {
    Guarded(this, u"MenuItemRemoveClick", [&] {
        if (ListBoxFiles->GetSelectionCount() == 0) return;
        // Taken before the question, so the answer applies to the files selected when it was
        // asked, even if the list changes meanwhile.
        std::vector<String> dns;
        for (int i = 0; TListBoxItem* item = ListBoxFiles->GetSelections(i); ++i)
            dns.push_back(item->GetTagString());
        const int32_t answer = TaskMessageDlg(
            itConfirmation, Tr(u"Remove selected file."), Tr(u"Are you sure you want to remove the  selected file?"),
            {Tr(u"Yes"), Tr(u"Cancel")}, TvxTaskButtons(), cDialogScreenCenter, nullptr, 0);
        // Cancel, or closing the dialog in some other way, removes nothing.
        if (answer != cCustomButtonResult) return;
        // The rows leave when the meeting reports the removals.
        for (const String& dn : dns)
            ShareLogic()->DeleteFilesHandouts(dn);
    });
}
