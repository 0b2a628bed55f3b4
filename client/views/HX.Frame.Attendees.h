// The attendee side panel of the conference window: every attendee in a tree grouped by role, the raised
// hands (for hosts) and the waiting room (for hosts of a meeting with a waiting list), each on a tab whose
// text is the count. The attendee logic and its presenter drive it through IViewAttendees; the panel calls
// the logic for what the user does in it. Rows carry only their DN. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "client/logic/HX.View.Attendees.h"
#include "client/model/HX.AttendeePanel.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxColoredListBox.h"
#include "controls/FMX.vxColoredTreeView.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMenus.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "controls/FMX.vxTabControl.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Platform.Services.h"

class TCommonPopupMenus;
class TFrameAttendeeRow;
class TFrameWaitingRoomRow;
class TLogicTimer;

enum TAttendeeSortType : uint8_t { astAlphabeticalAsc, astAlphabeticalDesc, astJoinedAsc, astJoinedDesc };

class TFrameAttendees : public TFrame, public IViewAttendees, public IvxGetText {
  public:
    explicit TFrameAttendees(TComponent* AOwner);
    ~TFrameAttendees() override;
    TFrameAttendees(const TFrameAttendees&) = delete;
    TFrameAttendees& operator=(const TFrameAttendees&) = delete;

    void Initialize();
    void InitializeTabs();
    void HideAttendees(bool lIsHide);
    bool GetAttendeesHidden() const;
    int32_t GetUncheckedRaiseHand() const;
    int32_t GetUncheckedWaitingRoom() const;
    void ClearUncheckedRaiseHand();
    void ClearUncheckedWaitingRoom();
    void UpdateRaiseHandTabText();
    void UpdateWaitingRoomTabText();
    TAttendeeSortType GetSortType() const { return FSortType; }

    // IViewAttendees
    void UpdateControls() override;
    void HideMicControls() override;
    void HideVoIPControls() override {}
    void HidePhoneControls() override {}
    void IntercallConnected(const String& lUserDN) override;
    void HideVideoControls() override;
    void UpdateUserGroups() override;
    void DeleteUser(const String& lUserDN) override;
    void GetSelectedUserDN(String& lUserDN) override;
    void GetSelectedUserDNs(std::vector<String>& lUserDNs) override;
    void PaintUser(const String& lUserDN) override;
    void UpdateUserCN(const String& lUserDN, const String& lName) override;
    TUserLevel UpdateUserLevel(const String& lUserDN) override;
    void UpdateSelectedUserControls(const String& lUserDN, TAudioConferenceType lAudioConferenceType) override;
    void AddRaiseHand(const String& lUserDN, const String& lName) override;
    void DeleteRaiseHand(const String& lUserDN) override;
    void DeleteRaiseHandAll() override;
    void UpdateRaiseHandTab() override;
    void HideRaiseHandTab() override;
    void AddWaitingUser(const String& lUserDN) override;
    void DeleteWaitingUser(const String& lUserDN) override;

    void OnChangeLanguage(TObject* Sender) override;

    // ---- what the tests and the window read
    // The group's item, or null while the group is empty.
    TvxColoredTreeViewItem* GetGroupItem(TAttendeeGroup lGroup) const { return FGroups[lGroup]; }
    // The attendee's tree row, raise-hand row or waiting row, or null.
    TFrameAttendeeRow* GetAttendeeRow(const String& lUserDN) const;
    TFrameAttendeeRow* GetRaiseHandRow(const String& lUserDN) const;
    TFrameWaitingRoomRow* GetWaitingRow(const String& lUserDN) const;
    TvxMultiImageButton* GetButtonRoomSystem() const { return FButtonRoomSystem; }
    // Whether the panel shows in the open side menu; the window may tell it otherwise (by default: the panel
    // is shown and has room).
    std::function<bool()> IsShownInSideMenu;

