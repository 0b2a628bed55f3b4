// The meeting's participant list: one record per participant, found by DN (ignoring case) or by session
// identity, with the raised-hand, local-recorder and room-system-mixed lists beside it.
//
// Locks and threads. The list's FUsersLock guards the two indexes and the three lists: shared for every
// lookup, exclusive to add or remove participants, to change the identity index or the lists. Each
// participant's FLock guards its record fields (exclusive for Update, SetPing, AddAudioPacket and the
// setters), FVideoDecodingLock its video decoding group. Order: FUsersLock first, then one of the two
// participant locks, never both. Callers: the main thread (participant commands, the engine's queries,
// the views) and the sessions' dispatch threads (voice and video packets, user pings).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "common/vxConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxSystemDevices.h"
#include "platform/rtl/ReadWriteLock.h"
#include "platform/rtl/Threads.h"

class TvxSystemInformation;
class TConferenceUsers;
class TvxBitmap;
class TvxH264VideoDecoder;
class TvxH264VideoDecoderParams;
class TvxMpeg4SpVideoDecoder;
class TvxMpeg4SpVideoDecoderParams;

// What participants' video decoding asks of the engine; all called on the video session's dispatch
// thread with the participant's decoding lock held.
struct TConferenceUserVideoHooks {
    std::function<bool()> H264Supported;
    std::function<bool()> DebugMode;
    std::function<void(TvxBitmap& lBitmap, int32_t lHeight)> GetLoopbackVideo;
    std::function<bool(const TSessionUID& lUID)> PacketsWaiting;
    std::function<void(const String& lDN)> Paint;                        // only set when a handler is assigned
    std::function<void(const String& lDN, bool lIsDecoding)> H264Change; // likewise
    std::function<void(int32_t lErrorType, int32_t lErrorCode)> Error;
};
template <class R> struct TvxRecordField;

// One microphone or speaker device of a participant, from one nested payload.
class TConferenceUserAudioDevice : public TObject {
  public:
    explicit TConferenceUserAudioDevice(const TBytes& lData);
    const String& GetIdentifier() const { return FIdentifier; }
    const String& GetDescription() const { return FDescription; }
    const String& GetController() const { return FController; }
    TvxAudioDeviceType GetDeviceType() const { return FDeviceType; }
    bool GetBoostAvailable() const { return FBoostAvailable; }
    // All five fields equal; texts exactly.
    static bool Equal(const TConferenceUserAudioDevice& A, const TConferenceUserAudioDevice& B);

  private:
    String FIdentifier, FDescription, FController;
    TvxAudioDeviceType FDeviceType = adtUnknown;
    bool FBoostAvailable = false;
};

// A participant's device list. An update keeps the objects of devices reported again, so a holder of one
// keeps a valid object; the result is the reported devices in report order.
class TConferenceUserAudioDevices : public TObject {
  public:
    void BeginUpdate();
    void AddUpdate(const TBytes& lData); // nothing outside an update
    void EndUpdate();
    void Add(const TBytes& lData);
    void Clear();
    int32_t Count() const { return int32_t(FItems.size()); }
    TConferenceUserAudioDevice* GetItem(int32_t lIndex) const; // none outside 0..Count-1
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

  private:
    std::vector<std::unique_ptr<TConferenceUserAudioDevice>> FItems;
    std::optional<std::vector<std::unique_ptr<TConferenceUserAudioDevice>>> FUpdatingItems;
};

class TConferenceRaisedUser : public TObject {
  public:
    TConferenceRaisedUser(TConferenceUsers* lParent, const String& lDN, const String& lCN);
    const String& GetDN() const { return FDN; }
    const String& GetCN() const { return FCN; }
    void SetCN(const String& v) { FCN = v; }

  private:
    TConferenceUsers* FConferenceUsers;
    String FLibraryDN, FDN, FCN;
};

class TConferenceRecordingUser : public TObject {
  public:
    TConferenceRecordingUser(TConferenceUsers* lParent, const String& lDN);
    const String& GetDN() const { return FDN; }

  private:
    TConferenceUsers* FConferenceUsers;
    String FLibraryDN, FDN;
};

class TConferenceUser : public TObject {
  public:
    TConferenceUser(TConferenceUsers* lParent, const String& lDN);
    ~TConferenceUser() override;
    TConferenceUser(const TConferenceUser&) = delete;
    TConferenceUser& operator=(const TConferenceUser&) = delete;

    // Applies a participant record: every key present, in the record's order; absent keys keep their field.
    void Update(const TBytes& lData);

