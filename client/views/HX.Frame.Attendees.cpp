/*
 * Builds and runs the attendee panel of a conference client: a tree of attendees in groups, a list
 * of raised hands and a waiting-room list, spread over three tabs. The frame registers itself as
 * the attendee logic's view; calls that carry a user's DN find or make that user's row and then
 * bring captions, counts and the tab strip up to date. User actions run the other way: handlers
 * read the selection of the active tab and pass the DNs to the logic. The constructor builds the
 * controls, but Initialize must follow, since it connects the frame to the logic and gives the
 * shared menus their selection callbacks. Whether a list entry has been seen is kept in its Tag,
 * and changes to the lists are announced through the event dispatcher.
 */
#include "client/views/HX.Frame.Attendees.h"

#include <algorithm>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Clock.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Users.h"
#include "client/logic/Shared.View.Dialog.h"
#include "client/views/HX.Common.PopupMenus.h"
#include "client/views/HX.Form.CommonSelectMember.h"
#include "client/views/HX.Frame.AttendeeRow.h"
#include "client/views/HX.Frame.Build.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "platform/fmx/FMX.Menus.h"

namespace {

// HeaderButton relies on this height: a button 24 high with margins of 3 above and below fills
// exactly 30.
constexpr float cHeaderHeight = 30;
// The colours are written alpha first, so the leading FF makes both greys fully opaque.
constexpr TAlphaColor cStroke = 0xFFB9B9B9, cNoAttendeesFill = 0xFFE5E5E5;
// Entries whose Tag is 0 arrived while their tab was not shown.
constexpr int cUnseen = 0, cSeen = 1;

TvxPanel* HeaderPanel(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lStyle) {
    auto* panel = Make<TvxPanel>(lOwner, lParent, lName, TAlignLayout::Top, cHeaderHeight);
    panel->SetStyleLookup(lStyle);
    return panel;
}

// Aligned right, so the height comes from the header panel less the margins; the width passed in
// is what stays. The text given here is a starting text that OnChangeLanguage replaces with its
// translation.
TvxButton* HeaderButton(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lText,
                        float lWidth) {
    auto* button = Make<TvxButton>(lOwner, lParent, lName, TAlignLayout::Right);
    button->SetStyleLookup(u"ImageButtonHorizontalTextStyle");
    button->SetSize(lWidth, 24);
    button->GetMargins().SetTop(3);
    button->GetMargins().SetBottom(3);
    button->GetMargins().SetRight(4);
    button->SetText(lText);
    return button;
}

// Multiple selection is what lets one menu action reach several users, as GetSelectedUserDNs walks
// the entries and collects the selected ones.
TvxColoredListBox* EntryList(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName) {
    auto* list = Make<TvxColoredListBox>(lOwner, lParent, lName, TAlignLayout::Client);
    list->SetMultiSelect(true);
    return list;
}

// Counts by walking the list, so there is no separate counter to keep in step when entries are
// added, removed or marked as seen.
int EntriesWithTag(TvxColoredListBox& lList, int lTag) {
    int n = 0;
    for (int i = 0; i < lList.GetCount(); ++i)
        if (lList.GetListItem(i)->GetTag() == lTag) ++n;
    return n;
}

// Returns the first entry whose tag string names the same user by SameUserDN, or nullptr. It
// depends on the tag string holding the DN, which AddRaiseHand and AddWaitingUser set.
TListBoxItem* FindEntry(TvxColoredListBox& lList, const String& lUserDN) {
    for (int i = 0; i < lList.GetCount(); ++i)
        if (SameUserDN(lList.GetListItem(i)->GetTagString(), lUserDN)) return lList.GetListItem(i);
    return nullptr;
}

} // namespace

std::shared_ptr<IFMXMouseService> GetMouseService() {
    return MouseService();
}

// ---------------------------------------------------------------- construction

TFrameAttendees::TFrameAttendees(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameAttendees");
    SetSize(320, 240);
    SetClipChildren(true);
    BuildControls();
    OnChangeLanguage(this);
    UILanguage().RegisterComponent(this, false);
    FRegistered = true;
    InitializeTabs();
}

// The timer goes first so that no tick walks a waiting list that is being torn down. The logic's
// view is cleared only while it is still this frame, so a frame that has taken over the view since
// keeps it.
TFrameAttendees::~TFrameAttendees() {
    TimerUpdateWaitingRooms.reset();
    if (HasAttendeeLogic() && AttendeeLogic()->GetAttendees().GetView() == this)
        AttendeeLogic()->GetAttendees().SetView(nullptr);
    // The lists' rows go before the controls that hear their selection changes.
    TreeViewAttendee->OnChange = nullptr;
    TabControlAttendees->OnChange = nullptr;
    // Matches the registration made in the constructor; without it the language service would keep
    // a pointer to a destroyed frame.
    if (FRegistered) UILanguage().UnregisterComponent(this);
}

// The tabs come first because the three tab builders use them as parents. The menus must exist
// before the constructor calls OnChangeLanguage, which sets their texts.
void TFrameAttendees::BuildControls() {
    LineBorder = Make<TLine>(this, this, u"LineBorder", TAlignLayout::Top, 1);
    LineBorder->LineType = TLineType::Top;
    LineBorder->SetStrokeColor(cStroke);
    TabControlAttendees = Make<TvxTabControl>(this, this, u"TabControlAttendees", TAlignLayout::Client);
    TabControlAttendees->SetStyleLookup(u"tabcontrolstyle");
    TabControlAttendees->SetTabHeight(24);
    // Pairs the address of each member pointer with its control name, so the loop can fill the
    // members themselves. The widths array runs parallel to it by index: the third tab gets 104,
    // the other two 108.
    const std::pair<TvxTabItem**, const char16_t*> tabs[] = {{&TabItemAttendees, u"TabItemAttendees"},
                                                             {&TabItemRaise, u"TabItemRaise"},
                                                             {&TabItemWaitingList, u"TabItemWaitingList"}};
    const float widths[] = {108, 108, 104};
    for (size_t i = 0; i < 3; ++i) {
        auto* tab = new TvxTabItem(this);
        tab->SetName(tabs[i].second);
        tab->SetStyleLookup(u"HxAttendeeTabStyle");
        tab->SetWidth(widths[i]);
        tab->SetParent(TabControlAttendees);
        *tabs[i].first = tab;
    }
    // Named from the start; the counts follow as attendees come.
    TabItemAttendees->SetText(AttendeeTabText(Tr(u"Attendees"), 0));
    TabItemRaise->SetText(ListTabText(Tr(u"Raised Hands"), 0));
    TabItemWaitingList->SetText(ListTabText(Tr(u"Waiting Room"), 0));
    BuildAttendeeTab();
    BuildRaiseTab();
    BuildWaitingTab();
    BuildMenus();

    // The cover is aligned to the contents of the whole frame, so it lies over the tabs without
    // taking room from them. It stays invisible until HideAttendees asks for it.
    RectangleNoAttendees = Make<TvxRectangle>(this, this, u"RectangleNoAttendees", TAlignLayout::Contents);
    RectangleNoAttendees->SetFillColor(cNoAttendeesFill);
    RectangleNoAttendees->SetStrokeColor(cStroke);
    RectangleNoAttendees->SetVisible(false);
    ImageNoAttendees = Make<TImage>(this, RectangleNoAttendees, u"ImageNoAttendees", TAlignLayout::Center);
    ImageNoAttendees->SetSize(80, 80);
    AssignImageMultiResBitmap(ImageNoAttendees, AttendeePicture(u"ImageNotificationPrivilege"));
    LabelNoAttendeesTitle =
        Make<TvxLabel>(this, RectangleNoAttendees, u"LabelNoAttendeesTitle", TAlignLayout::VertCenter, 24);
    LabelNoAttendeesTitle->SetTextAlign(TTextAlign::Center);
    LabelNoAttendeesTitle->GetMargins().SetTop(130);
    // The bold style is set on a copy of the font and takes effect when SetFont hands the copy
    // back.
    TFont bold = LabelNoAttendeesTitle->GetFont();
    bold.Style = {TFontStyle::fsBold};
    LabelNoAttendeesTitle->SetFont(bold);
    LabelNoAttendeesMessage =
        Make<TvxLabel>(this, RectangleNoAttendees, u"LabelNoAttendeesMessage", TAlignLayout::VertCenter, 40);
    LabelNoAttendeesMessage->SetTextAlign(TTextAlign::Center);
    LabelNoAttendeesMessage->SetWordWrap(true);
    // Title and message are both centred vertically, so their top margins alone keep them apart:
    // 190 here against 130 for the title puts the message below it.
    LabelNoAttendeesMessage->GetMargins().SetTop(190);
    // Hooked up last, because TabControlChange reaches the lists, the tree and the shared menus. A
    // change raised while the tabs were still being added would find them missing.
    TabControlAttendees->OnChange = MakeMethod(this, &TFrameAttendees::TabControlChange);
}

