/*
 * Shows the received and the sent messages in two grids that share one area, and opens, marks,
 * deletes and prunes them. The messages themselves live in Historys().Popups; a grid row holds
 * only a reference with the message's ID, and lookups go from row to ID to store. The constructor
 * hooks the page into the message logic, which then hands it new messages and asks for reloads,
 * and the destructor takes those hooks out. LoadMessages must have built the store before a
 * message can be logged, for without one the log handlers do nothing. Row 0 of a grid is its
 * header, so messages start at row 1.
 */
#include "contacts/views/LQ.Frame.Messages.h"

#include <algorithm>
#include <cmath>

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.Logic.Message.h"
#include "contacts/logic/LQ.Logic.Presence.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.LibraryExtensions.h"
#include "contacts/views/LQ.Form.MessageReceive.h"
#include "contacts/views/LQ.Form.MessageSend.h"
#include "contacts/views/LQ.Form.MessageTemplate.h"
#include "contacts/views/LQ.Frame.ChatListContactItem.h"
#include "contacts/views/LQ.Frame.ImageList.h"
#include "controls/FMX.vxDisplayMessage.h"
#include "controls/FMX.vxStringGrid.h"
#include "controls/FMX.vxTaskForms.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/gettext/Gettext.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Counted in UTF-16 units, without the three dots that follow a shortened name.
constexpr int cSenderNameMax = 25;
constexpr float cInitialColumnWidth = 128;
// Room beside the date text in column 0.
constexpr float cDateMargin = 12;

String MessagesTranslated(const char16_t* lText) {
    return DefaultGettextInstance().GetText(lText);
}

// Joins the short date and the long time pattern into one, so the text follows the format
// settings. Its length therefore varies, which is why AddRow works out the column width from it.
String TimeStampText(TDateTime lTimeStamp) {
    const TFormatSettings& fs = FormatSettings;
    return FormatDateTime(Format(u"%s %s", {fs.ShortDateFormat, fs.LongTimeFormat}), lTimeStamp);
}

// The history object is a function-local static, so it is not tied to the life of any one page.
std::unique_ptr<THistorys>& HistorysHolder() {
    static std::unique_ptr<THistorys> historys;
    return historys;
}

} // namespace

// A name of up to 25 units stays whole; one of 30 becomes its first 25 units and "...", followed
// by the translated "says" and a colon. If unit 25 is the first half of a surrogate pair, the cut
// falls after unit 24, since half a pair is not a valid character.
String MessageNotificationHeader(const String& lCN) {
    String name = lCN;
    if (name.size() > size_t(cSenderNameMax)) {
        size_t cut = cSenderNameMax;
        if (cut > 0 && name[cut - 1] >= 0xD800 && name[cut - 1] <= 0xDBFF) --cut; // keep a pair whole
        name = name.substr(0, cut) + u"...";
    }
    return name + u" " + MessagesTranslated(u"says") + u":";
}

// Created at the first call, so callers need no null check for the object itself. Its Popups store
// is another matter: that is null until LoadMessages and again after ClearHistories.
THistorys& Historys() {
    auto& historys = HistorysHolder();
    if (!historys) historys = std::make_unique<THistorys>();
    return *historys;
}

// ---------------------------------------------------------------- construction

TFrameMessages::TFrameMessages(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameMessages");
    BuildControls();
    if (TLQLogic* logic = LQLogic()) logic->FViewMessages = this;
    THistorys& historys = Historys();
    LQPresenceLogic().FHistorys = &historys;
    historys.FOnLogPopupSendMessage = MakeMethod(this, &TFrameMessages::OnLogPopupSendMessage);
    historys.FOnLogPopupReceivedMessage = MakeMethod(this, &TFrameMessages::OnLogPopupReceivedMessage);
    // This hook and the ones below capture the page, so the destructor has to empty them; a call
    // after that would reach a destroyed page.
    OpenComposeWindow() = [this](const TMessageDraft& lDraft) {
        OpenMessageSendWindow(this, lDraft.Recipients, lDraft.Subject, lDraft.Text, lDraft.RichContent);
    };
    TMessageLogic& messages = MessageLogic();
    // The popup is owned by the lambda's parameter and gone after the call. That is enough,
    // because OnLogPopupSendMessage stores a copy of what it is given.
    messages.FOnLogPopupSendMessage = [](std::unique_ptr<TPopupInfo> lPopup) {
        Historys().LogPopupSendMessage(lPopup.get());
    };
    messages.FOnGetHistoryFileName = [] {
        TPopupList* store = Historys().Popups.get();
        return store ? store->GetIndexFilename() : String();
    };
    // The argument is not used: the reload is for the account whose store is open now, and without
    // a store nothing happens.
    messages.FOnLoadMessages = [this](const String&) {
        TPopupList* store = Historys().Popups.get();
        const String dn = store ? store->GetDN() : String(); // the store goes while the lists are rebuilt
        if (store) LoadMessages(dn);
    };
    FPopupReferences = std::make_unique<TPopupReferences>();
    // AddRow takes the width of this bitmap for received messages, so it must exist before the
    // first row is added.
    FUnreadBitmap = std::make_unique<TBitmap>(GetFrameImageList()->ImageMessageUnread->GetBitmap());
    // This creates row 0 in both grids. The rest of the page counts on that row being there, since
    // AddRow appends and the loops over messages start at 1.
    SetMessagesToGridHeaders();
    SetCurrentHistoryState(chsReceive);
    UILanguage().RegisterComponent(this, false);
}

TFrameMessages::~TFrameMessages() {
    UILanguage().UnregisterComponent(this);
    // Cleared only if it still points to this page, so that another page registered in the
    // meantime keeps its place.
    if (TLQLogic* logic = LQLogic(); logic && logic->FViewMessages == this) logic->FViewMessages = nullptr;
    THistorys& historys = Historys();
    historys.FOnLogPopupSendMessage = {};
    historys.FOnLogPopupReceivedMessage = {};
    OpenComposeWindow() = {};
    TMessageLogic& messages = MessageLogic();
    messages.FOnLogPopupSendMessage = {};
    messages.FOnGetHistoryFileName = {};
    messages.FOnLoadMessages = {};
    // The rows' references go with the panel: no row may keep one.
    for (TvxTMSGrid* grid : {GridReceiveMessageList, GridSendMessageList})
        grid->SetRowCount(0);
}