    const String& GetDN() const { return FDN; } // fixed at creation
    String GetCN();
    TSessionUID GetUID();
    bool GetOwner();
    TvxSystemInformation* GetSysInfo(); // the owned object; none until the participant reported it
    TUserLevel GetUserLevel();
    TPrivileges GetPrivileges();
    TUserKinds GetKind();
    String GetConnection();
    void SetConnection(const String& v);
    TUserTerminalType GetTerminalType();

    void SetPing(int32_t lPingData, int32_t lMeanData, int32_t lStdDevData, int32_t lPingAudio, int32_t lMeanAudio,
                 int32_t lStdDevAudio, int32_t lPingVideo, int32_t lMeanVideo, int32_t lStdDevVideo);
    int32_t GetPingData();
    // 0 data, 1 audio, 2 video; false for any other type.
    bool GetPingStatistics(int32_t lSessionType, int32_t& lMean, int32_t& lStdDev);

    TVideoState GetVideoState();
    void SetVideoState(TVideoState v);
    int32_t GetVideoFrames();
    int32_t GetVideoMaxFrames();
    void SetVideoMaxFrames(int32_t v);
    TVideoQuality GetVideoQuality();
    String GetVideoDevice();
    String GetVideoInput();
    std::vector<String> GetVideoDevices();
    std::vector<String> GetVideoInputs();

    bool GetAudioEnabled();
    void SetAudioEnabled(bool v);
    TAudioState GetAudioState(); // asUnknown while audio is disabled
    void SetAudioState(TAudioState v);
    TAudioConferenceType GetAudioConferenceType(); // actNone while audio is disabled
    String GetAudioRecordingDevice();
    TConferenceUserAudioDevices* GetAudioRecordingDevices() { return FAudioRecordingDevices.get(); }
    int32_t GetAudioRecordingVolume();
    bool GetAudioRecordingBoost();
    String GetAudioPlaybackDevice();
    TConferenceUserAudioDevices* GetAudioPlaybackDevices() { return FAudioPlaybackDevices.get(); }
    int32_t GetAudioPlaybackVolume();
    bool GetAudioANC();
    bool GetAudioAEC();
    TDateTime GetAudioLastStrongPacket();
    int32_t GetAudioAverageStrength();
    // Answers whether the packet starts a talk: strong, after none or after a silence.
    bool AddAudioPacket(int32_t lStrength);

    bool GetRoomSystemShareEnabled();
    TRoomSystemProtocolType GetRoomSystemProtocolType();
    bool GetRoomSystemEncrypted();
    TIntercallUserData GetIntercall();

    // The video decoding group (under FVideoDecodingLock).
    int32_t GetVideoWidth();
    int32_t GetVideoHeight();
    int32_t GetVideoFrameRate();
    int32_t GetVideoPaintRate();
    TVideoCodec GetVideoCodec();
    // A new size or codec (255 keeps it): replaces the decoder, keeping the last picture as a snapshot.
    void SetVideo(int32_t lWidth, int32_t lHeight, int32_t lCodec);
    // One picture: lPacket carries 64 spare zero bytes behind the coded picture.
    void AddVideoPacket(int32_t lFrame, const TBytes& lPacket, TDateTime lTimestamp);
    // The current picture, else the snapshot; the procedure runs under the decoding lock held shared.
    bool WithVideoBitmap(const std::function<void(TvxBitmap& lBitmap, TDateTime lTimestamp)>& lProc);
    TvxBitmap* GetVideoBitmap();
    void GetVideoResolution(int32_t& lWidth, int32_t& lHeight);

  private:
    friend class TConferenceUsers;
    static std::span<const TvxRecordField<TConferenceUser>> Fields();

    TConferenceUsers* FConferenceUsers; // not owned
    const String FLibraryDN;
    const String FDN;

