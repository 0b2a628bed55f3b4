/*
 * Gives session ids, recording parameters, call-provider data and the server-side recorder's id
 * text their behaviour. A new session id is a fresh GUID plus a number hashed from it. Recording
 * parameters go to bytes and back through one set of numeric keys, so writer and reader must
 * change together. The call-provider record is reset and copied by value except for one pointer,
 * which stays with its record.
 */
#include "common/vxConferenceTypes.h"

#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"

// ---------------------------------------------------------------- session ids

bool SameSessionUID(const TSessionUID& A, const TSessionUID& B) {
    if (A.UUID.IsEmpty() || B.UUID.IsEmpty()) return A.UID == B.UID;
    return A.UUID == B.UUID;
}

int32_t SessionUIDHash(const TGUID& UUID) {
    static_assert(sizeof(TGUID) == 16, "a GUID hashes as its 16 bytes in memory order");
    return BobJenkinsHash(&UUID, int(sizeof UUID), 0) & 0x0FFFFFFF;
}

TSessionUID NewSessionUID() {
    TSessionUID id;
    id.UUID = TGUID::NewGuid();
    // The comparer hands out UID as the hash code while equality goes by the UUID, so the number
    // has to be derived from the UUID for equal ids to hash alike.
    id.UID = SessionUIDHash(id.UUID);
    return id;
}

std::shared_ptr<TSessionUID::TSessionUIDComparer> TSessionUID::TSessionUIDComparer::Default() {
    static const std::shared_ptr<TSessionUIDComparer> comparer = std::make_shared<TSessionUIDComparer>();
    return comparer;
}

bool TSessionUID::TSessionUIDComparer::Equals(const TSessionUID& Left, const TSessionUID& Right) const {
    return SameSessionUID(Left, Right);
}

// ---------------------------------------------------------------- recording parameters

namespace {
enum : int32_t {
    cRecContentID = 7600,
    cRecContentCN = 7601,
    cRecLayout = 7610,
    cRecVideoWidth = 7620,
    cRecVideoHeight = 7621,
    cRecVideoFrameRate = 7622,
    cRecVideoBitrateKbps = 7623,
    cRecAudioBitrateKbps = 7640,
};
} // namespace

void TRecordingParams::SetDefaults() {
    ContentID = TGUID{};
    ContentCN.clear();
    Layout = ctFullLayout;
    VideoWidth = 640;
    VideoHeight = 480;
    VideoFrameRate = 5;
    VideoBitrateKbps = 500;
    AudioBitrateKbps = 48000;
}

TBytes TRecordingParams::ToData() const {
    TvxExtensibleStringSetter w;
    w.SetGUID(cRecContentID, ContentID);
    w.SetUnicodeString(cRecContentCN, ContentCN);
    w.SetInteger(cRecLayout, Layout);
    w.SetInteger(cRecVideoWidth, VideoWidth);
    w.SetInteger(cRecVideoHeight, VideoHeight);
    w.SetInteger(cRecVideoFrameRate, VideoFrameRate);
    w.SetInteger(cRecVideoBitrateKbps, VideoBitrateKbps);
    w.SetInteger(cRecAudioBitrateKbps, AudioBitrateKbps);
    return w.ToByteArray();
}

void TRecordingParams::FromData(const TBytes& Data) {
    const TvxExtensibleStringGetter r(Data);
    ContentID = r.GetGUID(cRecContentID);
    ContentCN = r.GetUnicodeString(cRecContentCN);
    Layout = TProxyVideoContentType(r.GetInteger(cRecLayout));
    VideoWidth = r.GetInteger(cRecVideoWidth);
    VideoHeight = r.GetInteger(cRecVideoHeight);
    VideoFrameRate = r.GetInteger(cRecVideoFrameRate);
    VideoBitrateKbps = r.GetInteger(cRecVideoBitrateKbps);
    AudioBitrateKbps = r.GetInteger(cRecAudioBitrateKbps);
}

// ---------------------------------------------------------------- call-provider data

void TIntercallData::Clear() {
    // The whole-record reset below sets this pointer to null, which would lose the date object, so
    // it is saved first and put back. The date in the object is left as it was.
    TvxDateTime* processedAt = ProcessedAt;
    *this = TIntercallData{};
    ProcessedAt = processedAt;
    Announcement = 1;
}

void TIntercallData::Assign(const TIntercallData& Source) {
    if (&Source == this) return;
    TvxDateTime* processedAt = ProcessedAt;
    *this = Source;
    // After the copy above both records point to the source's date object. The receiver gets its
    // own pointer back and then takes over the date, if it has an object to hold it.
    ProcessedAt = processedAt;
    if (ProcessedAt) ProcessedAt->Assign(Source.ProcessedAt);
}

// ---------------------------------------------------------------- the server-side recorder

String WrapSessionID(const String& ID) {
    if (SameText(ID, cServerRecorderSessionID)) return u"SR[" + ID + u"]";
    return ID;
}

String UnwrapSessionID(const String& Text) {
    if (!StartsText(u"SR[", Text)) return Text;
    // The search starts behind the three-character prefix: in "SR[abc]" it finds index 6, and the
    // result is the 6 - 3 = 3 characters "abc". An unclosed "SR[abc" comes back whole.
    const size_t close = Text.find(u']', 3);
    if (close == String::npos) return Text;
    return Text.substr(3, close - 3);
}
