// Media shares in the meeting: the engine's list of them, a presenter for the client's own media file and
// a viewer for each media share of another participant. Announced, shown and removed with 1380-1382; the
// stream commands 1383-1386 are routed to viewers by stream id.
#pragma once

#include <memory>
#include <vector>

#include "media/files/vxMediaGrabber.h"
#include "platform/rtl/Threads.h"

class TvxConference;
class TvxMediaPlayback;
class TvxMediaSocketOutput;
class TvxBitmap;
class IvxMediaRenderTarget;
class TConferenceMediaShares;

enum TConferenceMediaShareLevel : uint8_t { slPresenter = 0, slViewer = 1 };

struct TConferenceMediaTranscodeParams {
    int32_t VideoBitrate = 512000; // bit/s
    int32_t AudioBitrate = 48000;
    TvxVideoResolutionTransform VideoResolutionTransform = vrtOriginal;
    TvxVideoFrameRateTransform VideoFrameRateTransform = vftOriginal;
};

class TConferenceMediaShare : public TObject {
  public:
    TConferenceMediaShare(TConferenceMediaShares& lOwner, uint16_t lId, const String& lDN, const String& lCN,
                          const String& lOwnerDN, int32_t lWidth, int32_t lHeight, TConferenceMediaShareLevel lLevel);
    ~TConferenceMediaShare() override;

    // Main thread: a new playback drawing on lRenderTarget (the media window's surface).
    virtual void Start(IvxMediaRenderTarget* lRenderTarget);
    void Stop();
    // The playback's current picture; null without playback. Main thread.
    TvxBitmap* GetCurrentFrame();
    // The render target's paint handler: the playback draws its picture through the target. Main thread.
    void Paint();
    int32_t GetVolume();
    void SetVolume(int32_t lValue);
    // Plays one stream command when there is a playback; answers whether there was one.
    bool HandleCommand(const TBytes& lBytes, uint16_t lCommand);

    uint16_t GetId() const { return FId; }
    void SetId(uint16_t v) { FId = v; }
    const String& GetDN() const { return FDN; }
    const String& GetCN() const { return FCN; }
    const String& GetOwnerDN() const { return FOwnerDN; }
    int32_t GetWidth() const { return FWidth; }
    int32_t GetHeight() const { return FHeight; }
    TConferenceMediaShareLevel GetLevel() const { return FLevel; }
    // The playback's sound clock or picture time, 0 without playback.
    double GetPlaybackPositionInSeconds();

  protected:
    TConferenceMediaShares& FOwner;
    std::atomic<uint16_t> FId;
    const String FDN, FCN, FOwnerDN;
    std::atomic<int32_t> FWidth, FHeight;
    // The playback is made and freed on the main thread and plays stream commands on the session's dispatch
    // thread; FPlaybackLock keeps it alive across each.
    TCriticalSection FPlaybackLock;
    std::unique_ptr<TvxMediaPlayback> FPlayback VX_GUARDED_BY(FPlaybackLock);
    const TConferenceMediaShareLevel FLevel;
    std::atomic<int32_t> FVolume{65535};
};

class TConferenceMediaSharePresenter : public TConferenceMediaShare {
  public:
    TConferenceMediaSharePresenter(TConferenceMediaShares& lOwner, const String& lDN, const String& lCN,
                                   const String& lOwnerDN, const String& lFilename);
    ~TConferenceMediaSharePresenter() override;

    // False (with GetLastErrorMsg) when the file cannot be shared.
    bool Open();
    bool Setup();
    void Start(IvxMediaRenderTarget* lRenderTarget) override;
    void Pause();
    void Resume();
    void EndOfMedia();
    void SetCurrentPositionInSeconds(double x);
    void ChangeVideoBitrate(int32_t lNewBitrate);
    double GetCurrentPositionInSeconds();
    double GetDurationInSeconds();
    bool GetSeekable();
    TConferenceMediaTranscodeParams GetTranscodeParams() const { return FTranscodeParams; }
    void SetTranscodeParams(const TConferenceMediaTranscodeParams& v) { FTranscodeParams = v; }
    const String& GetLastErrorMsg() const { return FLastErrorMsg; }
    const String& GetFilename() const { return FFilename; }
    TvxMediaGrabber* GetGrabber() const { return FGrabber.get(); }
    // Raised on the main thread when the local playback has played the end.
    TNotifyEvent OnEndOfMedia;

  private:
    void OutBytes(TObject* Sender, const TBytes& lBytes, uint16_t lCommand);
    void EncodeVideoFrame(TObject* Sender, bool& lAllowFrame);

    const String FFilename;
    String FLastErrorMsg;
    std::unique_ptr<TvxMediaGrabber> FGrabber;
    std::unique_ptr<TvxMediaSocketOutput> FSocketOutput;
    TConferenceMediaTranscodeParams FTranscodeParams;
    std::atomic<bool> FDestroying{false};
};

class TConferenceMediaShareViewer : public TConferenceMediaShare {
  public:
    TConferenceMediaShareViewer(TConferenceMediaShares& lOwner, uint16_t lId, const String& lDN, const String& lCN,
                                const String& lOwnerDN, int32_t lWidth, int32_t lHeight);
    bool GetStarted() const { return FStarted; }
    void SetStarted() { FStarted = true; }
    TNotifyEvent OnStarted;

  private:
    std::atomic<bool> FStarted{false};
};

class TConferenceMediaShares : public TObject {
  public:
    explicit TConferenceMediaShares(TvxConference& lConference);
    ~TConferenceMediaShares() override;

    bool Share(const String& lDN, const String& lCN, const String& lOwnerDN, const String& lFile);
    void AddView(uint16_t lShareId, const String& lDN, const String& lCN, const String& lOwnerDN, int32_t lWidth,
                 int32_t lHeight);
    bool Delete(const String& lDN);
    void DeleteAll();
    // The object lives until the server's 1381 removes it on the main thread.
    TConferenceMediaShare* Find(const String& lDN);
    TConferenceMediaShare* Find(uint16_t lId);
    int32_t IndexOf(const String& lDN);
    String GetCN(const String& lDN);
    String GetOwner(const String& lDN);
    std::vector<String> GetDNs();
    // Stream commands: 1383 on the main thread, the others on the session's dispatch thread.
    void Start(const TBytes& lData);
    void HandlePackets(const TBytes& lData);
    void Reset(const TBytes& lData);
    void SetState(const TBytes& lData);

    TvxConference& GetConference() const { return FConference; }
    String GetLastErrorMsg();
    String GetDN();
    void SetDN(const String& v);

  private:
    // The viewer a stream command belongs to, when it has a playback.
    bool PlayForViewer(const TBytes& lData, uint16_t lCommand);

    TvxConference& FConference;
    TCriticalSection FLock;
    std::vector<std::unique_ptr<TConferenceMediaShare>> FShares VX_GUARDED_BY(FLock);
    String FLastErrorMsg VX_GUARDED_BY(FLock);
    String FDN VX_GUARDED_BY(FLock);
};
