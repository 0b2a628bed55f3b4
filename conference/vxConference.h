// TvxConference: the conference client's protocol engine. It owns up to three sessions to the conference
// server (data, audio, video), races their connection, performs their handshake, keeps them alive and
// measures them, and dispatches the server's commands by the catalogue's gates.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "common/vxBitmap.h"
#include "common/vxConferenceTypes.h"
#include "common/vxVideoFrameParams.h"
#include "conference/vxConferenceEvents.h"
#include "conference/vxConferenceServices.h"
#include "conference/vxDeviceDatabase.h"
#include "conference/vxDocuments.h"
#include "conference/vxFileTransfer.h"
#include "conference/vxLiveCapture.h"
#include "conference/vxPingList.h"
#include "conference/vxShareRequests.h"
#include "media/audio/vxAudioVoIPEvents.h"
#include "net/vxSocketQos.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.Types.h"
#include "platform/rtl/Classes.h"

class TVCSConferenceData;
class TvxConference;
class TConferenceUsers;
class TMessageTemplate;
class TConferenceChats;
class TConferenceWaitingUsers;
class TCanvas;
class TConferenceShares;
class TvxBitmap;
class IvxLiveShares;
class TConferenceRecorder;
enum TRecordingQuality : uint8_t;
class IvxShareAnnotator;
class TvxTimer;
class TvxAudioVoIP;
class TvxSystemInformation;
// A participant's camera picture with its time stamp.
using TGetVideoBitmapWithTimestampProc = std::function<void(TvxBitmap& lBitmap, TDateTime lTimestamp)>;
class TvxVideoDeviceConfiguration;
class TVideoCaptureBase;
struct TvxConferenceVideo;
class TVideoDeviceMonitor;
class TConferenceUserAudioDevices;
struct TConferenceApplications;
class TValue;

// The voice engine's start: the playback and capture device ids it is about to open; abort stops it.
using TAudioStartEvent =
    TDelegate<void(TObject* Sender, const String& lPlaybackId, const String& lCaptureId, bool& lAbort)>;
// The step of the voice engine's start that failed.
using TAudioFailedEvent = TDelegate<void(TObject* Sender, int32_t lStep)>;
// The camera's start: abort stops it; the failed step; the input to use for a device that has inputs.
using TVideoStartEvent = TDelegate<void(TObject* Sender, bool& lAbort)>;
using TVideoFailedEvent = TDelegate<void(TObject* Sender, int32_t lStep)>;
using TVideoInputEvent = TDelegate<void(TObject* Sender, const String& lDevice, String& lInput)>;
// Lets the application fill in the camera's saved configuration before its formats are listed.
using TVideoDeviceConfigurationEvent = TDelegate<void(TObject* Sender, TvxVideoDeviceConfiguration& lConfiguration)>;
// A camera arrived or went: the device in use before and after.
using TVideoDeviceChangeEvent = TDelegate<void(TObject* Sender, TvxDeviceState lDeviceState,
                                               const String& lDeviceBefore, const String& lDeviceAfter)>;
using TAudioDeviceChangeEvent = TVideoDeviceChangeEvent;
// The coding size to start the camera with.
using TUserVideoDecodingChangeEvent = TDelegate<void(TObject* Sender, const String& lUserDN, bool lIsDecoding)>;
using TUserVideoDimensionsEvent =
    TDelegate<void(TObject* Sender, const String& lUserDN, int32_t lVideoWidth, int32_t lVideoHeight)>;
using TVideoPreferredResolutionEvent = TDelegate<void(TObject* Sender, int32_t& lWidth, int32_t& lHeight)>;
enum TvxOperatingSystemType : uint8_t; // common/vxCommonSysInfo.h

using TRunningApplicationReadyEvent =
    TDelegate<void(TObject* Sender, const String& lAppCaption, const String& lAppPath, uintptr_t lHandle)>;
using TConferenceErrorEvent =
    TDelegate<void(TObject* Sender, int32_t lErrorType, int32_t lErrorCode, const String& lDescription)>;
using TChatEvent = TDelegate<void(TObject* Sender, const String& lChatDN)>;
using TChatTextEvent = TDelegate<void(TObject* Sender, const String& lChatDN, const String& lUserDN,
                                      const String& lUserCN, const TBytes& lRtfData, const String& lText)>;
using TWaitingUserEvent = TDelegate<void(TObject* Sender, const String& lUserDN)>;
using TWaitingListStateEvent = TDelegate<void(TObject* Sender, const TBytes& lData)>;
using TStatusEvent = TDelegate<void(TObject* Sender, const TBytes& lXmlData, uint64_t lElapsed)>;
using TRoomSystemMixedUsersEvent = TDelegate<void(TObject* Sender, const std::vector<String>& lUserDNs)>;
using TShareAddEvent = TDelegate<void(TObject* Sender, const String& lShareDN, bool lIsStored, TCSAction lCSAction)>;
using TShareDeleteEvent = TDelegate<void(TObject* Sender, const String& lShareDN, bool lIsStored, TCSAction lCSAction,
                                         bool lIsConferenceOwner)>;
using TShareShowEvent = TDelegate<void(TObject* Sender, const String& lShareDN)>;
class TConferenceMediaShare;
class TConferenceMediaShares;
class TConferenceMediaSharePresenter;
struct TConferenceMediaTranscodeParams;
using TShareMediaSetupEvent = TDelegate<void(TObject* Sender, TConferenceMediaSharePresenter* lShare,
                                             TConferenceMediaTranscodeParams& lParams, bool& lAbort)>;
using TShareMediaVolumeEvent = TDelegate<void(TObject* Sender, const String& lShareDN, int32_t lVolume)>;
using TRemotePCAllowEvent = TDelegate<void(TObject* Sender, const String& lUserDN, const TBytes& lMonitors)>;
using TNetworkToolEvent = TDelegate<void(TObject* Sender, TNetworkTool lNetworkTool, bool lRun, const String& lUserDN)>;
using TNetworkToolResponseEvent = TDelegate<void(TObject* Sender, const String& lResponse, const String& lUserDN)>;
using TShareUserEvent = TDelegate<void(TObject* Sender, const String& lShareDN, const String& lUserDN)>;
using TShareTextEvent = TDelegate<void(TObject* Sender, const String& lShareDN, const String& lText)>;
using TShareLivePointerPositionEvent = TDelegate<void(TObject* Sender, const String& lShareDN, int32_t lX, int32_t lY)>;
using TShareLiveStopConfirmEvent = TDelegate<void(TObject* Sender, const String& lShareDN)>;
using TShareLiveDisableWallpaperEvent = TDelegate<void(TObject* Sender, bool& lAllowDisableWallpaper)>;
using TShareLiveEnableAudioEvent =
    TDelegate<void(TObject* Sender, const String& lShareDN, bool lEnable, bool& lAllowLiveAudio)>;

// The keep-alive thread: every Interval sends a time-stamped command 150 on each connected session.
class TTCPPing : public TThread {
  public:
    explicit TTCPPing(TvxConference& lParent);
    ~TTCPPing() override;
    uint32_t GetInterval() const { return FInterval; }
    void SetInterval(uint32_t v);
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool v);

  protected:
    void Execute() override;
    void TerminatedSet() override { FWake.SetEvent(); }

  private:
    TvxConference& FParent;
    std::atomic<uint32_t> FInterval{1000}; // any thread
    std::atomic<bool> FEnabled{false};     // any thread
    TEvent FWake{true, false};             // settings changed or terminated
};

class TvxConference : public TComponent {
  public:
    // Error types of OnError.
    static constexpr int32_t cErrorSession = 100;

    explicit TvxConference(TComponent* AOwner = nullptr);
    ~TvxConference() override;

    // ---- properties
    const String& GetRemoteHost() const { return FRemoteHost; }
    void SetRemoteHost(const String& v) { FRemoteHost = v; }
    const String& GetRemotePorts() const { return FRemotePorts; }
    void SetRemotePorts(const String& v) { FRemotePorts = v; }
    int32_t GetRemotePort() const { return FRemotePort; }
    int32_t GetSSLCipher() const;
    void SetSSLCipher(int32_t v) { FSSLCipher = v; }
    bool GetSynchronization() const { return FSynchronization; }
    void SetSynchronization(bool v) { FSynchronization = v; }
    String GetDN() const {
        TLockGuard g(FSelfLock);
        return FSelfDN;
    }
    void SetDN(const String& v) {
        TLockGuard g(FSelfLock);
        FSelfDN = v;
    }
    String GetCN() const {
        TLockGuard g(FSelfLock);
        return FSelfCN;
    }
    // Sends the name to the meeting (1000).
    void SetCN(const String& v) { SetUserSelfCN(v); }
    const String& GetCulture() const { return FSelfCulture; }
    void SetCulture(const String& v) { FSelfCulture = v; }
    TUserKinds GetSelfUserKinds() const { return FSelfUserKinds; }
    // Sends the kinds to the meeting (1017).
    void SetSelfUserKinds(TUserKinds v);
    bool GetEvents() const { return FEvents; }
    void SetEvents(bool v) { FEvents = v; }
    int32_t GetSelfUID() const { return FSelfUID; }
    TGUID GetSelfGUID() const;
    bool GetDispatch() const { return FDispatch; }
    int32_t GetTCPCorruptedPackets() const { return FTCPCorruptedPackets; }
    TVCSConferenceData& GetData() { return *FData; }
    TvxPingList& GetPingList(TSessionType lSessionType) { return FPings[lSessionType]; }
    TTCPPing* GetKeepAlive() { return FTCPPing.get(); }

    // ---- sending
    void OutData(const TBytes& lData, uint16_t lCommand, TSessionType lSessionType);
    void OutData(const TBytes& lData, uint16_t lCommand, const TTCPCommandValues& lValues, TSessionType lSessionType);
    void OutData(TvxTCPSession* lSession, const TBytes& lData, uint16_t lCommand, TSessionType lSessionType);
    void OutData(TvxTCPSession* lSession, const TBytes& lData, uint16_t lCommand, const TTCPCommandValues& lValues,
                 TSessionType lSessionType);
    bool OutExist(uint16_t lCommand);
    // Whether the Active video session holds an undispatched video packet of this sender.
    bool OutVideoPacketsExist(const TSessionUID& lUID);
    bool StopDispatching();
    TvxTCPSession* GetTCPSession(TSessionType lSessionType);
    bool Connected(TSessionType lSessionType);
    // Sessions the engine created and has not closed.
    int SessionCount();

    // ---- connection
    void Connect();
    void Connect(const String& lRemoteHost, int32_t lRemotePort, bool lIsSSL, bool lStartTLSAvailable);
    void Disconnect(bool lAbort);
    void ConnectTCPSession(TSessionType lSessionType, int32_t lDelay);
    void RedirectTCPSession(TSessionType lSessionType, int32_t lDelay);
    String GetSSLCipherString(int32_t lCipher);
    const String& GetConnectionText() const { return FConnection; }
    // The connection text with its fixed phrases translated.
    String GetConnection();
    void Reset();