    TMultiReadExclusiveWriteSynchronizer FLock;
    TvxExtensibleStringGetter FESGetter VX_GUARDED_BY(FLock);
    String FCN VX_GUARDED_BY(FLock);
    TSessionUID FUID VX_GUARDED_BY(FLock);
    bool FOwner VX_GUARDED_BY(FLock) = false;
    std::unique_ptr<TvxSystemInformation> FSysInfo VX_GUARDED_BY(FLock);
    String FConnection VX_GUARDED_BY(FLock);
    TUserLevel FUserLevel VX_GUARDED_BY(FLock) = ulParticipant;
    TPrivileges FPrivileges VX_GUARDED_BY(FLock);
    int32_t FPingData VX_GUARDED_BY(FLock) = 0, FPingMeanData VX_GUARDED_BY(FLock) = 0,
                      FPingStdDevData VX_GUARDED_BY(FLock) = 0;
    int32_t FPingAudio VX_GUARDED_BY(FLock) = 0, FPingMeanAudio VX_GUARDED_BY(FLock) = 0,
                       FPingStdDevAudio VX_GUARDED_BY(FLock) = 0;
    int32_t FPingVideo VX_GUARDED_BY(FLock) = 0, FPingMeanVideo VX_GUARDED_BY(FLock) = 0,
                       FPingStdDevVideo VX_GUARDED_BY(FLock) = 0;
    TUserKinds FKind VX_GUARDED_BY(FLock){ukWeb};
    TVideoState FVideoState VX_GUARDED_BY(FLock) = vsUnknown;
    int32_t FVideoFrames VX_GUARDED_BY(FLock) = 0;
    int32_t FVideoMaxFrames VX_GUARDED_BY(FLock) = 0;
    TVideoQuality FVideoQuality VX_GUARDED_BY(FLock) = vqNormal;
    String FVideoDevice VX_GUARDED_BY(FLock);
    std::vector<String> FVideoDevices VX_GUARDED_BY(FLock);
    String FVideoInput VX_GUARDED_BY(FLock);
    std::vector<String> FVideoInputs VX_GUARDED_BY(FLock);
    TAudioState FAudioState VX_GUARDED_BY(FLock) = asUnknown;
    String FAudioRecordingDevice VX_GUARDED_BY(FLock);
    // The list objects live as long as the participant (handed out); their content is guarded by FLock.
    const std::unique_ptr<TConferenceUserAudioDevices> FAudioRecordingDevices;
    int32_t FAudioRecordingVolume VX_GUARDED_BY(FLock) = 65535;
    bool FAudioRecordingBoost VX_GUARDED_BY(FLock) = false;
    String FAudioPlaybackDevice VX_GUARDED_BY(FLock);
    const std::unique_ptr<TConferenceUserAudioDevices> FAudioPlaybackDevices;
    int32_t FAudioPlaybackVolume VX_GUARDED_BY(FLock) = 65535;
    TDateTime FAudioLastStrongPacket VX_GUARDED_BY(FLock);
    int32_t FAudioAverageStrength VX_GUARDED_BY(FLock) = 0;
    bool FAudioANC VX_GUARDED_BY(FLock) = false;
    bool FAudioAEC VX_GUARDED_BY(FLock) = false;
    bool FAudioEnabled VX_GUARDED_BY(FLock) = true;
    TAudioConferenceType FAudioConferenceType VX_GUARDED_BY(FLock) = actNone;
    TIntercallUserData FIntercall VX_GUARDED_BY(FLock);
    bool FRoomSystemShareEnabled VX_GUARDED_BY(FLock) = false;
    TRoomSystemProtocolType FRoomSystemProtocolType VX_GUARDED_BY(FLock) = ptUnknown;
    bool FRoomSystemEncrypted VX_GUARDED_BY(FLock) = false;

    TMultiReadExclusiveWriteSynchronizer FVideoDecodingLock;
    int32_t FVideoWidth VX_GUARDED_BY(FVideoDecodingLock) = 0;
    int32_t FVideoHeight VX_GUARDED_BY(FVideoDecodingLock) = 0;
    int32_t FVideoFrameRate VX_GUARDED_BY(FVideoDecodingLock) = 0;
    int32_t FVideoPaintRate VX_GUARDED_BY(FVideoDecodingLock) = 0;
    TVideoCodec FVideoCodec VX_GUARDED_BY(FVideoDecodingLock) = vcMPEG4SP;
    bool FVideoOutOfSync VX_GUARDED_BY(FVideoDecodingLock) = false;
    bool FVideoKeyframeReceived VX_GUARDED_BY(FVideoDecodingLock) = false;
    int32_t FVideoFrame VX_GUARDED_BY(FVideoDecodingLock) = 0;
    // The decoder's picture for others, FOwnVideoBitmap for the local participant.
    TvxBitmap* FVideoBitmap VX_GUARDED_BY(FVideoDecodingLock) = nullptr;
    std::unique_ptr<TvxBitmap> FOwnVideoBitmap VX_GUARDED_BY(FVideoDecodingLock);
    TDateTime FVideoTimestamp VX_GUARDED_BY(FVideoDecodingLock);
    std::unique_ptr<TvxBitmap> FLastVideoSnapShotBitmap VX_GUARDED_BY(FVideoDecodingLock);
    TDateTime FLastVideoSnapShotTimestamp VX_GUARDED_BY(FVideoDecodingLock);
    int32_t FVideoFrameRateCounter VX_GUARDED_BY(FVideoDecodingLock) = 0;
    int32_t FVideoPaintRateCounter VX_GUARDED_BY(FVideoDecodingLock) = 0;
    int64_t FVideoFrameRateTime VX_GUARDED_BY(FVideoDecodingLock) = 0;
    int64_t FVideoPaintRateTime VX_GUARDED_BY(FVideoDecodingLock) = 0;
    std::unique_ptr<TvxH264VideoDecoderParams> FVideoH264DecoderParams VX_GUARDED_BY(FVideoDecodingLock);
    std::unique_ptr<TvxH264VideoDecoder> FVideoH264Decoder VX_GUARDED_BY(FVideoDecodingLock);
    bool FVideoH264IsDecoding VX_GUARDED_BY(FVideoDecodingLock) = false;
    std::unique_ptr<TvxMpeg4SpVideoDecoderParams> FVideoMpeg4SpDecoderParams VX_GUARDED_BY(FVideoDecodingLock);
    std::unique_ptr<TvxMpeg4SpVideoDecoder> FVideoMpeg4SpDecoder VX_GUARDED_BY(FVideoDecodingLock);
    const bool FVideoLoopback; // the local participant's own record
};

