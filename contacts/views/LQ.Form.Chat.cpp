/*
 * Runs one chat window, bound to a chat ID for its whole life. Text typed in the edit goes through
 * SendChatMessage to the session and is then drawn locally, while ShowMessage draws what others
 * sent; both end in AddInText, which adds the row, extends the plain text log and raises the
 * unread count. Membership takes two steps: AddNewMembers asks for people to be added, and
 * AddOidToChat later creates their entry in FMembers and their row. Window position, fonts and the
 * cascade offset outlive a window through the settings and two static members. Scrolling and
 * focusing are queued as notifications, which the destructor must remove.
 */
#include "contacts/views/LQ.Form.Chat.h"

#include <cmath>
#include <limits>

#include "client/views/shared/Shared.Form.AddContacts.h"
#include "client/views/shared/Shared.Form.ConfirmActionForContacts.h"
#include "common/vxCommon.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.Logic.Message.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.Sound.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.NodeData.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "contacts/views/LQ.Frame.MeetNow.h"
#include "contacts/views/LQ.View.Pages.h"
#include "controls/FMX.vxDialogs.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/HX.View.Layout.h"
#include "controls/Shared.Form.FontSettings.h"
#include "controls/Shared.Frame.ChatMessageListItem.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/rtl/DateUtils.h"

namespace {

constexpr Word cVkReturn = 13;
constexpr uint32_t cFastPoll = 500;

// The text without its leading blanks and control characters.
String TrimLeading(const String& lText) {
    size_t i = 0;
    // Skips every character up to and including the blank, code 32, so a line break followed by
    // "hi" gives "hi". The callers use the result only to see whether any text remains; what they
    // send or show is the untrimmed text.
    while (i < lText.size() && lText[i] < 33)
        ++i;
    return lText.substr(i);
}

// Without a contact list the result is a default TGUID, so callers need no null check of their
// own.
TGUID SelfOid() {
    TOIDs* oids = GetOIDs();
    return oids ? oids->GetSelfOid() : TGUID();
}

// A chat ID as the server takes it: 36 lower-case characters, no braces.
String BareGuid(const TGUID& lGuid) {
    return APSGuidText(lGuid);
}

// Shortens the poll interval after a request so that its effects are picked up sooner. Without the
// logic object nothing happens.
void PollSoon() {
    if (TLQLogic* logic = LQLogic()) logic->GetTimerPoll().SetInterval(cFastPoll);
}

// Takes the size as the user chose it, not raised to FMinChatFontSize; the minimum applies only to
// what this window displays.
TChatFontSettings ToChatFont(const TFontSettings& lFont) {
    TChatFontSettings f;
    f.Size = lFont.GetSize();
    f.Color = lFont.GetRGBColor();
    f.Bold = lFont.GetIsBold();
    f.Italic = lFont.GetIsItalic();
    f.Underline = lFont.GetIsUnderline();
    f.Strikeout = lFont.GetIsStrikeout();
    return f;
}

// Decides who gets a row when joining and who can be nudged. Members in any other state are passed
// over in both places.
bool IsShownState(TPresenceState lState) {
    return lState == csOnline || lState == csBusy || lState == csAway;
}

} // namespace

// The function object is empty until someone assigns it through the returned reference, and one
// instance serves all chat windows.
std::function<int(const String& lInstruction)>& ChatTaskDialogAnswer() {
    static std::function<int(const String&)> answer;
    return answer;
}

int ChatTaskDialog(int lIconType, const String& lInstruction, const String& lText, const std::vector<String>& lButtons,
                   TComponent* lOwner, const String& lVerification, bool* lVerified) {
    // The substitute answer gets the instruction before translation and leaves lVerified as the
    // caller set it.
    if (ChatTaskDialogAnswer()) return ChatTaskDialogAnswer()(lInstruction);
    std::vector<String> captions;
    for (const String& b : lButtons)
        captions.push_back(Tr(b));
    if (lVerified) {
        return TaskMessageDlgWithVerification(TvxTaskIconType(lIconType), Tr(lInstruction), Tr(lText),
                                              Tr(lVerification), *lVerified, captions, {},
                                              int(TFormPosition::MainFormCenter), lOwner);
    }
    // Own captions replace the standard buttons; with no captions the dialog needs at least OK to
    // be closed.
    return TaskMessageDlg(TvxTaskIconType(lIconType), Tr(lInstruction), Tr(lText), captions,
                          captions.empty() ? TvxTaskButtons{tbOK} : TvxTaskButtons{},
                          int(TFormPosition::MainFormCenter), lOwner);
}

// Offset for the next chat window, shared by all of them: StartChat advances it, while FormClose
// and EndChat set it back.
int TFormChat::GCascadeX = 0;
int TFormChat::GCascadeY = 0;

TFormChat::TFormChat(TComponent* AOwner, const TGUID& lChatID)
    : TForm(AOwner), FChatID(lChatID), FFontSettings(std::make_unique<TFontSettings>()) {
    // The first 8 characters of the ID's text end before its first hyphen, a character that
    // component names do not allow.
    SetName(u"FormChat" + BareGuid(lChatID).substr(0, 8));
    SetCaption(u"Chat");
    SetClientWidth(560);
    SetClientHeight(460);
    // The controls must exist before the settings load, which changes the height and width of two
    // layouts. FFontSettings in turn must exist before the controls, because BuildControls ends in
    // EnableChatEntry, and that applies the font to the edit.
    BuildControls();
    Guarded(this, u"FormCreate", [&] {
        FMinChatFontSize = TFontSettings::NearestFontSize(8);
        LoadFormSettings();
        // Applied again because the minimum size and the stored font were not known when
        // BuildControls first set up the edit.
        UpdateChatEdit();
    });
    UILanguage().RegisterComponent(this, true);
    FTimerFlashWindow.OnTimer = MakeMethod(this, &TFormChat::TimerFlashWindowTimer);
    // The flash timer gets its interval here; FormActivate enables it whenever the window becomes
    // active.
    FTimerFlashWindow.SetInterval(1000);
    OnActivate = MakeMethod(this, &TFormChat::FormActivate);
    OnClose = MakeMethod(this, &TFormChat::FormClose);
}

// Cuts off everything that could still call into the form: the flash timer, the two notifications
// that may be queued, and the language registration.
TFormChat::~TFormChat() {
    FTimerFlashWindow.SetEnabled(false);
    // Both are queued on the center outside modal loops.
    TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TFormChat::ScrollToEnd));
    TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TFormChat::FocusEdit));
    UILanguage().UnregisterComponent(this);
}