    // ---- keep-alive, pings, QoS, buffers, steps
    int32_t GetAveragePing(int32_t lCount);
    int32_t GetAveragePing() { return GetAveragePing(-1); }
    std::vector<int32_t> GetPings();
    void GetPingStatistics(TSessionType lSessionType, int32_t& lMean, int32_t& lStdDev);
    void EnableQos(TSessionType lSessionType, int32_t lTrafficType);
    void EnableQos(int32_t lDataType, int32_t lAudioType, int32_t lVideoType);
    void DisableQos();
    void SetBuffer(int32_t lClientBufferSize, int32_t lServerBufferSize);
    void SetNormalBuffer() { SetBuffer(16384, 65535); }
    void SetFastBuffer() { SetBuffer(65535, 65535); }
    void OutTCPBuffer(int32_t lData);
    void OutStep(int32_t lStep, const String& lDetails, const TBytes& lExceptionLog);
    void SendKeepAlive();
    int32_t GetBitsPerSecond(int32_t lSeconds);
    int32_t GetBitsPerSecond(int32_t lSeconds, uint16_t lCommand);
    void SetTest(bool lEnable);
    bool GetTest();
    void SetRemoteTest(bool lEnable);
    int32_t GetRemoteTestBitsPerSecond();
    void GetStatus(const TStatusEvent& lCallback);
    // A callback given becomes OnProxyDebugInfo, for the answer and every later one.
    void GetProxyDebugInfo(const TProxyDebugInfoEvent& lCallback);

    // ---- joining the meeting and the conference data
    void Open(const String& lDN);
    void Enter(const String& lPassword);
    void Close();
    void EndConference();
    // This program left or ended the meeting since it last opened one: the meeting's close answers that.
    bool GetCloseRequested() const { return FCloseRequested; }
    void ApplyConference(const TBytes& lData);
    void UpdateConference(const TBytes& lData);
    void ClearConference();
    TMessageTemplate* GetMessageTemplateById(const TGUID& lId);
    TMessageTemplate* GetMessageTemplateByType(TConferenceMessageType lType);
    TMessageTemplate* GetEmailInvite();
    TMessageTemplate* GetEmailRsvp();
    TMessageTemplate* GetMessageJoin();
    TMessageTemplate* GetMessageDeny();
    String GetProduct();
    // The version the server reported at the handshake.
    const String& GetServerVersion() const { return FServerVersion; }
    bool GetDefaultProduct();
    bool GetWhiteLabel();
    String GetZRTHostName();
    bool IsUpdateRequired();
    bool IsUser(const String& lUserDN);
    // The web-portal host of the service's deployment, for meetings that name none.
    const String& GetDefaultHostName() const { return FDefaultHostName; }
    void SetDefaultHostName(const String& v) { FDefaultHostName = v; }
    bool GetStorage() const { return FStorage; }
    // The own camera's frame rate.
    int32_t GetVideoFrames() const { return FVideoFrames; }
    void SetVideoFrames(int32_t v) { FVideoFrames = v; }
    // Milliseconds between the own camera's key pictures.
    int32_t GetVideoKeyFrameTime() const { return FVideoKeyFrameTime; }

    // ---- the local voice (vxConference.Audio.cpp, vxConference.AudioDevices.cpp, vxConference.Voice.cpp)
    // and camera. The voice object exists from OpenAudio to CloseAudio; the signal levels read 0 without it.
    TvxAudioVoIP* GetAudioVoIP() const { return FAudioVoIP.get(); }
    // Starts voice on a speaker and a microphone (device identifiers); steps 3000..3099 tell how far it got.
    void OpenAudio(const String& lSourceDeviceId, const String& lDestinationDeviceId);
    // A playback-only voice object that hands every talker's frames to lOnAudioPlayback.
    void OpenAudioForProxy(TvxAudioProxyPlaybackEvent lOnAudioPlayback);
    void CloseAudio();
    // Closes and reopens voice on the same devices (a device change, the application's request); a paused
    // capture stays paused. Nothing happens without voice.
    void ResetAudio();
    void DoAudioCheck();
    // Marks the audio devices the device database excludes and sorts both lists by its priorities.
    void ValidateAudioDevices();
    // Tells the server the own audio devices, the chosen ones and the wanted processing (1110).
    void OutAudioDevicesSelf();
    bool GetAudioPhoneConferenceMode();
    void SetAudioPhoneConferenceMode(bool lValue);
    bool GetAECSaveDiagnostic() const { return FAECSaveDiagnostic; }
    void SetAECSaveDiagnostic(bool v) { FAECSaveDiagnostic = v; }
    String GetAECSaveFilePath() const { return FAECSaveFilePath; }
    void SetAECSaveFilePath(const String& v) { FAECSaveFilePath = v; }
    // The local recorder's sound: the meeting's mix in 640-byte frames while recording mixing is on (called
    // on the voice object's thread).
    using TRecorderAudioSink = std::function<void(const int16_t* lSamples, int32_t lCount)>;
    void SetRecorderAudioSink(TRecorderAudioSink lSink);
    void DoAudioStartMixing();
    void DoAudioStopMixing();
    // One tick of the device-change timer (every second on the main thread).
    void OnTimerDeviceChange(TObject* Sender);
    TAudioState GetAudioState() const { return FAudioState; }
    void SetAudioState(TAudioState lAudioState);
    void SetAudioCodecQuality(uint8_t lCodecQuality);
    uint8_t GetAudioCodecQuality() const { return FAudioCodecQuality; }
    bool GetAudioListenerMute() const { return FAudioListenerMute; }
    void SetAudioListenerMute(bool lMute);
    bool GetAudioPTTKeyDown() const { return FAudioPTTKeyDown; }
    void SetAudioPTTKeyDown(bool lKeyDown);
    int32_t GetAudioSignalStrength();
    // lWake is called (on the voice thread) whenever the own captured or played signal's strength rises to
    // lLevel or more, for this voice and the next ones; an empty lWake ends it.
    void SetAudioSignalStrengthWatch(int32_t lLevel, std::function<void()> lWake);
    int32_t GetAudioPlaybackSignalStrength();
    // The attendee's device lists as last reported (the engine's objects); none for an unknown DN.
    TConferenceUserAudioDevices* GetUserAudioRecordingDevices(const String& lUserDN);
    TConferenceUserAudioDevices* GetUserAudioPlaybackDevices(const String& lUserDN);
    // Camera video (vxConference.Video.cpp). The engine creates its capture; a test or the application
    // may replace it.
    void OpenVideo();
    void CloseVideo();
    void StopCamera();
    // Restarts the local capture when one was started; from another thread it is posted to the main one.
    void ResetVideo();
    // An empty name picks the default camera.
    void SetVideoDevice(const String& lDevice, bool lTryAgain);
    void SetVideoInput(const String& lInput);
    String GetVideoDevice() const;
    String GetVideoInput() const { return FVideoInput; }
    void SetVideoQuality(TVideoQuality lQuality);
    void SetVideoFormat(const String& lFormat);
    String GetVideoFormat();
    void SetVideoPriority(TVideoPriority lPriority);
    void SetVideoCapture(std::unique_ptr<TVideoCaptureBase> lVideoCapture);
    TVideoCaptureBase* GetVideoCapture();
    std::unique_ptr<TStringList> GetVideoDevices();
    std::unique_ptr<TStringList> GetVideoInputs();
    TvxVideoDeviceConfiguration& GetVideoDeviceConfiguration();
    TVideoState GetVideoState() const;
    // The camera delivers pictures.
    bool GetVideoStarted() const;
    // While on, the preview picture follows the camera also when the video is not sent.
    void SetVideoPreviewEnabled(bool lEnabled);
    bool H264Supported();
    // Whether the camera has a dialog of its own controls (false on failure), and that dialog over lParent
    // (a failure is only logged).
    bool VideoCaptureDialog();
    void ShowVideoCaptureDialog(TObject* lParent);
    void UpdateVideoFormat();
    void GetVideoPreviewBitmap(const TBitmapProc& lProc);
    void GetLoopbackVideo(TvxBitmap& lBitmap, int32_t lHeight);
    // Where the others' videos are shown (2800), in screen pixels; the server answers with the height it
    // wants of this camera (2801). lClientUserDN is not used.
    void SetSmartVideoDisplayDimensions(const String& lClientUserDN,
                                        const std::vector<TSmartVideoDisplayDimensions>& lVideos);
    // Whether a height the server asks for may change the capture format too, not only the coding size.
    void SetVideoAutomaticResolutionAdjustment(bool lValue);
    bool GetVideoAutomaticResolutionAdjustment() const;
    // On the video session's dispatch thread.
    TConferenceUserEvent OnUserVideoPaint;
    TUserVideoDecodingChangeEvent OnUserVideoH264DecodingChange;
    // On the main thread.
    TUserVideoDimensionsEvent OnUserVideoDimensionsChanged;
    // Raised on the main thread while voice opens.
    TAudioStartEvent OnAudioStart;
    TNotifyEvent OnAudioStarted;
    TAudioFailedEvent OnAudioFailed;
    TNotifyEvent OnAudioLockup;
    // A microphone or speaker arrived or went while voice ran: the device chosen before and after.
    TAudioDeviceChangeEvent OnAudioDeviceChange;
    // Raised on the main thread by the camera capture once one runs.
    TVideoStartEvent OnVideoStart;
    TNotifyEvent OnVideoStarted;
    TVideoFailedEvent OnVideoFailed;
    TVideoInputEvent OnVideoInput;
    TVideoDeviceConfigurationEvent OnVideoDeviceConfiguration;
    TVideoDeviceChangeEvent OnVideoDeviceChange;
    TVideoPreferredResolutionEvent OnConferenceVideoGetPreferredStartupResolution;

    // ---- participants
    TConferenceUsers& GetUsers() { return *FUsers; }
    // The participant's display name; a bridge caller's telephone number added where the own user may see it.
    String GetUserCN(const String& lUserDN);
    const String& GetAudioSourceDeviceId() const { return FAudioSourceDeviceId; }
    const String& GetAudioDestinationDeviceId() const { return FAudioDestinationDeviceId; }
    // The voice object's options while it runs, else the stored ones; setting applies them to it.
    TvxAudioProcessingOptions GetAudioProcessingOptions();
    void SetAudioProcessingOptions(TvxAudioProcessingOptions lProcessingOptions);

    // ---- chats (vxConference.Chats.cpp)
    void OpenChat(const String& lChatDN, const String& lChatCN, bool lHosts, bool lPresenters, bool lParticipants,
                  const String& lUserDNs);
    void CloseChat(const String& lChatDN);
    void SetChatText(const String& lChatDN, const String& lText, const TBytes& lRtfData);
    String GetChatCN(const String& lChatDN);
    String GetChatOwner(const String& lChatDN);
    TChatEvent OnChatAdd;
    TChatEvent OnChatDelete;
    TChatTextEvent OnChatText;

    // ---- waiting room (vxConference.WaitingRoom.cpp)
    bool UseWaitingList();
    TWaitingRoomState GetWaitingRoomState();
    void OutWaitingRoomState(TWaitingRoomState lState);
    void OutWaitingUserState(const String& lUserDN, TWaitingState lState);
    TWaitingState GetWaitingUserState(const String& lUserDN);
    bool GetWaitingUserAudio(const String& lUserDN);
    String GetWaitingUserCN(const String& lUserDN);
    int32_t GetWaitingUserCount();
    TDateTime GetWaitingUserCreatedAt(const String& lUserDN);
    // Longest waiting first; the caller owns the list, the engine the records attached to it.
    std::unique_ptr<TStringList> GetWaitingUserDNs();
    TvxOperatingSystemType GetWaitingUserOSType(const String& lUserDN);
    int32_t GetWaitingUserUID(const String& lUserDN);
    TDateTime GetWaitingUserUpdatedAt(const String& lUserDN);
    bool GetWaitingUserVideo(const String& lUserDN);
    TWaitingUserEvent OnWaitingUserUpdate;
    TWaitingUserEvent OnWaitingUserDelete;
    TWaitingListStateEvent OnWaitingListState;

