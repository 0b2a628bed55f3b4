// The meeting server's control relays. Remote control of a share: a request goes to the share's owner, the
// owner's answer to the participant it names, and while control holds the controller's mouse, keys and
// the stop go to the owner (1343 and 1344 tell the owner when control begins and ends). Requests between
// two participants (remote computer control, file-transfer permission, network tests, clipboard text) go
// to the participant named in 1000. Whatever is passed on names its sender in 1000. A host's lock of the
// meeting (1414) and its audio and video choices (1420, 1422, 1424) reach everyone.
#pragma once

class TvxMeetingState;

void AddMeetingControl(TvxMeetingState& lState);
