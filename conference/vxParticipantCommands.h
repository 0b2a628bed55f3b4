// Payloads of the participant commands: the own name and kinds (1000, 1017), user pings (1006), the room
// system's mixed users (3100, 3101) and the server's status report (3900), and the keys of a participant
// record (1007) that raise events of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "common/vxConferenceTypes.h"
#include "platform/rtl/SysUtils.h"

// A participant's DN (key 1000) and the self-change flag (key 1009) of a 1007, 1005 or 1014.
String UserDNOf(const TBytes& lData);
bool SelfChangeOf(const TBytes& lData);

// 1000: this participant's new display name.
TBytes UserSelfCNData(const String& lDN, const String& lCN);
// 1017: this participant's kinds.
TBytes SelfUserKindsData(const String& lDN, TUserKinds lKinds);

// 1006 in both directions: round trip, mean and standard deviation of a participant's three sessions (ms).
struct TUserPingData {
    String DN;
    int32_t PingData = 0, MeanData = 0, StdDevData = 0;
    int32_t PingAudio = 0, MeanAudio = 0, StdDevAudio = 0;
    int32_t PingVideo = 0, MeanVideo = 0, StdDevVideo = 0;

    TBytes ToData() const;
    static TUserPingData FromData(const TBytes& lData);
};

// 3100 in both directions: the DNs a room system mixes, in order. 3101: one room system's share permission.
TBytes RoomSystemMixedUsersData(const std::vector<String>& lDNs);
std::vector<String> RoomSystemMixedUsersOf(const TBytes& lData);
TBytes RoomSystemShareEnableData(const String& lUserDN, bool lValue);

// 3900 from the server: the report and, when the client's stamp came back, the time since it was taken.
struct TStatusData {
    TBytes XmlData;
    bool HasStamp = false;
    int64_t Stamp = 0; // key 501 the high, key 502 the low 32 bits

    static TStatusData FromData(const TBytes& lData);
    // Microseconds from the stamp to lNow on a stopwatch of lFrequency ticks a second; 0 without a stamp
    // and for a stamp that is not in the past.
    uint64_t ElapsedMicroseconds(int64_t lNow, int64_t lFrequency) const;
};