    // ---- participant commands (vxConference.Participants.cpp)
    // An empty name falls back to the network user name, then to the computer's name.
    void SetUserSelfCN(const String& lCN);
    void OutUserPing();
    void UpdateRoomSystemMixedUsers(const std::vector<String>& lDNs);
    void SetRoomSystemShareEnable(const String& lUserDN, bool lValue);
    std::vector<String> GetRoomSystemMixedUserDNs();
    TNotifyEvent OnUserFollowLayout;
    TConferenceUserEvent OnUserCongested;
    TRoomSystemMixedUsersEvent OnRoomSystemMixedUsersUpdate; // on the data session's dispatch thread

    // ---- conference control (vxConference.Control.cpp): the host's changes go to the server, and the
    // conference data changes only when the server reports them back.
    void SetPassword(const String& lPassword);
    void SetEnable(bool lEnabled);
    // An empty target sends the layout to everyone.
    void SetConferenceLayout(TScreenLayout lLayout, bool lFullScreen, const String& lTargetUserDN);
    void SetConferenceLayoutData(const TBytes& lData, const String& lTargetUserDN);
    // The server always receives the type with the self-control switch; the variants that name one of
    // them take the other from the conference data.
    void SetConferenceAudioType(TAudioType lAudioType);
    void SetConferenceAudioTypeAndSelfControl(TAudioType lAudioType, bool lSelfControl);
    void SetConferenceAudioSelfControl(bool lSelfControl);
    void SetConferenceAudioBand(TAudioBand lAudioBand);
    void SetConferenceVideoType(TVideoType lVideoType);
    void SetConferenceVideoTypeAndSelfControl(TVideoType lVideoType, bool lSelfControl);
    void SetConferenceVideoSelfControl(bool lSelfControl);
    void SetConferenceVideoResolution(int32_t lWidth, int32_t lHeight);
    void SetConferenceVideoFrames(int32_t lFrames);
    void SetConferencePrivileges(TPrivileges lPrivileges);
    void SetConferenceModeSelectedID(const TGUID& lModeID);
    void SetConferenceDefaultRole(TDefaultRole lDefaultRole);
    void CallDialout(const String& lDN, const String& lName, const String& lPhone, const String& lExtension);
    void CallMute(const String& lDN, bool lMuted);
    void CallHangup(const String& lDN);
    void CallLock(bool lLocked);
    void NotifyStartRecording();
    void NotifyStopRecording();
    void SetQuestionnaireResult(const TBytes& lResult);
    // The local recorder's notifications.
    void NotifyLSRecordingError(TObject* Sender);
    void NotifyLSRecordingWarning(TObject* Sender);
    // Keeps the share shown now live while another of this client's live shares starts.
    void KeepCurrentActiveShareLive();
    // Whether a media share, not a document or live share, is in front; the presenters set and clear it.
    bool GetActiveMediaShare() const { return FActiveMediaShare; }
    void SetActiveMediaShare(bool v) { FActiveMediaShare = v; }
    // False, with an empty definition, until the server sent one.
    bool GetQuestionnaireDefinition(int32_t& lID, TBytes& lDefinition);
    // The folder of the engine's files; an empty path stands for the program's data folder.
    void SetPath(const String& lPath);
    String GetPath() const;
    TConferenceDataEvent OnConferenceEnable;
    TNotifyEvent OnLSRecordingError;   // on the recorder's thread
    TNotifyEvent OnLSRecordingWarning; // on the recorder's thread

    // ---- local recording of a screen area to an MP4 file (vxConference.Recording.cpp). The recorder exists
    // from the first CanRecordWith or OpenRecorder to CloseRecorder; without one the queries answer 0 or False.
    bool CanRecordWith(int32_t lTargetWidth, int32_t lTargetHeight, int32_t lFrameRate, TRecordingQuality lQuality);
    bool OpenRecorder(const TRect& lScreenRect, int32_t lTargetWidth, int32_t lTargetHeight, int32_t lFrameRate,
                      TRecordingQuality lQuality, bool lIncludeAudio, const String& lFilename);
    // Finishes the file; true without a recorder.
    bool CloseRecorder();
    bool PauseRecorder();
    bool ResumeRecorder();
    void SetRecording(bool lEnable);
    bool GetRecording();
    int64_t GetRecordingBytes();
    bool IsRecorderOpened();
    int32_t GetRecordingTime();
    TConferenceRecorder* GetRecorder() const { return FRecorder.get(); }
    // The AAC encoder is linked into the program: the library the server offers is never fetched or run.
    void GetAacFileHash();
    void GetAacEncoderDll();
    String GetAacReportedHash();

    // ---- raised hands, recording users and the server's recording notices (vxConference.Hands.cpp)
    void RaiseHand();
    void DownUserHand(const String& lUserDN);
    void DownAllHands();
    int32_t GetRaisedUserCount();
    // In the list's order; the caller owns the list.
    std::unique_ptr<TStringList> GetRaisedUserDNs();
    int32_t GetRecordingUserCount();
    std::unique_ptr<TStringList> GetRecordingUserDNs();
    TConferenceUserCNEvent OnRaiseHandAdd;
    TConferenceUserEvent OnRaiseHandDelete;
    TNotifyEvent OnRaiseHandDeleteAll;
    TConferenceUserEvent OnRecordingUserAdd;
    TConferenceUserEvent OnRecordingUserDelete;
    TConferenceTextEvent OnConferencePlayBegin; // the recording's file name
    TConferenceTextEvent OnConferencePlayEnd;
    TConferenceTextEvent OnConferenceRecordBegin;
    TConferenceTextEvent OnConferenceRecordEnd;

    // ---- participant queries and settings (vxConference.Queries.cpp); the setters ask the server,
    // which reports the change back as a participant record.
    bool GetUserOwner(const String& lUserDN);
    TUserLevel GetUserLevel(const String& lUserDN);
    TPrivileges GetUserPrivileges(const String& lUserDN);
    TUserKinds GetUserKind(const String& lUserDN);
    TUserTerminalType GetUserTerminalType(const String& lUserDN);
    int32_t GetUserID(const String& lUserDN); // -1 for an unknown DN
    // The participant's connection text, translated like the engine's own.
    String GetUserConnection(const String& lUserDN);
    std::unique_ptr<TStringList> GetUserDNs();
    int32_t GetUserPing(const String& lUserDN);
    void GetUserPingStatistics(const String& lUserDN, int32_t& lMean, int32_t& lStdDev);
    bool GetUserIntercall(const String& lUserDN, TIntercallUserData& lIntercall);
    bool GetUserRoomSystemShareEnabled(const String& lUserDN);
    bool GetUserRoomSystemEncrypted(const String& lUserDN);
    TRoomSystemProtocolType GetUserRoomSystemProtocolType(const String& lUserDN);
    TAudioState GetUserAudioState(const String& lUserDN);
    // Talking now: the telephone's flag, else a strong voice packet within the last 200 ms.
    bool GetUserAudioActive(const String& lUserDN);
    int32_t GetUserAudioStrength(const String& lUserDN);
    bool GetUserAudioEnabled(const String& lUserDN);
    bool GetUserAudioAEC(const String& lUserDN);
    bool GetUserAudioANC(const String& lUserDN);
    TAudioConferenceType GetUserAudioConferenceType(const String& lUserDN);
    String GetUserAudioRecordingDevice(const String& lUserDN);
    String GetUserAudioPlaybackDevice(const String& lUserDN);
    int32_t GetUserAudioRecordingVolume(const String& lUserDN);
    int32_t GetUserAudioPlaybackVolume(const String& lUserDN);
    bool GetUserAudioRecordingBoost(const String& lUserDN);
    TVideoState GetUserVideoState(const String& lUserDN);
    int32_t GetUserVideoFrames(const String& lUserDN);
    int32_t GetUserVideoMaxFrames(const String& lUserDN);
    TVideoQuality GetUserVideoQuality(const String& lUserDN);
    String GetUserVideoDevice(const String& lUserDN);
    String GetUserVideoInput(const String& lUserDN);
    std::unique_ptr<TStringList> GetUserVideoDevices(const String& lUserDN);
    std::unique_ptr<TStringList> GetUserVideoInputs(const String& lUserDN);
    bool GetUserVideoDimensions(const String& lUserDN, int32_t& lWidth, int32_t& lHeight);
    // Owned by the participant model (no copy); null until the participant reported it.
    TvxSystemInformation* GetUserSysInfo(const String& lUserDN);
    int32_t GetUserVideoFrameRate(const String& lUserDN);
    int32_t GetUserVideoPaintRate(const String& lUserDN);
    // No participant's camera picture is decoded yet: every size is 0, there is no bitmap, and the
    // procedures are not called.
    void GetUserVideoResolution(const String& lUserDN, int32_t& lWidth, int32_t& lHeight);
    int32_t GetUserVideoWidth(const String& lUserDN);
    int32_t GetUserVideoHeight(const String& lUserDN);
    TvxBitmap* GetUserVideoBitmap(const String& lUserDN);
    void GetUserVideoBitmap(const String& lUserDN, const TBitmapProc& lProc);
    void GetUserVideoBitmap(const String& lUserDN, const TGetVideoBitmapWithTimestampProc& lProc);
    void SetUserLevel(const String& lUserDN, TUserLevel lUserLevel);
    void SetUserPrivileges(const String& lUserDN, TPrivileges lPrivileges);
    void AddUserPrivilege(const String& lUserDN, TPrivilege lPrivilege);
    void DeleteUserPrivilege(const String& lUserDN, TPrivilege lPrivilege);
    void SetUserExpel(const String& lUserDN, bool lHangup);
    void SetUserAudioState(const String& lUserDN, TAudioState lAudioState);
    // The conditional setters send only a value that differs from the one the server last reported.
    void SetUserAudioANC(const String& lUserDN, bool lANC);
    void SetUserAudioAEC(const String& lUserDN, bool lAEC);
    void SetUserAudioEnabled(const String& lUserDN, bool lEnabled);
    void SetUserAudioRecordingDevice(const String& lUserDN, const String& lDevice);
    void SetUserAudioRecordingVolume(const String& lUserDN, int32_t lVolume);
    void SetUserAudioRecordingBoost(const String& lUserDN, bool lBoost);
    void SetUserAudioPlaybackDevice(const String& lUserDN, const String& lDevice);
    void SetUserAudioPlaybackVolume(const String& lUserDN, int32_t lVolume);
    void SetUserAudioConferenceType(const String& lUserDN, TAudioConferenceType lAudioConferenceType);
    void SetUserVideoRequestState(const String& lUserDN, TVideoRequestState lVideoRequestState);
    void SetUserVideoRefresh(const String& lUserDN);
    void SetUserVideoDevice(const String& lUserDN, const String& lDevice);
    void SetUserVideoInput(const String& lUserDN, const String& lInput);
    // ---- attendee commands of the client's attendee logic (vxConference.Attendees.cpp)
    void SetUserRequestRemotePC(const String& lUserDN);
    void SetUserAllowRemotePC(const String& lUserDN, const TBytes& lMonitors);
    void SetUserDenyRemotePC(const String& lUserDN);
    void SetUserRequestFileTransfer(const String& lUserDN);
    void SetUserRequestNetworkTool(const String& lUserDN, TNetworkTool lTool, bool lRun);
    // ---- remote computer control, file-transfer permission and network tests (vxConference.RemotePC.cpp):
    // the server relays requests and answers between two participants and names the other party in 1000.
    // An allowance lasts until it is stopped or the meeting ends.
    void SetUserAllowRemotePC(const String& lUserDN);
    void SetUserShareMonitorRemotePC(const String& lUserDN, int32_t lMonitorNum);
    void SetUserStopRemotePC(const String& lUserDN);
    void SetUserAllowFileTransfer(const String& lUserDN);
    void SetUserDenyFileTransfer(const String& lUserDN);
    void SetUserResponseNetworkTool(const String& lUserDN, const String& lResponse);
    // The participant this computer allowed to control it, and the desktop shares made for it.
    String GetRemotePCUserDN() const;
    std::vector<String> GetRemotePCShareDNs() const;
    // The participant last allowed to send files in this meeting (empty: nobody).
    String GetFileTransferUserDN() const;
    void InvalidateAnnotationMode();