void TFrameAttendees::BuildAttendeeTab() {
    PanelSort = HeaderPanel(this, TabItemAttendees, u"PanelSort", u"PanelLightGrayWithBottomStyle");
    RectangleSort = Make<TvxRectangle>(this, PanelSort, u"RectangleSort", TAlignLayout::Client);
    RectangleSort->SetFillColor(TAlphaColors::White);
    RectangleSort->SetStrokeColor(cStroke);
    ButtonSort = Make<TvxMultiImageButton>(this, RectangleSort, u"ButtonSort", TAlignLayout::Right);
    ButtonSort->SetSize(24, 24);
    ButtonSort->SetStyleLookup(u"ImageButtonWithoutTextStyle");
    ButtonSort->SetBitmapAlign(TAlignLayout::Center);
    ButtonSort->GetHint().SetText(u"Change the order of attendees.");
    AssignButtonMultiResBitmap(ButtonSort, AttendeePicture(u"ImageUserMore"));
    ButtonSort->OnMouseUp = MakeMethod(this, &TFrameAttendees::ButtonSortMouseUp);
    TreeViewAttendee = Make<TvxColoredTreeView>(this, TabItemAttendees, u"TreeViewAttendee", TAlignLayout::Client);
    TreeViewAttendee->MultiSelect = true;
    TreeViewAttendee->SetTabStop(false);
    // Each selection change runs UpdateControls, which keeps the shared menus and the row buttons
    // in line with the selected users.
    TreeViewAttendee->OnChange = MakeMethod(this, &TFrameAttendees::TreeViewAttendeeChange);
    TreeViewAttendee->OnContextPopup = MakeMethod(this, &TFrameAttendees::TreeViewAttendeeContextPopup);
    // The shared menus live in a control of their own that is never shown here; it is parented to
    // the tab only to be part of the control tree, and its popup menu is opened by the handlers
    // below.
    CommonPopupMenus = new TCommonPopupMenus(this);
    CommonPopupMenus->SetVisible(false);
    CommonPopupMenus->SetParent(TabItemAttendees);
}

void TFrameAttendees::BuildRaiseTab() {
    PanelDown = HeaderPanel(this, TabItemRaise, u"PanelDown", u"PanelWhiteStyle");
    ButtonAllHandDown = HeaderButton(this, PanelDown, u"ButtonAllHandDown", u"All hands down", 118);
    ButtonAllHandDown->OnClick = MakeMethod(this, &TFrameAttendees::ButtonAllHandDownClick);
    RectangleRaise = Make<TvxRectangle>(this, TabItemRaise, u"RectangleRaise", TAlignLayout::Client);
    RectangleRaise->SetFillColor(TAlphaColors::White);
    RectangleRaise->SetStrokeColor(cStroke);
    RectangleRaise->Sides = TSides{sdTop};
    ListBoxRaise = EntryList(this, RectangleRaise, u"ListBoxRaise");
    ListBoxRaise->SetKeyEnabled(true);
    ListBoxRaise->OnContextPopup = MakeMethod(this, &TFrameAttendees::ListBoxRaiseContextPopup);
}

void TFrameAttendees::BuildWaitingTab() {
    PanelWaitingRoomHeader =
        HeaderPanel(this, TabItemWaitingList, u"PanelWaitingRoomHeader", u"PanelLightGrayWithBottomStyle");
    // MostRight is laid out before Right, so this button takes the outer edge and Admit Next
    // stands to its left.
    ButtonMore = Make<TvxMultiImageButton>(this, PanelWaitingRoomHeader, u"ButtonMore", TAlignLayout::MostRight);
    ButtonMore->SetSize(24, 24);
    ButtonMore->GetMargins().SetTop(3);
    ButtonMore->GetMargins().SetBottom(3);
    ButtonMore->SetStyleLookup(u"imagebuttonwithoutbackgroundstyle");
    ButtonMore->SetBitmapAlign(TAlignLayout::Center);
    ButtonMore->GetHint().SetText(u"You can admit the next attendee or all attendees.");
    AssignButtonMultiResBitmap(ButtonMore, AttendeePicture(u"ImageUserMore"));
    ButtonMore->OnMouseUp = MakeMethod(this, &TFrameAttendees::ButtonMoreMouseUp);
    ButtonAdmitNext = HeaderButton(this, PanelWaitingRoomHeader, u"ButtonAdmitNext", u"Admit Next", 96);
    ButtonAdmitNext->GetHint().SetText(u"You can admit the next attendee.");
    ButtonAdmitNext->OnClick = MakeMethod(this, &TFrameAttendees::ButtonAdmitNextClick);
    ListBoxWaitingList = EntryList(this, TabItemWaitingList, u"ListBoxWaitingList");
    // A change in the list also recomputes the tab's visibility and caption, and through
    // UpdateTabPosition the tab strip.
    ListBoxWaitingList->OnChange = [this](TObject*) {
        Guarded(this, u"ListBoxWaitingListChange", [&] { UpdateWaitingRoomTab(); });
    };
    ListBoxWaitingList->OnContextPopup = MakeMethod(this, &TFrameAttendees::ListBoxWaitingListContextPopup);
}

