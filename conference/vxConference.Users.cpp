// The engine's side of the participant list: the participant record (1007) that adds participants and
// reports their changes, and the deletion of a participant (1005). Both run on the main thread.
#include <algorithm>

#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxLiveShareControl.h"
#include "conference/vxParticipants.h"
#include "conference/vxShares.h"

namespace {

// Keys into the participant record. InUserUpdateSync reacts to a key being present, whatever its
// value, so a record can carry just the fields that changed.
enum : int32_t {
    cUserDN = 1000,
    cUserCN = 1001,
    cUserLevel = 1003,
    cUserPrivileges = 1005,
    cUserKinds = 1007,
    cUserSelfChange = 1009,
    cUserAudioState = 1200,
    cUserAudioANC = 1201,
    cUserAudioAEC = 1202,
    cUserRecordingDevice = 1211,
    cUserRecordingVolume = 1213,
    cUserRecordingBoost = 1214,
    cUserPlaybackDevice = 1216,
    cUserPlaybackVolume = 1217,
    cUserAudioConferenceType = 1225,
    cUserVideoState = 1300,
    cUserVideoFrames = 1301,
    cUserVideoQuality = 1302,
    cUserVideoDevice = 1321,
    cUserVideoInput = 1341,
    cUserRSShareEnabled = 1800,
};

// A new participant makes the own camera's next key picture due sooner, so that it sees a picture soon.
constexpr int32_t cNewUserKeyFrameTimeMs = 2000;

// One of these keys in a record is enough to raise a single OnUserIntercall with the whole stored
// data; their order plays no part.
constexpr int32_t cIntercallKeys[] = {1700, 1701, 1702, 1703, 1705, 1704};

// An event without a handler is skipped, but its arguments are still evaluated at the call, so
// they must be valid to compute without a listener.
template <class E, class... A> void Raise(const E& lEvent, A&&... lArgs) {
    if (lEvent) lEvent(std::forward<A>(lArgs)...);
}

} // namespace

