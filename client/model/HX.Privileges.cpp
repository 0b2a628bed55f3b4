/*
 * Turns an attendee's privileges into checked and enabled states, and adjusts those states when a
 * box changes. The position in the table is also the index into both state arrays, so the rows
 * must stay in the order of TPrivilegeBoxIndex. The two change functions read the new check from
 * the states, so it has to be stored there before they are called.
 */
#include "client/model/HX.Privileges.h"

const std::array<TPrivilegeBox, cPrivilegeBoxCount> cPrivilegeBoxes = {{
    {u"CheckBoxRecord", u"Record", u"Meeting", prRecord, 0},
    {u"CheckBoxControlLayout", u"Control Layout", u"Layout", prControlLayout, 0},
    {u"CheckBoxViewAttendeeList", u"View Attendee List", nullptr, prViewParticipantList, 0},
    {u"CheckBoxViewAttendeePhoneNumbers", u"View Attendee Phone Numbers", nullptr, prViewParticipantPhoneNumbers, 0},
    {u"CheckBoxChat", u"Chat", u"Sharing", prChat, 0},
    {u"CheckBoxRemoteFileAccess", u"Remote File Access", nullptr, prFileTransfer, 0},
    {u"CheckBoxRemoteControl", u"Remote Control", nullptr, prRemotePC, 0},
    {u"CheckBoxSave", u"Save", u"Share Tools", prSave, 0},
    {u"CheckBoxPrint", u"Print", nullptr, prPrint, 0},
    {u"CheckBoxAnnotate", u"Annotate", nullptr, prAnnotate, 0},
    {u"CheckBoxSyncView", u"Sync View", u"Share Control", prControlFocus, 0},
    {u"CheckBoxViewAnyShare", u"View Any Share", nullptr, prViewAnyShare, 1},
    {u"CheckBoxViewAnyPage", u"View Any Page", nullptr, prViewAnyPage, 1},
    {u"CheckBoxViewThumbnails", u"View Thumbnails", nullptr, prViewThumbnails, 2},
}};

TPrivilegeBoxStates PrivilegeBoxesFor(TPrivileges lPrivileges, bool lIsHost) {
    TPrivilegeBoxStates s;
    for (size_t i = 0; i < cPrivilegeBoxCount; ++i) {
        s.Checked[i] = lPrivileges.Contains(cPrivilegeBoxes[i].Privilege);
        s.Enabled[i] = true;
    }
    s.Enabled[pbViewAttendeeList] = s.Enabled[pbViewAttendeePhoneNumbers] = !lIsHost;
    const bool sync = lPrivileges.Contains(prControlFocus);
    s.Enabled[pbViewAnyShare] = s.Enabled[pbViewAnyPage] = !sync;
    // Thumbnails depend on pages, so this box needs both sync view off and the page privilege
    // present.
    s.Enabled[pbViewThumbnails] = !sync && lPrivileges.Contains(prViewAnyPage);
    return s;
}

void PrivilegeSyncViewChanged(TPrivilegeBoxStates& lStates) {
    const bool free = !lStates.Checked[pbSyncView];
    for (const TPrivilegeBoxIndex i : {pbViewAnyShare, pbViewAnyPage, pbViewThumbnails}) {
        lStates.Enabled[i] = free;
        // Checking all three also keeps the thumbnails box consistent: it may be enabled because
        // "View Any Page" is checked in the same loop.
        lStates.Checked[i] = true;
    }
}

void PrivilegeViewAnyPageChanged(TPrivilegeBoxStates& lStates) {
    // Under sync view the three boxes stay as PrivilegeSyncViewChanged left them.
    if (lStates.Checked[pbSyncView]) return;
    lStates.Enabled[pbViewThumbnails] = lStates.Checked[pbViewThumbnails] = lStates.Checked[pbViewAnyPage];
}