    TConferenceUserEvent OnRequestRemotePC;
    TRemotePCAllowEvent OnAllowRemotePC;
    TConferenceUserEvent OnDenyRemotePC;
    TConferenceUserEvent OnRequestFileTransfer;
    TConferenceUserEvent OnAllowFileTransfer;
    TConferenceUserEvent OnDenyFileTransfer;
    TNetworkToolEvent OnNetworkTool;
    TNetworkToolResponseEvent OnNetworkToolResponse;
    // 5 for 0-40 ms, 4 up to 60, 3 up to 100, 2 up to 140, 1 up to 190, else 0 (also for negative values).
    static int32_t GetPingRating(int32_t lPing);

    // ---- device database (vxConference.Devices.cpp); every load and lookup holds FDeviceDatabaseLock
    // Names the cache file and loads it (a missing file empties the database); a file that cannot be read
    // or is no device database raises to the caller.
    void InitializeDeviceDatabase(const String& lFilename);
    // The info is a copy: it stays valid after a newer database replaced the document.
    std::shared_ptr<TvxDeviceInfo> GetDeviceInfo(TvxDeviceType lDeviceType, const String& lDeviceName,
                                                 int32_t lFailureStep = 0);
    bool IsDeviceExcluded(TvxDeviceType lDeviceType, const String& lDeviceName);
    int32_t GetDeviceDatabaseVersion() const;
    String GetDeviceDatabaseFilename() const;
    // The latest news of the sound server's and udev's device notices, read and cleared by the device-change
    // timer (dsNormal when nothing came or went since).
    TvxDeviceState TakeAudioDeviceState() { return FAudioDeviceState.exchange(dsNormal); }
    TvxDeviceState TakeVideoDeviceState() { return FVideoDeviceState.exchange(dsNormal); }

    // ---- shares (vxConference.Shares.cpp): the share list changes only with the server's copy of a command,
    // the sender's own included.
    TConferenceShares& GetShares() { return *FShares; }
    // This client's live shares attach themselves here (not owned; null detaches).
    void SetLiveShares(IvxLiveShares* lLiveShares);
    // Copies the share's current live picture into lDestBitmap (nothing for a share the list does not hold).
    void AssignShareLiveBitmap(const String& lShareDN, TvxBitmap* lDestBitmap);
    void OutShareAdd(const String& lDN, const String& lCN, const String& lDescription, const String& lFilename,
                     TShareType lShareType, int32_t lWidth, int32_t lHeight, bool lAllowRemote);
    void OutShareStop(const String& lDN, bool lIsStored, TCSAction lCSAction);
    void OutShareShow(const String& lDN, int32_t lPage, int32_t lStep);
    void ShareContentFromStorage(const String& lContentId, TShareType lShareType);
    // A picture is also shown to this client through its own share list, queued until the share arrives.
    void OutShareLivePacket(const String& lDN, const uint8_t* lPacket, int32_t lSize, const TRect& lBoundaryRect);
    void OutShareLivePacket(const String& lDN, const TBytes& lPacket, const TRect& lBoundaryRect);
    void OutShareLivePacket(const String& lDN, const uint8_t* lPacket, int32_t lSize);
    void OutShareLivePacket(const String& lDN, const TBytes& lPacket);
    // Only the latest unsent pointer position (1361) and marquee of a share wait in the queue; a new cursor
    // shape (1364) is always delivered.
    void OutShareLivePointer(const String& lDN, const TPoint& lWorldPoint, int32_t lCursorHashCode, bool lMouseDown,
                             const TBytes& lCursorImage, const TPoint& lCursorHotSpot);
    void OutShareLiveMarquee(const String& lDN, const TRect& lWorldRect, bool lEnable);
    void OutShareLiveAudio(const String& lDN, const uint8_t* lPacket, int32_t lSize);
    void OutShareLiveAudio(const String& lDN, const TBytes& lPacket);
    void OutShareAnnotations(const String& lDN, const TBytes& lData);
    void OutShareAnnotations(const String& lDN, const TBytes& lData, const String& lUserDN);
    IvxShareAnnotator* GetShareAnnotator(const String& lShareDN);
    bool GetShareAnnotationMode(const String& lShareDN);
    void ValidateAnnotationMode();
    void PutLiveAnnotatorsInViewMode();
    TShareAddEvent OnShareAdd;
    TShareDeleteEvent OnShareDelete;
    TShareShowEvent OnShareShow;
    TShareShowEvent OnSharePaint; // the share's picture changed; at most PaintFrameRate times a second
    TShareLivePointerPositionEvent OnShareLivePointerPosition;

    // ---- documents (vxConference.Documents.cpp): the server hands a document share's PDF out on request, in
    // chunks; the share list opens it once the last chunk is in.
    void GetShareDocument(const String& lShareDN);
    TNotifyEvent OnDocumentConvertBegin;
    TDocumentConvertEndEvent OnDocumentConvertEnd;
    TDocumentConvertStepEvent OnDocumentConvertStep;
    TDocumentConvertMessageEvent OnDocumentConvertMessage;
    TDocumentDownloadProgressEvent OnDocumentDownloadProgress;
    TDocumentDownloadEndEvent OnDocumentDownloadEnd;

    // ---- remote control of a share (vxConference.RemoteControl.cpp): a viewer asks, the owner allows or
    // denies, and while control holds the controller's mouse and keys reach the owner's live share. The
    // server names the sender of every input command; the owner applies it only from the participant it
    // allowed, and only for that share.
    void SetShareMousePosition(const String& lShareDN, int32_t lX, int32_t lY);
    void SetShareMouseDown(const String& lShareDN, int32_t lX, int32_t lY, TMouseButton lButton, bool lCtrl, bool lAlt,
                           bool lShift);
    void SetShareMouseUp(const String& lShareDN, int32_t lX, int32_t lY, TMouseButton lButton, bool lCtrl, bool lAlt,
                         bool lShift);
    void SetShareKeyDown(const String& lShareDN, uint16_t lKey);
    void SetShareKeyUp(const String& lShareDN, uint16_t lKey);
    void SetShareClipboard(const String& lShareDN, const String& lUserDN, const String& lText);
    void SetShareRequestControl(const String& lShareDN);
    void SetShareAllowControl(const String& lShareDN, const String& lUserDN);
    void SetShareDenyControl(const String& lShareDN, const String& lUserDN);
    void SetShareStopControl(const String& lShareDN);
    bool GetShareControl(const String& lShareDN);
    bool InShareControlOfUser(const String& lUserDN);
    bool InShareControlOfUserAndShare(const String& lUserDN, const String& lShareDN);
    // Stops every controlled share whose owner or controller is that participant.
    void StopControlOfUser(const String& lUserDN);
    void RunAsAdmin(const String& lShareDN, const String& lControlUserDN);
    void SetRelaunch(const String& lShareDN, const String& lControlUserDN);

    TShareUserEvent OnShareRequestControl;
    TShareShowEvent OnShareAllowControl;
    TShareShowEvent OnShareDenyControl;
    TShareUserEvent OnShareBeginControlled;
    TShareShowEvent OnShareEndControlled;
    TShareShowEvent OnShareStopControl;
    TShareTextEvent OnShareClipboard;
    TShareUserEvent OnRunAsAdmin;
    TShareUserEvent OnSetRelaunch;

    // ---- room systems, SIP calls and the server's recording (vxConference.RoomSystems.cpp): the server
    // places the calls and records; the engine frames the requests and reports the answers.
    void SipPlaceCall(const String& lAddress);
    void SipHangup(const String& lDN);
    // Asks for a dial-in address for room systems; it arrives with the conference data.
    void SipProxyAdd();
    void SipProxyDelete(const String& lDN);
    void SipSendDTMF(const String& lDN, const String& lDTMF, TRoomSystemDtmfMode lMode);
    void SSRecordingStart(const TRecordingParams& lParams);
    void SSRecordingStop();
    // Stops the recording of the server's shared recorder.
    void SSRecordingSharedStop();
    void SSRecordingPause();
    void SSRecordingResume();
    void SSRecordingInquireState();
    TProxyStatusEvent OnProxyStatus;
    TSSRecordingErrorEvent OnSSRecordingError;
    TSSRecordingStateEvent OnSSRecordingState;

    // ---- invitations, downloads and service information (vxConference.Services.cpp)
    // The server mails the invitations.
    void SendInvites(const TGUID& lTemplateId, const String& lEmails, bool lEmailToSelf, bool lSendICal,
                     const String& lSubject, const String& lReplyTo, const String& lMessage, TContentType lContentType);
    void SetDownloadGetFileInfo(const String& lFilename);
    void SetDownloadGetFile(const String& lFilename);
    // The build number of the installer the server offers (of the server's own version when it names
    // none); 0 when there is none.
    int32_t GetInstallerVersion();
    // What the server pushed last; copies, as the data session's dispatch thread may replace them.
    TTermsOfService GetTermsOfService() const;
    String GetTutorialInvitationsUrl() const;
    String GetTutorialSettingsUrl() const;
    String GetTutorialSharingUrl() const;
    String GetTutorialPrivilegesUrl() const;
    String GetTrialUrl() const;
    TDownloadFileInfoEvent OnDownloadFileInfo;
    TDownloadFileEvent OnDownloadFile;

    // ---- applications to share (vxConference.Applications.cpp; main thread). Window handles are X window ids.
    static constexpr int32_t cErrorApplication = 1005;
    int32_t GetInstalledApplications();
    String GetInstalledApplicationCaption(int32_t lIndex);
    String GetInstalledApplicationPath(int32_t lIndex);
    String GetInstalledApplicationLnk(int32_t lIndex);
    int32_t GetRunningApplications();
    uintptr_t GetRunningApplicationHandle(int32_t lIndex);
    String GetRunningApplicationCaption(int32_t lIndex);
    void DeleteRunningApplications();
    void ShareApplication(const String& lShareDN, const String& lShareCN, int32_t lHandle);
    void ShareRunningApplication(const String& lShareDN, const String& lShareCN, int32_t lIndex);
    void ShareRunningApplicationByHandle(const String& lShareDN, const String& lShareCN, uintptr_t lHandle);
    void ShareInstalledApplication(const String& lShareDN, const String& lShareCN, int32_t lIndex);
    TRunningApplicationReadyEvent OnShareLiveRunningApplicationReady;

