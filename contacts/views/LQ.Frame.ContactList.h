// The contact-list program's contact tree: the shared contact list filled from the contact model (the
// user's groups and "My Contacts") and its favourites, with this program's click, filter and offline
// rules. The contact logic's view of the selection.
#pragma once

#include "common/vxGetText.h"

#include <functional>
#include <memory>
#include <vector>

#include "client/views/shared/Shared.Frame.ContactList.h"
#include "contacts/logic/LQ.Logic.Contact.h"
#include "contacts/logic/LQ.NodeData.h"

class TFrameContactList : public TFrame, public IViewContactList, public IvxGetText {
  public:
    explicit TFrameContactList(TComponent* AOwner);
    ~TFrameContactList() override;
    // "My Contacts" again in the language now in use.
    void OnChangeLanguage(TObject* Sender) override;
    TFrameContactList(const TFrameContactList&) = delete;
    TFrameContactList& operator=(const TFrameContactList&) = delete;

    // ---- IViewContactList
    bool GetSelectedOids(std::vector<TGUID>& lOids) override;

    bool IsSelectedContacts();
    bool HasAvailableContacts();
    // Rebuilds the contact tree from the model with the current filter and offline setting.
    void RefreshTree();
    void RefreshFavorites();
    void ClearTreeViewContact();
    void ClearTreeViewFavorite();
    bool SelectNodeWithOid(const TGUID& lOid);
    bool UpdateNodes(const TGUID& lOid);
    void SetContactListDisplayType(bool lIsRegularView);
    void SetContactListModeVisible(bool lVisible);
    void SetTextToEditSearch(const String& lText) override;
    // The double click's action by the default message type.
    void ActionDblClickContactsExecute();
    // The contact nodes of the tree in order, for the window tests: group, then its members' names.
    std::vector<std::pair<String, std::vector<String>>> GetTreeNames() const;
    const std::vector<std::unique_ptr<TLQContactGroup>>& GetGroups() const { return FGroups; }

    TFrameSharedContactList* FrameSharedContactList = nullptr;
    // The contacts page: the selection or the offline switch changed.
    std::function<void()> FOnSelectionChange;

  private:
    void OnChangeHideOfflineContacts(TObject* Sender, bool lIsHide);
    bool OnContactContainCheck(TObject* Sender, const TGUID& lID);
    void OnRefreshTree(TObject* Sender);
    void OnChangeExpandState(TObject* Sender, const TGUID& lID, bool lExpanded);
    void OnChangeFavorite(TObject* Sender, const TGUID& lID, bool lAdd);
    void OnShowFavorite(TObject* Sender);
    void DoSearchContacts(TObject* Sender, const String& lText);
    void TreeViewContactMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void OnClickTreeViewItem(TTreeViewItem* lItem, TShiftState Shift);
    void TreeListOidsDblClick(TObject* Sender);
    void ChangeContactListDisplayType(TObject* Sender, bool lIsRegularView);
    void MarkShownRecords();

    std::vector<std::unique_ptr<TLQContactGroup>> FGroups;
    std::vector<TSharedContactGroup*> FGroupPointers;
    std::unique_ptr<TvxLockableObjectList<TSharedContact>> FFavoriteList;
    String FFilter;
};