// Whether a voice packet strong enough to count as talking, received at lLastStrongPacket, is recent at lNow
// (at most 200 whole milliseconds before it).
bool IsRecentStrongPacket(TDateTime lLastStrongPacket, TDateTime lNow);

class TConferenceUsers : public TObject {
  public:
    // lSelfDN: the engine's own DN (its record is the loopback one); lVideoCodec: the meeting's codec.
    using TSelfFacts = std::function<void(String& lSelfDN, TVideoCodec& lVideoCodec)>;
    explicit TConferenceUsers(TSelfFacts lSelfFacts = nullptr);
    ~TConferenceUsers() override;
    TConferenceUsers(const TConferenceUsers&) = delete;
    TConferenceUsers& operator=(const TConferenceUsers&) = delete;

    bool Add(const String& lDN);
    bool Delete(const String& lDN);
    void DeleteAll();
    bool Exists(const String& lDN);
    std::vector<String> GetDNs();
    String GetDN(int32_t lUID);
    String GetDN(const TSessionUID& lUID);
    String GetCN(const String& lDN);
    String GetConnection(const String& lDN);
    void SetConnection(const String& lDN, const String& lConnection);
    TSessionUID GetUID(const String& lDN);
    TSessionUID GetLowestUID();
    bool GetOwner(const String& lDN);
    TvxSystemInformation* GetSysInfo(const String& lDN);
    TUserTerminalType GetTerminalType(const String& lDN);
    TUserLevel GetLevel(const String& lDN);
    TPrivileges GetPrivileges(const String& lDN);
    TUserKinds GetKind(const String& lDN);
    void Update(const String& lDN, const TBytes& lData);
    void SetPing(const String& lDN, int32_t lPingData, int32_t lMeanData, int32_t lStdDevData, int32_t lPingAudio,
                 int32_t lMeanAudio, int32_t lStdDevAudio, int32_t lPingVideo, int32_t lMeanVideo,
                 int32_t lStdDevVideo);
    int32_t GetPing(const String& lDN);
    void GetPingStatistics(const String& lDN, int32_t lSessionType, int32_t& lMean, int32_t& lStdDev);

    bool AddRaisedUser(const String& lDN, const String& lCN);
    bool DeleteRaisedUser(const String& lDN);
    String GetRaisedUserCN(const String& lDN);
    std::vector<String> GetRaisedUserDNs();
    void DeleteAllRaisedUsers();
    bool AddRecordingUser(const String& lDN);
    bool DeleteRecordingUser(const String& lDN);
    std::vector<String> GetRecordingUserDNs();
    bool UpdateRoomSystemMixedUsers(const std::vector<String>& lDNs);
    std::vector<String> GetRoomSystemMixedUserDNs();

    bool GetRoomSystemShareEnabled(const String& lDN);
    bool GetRoomSystemEncrypted(const String& lDN);
    TRoomSystemProtocolType GetRoomSystemProtocolType(const String& lDN);
    bool GetIntercall(const String& lDN, TIntercallUserData& lIntercall);