// Creates the controls from top to bottom and wires their handlers. The constructor calls it
// before anything that touches a button or a grid, as those fields have no control behind them
// until then.
void TFrameMessages::BuildControls() {
    LayoutHeader = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top);
    LayoutHeader->SetHeight(40);
    LayoutHeader->GetPadding().SetRect({8, 6, 8, 6});
    ButtonNewMessage = Make<TvxButton>(this, LayoutHeader, u"ButtonNewMessage", TAlignLayout::Left);
    ButtonNewMessage->SetWidth(120);
    ButtonNewMessage->SetText(u"New Message");
    ButtonNewMessage->GetHint().SetText(u"Create a new message.");
    ButtonNewMessage->OnClick = [this](TObject*) { ShowNewMessageDialog(); };

    ButtonTemplateList = Make<TvxButton>(this, LayoutHeader, u"ButtonTemplateList", TAlignLayout::Left);
    // Left-aligned controls line up by their X position, so 130 puts the arrow after the 120 wide
    // "New Message" button. ButtonSendList gets its place beside ButtonReceivedList in the same
    // way.
    ButtonTemplateList->SetPosition({130, 0});
    ButtonTemplateList->SetWidth(24);
    ButtonTemplateList->SetText(u"\u25BE");
    ButtonTemplateList->GetHint().SetText(u"New message from a template");
    PopupMenuTemplateList = new TvxPopupMenu(this);
    // The menu is rebuilt at each opening, so it shows the templates as they are now. With no
    // store or no templates nothing opens.
    ButtonTemplateList->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, float, float) {
        if (Button != mbLeft || !TemplateStore() || TemplateStore()->Count() == 0) return;
        CreateTemplatesList();
        // The menu opens at the button's lower left corner; Popup wants screen coordinates.
        const TPointF at = ButtonTemplateList->LocalToScreen({0, ButtonTemplateList->GetHeight()});
        PopupMenuTemplateList->Popup(at.X, at.Y);
    };
    ButtonManageTemplate = Make<TvxButton>(this, LayoutHeader, u"ButtonManageTemplate", TAlignLayout::Right);
    ButtonManageTemplate->SetWidth(90);
    ButtonManageTemplate->SetText(u"Templates");
    ButtonManageTemplate->GetHint().SetText(u"Manage your message templates.");
    ButtonManageTemplate->OnClick = [this](TObject*) { OpenManageTemplate(); };

    PanelTitle = Make<TvxPanel>(this, this, u"PanelTitle", TAlignLayout::Top);
    PanelTitle->SetHeight(28);
    PanelTitle->SetStyleLookup(u"panelmeetnowtitlestyle");
    TextTitle = Make<TvxLabel>(this, PanelTitle, u"TextTitle", TAlignLayout::Client);
    TextTitle->SetText(u"Message List");
    TextTitle->GetMargins().SetRect({8, 0, 0, 0});

    LayoutSearch = Make<TvxLayout>(this, this, u"LayoutSearch", TAlignLayout::Top);
    LayoutSearch->SetHeight(36);
    LayoutSearch->GetPadding().SetRect({8, 4, 8, 4});
    ButtonReceivedList = Make<TvxButton>(this, LayoutSearch, u"ButtonReceivedList", TAlignLayout::Left);
    ButtonSendList = Make<TvxButton>(this, LayoutSearch, u"ButtonSendList", TAlignLayout::Left);
    ButtonSendList->SetPosition({200, 0});
    for (auto [button, text, state] :
         {std::tuple{ButtonReceivedList, u"Received", chsReceive}, std::tuple{ButtonSendList, u"Sent", chsSend}}) {
        button->SetWidth(90);
        button->SetText(text);
        button->StaysPressed = true;
        // A plain copy, because C++17 does not let a lambda capture a structured binding.
        const TCurrentHistoryState s = state;
        button->OnClick = [this, s](TObject*) { SetCurrentHistoryState(s); };
    }

    PopupMenuMessageList = new TvxPopupMenu(this);
    // The table holds the addresses of the menu item fields, so the loop both creates the items
    // and fills the fields. The click handlers can only be set after it.
    const std::pair<TvxMenuItem**, const char16_t*> items[] = {{&MenuItemOpen, u"Open"},
                                                               {&MenuItemMarkAsRead, u"Mark as Read"},
                                                               {&MenuItemMarkAsUnread, u"Mark as Unread"},
                                                               {&MenuItemDelete, u"Delete"}};
    for (const auto& [item, text] : items) {
        *item = new TvxMenuItem(this);
        (*item)->SetText(text);
        (*item)->SetStyleLookup(u"menuitemmrvstyle");
        (*item)->SetParent(PopupMenuMessageList);
    }
    MenuItemOpen->OnClick = [this](TObject*) { OpenMessages(); };
    MenuItemMarkAsRead->OnClick = [this](TObject*) { MarkAsRead(); };
    MenuItemMarkAsUnread->OnClick = [this](TObject*) { MarkAsUnRead(); };
    MenuItemDelete->OnClick = [this](TObject*) { DeleteMessage(); };

    // Both grids fill the same client area, so just one of them may be visible at a time;
    // SetCurrentHistoryState sees to that.
    for (auto [grid, name] : {std::pair{&GridReceiveMessageList, u"GridReceiveMessageList"},
                              std::pair{&GridSendMessageList, u"GridSendMessageList"}}) {
        *grid = Make<TvxTMSGrid>(this, this, name, TAlignLayout::Client);
        TvxTMSGrid& g = **grid;
        g.SetColumnCount(3);
        g.SetRowCount(0);
        g.FixedColumns = 0;
        g.FixedRows = 1;
        g.SetHeaderVisible(false);
        for (int col = 0; col < 3; ++col)
            g.SetColumnWidths(col, cInitialColumnWidth);
        g.PopupMenu = PopupMenuMessageList;
        g.OnResize = MakeMethod(this, &TFrameMessages::GridResize);
        g.OnCellDblClick = MakeMethod(this, &TFrameMessages::GridCellDblClick);
        // A click may change the selection, and the main window's message controls are updated to
        // match.
        g.OnClick = [this](TObject*) { UpdateMainMessageControls(); };
        g.OnContextPopup = MakeMethod(this, &TFrameMessages::GridContextPopup);
    }
}

