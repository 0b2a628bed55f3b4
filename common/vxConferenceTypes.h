// The conference vocabulary that engine, media, sharing, logic, views and the contact-list program share:
// enumerations and sets (their ordinals travel in payloads, so the order is protocol), session ids, the
// small records of commands and the server-side recorder's id texts. The meeting record and its members
// are in vxConferenceTypes.Data.h, included at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/uicTypes.h"
#include "common/vxCommonTimeZone.h"
#include "platform/rtl/GenericsDefaults.h"
#include "platform/rtl/Rect.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TSet.h"

// ---------------------------------------------------------------- roles, users and privileges

enum TUserLevel : uint8_t { ulParticipant, ulPresenter, ulHost };
// The role a joining guest gets; Password: the role follows from the password given.
enum class TDefaultRole : uint8_t { Password, Host, Presenter, Participant };
enum TUserKind : uint8_t { ukWeb, ukCall, ukSIP, ukPhoneBridge, ukHidden, ukProxy };
using TUserKinds = TSet<TUserKind>;
enum TUserTerminalType : uint8_t { uttPC, uttMobile, uttPhone, uttSIP, uttUnknown };
enum TPrivilege : uint8_t {
    prSave,
    prPrint,
    prAnnotate,
    prChat,
    prRecord,
    prViewParticipantList,
    prViewThumbnails,
    prViewAnyShare,
    prViewAnyPage,
    prControlFocus,
    prControlLayout,
    prFileTransfer,
    prRemotePC,
    prRaiseHand,
    prQA,
    prViewParticipantPhoneNumbers
};
using TPrivileges = TSet<TPrivilege>; // 16 bits on the wire
inline const TPrivileges cDefaultPrivileges{prViewParticipantList};
enum TWaitingState : uint8_t { wsDeny, wsAllow, wsExpel };
enum TWaitingRoomState : uint8_t { wrOpen, wrClose, wrMaxNumberLimited };
enum TRegistration : uint8_t { rgNone, rgRestricted, rgOpen };

// ---------------------------------------------------------------- audio and video

enum TAudioType : uint8_t { atHosts, atHostsAndPresenters, atEveryone, atOffForEveryone };
enum TAudioSource : uint8_t { asVoIP, asPhone, asCallProvider };
using TAudioSources = TSet<TAudioSource>;
enum TAudioState : uint8_t { asUnknown, asMuted, asUnmuted };
enum TAudioBand : uint8_t { abNarrowBand, abWideBand };
enum TAudioConferenceType : uint8_t { actNone, actVoIP, actCallProvider };
enum TAudioDialType : uint8_t { dtNone, dtDialIn, dtDialMe, dtAlreadyDialedIn };
enum TVideoType : uint8_t { vtHosts, vtHostsAndPresenters, vtEveryone, vtOffForEveryone };
enum TVideoState : uint8_t { vsUnknown, vsStopped, vsPaused, vsPlaying };
enum TVideoRequestState : uint8_t { vrsStop, vrsPause, vrsPlay };
enum TVideoPriority : uint8_t { vpLowest, vpLower, vpNormal, vpHigher, vpHighest };
enum TVideoQuality : uint8_t { vqNormal, vqCrisp };
enum TVideoAspectRatio : uint8_t { vaOriginal, va4x3Letterbox, va16x9Letterbox, va4x3Cropped, va16x9Cropped };
// The meeting's video codec: 1 is H.264, any other value MPEG-4 Simple Profile.
enum TVideoCodec : uint8_t { vcMPEG4SP, vcH264 };

// ---------------------------------------------------------------- sharing, layout and recording

enum TShareType : uint8_t {
    shDocument,
    shWhiteboard,
    shDesktop,
    shApplication,
    shWebBrowser,
    shRegion,
    shMedia,
    shFile,
    shPresentation
};
enum TShareSaveType : uint8_t { stBmp, stPng, stJpg };
enum TDocumentStep : uint8_t { dsConvert, dsOptimize };
enum class TLiveShareStopReason : uint8_t { ByUser, ByTargetDisappearance };
enum TScreenLayout : uint8_t { loStyle1, loStyle2, loStyle3, loWebinar, loShare, loVideo, loClassic };
enum TFocusWindowState : uint8_t { fwsNormal, fwsCollapsed, fwsTiny, fwsHidden };
// What a recording shows.
enum TProxyVideoContentType : uint8_t { ctVideos, ctShare, ctFullLayout };
enum class TRecordingState : uint8_t { Stopped, Starting, Started, Stopping, Pausing, Paused, Resuming };
enum TRecordAutomaticMode : uint8_t { ramNone, ramHostJoins, ramHostAndAttendeeJoin };
// What happens to a content-storage item.
enum TCSAction : uint8_t { csaNone, csaWillStore, csaWillStoreAndAssociate, csaWillDelete, csaWillUnassociate };

// ---------------------------------------------------------------- meeting, messages and tools