void TFrameAttendees::BuildMenus() {
    // One handler serves the three sort entries and tells them apart by Sender, so an entry added
    // here also needs its case in MenuItemSortClick.
    const TNotifyEvent sort = MakeMethod(this, &TFrameAttendees::MenuItemSortClick);
    PopupMenuSort = new TvxPopupMenu(this);
    PopupMenuSort->SetName(u"PopupMenuSort");
    PopupMenuSort->SetParent(this);
    MenuItemAscending = AddMenuItem(this, PopupMenuSort, u"MenuItemAscending", u"Name A-Z", sort);
    MenuItemDescending = AddMenuItem(this, PopupMenuSort, u"MenuItemDescending", u"Name Z-A", sort);
    MenuItemEntrance = AddMenuItem(this, PopupMenuSort, u"MenuItemEntrance", u"Time Joined", sort);
    PopupMenuWaitingRoomForAll = new TvxPopupMenu(this);
    PopupMenuWaitingRoomForAll->SetName(u"PopupMenuWaitingRoomForAll");
    PopupMenuWaitingRoomForAll->SetParent(this);
    // Shares its handler with the Admit Next button, so both ways of admitting the next user
    // behave the same.
    MenuItemNextAdmit = AddMenuItem(this, PopupMenuWaitingRoomForAll, u"MenuItemNextAdmit", u"Admit Next",
                                    MakeMethod(this, &TFrameAttendees::ButtonAdmitNextClick));
    MenuItemAllAdmit = AddMenuItem(this, PopupMenuWaitingRoomForAll, u"MenuItemAllAdmit", u"Admit All",
                                   MakeMethod(this, &TFrameAttendees::MenuItemAllAdmitClick));
    // This menu acts on the selected waiting users, unlike the one above, whose entries take no
    // selection. It must therefore be opened with the intended users selected.
    PopupMenuWaitingRoomForUser = new TvxPopupMenu(this);
    PopupMenuWaitingRoomForUser->SetName(u"PopupMenuWaitingRoomForUser");
    PopupMenuWaitingRoomForUser->SetParent(this);
    MenuItemAdmit = AddMenuItem(this, PopupMenuWaitingRoomForUser, u"MenuItemAdmit", u"Admit",
                                MakeMethod(this, &TFrameAttendees::MenuItemAdmitClick));
    MenuItemExpel = AddMenuItem(this, PopupMenuWaitingRoomForUser, u"MenuItemExpel", u"Expel",
                                MakeMethod(this, &TFrameAttendees::MenuItemExpelClick));
}

// Needs the attendee logic to exist. Until it has run, the logic does not know this view and
// FMouseService is unset, in which case PopupAtMouse opens menus at 0, 0. A failure is logged and
// passed on, so the caller learns that the frame is not connected.
void TFrameAttendees::Initialize() {
    try {
        FMouseService = GetMouseService();
        AttendeeLogic()->GetAttendees().SetView(this);
        FSortType = astJoinedAsc;
        // The shared menus do not know which tab is active; they ask through these two callbacks,
        // which answer from the active tab's own list.
        CommonPopupMenus->OnGetUserDNs = MakeMethod(this, &TFrameAttendees::GetSelectedUserDNs);
        CommonPopupMenus->OnGetUserDN = MakeMethod(this, &TFrameAttendees::GetSelectedUserDN);
    } catch (const std::exception& e) {
        LogMethodException(this, e, u"Initialize");
        throw;
    }
}

// With both extra tabs hidden, UpdateTabPosition also removes the tab strip, so the panel starts
// as a plain attendee tree.
void TFrameAttendees::InitializeTabs() {
    Guarded(this, u"IntializeTabs", [&] {
        TabItemRaise->SetVisible(false);
        TabItemWaitingList->SetVisible(false);
        UpdateTabPosition();
    });
}

// Called once from the constructor and serves as the frame's language change handler. The English
// texts are the keys given to Tr, so a text changed here must match its translation key.
void TFrameAttendees::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        LabelNoAttendeesTitle->SetText(Tr(u"Cannot display attendee list"));
        LabelNoAttendeesMessage->SetText(Tr(u"Attendee list unavailable - please check privilege settings."));
        ButtonAllHandDown->SetText(Tr(u"All hands down"));
        ButtonAdmitNext->SetText(Tr(u"Admit Next"));
        // The chain ends in a default: an item put into this list without a branch of its own
        // would be labelled Expel.
        for (TMenuItem* item : {MenuItemAscending, MenuItemDescending, MenuItemEntrance, MenuItemNextAdmit,
                                MenuItemAllAdmit, MenuItemAdmit, MenuItemExpel})
            item->SetText(Tr(item == MenuItemAscending    ? u"Name A-Z"
                             : item == MenuItemDescending ? u"Name Z-A"
                             : item == MenuItemEntrance   ? u"Time Joined"
                             : item == MenuItemNextAdmit  ? u"Admit Next"
                             : item == MenuItemAllAdmit   ? u"Admit All"
                             : item == MenuItemAdmit      ? u"Admit"
                                                          : u"Expel"));
        // Group captions and the attendee tab combine a translated name with a count, so they are
        // rebuilt rather than just translated.
        UpdateGroups();
    });
}

// A closed side menu leaves the panel no width: its tabs are not laid out into no room at all.
void TFrameAttendees::Resize() {
    TFrame::Resize();
    // The constructor sets the size before BuildControls has made the tab control, so this can be
    // reached while the pointer is still null.
    if (TabControlAttendees) TabControlAttendees->SetVisible(GetWidth() > 0);
}

// Covers the panel without clearing it: the tree and the lists stay filled and keep being updated
// underneath, so uncovering needs no reload.
void TFrameAttendees::HideAttendees(bool lIsHide) {
    RectangleNoAttendees->SetVisible(lIsHide);
    if (lIsHide) RectangleNoAttendees->BringToFront();
}

// The cover's visibility is itself the state; there is no separate flag to keep in step.
bool TFrameAttendees::GetAttendeesHidden() const {
    return RectangleNoAttendees->GetVisible();
}

// ---------------------------------------------------------------- the tree

TvxColoredTreeViewItem* TFrameAttendees::NeedParentNode(TAttendeeGroup lGroup) {
    // Groups are made on first need and kept in a slot per group, so a second call for the same
    // group returns the existing node. A new group is empty, and UpdateGroups deletes empty
    // groups, so the caller has to add its item before that runs.
    if (FGroups[lGroup]) return FGroups[lGroup];
    auto* group = new TvxColoredTreeViewItem(this);
    group->SetStyleLookup(u"vxcoloredtreeviewitemparentstyle");
    group->SetText(Tr(AttendeeGroupName(lGroup).c_str()));
    TreeViewAttendee->AddNode(group, nullptr, nullptr, tlamAdd);
    // The groups stand by rank whatever the order of arrival.
    int at = 0;
    // Counts the existing groups of lower rank, which is the new group's place. With groups 0 and
    // 3 present, a new group 2 finds one below it and gets index 1, between the two.
    for (int g = 0; g < lGroup; ++g)
        if (FGroups[g]) ++at;
    group->SetIndex(at);
    FGroups[lGroup] = group;
    return group;
}

// The button belongs to the frame but sits inside the group's node, so it goes when that node is
// deleted. UpdateGroups clears FButtonRoomSystem at that point.
void TFrameAttendees::CreateRoomSystemButton(TvxColoredTreeViewItem* lGroup) {
    FButtonRoomSystem = Make<TvxMultiImageButton>(this, lGroup, u"ButtonRoomSystem", TAlignLayout::Right);
    FButtonRoomSystem->SetSize(20, 20);
    FButtonRoomSystem->GetMargins().SetRight(4);
    FButtonRoomSystem->SetStyleLookup(u"imagebuttonwithoutbackgroundstyle");
    FButtonRoomSystem->SetBitmapAlign(TAlignLayout::Center);
    AssignButtonMultiResBitmap(FButtonRoomSystem, AttendeePicture(u"ImageUserRoomSystemSend"));
    FButtonRoomSystem->GetHint().SetText(
        u"You can select attendees whose video will be displayed to Room System attendees.");
    FButtonRoomSystem->OnClick = MakeMethod(this, &TFrameAttendees::OnShowVideoSelection);
    // Shown to a host only; UpdateControls tests this again, since the user's own level can change
    // during the conference.
    FButtonRoomSystem->SetVisible(AttendeeLogic()->IsMyUserLevelHost());
}