void TFrameMessages::SetMessagesToGridHeaders() {
    Guarded(this, u"SetMessagesToGridHeaders", [&] {
        // The texts are gettext keys and must match the catalogue exactly, including the space at
        // the end of "From " and "To ".
        const std::pair<TvxTMSGrid*, std::array<const char16_t*, 3>> headers[] = {
            {GridReceiveMessageList, {u"Received", u"From ", u"Subject"}},
            {GridSendMessageList, {u"Sent", u"To ", u"Subject"}}};
        for (const auto& [grid, texts] : headers) {
            // The header row is added only to an empty grid, so a change of language rewrites the
            // titles and leaves the message rows alone.
            if (grid->GetRowCount() == 0) grid->SetRowCount(1);
            for (int col = 0; col < 3; ++col)
                grid->SetCells(col, 0, MessagesTranslated(texts[size_t(col)]));
        }
    });
}

void TFrameMessages::OnChangeLanguage(TObject*) {
    SetMessagesToGridHeaders();
}

// ---------------------------------------------------------------- lists

void TFrameMessages::GridResize(TObject* Sender) {
    // Gives column 0 its remembered date width and shares the rest between the other two. With a
    // grid 400 wide and a date column of 150, 250 remain: 125 for the name and 124 for the
    // subject.
    Guarded(this, u"GridResize", [&] {
        auto* grid = dynamic_cast<TvxTMSGrid*>(Sender);
        if (!grid) return;
        const float date = grid == GridReceiveMessageList ? FReceivedDateColWidth : FSentDateColWidth;
        // Zero means that no date has been measured yet; the column then keeps the width it has.
        if (date > 0) grid->SetColumnWidths(0, date);
        // A grid narrower than its date column would give a negative rest, so that is raised to 0.
        const float rest = std::max(0.0f, std::trunc(grid->GetWidth() - grid->GetColumnWidths(0)));
        grid->SetColumnWidths(1, std::trunc(rest / 2));
        // The subject takes what is left, a pixel less, so that its right edge stays inside the grid.
        grid->SetColumnWidths(2, std::max(0.0f, rest - grid->GetColumnWidths(1) - 1));
    });
}

// Leaves a single row with empty texts, the place of the header; LoadMessages writes the titles
// back with SetMessagesToGridHeaders. Going through a count of 0 drops the old rows and what was
// attached to them.
void TFrameMessages::ClearGrid(TvxTMSGrid& lGrid) {
    for (int row = 0; row < lGrid.GetRowCount(); ++row)
        for (int col = 0; col < lGrid.GetColumnCount(); ++col) {
            lGrid.SetCells(col, row, {});
            lGrid.SetBitmaps(col, row, nullptr);
        }
    lGrid.SetRowCount(0);
    lGrid.SetRowCount(1);
}

// Appends the message below the last row and returns that row's index. The index holds only until
// the next sort, so a caller that needs it later must look the message up again.
int32_t TFrameMessages::AddRow(TvxTMSGrid& lGrid, TPopupInfo& lPopup) {
    const bool received = &lGrid == GridReceiveMessageList;
    const int32_t row = lGrid.GetRowCount();
    lGrid.SetRowCount(row + 1);
    const String date = TimeStampText(lPopup.FTimeStamp);
    // Reckoned at 7 for each character: a date text of 19 characters gives 133, and with the
    // margin of 12 a sent message needs 145. A received one needs the unread icon's width on top.
    const float textWidth = float(date.size()) * 7; // measured with the grid's text size
    float& remembered = received ? FReceivedDateColWidth : FSentDateColWidth;
    const float width = textWidth + (received ? float(FUnreadBitmap->GetWidth()) : 0) + cDateMargin;
    // The width only grows here, so the longest date seen so far fits; LoadMessages sets it back
    // to 0. GridResize is what applies it to the column.
    if (width > remembered) remembered = width;
    lGrid.SetCells(0, row, date);
    lGrid.SetCells(1, row, received ? lPopup.FSenderCN : lPopup.FSendToStr);
    lGrid.SetCells(2, row, lPopup.FSubject);
    if (received) SetReadIcon(row, lPopup.GetHasBeenRead());
    // The row gets a reference with the message's ID, not a pointer to the message. If the message
    // has left the store, the lookup therefore ends in null and not in a stale pointer.
    lGrid.PutTagObject(row, FPopupReferences->AddRef(lPopup.GetID()));
    return row;
}

// Empties the page down to its stores. The rows go before the reference list they point into, and
// the unread count is reported last, when no store is left and it is 0.
void TFrameMessages::ClearHistories() {
    Guarded(this, u"ClearHistories", [&] {
        for (TvxTMSGrid* grid : {GridReceiveMessageList, GridSendMessageList})
            ClearGrid(*grid);
        FPopupReferences = std::make_unique<TPopupReferences>();
        Historys().Popups.reset();
        TemplateStore().reset();
        ReportUnreadCount();
    });
}