    // ---- shared files and file transfer between two participants (vxConference.Files.cpp), both in chunks
    // of at most 32768 bytes on the data session.
    // Uploads the file (at most 15,000,000 bytes; a larger one is not shared).
    void ShareFile(const String& lShareDN, const String& lShareFile, bool lStoreFile);
    // Asks for a shared file; it is saved to lShareFile, wherever the server says it goes.
    void GetFile(const String& lShareDN, const String& lShareFile);
    void StopFile(const String& lShareDN);
    void OnFileEndProgressAtConference(TObject* Sender, const String& lFileDN);
    // An empty target path asks for the drives.
    void GetFilesRequestList(const String& lFilesDN, const String& lTargetDN, const String& lTargetPath);
    // Pulls files of lSourceDN's folder lSourcePath into this computer's folder lTargetPath.
    void GetFiles(const String& lFilesDN, const String& lTargetPath, const String& lSourceDN, const String& lSourcePath,
                  const TStrings& lSourceFiles);
    // Pushes files of this computer into lTargetDN's folder lTargetPath.
    void SetFiles(const String& lFilesDN, const String& lSourcePath, const TStrings& lSourceFiles,
                  const String& lTargetDN, const String& lTargetPath);
    void RequestConfirmCopyable(const String& lFilesDN, const String& lTargetDN, const String& lSize,
                                const String& lTargetPath);
    void OutFileTransferList(const String& lFilesDN, const String& lTargetDN, const String& lPath);
    void OutFileTransferStorageSpace(const String& lFilesDN, const String& lTargetDN, const String& lPath,
                                     const String& lSize);
    void OutFileTransferAbort(const String& lFilesDN, const String& lTargetDN);
    // The newest file sender while it runs and has not been aborted, else null.
    TFileSender* GetFileSender() const;
    // The receiver, the downloads and pulls asked for, and the file threads (their own lock).
    TConferenceFiles& GetFileTransfers() { return *FFiles; }
    TFileAddEvent OnFileAdd;
    TEndProgressEvent OnFileDelete;
    TUploadProgressEvent OnFileUploadProgress;
    TFileDownloadProgressEvent OnFileDownloadProgress;
    TEndProgressEvent OnFileEndProgress;
    TFileTransferBeginListEvent OnFileTransferBeginList;
    TFileTransferAddListEvent OnFileTransferAddList;
    TEndProgressEvent OnFileTransferEndList;
    TFileTransferProgressEvent OnFileTransferSendProgress;
    TFileTransferProgressEvent OnFileTransferReceiveProgress;
    TEndProgressEvent OnFileTransferEndProgress;
    TFileTransferCopyableEvent OnFileTransferCopyable;

    // ---- share requests (vxConference.ShareRequests.cpp; main thread): starting and stopping shares of each
    // kind, the share list's and the live shares' answers, and the settings of live sharing, capped by the
    // meeting. A share enters the list when the server returns its 1300. Window handles are X window ids.
    bool ShareDesktop(const String& lShareDN, const String& lShareCN, int32_t lHandle, int32_t lMonitorNum,
                      bool lAllowRemote);
    void ShareRegion(const String& lShareDN, const String& lShareCN);
    void SharePresentation(const String& lShareDN, const String& lShareCN, int32_t lEncodeFramerate);
    void PutPresentationVideoFrame(const String& lShareDN, const TVideoFrameParams& lParams);
    // Shares a window of the desktop's default web browser, started when none of its windows is there.
    bool ShareWebBrowser(const String& lShareDN, const String& lShareCN);
    // Opens the document with the program registered for it and shares that program's window.
    void ShareDocumentInApplication(const String& lShareDN, const String& lShareCN, const String& lDocumentFilename);
    // Uploads the PDF; the server hands it to everyone once it is whole.
    void ShareDocument(const String& lShareDN, const String& lShareCN, const String& lShareFile, bool lStoreFile);
    // Announced at least 400 x 300.
    void ShareWhiteboard(const String& lShareDN, const String& lShareCN, int32_t lWidth, int32_t lHeight);
    // Stops this client's live share of the DN, if any, and asks the meeting to stop the share in any case.
    void CloseShare(const String& lShareDN, bool lIsStored, TCSAction lCSAction, TLiveShareStopReason lCloseReason);
    void ShareLiveStopWithConfirmation(const String& lShareDN);
    // Prints the page's annotations when the target is a TvxAnnotationCanvas; nothing otherwise.
    void SharePrintAnnotations(const String& lShareDN, int32_t lPage, TObject* lTargetCanvas);
    // Asks the meeting to show the page.
    void SetShareShow(const String& lShareDN, int32_t lPage, int32_t lStep);
    // Only this client's list turns to the page.
    void SetSharePage(const String& lShareDN, int32_t lPage, int32_t lStep);

    bool IsShare(const String& lShareDN);
    String GetShareDN();
    String GetShareCN(const String& lShareDN);
    String GetShareDescription(const String& lShareDN);
    String GetShareFilename(const String& lShareDN);
    String GetShareOwner(const String& lShareDN);
    bool GetShareActive(const String& lShareDN);
    TShareType GetShareType(const String& lShareDN);
    int32_t GetShareWidth(const String& lShareDN);
    int32_t GetShareHeight(const String& lShareDN);
    void GetShareDimensions(const String& lShareDN, int32_t& lWidth, int32_t& lHeight);
    void GetShareDominantDimensions(const String& lShareDN, int32_t& lWidth, int32_t& lHeight);
    bool GetShareHasAnnotations(const String& lShareDN, int32_t lPageNum);
    int32_t GetSharePages(const String& lShareDN);
    int32_t GetSharePageSteps(const String& lShareDN, int32_t lPage);
    int32_t GetSharePage(const String& lShareDN);
    int32_t GetShareStep(const String& lShareDN);
    // The list keeps the thumbnail.
    TvxBitmap* GetSharePageThumbnail(const String& lShareDN, int32_t lPage, int32_t& lWidth, int32_t& lHeight);
    TSize ShareRasterizePage(const String& lShareDN, int32_t lPage, TvxBitmap& lBitmap);
    void ShareSaveDocument(const String& lShareDN, const String& lPdfFilename);
    TvxBitmap* GetShareResampleBitmap(const String& lShareDN);
    // Draws that rectangle of the share's view onto the same rectangle of the canvas.
    bool DrawShareResampleBitmap(const String& lShareDN, TCanvas* lCanvas, const TRectF& lDR);
    void GetShareResampleBitmap(const String& lShareDN, const TBitmapProc& lProc);
    int32_t GetShareResampleDC(const String& lShareDN);
    int32_t GetShareResampleWidth(const String& lShareDN);
    int32_t GetShareResampleHeight(const String& lShareDN);
    void GetShareResampleDimensions(const String& lShareDN, int32_t& lWidth, int32_t& lHeight);
    TRect GetShareResampleInvalidateRect(const String& lShareDN);
    void SetShareResampleFitToZoom(const String& lShareDN, int32_t lZoom);
    void SetShareResampleFitToWidth(const String& lShareDN, int32_t lWidth);
    void SetShareResampleFitToHeight(const String& lShareDN, int32_t lHeight);
    void SetShareResampleRedraw(const String& lShareDN);
    void SetShareResampleFitInView(const String& lShareDN, int32_t lWidth, int32_t lHeight, bool lKeepAspectRatio);
    bool GetShareResampleZoom(const String& lShareDN, float& lZoomX, float& lZoomY);
    TvxBitmap* GetShareLiveCursorImage(const String& lShareDN);
    TPoint GetShareLiveCursorHotSpot(const String& lShareDN);

    bool GetShareLiveExists(const String& lShareDN);
    bool GetShareLiveExists(uintptr_t lHandle);
    uintptr_t GetShareLiveWindow(const String& lShareDN);
    uintptr_t GetShareLiveFocusWindow(const String& lShareDN);
    TRect GetShareLiveBoundaryRect(const String& lShareDN);
    bool GetShareLiveFocused(const String& lShareDN);
    int32_t GetShareLiveMonitorNum(const String& lShareDN);
    TShareType GetShareLiveType(const String& lShareDN);
    String GetShareLiveControlDN(const String& lShareDN);
    int32_t GetShareLiveActiveCount();
    bool GetShareLiveSharingAudio();

    void SetShareLiveQuality(int32_t lQuality);
    int32_t GetShareLiveQuality();
    // Encoding, cursor and marquee rates of this client's live shares.
    void SetShareLiveOutFrames(int32_t lFrames);
    // The paint rate of the shares shown here.
    void SetShareLiveInFrames(int32_t lFrames);
    void SetShareLiveQualityEnabled(bool lValue);
    bool GetShareLiveQualityEnabled();
    void SetShareLiveCaptureDisableAero(bool lValue);
    bool GetShareLiveCaptureDisableAero();
    void SetShareLiveDisableAeroEnabled(bool lValue);
    bool GetShareLiveDisableAeroEnabled();
    void SetShareLiveCaptureDisableUIEffects(bool lValue);
    bool GetShareLiveCaptureDisableUIEffects();
    void SetShareLiveDisableUIEffectsEnabled(bool lValue);
    bool GetShareLiveDisableUIEffectsEnabled();
    // Turning the wallpaper off may be refused by OnShareLiveDisableWallpaper; answers whether it was allowed.
    bool SetShareLiveCaptureDisableWallpaper(bool lValue);
    bool GetShareLiveCaptureDisableWallpaper();
    void SetShareLiveDisableWallpaperEnabled(bool lValue);
    bool GetShareLiveDisableWallpaperEnabled();
    // Once the user chose (lUpdateByUser), the program's changes and restores no longer apply.
    void SetShareLiveCaptureLayeredWindows(bool lEnable, bool lUpdateByUser);
    bool GetShareLiveCaptureLayeredWindows();
    void StoreShareLiveCaptureLayeredWindows();
    void RestoreShareLiveCaptureLayeredWindows();
    TShareLiveStopConfirmEvent OnShareLiveStopWithConfirmation;
    TShareLiveDisableWallpaperEvent OnShareLiveDisableWallpaper;
    // A live share of this client is about to share, or stop sharing, the sound it plays; may refuse.
    TShareLiveEnableAudioEvent OnShareLiveEnableAudio;
    // The program changed a live-share option the user sees.
    TNotifyEvent OnShareLiveOptionsChanged;
    // ---- saving, printing and copying a share's picture (vxConference.LiveCapture.cpp). The wishes for this
    // client's own live share ride on one capture of its next picture; ShareSaveBitmap and ShareSnapshotBitmap
    // start from the picture the engine holds. A worker thread draws the annotations, writes the files and
    // fills the clipboard; its reports are raised on the main thread, failures as OnError (1005, code) when
    // no event of their own is assigned. Result codes: cLiveCapture* (vxLiveCapture.h).
    // Without a name the user is asked for one (OnShareLiveSaveRequest).
    void RequestShareLiveSave(const String& lShareDN);
    void RequestShareLiveSave(const String& lShareDN, const String& lOutPath, TShareSaveType lOutType);
    void RequestShareLiveSnapshot(const String& lShareDN);
    void RequestShareLivePrint(const String& lShareDN);
    // Saves a copy of lBitmap, or without one the share's current picture.
    void ShareSaveBitmap(const String& lShareDN, const String& lFileName, TShareSaveType lFileType, TvxBitmap* lBitmap,
                         bool lNeedAnnotation);
    // Copies the share's current picture with its annotations to the clipboard.
    void ShareSnapshotBitmap(const String& lShareDN);
    // Takes the share's open request out (null when there is none); a later capture reports to nobody.
    void CancelShareLiveCaptureRequest(const String& lShareDN,
                                       std::shared_ptr<IvxConferenceLiveshareCpatureRequest>& lRequest);
    void ClearAllShareLiveCaptureRequest();
    // The first worker of the share runs on but reports only its requests to name a file.
    void CancelLiveShareCaptureWorker(const String& lDN);
    // The same for every worker; then waits until all of them ended.
    void CancelAllLiveShareCaptureWorker();
    // Workers whose thread has not ended, detached ones included.
    int32_t GetLiveShareCaptureWorkerCount();
    TPointF GetShareLiveNotiferScreenPosition(const String& lShareDN);
    TObject* GetShareLiveObjectAtNotifierPosition(const String& lShareDN);
    // The received pointer in view coordinates, and whether it has a button down.
    TPoint GetShareLivePointerPosition(const String& lShareDN);
    bool GetShareLivePointerDown(const String& lShareDN);
    TShareLiveSaveEvent OnShareLiveSave;
    TShareLiveSnapshotEvent OnShareLiveSnapshot;
    TShareLiveRequestPrintEvent OnShareLiveRequestPrint;
    TShareLiveSaveRequestEvent OnShareLiveSaveRequest;

