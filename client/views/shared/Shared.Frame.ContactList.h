// The shared contact list: the user's contacts of the service in two trees, "All Contacts" (contacts under
// their groups) and "Favorites" (flat), with a filter box, the offline switch and the picture and regular
// views. It works on the abstract shared contacts; the contacts, groups and lists stay the host's. Main
// thread only.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "client/logic/pipes/Shared.ContactList.h"
#include "client/views/shared/Shared.Frame.ContactListItem.h"
#include "common/vxGetText.h"
#include "common/vxNotificationCenter.h"
#include "controls/FMX.vxColoredTreeView.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxImageCheckbox.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Memo.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.Popup.h"

using TContactContainCheckEvent = TDelegate<bool(TObject* Sender, const TGUID& lID)>;
using TChangeHideOfflineContactEvent = TDelegate<void(TObject* Sender, bool lIsHide)>;
using TChangeExpandStateEvent = TDelegate<void(TObject* Sender, const TGUID& lID, bool lIsExpand)>;
using TChangeFavoriteEvent = TDelegate<void(TObject* Sender, const TGUID& lID, bool lIsAdded)>;
using TSearchContactsEvent = TDelegate<void(TObject* Sender, const String& lText)>;
using TChangeDisplayTypeEvent = TDelegate<void(TObject* Sender, bool lIsRegularView)>;
using TCheckContextMenuOpenedEvent = TDelegate<bool(TObject* Sender)>;
using TListChangeEvent = TDelegate<void(TObject* Sender, TvxColoredTreeView* lNewList)>;

class TFrameSharedContactList : public TFrame, public IvxGetText {
  public:
    explicit TFrameSharedContactList(TComponent* AOwner);
    ~TFrameSharedContactList() override;
    TFrameSharedContactList(const TFrameSharedContactList&) = delete;
    TFrameSharedContactList& operator=(const TFrameSharedContactList&) = delete;

    TvxLockableObjectList<TSharedContact>* GetFavoriteList() const { return FFavoriteList; }
    void SetFavoriteList(TvxLockableObjectList<TSharedContact>* lList);
    std::vector<TSharedContactGroup*>* GetContactLists() const { return FContactLists; }
    void SetContactLists(std::vector<TSharedContactGroup*>* lLists);
    bool GetEditSearchEmpty() const { return FEditSearchEmpty; }
    bool GetHideOfflineContactAvailable() const { return CheckBoxHideOfflineContacts->GetVisible(); }
    void SetHideOfflineContactAvailable(bool v) { CheckBoxHideOfflineContacts->SetVisible(v); }
    bool GetHideOfflineContacts() const { return FHideOfflineContacts; }
    // The mode and the switch together, without refilling.
    void SetHideOfflineContacts(bool v);
    bool GetHideEmptyGroups() const { return FHideEmptyGroups; }
    void SetHideEmptyGroups(bool v) { FHideEmptyGroups = v; }
    bool GetIsFavoriteEditable() const { return FFavoriteEditable; }
    void SetIsFavoriteEditable(bool v) { FFavoriteEditable = v; }
    bool GetIsListCheckable() const { return FListCheckable; }
    void SetIsListCheckable(bool v) { FListCheckable = v; }