// Rebuilds both lists and both stores for the account lDN. The steps depend on each other: old
// rows, references, titles, new stores, rows, pruning, sorting, and at the end the column widths.
// lDN must not refer into the old store, which is destroyed on the way.
void TFrameMessages::LoadMessages(const String& lDN) {
    Guarded(this, u"LoadMessages", [&] {
        GridReceiveMessageList->BeginUpdate();
        GridSendMessageList->BeginUpdate();
        try {
            for (TvxTMSGrid* grid : {GridReceiveMessageList, GridSendMessageList})
                ClearGrid(*grid);
            FPopupReferences = std::make_unique<TPopupReferences>();
            // Starting again from 0 lets the date columns become narrower if the new messages have
            // shorter dates.
            FReceivedDateColWidth = FSentDateColWidth = 0;
            SetMessagesToGridHeaders();
            TemplateStore().reset();
            TemplateStore() = std::make_unique<TPopupList>(lDN, GetPopupTemplatesFileName());
            THistorys& historys = Historys();
            // The old list is destroyed before the new one is built. A plain assignment would
            // build the new one first, and on a reload for the same account both could then be
            // using the same file.
            historys.Popups.reset();
            historys.Popups =
                std::make_unique<TPopupList>(lDN, GetPopupsFileName(!GetActiveSettingsDao()->GetAllowHistory()));
            // Rows are added in the store's order and sorted later in one go. A message that is
            // neither sent nor received gets no row.
            for (int32_t i = 0; i < historys.Popups->Count(); ++i) {
                TPopupInfo* popup = historys.Popups->GetPopupByIndex(i);
                if (popup->FPopupType == ptSent)
                    AddRow(*GridSendMessageList, *popup);
                else if (popup->FPopupType == ptReceived)
                    AddRow(*GridReceiveMessageList, *popup);
            }
            // Done once the rows exist, because pruning removes a message's row together with its
            // store entry. No new message is on its way here, so no place is reserved.
            DeleteOldPopups(*GridReceiveMessageList, ptReceived, false);
            DeleteOldPopups(*GridSendMessageList, ptSent, false);
            for (TvxTMSGrid* grid : {GridReceiveMessageList, GridSendMessageList}) {
                SortMessageList(*grid);
                (grid == GridReceiveMessageList ? FReceivedSortEnabled : FSentSortEnabled) = grid->GetRowCount() >= 2;
            }
            ReportUnreadCount();
        } catch (...) {
            // Each BeginUpdate needs its EndUpdate on this way out too; otherwise the grids would
            // stay in their update state after a failed load.
            GridReceiveMessageList->EndUpdate();
            GridSendMessageList->EndUpdate();
            throw;
        }
        GridReceiveMessageList->EndUpdate();
        GridSendMessageList->EndUpdate();
        // Only now have all the dates been measured, so the widths are shared out here.
        GridResize(GridReceiveMessageList);
        GridResize(GridSendMessageList);
    });
}

// Deletes the oldest messages of one kind until the limit is kept; a limit of 0 means no limit.
// With a limit of 100, 10 protected messages and a place reserved, 89 others may stay, so of 95
// others the 6 oldest go.
void TFrameMessages::DeleteOldPopups(TvxTMSGrid& lGrid, TPopupType lKind, bool lReserve) {
    Guarded(this, u"DeleteOldPopups", [&] {
        const int32_t max = GetActiveSettingsDao()->GetPopupMessageMaxCount();
        TPopupList* store = Historys().Popups.get();
        if (max == 0 || !store) return;
        // The IDs and times are copied out first, because deleting changes the very store that the
        // loop below walks through.
        struct TMsgRecord {
            TGUID ID;
            TDateTime TS;
        };
        std::vector<TMsgRecord> records;
        int32_t kept = 0;
        for (int32_t i = 0; i < store->Count(); ++i) {
            const TPopupInfo* p = store->GetPopupByIndex(i);
            if (p->FPopupType != lKind) continue;
            // Protected messages are not deleted but do use up the limit. If they fill it alone,
            // all the other messages of this kind go.
            if (p->GetNoAutoDelete())
                ++kept;
            else
                records.push_back({p->GetID(), p->FTimeStamp});
        }
        std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.TS < b.TS; });
        const int32_t allowed = std::max(0, max - kept - (lReserve ? 1 : 0));
        // The size is made signed before the subtraction: 3 records with 89 allowed give -86 and
        // no round, where an unsigned result would wrap to a huge number.
        for (int32_t i = 0; i < int32_t(records.size()) - allowed; ++i)
            DeleteMessageFromSession(lGrid, records[size_t(i)].ID);
    });
}

// Sorts the messages from oldest to newest, with name and subject deciding between equal times.
// The header is left out, as sorting begins at row 1.
void TFrameMessages::SortMessageList(TvxTMSGrid& lGrid) {
    Guarded(this, u"SortMessageList", [&] {
        if (lGrid.GetRowCount() > 1) {
            // The time comes from the message and not from the cell, since the order of date texts
            // would depend on the date format. A row whose message is gone counts as time 0 and
            // comes first.
            const auto key = [&](int row) {
                const TPopupInfo* p = GetMessageInfo(&lGrid, row);
                return std::tuple(p ? p->FTimeStamp : TDateTime(0.0), lGrid.GetCells(1, row), lGrid.GetCells(2, row));
            };
            SortGridRows(lGrid, 1, [&](int a, int b) { return key(a) < key(b); });
        }
        SetMessageSortEnabled(lGrid);
    });
}

// The count includes the header, so sorting is enabled from one message on.
void TFrameMessages::SetMessageSortEnabled(TvxTMSGrid& lGrid) {
    (&lGrid == GridReceiveMessageList ? FReceivedSortEnabled : FSentSortEnabled) = lGrid.GetRowCount() >= 2;
    lGrid.Repaint();
}

bool TFrameMessages::GetSortEnabled(const TvxTMSGrid& lGrid) const {
    return &lGrid == GridReceiveMessageList ? FReceivedSortEnabled : FSentSortEnabled;
}

// Only unread messages carry an icon; null takes it away. The row is always one of the received
// grid.
void TFrameMessages::SetReadIcon(int32_t lRow, bool lRead) {
    GridReceiveMessageList->SetBitmaps(0, lRow, lRead ? nullptr : FUnreadBitmap.get());
}

// Changes the message and its icon together, and does nothing if the state is already right. It
// does not report the unread count, so callers that change several rows can do that once at the
// end.
void TFrameMessages::SetReadInformation(int32_t lRow, bool lValue) {
    TPopupInfo* popup = GetMessageInfo(GridReceiveMessageList, lRow);
    if (!popup || popup->GetHasBeenRead() == lValue) return;
    popup->SetHasBeenRead(lValue);
    SetReadIcon(lRow, lValue);
}

