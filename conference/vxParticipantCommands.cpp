// The participant commands' payloads.
#include "conference/vxParticipantCommands.h"

#include <cmath>

#include "common/vxExtensibleStrings.h"
#include "common/vxRecordFields.h"

namespace {

// Turns the participant commands' payloads into bytes and back, as values stored under integer
// keys. The writers fill a setter and return its byte array, and the readers open a getter on the
// received bytes and ask for the same keys. The ping record goes through a field table instead,
// which serves both directions. Nothing here keeps state between calls. The numbers are part of
// the wire format, so changing one breaks the exchange with the other end.
enum : int32_t {
    cKeyStampHigh = 501,
    cKeyStampLow = 502,
    cKeyDN = 1000,
    cKeyCN = 1001,
    cKeyKinds = 1007,
    cKeySelfChange = 1009,
    cKeyPingData = 1500,
    cKeyRoomSystemShare = 1800,
    cKeyStatus = 7900,
};

// ToData and FromData share this table, so a field added here is both written and read. The
// integers take the keys 1500 to 1508 in threes for data, audio and video: MeanAudio is 1500 + 4 =
// 1504.
const TvxRecordField<TUserPingData> cPingFields[] = {
    VxField<fkText, &TUserPingData::DN>(cKeyDN),
    VxField<fkInteger, &TUserPingData::PingData>(cKeyPingData),
    VxField<fkInteger, &TUserPingData::MeanData>(cKeyPingData + 1),
    VxField<fkInteger, &TUserPingData::StdDevData>(cKeyPingData + 2),
    VxField<fkInteger, &TUserPingData::PingAudio>(cKeyPingData + 3),
    VxField<fkInteger, &TUserPingData::MeanAudio>(cKeyPingData + 4),
    VxField<fkInteger, &TUserPingData::StdDevAudio>(cKeyPingData + 5),
    VxField<fkInteger, &TUserPingData::PingVideo>(cKeyPingData + 6),
    VxField<fkInteger, &TUserPingData::MeanVideo>(cKeyPingData + 7),
    VxField<fkInteger, &TUserPingData::StdDevVideo>(cKeyPingData + 8),
};

} // namespace

String UserDNOf(const TBytes& lData) {
    return TvxExtensibleStringGetter(lData).GetUnicodeString(cKeyDN);
}

bool SelfChangeOf(const TBytes& lData) {
    return TvxExtensibleStringGetter(lData).GetBoolean(cKeySelfChange);
}

TBytes UserSelfCNData(const String& lDN, const String& lCN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyDN, lDN);
    w.SetUnicodeString(cKeyCN, lCN);
    return w.ToByteArray();
}

TBytes SelfUserKindsData(const String& lDN, TUserKinds lKinds) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyDN, lDN);
    w.SetInteger(cKeyKinds, int32_t(lKinds.Mask()));
    return w.ToByteArray();
}

TBytes TUserPingData::ToData() const {
    return RecordToData(FieldTable(cPingFields), *this);
}

TUserPingData TUserPingData::FromData(const TBytes& lData) {
    TUserPingData d;
    RecordFromData(FieldTable(cPingFields), d, lData);
    return d;
}

TBytes RoomSystemMixedUsersData(const std::vector<String>& lDNs) {
    TvxExtensibleStringSetter w;
    // Each DN is added under the same key, so order and duplicates survive: b, a, b is read back
    // as b, a, b.
    for (const String& dn : lDNs)
        w.SetUnicodeString(cKeyDN, dn);
    return w.ToByteArray();
}

std::vector<String> RoomSystemMixedUsersOf(const TBytes& lData) {
    const TvxExtensibleStringGetter r(lData);
    std::vector<String> dns;
    const int32_t count = r.GetTypeCount(cKeyDN);
    for (int32_t i = 0; i < count; ++i)
        dns.push_back(r.GetUnicodeString(cKeyDN, i));
    return dns;
}

TBytes RoomSystemShareEnableData(const String& lUserDN, bool lValue) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyDN, lUserDN);
    w.SetBoolean(cKeyRoomSystemShare, lValue);
    return w.ToByteArray();
}

TStatusData TStatusData::FromData(const TBytes& lData) {
    const TvxExtensibleStringGetter r(lData);
    TStatusData d;
    d.XmlData = r.GetByteArray(cKeyStatus);
    int32_t high = 0, low = 0;
    // Both halves must be present. With only one of them HasStamp stays false and Stamp stays 0.
    d.HasStamp = r.TryGetInteger(cKeyStampHigh, high) && r.TryGetInteger(cKeyStampLow, low);
    // The low half is widened as unsigned. High 3 and low 0x80000001 give 0x380000001, whereas
    // sign extension would fill the high half with ones.
    if (d.HasStamp) d.Stamp = int64_t((uint64_t(uint32_t(high)) << 32) | uint32_t(low));
    return d;
}

uint64_t TStatusData::ElapsedMicroseconds(int64_t lNow, int64_t lFrequency) const {
    if (!HasStamp || lFrequency <= 0) return 0;
    // Multiplying as double keeps a large tick difference from overflowing int64_t. At 1000000000
    // ticks a second, 1499 ticks are 1.499 and round to 1.
    const double e = std::nearbyint(double(lNow - Stamp) * 1000000.0 / double(lFrequency));
    return e > 0 ? uint64_t(e) : 0;
}
