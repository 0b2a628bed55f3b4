/*
 * Keeps the list of chats and the windows that belong to them, and acts as the view that the chat
 * logic calls. A chat is a list row tagged with its id plus a form in FForms; CreateChat makes
 * both, and a form counts as present only while its row exists. User actions mostly go to the chat
 * logic, which changes the rows through this frame's methods. Incoming messages either raise an
 * invitation, show the chat window or pop up a notice, and the unseen counts of the forms are
 * added up for the page's badge.
 */
#include "contacts/views/LQ.Frame.Chats.h"

#include "client/views/shared/Shared.Form.AddContacts.h"
#include "client/views/shared/Shared.Form.ConfirmActionForContacts.h"
#include "common/vxCommon.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.NodeData.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/views/LQ.Form.Chat.h"
#include "contacts/views/LQ.Form.ConfirmChat.h"
#include "contacts/views/LQ.Frame.ChatListItem.h"
#include "controls/FMX.vxDisplayMessage.h"
#include "controls/FMX.vxTaskForms.h"
#include "platform/fmx/FMX.Build.h"

namespace {

constexpr int cNoticeNameLength = 25;

// An empty id stands for "no directory".
TGUID SelfOid() {
    TOIDs* oids = GetOIDs();
    return oids ? oids->GetSelfOid() : TGUID();
}

// Centred on the main window (or the screen without one).
void CenterOnMainForm(TCustomForm& lForm) {
    TCommonCustomForm* main = Application ? Application->GetMainForm() : nullptr;
    if (!main) {
        lForm.SetPosition(TFormPosition::ScreenCenter);
        return;
    }
    const TRect m = main->GetBounds();
    const TRect f = lForm.GetBounds();
    // Half of the difference in size goes on either side: a main window at 100 that is 1000 wide
    // and a form 400 wide give 100 + 600 / 2 = 400. The form keeps its size.
    lForm.SetBounds(m.Left + (m.Width() - f.Width()) / 2, m.Top + (m.Height() - f.Height()) / 2, f.Width(), f.Height());
}

} // namespace

TFrameChats::TFrameChats(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameChatsPage");
    BuildControls();
    // The controls must exist before this line, since from here on the logic can call the frame.
    LQChatLogic().FViewChats = this;
    UILanguage().RegisterComponent(this, true);
}

TFrameChats::~TFrameChats() {
    UILanguage().UnregisterComponent(this);
    // Another frame may have registered itself in the meantime, and its entry must stay.
    if (LQChatLogic().FViewChats == this) LQChatLogic().FViewChats = nullptr;
    // Invitations are created without an owner and can outlive the frame. Their callbacks hold
    // this, so they are emptied here.
    for (TFormConfirmChat* form : FConfirmForms) {
        form->FOnConfirmationAction = {};
        form->FOnFree = {};
    }
}