void TFrameMessages::ReportUnreadCount() {
    if (FOnUpdateBadgeCount) FOnUpdateBadgeCount(GetUnreadCount());
}

// Stores a received message, shows it and returns its row in lListIndex. Without a message or a
// store lListIndex is left as it was.
void TFrameMessages::OnLogPopupReceivedMessage(TObject*, TPopupInfo* lPopupInfo, int32_t& lListIndex) {
    Guarded(this, u"OnLogPopupReceivedMessage", [&] {
        TPopupList* store = Historys().Popups.get();
        if (!lPopupInfo || !store) return;
        // The store keeps a copy: the caller's message stays the caller's.
        auto copy = std::make_unique<TPopupInfo>();
        copy->Assign(lPopupInfo);
        copy->FPopupType = ptReceived;
        // Pruning comes before the new message is stored, so the new one cannot be picked itself,
        // even if its time is the oldest. The last argument keeps a place free for it.
        DeleteOldPopups(*GridReceiveMessageList, ptReceived, true);
        // Taken before the move: handing over the unique_ptr does not move the message itself, so
        // the reference stays good while the store holds it.
        TPopupInfo& stored = *copy;
        store->Add(std::move(copy));
        lListIndex = AddRow(*GridReceiveMessageList, stored);
        SortMessageList(*GridReceiveMessageList);
        // Sorting may have moved the new row, so the index from AddRow is replaced by the row
        // where the message is now.
        lListIndex = GetMessageIndex(GridReceiveMessageList, stored.GetID());
        ReportUnreadCount();
    });
}

// Works as for received messages, but returns no row and reports no count, since sent messages
// have no unread state on this page.
void TFrameMessages::OnLogPopupSendMessage(TObject*, TPopupInfo* lPopupInfo) {
    Guarded(this, u"OnLogPopupSendMessage", [&] {
        TPopupList* store = Historys().Popups.get();
        if (!lPopupInfo || !store) return;
        auto copy = std::make_unique<TPopupInfo>();
        copy->Assign(lPopupInfo);
        copy->FPopupType = ptSent;
        DeleteOldPopups(*GridSendMessageList, ptSent, true);
        TPopupInfo& stored = *copy;
        store->Add(std::move(copy));
        AddRow(*GridSendMessageList, stored);
        SortMessageList(*GridSendMessageList);
    });
}

// ---------------------------------------------------------------- lookups

TPopupInfo* TFrameMessages::GetMessage(const TGUID& lID) const {
    // The message stays the store's: the pointer is good only until the message is deleted or the
    // lists are reloaded.
    return Guarded(this, u"GetMessage", static_cast<TPopupInfo*>(nullptr), [&]() -> TPopupInfo* {
        TPopupList* store = Historys().Popups.get();
        return store ? store->GetPopupByID(lID) : nullptr;
    });
}

// The header, rows outside the grid and rows without a reference give false, and lID is then left
// untouched.
bool TFrameMessages::GetMessageID(const TvxTMSGrid* lGrid, int32_t lRow, TGUID& lID) const {
    if (!lGrid || lRow <= 0 || lRow >= lGrid->GetRowCount()) return false;
    const auto* ref = dynamic_cast<const TPopupReferences::TPopupReference*>(lGrid->GetTagObject(lRow));
    if (!ref) return false;
    lID = ref->FID;
    return true;
}

TPopupInfo* TFrameMessages::GetMessageInfo(const TvxTMSGrid* lGrid, int32_t lRow) const {
    TGUID id;
    return GetMessageID(lGrid, lRow, id) ? GetMessage(id) : nullptr;
}

// Searches the rows one by one and gives 1 or more, or -1 if the message is not listed. 0 is never
// returned, as that is the header.
int32_t TFrameMessages::GetMessageIndex(const TvxTMSGrid* lGrid, const TGUID& lID) const {
    if (!lGrid) return -1;
    for (int32_t row = 1; row < lGrid->GetRowCount(); ++row) {
        TGUID id;
        if (GetMessageID(lGrid, row, id) && id == lID) return row;
    }
    return -1;
}

// Asks the store and not the grid, so the count does not depend on the rows being up to date.
int32_t TFrameMessages::GetUnreadCount() const {
    TPopupList* store = Historys().Popups.get();
    return store ? store->UnreadCount() : 0;
}

TvxTMSGrid& TFrameMessages::GetCurrentMessageList() const {
    return FCurrentHistoryState == chsReceive ? *GridReceiveMessageList : *GridSendMessageList;
}

int32_t TFrameMessages::GetMessageSelectionsCount() {
    return Guarded(this, u"GetMessageSelectionsCount", 0, [&] {
        const TvxTMSGrid& grid = GetCurrentMessageList();
        int32_t n = 0;
        // IsRowSelected counts as 0 or 1 in the sum; starting at row 1 leaves the header out.
        for (int32_t row = 1; row < grid.GetRowCount(); ++row)
            n += grid.IsRowSelected(row);
        return n;
    });
}

// The first selected message decides for the whole selection: false if it is protected from
// automatic deletion. With nothing selected, or with its message missing, the answer is true.
bool TFrameMessages::GetCurrentAutoDelete() {
    return Guarded(this, u"GetCurrentAutoDelete", true, [&] {
        const TvxTMSGrid& grid = GetCurrentMessageList();
        for (int32_t row = 1; row < grid.GetRowCount(); ++row)
            if (grid.IsRowSelected(row)) {
                const TPopupInfo* p = GetMessageInfo(&grid, row);
                return !(p && p->GetNoAutoDelete());
            }
        return true;
    });
}

// ---------------------------------------------------------------- actions