    void AddAudioPacket(const String& lDN, int32_t lStrength);
    // Called on the thread that adds the packet that starts a participant's talk (null: nobody), so that
    // a display of who talks need not ask while nobody does.
    void SetOnTalkStart(std::function<void(const String& lDN)> lOnTalkStart);
    TDateTime GetAudioLastStrongPacket(const String& lDN);
    int32_t GetAudioStrength(const String& lDN);
    TAudioState GetAudioState(const String& lDN);
    bool GetAudioEnabled(const String& lDN);
    TAudioConferenceType GetAudioConferenceType(const String& lDN);
    bool GetAudioANC(const String& lDN);
    bool GetAudioAEC(const String& lDN);
    bool GetAudioRecordingBoost(const String& lDN);
    void SetAudioState(const String& lDN, TAudioState lValue);
    void SetAudioEnabled(const String& lDN, bool lValue);
    String GetAudioRecordingDevice(const String& lDN);
    String GetAudioPlaybackDevice(const String& lDN);
    TConferenceUserAudioDevices* GetAudioRecordingDevices(const String& lDN);
    TConferenceUserAudioDevices* GetAudioPlaybackDevices(const String& lDN);
    int32_t GetAudioRecordingVolume(const String& lDN);
    int32_t GetAudioPlaybackVolume(const String& lDN);

    TVideoState GetVideoState(const String& lDN);
    int32_t GetVideoFrames(const String& lDN);
    int32_t GetVideoMaxFrames(const String& lDN);
    TVideoQuality GetVideoQuality(const String& lDN);
    void SetVideoMaxFrames(const String& lDN, int32_t lValue);
    String GetVideoDevice(const String& lDN);
    String GetVideoInput(const String& lDN);
    std::vector<String> GetVideoDevices(const String& lDN);
    std::vector<String> GetVideoInputs(const String& lDN);
    int32_t GetVideoFrameRate(const String& lDN);
    int32_t GetVideoPaintRate(const String& lDN);
    TVideoCodec GetVideoCodec(const String& lDN);
    int32_t GetVideoDecoderWidth(const String& lDN);
    int32_t GetVideoDecoderHeight(const String& lDN);
    bool GetVideoDimensions(const String& lDN, int32_t& lWidth, int32_t& lHeight);
    void SetVideoHooks(TConferenceUserVideoHooks lHooks) { FVideoHooks = std::move(lHooks); }
    void SetVideo(const String& lDN, int32_t lWidth, int32_t lHeight, int32_t lCodec);
    void AddVideoPacket(const String& lDN, int32_t lFrame, const TBytes& lPacket, TDateTime lTimestamp);
    bool WithVideoBitmap(const String& lDN, const std::function<void(TvxBitmap& lBitmap, TDateTime lTimestamp)>& lProc);
    TvxBitmap* GetVideoBitmap(const String& lDN);
    void GetVideoResolution(const String& lDN, int32_t& lWidth, int32_t& lHeight);

  private:
    friend class TConferenceUser;
    struct TNoCaseHash {
        size_t operator()(const String& s) const;
    };
    struct TNoCaseEqual {
        bool operator()(const String& a, const String& b) const;
    };
    struct TUIDEqual {
        bool operator()(const TSessionUID& a, const TSessionUID& b) const { return SameSessionUID(a, b); }
    };
    template <class T> struct TDNEntry {
        String DN;
        std::unique_ptr<T> Entry;
    };
    template <class T> using TDNList = std::vector<TDNEntry<T>>;

    TConferenceUser* Find(const String& lDN) VX_REQUIRES_SHARED(FUsersLock);
    // Runs lBody with the participant under the list lock held shared; lDefault for an unknown DN.
    template <class R, class F> R WithUser(const char16_t* lMethod, const String& lDN, R lDefault, F&& lBody);
    template <class T> static bool FindDN(const TDNList<T>& lList, const String& lDN, size_t& lIndex);

    TSelfFacts FSelfFacts;
    TCriticalSection FTalkStartLock;
    std::function<void(const String&)> FOnTalkStart VX_GUARDED_BY(FTalkStartLock);
    TConferenceUserVideoHooks FVideoHooks; // set once, before any video arrives
    TMultiReadExclusiveWriteSynchronizer FUsersLock;
    std::unordered_map<String, std::unique_ptr<TConferenceUser>, TNoCaseHash, TNoCaseEqual>
        FUsers VX_GUARDED_BY(FUsersLock);
    std::unordered_map<TSessionUID, TConferenceUser*, std::hash<TSessionUID>, TUIDEqual>
        FUserUIDs VX_GUARDED_BY(FUsersLock);
    TDNList<TConferenceRaisedUser> FRaisedUsers VX_GUARDED_BY(FUsersLock);
    TDNList<TConferenceRecordingUser> FRecordingUsers VX_GUARDED_BY(FUsersLock);
    std::vector<String> FRoomSystemMixedUsers VX_GUARDED_BY(FUsersLock);
};
