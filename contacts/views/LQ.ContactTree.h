// What the contacts page shows and offers, without a control: the contact tree built from the contact
// model (which groups and contacts get a node), the favourite items of a selection and the footer buttons.
#pragma once

#include <memory>
#include <vector>

#include "contacts/logic/LQ.NodeData.h"

struct TContactTreeOptions {
    bool HideOfflineContacts = false;
    bool ShowInvisibleGroupMembers = true;
    String Filter; // the search box's text; its placeholder filters nothing
};

// The user's groups with the members that get a node, then "My Contacts" (subscribed accounts, and the
// user while subscribed or offline). The filter marks the model's records visible first. A top-level node
// left without children is not listed.
std::vector<std::unique_ptr<TLQContactGroup>> BuildContactTree(TOIDs& lOIDs, const TContactTreeOptions& lOptions);

// Whether one member gets a node; lGroup null: under "My Contacts".
bool ContactGetsNode(TOIDs& lOIDs, const TGroupOID* lGroup, const TMemberOID& lMember,
                     const TContactTreeOptions& lOptions);

// The selection as the favourite items read it: every non-group entry counts; the last one seen is "the
// contact".
struct TSelectionAnalysis {
    bool Group = false, Self = false, Favorite = false, NonFavorite = false;
    int32_t Count = 0;
    TSharedContact* Contact = nullptr;
};
TSelectionAnalysis AnalyzeSelection(const std::vector<TSharedBaseContact*>& lSelected);

struct TMenuItemState {
    bool Visible = false, Enabled = true;
};
struct TFavoriteItems {
    TMenuItemState Add, Remove;
    bool Priority = false; // only the contacts page's own menu shows it
};
// lAdd, lRemove: the items as they stand (a single selected user keeps their visibility, disabled).
TFavoriteItems AnalyzeFavoritesMenu(const TSelectionAnalysis& lSelection, TMenuItemState lAdd, TMenuItemState lRemove);

struct TFooterButtons {
    bool Invite = false, Chat = false, Message = false;
};
TFooterButtons FooterButtonsFor(bool lSelected, bool lAvailable, bool lAllowTextChats, bool lAllowPopups);

// The contacts page's own menu before it opens from the contact tree.
struct TContactMenuInput {
    bool Selected = false, Available = false, RemovableFromMyContacts = false;
    bool AllowPopups = true, AllowTextChats = true, AllowFileTransfer = true, AllowConferenceInvites = true;
};
struct TContactMenuItems {
    bool SendMessage = false, StartChat = false, SendFile = false, Invite = false, Priority = false,
         RemoveFromMyContacts = false;
};
TContactMenuItems ContactMenuFor(const TContactMenuInput& lInput);
// The priority radio item of a stored alert level: 0 "None", 1 "High", 2 "Medium", 3 "Low", 4 "Custom".
inline int32_t PriorityItemOfAlertLevel(int32_t lLevel) {
    return lLevel >= 0 && lLevel <= 4 ? lLevel : 0;
}

// The header of a contact's presence notice: the name cut to 20 characters and "...", "is" for a pending
// state, "went" otherwise, and the state's text in lower case.
String PresenceNoticeHeader(const String& lCN, TPresenceState lState, const String& lStateText);