void TFrameMessages::SetCurrentHistoryState(TCurrentHistoryState lState) {
    // The state is stored first, because UpdateMainMessageControls at the end may lead back to
    // questions about the current list. Only visibility is switched, so each grid keeps its rows
    // and selection.
    FCurrentHistoryState = lState;
    GridReceiveMessageList->SetVisible(lState == chsReceive);
    GridSendMessageList->SetVisible(lState == chsSend);
    ButtonReceivedList->SetIsPressed(lState == chsReceive);
    // The pressed button takes no clicks, so a second click cannot release it and leave neither
    // list marked as current.
    ButtonReceivedList->SetHitTest(lState != chsReceive);
    ButtonSendList->SetIsPressed(lState == chsSend);
    ButtonSendList->SetHitTest(lState != chsSend);
    UpdateMainMessageControls();
}

void TFrameMessages::UpdateMainMessageControls() {
    if (TLQLogic* logic = LQLogic(); logic && logic->FViewMain) logic->FViewMain->UpdateMessageControls();
}

void TFrameMessages::SetPopupsVisible(bool lVisible) {
    ButtonNewMessage->SetVisible(lVisible);
    LayoutHeader->SetVisible(lVisible);
}

void TFrameMessages::SetHistoryVisible(bool lVisible) {
    LayoutSearch->SetVisible(lVisible);
    GridReceiveMessageList->SetVisible(lVisible);
    GridSendMessageList->SetVisible(lVisible);
    // The lines above have just made both grids visible, one over the other; setting the state
    // again hides the one that is not current.
    if (lVisible) SetCurrentHistoryState(FCurrentHistoryState);
}

void TFrameMessages::ShowNewMessageDialog() {
    Guarded(this, u"ShowNewMessageDialog", [&] {
        // A template picked earlier must not slip into a message that was started without one.
        FSelectedTemplate = nullptr;
        ShowFormAddContact();
    });
}

// Asks for the recipients and then opens the send window, filled from the selected template if
// there is one. An empty choice of recipients opens nothing. FChooseRecipients, when set, answers
// in place of the chooser.
void TFrameMessages::ShowFormAddContact() {
    Guarded(this, u"ShowFormAddContact", [&] {
        const std::vector<TGUID> recipients =
            FChooseRecipients ? FChooseRecipients() : ChooseMessageRecipients(this, {});
        // The template is taken and cleared before the early return, so a cancelled choice does
        // not carry it over to the next message.
        TPopupInfo* tpl = FSelectedTemplate;
        FSelectedTemplate = nullptr;
        if (recipients.empty()) return;
        if (!tpl) {
            OpenMessageSendWindow(this, recipients, {}, {}, {});
            return;
        }
        // Subject, text and content are read between loading and releasing. Only data that was
        // loaded here is released, so a template that already had its data loaded keeps it.
        const bool load = !tpl->FDataLoaded;
        if (load) tpl->LoadData();
        OpenMessageSendWindow(this, recipients, tpl->FSubject, tpl->FText, tpl->FRTEContent);
        if (load) tpl->ReleaseData();
    });
}

// Opens a message from the sent list together with its recipients. False means that the row has no
// message, as for the header or a row out of range.
bool TFrameMessages::CreateMessageSendDialog(int32_t lSentHistoryIndex) {
    return Guarded(this, u"CreateMessageSendDialog", false, [&] {
        TPopupInfo* message = GetMessageInfo(GridSendMessageList, lSentHistoryIndex);
        if (!message) return false;
        // The same rule as for templates: what was loaded here is released here, and only after
        // the window has been set up.
        const bool load = !message->FDataLoaded;
        if (load) message->LoadData();
        std::vector<TGUID> ids;
        for (int32_t i = 0; i < message->FSendToList->Count(); ++i)
            ids.push_back(message->FSendToList->GetOid(i)->FOid);
        CreateMessageSendDialog(ids, message);
        if (load) message->ReleaseData();
        return true;
    });
}

// The window is owned by the page and is not modal, so this returns while it is open. It is filled
// and its restrictions are applied before it is shown.
TFormMessageSend* TFrameMessages::CreateMessageSendDialog(const std::vector<TGUID>& lIDs, TPopupInfo* lMessage) {
    return Guarded(this, u"CreateMessageSendDialog", static_cast<TFormMessageSend*>(nullptr), [&] {
        auto* form = new TFormMessageSend(this);
        form->SetOriginalData(lMessage);
        form->SetCaption(MessagesTranslated(u"Message"));
        form->AddIDsToSendList(lIDs);
        form->ApplyServerRestrictions();
        form->Show();
        form->BringToFront();
        return form;
    });
}

void TFrameMessages::CreateTemplatesList() {
    Guarded(this, u"CreateTemplatesList", [&] {
        // Deleting a child takes it out of the menu, so the count falls and the loop ends. The old
        // items have to be deleted by hand, since their owner is the page and would otherwise keep
        // them.
        while (PopupMenuTemplateList->GetChildrenCount() > 0)
            delete PopupMenuTemplateList->GetChild(PopupMenuTemplateList->GetChildrenCount() - 1);
        TPopupList* store = TemplateStore().get();
        if (!store) return;
        for (int32_t i = 0; i < store->Count(); ++i) {
            TPopupInfo* t = store->GetPopupByIndex(i);
            auto* item = new TvxMenuItem(this);
            item->SetText(t->FSubject);
            item->SetTagObject(t);
            item->SetStyleLookup(u"menuitemmrvstyle");
            // The item keeps a bare pointer to its template, which is good only while the template
            // store stays as it is. Building the menu anew before each opening keeps the two in
            // step.
            item->OnClick = [this, t](TObject*) {
                FSelectedTemplate = t;
                ShowFormAddContact();
            };
            item->SetParent(PopupMenuTemplateList);
        }
    });
}

void TFrameMessages::OpenManageTemplate() {
    Guarded(this, u"OpenManageTemplate", [&] {
        TFormMessageTemplate manager(this);
        manager.ShowModal();
    });
}

// Takes a message out of the grid only; its store entry is left to DeleteMessageFromSession. An ID
// that is not listed changes nothing.
void TFrameMessages::DeleteRow(TvxTMSGrid& lGrid, const TGUID& lID) {
    const int32_t row = GetMessageIndex(&lGrid, lID);
    if (row < 0) return;
    DeleteGridRow(lGrid, row);
    // The reference goes after the row, because until then the row still points to it.
    FPopupReferences->RemoveRef(lID);
    bool anySelected = false;
    for (int32_t r = 1; r < lGrid.GetRowCount() && !anySelected; ++r)
        anySelected = lGrid.IsRowSelected(r);
    if (lGrid.GetRowCount() > 1 && !anySelected) lGrid.SelectRow(row);
}