  private:
    void AddShareLiveCaptureWish(const char16_t* lName, const String& lShareDN,
                                 const std::function<void(IvxConferenceLiveshareCpatureRequest&)>& lWish);
    void OnLiveShareCaptureComplete(TObject* Sender, const String& lDN, TLiveShareCaptureResult lResult,
                                    const TvxBitmap* lCapturedBitmap);
    void StartLiveShareCaptureWorker(const std::shared_ptr<IvxConferenceLiveshareCpatureRequest>& lRequest,
                                     TLiveShareCaptureResult lResult, std::unique_ptr<TvxBitmap> lCapturedBitmap,
                                     const String& lDN);
    void OnLiveShareCaptureWorkerTerminate(TLiveShareCaptureWorker* lWorker);
    void OnLiveShareCaptureWorkerSave(TObject* Sender, const String& lDN, const String& lFileName, int32_t lResult);
    void OnLiveShareCaptureWorkerSnapshot(TObject* Sender, const String& lDN, int32_t lResult);
    void OnLiveShareCaptureWorkerPrintRequest(TObject* Sender, const String& lDN, int32_t lError,
                                              TvxBitmap* lTargetBitmap);
    void OnLiveShareCaptureWorkerRequestSave(TObject* Sender, const String& lDN, TvxBitmap* lShareBitmap);
    // Runs on the worker's thread.
    void OnLiveShareCaptureDrawAnnotation(TObject* Sender, const String& lDN, TvxBitmap* lTargetBitmap);
    // Null when the share list does not hold the share or its type has no picture.
    std::unique_ptr<TvxBitmap> GetShareCurrentPicture(const String& lShareDN);
    void DetachLiveShareCaptureWorkers(bool lKeepSaveRequest);
    void WaitForLiveShareCaptureWorkers();
    // The engine is going: no capture reaches it any more and no worker reports to it; then no worker outlives it.
    void SilenceLiveShareCaptures();
    void EndLiveShareCaptures();
    // Never held while an event is raised or a thread is waited for. Order: a completion's link lock, then
    // this, then a request's lock.
    TCriticalSection FLiveShareCaptureLock;
    std::map<String, std::shared_ptr<IvxConferenceLiveshareCpatureRequest>>
        FLiveShareCaptureRequests VX_GUARDED_BY(FLiveShareCaptureLock);
    std::vector<TLiveShareCaptureWorker*> FLiveShareCaptureWorkers VX_GUARDED_BY(FLiveShareCaptureLock);
    int32_t FLiveShareCaptureRunning VX_GUARDED_BY(FLiveShareCaptureLock) = 0;
    TEvent FLiveShareCaptureWorkerEnded{false, false}; // auto-reset: a worker ended
    const std::shared_ptr<TLiveShareCaptureLink> FLiveShareCaptureLink = std::make_shared<TLiveShareCaptureLink>(this);

  public:
    // ---- end of the share pictures

    // ---- the sessions' handlers
    void OnTCPConnect(TObject* Sender);
    void OnTCPDisconnect(TObject* Sender);
    void OnTCPError(TObject* Sender, int32_t lSocketError);
    void OnTCPDataCorrupt(TObject* Sender, uint16_t lCommand);
    void OnTCPDispatch(TObject* Sender, const TBytes& lData, uint16_t lCommand, bool& lHandled);
    void OnTCPSynchronizedDispatch(TObject* Sender, const TBytes& lData, uint16_t lCommand);
    void OnProxyUnauthorized(TObject* Sender);
    mutable TCriticalSection FProxyUnauthorizedLock;
    String FProxyUnauthorizedHost VX_GUARDED_BY(FProxyUnauthorizedLock);

    // ---- events (raised on the main thread)
    TConferenceErrorEvent OnError;
    TNotifyEvent OnConnected;
    TNotifyEvent OnDisconnected;
    TStatusEvent OnStatus; // raised by the server's 3900 (vxConference.Participants.cpp)
    // Raised on the data session's dispatch thread; set through GetProxyDebugInfo.
    TProxyDebugInfoEvent OnProxyDebugInfo VX_GUARDED_BY(FProxyDebugInfoLock);

    // Joining and the conference data.
    TConferenceOpenEvent OnConferenceOpen;
    TConferenceTextEvent OnConferenceEnter; // the meeting's DN
    TNotifyEvent OnConferenceEntered;
    TNotifyEvent OnConferenceClose;
    TNotifyEvent OnConferencePassword;
    TConferenceDataEvent OnConferenceMessage;
    TConferenceDataEvent OnConferenceDenied;
    TConferenceDataEvent OnConferenceWaiting;
    TConferenceDataEvent OnConferenceDoneWaiting;
    TConferenceTextEvent OnConferenceRelocated; // the address to go to
    TNotifyEvent OnConferenceAudioCall;
    TConferenceTextEvent OnConferenceUpdate; // the meeting's DN
    TConferenceTextEvent OnConferenceCN;
    TConferenceSettingsEvent OnConferenceSettings;
    TConferenceAudioTypeEvent OnConferenceAudioType;
    TConferenceAudioSourcesEvent OnConferenceAudioSources;
    TConferenceAudioBandEvent OnConferenceAudioBand;
    TConferenceVideoTypeEvent OnConferenceVideoType;
    TConferenceVideoResolutionEvent OnConferenceVideoResolution;
    TConferenceVideoFramesEvent OnConferenceVideoFrames;
    TConferenceVideoQualityEvent OnConferenceVideoQuality;
    TConferenceVideoCodecEvent OnConferenceVideoCodec;
    TConferenceVideoAspectRatioEvent OnConferenceVideoDisplayAspectRatio;
    TConferencePrivilegesEvent OnConferencePrivileges;
    TConferenceLayoutEvent OnConferenceLayout;
    TConferenceDataEvent OnConferenceLayoutData;
    TConferenceCallProviderEvent OnConferenceCallProvider;
    TConferenceDefaultRoleEvent OnConferenceDefaultRole;
    TNotifyEvent OnConferenceRoomSystemDialInInfoUpdate;

    // Participants.
    TConferenceUserEvent OnUserAdd;
    TConferenceUserEvent OnUserUpdate;
    TConferenceUserEvent OnUserDelete;
    TConferenceUserEvent OnUserAudioChange;
    TConferenceUserEvent OnUserVideoChange;
    TConferenceUserCNEvent OnUserCN;
    TConferenceUserLevelEvent OnUserLevel;
    TConferenceUserPrivilegesEvent OnUserPrivileges;
    TConferenceUserAudioStateEvent OnUserAudioState;
    TConferenceUserAudioConferenceTypeEvent OnUserAudioConferenceType;
    TConferenceUserAudioRecordingDeviceEvent OnUserAudioRecordingDevice;
    TConferenceUserIntegerEvent OnUserAudioRecordingVolume;
    TConferenceUserBooleanEvent OnUserAudioRecordingBoost;
    TConferenceUserAudioPlaybackDeviceEvent OnUserAudioPlaybackDevice;
    TConferenceUserIntegerEvent OnUserAudioPlaybackVolume;
    TConferenceUserBooleanEvent OnUserAudioANC;
    TConferenceUserBooleanEvent OnUserAudioAEC;
    TConferenceUserVideoStateEvent OnUserVideoState;
    TConferenceUserIntegerEvent OnUserVideoFrames;
    TConferenceUserVideoQualityEvent OnUserVideoQuality;
    TConferenceUserTextEvent OnUserVideoDevice;
    TConferenceUserTextEvent OnUserVideoInput;
    TConferenceUserIntercallEvent OnUserIntercall;
    TConferenceUserBooleanEvent OnUserRoomSystemShareEnabled;

    // ---- fields the application logic sets before connecting
    bool FAutoProxy = true;
    TProxyTypes FProxyType = ptNone;
    String FProxyAddress;
    int32_t FProxyPort = 0;
    String FProxyUser;
    String FProxyPassword;
    String FProxyAutoConfigUrl;
    // The proxy host FProxyUser and FProxyPassword were given for; empty: FProxyAddress.
    String FProxyCredentialsHost;
    std::atomic<bool> FProxyUnauthorized{false};
    std::atomic<bool> FActiveMediaShare{false};
    // The proxy that refused the credentials last (the host the user's answer is for).
    String GetProxyUnauthorizedHost() const;
    // Once every connect attempt has ended without a connection: the reasons (one a line) of those that were
    // refused in a way that waiting will not mend; empty while an attempt may still succeed.
    String GetConnectFailure();
    bool FEnabledRedirect = true;

    // ---- media shares (vxConference.MediaShares.cpp): a media file played to the meeting (1380-1387).
    void ShareMediaFile(const String& lShareDN, const String& lShareCN, const String& lShareFile);
    void CloseMediaShare(const String& lShareDN);
    void SetMediaVolumeToOthers(const String& lShareDN, int32_t lVolume);
    void OutShareMediaAdd(const String& lDN, const String& lCN, int32_t lWidth, int32_t lHeight);
    void OutShareMediaDelete(const String& lDN);
    void OutShareMediaShow(const String& lDN);
    TConferenceMediaShare* GetShareMedia(const String& lShareDN);
    String GetShareMediaCN(const String& lShareDN);
    String GetShareMediaOwner(const String& lShareDN);
    bool DoShareMediaSetup(TConferenceMediaSharePresenter* lShare, TConferenceMediaTranscodeParams& lParams);
    TConferenceMediaShares& GetMediaShares() { return *FMediaShares; }
    TShareShowEvent OnShareMediaAdd;
    TShareShowEvent OnShareMediaDelete;
    TShareShowEvent OnShareMediaShow;
    TShareMediaSetupEvent OnShareMediaSetup;
    TShareMediaVolumeEvent OnShareMediaVolume;

    // ---- server facts (written by the data session's dispatch thread during the handshake, read later)
    String FServerVersion, FProduct, FCompany, FCompanyUrl, FCopyright, FTrademark, FInstallerVersion, FInstallerName,
        FZrtHostName;
    TBytes FProductLogo;
    int32_t FMinVersion = 0, FCurrentVersion = 0;