void TFormChat::BuildControls() {
    auto* left = LayoutMembers = Make<TvxLayout>(this, this, u"LayoutMembers", TAlignLayout::Left);
    left->SetWidth(150);
    PanelAddMember = Make<TvxLayout>(this, left, u"PanelAddMember", TAlignLayout::Bottom);
    PanelAddMember->SetHeight(36);
    ButtonAddContact = Make<TvxButton>(this, PanelAddMember, u"ButtonAddContact", TAlignLayout::Client);
    ButtonAddContact->GetMargins().SetRect({6, 4, 6, 6});
    ButtonAddContact->SetText(u"Add Member");
    ListBoxMember = Make<TvxListBox>(this, left, u"ListBoxMember", TAlignLayout::Client);
    ListBoxMember->SetMultiSelect(true);
    ListBoxMember->OnMouseUp = MakeMethod(this, &TFormChat::ListBoxMemberMouseUp);
    PopupMenuMember = new TvxPopupMenu(this);
    PopupMenuMember->SetName(u"PopupMenuMember");
    PopupMenuMember->SetParent(this);
    ButtonAddContact->OnClick = MakeMethod(this, &TFormChat::ButtonAddContactClick);
    // Each entry pairs the member pointer to fill with its name, caption and handler, so one loop
    // creates all items. Their order here is the order in the menu.
    const struct {
        TvxMenuItem** Item;
        const char16_t *Name, *Text;
        void (TFormChat::*Click)(TObject*);
    } items[] = {{&MenuItemNudge, u"MenuItemNudge", u"Nudge", &TFormChat::SendNudge},
                 {&MenuItemStartChat, u"MenuItemStartChat", u"Start a new chat", &TFormChat::StartNewChatClick},
                 {&MenuItemInviteToMeeting, u"MenuItemInviteToMeeting", u"Invite to My Meeting Room",
                  &TFormChat::InviteToMeetingClick},
                 {&MenuItemSendFile, u"MenuItemSendFile", u"Send File", &TFormChat::SendFileClick}};
    for (const auto& i : items) {
        *i.Item = new TvxMenuItem(this);
        (*i.Item)->SetName(i.Name);
        (*i.Item)->SetText(i.Text);
        (*i.Item)->OnClick = MakeMethod(this, i.Click);
        (*i.Item)->SetParent(PopupMenuMember);
    }

    auto* bottom = LayoutBottom = Make<TvxLayout>(this, this, u"LayoutBottom", TAlignLayout::Bottom);
    bottom->SetHeight(96);
    LayoutToolBar = Make<TvxLayout>(this, bottom, u"LayoutToolBar", TAlignLayout::Top);
    LayoutToolBar->SetHeight(28);
    // Works like the menu table above: the buttons are aligned left one after another, so this
    // order is the order on the tool bar.
    const struct {
        TvxButton** Button;
        const char16_t *Name, *Text, *Hint;
        void (TFormChat::*Click)(TObject*);
    } tools[] = {{&ButtonFont, u"ButtonFont", u"Font", u"Font", &TFormChat::ButtonFontClick},
                 {&ButtonPaste, u"ButtonPaste", u"Paste", u"Paste", &TFormChat::ButtonPasteClick},
                 {&ButtonSave, u"ButtonSave", u"Save", u"Save", &TFormChat::ButtonSaveClick},
                 {&ButtonPrint, u"ButtonPrint", u"Print", u"Print", &TFormChat::ButtonPrintClick}};
    for (const auto& t : tools) {
        *t.Button = Make<TvxButton>(this, LayoutToolBar, t.Name, TAlignLayout::Left);
        (*t.Button)->SetWidth(60);
        (*t.Button)->GetMargins().SetRect({4, 2, 0, 2});
        (*t.Button)->SetText(t.Text);
        (*t.Button)->GetHint().SetText(t.Hint);
        (*t.Button)->GetHint().SetEnable(true);
        (*t.Button)->OnClick = MakeMethod(this, t.Click);
    }
    EditChat = Make<TvxMemo>(this, bottom, u"EditChat", TAlignLayout::Client);
    EditChat->GetMargins().SetRect({4, 2, 4, 4});
    EditChat->SetWordWrap(true);
    EditChat->OnKeyDown = MakeMethod(this, &TFormChat::EditChatKeyDown);
    EditChat->OnChangeTracking = MakeMethod(this, &TFormChat::EditChatChangeTracking);

    ListBoxChat = Make<TvxListBox>(this, this, u"ListBoxChat", TAlignLayout::Client);
    ListBoxChat->SetStyleLookup(u"ListBoxStyleWithoutSelection");
    ListBoxChat->SetMultiSelect(false);
    // Painting is what triggers a pending scroll, see ScrollToLastItem.
    ListBoxChat->OnPainting = MakeMethod(this, &TFormChat::ListBoxChatPainting);
    // Nobody is in the chat yet, so the edit starts read-only until AddOidToChat lists a second
    // member.
    EnableChatEntry(false);
}

void TFormChat::LoadFormSettings() {
    Guarded(this, u"LoadFormSettings", [&] {
        TXMLLQSettingsData* data = GetLQSettingsFiles().Settings;
        TXMLLQSettings* s = data ? data->GetActiveSettings() : nullptr;
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        // Without active settings the window keeps the size and font given in the constructor.
        if (!s || !dao->HasActiveSetting()) return;
        const int32_t left = s->GetChatFormLeft().GetValue(), top = s->GetChatFormTop().GetValue();
        const int32_t width = s->GetChatFormWidth().GetValue(), height = s->GetChatFormHeight().GetValue();
        // Bounds are taken over only with a positive width and height, so settings that were never
        // written do not collapse the window.
        if (width > 0 && height > 0) SetBounds(left, top, width, height);
        // Left and top both being 0 count as no stored position, and StartChat then centres the
        // window.
        FPositionLoaded = left != 0 || top != 0;
        if (const int32_t h = s->GetChatFormBottomHeight().GetValue(); h > 0) LayoutBottom->SetHeight(float(h));
        if (const int32_t w = s->GetChatFormRightWidth().GetValue(); w > 0) LayoutMembers->SetWidth(float(w));
        FFontSettings->SetSize(float(dao->GetChatFontSize()));
        // The stored colour has no alpha part, so full opacity is added: 0x000000FF becomes
        // 0xFF0000FF. SaveFormSettings takes it off again.
        FFontSettings->SetAlphaColor(TAlphaColor(dao->GetChatFontColor() | 0xFF000000u));
        FFontSettings->SetFontStyles(dao->GetChatFontStyles());
    });
}