// The record is stored in FUsers first and the events then read most of their values back from
// there, so a handler that queries the participant finds the new data. The exception is a
// participant becoming hidden, who is reported as deleted before the update.
void TvxConference::InUserUpdateSync(const TBytes& lData) {
    Guarded(this, u"InUserUpdateSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(cUserDN);
        const bool selfChange = r.GetBoolean(cUserSelfChange);
        const bool own = dn == GetDN();
        TConferenceUsers& users = *FUsers;

        if (users.Exists(dn)) {
            // Read before Update, because the change between the old and the new kinds decides
            // which event follows.
            const TUserKinds oldKinds = users.GetKind(dn);
            int32_t kinds;
            // Just the low eight bits form the set. Without the key the old kinds stand, so
            // neither change of visibility below can occur and the record counts as a plain
            // update.
            const TUserKinds newKinds =
                r.TryGetInteger(cUserKinds, kinds) ? TUserKinds::FromMask(uint8_t(kinds)) : oldKinds;
            const bool wasHidden = oldKinds.Contains(ukHidden), isHidden = newKinds.Contains(ukHidden);
            if (wasHidden && !isHidden) {
                users.Update(dn, lData);
                Raise(OnUserAdd, this, dn);
            } else if (!wasHidden && isHidden) {
                Raise(OnUserDelete, this, dn);
                users.Update(dn, lData);
            } else {
                users.Update(dn, lData);
                Raise(OnUserUpdate, this, dn);
            }
        } else {
            users.Add(dn);
            users.Update(dn, lData);
            // A hidden newcomer is stored without being announced; a later record that clears
            // ukHidden raises OnUserAdd through the branch above.
            if (!users.GetKind(dn).Contains(ukHidden)) Raise(OnUserAdd, this, dn);
            // Lasts until the next key picture: EncodeVideoFrame then puts the time back to 5000.
            FVideoKeyFrameTime = cNewUserKeyFrameTimeMs;
        }
        bool audioChanged = false, videoChanged = false;
        // True when somebody else changed the own participant's settings. The engine's devices and
        // processing options follow in that case alone; a change made here must not be applied a
        // second time.
        const bool ownByOthers = own && !selfChange;
        const auto has = [&](int32_t lKey) { return r.GetTypeExist(lKey); };

        if (has(cUserCN)) Raise(OnUserCN, this, dn, GetUserCN(dn));
        if (has(cUserLevel)) Raise(OnUserLevel, this, dn, users.GetLevel(dn));
        if (has(cUserPrivileges)) Raise(OnUserPrivileges, this, dn, users.GetPrivileges(dn));
        if (has(cUserAudioState)) {
            audioChanged = true;
            if (own) DoAudioCheck(); // capture follows the own state before anyone hears of it
            Raise(OnUserAudioState, this, dn, users.GetAudioState(dn));
        }
        // Taken from the record itself, unlike most values here, which come from the stored
        // participant.
        if (has(cUserAudioConferenceType))
            Raise(OnUserAudioConferenceType, this, dn, TAudioConferenceType(r.GetInteger(cUserAudioConferenceType)));
        if (has(cUserRecordingDevice)) {
            audioChanged = true;
            const String device = users.GetAudioRecordingDevice(dn);
            TAudioRecordingSettings settings;
            // The settings are read after the handler ran, so they have to be passed to it before
            // the options below are set.
            Raise(OnUserAudioRecordingDevice, this, dn, device, settings);
            // A record that repeats the current device leaves the processing options as they are.
            if (ownByOthers && device != FAudioSourceDeviceId) {
                FAudioSourceDeviceId = device;
                FAudioProcessingOptions =
                    settings.AEC ? FAudioProcessingOptions + TvxAudioProcessingOptions{apoAcousticEchoCancellation}
                                 : FAudioProcessingOptions - TvxAudioProcessingOptions{apoAcousticEchoCancellation};
                FAudioProcessingOptions =
                    settings.ANC ? FAudioProcessingOptions + TvxAudioProcessingOptions{apoAdaptiveNoiseCancellation}
                                 : FAudioProcessingOptions - TvxAudioProcessingOptions{apoAdaptiveNoiseCancellation};
            }
        }
        // Adds or removes one option and leaves the others in the set alone. With echo
        // cancellation on and a stored value of false, the option is taken out; when both agree
        // nothing is written.
        const auto followOption = [&](TvxAudioProcessingOption lOption, bool lStored) {
            if (ownByOthers && FAudioProcessingOptions.Contains(lOption) != lStored)
                FAudioProcessingOptions = lStored ? FAudioProcessingOptions + TvxAudioProcessingOptions{lOption}
                                                  : FAudioProcessingOptions - TvxAudioProcessingOptions{lOption};
        };
        // Handled after the recording device, so an explicit value in the same record overrides
        // what the device's settings just chose. The same holds for noise cancellation below.
        if (has(cUserAudioAEC)) {
            audioChanged = true;
            const bool aec = users.GetAudioAEC(dn);
            Raise(OnUserAudioAEC, this, dn, aec);
            followOption(apoAcousticEchoCancellation, aec);
        }
        if (has(cUserAudioANC)) {
            audioChanged = true;
            const bool anc = users.GetAudioANC(dn);
            Raise(OnUserAudioANC, this, dn, anc);
            followOption(apoAdaptiveNoiseCancellation, anc);
        }
        // The own volumes changed by the own participant are already applied here.
        const bool ownSelfChange = own && selfChange;
        // Skipping also leaves audioChanged alone: a record holding nothing but the own volume,
        // set by oneself, raises no OnUserAudioChange either.
        if (has(cUserRecordingVolume) && !ownSelfChange) {
            audioChanged = true;
            Raise(OnUserAudioRecordingVolume, this, dn, users.GetAudioRecordingVolume(dn));
        }
        if (has(cUserRecordingBoost)) {
            audioChanged = true;
            Raise(OnUserAudioRecordingBoost, this, dn, users.GetAudioRecordingBoost(dn));
        }
        if (has(cUserPlaybackDevice)) {
            audioChanged = true;
            const String device = users.GetAudioPlaybackDevice(dn);
            TAudioPlaybackSettings settings;
            Raise(OnUserAudioPlaybackDevice, this, dn, device, settings);
            if (ownByOthers && device != FAudioDestinationDeviceId) FAudioDestinationDeviceId = device;
        }
        if (has(cUserPlaybackVolume) && !ownSelfChange) {
            audioChanged = true;
            Raise(OnUserAudioPlaybackVolume, this, dn, users.GetAudioPlaybackVolume(dn));
        }
        if (has(cUserVideoState)) {
            videoChanged = true;
            Raise(OnUserVideoState, this, dn, users.GetVideoState(dn));
        }
        if (has(cUserVideoFrames)) {
            videoChanged = true;
            const int32_t frames = users.GetVideoFrames(dn);
            if (own) {
                // The meeting's maximum caps the own rate; a meeting without one (0) stops it.
                const int32_t maximum = FData->GetMaxVideoFrames();
                FVideoFrames = frames;
                // With 15 frames asked for and a maximum of 10, the own rate becomes 10; with 8
                // asked for it stays 8.
                if (maximum > 0 || FVideoFrames > 0) FVideoFrames = std::min(maximum, FVideoFrames.load());
            }
            // Reports the number asked for, not the capped one.
            Raise(OnUserVideoFrames, this, dn, frames);
        }
        if (has(cUserVideoQuality)) {
            videoChanged = true;
            Raise(OnUserVideoQuality, this, dn, users.GetVideoQuality(dn));
        }
        if (has(cUserVideoDevice)) {
            videoChanged = true;
            Raise(OnUserVideoDevice, this, dn, users.GetVideoDevice(dn));
        }
        if (has(cUserVideoInput)) {
            videoChanged = true;
            Raise(OnUserVideoInput, this, dn, users.GetVideoInput(dn));
        }
        // The summary events come once per record, after the detailed ones, however many fields
        // changed.
        if (audioChanged) Raise(OnUserAudioChange, this, dn);
        if (videoChanged) Raise(OnUserVideoChange, this, dn);

        if (OnUserIntercall && std::any_of(std::begin(cIntercallKeys), std::end(cIntercallKeys), has)) {
            TIntercallUserData intercall;
            if (users.GetIntercall(dn, intercall)) OnUserIntercall(this, dn, intercall);
        }
        if (has(cUserRSShareEnabled))
            Raise(OnUserRoomSystemShareEnabled, this, dn, users.GetRoomSystemShareEnabled(dn));
    });
}