// FNodes is the index from DN to tree item. It must change together with the tree: UpdateUserLevel
// adds to it and DeleteAttendeeItem removes from it.
TvxColoredTreeViewItem* TFrameAttendees::GetNodeFromUserDN(const String& lUserDN) const {
    const auto at = FNodes.find(lUserDN);
    return at == FNodes.end() ? nullptr : at->second;
}

// Walks a copy of each group's items, so the body may change the group without upsetting the loop.
// Items already on their way out are skipped, which keeps a deleted attendee out of selections and
// row updates.
template <class F> void TFrameAttendees::ForEachAttendeeItem(F&& lBody) const {
    // Every child item of a group is an attendee's (NewAttendeeItem).
    for (TvxColoredTreeViewItem* group : FGroups)
        if (group)
            for (TTreeViewItem* item : std::vector<TTreeViewItem*>(group->Items()))
                if (!item->IsDestroying()) lBody(static_cast<TvxColoredTreeViewItem*>(item));
}

// The map entry is looked up first, since the DN is read from the item itself. It is erased only
// if it still points to this item, so an entry already replaced by a newer item for the same DN
// survives.
void TFrameAttendees::DeleteAttendeeItem(TvxColoredTreeViewItem* lItem) {
    const auto at = FNodes.find(lItem->GetTagString());
    if (at != FNodes.end() && at->second == lItem) FNodes.erase(at);
    lItem->Delete();
}

// Makes the item and its row but puts them neither in the tree nor in FNodes; the caller does
// both. The DN is set before RefreshUserData, so the row knows its user when it is first filled.
TvxColoredTreeViewItem* TFrameAttendees::NewAttendeeItem(const String& lUserDN) {
    auto* item = new TvxColoredTreeViewItem(this);
    item->SetStyleLookup(u"vxcoloredtreeviewwithoutsplitteritemstyle");
    auto* row = new TFrameAttendeeRow(this, artAttendee);
    row->SetUserDN(lUserDN);
    row->SetShowRaiseHand(false);
    row->OnClickMore = MakeMethod(this, &TFrameAttendees::OnClickMore);
    row->RefreshUserData();
    item->SetFrame(row);
    // The row is attached twice on purpose: as the frame that is shown, and as the tag object
    // through which the other methods find it again.
    item->SetTagObject(row);
    item->SetTagString(lUserDN);
    return item;
}

// Puts the attendee under the group that fits the current level and returns the level recorded
// before the call. For a DN the logic does not know, the tree gets no item and the result is
// ulParticipant, but captions and tabs are still refreshed.
TUserLevel TFrameAttendees::UpdateUserLevel(const String& lUserDN) {
    return Guarded(this, u"UpdateUserLevel", ulParticipant, [&] {
        TAttendeeLogic& a = *AttendeeLogic();
        TUserLevel previous = ulParticipant;
        if (a.IsExistingAttendee(lUserDN)) {
            // The earlier level must be read before SetPrevUserLevel overwrites it, or the caller
            // would be told the new level as the old one.
            previous = a.GetPrevUserLevel(lUserDN);
            const TUserLevel level = a.GetUserLevel(lUserDN);
            a.SetPrevUserLevel(lUserDN, level);
            const TAttendeeGroup target = AttendeeGroupOf(level, a.IsRoomSystemUser(lUserDN), a.IsDialInUser(lUserDN));
            TvxColoredTreeViewItem* group = NeedParentNode(target);
            // Tested before the attendee is added, so the button comes with the first room system
            // user and is not made again for the next ones.
            if (target == agRoomSystem && group->GetCount() == 0 && !FButtonRoomSystem) CreateRoomSystemButton(group);
            TvxColoredTreeViewItem* item = GetNodeFromUserDN(lUserDN);
            // An item is not moved between groups. After a change of level the old one is deleted
            // and a new one is made under the new group; one that already stands in the right
            // group just has its row refreshed.
            if (item && item->GetParentItem() != group) {
                DeleteAttendeeItem(item);
                item = nullptr;
            }
            if (!item) {
                item = NewAttendeeItem(lUserDN);
                TreeViewAttendee->AddNode(item, group, nullptr, tlamAddChild);
                FNodes[lUserDN] = item;
                group->Expand(false);
            } else if (auto* row = dynamic_cast<TFrameAttendeeRow*>(item->GetTagObject())) {
                row->RefreshUserData();
            }
        }
        // Runs after the item is in place, so the target group counts its new member and a group
        // left empty by the change is removed.
        UpdateGroups();
        // Hiding is tested first and wins over showing. If the logic reports neither, the
        // raised-hands tab stays as it is.
        if (a.IsAvailableHideRaiseHand())
            HideRaiseHandTab();
        else if (a.IsAvailableShowRaiseHand())
            UpdateRaiseHandTab();
        UpdateWaitingRoomTab();
        return previous;
    });
}

// Deletes the empty groups first and then writes the captions of those left, so no caption is
// spent on a group about to go. It is to be called after any change in group membership.
void TFrameAttendees::UpdateGroups() {
    Guarded(this, u"UpdateGroups", [&] {
        // Taken by reference so that the null assigned below clears the slot in FGroups, which
        // makes NeedParentNode build the group afresh when it is needed again.
        for (auto& group : FGroups)
            if (group && group->GetCount() == 0) {
                // The button is a child of this node and goes with it, so the pointer is dropped
                // before the node is deleted. Otherwise UpdateControls would use a destroyed
                // button.
                if (group == FGroups[agRoomSystem]) FButtonRoomSystem = nullptr;
                group->Delete();
                group = nullptr;
            }
        for (int g = 0; g < cAttendeeGroupCount; ++g)
            if (FGroups[g])
                FGroups[g]->SetText(
                    AttendeeGroupCaption(Tr(AttendeeGroupName(TAttendeeGroup(g)).c_str()), FGroups[g]->GetCount()));
        UpdateAttendeesCount();
    });
}

void TFrameAttendees::UpdateAttendeesCount() {
    Guarded(this, u"UpdateAttendeesCount", [&] {
        // Adds up the members, not the group nodes: groups of 1, 2 and 4 give 7 on the tab.
        int total = 0;
        for (TvxColoredTreeViewItem* group : FGroups)
            if (group) total += group->GetCount();
        TabItemAttendees->SetText(AttendeeTabText(Tr(u"Attendees"), total));
    });
}

void TFrameAttendees::UpdateUserGroups() {
    UpdateGroups();
}

// Removes the user from the tree and from the raised hands; an entry in the waiting list is left
// to DeleteWaitingUser. An empty DN changes nothing.
void TFrameAttendees::DeleteUser(const String& lUserDN) {
    Guarded(this, u"DeleteUser", [&] {
        if (lUserDN.empty()) return;
        if (TvxColoredTreeViewItem* item = GetNodeFromUserDN(lUserDN)) DeleteAttendeeItem(item);
        UpdateGroups();
        DeleteUserRaiseHand(lUserDN);
    });
}

// Goes by the tree, so the rows come in the order of groups and items; the size of FNodes merely
// sets the capacity to reserve.
std::vector<TFrameAttendeeRow*> TFrameAttendees::TreeRows() const {
    std::vector<TFrameAttendeeRow*> rows;
    rows.reserve(FNodes.size());
    ForEachAttendeeItem([&](TvxColoredTreeViewItem* item) {
        if (auto* row = dynamic_cast<TFrameAttendeeRow*>(item->GetTagObject())) rows.push_back(row);
    });
    return rows;
}

// Entries whose tag object is not of the wanted row type are left out, so the result may be
// shorter than the list and its indexes are not list indexes.
template <class TRow> std::vector<TRow*> TFrameAttendees::Rows(TvxColoredListBox& lList) const {
    std::vector<TRow*> rows;
    for (int i = 0; i < lList.GetCount(); ++i)
        if (auto* row = dynamic_cast<TRow*>(lList.GetListItem(i)->GetTagObject())) rows.push_back(row);
    return rows;
}