    TContactListDisplayType GetDisplayType() const { return FDisplayType; }
    void SetDisplaytype(TContactListDisplayType lDisplayType);
    void RemoveFavorites(TSharedContact* lContact);
    void UpdateFavorites();
    void FilterContacts(const String& lText);
    void SearchContactList(const String& lText, bool lIsFavorite);
    // The contacts of the selected items, favourites first; a contact selected twice is listed twice.
    std::vector<TSharedBaseContact*>& GetSelectedContacts(bool lExcludeMyOid, bool lExcludeOfflineOids,
                                                          bool lExcludeOidsInGroup);
    bool IsGroupSelected() const;
    void FillPresenceTree();
    void RepaintFavorites();
    void SortList(TvxColoredTreeView& lTreeView);
    void UpdateContact(const TGUID& lID);
    void SaveFavoriteSelections();
    void OnAddContactToFavorite(TSharedContact* lData);
    void OnDeleteContactFromFavorite(TSharedContact* lData);
    void ShowContactList();
    void ShowFavoriteList();
    void OnClickTreeViewItem(TObject* Sender);
    void ChangeHideOfflineContacts(bool lPressed);
    void ResetScale();
    // The pointer over the rows: the information pop-up of a contact whose texts the row cuts short.
    void OnItemMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);
    void OnItemMouseEnter(TObject* Sender);
    void OnItemMouseLeave(TObject* Sender);
    void OnGroupItemMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);
    void TreeViewMouseLeave(TObject* Sender);
    TvxColoredTreeViewItem* GetCurrentTreeViewItem() const { return FCurrentTreeViewItem; }

    // The text of the filter box (empty while it shows its hint).
    String GetSearchText() const;
    // Runs the filter box's change handler as the user's typing does.
    void EditSearchListChange(TObject* Sender);
    void EditSearchListEnter(TObject* Sender);
    void EditSearchListExit(TObject* Sender);
    void TreeViewContactMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void TreeViewFavoriteMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);

    void OnChangeLanguage(TObject*) override {}

    TContactContainCheckEvent OnContactContainCheck;
    TChangeHideOfflineContactEvent OnChangeHideOfflineContact;
    TNotifyEvent OnRefreshTree;
    TChangeExpandStateEvent OnChangeExpandState;
    TChangeFavoriteEvent OnChangeFavorite;
    TNotifyEvent OnShowFavorite;
    TSearchContactsEvent DoSearchContacts;
    TNotifyEvent OnChangeTreeViewSelection;
    TChangeDisplayTypeEvent OnChangeContactListDisplayType;
    TCheckContextMenuOpenedEvent OnCheckContextMenuOpened;
    TListChangeEvent OnListChange;

    TRectangle* PanelHeader = nullptr;
    TvxEdit* EditSearchList = nullptr;
    TImage* ImageSearch = nullptr;
    TvxLabel* LabelFilterList = nullptr;
    TvxLayout* LayoutListOption = nullptr;
    TvxButton* ButtonContactList = nullptr;
    TvxButton* ButtonFavoriteList = nullptr;
    TRectangle* RectangleTabs = nullptr;
    TvxImageCheckbox* CheckboxImageList = nullptr;
    TvxImageCheckbox* CheckboxSimpleList = nullptr;
    TvxCheckBox* CheckBoxHideOfflineContacts = nullptr;
    TLine* LineBorder = nullptr;
    TvxColoredTreeView* TreeViewContact = nullptr;
    TvxColoredTreeView* TreeViewFavorite = nullptr;
    TPopup* PopupHint = nullptr;
    TMemo* MemoMessage = nullptr;

  private:
    using TCells = std::vector<std::pair<TvxColoredTreeViewItem*, TvxColoredTreeViewItem*>>;
    TvxColoredTreeViewItem* MakeGroupNode(TSharedContactGroup* lGroup);
    TvxColoredTreeViewItem* MakeContactNode(TSharedContact* lContact, TvxColoredTreeViewItem* lGroupNode);
    TvxColoredTreeViewItem* MakeFavoriteNode(TSharedContact* lContact);
    void ApplyFavoriteToContactLists();
    void ClearCells(TCells& lCells);
    void BindPointer(TvxColoredTreeViewItem& lNode);
    // Places the nodes of a tree's cells: the groups (not in a flat tree), and the contacts lKeep keeps,
    // under their groups or (flat) at the top; groups left empty go when lDropEmptyGroups. Sorted.
    void ArrangeCells(TvxColoredTreeView& lTree, TCells& lCells, bool lFlat,
                      const std::function<bool(TSharedContact&)>& lKeep, bool lDropEmptyGroups);
    void RefreshSelection(TvxColoredTreeView& lTree);
    void ButtonContactListClick(TObject* Sender);
    void ButtonFavoriteListClick(TObject* Sender);
    void CheckboxImageListChange(TObject* Sender);
    void CheckboxSimpleListChange(TObject* Sender);
    void CheckBoxHideOfflineContactsChange(TObject* Sender);
    void ShowDisplayType(TContactListDisplayType lType);
    void ApplyDisplayHitTest(const TValue& lParam);
    void ForEachRow(const std::function<void(TFrameSharedContactListItem&)>& lDo);
    void SetTextToEditSearch();
    void ShowUserInformation();
    void CloseUserInformation();

    TvxLockableObjectList<TSharedContact>* FFavoriteList = nullptr; // the host's
    std::vector<TSharedContactGroup*>* FContactLists = nullptr;     // the host's
    std::vector<TSharedBaseContact*> FSelectedContacts;
    TCells FFavoriteCells; // favourite node → nil
    TCells FContactCells;  // group node → nil, contact node → its group node
    std::vector<TGUID> FOldSelectedFavoriteIDs;
    bool FHideOfflineContacts = true;
    bool FEditSearchEmpty = true;
    TContactListDisplayType FDisplayType = ctImage;
    bool FFavoriteEditable = false;
    bool FListCheckable = true;
    TvxColoredTreeViewItem* FCurrentTreeViewItem = nullptr;
    uint32_t FTickCount = 0;
    bool FHideEmptyGroups = false;
    bool FChangingDisplayType = false;
    bool FSettingOfflineSwitch = false;
};
