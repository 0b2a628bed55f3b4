// The meeting server's raised hands and recording notices: a participant raises its own hand, lowers its
// own hand, a host lowers anyone's or all hands; a participant announces that it records the meeting.
// Each is sent to everyone in the meeting, the sender included, under the sender's own DN where it names
// itself.
#pragma once

class TvxMeetingState;

// Adds the handlers to the meeting stage.
void AddMeetingHands(TvxMeetingState& lState);