  private:
    void RegisterDeviceNotifications();
    void UnregisterDeviceNotifications();
    // One slot per session type: the session in use, a replacement being connected and the one it displaced.
    struct TSessionSlot {
        TCriticalSection Lock;
        TvxTCPSession* Active VX_GUARDED_BY(Lock) = nullptr;
        TvxTCPSession* Pending VX_GUARDED_BY(Lock) = nullptr;
        TvxTCPSession* Previous VX_GUARDED_BY(Lock) = nullptr;
        bool Handshaken VX_GUARDED_BY(Lock) = false;
    };
    struct TQosEntry {
        bool Enabled = false;
        int32_t TrafficType = QOSTrafficTypeAudioVideo;
    };
    // Runs lBody with the slot's Active session under the slot lock; false without one.
    template <class F> bool WithActive(TSessionType lSessionType, F&& lBody) {
        TSessionSlot& slot = FSlots[lSessionType];
        TLockGuard g(slot.Lock);
        if (!slot.Active) return false;
        lBody(*slot.Active);
        return true;
    }
    TvxTCPSession* NewSession(TSessionType lSessionType);
    TvxTCPSession* NewRaceSession(int32_t lPort);
    void CopySessionSettings(TvxTCPSession& lTarget, TvxTCPSession& lSource);
    // Removes the sessions from the list and their slots (under the locks), then closes them outside both.
    void CloseSessions(const std::vector<TvxTCPSession*>& lSessions);
    void CloseSession(TvxTCPSession* lSession) { CloseSessions({lSession}); }
    bool Listed(TvxTCPSession* lSession);
    TvxTCPSession* AsSession(TObject* Sender);
    String BuildConnectionText(TvxTCPSession& lSession);
    int64_t StopwatchStamp() const;
    static constexpr int64_t cStopwatchFrequency = 1000000000; // StopwatchStamp counts nanoseconds

    void OutHandshakeConnect(TvxTCPSession& lSession);
    void InHandshakeStart(TvxTCPSession& lSession, const TBytes& lData);
    void OutHandshakeStartTLS(TvxTCPSession& lSession);
    void InHandshakeStartTLS(TvxTCPSession& lSession);
    void OutHandshakeSettings(TvxTCPSession& lSession);
    const TBytes& SystemInformationXml();
    void InHandshakeSettings(TvxTCPSession& lSession, const TBytes& lData);
    void OutHandshakeConnected(TvxTCPSession& lSession);
    void InHandshakeConnectedSync(TvxTCPSession& lSession, const TBytes& lData);
    void OutHandshakeConnection();
    void InSessionReplaced(TvxTCPSession& lSession);
    void InRedirect(const TBytes& lData);
    void InHandshakeDisconnectedSync();
    void InKeepAlive(TvxTCPSession& lSession, const TBytes& lData);
    // Joining (conference/vxConference.Join.cpp).
    void InConferenceOpen(const TBytes& lData);
    void InConferenceOpenSync(const TBytes& lData);
    void OutConferenceEnter(const String& lData);
    void InConferenceEnter();
    void InConferenceEnterSync(const TBytes& lData);
    void InConferenceCloseSync();
    void InConferenceUpdateSync(const TBytes& lData);
    void InConferencePasswordSync();
    void InConferenceMessageSync(const TBytes& lData);
    void InConferenceDeniedSync(const TBytes& lData);
    void InConferenceWaitingSync(const TBytes& lData);
    void InConferenceDoneWaitingSync(const TBytes& lData);
    void InConferenceRelocated(TvxTCPSession& lSession);
    void InConferenceRelocatedSync(const TBytes& lData);
    void InConferenceAudioCallSync();
    // Participants (conference/vxConference.Users.cpp).
    void InUserUpdateSync(const TBytes& lData);
    void InUserDeleteSync(const TBytes& lData);
    void InChatAdd(const TBytes& lData);
    void InChatAddSync(const TBytes& lData);
    void InChatDelete(const TBytes& lData);
    void InChatDeleteSync(const TBytes& lData);
    void InChatTextSync(const TBytes& lData);
    // Removes every chat, raising OnChatDelete for each (the conference is cleared).
    void ClearChats();
    void InWaitingListUpdate(const TBytes& lData);
    void InWaitingListUpdateSync(const TBytes& lData);
    void InWaitingListDeleteSync(const TBytes& lData);
    void InWaitingListStateSync(const TBytes& lData);
    void InUserFollowLayoutSync();
    void InUserCongestedSync(const TBytes& lData);
    void InStatusSync(const TBytes& lData);
    void InUserPing(const TBytes& lData);
    void InRoomSystemMixedUserUpdate(const TBytes& lData);
    void OnTimerUserPing(TObject* Sender);
    // Conference control (conference/vxConference.Control.cpp).
    void InConferenceEnableSync(const TBytes& lData);
    void InQuestionnaireDefinition(const TBytes& lData);
    void InViral(const TBytes& lData);
    // The device database (conference/vxConference.Devices.cpp).
    void InDeviceDatabase(const TBytes& lData);
    // Raised hands and recording users (conference/vxConference.Hands.cpp).
    void InRaiseHandAdd(const TBytes& lData);
    void InRaiseHandAddSync(const TBytes& lData);
    void InRaiseHandDelete(const TBytes& lData);
    void InRaiseHandDeleteSync(const TBytes& lData);
    void InRaiseHandDeleteAll();
    void InRaiseHandDeleteAllSync();
    void InRecordingUserAdd(const TBytes& lData);
    void InRecordingUserAddSync(const TBytes& lData);
    void InRecordingUserDelete(const TBytes& lData);
    void InRecordingUserDeleteSync(const TBytes& lData);
    void InRecordingSettings(const TBytes& lData);
    void InRecordingNoticeSync(uint16_t lCommand, const TBytes& lData);
    // Room systems, recording and services (vxConference.RoomSystems.cpp, vxConference.Services.cpp).
    void InSipDeleteDialInProxy(const TBytes& lData);
    void InSipDeleteDialInProxySync();
    void InProxyStatus(const TBytes& lData);
    void InProxyError(const TBytes& lData);
    void InProxyDebugInfo(const TBytes& lData);
    void InSSRecordingError(const TBytes& lData);
    void InSSRecordingState(const TBytes& lData);
    // Shares (conference/vxConference.Shares.cpp).
    void InShareAdd(const TBytes& lData);
    void InShareAddSync(const TBytes& lData);
    void InShareStop(const TBytes& lData);
    void InShareStopSync(const TBytes& lData);
    void InShareShow(const TBytes& lData);
    void InShareShowSync(const TBytes& lData);
    void InShareReady(const TBytes& lData);
    void InShareLivePacket(const TBytes& lData);
    void InShareLivePointer(const TBytes& lData);
    void InShareLivePointerSync(const TBytes& lData);
    void InShareLivePointerImages(const TBytes& lData);
    void InShareLiveMarquee(const TBytes& lData);
    void InShareLiveAudio(const TBytes& lData);
    void InShareAnnotations(const TBytes& lData);
    // Documents (conference/vxConference.Documents.cpp).
    void InDocumentChunk(const TBytes& lData);
    void InDocumentChunkSync(const TBytes& lData);
    void InDocumentConvertBeginSync();
    void InDocumentConvertEndSync(const TBytes& lData);
    void InDocumentConvertStepSync(const TBytes& lData);
    void InDocumentConvertMessageSync(const TBytes& lData);
    bool HandleDocumentDispatch(const TBytes& lData, uint16_t lCommand);
    bool HandleDocumentMain(const TBytes& lData, uint16_t lCommand);
    // Remote control (conference/vxConference.RemoteControl.cpp).
    void InShareMousePosition(const TBytes& lData);
    void InShareMouseButton(const TBytes& lData, bool lDown);
    void InShareKey(const TBytes& lData, bool lDown);
    void InShareClipboardSync(const TBytes& lData);
    void InShareRequestControlSync(const TBytes& lData);
    void InShareAllowControlSync(const TBytes& lData);
    void InShareDenyControlSync(const TBytes& lData);
    void InShareStopControlSync(const TBytes& lData);
    void InShareBeginControlledSync(const TBytes& lData);
    void InShareEndControlledSync(const TBytes& lData);
    // The live share of this client that accepts input from that participant for that share, or null.
    IvxLiveShares* ControlledLiveShare(const String& lShareDN, const String& lUserDN);
    bool HandleControlDispatch(const TBytes& lData, uint16_t lCommand);
    void InRequestRemotePCSync(const TBytes& lData);
    void InAllowRemotePCSync(const TBytes& lData);
    void InDenyRemotePCSync(const TBytes& lData);
    void InShareMonitorRemotePCSync(const TBytes& lData);
    void InStopRemotePC();
    void InFileTransferSync(const TBytes& lData, uint16_t lCommand);
    void InRequestNetworkToolSync(const TBytes& lData);
    void InResponseNetworkToolSync(const TBytes& lData);
    // A controlled share ended: it leaves the remote-computer session, which ends with its last share.
    void RemotePCShareEnded(const String& lShareDN);
    // The meeting ended: every allowance of it goes.
    void ClearRemotePC();
    bool HandleRemotePCMain(const TBytes& lData, uint16_t lCommand);
    void HandleControlMain(const TBytes& lData, uint16_t lCommand);
    // Removes every share, raising OnShareDelete for each (the conference is cleared).
    void ClearShares();
    bool HandleShareDispatch(const TBytes& lData, uint16_t lCommand);
    void HandleShareMain(const TBytes& lData, uint16_t lCommand);
    void InDownloadFileInfo(const TBytes& lData);
    void InDownloadFile(const TBytes& lData);
    void InSalesOfficeInfo(const TBytes& lData);
    void InTermsOfService(const TBytes& lData);
    // Shared files and file transfer (conference/vxConference.Files.cpp).
    void OnFileUploadProgressAtConference(TObject* Sender, const String& lDN, const String& lFilename, int32_t lPercent,
                                          bool& lAbort);
    void OnFileReceiverError(const TObject* Sender, const String& Msg);
    void InFileAddSync(const TBytes& lData);
    void InFileStopSync(const TBytes& lData);
    void InFileChunk(const TBytes& lData);
    void InFileChunkSync(const TBytes& lData);
    bool IsFileTransferUser(const String& lUserDN) const;
    void InFileTransferRequestList(const TBytes& lData);
    void InFileTransferListSync(const TBytes& lData);
    void InFileTransferRequestCopyable(const TBytes& lData);
    void InFileTransferNotifyStorageSpaceSync(const TBytes& lData);
    void InFileTransferRequest(const TBytes& lData);
    void InFileTransferRequestEndSync(const TBytes& lData);
    // Whether a 1602 chunk is taken, and the folder and plain name it is saved as.
    bool TransferChunkTarget(const TvxExtensibleStringGetter& r, String& lFolder, String& lName) const;
    void InFileTransferChunk(const TBytes& lData);
    void InFileTransferChunkSync(const TBytes& lData);
    void InFileTransferAbort(const TBytes& lData);
    bool HandleFilesDispatch(const TBytes& lData, uint16_t lCommand);
    void HandleFilesMain(const TBytes& lData, uint16_t lCommand);
    bool HandleServicesDispatch(const TBytes& lData, uint16_t lCommand);
    void HandleServicesMain(const TBytes& lData, uint16_t lCommand);
    bool HandleDispatch(TvxTCPSession& lSession, const TBytes& lData, uint16_t lCommand);
    void HandleMain(TvxTCPSession& lSession, const TBytes& lData, uint16_t lCommand);

    // Configuration: the main thread, before Connect.
    String FRemoteHost, FRemotePorts;
    int32_t FSSLCipher = -1;
    bool FSynchronization = true;
    String FSelfCulture = u"en-US";
    TUserKinds FSelfUserKinds{ukWeb};
    String FIP;
    std::atomic<bool> FEvents{true};