// Writes the values into the settings objects only; EndChat is the place that also saves the file.
void TFormChat::SaveFormSettings() {
    Guarded(this, u"SaveFormSettings", [&] {
        TXMLLQSettingsData* data = GetLQSettingsFiles().Settings;
        TXMLLQSettings* s = data ? data->GetActiveSettings() : nullptr;
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        if (!s || !dao->HasActiveSetting()) return;
        const TRect bounds = GetBounds();
        s->GetChatFormLeft().SetValue(bounds.Left);
        s->GetChatFormTop().SetValue(bounds.Top);
        s->GetChatFormWidth().SetValue(bounds.Width());
        s->GetChatFormHeight().SetValue(bounds.Height());
        // Layout sizes are fractional and the settings hold whole numbers, so 96.4 is stored as
        // 96.
        s->GetChatFormBottomHeight().SetValue(int32_t(std::lround(LayoutBottom->GetHeight())));
        s->GetChatFormRightWidth().SetValue(int32_t(std::lround(LayoutMembers->GetWidth())));
        dao->SetChatFontSize(int32_t(std::lround(FFontSettings->GetSize())));
        // Masks off the alpha part that LoadFormSettings adds, so loading and saving repeatedly
        // leaves the colour unchanged.
        dao->SetChatFontColor(uint32_t(FFontSettings->GetAlphaColor()) & 0x00FFFFFFu);
        dao->SetChatFontStyles(FFontSettings->GetFontStyles());
        dao->SetChatFontMinSize(FMinChatFontSize);
    });
}

// The caption is put together from names and translated pieces, so it has to be built again in the
// new language.
void TFormChat::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] { UpdateCaption(); });
}

// ---------------------------------------------------------------- members

void TFormChat::GetMembers(TGuidMap<TChatData*>& lMembers) {
    Guarded(this, u"GetMembers", [&] {
        lMembers.clear();
        for (const auto& [oid, member] : FMembers)
            lMembers[oid] = member.get();
    });
}

// Creates the member's entry and its row together. The row carries the ID as tag text, which is
// how the other methods get from a row back to its member.
void TFormChat::AddOidToChat(const TChatNodeData* lMember) {
    Guarded(this, u"AddOidToChat", [&] {
        // A member already in the chat is ignored, so repeated notices do not produce a second
        // row.
        if (!lMember || FMembers.count(lMember->FOid)) return;
        TOIDs* oids = GetOIDs();
        TMemberOID* record = oids ? oids->GetMemberTOid(lMember->FOid) : nullptr;
        // Unknown contacts and those neither online, busy nor away get no entry and no row.
        if (!record || !IsShownState(record->GetState())) return;
        auto member = std::make_unique<TNodeDataChat>();
        member->FOid = lMember->FOid;
        member->SetOidObj(record);
        auto* row = new TvxListBoxItem(ListBoxMember);
        row->SetTagString(GUIDToString(lMember->FOid));
        row->SetText(record->GetCN());
        row->SetParent(ListBoxMember);
        member->FRow = row;
        FMembers[lMember->FOid] = std::move(member);
    });
    // A separate block, so the early returns above do not skip it: entry state and caption are
    // refreshed even when nobody was added.
    Guarded(this, u"AddOidToChat", [&] {
        // More than one row means someone besides the user is listed, which is the condition for
        // typing.
        EnableChatEntry(ListBoxMember->GetCount() > 1);
        UpdateCaption();
    });
}

// Removes one member, or everyone when the user leaves, and then closes the window if nobody else
// remains.
void TFormChat::DeleteOidFromChat(const TGUID& lOid) {
    Guarded(this, u"DeleteOidFromChat", [&] {
        const TGUID self = SelfOid();
        if (lOid == self) {
            FMembers.clear(); // the rows stay
            const String cn = MyAccountLogic().GetSelfCN();
            if (!cn.empty()) {
                // The user's own entry lives on the stack and is enough for the request, which
                // names just this one ID to remove.
                TChatData own;
                own.FOid = self;
                TGuidMap<TChatData*> entry{{self, &own}};
                LQChatLogic().DeleteOidsFromChat(FChatID, entry);
            }
            PollSoon();
        } else if (const auto found = FMembers.find(lOid); found != FMembers.end()) {
            // Built before the erase, because lOid may be a reference into the very entry that is
            // about to go.
            const String tag = GUIDToString(lOid);
            FMembers.erase(found);
            // Runs from the end, since deleting a row moves the later ones down and a forward loop
            // would skip one.
            for (int i = ListBoxMember->GetCount() - 1; i >= 0; --i)
                if (TListBoxItem* row = ListBoxMember->GetListItem(i); row && row->GetTagString() == tag) delete row;
        }
        UpdateCaption();
        // The user's own entry does not count. After the user has left, FMembers is empty and the
        // result is false as well.
        bool othersLeft = false;
        for (const auto& [oid, member] : FMembers)
            othersLeft = othersLeft || oid != self;
        TLQLogic* logic = LQLogic();
        // A window already hidden, or one that lost its connection, is left alone: the end of the
        // chat is announced only to someone looking at it.
        if (othersLeft || !TForm::GetVisible() || !logic || !logic->GetConnected()) return;
        // A contact picker may still be open on top of this window; it is cancelled first so that
        // its modal loop ends.
        if (FFormChatAddContact) FFormChatAddContact->SetModalResult(mrCancel);
        Hide();
        // The same flag serves the question in FormClose, so choosing to remember the answer there
        // silences this notice too. Setting it here keeps the notice from appearing twice.
        if (FHideConfirmChatCloseDlg) return;
        FHideConfirmChatCloseDlg = true;
        ChatTaskDialog(int(itInformation), u"Chat Ended", u"The last chat member has left the chat session", {}, this);
    });
}

// Only sends the request. FMembers and the rows stay unchanged until AddOidToChat is called for
// the people who joined.
void TFormChat::AddNewMembers(const std::vector<TGUID>& lMembers) {
    Guarded(this, u"AddNewMembers", [&] {
        TOIDs* oids = GetOIDs();
        // Owns the entries that the map below points to, and so has to live until AddOidsToChat
        // has returned.
        std::vector<std::unique_ptr<TChatData>> temporary;
        TGuidMap<TChatData*> entries;
        for (const TGUID& oid : lMembers) {
            // Leaves out people already in the chat and IDs that occur twice in lMembers.
            if (FMembers.count(oid) || entries.count(oid)) continue;
            TMemberOID* record = oids ? oids->GetMemberTOid(oid) : nullptr;
            if (!record) continue;
            auto entry = std::make_unique<TChatData>();
            entry->FOid = oid;
            entry->SetOidObj(record);
            entries[oid] = entry.get();
            temporary.push_back(std::move(entry));
        }
        if (entries.empty()) return;
        LQChatLogic().AddOidsToChat(FChatID, entries);
        PollSoon();
        UpdateCaption();
    });
}