TFrameAttendeeRow* TFrameAttendees::GetAttendeeRow(const String& lUserDN) const {
    TvxColoredTreeViewItem* item = GetNodeFromUserDN(lUserDN);
    return item ? dynamic_cast<TFrameAttendeeRow*>(item->GetTagObject()) : nullptr;
}

// Searches the list itself, where the tree lookup uses FNodes. Returns nullptr if the user has no
// raised hand, as does GetWaitingRow for a user who is not waiting.
TFrameAttendeeRow* TFrameAttendees::GetRaiseHandRow(const String& lUserDN) const {
    TListBoxItem* item = FindEntry(*ListBoxRaise, lUserDN);
    return item ? dynamic_cast<TFrameAttendeeRow*>(item->GetTagObject()) : nullptr;
}

TFrameWaitingRoomRow* TFrameAttendees::GetWaitingRow(const String& lUserDN) const {
    TListBoxItem* item = FindEntry(*ListBoxWaitingList, lUserDN);
    return item ? dynamic_cast<TFrameWaitingRoomRow*>(item->GetTagObject()) : nullptr;
}

// ---------------------------------------------------------------- rows, selection and painting

void TFrameAttendees::UpdateControls() {
    // Sets up the shared menus for the current selection, then asks the audio, video and attendee
    // logic for each row's permissions.
    Guarded(this, u"UpdateControls", [&] {
        std::vector<String> dns;
        GetSelectedUserDNs(dns);
        CommonPopupMenus->UpdateControls(dns);
        TAttendeeLogic& a = *AttendeeLogic();
        TAudioLogic& au = *AudioLogic();
        TVideoLogic& v = *VideoLogic();
        std::vector<TFrameAttendeeRow*> rows = TreeRows();
        const std::vector<TFrameAttendeeRow*> raised = Rows<TFrameAttendeeRow>(*ListBoxRaise);
        // A user with a raised hand has two rows, one in the tree and one in the list, and both
        // must show the same permissions.
        rows.insert(rows.end(), raised.begin(), raised.end());
        for (TFrameAttendeeRow* row : rows) {
            const String& dn = row->GetUserDN();
            row->SetMicEnable(au.IsAudioControlEnabled(dn));
            row->SetVideoEnable(v.IsVideoControlEnabled(dn));
            row->SetControlFocusEnable(a.IsChangePrivilegesEnabled(dn));
            // Comes after the enable calls, so the refresh already works with the new permissions.
            row->RefreshUserData();
        }
        if (FButtonRoomSystem) FButtonRoomSystem->SetVisible(a.IsMyUserLevelHost());
    });
}

void TFrameAttendees::HideMicControls() {
    for (TFrameAttendeeRow* row : TreeRows())
        row->SetMicAvailable(false);
    // The entry is looked up by name and the lookup can come back empty, hence the test before it
    // is hidden.
    if (TMenuItem* item = CommonPopupMenus->Item(u"MenuItemAudioSettings")) item->SetVisible(false);
    for (TFrameAttendeeRow* row : Rows<TFrameAttendeeRow>(*ListBoxRaise))
        row->SetMicAvailable(false);
}

void TFrameAttendees::HideVideoControls() {
    for (TFrameAttendeeRow* row : TreeRows())
        row->SetVideoAvailable(false);
    if (TMenuItem* item = CommonPopupMenus->Item(u"MenuItemVideoSettings")) item->SetVisible(false);
    for (TFrameAttendeeRow* row : Rows<TFrameAttendeeRow>(*ListBoxRaise))
        row->SetVideoAvailable(false);
}

// Marks the user's tree item and repaints the user. An unknown user is simply not marked, and an
// empty DN is dropped here because PaintUser would take it to mean everyone.
void TFrameAttendees::IntercallConnected(const String& lUserDN) {
    Guarded(this, u"IntercallConnected", [&] {
        if (lUserDN.empty()) return;
        // This tag sits on a tree item and has nothing to do with cSeen, which is used for entries
        // of the two lists.
        if (TvxColoredTreeViewItem* item = GetNodeFromUserDN(lUserDN)) item->SetTag(1);
        PaintUser(lUserDN);
    });
}

void TFrameAttendees::GetSelectedUserDN(String& lUserDN) {
    // Cleared before anything else, so a caller who reuses the string gets an empty one when
    // nothing is selected.
    lUserDN.clear();
    Guarded(this, u"GetSelectedUserDN", [&] {
        TTabItem* active = TabControlAttendees->GetActiveTab();
        // No active tab is treated like the attendee tab, the same rule as in GetSelectedUserDNs,
        // so both callbacks answer from the same control.
        if (active == TabItemAttendees || !active) {
            if (TTreeViewItem* item = TreeViewAttendee->GetSelected()) lUserDN = item->GetTagString();
        } else if (TListBoxItem* item =
                       (active == TabItemWaitingList ? ListBoxWaitingList : ListBoxRaise)->GetSelected()) {
            lUserDN = item->GetTagString();
        }
    });
}

// Collects copies of the DNs from the active tab alone; a selection left behind on another tab
// does not count. With two entries selected in the waiting list and one in the tree, the waiting
// tab yields the two.
void TFrameAttendees::GetSelectedUserDNs(std::vector<String>& lUserDNs) {
    lUserDNs.clear();
    Guarded(this, u"GetSelectedUserDNs", [&] {
        TTabItem* active = TabControlAttendees->GetActiveTab();
        if (active == TabItemAttendees || !active) {
            ForEachAttendeeItem([&](TvxColoredTreeViewItem* item) {
                if (item->GetIsSelected() && !item->GetTagString().empty()) lUserDNs.push_back(item->GetTagString());
            });
            return;
        }
        TvxColoredListBox& list = active == TabItemWaitingList ? *ListBoxWaitingList : *ListBoxRaise;
        for (int i = 0; i < list.GetCount(); ++i)
            if (TListBoxItem* item = list.GetListItem(i); item->GetIsSelected())
                lUserDNs.push_back(item->GetTagString());
    });
}

// An empty DN stands for everyone: all tree rows are refreshed and RaiseHandPaintUser, given the
// same empty DN, refreshes all raised-hand rows. Otherwise just the named user's rows are updated.
void TFrameAttendees::PaintUser(const String& lUserDN) {
    Guarded(this, u"PaintUser", [&] {
        if (lUserDN.empty()) {
            UpdateCNs();
            TreeViewAttendee->Repaint();
        } else if (TvxColoredTreeViewItem* item = GetNodeFromUserDN(lUserDN)) {
            if (auto* row = dynamic_cast<TFrameAttendeeRow*>(item->GetTagObject())) row->RefreshUserData();
            item->SetHighlighted(AudioLogic()->IsUserAudioAcitve(lUserDN));
            // Live sharing with audio is the share logic's, which this client does not have yet.
            item->SetBackgroundColorType(bctBase);
            item->Repaint();
        }
        RaiseHandPaintUser(lUserDN);
    });
}

void TFrameAttendees::UpdateCNs() {
    Guarded(this, u"UpdateCNs", [&] {
        for (TFrameAttendeeRow* row : TreeRows())
            row->RefreshUserData();
    });
}