    // Identity and connection facts: written during the handshake (dispatch and main threads), read anywhere.
    std::atomic<int32_t> FSelfUID{-1};
    mutable TCriticalSection FSelfLock;
    TGUID FSelfGUID VX_GUARDED_BY(FSelfLock);
    // Set by the application on the main thread and by the recording settings (130) on the data session's
    // dispatch thread; read on every thread, through GetDN and GetCN.
    String FSelfDN VX_GUARDED_BY(FSelfLock);
    String FSelfCN VX_GUARDED_BY(FSelfLock);
    // The system information report of the data session's settings, made once by the first of them.
    std::once_flag FSysInfoXmlOnce;
    TBytes FSysInfoXml;
    std::atomic<int32_t> FRemotePort{0};
    std::atomic<int32_t> FRedirectPort{0};
    String FConnection; // main thread (the data session's 104)

    // Dispatch gates: FDispatch is cleared once and never set again; the counters are the handlers running.
    std::atomic<bool> FDispatch{true};
    std::atomic<bool> FCloseRequested{false};
    std::atomic<int32_t> FActiveDispatch{0};
    std::atomic<int32_t> FActiveDispatchSynchronized{0};
    std::atomic<int32_t> FTCPCorruptedPackets{0};

    // Lock order: FTCPClientsLock before any slot lock.
    TSessionSlot FSlots[3];

    // Applications to share (vxConference.Applications.cpp).
    void RaiseApplicationError(int32_t lCode, const String& lDescription);
    void EndApplications();
    void LaunchWindowReleased(const String& lDN, uint32_t lProcessId);
    void StartLaunchCheck(const TValue& lArg);
    void OnLaunchCheckTimerExpired(TObject* Sender);
    std::unique_ptr<TConferenceApplications> FApplications;
    TCriticalSection FTCPClientsLock;
    std::vector<TvxTCPSession*> FTCPClients VX_GUARDED_BY(FTCPClientsLock);

    // Keep-alive and statistics.
    std::unique_ptr<TTCPPing> FTCPPing;
    std::unique_ptr<TvxTimer> FUserPingTimer; // main thread
    // Registered on the main thread at creation and ended at destruction; their notices arrive on the sound
    // server's and udev's notice threads and only set the states, and wake the device timers, which rest
    // while no notice waits.
    int FAudioDeviceNotification = 0;
    std::unique_ptr<TVideoDeviceMonitor> FVideoDeviceNotification;
    std::atomic<TvxDeviceState> FAudioDeviceState{dsNormal};
    std::atomic<TvxDeviceState> FVideoDeviceState{dsNormal};
    const TTimerWake FAudioDeviceWake, FVideoDeviceWake;
    TvxPingList FPings[3];
    TQosEntry FQos[3];                 // main thread; read by the sessions' connect handlers (main thread too)
    int32_t FLastClientBufferSize = 0; // main thread
    int32_t FLastServerBufferSize = 0; // main thread
    uint64_t FStopwatchStart = 0;

    // The meeting's data: main thread. The sessions' dispatch threads read only the copies below, which the
    // main thread refreshes whenever it changes the data (PublishConferenceData).
    std::unique_ptr<TVCSConferenceData> FData;
    mutable TCriticalSection FPublishedLock;
    String FPublishedMeetingDN VX_GUARDED_BY(FPublishedLock);
    std::atomic<bool> FPublishedVoIP{false};
    void PublishConferenceData();
    String PublishedMeetingDN() const;
    std::unique_ptr<TConferenceUsers> FUsers;

    // The meeting: main thread unless marked.
    String FDefaultHostName;
    bool FStorage = false;
    std::atomic<int32_t> FVideoFrames{15};         // read by the video encoding thread
    std::atomic<int32_t> FVideoKeyFrameTime{5000}; // read by the video encoding thread
    String FAudioSourceDeviceId, FAudioDestinationDeviceId;
    // Voice: the engine and every call into it under FAudioLock; the quality is stepped by the capture thread.
    void OnAudioPacketReady(TObject* Sender, const uint8_t* lPacket, int32_t lSize, int32_t lChannelID,
                            bool lHasSpeech);
    // On the voice engine's capture thread, inside its lock: its quality is set on it directly.
    void OutAudioPacket(const TBytes& lPacket, TvxAudioVoIP& lVoIP);
    void InAudioPacket(TvxTCPSession& lSession, const TBytes& lData);
    void InAudioStateSync(const TBytes& lData);
    // Asked by the voice object before each recording mix, and handed the mix (its own thread).
    void OnAudioMixedBufferMix(TObject* Sender, bool& lMuteSelf);
    void OnAudioMixedBufferAvailable(TObject* Sender, const void* lBuffer, int32_t lSize);
    void AudioDevicesAdded();
    void AudioDevicesRemoved();
    TCriticalSection FAudioLock;
    std::unique_ptr<TvxAudioVoIP> FAudioVoIP;
    int32_t FAudioStrengthWatchLevel = 0; // under FAudioLock, with the wake
    std::function<void()> FAudioStrengthWatchWake;
    std::atomic<uint8_t> FAudioCodecQuality{4};
    std::atomic<TAudioState> FAudioState{asUnmuted};
    TvxAudioProcessingOptions FAudioProcessingOptions;
    // Set on the main thread, read by the voice engine's threads once one runs.
    std::atomic<bool> FAudioListenerMute{false};
    // The loudspeaker mute is a count over the process: this meeting adds one while it has a voice engine and
    // its listener is muted, and takes it back when either ends (under FAudioLock).
    bool FAudioListenerMuteHeld = false;
    void HoldAudioListenerMute();
    std::atomic<bool> FAudioPTTKeyDown{false};
    bool FAECSaveDiagnostic = false; // main thread
    String FAECSaveFilePath;         // main thread
    std::atomic<bool> FRecordingAudioMixing{false};
    TCriticalSection FRecorderAudioLock;
    TRecorderAudioSink FRecorderAudioSink VX_GUARDED_BY(FRecorderAudioLock);
    std::unique_ptr<TConferenceRecorder> FRecorder; // main thread
    TCriticalSection FAacHashLock;
    String FAacReportedHash VX_GUARDED_BY(FAacHashLock);
    void CreateRecorder();
    void InGetAacFileHash(const TBytes& lData);
    void InGetAacEncoderDll(const TBytes& lData);
    std::unique_ptr<TvxTimer> FDeviceChangeTimer; // main thread
    String FVideoDevice, FVideoInput;             // main thread
    std::unique_ptr<TvxConferenceVideo> FVideo;   // vxConferenceVideo.h
    void CreateVideo();
    void DestroyVideo();
    bool InVideoPacket(const TBytes& lData);
    void InVideoPacketSync(const TBytes& lData);
    void InVideoRequestState(const TBytes& lData);
    void UpdateVideoState();
    void OutVideoState(TVideoState lState);
    void AnnounceVideoStopped();
    void OutVideoDevicesSelf();
    void OutVideoInputsSelf();
    void UpdateVideoFormats();
    String FindVideoFormat(int32_t lWidth, int32_t lHeight, double lRate);
    int32_t InitializeVideoEncoder();
    String VideoDetails();
    // The capture's two forms: a packed 32-bit frame of the capture size, or a frame plane by plane.
    void OnVideoCapture(const uint8_t* lBuffer, int32_t lSize);
    void OnVideoCaptureEx(const TVideoFrameParams& lParams);
    void VideoCaptured(const TVideoFrameParams* lParams, const uint8_t* lBuffer, int32_t lSize);
    void EncodeVideoFrame();
    void FinishVideoStart(uint32_t lSerial, bool lTimedOut);
    void VideoStartFailed(int32_t lStep, int32_t lCode, bool lReport);
    void EndVideoStartWait();
    // lProc on the main thread later, unless the engine is gone by then.
    void PostVideo(std::function<void()> lProc);
    void InSmartVideoHeight(const TBytes& lData);
    bool SmartVideoUpdateDimensions(int32_t lHeight);
    void OnVideoDeviceTimer(TObject* Sender);
    void ThinVideoPackets(const TSessionUID& lUID);

  protected:
    // Milliseconds of a steady clock for the camera's pacing and start times.
    virtual int64_t VideoNow() const;

  private:
    std::unique_ptr<TConferenceChats> FChats;               // own lock
    std::unique_ptr<TConferenceWaitingUsers> FWaitingUsers; // own lock
    std::unique_ptr<TConferenceShares> FShares;             // own lock
    std::unique_ptr<TConferenceMediaShares> FMediaShares;   // own lock
    bool HandleMediaShareDispatch(const TBytes& lData, uint16_t lCommand);
    void HandleMediaShareMain(const TBytes& lData, uint16_t lCommand);
    void ClearMediaShares();
    // The main thread grants and reads; 1016 clears on the data session's dispatch thread.
    mutable TCriticalSection FRemotePCLock;
    String FRemotePCUserDN VX_GUARDED_BY(FRemotePCLock);
    std::vector<String> FRemotePCShareDNs VX_GUARDED_BY(FRemotePCLock);
    String FFileTransferUserDN VX_GUARDED_BY(FRemotePCLock);
    String FPath; // main thread; empty: the program's data folder
    // Written by the data session's dispatch thread (1700, 1800), read on the main thread.
    mutable TCriticalSection FQuestionnaireLock;
    bool FQuestionnaireReceived VX_GUARDED_BY(FQuestionnaireLock) = false;
    int32_t FQuestionnaireId VX_GUARDED_BY(FQuestionnaireLock) = 0;
    TBytes FQuestionnaireDefinition VX_GUARDED_BY(FQuestionnaireLock);
    TBytes FViral VX_GUARDED_BY(FQuestionnaireLock);
    // Loaded on the main thread (InitializeDeviceDatabase) and the data session's dispatch thread (1900).
    mutable TCriticalSection FDeviceDatabaseLock;
    std::unique_ptr<TvxDeviceDatabase>
        FDeviceDatabase VX_GUARDED_BY(FDeviceDatabaseLock) = std::make_unique<TvxDeviceDatabase>(nullptr);
    String FDeviceDatabaseFilename VX_GUARDED_BY(FDeviceDatabaseLock);
    // Set on the main thread, raised on the data session's dispatch thread.
    mutable TCriticalSection FProxyDebugInfoLock;
    // Pushed by the server (2600, 2700) on the data session's dispatch thread, read on the main thread.
    mutable TCriticalSection FServiceInfoLock;
    TTermsOfService FTermsOfService VX_GUARDED_BY(FServiceInfoLock);
    String FTutorialInvitationsUrl VX_GUARDED_BY(FServiceInfoLock);
    String FTutorialSettingsUrl VX_GUARDED_BY(FServiceInfoLock);
    String FTutorialSharingUrl VX_GUARDED_BY(FServiceInfoLock);
    String FTutorialPrivilegesUrl VX_GUARDED_BY(FServiceInfoLock);
    String FTrialUrl VX_GUARDED_BY(FServiceInfoLock);
    // Own lock. Its threads are ended in the destructor once dispatching stopped.
    std::unique_ptr<TConferenceFiles> FFiles;
    // The live shares' layered-window option around annotation (main thread).
    TvxCaptureLayeredWindowsAccessor FCaptureLayeredWindowsAccessor;
};

// A connection text with its leading phrase and its bracketed tags translated; other text stays as it is.
String TranslateConnectionText(const String& lText);

// The display text of a cipher-suite number; empty outside 0-43.
String vxGetCipherStringSSL(int32_t lCipher);
