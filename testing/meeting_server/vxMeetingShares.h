// The meeting server's share relays: share announcements, stops and shows go to everyone in the meeting,
// the sender included (that copy is how the sender's own list learns of them); live pictures, pointers,
// marquees, sound and cursor shapes go to everyone but the sender; annotations to one named participant or
// to everyone but the sender; media shares (1380-1387) likewise, each given its stream id.
#pragma once

class TvxMeetingState;

void AddMeetingShares(TvxMeetingState& lState);