// Lists the names in row order, without the user unless lWithUser is set.
String TFormChat::GetMemberText(bool lWithUser) {
    return Guarded(this, u"GetMemberText", String(), [&] {
        const TGUID self = SelfOid();
        std::vector<String> names;
        for (int i = 0; i < ListBoxMember->GetCount(); ++i) {
            TListBoxItem* row = ListBoxMember->GetListItem(i);
            if (!row) continue;
            const TGUID oid = TextToGuid(row->GetTagString());
            // Rows can outlast their members, as they stay when the user leaves, so a row without
            // an entry is skipped. After that the text is empty and the caption reports the end of
            // the chat.
            if (!FMembers.count(oid) || (!lWithUser && oid == self)) continue;
            names.push_back(FMembers[oid]->GetCN());
        }
        String text;
        // At most three names are written out. Three members give "Ann, Bob, Cid"; with a fourth,
        // each of the three is followed by a comma and the words for "and others" close the text.
        for (size_t i = 0; i < names.size() && i < 3; ++i) {
            text += names[i];
            if (names.size() > 3)
                text += u", ";
            else if (i + 1 < names.size())
                text += u", ";
        }
        if (names.size() > 3) text += u" " + Tr(u"and others");
        return text;
    });
}

// Two unread messages in a chat with Bob give "(2) Bob". Called after each change of members,
// count or language, since nothing else keeps the caption current.
void TFormChat::UpdateCaption() {
    Guarded(this, u"UpdateCaption", [&] {
        String text = GetMemberText(false);
        if (text.empty()) text = Tr(u"Empty chat - This chat session has ended");
        if (FNewMessageCount > 0) text = u"(" + IntToStr(FNewMessageCount) + u") " + text;
        SetCaption(text);
    });
}

// The panel is hidden along with the button, so the member list can use its space.
void TFormChat::AllowAddMember(bool lAllow) {
    Guarded(this, u"AllowAddMember", [&] {
        ButtonAddContact->SetVisible(lAllow);
        PanelAddMember->SetVisible(lAllow);
    });
}

// Saving, printing and the font button stay available while entry is off, so an ended chat can
// still be kept.
void TFormChat::EnableChatEntry(bool lEnable) {
    Guarded(this, u"EnableChatEntry", [&] {
        EditChat->SetReadOnly(!lEnable);
        ButtonAddContact->SetEnabled(lEnable);
        ButtonPaste->SetEnabled(lEnable);
        // The text colour depends on the read-only state set above, hence the refresh at the end.
        UpdateChatEdit();
    });
}

void TFormChat::UpdateChatEdit() {
    TFont font = EditChat->GetFont();
    // Raises small sizes for display only; FFontSettings keeps the chosen size, and that is what
    // gets sent and saved.
    font.Size = std::max(FFontSettings->GetSize(), float(FMinChatFontSize));
    font.Style = FFontSettings->GetFontStyles();
    EditChat->BeginUpdate();
    EditChat->SetFont(font);
    // A read-only edit is drawn in grey, whatever colour the user picked.
    EditChat->SetFontColor(EditChat->GetReadOnly() ? TAlphaColor(0xFF808080) : FFontSettings->GetAlphaColor());
    EditChat->EndUpdate();
}

// ---------------------------------------------------------------- lines

int32_t TFormChat::GetMessageCount() {
    return Guarded(this, u"GetMessageCount", 0, [&] { return int32_t(ListBoxChat->GetCount()); });
}

// AddInText stored the cell as the row's tag object, and this gets it back. The result is null
// when there is no such row or it carries no chat cell.
TFrameChatMessageListItem* TFormChat::GetMessage(int32_t lIndex) {
    TListBoxItem* item = ListBoxChat->GetListItem(lIndex);
    return item ? dynamic_cast<TFrameChatMessageListItem*>(item->GetTagObject()) : nullptr;
}

// Draws one line for either direction. A null lFont leaves the cell's own font, and blank text
// adds neither a row nor a log entry.
void TFormChat::AddInText(const TGUID& lSenderID, const String& lSenderName, const TFontSettings* lFont,
                          const String& lText) {
    Guarded(this, u"AddInText", [&] {
        if (TrimLeading(lText).empty()) return;
        // Read once, so the row and the text log carry the same time.
        const TDateTime at = Now();
        // Requested before the row is added: a new line brings the view to the end even if the
        // user had scrolled up.
        ScrollToLastItem(true);
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        const bool showName = dao->GetShowContactSays(), showTime = dao->GetShowTimeStamps();
        // A nudge travels as a fixed text, which is replaced here by a readable, translated one.
        // The log below gets the replaced text as well.
        const String shown = lText == cNudge ? Tr(u"Nudged you") : lText;
        auto* item = new TvxListBoxItem(ListBoxChat);
        item->SetHitTest(false);
        // A row may change its height after it was added; ItemResize then keeps the last line in
        // view if it was there before.
        item->OnResize = MakeMethod(this, &TFormChat::ItemResize);
        auto* cell =
            new TFrameChatMessageListItem(item, shown, lSenderName, at, lSenderID == SelfOid(), showTime, showName);
        cell->SetName(u"TFrameChatMessageListItem" + IntToStr(ListBoxChat->GetCount()));
        if (lFont) {
            cell->SetMessageOriginalSize(lFont->GetSize());
            // The sender's size is remembered and only the displayed one is raised: with a minimum
            // of 8, a line sent at 6 appears at 8.
            if (FMinChatFontSize > lFont->GetSize()) cell->SetMessageSize(float(FMinChatFontSize));
            cell->SetMessageColor(lFont->GetAlphaColor());
            cell->SetMessageStyleBold(lFont->GetIsBold());
            cell->SetMessageStyleItalic(lFont->GetIsItalic());
            cell->SetMessageStyleUnderline(lFont->GetIsUnderline());
            cell->SetMessageStyleStrikeOut(lFont->GetIsStrikeout());
        }
        item->SetTagObject(cell);
        item->SetParent(ListBoxChat);
        item->SetFrame(cell);

        // Two empty lines separate the entries in the saved and printed text.
        FTextLog.push_back(u"");
        FTextLog.push_back(u"");
        String header;
        // Name and time follow the same two settings as the row. With both off there is no header
        // line, just the text.
        if (showName) header = lSenderName + u": ";
        if (showTime) header += DateTimeToStr(at);
        if (!header.empty()) FTextLog.push_back(header);
        FTextLog.push_back(shown);

        // Lines count as unread only while the window is hidden; FormActivate sets the count back
        // to 0.
        if (!TForm::GetVisible()) SetNewMessageCount(FNewMessageCount + 1);
        // FFlashWindow remembers that flashing is on, so further lines do not start it again.
        if (!IsForeground(this) && !FFlashWindow) {
            FlashWindow(true, this);
            FFlashWindow = true;
        }
    });
}

