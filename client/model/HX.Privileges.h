// The privileges dialog's fourteen boxes: which privilege each one stands for, in the order they are
// written, and which are checked and enabled for an attendee's privileges and as the user changes them.
#pragma once

#include <array>
#include <cstddef>

#include "common/vxConferenceTypes.h"
#include "platform/rtl/SysUtils.h"

struct TPrivilegeBox {
    const char16_t* Name;    // "CheckBoxRecord"
    const char16_t* Text;    // "Record"
    const char16_t* Section; // the header it stands under; null: the section of the box before
    TPrivilege Privilege;
    int Indent; // steps to the right under "Sync View"
};

enum TPrivilegeBoxIndex : uint8_t {
    pbRecord,
    pbControlLayout,
    pbViewAttendeeList,
    pbViewAttendeePhoneNumbers,
    pbChat,
    pbRemoteFileAccess,
    pbRemoteControl,
    pbSave,
    pbPrint,
    pbAnnotate,
    pbSyncView,
    pbViewAnyShare,
    pbViewAnyPage,
    pbViewThumbnails,
    cPrivilegeBoxCount
};

extern const std::array<TPrivilegeBox, cPrivilegeBoxCount> cPrivilegeBoxes;

struct TPrivilegeBoxStates {
    std::array<bool, cPrivilegeBoxCount> Checked{};
    std::array<bool, cPrivilegeBoxCount> Enabled{};
};

// The boxes for an attendee's privileges: a host's list and phone-number boxes are disabled; the three
// view boxes follow sync view, "View Thumbnails" also "View Any Page".
TPrivilegeBoxStates PrivilegeBoxesFor(TPrivileges lPrivileges, bool lIsHost);
// "Sync View" changed either way: the three view boxes are checked, and enabled only without sync view.
void PrivilegeSyncViewChanged(TPrivilegeBoxStates& lStates);
// "View Any Page" changed: without sync view, "View Thumbnails" follows it.
void PrivilegeViewAnyPageChanged(TPrivilegeBoxStates& lStates);