// Closes whatever receive or send windows show this message. It goes backwards through the
// screen's forms, so a form that leaves the list on closing does not make the loop skip another.
void TFrameMessages::CloseMessageForms(const TGUID& lID) {
    for (int32_t i = Screen->GetFormCount(); i-- > 0;) {
        TCommonCustomForm* form = Screen->GetForm(i);
        if (auto* receive = dynamic_cast<TFormMessageReceive*>(form); receive && receive->GetMessageID() == lID)
            receive->Close();
        else if (auto* send = dynamic_cast<TFormMessageSend*>(form); send && send->GetMessageID() == lID)
            send->Close();
    }
}

// The one way by which the page deletes a message: first the row, then its windows, then the store
// entry. The windows were given the store's own message, so they are closed before it is
// destroyed.
void TFrameMessages::DeleteMessageFromSession(TvxTMSGrid& lGrid, const TGUID& lID) {
    Guarded(this, u"DeleteMessageFromSession", [&] {
        DeleteRow(lGrid, lID);
        CloseMessageForms(lID);
        if (TPopupList* store = Historys().Popups.get()) store->Delete(lID);
        ReportUnreadCount();
    });
}

void TFrameMessages::DeleteMessage() {
    Guarded(this, u"DeleteMessage", [&] {
        const bool ok = FDeleteAnswer
                            ? FDeleteAnswer()
                            : TaskMessageDlg(itConfirmation, MessagesTranslated(u"Delete messages"),
                                             MessagesTranslated(u"Are you sure you want to delete the selected items?"),
                                             {}, {tbOK, tbCancel}, int(TFormPosition::MainFormCenter), nullptr) == mrOk;
        if (!ok) return;
        TvxTMSGrid& grid = GetCurrentMessageList();
        // The selection is gathered before anything is deleted, because DeleteRow selects another
        // row once no selected one is left, and that row would then be deleted as well.
        std::vector<int32_t> rows;
        for (int32_t row = 1; row < grid.GetRowCount(); ++row)
            if (grid.IsRowSelected(row)) rows.push_back(row);
        // From the bottom up, so the remaining indexes stay right: with rows 2 and 5, deleting 5
        // leaves row 2 where it is, while deleting 2 first would move 5 to 4.
        for (auto i = rows.rbegin(); i != rows.rend(); ++i) {
            TGUID id;
            if (GetMessageID(&grid, *i, id)) DeleteMessageFromSession(grid, id);
        }
        SetMessageSortEnabled(grid);
        UpdateMainMessageControls();
    });
}

// Works on the received grid whichever list is shown, as only received messages have a read state
// here. The count is reported once, after all the rows.
void TFrameMessages::MarkAsRead() {
    Guarded(this, u"MarkAsRead", [&] {
        for (int32_t row = 1; row < GridReceiveMessageList->GetRowCount(); ++row)
            if (GridReceiveMessageList->IsRowSelected(row)) SetReadInformation(row, true);
        ReportUnreadCount();
        UpdateMainMessageControls();
    });
}

void TFrameMessages::MarkAsUnRead() {
    Guarded(this, u"MarkAsUnRead", [&] {
        for (int32_t row = 1; row < GridReceiveMessageList->GetRowCount(); ++row)
            if (GridReceiveMessageList->IsRowSelected(row)) SetReadInformation(row, false);
        ReportUnreadCount();
        UpdateMainMessageControls();
    });
}

// Each selected message is switched on its own, so a mixed selection stays mixed, the other way
// round.
void TFrameMessages::ChangeAutoDelete() {
    Guarded(this, u"ChangeAutoDelete", [&] {
        TvxTMSGrid& grid = GetCurrentMessageList();
        for (int32_t row = 1; row < grid.GetRowCount(); ++row)
            if (grid.IsRowSelected(row))
                if (TPopupInfo* p = GetMessageInfo(&grid, row)) p->SetNoAutoDelete(!p->GetNoAutoDelete());
    });
}

void TFrameMessages::OpenMessages() {
    Guarded(this, u"OpenMessages", [&] {
        TvxTMSGrid& grid = GetCurrentMessageList();
        // The rows are noted before the first window opens, so nothing that opening does to the
        // grid can change which messages are opened.
        std::vector<int32_t> rows;
        for (int32_t row = 1; row < grid.GetRowCount(); ++row)
            if (grid.IsRowSelected(row)) rows.push_back(row);
        for (int32_t row : rows)
            if (&grid == GridReceiveMessageList)
                CreateMessageReceiveDialog(row, false);
            else
                CreateMessageSendDialog(row);
    });
}

// Row 0 and anything below it is the header or no row at all, and opens nothing.
void TFrameMessages::GridCellDblClick(TObject* Sender, int, int ARow) {
    Guarded(this, u"GridCellDblClick", [&] {
        if (ARow <= 0) return;
        if (Sender == GridReceiveMessageList)
            CreateMessageReceiveDialog(ARow, false);
        else if (Sender == GridSendMessageList)
            CreateMessageSendDialog(ARow);
    });
}

// Decides whether a menu opens at this height and which items it shows. For sent messages both
// mark items stay hidden; for received ones a selection of read and unread messages shows both.
bool TFrameMessages::PrepareContextMenu(TvxTMSGrid& lGrid, float lY) {
    // The header is a fixed row, so it takes up the first row height of the grid even when the
    // list is scrolled.
    if (lY <= lGrid.DefaultRowHeight) return false;
    const bool received = &lGrid == GridReceiveMessageList;
    MenuItemMarkAsRead->SetVisible(false);
    MenuItemMarkAsUnread->SetVisible(false);
    if (received)
        for (int32_t row = 1; row < lGrid.GetRowCount(); ++row) {
            if (!lGrid.IsRowSelected(row)) continue;
            const TPopupInfo* p = GetMessageInfo(&lGrid, row);
            if (!p) continue;
            (p->GetHasBeenRead() ? MenuItemMarkAsUnread : MenuItemMarkAsRead)->SetVisible(true);
            // Once both items are visible, further rows cannot change anything.
            if (MenuItemMarkAsRead->GetVisible() && MenuItemMarkAsUnread->GetVisible()) break;
        }
    return true;
}