// Compares with SameUserDN rather than looking up a key, and takes an empty DN as all rows. The
// list is repainted even if no row matched.
void TFrameAttendees::RaiseHandPaintUser(const String& lUserDN) {
    Guarded(this, u"RaiseHandPaintUser", [&] {
        for (TFrameAttendeeRow* row : Rows<TFrameAttendeeRow>(*ListBoxRaise))
            if (lUserDN.empty() || SameUserDN(row->GetUserDN(), lUserDN)) row->RefreshUserData();
        ListBoxRaise->Repaint();
    });
}

// The new name passed in is not used; the rows are told to refresh themselves instead. Here an
// empty DN means nothing to do, unlike in PaintUser.
void TFrameAttendees::UpdateUserCN(const String& lUserDN, const String&) {
    Guarded(this, u"UpdateUserCN", [&] {
        if (lUserDN.empty()) return;
        if (TFrameAttendeeRow* row = GetAttendeeRow(lUserDN)) row->RefreshUserData();
        RaiseHandPaintUser(lUserDN);
    });
}

// Both parameters are ignored, because UpdateControls brings the rows of all users up to date and
// reads the selection itself.
void TFrameAttendees::UpdateSelectedUserControls(const String&, TAudioConferenceType) {
    Guarded(this, u"UpdateSelectedUserControls", [&] {
        // An open menu would act on the selection it was opened for.
        if (IMenuView* open = ActiveMenuView()) EndMenuLoops(open);
        UpdateControls();
    });
}

// ---------------------------------------------------------------- raised hands

bool TFrameAttendees::SideMenuOnAttendees() const {
    // The callback, if one is set, decides alone. Without it the frame counts as shown when it is
    // visible through its parents and has a width, since a closed side menu leaves it with none.
    if (IsShownInSideMenu) return IsShownInSideMenu();
    return ParentedVisible() && GetWidth() > 0;
}

// A user has at most one entry, so a repeated call changes nothing and sends no event. A new entry
// is complete, including its seen mark, before any event goes out.
void TFrameAttendees::AddRaiseHand(const String& lUserDN, const String&) {
    Guarded(this, u"AddRaiseHand", [&] {
        // Compared without case: the server may spell a DN differently the second time.
        if (FindEntry(*ListBoxRaise, lUserDN)) return;
        auto* item = new TvxColoredListBoxItem(ListBoxRaise);
        auto* row = new TFrameAttendeeRow(this, artRaiseHand);
        row->SetUserDN(lUserDN);
        row->SetShowRaiseHand(true);
        row->OnClickMore = MakeMethod(this, &TFrameAttendees::OnClickRaiseHandMore);
        row->RefreshUserData();
        item->SetTagString(lUserDN);
        item->SetTagObject(row);
        item->SetParent(ListBoxRaise);
        item->SetFrame(row);
        // Depends on two things at the moment of arrival: whether the panel is on screen and
        // whether this tab is the active one. TabControlChange later marks the entries as seen
        // when the tab is opened.
        item->SetTag(ListEntrySeen(SideMenuOnAttendees(), TabControlAttendees->GetActiveTab() == TabItemRaise)
                         ? cSeen
                         : cUnseen);
        // The general change is announced for every new entry; the second event, which names the
        // user, goes out only if the logic allows raised hands to be shown.
        EventDispatcher()->NotifyEvent(this, cEventRaiseHandChanged);
        if (AttendeeLogic()->IsAvailableShowRaiseHand())
            EventDispatcher()->NotifyEvent(this, cEventRaiseHandAdded, lUserDN);
    });
}

void TFrameAttendees::DeleteRaiseHand(const String& lUserDN) {
    Guarded(this, u"DeleteRaiseHand", [&] {
        // Deleting a null pointer does nothing, so a user without a raised hand is no special
        // case. The event is sent either way and carries the DN.
        delete FindEntry(*ListBoxRaise, lUserDN);
        EventDispatcher()->NotifyEvent(this, cEventRaiseHandChanged, lUserDN);
    });
}

// Used when the user leaves altogether. Unlike DeleteRaiseHand it sends no event if there was no
// raised hand, and it hides the tab once the last entry is gone.
void TFrameAttendees::DeleteUserRaiseHand(const String& lUserDN) {
    TListBoxItem* item = FindEntry(*ListBoxRaise, lUserDN);
    if (!item) return;
    delete item;
    EventDispatcher()->NotifyEvent(this, cEventRaiseHandChanged);
    if (ListBoxRaise->GetCount() == 0) HideRaiseHandTab();
}

void TFrameAttendees::DeleteRaiseHandAll() {
    Guarded(this, u"DeleteRaiseHandAll", [&] {
        ListBoxRaise->Clear();
        EventDispatcher()->NotifyEvent(this, cEventRaiseHandChanged);
    });
}

// The tab is for hosts only, however many hands are raised. UpdateTabPosition has to follow a
// change of visibility, so that the strip appears or goes and no hidden tab stays active.
void TFrameAttendees::UpdateRaiseHandTab() {
    TabItemRaise->SetVisible(AttendeeLogic()->IsMyUserLevelHost());
    UpdateTabPosition();
}

void TFrameAttendees::HideRaiseHandTab() {
    TabItemRaise->SetVisible(false);
    UpdateTabPosition();
}

// If three hands were raised and two of them arrived while another tab was open, this gives 2
// until the tab is opened.
int32_t TFrameAttendees::GetUncheckedRaiseHand() const {
    return EntriesWithTag(*ListBoxRaise, cUnseen);
}

int32_t TFrameAttendees::GetUncheckedWaitingRoom() const {
    return EntriesWithTag(*ListBoxWaitingList, cUnseen);
}

// The event is sent even if nothing was unseen, so listeners can ask for the count again without
// further conditions.
void TFrameAttendees::ClearUncheckedRaiseHand() {
    for (int i = 0; i < ListBoxRaise->GetCount(); ++i)
        ListBoxRaise->GetListItem(i)->SetTag(cSeen);
    EventDispatcher()->NotifyEvent(this, cEventRaiseHandChanged);
}

void TFrameAttendees::ClearUncheckedWaitingRoom() {
    for (int i = 0; i < ListBoxWaitingList->GetCount(); ++i)
        ListBoxWaitingList->GetListItem(i)->SetTag(cSeen);
    EventDispatcher()->NotifyEvent(this, cEventWaitingRoomChanged);
}

void TFrameAttendees::UpdateRaiseHandTabText() {
    TabItemRaise->SetText(ListTabText(Tr(u"Raised Hands"), ListBoxRaise->GetCount()));
}

void TFrameAttendees::UpdateWaitingRoomTabText() {
    TabItemWaitingList->SetText(ListTabText(Tr(u"Waiting Room"), ListBoxWaitingList->GetCount()));
}

// ---------------------------------------------------------------- waiting list