// An unchanged count returns at once, so the callback runs only for real changes. The caption is
// updated first and already shows the new count when the callback is called.
void TFormChat::SetNewMessageCount(int32_t lCount) {
    if (lCount == FNewMessageCount) return;
    FNewMessageCount = lCount;
    UpdateCaption();
    if (FOnChangeMessageCount) FOnChangeMessageCount(this, FChatID, FNewMessageCount);
}

// Takes a received chat entry. One without a nudge list is ordinary text, while one with a list
// concerns only the people named in it.
void TFormChat::ShowMessage(const TChatInfo* lChatInfo) {
    Guarded(this, u"ShowMessage", [&] {
        if (!lChatInfo) return;
        const TGUID self = SelfOid();
        const TGUID sender = lChatInfo->FSender;
        if (lChatInfo->FNudgeList.empty()) {
            // The user's own text is skipped because SendChatMessage has drawn it already;
            // otherwise it would appear twice.
            if (sender != self)
                AddInText(sender, lChatInfo->FSenderCN, &lChatInfo->GetFontSettings(), lChatInfo->FText);
            return;
        }
        for (const String& entry : lChatInfo->FNudgeList)
            if (sender != self && lChatInfo->FChatMessageType == cmtMessage && TextToGuid(entry) == self) {
                NudgeWindow(sender);
                AddInText(sender, lChatInfo->FSenderCN, &lChatInfo->GetFontSettings(), lChatInfo->FText);
            }
    });
}

void TFormChat::NudgeWindow(const TGUID& lSender) {
    Guarded(this, u"NudgeWindow", [&] {
        // With nudges turned off, or from a sender who is not a member, there is neither sound nor
        // shaking, though ShowMessage still adds the line.
        if (!GetActiveSettingsDao()->GetAllowNudges() || !FMembers.count(lSender)) return;
        LQPlaySound(msNudge, {});
        if (TForm::GetVisible()) ShakeForm(*this, 6);
    });
}

// The result tells EditChatKeyDown whether to clear the edit. False keeps the text there, so a
// failed message can be sent again.
bool TFormChat::SendChatMessage(const String& lText) {
    return Guarded(this, u"SendChatMessage", false, [&] {
        // An empty argument stands for the content of the edit.
        const String text = lText.empty() ? EditChat->GetText() : lText;
        // Blank text counts as done without being sent, so pressing Enter on it just empties the
        // edit.
        if (TrimLeading(text).empty()) return true;
        TLQLogic* logic = LQLogic();
        if (!logic || !logic->FViewMain) return false;
        const int32_t maxSize = GetActiveSettingsDao()->GetMessageMaxSize();
        // Counts characters, and exactly the maximum is still accepted. The size is cast to a
        // signed type so that the comparison with the signed limit stays signed.
        if (int64_t(text.size()) > maxSize) {
            ChatTaskDialog(int(itError), u"Text chat too big",
                           u"This chat exceeds the limits set for this Quorvane configuration.", {}, this);
            return false;
        }
        TAPSSession* session = GetAPSSession();
        if (!session) return false;
        const TChatFontSettings font = ToChatFont(*FFontSettings);
        bool exceeded = false;
        const int32_t r =
            session->SetChatMessage(BareGuid(FChatID), &font, nullptr, exceeded, maxSize, text, cmtMessage);
        if (r == cAPSResultOk) {
            PollSoon();
            TOIDs* oids = GetOIDs();
            TMemberOID* own = oids ? oids->GetSelfTOID() : nullptr;
            // Drawn only after the session accepted the text. ShowMessage ignores the user's own
            // entries, so this is the one place where they appear.
            AddInText(SelfOid(), own ? own->GetCN() : MyAccountLogic().GetSelfCN(), FFontSettings.get(), text);
            return true;
        }
        if (exceeded)
            ChatTaskDialog(int(itError), u"This message is too big",
                           u"The message exceeds the limits set for this Quorvane configuration.", {}, this);
        return false;
    });
}

// Goes to the selected rows other than the user's own, and of these only to people who are online,
// busy or away at this moment.
void TFormChat::SendNudge(TObject*) {
    Guarded(this, u"SendNudge", [&] {
        TOIDs* oids = GetOIDs();
        const TGUID self = SelfOid();
        std::vector<TGUID> nudged;
        for (int i = 0; i < ListBoxMember->GetCount(); ++i) {
            TListBoxItem* row = ListBoxMember->GetListItem(i);
            if (!row || !row->GetIsSelected() || row->GetTagString().empty()) continue;
            const TGUID oid = TextToGuid(row->GetTagString());
            if (oid == self) continue;
            TMemberOID* record = oids ? oids->GetMemberTOid(oid) : nullptr;
            if (record && IsShownState(record->GetState())) nudged.push_back(oid);
        }
        if (nudged.empty()) return;
        // Checked after the selection, so the notice appears only when there was somebody to
        // nudge.
        if (!GetActiveSettingsDao()->GetAllowNudges()) {
            ChatTaskDialog(int(itInformation), u"Nudging is disabled", u"The nudge feature has been turned off.", {},
                           this);
            return;
        }
        TAPSSession* session = GetAPSSession();
        bool exceeded = false;
        if (session &&
            session->SetChatMessage(BareGuid(FChatID), nullptr, &nudged, exceeded,
                                    GetActiveSettingsDao()->GetMessageMaxSize(), cNudge, cmtMessage) == cAPSResultOk)
            PollSoon();
    });
}

