// Where the control rules' answers come from: the logic singletons and the engine.
#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Logic.h"
#include "client/model/HX.MainWindow.Controls.h"
#include "conference/vxConference.h"

// Takes one snapshot of the answers that MainControls works from. The two parameters are copied
// through unchanged, because the window owns that state and the logic can't be asked for it.
TMainControlsFacts ReadMainControlsFacts(bool lRecording, bool lMyAudioSettingVisible) {
    TMainControlsFacts f;
    // HasHXLogic is tested first so that HXLogic() isn't called while there is no logic object; a
    // missing object counts as a meeting that hasn't opened.
    f.ConferenceHasOpened = HasHXLogic() && HXLogic().GetConferenceHasOpened();
    // The default facts go back here, and MainControls answers them with Applies false and no
    // changes.
    if (!f.ConferenceHasOpened) return f;
    // These four logic objects are dereferenced without a test, so they must exist by the time the
    // meeting reports itself open. The data module, video and share logic below are tested first.
    TConferenceLogic& conference = *ConferenceLogic();
    TAttendeeLogic& attendees = *AttendeeLogic();
    TAudioLogic& audio = *AudioLogic();
    TChatLogic& chat = *ChatLogic();
    const String myDN = attendees.GetMyDN();

    f.Host = attendees.IsMyUserLevelHost();
    f.PresenterOrParticipant = attendees.IsMyUserLevelPresenterOrParticipant();
    // Without a data module Level keeps its default, ulParticipant. Level and Host come from
    // different sources and MainControls uses both: Host decides most host items, Level the
    // take-host items and the maximum frame rate.
    if (TDataModuleConference* module = DataModuleConference()) f.Level = module->GetConference().GetUserLevel(myDN);
    f.SyncViewingEnabled = attendees.IsSyncViewingEnabled(myDN);
    f.RecordEnabled = attendees.IsRecordEnabled(myDN);

    f.ModeEnable = conference.isModeEnable();
    f.InviteAvailable = conference.IsInviteAvailable();
    f.InviteEnable = conference.IsInviteEnable();
    f.LockAvailable = conference.IsConferenceLockAvailable();
    f.LockEnable = conference.IsConferenceLockEnable();
    f.Locked = conference.IsConferenceLocked();
    f.WaitingRoomAvailable = conference.IsWaitingRoomAvailable();
    f.WaitingRoomEnable = conference.IsWaitingRoomEnable();
    f.AutomaticRecordAvailable = conference.IsAutomaticRecordAvailable();
    f.FeatureRecordingAvailable = conference.IsFeatureRecordingAvailable();
    f.Recording = lRecording;
    f.DefaultRoleEnabled = conference.IsDefaultRoleEnabled();
    f.RoomSystemAvailable = conference.IsRoomSystemAvailable();
    f.ApplyMyLayoutEnabled = attendees.IsApplyMyLayoutEnabled();
    f.FollowMyLayoutEnabled = attendees.IsFollowMyLayoutEnabled();
    f.VerticalAECM = conference.IsVerticalAECM();
    f.RaiseHandAvailable = attendees.IsRaiseHandAvailable();
    f.WhiteLabel = conference.IsWhiteLabelEnabled();
    f.WLOnlineManualURL = conference.WLOnlineManualURL();
    f.WLTroubleshootingURL = conference.WLTroubleShootingURL();
    f.MaxVideoWidth = conference.GetMaxVideoWidth();
    f.MaxVideoHeight = conference.GetMaxVideoHeight();
    f.DefaultMaxVideoWidth = conference.GetDefaultMaxVideoWidth();
    f.DefaultMaxVideoHeight = conference.GetDefaultMaxVideoHeight();

    // Without video logic both flags stay false, which hides the video items that depend on them.
    if (HasVideoLogic()) {
        f.VideoAvailable = VideoLogic()->IsVideoAvailable();
        f.MyVideoAvailable = VideoLogic()->IsMyVideoAvailable();
    }
    // Without share logic the flags stay false and ButtonShare is hidden. MenuItemShare can still
    // show, because new chat is enough for it.
    if (HasShareLogic()) {
        TShareLogic& share = *ShareLogic();
        f.ShareAvailable = share.IsShareAvailable();
        f.ShareEnable = share.IsShareEnable();
        f.ShareApplicationAvailable = share.IsShareApplicationAvailable();
        f.ShareDesktopAvailable = share.IsShareDesktopAvailable();
        f.ShareFilesAvailable = share.IsShareFilesAvailable();
        f.ShareWhiteboardAvailable = share.IsShareWhiteboardAvailable();
        f.ShareHandoutsAvailable = share.IsShareFilesHandoutsAvailable();
        f.ShareRegionAvailable = share.IsShareRegionAvailable();
        f.ShareWebBrowserAvailable = share.IsShareWebBrowserAvailable();
    }

    f.ChatAvailable = chat.IsChatAvailable();
    f.NewChatEnable = chat.IsNewChatEnable();

    f.AudioAvailable = audio.IsAudioAvailable();
    f.MyAudioAvailable = audio.IsMyAudioAvailable();
    // The kind of audio connection is a property of the meeting, so the conference logic answers
    // here, while availability and muting come from the audio logic.
    f.AudioVoIP = conference.IsAudioVoIP();
    f.AudioVoIPtoPSTN = conference.IsAudioVoIPtoPSTN();
    f.AudioQVPC = conference.IsAudioQVPC();
    f.AudioPhone = conference.IsAudioPhone();
    f.AllAudioMuteEnabled = audio.IsAllAudioMuteEnabled();
    f.AllAudioUnmuteEnabled = audio.IsAllAudioUnmuteEnabled();
    f.MyAudioSettingVisible = lMyAudioSettingVisible;
    return f;
}

// There is no check for an open meeting here, so the conference logic must exist before this is
// called.
TLockFacts ReadLockFacts() {
    TConferenceLogic& conference = *ConferenceLogic();
    TLockFacts f;
    f.UseWaitingList = conference.UseWaitingList();
    f.WaitingRoomEnable = conference.IsWaitingRoomEnable();
    f.WaitingRoomLimitedClosed = conference.IsWaitingRoomLimitedClosed();
    f.LockAvailable = conference.IsConferenceLockAvailable();
    f.LockEnable = conference.IsConferenceLockEnable();
    return f;
}

// The same facts serve MakeMenuControls and AttendeeNumberControls; only the second reads
// ExistingOtherAttendees. The attendee logic must exist.
TRoleFacts ReadRoleFacts() {
    TAttendeeLogic& attendees = *AttendeeLogic();
    TRoleFacts f;
    f.MakeHostEnabled = attendees.IsMakeHostEnabled();
    f.MakePresenterEnabled = attendees.IsMakePresenterEnabled();
    f.MakeParticipantEnabled = attendees.IsMakeParticipantEnabled();
    f.ExistingOtherAttendees = attendees.IsExistingOtherAttendees();
    return f;
}

// Needs both the conference and the attendee logic, and tests for neither.
TFeatureFacts ReadFeatureFacts() {
    TConferenceLogic& conference = *ConferenceLogic();
    TFeatureFacts f;
    f.Host = AttendeeLogic()->IsMyUserLevelHost();
    f.InviteDialOutAvailable = conference.IsInviteDialOutAvailable();
    f.RoomSystemAvailable = conference.IsRoomSystemAvailable();
    f.VerticalAECM = conference.IsVerticalAECM();
    return f;
}