void TFrameAttendees::AddWaitingUser(const String& lUserDN) {
    // Safe to repeat for the same user: an existing entry is kept in its place and only its row is
    // refreshed, without either event. The tab is updated in both cases.
    Guarded(this, u"AddWaitingUser", [&] {
        TAttendeeLogic& a = *AttendeeLogic();
        TListBoxItem* item = FindEntry(*ListBoxWaitingList, lUserDN);
        const bool added = !item;
        // The waiting times tick from the first entry on, on the logic's clock of that moment.
        if (!TimerUpdateWaitingRooms) {
            // Made once and kept until the destructor, even if the list runs empty in between; a
            // tick then just walks an empty list.
            TimerUpdateWaitingRooms = std::make_unique<TLogicTimer>();
            TimerUpdateWaitingRooms->OnTimer = MakeMethod(this, &TFrameAttendees::TimerUpdateWaitingRoomsTimer);
        }
        if (added) {
            auto* entry = new TvxColoredListBoxItem(ListBoxWaitingList);
            auto* row = new TFrameWaitingRoomRow(this);
            row->SetUserDN(lUserDN);
            row->OnClickMore = MakeMethod(this, &TFrameAttendees::OnClickWaitingMore);
            entry->SetTagString(lUserDN);
            entry->SetTagObject(row);
            // The list stands in order of arrival, earliest first.
            const TDateTime created = a.GetWaitingUserCreatedAt(lUserDN);
            // Searches backwards from the end for the entry's place, before the new entry is in
            // the list. With times 10:00, 10:05 and 10:10 and a new 10:05, it steps over 10:10 and
            // stops at index 2, so among equal times the newcomer stands last.
            int at = ListBoxWaitingList->GetCount();
            while (at > 0 &&
                   a.GetWaitingUserCreatedAt(ListBoxWaitingList->GetListItem(at - 1)->GetTagString()) > created)
                --at;
            entry->SetParent(ListBoxWaitingList);
            // The entry joins the list first and is then moved to its place, as an index has
            // meaning only within a parent.
            entry->SetIndex(at);
            entry->SetFrame(row);
            entry->SetTag(
                ListEntrySeen(SideMenuOnAttendees(), TabControlAttendees->GetActiveTab() == TabItemWaitingList)
                    ? cSeen
                    : cUnseen);
            EventDispatcher()->NotifyEvent(this, cEventWaitingRoomChanged);
            item = entry;
        }
        if (auto* row = dynamic_cast<TFrameWaitingRoomRow*>(item->GetTagObject())) row->UpdateControls();
        UpdateWaitingRoomTab();
        // Sent last, when the entry is in the list and the tab is up to date, and only for a user
        // who was not there before.
        if (added && a.IsAvailableShowWaitingRoom())
            EventDispatcher()->NotifyEvent(this, cEventWaitingUserAdded, lUserDN);
    });
}

void TFrameAttendees::DeleteWaitingUser(const String& lUserDN) {
    Guarded(this, u"DeleteWaitingUser", [&] {
        // Runs from the end, so deleting an entry does not shift those still to be looked at. It
        // does not stop at the first match, so further entries for the same DN go as well.
        for (int i = ListBoxWaitingList->GetCount() - 1; i >= 0; --i) {
            TListBoxItem* item = ListBoxWaitingList->GetListItem(i);
            if (!SameUserDN(item->GetTagString(), lUserDN)) continue;
            // The selection is dropped before its entry is deleted, so the list is not left
            // pointing at an entry that no longer exists.
            if (ListBoxWaitingList->GetItemIndex() == i) ListBoxWaitingList->SetItemIndex(-1);
            delete item;
        }
        EventDispatcher()->NotifyEvent(this, cEventWaitingRoomChanged);
        // Comes after the loop so that the caption and the visibility follow from the count that
        // remains.
        UpdateWaitingRoomTab();
    });
}

void TFrameAttendees::UpdateWaitingRoomTab() {
    // Visibility is worked out afresh from the conference's use of a waiting list, the user's own
    // level and the number of entries, so this can be called after a change in any of them.
    TabItemWaitingList->SetVisible(WaitingTabVisible(
        ConferenceLogic()->UseWaitingList(), AttendeeLogic()->IsMyUserLevelHost(), ListBoxWaitingList->GetCount()));
    UpdateWaitingRoomTabText();
    UpdateTabPosition();
}

void TFrameAttendees::UpdateTabPosition() {
    // With the attendee tab alone there is nothing to switch between, so the strip is taken away
    // and appears again with the first of the other two tabs.
    const bool strip = TabItemRaise->GetVisible() || TabItemWaitingList->GetVisible();
    TabControlAttendees->SetTabPosition(strip ? TTabPosition::Top : TTabPosition::None);
    TTabItem* active = TabControlAttendees->GetActiveTab();
    // If the active tab has just been hidden, the panel would show nothing the user can leave by a
    // tab, so it falls back to the attendees.
    if (!active || !active->GetVisible()) TabControlAttendees->SetActiveTab(TabItemAttendees);
}

void TFrameAttendees::TabControlChange(TObject*) {
    Guarded(this, u"TabControlChange", [&] {
        // A tab the user opens counts its entries as seen.
        TTabItem* active = TabControlAttendees->GetActiveTab();
        if (active == TabItemRaise) ClearUncheckedRaiseHand();
        if (active == TabItemWaitingList) ClearUncheckedWaitingRoom();
        // The selection is read from the active tab, so switching tabs changes which users the
        // menus and their entries are about.
        UpdateControls();
    });
}

void TFrameAttendees::TimerUpdateWaitingRoomsTimer(TObject*) {
    for (TFrameWaitingRoomRow* row : Rows<TFrameWaitingRoomRow>(*ListBoxWaitingList))
        row->UpdateControls();
}

// Despite the name, the test is for the state wsDeny: true if at least one selected user has it.
// An empty selection gives false, so the waiting-room menu is not opened then.
bool TFrameAttendees::AnyUndecidedWaitingUser() {
    std::vector<String> dns;
    GetSelectedUserDNs(dns);
    return std::any_of(dns.begin(), dns.end(),
                       [](const String& dn) { return AttendeeLogic()->GetWaitingUserState(dn) == wsDeny; });
}

// ---------------------------------------------------------------- handlers

void TFrameAttendees::PopupAtMouse(TPopupMenu& lMenu) {
    const TPointF at = FMouseService ? FMouseService->GetMousePos() : TPointF{0, 0};
    lMenu.Popup(at.X, at.Y);
}

void TFrameAttendees::ButtonSortMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
    Guarded(this, u"ButtonSortMouseUp", [&] { PopupAtMouse(*PopupMenuSort); });
}

void TFrameAttendees::ButtonMoreMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
    Guarded(this, u"OnClickMore", [&] { PopupAtMouse(*PopupMenuWaitingRoomForAll); });
}

void TFrameAttendees::ButtonAllHandDownClick(TObject*) {
    Guarded(this, u"ButtonAllHandDownClick", [&] { AttendeeLogic()->DownAllHands(); });
}

void TFrameAttendees::ButtonAdmitNextClick(TObject*) {
    Guarded(this, u"ButtonAdmitNextClick", [&] { AttendeeLogic()->NextAllowToJoin(); });
}

void TFrameAttendees::MenuItemAllAdmitClick(TObject*) {
    Guarded(this, u"MenuItemAllAdmitClick", [&] {
        // Without a dialog view the question cannot be asked, and then nobody is admitted.
        IViewDialog* dialog = AttendeeLogic()->GetAttendees().GetDialogView();
        if (!dialog) return;
        const int32_t answer = dialog->TaskMessageDlg(itConfirmation, Tr(u"Admit All Attendees"),
                                                      Tr(u"Are you sure you want to admit all?"), {},
                                                      TvxTaskButtons{tbYes, tbNo}, cDialogScreenCenter, nullptr, 2);
        // Anything other than an explicit yes, closing the dialog included, leaves the waiting
        // room as it is.
        if (answer == mrYes) AttendeeLogic()->AllAllowToJoin();
    });
}

void TFrameAttendees::MenuItemAdmitClick(TObject*) {
    Guarded(this, u"MenuItemAdmitClick", [&] {
        // The DNs are copied out before the first call, so the loop is not disturbed if an
        // admitted user's entry leaves the list meanwhile. MenuItemExpelClick works the same way.
        std::vector<String> dns;
        GetSelectedUserDNs(dns);
        for (const String& dn : dns)
            AttendeeLogic()->AllowToJoin(dn);
    });
}