void TFormChat::ListBoxMemberMouseUp(TObject*, TMouseButton Button, TShiftState, float X, float Y) {
    Guarded(this, u"ListBoxMemberContextPopup", [&] {
        if (Button != TMouseButton::mbRight) return;
        // Not for the user's own row alone.
        int selected = 0;
        bool ownOnly = true;
        for (int i = 0; i < ListBoxMember->GetCount(); ++i)
            if (TListBoxItem* row = ListBoxMember->GetListItem(i); row && row->GetIsSelected()) {
                ++selected;
                ownOnly = ownOnly && TextToGuid(row->GetTagString()) == SelfOid();
            }
        // ownOnly starts true and turns false at the first selected row of someone else, so the
        // user's row together with another one still opens the menu.
        if (selected == 0 || ownOnly) return;
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        // The permissions are read each time the menu opens, so a changed setting takes effect
        // without a new window.
        MenuItemStartChat->SetVisible(dao->GetAllowContacts());
        MenuItemSendFile->SetVisible(dao->GetAllowFileTransfer());
        MenuItemNudge->SetVisible(dao->GetAllowContacts() && dao->GetAllowNudges());
        MenuItemInviteToMeeting->SetVisible(dao->GetAllowConferenceInvites());
        // The mouse position is relative to the list, while the popup is placed in screen
        // coordinates.
        const TPointF at = ListBoxMember->LocalToScreen({X, Y});
        PopupMenuMember->Popup(at.X, at.Y);
    });
}

// ---------------------------------------------------------------- adding members and the member menu

void TFormChat::ButtonAddContactClick(TObject*) {
    Guarded(this, u"ButtonAddMemberClick", [&] {
        // Favourites and groups without offline contacts and the user, less whoever is in the chat already.
        const auto inChat = [this](TSharedContact* lContact) { return FMembers.count(lContact->GetID()) > 0; };
        std::vector<std::unique_ptr<TSharedContact>> favorites;
        TLQContact::GetFavoriteContactList(favorites, true, false);
        TvxLockableObjectList<TSharedContact> favoriteList;
        for (auto& f : favorites)
            if (!inChat(f.get())) favoriteList.Add(f.release());
        std::vector<std::unique_ptr<TSharedContactGroup>> groups;
        TLQContactGroup::GetContactGroupList(groups, true, false);
        std::vector<TSharedContactGroup*> groupList;
        for (auto& g : groups) {
            // Collected first and removed afterwards, because removing inside the loop would
            // change the list being walked.
            std::vector<TSharedContact*> members;
            for (TSharedContact* c : g->GetContacts())
                if (inChat(c)) members.push_back(c);
            for (TSharedContact* m : members)
                g->RemoveContact(m);
            // Plain pointers: groups keeps the objects and must outlive the picker.
            groupList.push_back(g.get());
        }
        std::vector<TSharedBaseContact*> chosen;
        bool groupChosen = false;
        // Runs while the picker is open, so it can still ask whether a group was selected and
        // store the answer for the confirmation below.
        const TOnSendOkClick onSelected = [&](std::vector<TSharedBaseContact*>& lSelected) {
            chosen = lSelected;
            groupChosen = FFormChatAddContact && FFormChatAddContact->IsGroupSelected();
        };
        TFormAddContacts picker(this, &favoriteList, &groupList, onSelected, false, true, false);
        picker.SetCaption(Tr(u"Select Contacts"));
        picker.SetPosition(TFormPosition::OwnerFormCenter);
        // Set just for the time of the modal loop, so that DeleteOidFromChat can cancel the picker
        // and never meets a pointer to one that is gone.
        FFormChatAddContact = &picker;
        const int result = picker.ShowModal();
        FFormChatAddContact = nullptr;
        if (result != mrOk || chosen.empty()) return;
        std::vector<TSharedContact*> validated;
        bool hasGroup = false;
        if (!LQChatLogic().ValidateAndFill(chosen, validated, hasGroup)) {
            ChatTaskDialog(int(itError), u"Failed to start chat", u"", {}, this);
            return;
        }
        if (validated.empty()) return;
        const auto add = [this](const std::vector<TSharedContact*>& lList) {
            std::vector<TGUID> guids;
            TLQContact::FillGuidListFromContact(lList, guids);
            AddNewMembers(guids);
        };
        // A group selected in the picker or found among the chosen entries is passed on, since it
        // can bring in more people than the user had in mind.
        if (!LQChatLogic().IsShowConfirm(groupChosen || hasGroup)) {
            add(validated);
            return;
        }
        TFormConfirmActionForContacts confirm(this, validated, Tr(u"Chat with the following contacts"),
                                              Tr(u"You have selected the following contacts from your") + u"\n" +
                                                  Tr(u"contact list and you are about to start a chat."));
        confirm.SetPosition(TFormPosition::MainFormCenter);
        // Adds the list the confirmation hands back, not the one it was opened with.
        confirm.OnFinishConfirm = [add](TObject*, const std::vector<TSharedContact*>& lList) { add(lList); };
        confirm.ShowModal();
    });
}

// Wraps each selected member other than the user in a contact object. lContacts owns the objects
// and the result points into it, so the caller has to keep it until the result is no longer used.
std::vector<TSharedBaseContact*> TFormChat::SelectedContacts(std::vector<std::unique_ptr<TSharedContact>>& lContacts) {
    std::vector<TSharedBaseContact*> selected;
    TOIDs* oids = GetOIDs();
    const TGUID self = SelfOid();
    // Without a contact list the loop does not start and the result is empty.
    for (int i = 0; oids && i < ListBoxMember->GetCount(); ++i) {
        TListBoxItem* row = ListBoxMember->GetListItem(i);
        if (!row || !row->GetIsSelected() || row->GetTagString().empty()) continue;
        const TGUID oid = TextToGuid(row->GetTagString());
        if (oid == self) continue;
        if (TMemberOID* record = oids->GetMemberTOid(oid)) {
            lContacts.push_back(std::make_unique<TLQContact>(std::make_unique<TNodeDataOids>(record)));
            // The vector may move its smart pointers when it grows, but the contacts stay where
            // they are, so the pointers taken earlier remain valid.
            selected.push_back(lContacts.back().get());
        }
    }
    return selected;
}

void TFormChat::StartNewChatClick(TObject*) {
    Guarded(this, u"StartNewChatClick", [&] {
        std::vector<std::unique_ptr<TSharedContact>> contacts;
        const std::vector<TSharedBaseContact*> selected = SelectedContacts(contacts);
        // The page that handles this installs the hook; without it or without a selection the
        // click does nothing.
        if (!selected.empty() && LQPageHooks().ShowConfirmationForChat)
            LQPageHooks().ShowConfirmationForChat(selected, false);
    });
}