enum TRecurringType : uint8_t { rtNever, rtDaily, rtWeekly, rtMonthly };
enum TConferenceMessageType : uint8_t {
    cmtAll,
    cmtInvite,
    cmtReminder,
    cmtRsvp,
    cmtConfirmation,
    cmtJoinMessage,
    cmtDenyMessage
};
enum TContentType : uint8_t { ctText, ctHTML, ctNone };
enum TModeLevel : uint8_t { mlUnknown, mlPreset, mlProfile, mlPersonal };
enum class TScheme : uint8_t { SchemeHttp, SchemeHttps };
enum TVerticalMarket : uint8_t { vmNone, vmAECM };
// Scoped: ntNone is also a node type of the XML reader.
enum class TNetworkTool : uint8_t { ntNone, ntBandwidth, ntLatency, ntRouting };

// ---------------------------------------------------------------- room systems and the call provider

enum TRoomSystemProtocolType : uint8_t { ptUnknown, ptAuto, ptSIP, ptSIPS, ptH323 };
using TRoomSystemProtocolTypes = TSet<TRoomSystemProtocolType>;
enum TRoomSystemDtmfMode : uint8_t { dmRTP, dmPCM };
enum TCallProvider : uint8_t { cpNone, cpIntercall };
enum TIntercallState : uint8_t {
    isUnknown,
    isStart,
    isStarting,
    isContextCreated,
    isContextException,
    isContextDestroyed,
    isFailed
};

// ---------------------------------------------------------------- session ids

// One participant session of a meeting.
struct TSessionUID {
    int32_t UID = 0;
    TGUID UUID;

    class TSessionUIDComparer : public IEqualityComparer<TSessionUID> {
      public:
        // One process-wide comparer, made on first use.
        static std::shared_ptr<TSessionUIDComparer> Default();
        bool Equals(const TSessionUID& Left, const TSessionUID& Right) const override;
        int32_t GetHashCode(const TSessionUID& Value) const override { return Value.UID; }
    };
};

// With a null UUID on either side the UIDs decide; otherwise the UUIDs alone.
bool SameSessionUID(const TSessionUID& A, const TSessionUID& B);
inline bool operator==(const TSessionUID& A, const TSessionUID& B) {
    return SameSessionUID(A, B);
}
inline bool operator!=(const TSessionUID& A, const TSessionUID& B) {
    return !SameSessionUID(A, B);
}
TSessionUID NewSessionUID();
// lookup3 (hashlittle) of the GUID's 16 bytes with initial value 0, low 28 bits: never negative.
int32_t SessionUIDHash(const TGUID& UUID);

// Dictionaries without a comparer hash a session id as its comparer does.
template <> struct std::hash<TSessionUID> {
    size_t operator()(const TSessionUID& Value) const { return size_t(uint32_t(Value.UID)); }
};

// ---------------------------------------------------------------- small records

// The parameters of a server-side recording.
struct TRecordingParams {
    TGUID ContentID;
    String ContentCN;
    TProxyVideoContentType Layout = ctVideos;
    int32_t VideoWidth = 0;
    int32_t VideoHeight = 0;
    int32_t VideoFrameRate = 0;
    int32_t VideoBitrateKbps = 0;
    int32_t AudioBitrateKbps = 0;

    void SetDefaults();
    TBytes ToData() const;
    // Missing entries give 0 and empty, not the defaults.
    void FromData(const TBytes& Data);
};

// An advertisement: picture, link and probability rate.
struct TAd {
    float ProbabilityRate = 0;
    String Url;
    TBytes Image;
    String ImageType;
};
using TAds = std::vector<TAd>;

// The state and dial-in numbers of a meeting's audio at the outside call provider.
struct TIntercallData {
    TIntercallState State = isUnknown;
    String ConferenceCode;
    String Pin;
    bool Locked = false;
    bool Muted = false;
    bool TollFree = false;
    String TollFreeNumber;
    bool Toll = false;
    String TollNumber;
    bool International = false;
    String InternationalNumbers;
    bool Dialout = false;
    bool DialoutOnly = false;
    int32_t Announcement = 0;
    int32_t Status = 0;
    TvxDateTime* ProcessedAt = nullptr; // owned by the record's owner
    String ErrorMessage;

    // ProcessedAt keeps its object in both.
    void Clear();
    void Assign(const TIntercallData& Source);
};

// One participant of the call-provider audio.
struct TIntercallUserData {
    String Id;
    String Tag;
    String Name;
    String Phone;
    bool Muted = false;
    TicState State = stUnknown;
    uint8_t RoleType = 255; // as received; 255 when none
    bool Talking = false;
};

// Where a participant's video is shown.
struct TSmartVideoDisplayDimensions {
    String UserDN;
    String UserCN;
    TRect DisplayBounds;
    bool OnScreen = false;
};

// ---------------------------------------------------------------- the server-side recorder

// The recorder takes part as a participant whose DN is this id wrapped as "SR[" + id + "]".
inline constexpr const char16_t* cServerRecorderSessionID = u"448B88DA-7C31-4056-9EC9-CC4C5B3C4924";

// The recorder's id wrapped; any other id unchanged.
String WrapSessionID(const String& ID);
// The text between "SR[" and the first "]" after it; any other text unchanged.
String UnwrapSessionID(const String& Text);

#include "common/vxConferenceTypes.Data.h"
