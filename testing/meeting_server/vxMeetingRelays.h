// The meeting server's relays between participants of one meeting: chats to their audience (the sender
// included), the own name, kinds and room-system switches as participant records (1007) to everyone, user
// pings and the room system's mixed users, and the waiting room between the people waiting and the hosts.
#pragma once

class TvxMeetingState;

// Adds the relays' command handlers to the meeting stage.
void AddMeetingRelays(TvxMeetingState& lState);
// The video requests (1202, 1205) to the participant they name, and each camera asked for the height it is
// shown at (2800 in, 2801 out; vxMeetingVideo.cpp).
void AddVideoRelays(TvxMeetingState& lState);
// A host's role (1001) and privilege (1002) changes of another participant (vxMeetingRoles.cpp).
void AddRoleRelays(TvxMeetingState& lState);
