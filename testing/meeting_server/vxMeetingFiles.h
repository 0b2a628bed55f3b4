// The meeting server's file relays. Shared files are uploaded in chunks (1371), kept per meeting and announced
// to everyone once whole (1370); a participant asks for one (1372) and gets it in chunks; its uploader or a
// host removes it (1373, to everyone). An upload larger than 15,000,000 bytes is refused. Messages of a file
// transfer between two participants (1600-1607) go only to the participant named in them, in the same
// meeting, with the sender's DN set by the server in front of the payload.
#pragma once

class TvxMeetingState;

void AddMeetingFiles(TvxMeetingState& lState);
