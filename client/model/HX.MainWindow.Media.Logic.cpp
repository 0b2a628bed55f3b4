// Where the media rules' answers come from: the audio, video, attendee and conference logic.
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/model/HX.MainWindow.Media.h"

// Samples all answers in one pass, so that AudioVideoControls can work on plain values without the
// logic objects. All four objects must exist by now, as their pointers are dereferenced at once.
TAudioVideoFacts ReadAudioVideoFacts() {
    TAudioVideoFacts f;
    TAudioLogic& audio = *AudioLogic();
    TVideoLogic& video = *VideoLogic();
    TAttendeeLogic& attendees = *AttendeeLogic();
    TConferenceLogic& conference = *ConferenceLogic();
    // The calls that ask about a user by DN get this one; the others take no argument.
    const String myDN = attendees.GetMyDN();
    f.MyAudioAvailable = audio.IsMyAudioAvailable();
    // MyAudioAvailable must be read before this line. Control counts only together with it, so
    // AudioControl is never true while MyAudioAvailable is false; the video pair below works
    // alike.
    f.AudioControl = audio.IsMyAudioControlEnabled() && f.MyAudioAvailable;
    f.MyVideoAvailable = video.IsMyVideoAvailable();
    f.VideoControl = video.IsMyVideoControlEnabled() && f.MyVideoAvailable;
    f.VideoDevice = video.IsExistingMyVideoDevice();
    f.VoIPUser = audio.IsVoIPUser(myDN);
    f.CallUser = audio.IsCallUser(myDN);
    f.DialNoAudio = audio.IsDialNoAudioUser(myDN);
    f.DialConnected = audio.IsDialStateConnected();
    f.RecordingDevice = audio.IsExistingMyRecordingDevice();
    f.PlaybackDevice = audio.IsExistingMyPlaybackDevice();
    f.MicUnmuted = audio.IsMyAudioUnmuted();
    // Asked separately, not derived from MicUnmuted: when both are false, neither microphone item
    // is enabled.
    f.MicMuted = audio.IsMyAudioMuted();
    f.SpeakerMuted = audio.IsMyAudioSpeakerMuted();
    f.AudioState = attendees.GetUserAudioState(myDN);
    f.VideoState = attendees.GetUserVideoState(myDN);
    f.AllVideoStartEnabled = video.IsAllVideoStartEnabled();
    f.AllVideoPauseEnabled = video.IsAllVideoPauseEnabled();
    f.AllVideoStopEnabled = video.IsAllVideoStopEnabled();
    f.AllAudioMuteEnabled = audio.IsAllAudioMuteEnabled();
    f.AllAudioUnmuteEnabled = audio.IsAllAudioUnmuteEnabled();
    f.AudioVoIP = conference.IsAudioVoIP();
    f.AudioVoIPtoPSTN = conference.IsAudioVoIPtoPSTN();
    f.AudioQVPC = conference.IsAudioQVPC();
    f.AudioPhone = conference.IsAudioPhone();
    return f;
}