    TvxTabControl* TabControlAttendees = nullptr;
    TvxTabItem* TabItemAttendees = nullptr;
    TvxTabItem* TabItemRaise = nullptr;
    TvxTabItem* TabItemWaitingList = nullptr;
    TvxPanel* PanelSort = nullptr;
    TvxRectangle* RectangleSort = nullptr;
    TvxMultiImageButton* ButtonSort = nullptr;
    TvxColoredTreeView* TreeViewAttendee = nullptr;
    TCommonPopupMenus* CommonPopupMenus = nullptr;
    TvxPanel* PanelDown = nullptr;
    TvxButton* ButtonAllHandDown = nullptr;
    TvxRectangle* RectangleRaise = nullptr;
    TvxColoredListBox* ListBoxRaise = nullptr;
    TvxPanel* PanelWaitingRoomHeader = nullptr;
    TvxButton* ButtonAdmitNext = nullptr;
    TvxMultiImageButton* ButtonMore = nullptr;
    TvxColoredListBox* ListBoxWaitingList = nullptr;
    TvxRectangle* RectangleNoAttendees = nullptr;
    TvxLabel* LabelNoAttendeesTitle = nullptr;
    TvxLabel* LabelNoAttendeesMessage = nullptr;
    TImage* ImageNoAttendees = nullptr;
    TLine* LineBorder = nullptr;
    TvxPopupMenu* PopupMenuSort = nullptr;
    TMenuItem* MenuItemAscending = nullptr;
    TMenuItem* MenuItemDescending = nullptr;
    TMenuItem* MenuItemEntrance = nullptr;
    TvxPopupMenu* PopupMenuWaitingRoomForAll = nullptr;
    TMenuItem* MenuItemNextAdmit = nullptr;
    TMenuItem* MenuItemAllAdmit = nullptr;
    TvxPopupMenu* PopupMenuWaitingRoomForUser = nullptr;
    TMenuItem* MenuItemAdmit = nullptr;
    TMenuItem* MenuItemExpel = nullptr;

  protected:
    void Resize() override;

  private:
    void BuildControls();
    void BuildAttendeeTab();
    void BuildRaiseTab();
    void BuildWaitingTab();
    void BuildMenus();
    TvxColoredTreeViewItem* NeedParentNode(TAttendeeGroup lGroup);
    void CreateRoomSystemButton(TvxColoredTreeViewItem* lGroup);
    TvxColoredTreeViewItem* GetNodeFromUserDN(const String& lUserDN) const;
    TvxColoredTreeViewItem* NewAttendeeItem(const String& lUserDN);
    void UpdateGroups();
    void UpdateAttendeesCount();
    void UpdateCNs();
    void RaiseHandPaintUser(const String& lUserDN);
    void DeleteUserRaiseHand(const String& lUserDN);
    void UpdateWaitingRoomTab();
    void UpdateTabPosition();
    bool SideMenuOnAttendees() const;
    void SortGroups(TAttendeeSortType lSortType);
    void PopupAtMouse(TPopupMenu& lMenu);
    bool AnyUndecidedWaitingUser();
    template <class TRow> std::vector<TRow*> Rows(TvxColoredListBox& lList) const;
    std::vector<TFrameAttendeeRow*> TreeRows() const;
    // The attendees' tree items group by group, each group in its order.
    template <class F> void ForEachAttendeeItem(F&& lBody) const;
    void DeleteAttendeeItem(TvxColoredTreeViewItem* lItem);

    // Handlers
    void ButtonSortMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void ButtonMoreMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void ButtonAllHandDownClick(TObject* Sender);
    void ButtonAdmitNextClick(TObject* Sender);
    void MenuItemAllAdmitClick(TObject* Sender);
    void MenuItemAdmitClick(TObject* Sender);
    void MenuItemExpelClick(TObject* Sender);
    void MenuItemSortClick(TObject* Sender);
    void TreeViewAttendeeChange(TObject* Sender);
    void TreeViewAttendeeContextPopup(TObject* Sender, float X, float Y, bool& Handled);
    void ListBoxRaiseContextPopup(TObject* Sender, float X, float Y, bool& Handled);
    void ListBoxWaitingListContextPopup(TObject* Sender, float X, float Y, bool& Handled);
    void TabControlChange(TObject* Sender);
    void TimerUpdateWaitingRoomsTimer(TObject* Sender);
    void OnClickMore(TObject* Sender, const String& lUserDN);
    void OnClickRaiseHandMore(TObject* Sender, const String& lUserDN);
    void OnClickWaitingMore(TObject* Sender, const String& lUserDN);
    void OnShowVideoSelection(TObject* Sender);

    std::array<TvxColoredTreeViewItem*, cAttendeeGroupCount> FGroups{};
    // Every attendee's tree item by DN: with hundreds of attendees a walk over the groups for each arrival
    // or repaint costs more than the row itself.
    std::map<String, TvxColoredTreeViewItem*, TUserDNLess> FNodes;
    TvxMultiImageButton* FButtonRoomSystem = nullptr;
    TAttendeeSortType FSortType = astJoinedAsc;
    std::shared_ptr<IFMXMouseService> FMouseService;
    std::unique_ptr<TLogicTimer> TimerUpdateWaitingRooms;
    bool FRegistered = false;
};

// The platform's mouse service, or null where the platform has none.
std::shared_ptr<IFMXMouseService> GetMouseService();
