// The engine's participant commands: its own name and kinds, user pings, the room system's mixed users,
// follow-layout and congestion notices and the server's status report.
#include "conference/vxConference.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxLog.h"
#include "conference/vxParticipantCommands.h"
#include "conference/vxParticipants.h"

namespace {

// Carries participant commands in both directions. The outgoing methods build a payload and hand
// it to OutData with one of these command numbers, always on the data session. The incoming
// handlers decode the received bytes, then write to the participant model FUsers, call an assigned
// event, or do both. Nearly all bodies run inside Guarded under their own name;
// GetRoomSystemMixedUserDNs is a plain read of FUsers.
constexpr uint16_t cUserSelfCN = 1000;
constexpr uint16_t cUserPing = 1006;
constexpr uint16_t cSelfUserKinds = 1017;
constexpr uint16_t cRoomSystemMixedUsers = 3100;
constexpr uint16_t cRoomSystemShareEnable = 3101;
// The user ping reports the data session's average over this many of its newest samples.
constexpr int32_t cUserPingSamples = 5;

} // namespace

// The name is settled in steps: the given one, else the network user name, else the computer name.
// An empty lCN therefore asks for the default and does not clear the name.
void TvxConference::SetUserSelfCN(const String& lCN) {
    Guarded(this, u"SetUserSelfCN", [&] {
        String cn = lCN;
        if (cn.empty()) cn = GetNetworkUserName();
        if (cn.empty()) cn = GetComputerNameText();
        {
            // The lock covers only the store. The send below uses the local cn, so no lock is held
            // during OutData and the name sent is the one settled here, even if another thread
            // stores a different one meanwhile.
            TLockGuard g(FSelfLock);
            FSelfCN = cn;
        }
        OutData(UserSelfCNData(GetDN(), cn), cUserSelfCN, tcpData);
    });
}

void TvxConference::SetSelfUserKinds(TUserKinds v) {
    Guarded(this, u"SetSelfUserKinds", [&] {
        FSelfUserKinds = v;
        OutData(SelfUserKindsData(GetDN(), FSelfUserKinds), cSelfUserKinds, tcpData);
    });
}

void TvxConference::OutUserPing() {
    Guarded(this, u"OutUserPing", [&] {
        const int32_t average = FPings[tcpData].CalculateAverage(cUserPingSamples);
        // The data session decides for the whole report: with a data average of 0 nothing goes
        // out, even if audio averages 40.
        if (average <= 0) return;
        TUserPingData d;
        d.DN = GetDN();
        d.PingData = average;
        d.MeanData = FPings[tcpData].FMean;
        d.StdDevData = FPings[tcpData].FStdDev;
        // The audio and video averages are sent as they come, without the check made on the data
        // average.
        d.PingAudio = FPings[tcpAudio].CalculateAverage(cUserPingSamples);
        d.MeanAudio = FPings[tcpAudio].FMean;
        d.StdDevAudio = FPings[tcpAudio].FStdDev;
        d.PingVideo = FPings[tcpVideo].CalculateAverage(cUserPingSamples);
        d.MeanVideo = FPings[tcpVideo].FMean;
        d.StdDevVideo = FPings[tcpVideo].FStdDev;
        OutData(d.ToData(), cUserPing, tcpData);
    });
}

void TvxConference::OnTimerUserPing(TObject*) {
    Guarded(this, u"OnTimerUserPing", [&] { OutUserPing(); });
}

void TvxConference::UpdateRoomSystemMixedUsers(const std::vector<String>& lDNs) {
    // Only sends the list. FUsers is updated by InRoomSystemMixedUserUpdate, when such a list
    // arrives.
    Guarded(this, u"UpdateRoomSystemMixedUsers",
            [&] { OutData(RoomSystemMixedUsersData(lDNs), cRoomSystemMixedUsers, tcpData); });
}

void TvxConference::SetRoomSystemShareEnable(const String& lUserDN, bool lValue) {
    Guarded(this, u"SetRoomSystemShareEnable",
            [&] { OutData(RoomSystemShareEnableData(lUserDN, lValue), cRoomSystemShareEnable, tcpData); });
}

void TvxConference::InUserFollowLayoutSync() {
    Guarded(this, u"InUserFollowLayoutSync", [&] {
        if (OnUserFollowLayout) OnUserFollowLayout(this);
    });
}

void TvxConference::InUserCongestedSync(const TBytes& lData) {
    Guarded(this, u"InUserCongestedSync", [&] {
        if (OnUserCongested) OnUserCongested(this, UserDNOf(lData));
    });
}

void TvxConference::InStatusSync(const TBytes& lData) {
    Guarded(this, u"InStatusSync", [&] {
        // Without a handler the report is not even decoded.
        if (!OnStatus) return;
        const TStatusData d = TStatusData::FromData(lData);
        // The stamp is taken after decoding, so the elapsed time passed on includes the decoding
        // itself.
        OnStatus(this, d.XmlData, d.ElapsedMicroseconds(StopwatchStamp(), cStopwatchFrequency));
    });
}

std::vector<String> TvxConference::GetRoomSystemMixedUserDNs() {
    return FUsers->GetRoomSystemMixedUserDNs();
}

void TvxConference::InUserPing(const TBytes& lData) {
    Guarded(this, u"InUserPing", [&] {
        const TUserPingData p = TUserPingData::FromData(lData);
        FUsers->SetPing(p.DN, p.PingData, p.MeanData, p.StdDevData, p.PingAudio, p.MeanAudio, p.StdDevAudio,
                        p.PingVideo, p.MeanVideo, p.StdDevVideo);
    });
}

void TvxConference::InRoomSystemMixedUserUpdate(const TBytes& lData) {
    Guarded(this, u"InRoomSystemMixedUserUpdate", [&] {
        const std::vector<String> dns = RoomSystemMixedUsersOf(lData);
        // The model is updated before the event fires, so a handler that calls
        // GetRoomSystemMixedUserDNs reads the model after the change.
        FUsers->UpdateRoomSystemMixedUsers(dns);
        if (OnRoomSystemMixedUsersUpdate) OnRoomSystemMixedUsersUpdate(this, dns);
    });
}
