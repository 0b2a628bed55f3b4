// The main window's menu rules without a control: from the connection, the account's permissions and
// what the pages report, which items of the main menu show, are enabled and are ticked.
#pragma once

#include <cstdint>

#include "contacts/protocol/LQ.Types.h"

struct TMainMenuInput {
    bool Connected = false;
    bool AllowContacts = true, AllowTextChats = true, AllowPopups = true, AllowHistory = true,
         AllowConferenceInvites = true;
    bool OidListModeReadOnly = false, HideOfflineContactsReadOnly = false;
    // The contacts page.
    bool ContactsSelected = false, ContactsAvailable = false;
    // The chats page.
    int32_t ChatSelections = 0;
    // The messages page: shown, its template list, its current grid.
    bool MessagesPageShown = false;
    int32_t TemplateCount = 0;
    bool HasMessageGrid = false, ReceivedGrid = false;
    int32_t GridRowCount = 0; // the header row counts
    int32_t GridSelectedRows = 0;
    bool SelectionHasRead = false, SelectionHasUnread = false;
    int32_t MessageSelections = 0;
    bool CurrentAutoDelete = true;
};

struct TMenuRule {
    bool Visible = false, Enabled = true, Checked = false;
};

struct TMainMenuState {
    TMenuRule MyAccount;
    // Contacts
    TMenuRule Contacts, PictureView, RegularView, SeparatorHideOffline, HideOffline, SeparatorConnect, Invite,
        StartChat, SendMessage, SeparatorContacts;
    // Meetings
    TMenuRule Meetings, OnlineContacts;
    // Chat
    TMenuRule Chat, NewChat, SeparatorChat, OpenChat, DeleteChat;
    // Message
    TMenuRule Message, NewMessage, NewMessageFromTemplate, SeparatorMessageTemplate, SeparatorMessage, OpenMessage,
        MarkAsUnread, MarkAsRead, DeleteMessage, AutoDelete;
};

// The favourite items and their separator come from the contacts page; everything else from here.
TMainMenuState MainMenuStateFor(const TMainMenuInput& lInput);

// The own-state items, in the order of both menus: Online, Busy, Away, Appear offline.
inline constexpr int cStateItemCount = 4;

struct TStateMenuState {
    // Enabled exactly while connected, in the tray menu (with its "Setting") and in the main menu.
    TMenuRule States[cStateItemCount], Setting;
    // The item of the own state, or -1 for a state no item stands for (its tick stays as it is).
    int Ticked = -1;
};

TStateMenuState StateMenuStateFor(bool lConnected, TPresenceState lState);