void TFrameChats::BuildControls() {
    LayoutHeader = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top);
    LayoutHeader->SetHeight(44);
    ButtonCreateChat = Make<TvxButton>(this, LayoutHeader, u"ButtonCreateChat", TAlignLayout::Left);
    ButtonCreateChat->SetWidth(110);
    ButtonCreateChat->GetMargins().SetRect({12, 8, 0, 6});
    ButtonCreateChat->SetText(u"New Chat");
    ButtonCreateChat->GetHint().SetText(u"Create a new chat.");
    ButtonCreateChat->GetHint().SetEnable(true);
    ButtonCreateChat->OnClick = MakeMethod(this, &TFrameChats::ButtonCreateChatClick);
    PanelTitle = Make<TvxLayout>(this, this, u"PanelTitle", TAlignLayout::Top);
    PanelTitle->SetHeight(28);
    auto* title = Make<TvxLabel>(this, PanelTitle, u"TextTitle", TAlignLayout::Client);
    title->GetMargins().SetLeft(12);
    TFont bold;
    bold.Style = TFontStyles{fsBold};
    title->SetFont(bold);
    title->SetText(u"Chat List");
    ListChats = Make<TvxListBox>(this, this, u"TreeViewChatList", TAlignLayout::Client);
    ListChats->SetMultiSelect(true);
    ListChats->OnMouseDown = MakeMethod(this, &TFrameChats::ListChatsMouseDown);
    // The list selects the row under the pointer before it asks for its menu.
    ListChats->OnContextPopup = MakeMethod(this, &TFrameChats::ListChatsContextPopup);
    // Captures nothing and looks the callback up at the time of the change, so it may be set or
    // replaced after the list is built.
    ListChats->OnChange = [](TObject*) {
        if (LQChatLogic().FOnUpdateChatControls) LQChatLogic().FOnUpdateChatControls();
    };
    PopupMenuChatList = new TvxPopupMenu(this);
    PopupMenuChatList->SetName(u"PopupMenuChatList");
    PopupMenuChatList->SetParent(this);
    const std::pair<const char16_t*, std::function<void()>> items[] = {{u"Open", [this] { OpenChat(); }},
                                                                       {u"Delete", [this] { DeleteChat(); }}};
    for (const auto& entry : items) {
        auto* item = new TvxMenuItem(this);
        item->SetText(entry.first);
        // Copied into the handler, because the items array ends with this method while the menu
        // stays.
        const std::function<void()> action = entry.second;
        item->OnClick = [action](TObject*) { action(); };
        item->SetParent(PopupMenuChatList);
    }
}

// ---------------------------------------------------------------- nodes

TListBoxItem* TFrameChats::FindNode(const TGUID& lChatID) {
    const String tag = GUIDToString(lChatID);
    for (int i = 0; i < ListChats->GetCount(); ++i)
        if (TListBoxItem* item = ListChats->GetListItem(i); item && item->GetTagString() == tag) return item;
    return nullptr;
}

int32_t TFrameChats::GetChatCount() {
    return int32_t(ListChats->GetCount());
}

TFrameChatListItem* TFrameChats::GetChatCell(const TGUID& lChatID) {
    TListBoxItem* node = FindNode(lChatID);
    // The row's tag object is its cell; null covers both a missing row and a tag object of another
    // type.
    return node ? dynamic_cast<TFrameChatListItem*>(node->GetTagObject()) : nullptr;
}

TFormChat* TFrameChats::GetChatForm(const TGUID& lChatID) {
    // The row decides whether the chat exists, so a form still in FForms is not handed out once
    // its row has gone.
    if (!FindNode(lChatID)) return nullptr;
    const auto found = FForms.find(lChatID);
    return found == FForms.end() ? nullptr : found->second;
}

void TFrameChats::GetChatView(const TGUID& lChatID, IViewChat*& lView) {
    // Cleared outside the guarded call, so the caller gets null when the lookup does not complete.
    lView = nullptr;
    Guarded(this, u"GetChatView", [&] { lView = GetChatForm(lChatID); });
}