void TFrameAttendees::MenuItemExpelClick(TObject*) {
    Guarded(this, u"MenuItemExpelClick", [&] {
        std::vector<String> dns;
        GetSelectedUserDNs(dns);
        for (const String& dn : dns)
            AttendeeLogic()->ExpelToJoin(dn);
    });
}

void TFrameAttendees::MenuItemSortClick(TObject* Sender) {
    Guarded(this, u"MenuItemSortClick", [&] {
        // Any sender other than the two name entries means sorting by time joined, the same order
        // that Initialize records as the starting one.
        SortGroups(Sender == MenuItemAscending    ? astAlphabeticalAsc
                   : Sender == MenuItemDescending ? astAlphabeticalDesc
                                                  : astJoinedAsc);
    });
}

// Sorts the attendees inside each group; the groups themselves keep their order by rank. The
// choice is also stored in FSortType, which the comparison reads.
void TFrameAttendees::SortGroups(TAttendeeSortType lSortType) {
    FSortType = lSortType;
    TAttendeeLogic& a = *AttendeeLogic();
    // Sorts by the name the row displays. An item without an attendee row counts as an empty name
    // and so comes first in ascending order.
    auto name = [](TTreeViewItem* i) {
        auto* row = dynamic_cast<TFrameAttendeeRow*>(i->GetTagObject());
        return row ? row->LabelUserCN->GetText() : String();
    };
    for (TvxColoredTreeViewItem* group : FGroups) {
        if (!group || group->GetCount() == 0) continue;
        std::vector<TTreeViewItem*> items;
        for (TTreeViewItem* item : group->Items())
            if (!item->IsDestroying()) items.push_back(item);
        // A stable sort, so attendees with equal names or join times keep their present order.
        // Descending swaps the two operands instead of negating the result, since equal names must
        // compare as not less in both directions.
        std::stable_sort(items.begin(), items.end(), [&](TTreeViewItem* x, TTreeViewItem* y) {
            switch (FSortType) {
            case astAlphabeticalAsc:
                return AnsiCompareStr(name(x), name(y)) < 0;
            case astAlphabeticalDesc:
                return AnsiCompareStr(name(y), name(x)) < 0;
            default:
                return a.GetCreatedAt(x->GetTagString()) < a.GetCreatedAt(y->GetTagString());
            }
        });
        // Places items from the front, so a later move cannot disturb an earlier one. Children C,
        // A, B sorted by name become A, C, B after the first step and A, B, C after the second.
        for (size_t i = 0; i < items.size(); ++i)
            items[i]->SetIndex(int(i));
    }
    TreeViewAttendee->Realign();
}

void TFrameAttendees::TreeViewAttendeeChange(TObject*) {
    UpdateControls();
}

// The lists give the pointer's place on the screen.
void TFrameAttendees::TreeViewAttendeeContextPopup(TObject*, float X, float Y, bool& Handled) {
    Guarded(this, u"TreeViewAttendeeContextPopup", [&] {
        // The menu is set up for the whole selection just before it opens, so its entries fit the
        // users it will act on.
        std::vector<String> dns;
        GetSelectedUserDNs(dns);
        CommonPopupMenus->UpdateControls(dns);
        CommonPopupMenus->PopupMenuAttendee->Popup(X, Y);
        Handled = true;
    });
}

void TFrameAttendees::ListBoxRaiseContextPopup(TObject*, float X, float Y, bool& Handled) {
    Guarded(this, u"ListBoxRaiseContextPopup", [&] {
        std::vector<String> dns;
        GetSelectedUserDNs(dns);
        CommonPopupMenus->UpdateControls(dns);
        CommonPopupMenus->PopupMenuAttendee->Popup(X, Y);
        Handled = true;
    });
}

void TFrameAttendees::ListBoxWaitingListContextPopup(TObject*, float X, float Y, bool& Handled) {
    Guarded(this, u"ListBoxRaiseContextPopup", [&] {
        // If no selected user is in the state the menu is for, it stays closed and Handled is left
        // as the caller set it.
        if (!AnyUndecidedWaitingUser()) return;
        PopupMenuWaitingRoomForUser->Popup(X, Y);
        Handled = true;
    });
}

// Sets the menu up for the user of the clicked row, not for the selection as the context menu
// does.
void TFrameAttendees::OnClickMore(TObject*, const String& lUserDN) {
    Guarded(this, u"OnClickMore", [&] {
        CommonPopupMenus->UpdateControl(lUserDN);
        PopupAtMouse(*CommonPopupMenus->PopupMenuAttendee);
    });
}

void TFrameAttendees::OnClickRaiseHandMore(TObject*, const String& lUserDN) {
    Guarded(this, u"OnClickMore", [&] {
        TListBoxItem* item = FindEntry(*ListBoxRaise, lUserDN);
        if (!item) return;
        // The clicked user becomes the sole selection, so menu actions that ask for the selected
        // users reach this one and not an earlier choice. The DN is then taken from the entry, in
        // the spelling it was stored with.
        ListBoxRaise->SetItemSingleSelect(item);
        CommonPopupMenus->UpdateControl(item->GetTagString());
        PopupAtMouse(*CommonPopupMenus->PopupMenuAttendee);
    });
}

void TFrameAttendees::OnClickWaitingMore(TObject*, const String& lUserDN) {
    Guarded(this, u"OnClickMore", [&] {
        // Selecting comes before the test and the menu, because AnyUndecidedWaitingUser and the
        // Admit and Expel handlers all work from the selection and are not told which row was
        // clicked.
        if (TListBoxItem* item = FindEntry(*ListBoxWaitingList, lUserDN)) ListBoxWaitingList->SetItemSingleSelect(item);
        if (!AnyUndecidedWaitingUser()) return;
        PopupAtMouse(*PopupMenuWaitingRoomForUser);
    });
}

void TFrameAttendees::OnShowVideoSelection(TObject*) {
    Guarded(this, u"OnShowVideoSelection", [&] {
        // Held by a unique_ptr so that the form is destroyed on every way out, the early return
        // after a cancelled dialog included.
        std::unique_ptr<TFormRoomSystemSendVideoSelectMember> form(
            TFormRoomSystemSendVideoSelectMember::Create(this, true));
        form->SetCaption(Tr(u"Send Video to Room Systems"));
        form->SetExplanation(Tr(u"Select up to six attendees whose video will be displayed to Room System attendees."));
        form->SetIconRoomSystem();
        // The dialog opens with the users already chosen, so confirming it without changes sends
        // the same list again.
        form->SetSelectedUsers(AttendeeLogic()->GetRoomSystemMixedUsers());
        if (form->ShowModal() != mrOk) return;
        const std::vector<String> chosen = form->GetSelectedUsers();
        // A choice of exactly cMaxRoomSystemVideoUsers still passes. One more and nothing is sent:
        // the earlier choice stays in force and, if there is a dialog view, an error is shown. An
        // empty choice passes too and is sent as an empty list.
        if (chosen.size() <= cMaxRoomSystemVideoUsers) {
            ConferenceLogic()->UpdateRoomSystemMixedUsers(chosen);
        } else if (IViewDialog* dialog = AttendeeLogic()->GetAttendees().GetDialogView()) {
            dialog->TaskMessageDlg(itError, Tr(u"Error"),
                                   Tr(u"Attendees limit reached. You can select up to a maximum number of attendees "
                                      u"whose video will be displayed to Room System viewers. Please try again "
                                      u"selecting fewer attendees."),
                                   {Tr(u"OK")}, TvxTaskButtons(), cDialogScreenCenter, nullptr, 2);
        }
    });
}