void TFrameMessages::GridContextPopup(TObject* Sender, float X, float Y, bool& Handled) {
    Guarded(this, u"GridContextPopup", [&] {
        auto* grid = dynamic_cast<TvxTMSGrid*>(Sender);
        if (!grid) return;
        // The event brings screen coordinates, which Popup needs, while the header test needs the
        // height within the grid.
        const TPointF local = grid->ScreenToLocal({X, Y});
        if (!PrepareContextMenu(*grid, local.Y)) {
            Handled = true; // the header row opens no menu
            return;
        }
        PopupMenuMessageList->Popup(X, Y);
        Handled = true;
    });
}

// ---------------------------------------------------------------- receive windows

TFormMessageReceive* TFrameMessages::NewReceiveWindow() {
    // The window is owned by the page and its two callbacks capture the page, so it must not call
    // them once the page is gone.
    auto* form = new TFormMessageReceive(this);
    form->FOnDeleteMessage = [this](const TGUID& lID) { OnDeleteReceivedMessage(lID); };
    form->FOnChangeMessage = [this](const TGUID& lID, bool lNext) { return OnChangeReceivedMessage(lID, lNext); };
    return form;
}

void TFrameMessages::SetWindowState(bool lMinimize, TFormMessageReceive& lForm) {
    // The window is centred on the main window unless it has a place of its own from the settings.
    if (lMinimize) {
        lForm.SetWindowState(wsMinimized);
        return;
    }
    lForm.SetWindowState(wsNormal);
    lForm.Show();
    lForm.BringToFront();
}

// Opens a message from the received list. It counts as read from here on, even when the window
// starts minimised. A row without a message still opens a window, with no message set.
TFormMessageReceive* TFrameMessages::CreateMessageReceiveDialog(int32_t lReceivedHistoryIndex, bool lMinimize) {
    return Guarded(this, u"CreateMessageReceiveDialog", static_cast<TFormMessageReceive*>(nullptr), [&] {
        TFormMessageReceive* form = NewReceiveWindow();
        if (TPopupInfo* popup = GetMessageInfo(GridReceiveMessageList, lReceivedHistoryIndex)) {
            if (!popup->GetHasBeenRead()) {
                SetReadInformation(lReceivedHistoryIndex, true);
                ReportUnreadCount();
            }
            form->SetMessageData(popup);
        }
        SetWindowState(lMinimize, *form);
        return form;
    });
}

// Opens a message that is handed over directly, and makes the window flash. Unlike the version
// that takes a row, it leaves the message unread when the window starts minimised, since nobody
// has seen it yet.
TObject* TFrameMessages::CreateMessageReceiveDialog(TPopupInfo* lPopupInfo, bool lMinimize) {
    return Guarded(this, u"CreateMessageReceiveDialog", static_cast<TObject*>(nullptr), [&]() -> TObject* {
        if (!lPopupInfo) return nullptr;
        TFormMessageReceive* form = NewReceiveWindow();
        const int32_t row = GetMessageIndex(GridReceiveMessageList, lPopupInfo->GetID());
        // The store's copy is the one the list marks and the window shows.
        TPopupInfo* popup = row > 0 ? GetMessageInfo(GridReceiveMessageList, row) : lPopupInfo;
        // Only a listed message is marked, as the read state is changed through its row. One that
        // is not listed is shown just as the caller gave it.
        if (popup && !popup->GetHasBeenRead() && !lMinimize && row > 0) {
            SetReadInformation(row, true);
            ReportUnreadCount();
        }
        form->SetMessageData(popup);
        SetWindowState(lMinimize, *form);
        form->FlashWindow(true);
        return form;
    });
}

// Finds the neighbour for a receive window's next and previous. With three messages in rows 1 to
// 3, next from row 3 and previous from row 1 both give null, and so does an ID that is no longer
// listed. The neighbour's read state is not changed here.
TPopupInfo* TFrameMessages::OnChangeReceivedMessage(const TGUID& lID, bool lNext) {
    return Guarded(this, u"OnChangeReceivedMessage", static_cast<TPopupInfo*>(nullptr), [&]() -> TPopupInfo* {
        const int32_t row = GetMessageIndex(GridReceiveMessageList, lID);
        const int32_t rows = GridReceiveMessageList->GetRowCount();
        if (lNext) return row > 0 && row < rows - 1 ? GetMessageInfo(GridReceiveMessageList, row + 1) : nullptr;
        return row >= 2 && row < rows ? GetMessageInfo(GridReceiveMessageList, row - 1) : nullptr;
    });
}

void TFrameMessages::OnDeleteReceivedMessage(const TGUID& lID) {
    DeleteMessageFromSession(*GridReceiveMessageList, lID);
}

// Shows a popup with the sender's picture, name and text. Only the name is shortened, by
// MessageNotificationHeader; the text is passed on as it came.
void TFrameMessages::ShowMessageNotificationUI(TPopupNotifyData* lMessageNotifyData) {
    Guarded(this, u"ShowMessageNotificationUI", [&] {
        if (!lMessageNotifyData) return;
        auto* message = new TvxDisplayMessage();
        message->SetMessageType(dmtPopup);
        TBitmap picture;
        ContactPicture(lMessageNotifyData->fPicture, lMessageNotifyData->fCN, picture);
        message->SetIconType(ditBitmap);
        message->SetBitmap(&picture);
        message->SetBitmapScale(0.5f);
        message->SetShowAsRound(true);
        message->SetHeader(MessageNotificationHeader(lMessageNotifyData->fCN));
        message->SetMessage(lMessageNotifyData->fText);
        message->SetDuration(lMessageNotifyData->FDisplayDuration);
        message->Execute(true);
    });
}
