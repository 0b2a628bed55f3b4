/*
 * Works out which main menu and state menu entries are visible, enabled or ticked, purely from the
 * values passed in. MainMenuStateFor hands one result through four rule groups, each writing its
 * own entries, while StateMenuStateFor builds the state menu separately. Within a group the order
 * matters, because later lines read or override what earlier ones set.
 */
#include "contacts/views/LQ.MainMenuRules.h"

namespace {

// An account that may chat or send messages but keeps no contact list.
bool Restricted(const TMainMenuInput& i) {
    // Having neither chats nor messages does not count: with all three permissions off the result
    // is false.
    return !i.AllowContacts && (i.AllowTextChats || i.AllowPopups);
}

void ContactRules(const TMainMenuInput& i, TMainMenuState& s) {
    // In this group only the Contacts entry itself tests the connection; the entries below depend
    // on permissions and selection alone.
    const bool on = i.Connected;
    s.Contacts.Visible = on && i.AllowContacts;
    s.Invite.Visible = i.AllowConferenceInvites && i.ContactsSelected && i.ContactsAvailable;
    s.SendMessage.Visible = i.AllowPopups && i.ContactsSelected;
    s.StartChat.Visible = i.AllowTextChats && i.ContactsSelected && i.ContactsAvailable;
    // Must follow the three entries it reads, as the separator shows when at least one of them
    // does.
    s.SeparatorContacts.Visible = s.Invite.Visible || s.SendMessage.Visible || s.StartChat.Visible;
    s.PictureView.Visible = s.RegularView.Visible = i.AllowContacts && !i.OidListModeReadOnly;
    s.HideOffline.Visible = i.AllowContacts && !i.HideOfflineContactsReadOnly;
    s.SeparatorConnect.Visible = s.HideOffline.Visible;
    s.SeparatorHideOffline.Visible = s.PictureView.Visible || s.RegularView.Visible;
}

void MeetingRules(const TMainMenuInput& i, TMainMenuState& s) {
    s.Meetings.Visible = i.Connected;
    s.OnlineContacts.Visible = !Restricted(i);
}

void ChatRules(const TMainMenuInput& i, TMainMenuState& s) {
    const bool selected = i.ChatSelections > 0;
    s.NewChat.Visible = i.AllowTextChats;
    s.DeleteChat.Visible = s.OpenChat.Visible = s.SeparatorChat.Visible = selected;
    s.Chat.Visible = i.Connected && (s.NewChat.Visible || selected);
    s.NewChat.Enabled = true;
    // Overrides the general rules above. With a chat selected the menu stays and New Chat is
    // greyed; with none selected the whole Chat menu goes, even though New Chat alone had made it
    // visible.
    if (Restricted(i)) {
        if (selected)
            s.NewChat.Enabled = false;
        else
            s.Chat.Visible = false;
    }
}

void MessageRules(const TMainMenuInput& i, TMainMenuState& s) {
    const bool history = i.AllowHistory && i.MessagesPageShown;
    s.Message.Visible = i.Connected && (i.AllowHistory || i.AllowPopups);
    s.OpenMessage.Visible = history && i.HasMessageGrid && i.GridSelectedRows == 1;
    s.DeleteMessage.Visible = history && i.HasMessageGrid && i.GridSelectedRows >= 1;
    s.NewMessage.Visible = s.SeparatorMessageTemplate.Visible = i.AllowPopups;
    s.NewMessageFromTemplate.Visible = i.AllowPopups && i.TemplateCount > 0;
    // Has to come after the permission checks, which would otherwise show these entries again
    // wherever AllowPopups is set.
    if (Restricted(i))
        s.NewMessage.Visible = s.SeparatorMessageTemplate.Visible = s.NewMessageFromTemplate.Visible = false;
    s.AutoDelete.Checked = true;
    // Without a grid the read marks and the remaining separator keep their initial values.
    if (!i.HasMessageGrid) return;
    // Takes back what was set above: with GridRowCount 1 and one selected row, Open and Delete
    // were just shown and are hidden again.
    if (i.GridRowCount <= 1) {
        s.MarkAsUnread.Visible = s.MarkAsRead.Visible = s.AutoDelete.Visible = s.DeleteMessage.Visible =
            s.SeparatorMessage.Visible = s.OpenMessage.Visible = false;
        return;
    }
    s.MarkAsUnread.Visible = s.MarkAsRead.Visible = false;
    if (i.ReceivedGrid && history) {
        // A mixed selection shows both entries, since each needs just one message of the opposite
        // kind.
        s.MarkAsUnread.Visible = i.SelectionHasRead;
        s.MarkAsRead.Visible = i.SelectionHasUnread;
    }
    s.AutoDelete.Visible = history;
    if (s.AutoDelete.Visible) {
        // With two or more messages selected the entry is greyed and keeps the tick set earlier;
        // the current message's own value counts only up to one.
        s.AutoDelete.Enabled = i.MessageSelections <= 1;
        if (s.AutoDelete.Enabled) s.AutoDelete.Checked = i.CurrentAutoDelete;
    }
    s.SeparatorMessage.Visible = history;
}

} // namespace

TMainMenuState MainMenuStateFor(const TMainMenuInput& lInput) {
    TMainMenuState s;
    s.MyAccount.Visible = lInput.Connected;
    ContactRules(lInput, s);
    MeetingRules(lInput, s);
    ChatRules(lInput, s);
    MessageRules(lInput, s);
    return s;
}

TStateMenuState StateMenuStateFor(bool lConnected, TPresenceState lState) {
    TStateMenuState s;
    for (TMenuRule& item : s.States) {
        item.Visible = true;
        item.Enabled = lConnected;
    }
    s.Setting.Visible = true;
    s.Setting.Enabled = lConnected;
    // Ticked is a position in States. Invisible and offline share position 3, and the tick is set
    // even when the entries are disabled for lack of a connection.
    switch (lState) {
    case csOnline:
        s.Ticked = 0;
        break;
    case csBusy:
        s.Ticked = 1;
        break;
    case csAway:
        s.Ticked = 2;
        break;
    case csInvisible:
    case csOffline:
        s.Ticked = 3;
        break;
    default:
        break;
    }
    // Guards the array index: a negative Ticked, where no case has set it, ticks nothing.
    if (s.Ticked >= 0) s.States[s.Ticked].Checked = true;
    return s;
}