void TFrameChats::CreateChat(const TGUID& lChatID, const std::vector<TGUID>& lMembers, IViewChat*& lView,
                             bool lAutoShow) {
    lView = nullptr;
    Guarded(this, u"CreateChat", [&] {
        auto* form = new TFormChat(this, lChatID);
        // Stored before the chat starts, but GetChatForm will not return it until the row is in
        // the list further down.
        FForms[lChatID] = form;
        form->StartChat(lMembers, lAutoShow);
        // Passes on the current permission; SetAllowContacts may have been called before this chat
        // existed.
        form->AllowAddMember(FAllowContacts);
        if (!lMembers.empty()) form->AddNewMembers(lMembers);

        auto* node = new TvxListBoxItem(ListChats);
        node->SetTagString(GUIDToString(lChatID));
        // The row owns the cell, so deleting the row deletes the cell with it.
        auto* cell = new TFrameChatListItem(node);
        // The title starts empty, so SetMembers builds it from the first name without a leading
        // comma.
        cell->SetChatData(lChatID, u"");
        cell->SetMembers(lMembers);
        cell->FOnOpen = [this](TFrameChatListItem* lItem) {
            // Shows the chat and then makes its row the single selected one, so a following menu
            // action applies to this chat alone.
            const TGUID chat = lItem->GetChatID();
            LQChatLogic().ShowChat(chat);
            for (int i = 0; i < ListChats->GetCount(); ++i)
                if (TListBoxItem* item = ListChats->GetListItem(i))
                    item->SetIsSelected(item->GetTagString() == GUIDToString(chat));
        };
        cell->FOnDelete = [this](TFrameChatListItem* lItem) {
            // The id is copied first, since deleting the chat may free the cell that holds it.
            const TGUID chat = lItem->GetChatID();
            if (ConfirmDelete()) DeleteChats({chat});
        };
        node->SetTagObject(cell);
        node->SetParent(ListChats);
        node->SetFrame(cell);
        // Connected after the row is in the list, as the handler needs the row to find the cell
        // and to add up the forms.
        form->FOnChangeMessageCount = [this](TFormChat* lForm, const TGUID& lChat, int32_t lCount) {
            OnChangeChatMessageCount(lForm, lChat, lCount);
        };
        // Set last, so the caller sees a view only when the form and the row are both complete.
        lView = form;
    });
}

void TFrameChats::DeleteOidFromChat(const TGUID& lChatID, const TGUID& lOid) {
    Guarded(this, u"DeleteOidFromChat", [&] {
        TListBoxItem* node = FindNode(lChatID);
        if (!node) return;
        // When the user leaves, the whole chat goes from the page; when someone else does, the row
        // stays and loses one member.
        if (lOid == SelfOid()) {
            // The window stays the frame's (hidden) until the frame goes; the chat no longer names it.
            delete node;
            FForms.erase(lChatID);
            // Counted after the row has gone, so this chat's unseen lines drop out of the sum.
            UpdateBadgeSum();
        } else if (auto* cell = dynamic_cast<TFrameChatListItem*>(node->GetTagObject())) {
            cell->RemoveMember(lOid);
        }
    });
}

void TFrameChats::AddOidToChat(const TGUID& lChatID, const TGUID& lOid) {
    Guarded(this, u"AddOidToChat", [&] {
        if (TFrameChatListItem* cell = GetChatCell(lChatID)) cell->SetMember(lOid);
    });
}

// ---------------------------------------------------------------- unseen lines

void TFrameChats::OnChangeChatMessageCount(TFormChat*, const TGUID& lChatID, int32_t lCount) {
    Guarded(this, u"OnChangeChatMessageCount", [&] {
        // lCount goes to this row's badge, while the total is added up again from the forms; a
        // missed or repeated call therefore cannot make the total drift.
        if (TFrameChatListItem* cell = GetChatCell(lChatID)) cell->ShowMessageCount(lCount);
        UpdateBadgeSum();
    });
}

void TFrameChats::UpdateBadgeSum() {
    // Without a listener there is no one to tell, so the count is skipped.
    if (!FOnUpdateBadgeCount) return;
    int32_t sum = 0;
    for (int i = 0; i < ListChats->GetCount(); ++i)
        if (auto* cell = dynamic_cast<TFrameChatListItem*>(ListChats->GetListItem(i)->GetTagObject()))
            if (TFormChat* form = GetChatForm(cell->GetChatID())) sum += form->GetNewMessageCount();
    FOnUpdateBadgeCount(sum);
}

// ---------------------------------------------------------------- notices and invitations

String TFrameChats::NoticeHeader(const String& lSenderCN) {
    const String name =
        lSenderCN.size() > cNoticeNameLength ? lSenderCN.substr(0, cNoticeNameLength) + u"..." : lSenderCN;
    return name + u" " + Tr(u"says") + u":";
}