// The participant stays in FUsers until the end, since the states and the UID are looked up by dn
// and a handler of OnUserDelete may still query it.
void TvxConference::InUserDeleteSync(const TBytes& lData) {
    Guarded(this, u"InUserDeleteSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(cUserDN);
        TConferenceUsers& users = *FUsers;
        // The application sees the media stop before the participant goes.
        const TVideoState video = users.GetVideoState(dn);
        // A participant whose video was stopped or unknown gets no extra event, so the application
        // hears of a stop just where something was running or paused.
        if (video == vsPaused || video == vsPlaying) Raise(OnUserVideoState, this, dn, vsStopped);
        if (users.GetAudioState(dn) == asUnmuted) Raise(OnUserAudioState, this, dn, asMuted);
        Raise(OnUserDelete, this, dn);
        // The annotations keep nothing movable of someone who left.
        const int32_t uid = users.GetUID(dn).UID;
        // A negative UID means there is nobody to look for in the annotations; 0 counts as a valid
        // one.
        if (uid >= 0) FShares->DeleteUserFromAnnotator(uid);
        // Nobody who left controls a live share of this client any more.
        if (auto* live = dynamic_cast<IvxLiveShareControl*>(FShares->GetLiveShares())) live->DeleteControlDN(dn);
        // Has to stay behind the lookups above. The raised and recording lists are kept apart from
        // the participants and need their own removal.
        users.Delete(dn);
        users.DeleteRaisedUser(dn);
        users.DeleteRecordingUser(dn);
    });
}