void TFormChat::InviteToMeetingClick(TObject*) {
    Guarded(this, u"InviteToMeetingClick", [&] {
        std::vector<std::unique_ptr<TSharedContact>> contacts;
        const std::vector<TSharedBaseContact*> selected = SelectedContacts(contacts);
        // Needs both the meeting view and at least one contact other than the user.
        if (IViewMeetNow* meetNow = LQViewMeetNow(); meetNow && !selected.empty())
            meetNow->ShowConfirmationForMeeting(selected);
    });
}

void TFormChat::SendFileClick(TObject*) {
    Guarded(this, u"SendFileClick", [&] {
        std::vector<std::unique_ptr<TSharedContact>> contacts;
        const std::vector<TSharedBaseContact*> selected = SelectedContacts(contacts);
        if (selected.empty()) return;
        // The dialog is created at first use and kept, so the file name is cleared below, or the
        // last file sent would be offered again.
        if (!OpenDialogFileTransfer) OpenDialogFileTransfer = new TvxOpenDialog(this);
        OpenDialogFileTransfer->InitialDir = ExtractFilePath(GetActiveSettingsDao()->GetLoadFromFolder());
        OpenDialogFileTransfer->FileName.clear();
        if (!OpenDialogFileTransfer->Execute() || OpenDialogFileTransfer->FileName.empty()) return;
        std::vector<TGUID> guids;
        for (TSharedBaseContact* c : selected)
            guids.push_back(c->GetID());
        MessageLogic().StartFileTransfer(&guids, OpenDialogFileTransfer->FileName);
    });
}

// ---------------------------------------------------------------- the edit

void TFormChat::EditChatKeyDown(TObject*, Word& Key, Char& KeyChar, TShiftState Shift) {
    // Reset at every key, so that a send whose change event never came cannot wipe text typed
    // later.
    FClearInputArea = false;
    Guarded(this, u"EditChatKeyDown", [&] {
        if (EditChat->GetReadOnly()) return;
        // Enter with Shift or Ctrl is left to the edit and does not send.
        if (Key == cVkReturn && !Shift.Contains(ssCtrl) && !Shift.Contains(ssShift))
            FClearInputArea = SendChatMessage(u"");
        else if (Shift.Contains(ssCtrl) && (Key == u'A' || KeyChar == u'a' || KeyChar == u'A'))
            EditChat->SelectAll();
    });
}

// Second half of sending with Enter: the line break has arrived by now, so the sent text and the
// break are removed together.
void TFormChat::EditChatChangeTracking(TObject*) {
    Guarded(this, u"EditChatChangeTracking", [&] {
        if (!FClearInputArea) return;
        // Cleared before deleting, because the deletion changes the text and calls this handler
        // again.
        FClearInputArea = false;
        EditChat->SelectAll();
        if (!EditChat->GetText().empty()) EditChat->DeleteSelection();
    });
}

void TFormChat::ButtonPasteClick(TObject*) {
    Guarded(this, u"ButtonPasteClick", [&] { EditChat->PasteFromClipboard(); });
}

// ---------------------------------------------------------------- scrolling

void TFormChat::ScrollToLastItem(bool lForce) {
    if (FScrollToLastItem) return;
    bool atEnd = lForce;
    if (!atEnd) {
        // Looks at the row in the middle, 20 above the lower edge. With 5 rows, finding index 4
        // means the user is at the end, while index 3 means they are reading further up and the
        // view stays put. No row there counts as -1.
        const TListBoxItem* under =
            ListBoxChat->ItemByPoint(ListBoxChat->GetWidth() / 2, ListBoxChat->GetHeight() - 20);
        atEnd = (under ? under->GetIndex() : -1) >= ListBoxChat->GetCount() - 1;
    }
    FScrollToLastItem = atEnd;
}

void TFormChat::ItemResize(TObject*) {
    Guarded(this, u"ItemResize", [&] { ScrollToLastItem(false); });
}

void TFormChat::ListBoxChatPainting(TObject*, TCanvas*, const TRectF&) {
    Guarded(this, u"ListBoxChatPainting", [&] {
        if (!FScrollToLastItem) return;
        // Taken back before queueing, so one request leads to one scroll and a later line can ask
        // again.
        FScrollToLastItem = false;
        // The scroll changes the list and is therefore queued instead of being done in the middle
        // of its painting.
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormChat::ScrollToEnd), TValue());
    });
}

void TFormChat::ScrollToEnd(const TValue&) {
    // The largest float exceeds any content height, so the view stops at the end without the
    // distance being calculated.
    Guarded(this, u"ScrollToEnd", [&] { ListBoxChat->ScrollBy(0, std::numeric_limits<float>::max()); });
}

// ---------------------------------------------------------------- showing, flashing, closing

void TFormChat::Show() {
    Guarded(this, u"Show", [&] { TForm::Show(); });
}

// Becoming active marks everything as read and starts the flash timer, which will end any flashing
// once the window is in front.
void TFormChat::FormActivate(TObject*) {
    Guarded(this, u"FormActivate", [&] {
        SetNewMessageCount(0);
        // Only switches entry off when the user is alone; switching it on is left to AddOidToChat.
        if (FMembers.size() <= 1) EnableChatEntry(false);
        if (!EditChat->GetReadOnly())
            TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormChat::FocusEdit), TValue());
        FTimerFlashWindow.SetEnabled(true);
    });
}

void TFormChat::FocusEdit(const TValue&) {
    Guarded(this, u"FocusEdit", [&] {
        // The window may have been hidden between queueing and now, so visibility is checked
        // again.
        if (TForm::GetVisible()) EditChat->SetFocus();
    });
}

// Stops the flashing once the window is in front. A hidden window clears the flag and stops the
// timer, which FormActivate starts again; in the background it keeps checking.
void TFormChat::TimerFlashWindowTimer(TObject*) {
    Guarded(this, u"TimerFlashWindowTimer", [&] {
        if (IsForeground(this)) {
            if (FFlashWindow) {
                FlashWindow(false, this);
                FFlashWindow = false;
            }
        } else if (!TForm::GetVisible()) {
            FFlashWindow = false;
            FTimerFlashWindow.SetEnabled(false);
        }
    });
}