// A negative duration asks for an invitation or the chat window and returns true. Other durations
// pop up a notice and return false, as does a null lChatInfo.
bool TFrameChats::ShowChatNotificationUI(const TChatInfo* lChatInfo, TMemberOID* lSender, int32_t lDuration) {
    return Guarded(this, u"ShowChatNotificationUI", false, [&] {
        if (!lChatInfo) return false;
        TChatNotifyData data(lChatInfo, lDuration, lSender);
        TFormChat* form = GetChatForm(data.fChatID);
        if (lDuration < 0) {
            // With at most one message the chat is new to the user, so it is offered as an
            // invitation. Later messages show the window, provided it is allowed to display.
            if (LQChatLogic().GetChatMessageCount(data.fChatID) <= 1) {
                // Holds the window back until the invitation is accepted, when OnChatConfirmAction
                // sets this to true again.
                if (form) form->SetAllowedDisplayMessage(false);
                auto* confirm = new TFormConfirmChat(nullptr, data);
                // The list lets the destructor empty the callbacks. Either callback takes the form
                // off it, so no pointer to a freed form is left there.
                FConfirmForms.push_back(confirm);
                confirm->FOnConfirmationAction = [this, confirm](bool lAccepted, const TGUID& lChat,
                                                                 const String& lReply) {
                    // Comes off the list before the answer is carried out.
                    std::erase(FConfirmForms, confirm);
                    OnChatConfirmAction(lAccepted, lChat, lReply);
                };
                confirm->FOnFree = [this, confirm] { std::erase(FConfirmForms, confirm); };
                CenterOnMainForm(*confirm);
                confirm->Show();
            } else if (form && form->GetAllowedDisplayMessage()) {
                form->Show();
            }
            return true;
        }
        auto* notice = new TvxDisplayMessage();
        notice->SetMessageType(dmtPopup);
        TBitmap picture;
        TBytesStream stream(data.fPicture);
        // The return value alone does not decide: a bitmap that holds an image after the call is
        // used too. The information icon is for the case with nothing to draw.
        if (LoadPictureOrDefault(picture, &stream, !data.fPicture.empty(), true) || !picture.IsEmpty()) {
            notice->SetBitmap(&picture);
            notice->SetBitmapScale(0.5f);
            notice->SetShowAsRound(true);
            notice->SetIconType(TvxDisplayIconType(6));
        } else {
            notice->SetIconType(ditInformation);
        }
        notice->SetHeader(NoticeHeader(data.fCN));
        // A nudge arrives as a marker text, which is replaced by words for the reader.
        notice->SetMessage(data.fText == TFormChat::cNudge ? Tr(u"Nudged you") : data.fText);
        notice->SetDuration(lDuration);
        // The id is copied because data ends with this call, while the click may come later.
        const TGUID chat = data.fChatID;
        notice->OnClick = [chat](TObject*) { LQChatLogic().ShowChat(chat); };
        notice->Show(true);
        return false;
    });
}

void TFrameChats::OnChatConfirmAction(bool lAccepted, const TGUID& lChatID, const String& lReply) {
    Guarded(this, u"OnChatConfirmAction", [&] {
        TFormChat* form = GetChatForm(lChatID);
        if (!form) return;
        // Sent before the decision is applied, so a reply given with a refusal goes out before the
        // chat is deleted.
        if (!lReply.empty()) form->SendChatMessage(lReply);
        if (lAccepted) {
            form->SetAllowedDisplayMessage(true);
            form->Show();
        } else {
            LQChatLogic().DeleteChat(lChatID);
        }
    });
}

// ---------------------------------------------------------------- starting, opening, deleting

void TFrameChats::ShowConfirmationForChat(const std::vector<TSharedBaseContact*>& lContacts, bool lGroupSelected) {
    Guarded(this, u"ShowConfirmationForChat", [&] {
        std::vector<TSharedContact*> validated;
        bool hasGroup = false;
        // Stops without a message of its own when validation fails or leaves no contact.
        if (!LQChatLogic().ValidateAndFill(lContacts, validated, hasGroup) || validated.empty()) return;
        // Shared by the direct path and the dialog. It captures nothing, so the dialog's handler
        // can hold a copy.
        const auto start = [](const std::vector<TSharedContact*>& lList) {
            std::vector<TGUID> guids;
            TLQContact::FillGuidListFromContact(lList, guids);
            LQChatLogic().StartChat(guids);
        };
        // A group counts whether the caller reported one or the validation found one among the
        // contacts.
        if (!LQChatLogic().IsShowConfirm(lGroupSelected || hasGroup)) {
            start(validated);
            return;
        }
        TFormConfirmActionForContacts confirm(this, validated, Tr(u"Chat with the following contacts"),
                                              Tr(u"You have selected the following contacts from your") + u"\n" +
                                                  Tr(u"contact list and you are about to start a chat."));
        CenterOnMainForm(confirm);
        // Starts with the list the dialog hands back, which need not be the validated one.
        confirm.OnFinishConfirm = [start](TObject*, const std::vector<TSharedContact*>& lList) { start(lList); };
        confirm.ShowModal();
    });
}

void TFrameChats::ButtonCreateChatClick(TObject*) {
    Guarded(this, u"OnSelectUser", [&] {
        // The hint is off while the picker is open and comes back on after it closes.
        ButtonCreateChat->GetHint().SetEnable(false);
        std::vector<std::unique_ptr<TSharedContact>> favorites;
        TLQContact::GetFavoriteContactList(favorites, true, false);
        TvxLockableObjectList<TSharedContact> favoriteList;
        // release() gives the contacts over to favoriteList. The groups further down stay owned by
        // groups and groupList just borrows them, so groups must last as long as the picker.
        for (auto& f : favorites)
            favoriteList.Add(f.release());
        std::vector<std::unique_ptr<TSharedContactGroup>> groups;
        TLQContactGroup::GetContactGroupList(groups, true, false);
        std::vector<TSharedContactGroup*> groupList;
        for (auto& g : groups)
            groupList.push_back(g.get());
        // The handler is passed to the picker's constructor, before the picker can be named. It
        // reads this variable by reference, which is filled in once the picker exists.
        TFormAddContacts* opened = nullptr;
        std::vector<TSharedBaseContact*> chosen;
        bool groupChosen = false;
        const TOnSendOkClick onSelected = [&](std::vector<TSharedBaseContact*>& lSelected) {
            chosen = lSelected;
            groupChosen = opened && opened->IsGroupSelected();
        };
        TFormAddContacts picker(this, &favoriteList, &groupList, onSelected, false, true, false);
        picker.SetCaption(Tr(u"Select Contacts"));
        opened = &picker;
        CenterOnMainForm(picker);
        // Runs while the picker and its lists are still alive, since chosen holds plain pointers.
        // Closing the picker another way, or with nothing chosen, starts no chat.
        if (picker.ShowModal() == mrOk && !chosen.empty()) ShowConfirmationForChat(chosen, groupChosen);
        ButtonCreateChat->GetHint().SetEnable(true);
    });
}

// Works on the whole selection, so several chats can be shown at once.
void TFrameChats::OpenChat() {
    Guarded(this, u"OpenChat", [&] {
        for (int i = 0; i < ListChats->GetCount(); ++i)
            if (TListBoxItem* item = ListChats->GetListItem(i); item && item->GetIsSelected())
                if (auto* cell = dynamic_cast<TFrameChatListItem*>(item->GetTagObject()))
                    LQChatLogic().ShowChat(cell->GetChatID());
    });
}

int32_t TFrameChats::GetChatSelectionsCount() {
    return Guarded(this, u"GetChatSelectionsCount", 0, [&] {
        int32_t n = 0;
        for (int i = 0; i < ListChats->GetCount(); ++i)
            if (TListBoxItem* item = ListChats->GetListItem(i); item && item->GetIsSelected()) ++n;
        return n;
    });
}

// The result 100 alone counts as a yes; any other outcome leaves the chats as they are.
bool TFrameChats::ConfirmDelete() {
    return ChatTaskDialog(int(itConfirmation), u"Delete chats", u"Are you sure you want to delete the selected items?",
                          {u"OK", u"Cancel"}, this) == 100;
}