// Normally hides the window and keeps the chat, so that later lines are still collected and
// counted as unread.
void TFormChat::FormClose(TObject*, TCloseAction& Action) {
    Guarded(this, u"FormClose", [&] {
        TLQLogic* logic = LQLogic();
        // Without a connection the chat cannot go on: the form is freed without a question and
        // without saving its settings.
        if (!logic || !logic->GetConnected()) {
            Action = caFree;
            return;
        }
        // Restored first, so that SaveFormSettings stores the normal bounds and not those of a
        // minimized window.
        if (GetWindowState() == TWindowState::wsMinimized) SetWindowState(TWindowState::wsNormal);
        Action = caHide;
        if (!FHideConfirmChatCloseDlg) {
            bool remember = false;
            const int r = ChatTaskDialog(int(itConfirmation), u"Confirm Close Chat",
                                         u"Do you want to continue to be notified about this chat?",
                                         {u"Yes", u"No", u"Cancel"}, this, u"Remember for this chat", &remember);
            // The dialog numbers its captions from 100, so 101 is No and 102 is Cancel; mrCancel
            // covers closing it without a button. Either way of cancelling keeps the window open
            // and saves nothing.
            if (r == 102 || r == mrCancel) {
                FHideConfirmChatCloseDlg = false;
                Action = caNone;
                return;
            }
            // No silences the chat, while Yes, being neither 101 nor 102, leaves the notifications
            // on.
            FSilenceChat = r == 101;
            // With the box ticked the question is not asked again for this window, and the last
            // answer about notifications stays in force.
            FHideConfirmChatCloseDlg = remember;
        }
        SaveFormSettings();
        // The position just saved is where the next window starts, so it is moved on by one step
        // from there.
        GCascadeX = GCascadeY = cCascadeStep;
    });
}

// Stores the settings and also writes the file, then lets the next window open without any offset.
void TFormChat::EndChat() {
    Guarded(this, u"EndChat", [&] {
        SaveFormSettings();
        if (TXMLLQSettingsData* data = GetLQSettingsFiles().Settings) data->Save();
        GCascadeX = GCascadeY = 0;
    });
}

// Places the window and requests the members. The result is -1 in every case and says nothing
// about success.
int32_t TFormChat::StartChat(const std::vector<TGUID>& lMembers, bool) {
    Guarded(this, u"StartChat", [&] {
        const TRect area = Screen->GetWorkAreaRect();
        // A new window starts where the last one was left, else centred in the work area; the cascade moves
        // each further one on.
        const TRect own = GetBounds();
        const int left0 = FPositionLoaded ? own.Left : area.Left + (area.Width() - own.Width()) / 2,
                  top0 = FPositionLoaded ? own.Top : area.Top + (area.Height() - own.Height()) / 2;
        const TRect bounds{left0, top0, left0 + own.Width(), top0 + own.Height()};
        // Keeps one axis inside the work area. In an area from 0 to 1920 with width 560 and offset
        // 40, position 100 becomes 140, position -30 becomes 40, and position 1340 would end at
        // 1940, so it becomes 1360.
        const auto place = [](int lPos, int lSize, int lLow, int lHigh, int lOffset) {
            if (lPos < lLow) return lLow + lOffset;
            if (lPos + lSize > lHigh) return lHigh - lSize;
            return lPos + lOffset + lSize <= lHigh ? lPos + lOffset : lHigh - lSize;
        };
        // An empty work area gives no limits to fit into, so the bounds stay as they are.
        if (area.Width() > 0)
            SetBounds(place(bounds.Left, bounds.Width(), area.Left, area.Right, GCascadeX),
                      place(bounds.Top, bounds.Height(), area.Top, area.Bottom, GCascadeY), bounds.Width(),
                      bounds.Height());
        // Advanced after placing, so the first window after EndChat sits exactly at the start
        // position.
        GCascadeX += cCascadeStep;
        GCascadeY += cCascadeStep;
        AddNewMembers(lMembers);
    });
    return -1;
}

// ---------------------------------------------------------------- fonts, printing, saving

void TFormChat::ButtonFontClick(TObject*) {
    Guarded(this, u"ButtonFontClick", [&] {
        auto* form = new TFontSettingForm(nullptr, ButtonFont);
        form->SetFontSize(FFontSettings->GetSize());
        form->SetFontColor(FFontSettings->GetAlphaColor());
        form->SetFontStyles(FFontSettings->GetFontStyles());
        form->SetOnChangeFontColor([this](TObject*, TAlphaColor lColor) {
            // A colour of 0 would be fully transparent and leave the text invisible, so it is
            // replaced with opaque black.
            FFontSettings->SetAlphaColor(lColor == 0 ? TAlphaColor(0xFF000000) : lColor);
            UpdateChatEdit();
        });
        form->SetOnChangeFontSize([this](TObject*, float lSize) {
            FFontSettings->SetSize(lSize);
            UpdateChatEdit();
        });
        form->SetOnChangeFontStyle([this](TObject*, TFontStyles lStyles) {
            FFontSettings->SetFontStyles(lStyles);
            UpdateChatEdit();
        });
        form->ShowAsPopup(ButtonFont, TPlacement::Bottom);
    });
}

// Puts the participants, including the user, and an empty line ahead of the log. The names are
// those of the moment of printing, not of the whole chat.
std::vector<String> TFormChat::GetPrintLines() {
    std::vector<String> lines{Tr(u"Participants") + GetMemberText(true), u""};
    lines.insert(lines.end(), FTextLog.begin(), FTextLog.end());
    return lines;
}

void TFormChat::ButtonPrintClick(TObject*) {
    Guarded(this, u"ButtonPrintClick", [&] {
        // Created once and kept, so the single copy is just the starting value and the user's
        // later choices remain.
        if (!PrintDialogChat) {
            PrintDialogChat = new TvxPrintDialog(this);
            PrintDialogChat->Copies = 1;
        }
        if (PrintDialogChat->Execute()) PrintChat();
    });
}

bool TFormChat::PrintChat() {
    TStringList lines;
    for (const String& l : GetPrintLines())
        lines.Add(l);
    return PrintStrings(lines);
}

// Writes the log alone, without the line of participants that a printout has.
void TFormChat::SaveToFile(const String& lFileName) {
    TStringList lines;
    for (const String& l : FTextLog)
        lines.Add(l);
    lines.SaveToFile(lFileName);
}

void TFormChat::ButtonSaveClick(TObject*) {
    Guarded(this, u"ButtonSaveClick", [&] {
        if (!SaveDialogChat) SaveDialogChat = new TvxSaveDialog(this);
        SaveDialogChat->Options = TOpenOptions{ofOverwritePrompt};
        SaveDialogChat->DefaultExt = u"txt";
        SaveDialogChat->Filter = u"text (*.txt)|*.txt";
        // Cancelling the dialog or leaving the name empty writes nothing.
        if (SaveDialogChat->Execute() && !SaveDialogChat->FileName.empty()) SaveToFile(SaveDialogChat->FileName);
    });
}