void TFrameChats::DeleteChats(const std::vector<TGUID>& lChats) {
    for (const TGUID& chat : lChats) {
        // The form is ended first, because GetChatForm needs the row and the logic's DeleteChat
        // may remove it.
        if (TFormChat* form = GetChatForm(chat)) form->EndChat();
        LQChatLogic().DeleteChat(chat);
    }
}

void TFrameChats::DeleteChat() {
    Guarded(this, u"DeleteChat", [&] {
        // An empty selection returns before the question is asked.
        if (GetChatSelectionsCount() == 0 || !ConfirmDelete()) return;
        std::vector<TGUID> chats;
        // The ids are gathered before anything is deleted, because deletions can remove rows and
        // shift the indexes of this loop.
        for (int i = ListChats->GetCount() - 1; i >= 0; --i)
            if (TListBoxItem* item = ListChats->GetListItem(i); item && item->GetIsSelected())
                if (auto* cell = dynamic_cast<TFrameChatListItem*>(item->GetTagObject()))
                    chats.push_back(cell->GetChatID());
        DeleteChats(chats);
    });
}

// Removes the chats without asking and, unlike DeleteChats, without calling EndChat on the forms.
// The ids are collected first for the same reason as in DeleteChat.
void TFrameChats::Disconnect() {
    Guarded(this, u"Disconnect", [&] {
        std::vector<TGUID> chats;
        for (int i = ListChats->GetCount() - 1; i >= 0; --i)
            if (auto* cell = dynamic_cast<TFrameChatListItem*>(ListChats->GetListItem(i)->GetTagObject()))
                chats.push_back(cell->GetChatID());
        for (const TGUID& chat : chats)
            LQChatLogic().DeleteChat(chat);
        // Reported directly as zero, so the badge is cleared even if there was no chat to delete.
        if (FOnUpdateBadgeCount) FOnUpdateBadgeCount(0);
        // These offsets are shared by the chat windows; clearing them starts the cascade from the
        // beginning for the next session.
        TFormChat::GCascadeX = TFormChat::GCascadeY = 0;
    });
}

void TFrameChats::SetChatsVisible(bool lVisible) {
    Guarded(this, u"SetChatsVisible", [&] {
        // The header with New Chat is left alone, as its visibility belongs to SetAllowContacts.
        PanelTitle->SetVisible(lVisible);
        ListChats->SetVisible(lVisible);
    });
}

void TFrameChats::SetAllowContacts(bool lAllow) {
    Guarded(this, u"SetAllowContacts", [&] {
        // Kept as well as applied, because CreateChat passes it to the forms it makes later.
        FAllowContacts = lAllow;
        ButtonCreateChat->SetVisible(lAllow);
        LayoutHeader->SetVisible(lAllow);
    });
}

void TFrameChats::ListChatsMouseDown(TObject*, TMouseButton Button, TShiftState Shift, float X, float Y) {
    Guarded(this, u"FrameChatListItemDblClick", [&] {
        // A double click arrives as a mouse press with ssDouble in the shift state; single presses
        // and other buttons are left to the list.
        if (Button != TMouseButton::mbLeft || !Shift.Contains(ssDouble)) return;
        // A double click on a row shows that row's chat.
        if (TListBoxItem* item = ListChats->ItemByPoint(X, Y))
            if (auto* cell = dynamic_cast<TFrameChatListItem*>(item->GetTagObject()))
                LQChatLogic().ShowChat(cell->GetChatID());
    });
}

void TFrameChats::ListChatsContextPopup(TObject*, float X, float Y, bool& Handled) {
    Guarded(this, u"TreeViewChatListContextPopup", [&] {
        // Marks the request as dealt with, so that no other menu is shown. The menu's actions use
        // the selection, which by now includes the row under the pointer.
        Handled = true;
        PopupMenuChatList->Popup(X, Y);
    });
}
