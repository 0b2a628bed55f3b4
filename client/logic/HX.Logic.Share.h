// TShareLogic: the feature logic of everything the client shares or shows as a share (desktop, region,
// application, web browser, whiteboard, documents, media files, handed-out files, remote file access). It
// answers the views' questions from the meeting's features and the own level and privileges, turns their
// commands into engine calls, asks the few questions that belong to sharing (live-share options, shared
// sound, media analysis, content storage) and passes the engine's share events to its three presenters.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/vxConferenceTypes.h"
#include "conference/vxMediaShares.h"
#include "platform/fmx/FMX.Types.h"
#include "platform/rtl/Classes.h"

class TvxConference;
class TvxBitmap;
class TAttendeeLogic;
class TConferenceLogic;
class TShares;
class TMediaShares;
class TConferenceMediaSharePresenter;
class TMediaShare;
class TRemoteFileAccesses;
class IViewShares;
class IViewFactory;
class IViewMain;
class IViewDialog;
class IViewNotification;
class IViewAttendees;
class TObject;

// What the media file holds, as its grabber tells.
struct TMediaShareStreams {
    bool HasVideo = false;
    bool HasAudio = false;
    int32_t VideoWidth = 0;
    int32_t VideoHeight = 0;
};

// What the profiling's speed factor R (0: not measured) and the picture size make of a media share.
enum class TMediaProfilingVerdict { Share, AskUnanalyzed, TooComplex };
// Writes the down-scaling into lParams and answers whether the file is shared, asked about or refused.
TMediaProfilingVerdict ApplyMediaProfiling(double lSpeedFactor, int32_t lVideoWidth, int32_t lVideoHeight,
                                           TConferenceMediaTranscodeParams& lParams);

// The views of the main window the share logic talks to; each may be missing.
struct TShareLogicViews {
    IViewMain* Main = nullptr;
    IViewDialog* Dialog = nullptr;
    IViewNotification* Notification = nullptr;
    IViewAttendees* Attendees = nullptr;
};

// What the share logic asks of the rest of the client; an unset hook answers the neutral value.
struct TShareLogicHooks {
    std::function<String()> ProductName;
    // Whether the meeting keeps shared files in a content storage.
    std::function<bool()> HasContentStorage;
    // The engine's media shares.
    std::function<void(const String& lShareDN, const String& lShareCN, const String& lFileName)> ShareMediaFile;
    std::function<void(const String& lShareDN)> CloseMediaShare;
    std::function<String(const String& lShareDN)> GetShareMediaOwner;
    std::function<void(const String& lShareDN, int32_t lVolume)> SetMediaVolumeToOthers;
};

class TShareLogic : public TObject {
  public:
    // A document or presentation may have at most this many bytes, a handed-out file at most the second.
    static constexpr int64_t cMaxDocumentSize = 100000000;
    static constexpr int64_t cMaxHandoutSize = 15000000;
    static constexpr uint32_t cNoticeMs = 5000;
    // The audio bitrate of a media file without pictures.
    static constexpr int32_t cAudioOnlyBitrate = 96000;

    // Without an engine the data module's serves; without attendee or conference logic the singletons.
    // Registers for the main window's closing (event 1), which frees the object.
    explicit TShareLogic(TvxConference* lConference = nullptr, TAttendeeLogic* lAttendees = nullptr,
                         TConferenceLogic* lConferenceLogic = nullptr);
    ~TShareLogic() override;
    TShareLogic(const TShareLogic&) = delete;
    TShareLogic& operator=(const TShareLogic&) = delete;

    // Makes the three presenters over the main window's share views and the factory.
    void Initialize(IViewShares* lViewShares, IViewFactory* lViewFactory);
    void SetViews(const TShareLogicViews& lViews) { FViews = lViews; }
    TShareLogicHooks& Hooks() { return FHooks; }
    void Finalize();

    TShares* GetShares() const { return FShares.get(); }
    TMediaShares* GetMediaShares() const { return FMediaShares.get(); }
    TRemoteFileAccesses* GetRemoteFileAccesses() const { return FRemoteFileAccesses.get(); }

    // ---- engine events
    void ConferenceShareAdd(TObject* Sender, const String& lShareDN, bool lIsStored, TCSAction lCSAction);
    void ConferenceShareDelete(TObject* Sender, const String& lShareDN, bool lIsStored, TCSAction lCSAction,
                               bool lIsShareOwner);
    void ConferenceShareShow(TObject* Sender, const String& lShareDN);
    void ConferenceSharePaint(TObject* Sender, const String& lShareDN);
    void ConferenceShareReceivedPage(TObject* Sender, const String& lShareDN, const String& lUserDN, int32_t lPage,
                                     int32_t lCount);
    void ConferenceShareAllowControl(TObject* Sender, const String& lShareDN);
    void ConferenceShareDenyControl(TObject* Sender, const String& lShareDN);
    void ConferenceShareStopControl(TObject* Sender, const String& lShareDN);
    void ConferenceShareBeginControlled(TObject* Sender, const String& lShareDN, const String& lUserDN);
    void ConferenceShareEndControlled(TObject* Sender, const String& lShareDN);
    void ConferenceShareLiveDisableWallpaper(TObject* Sender, bool& lAllowDisableWallpaper);
    void ConferenceShareLiveEnableAudio(TObject* Sender, const String& lShareDN, bool lEnable, bool& lAllowLiveAudio);
    void ConferenceShareLiveOptionsChanged(TObject* Sender);
    void ConferenceShareLivePointerPosition(TObject* Sender, const String& lShareDN, int32_t lX, int32_t lY);
    void ConferenceShareLiveRunningApplicationReady(TObject* Sender, const String& lAppCaption, const String& lAppPath,
                                                    uintptr_t lHandle);
    void ConferenceShareLiveSaveRequest(TObject* Sender, const String& lShareDN, TvxBitmap* lShareBitmap);
    void ConferenceShareLiveStopWithConfirmation(TObject* Sender, const String& lShareDN);
    void ConferenceShareClipboard(TObject* Sender, const String& lShareDN, const String& lText);
    void ConferenceShareMediaAdd(TObject* Sender, const String& lShareDN);
    void ConferenceShareMediaDelete(TObject* Sender, const String& lShareDN);
    void ConferenceShareMediaShow(TObject* Sender, const String& lShareDN);
    void ConferenceShareMediaVolume(TObject* Sender, const String& lShareDN, int32_t lVolume);
    void ConferenceShareMediaSetup(TObject* Sender, TConferenceMediaSharePresenter* lShare,
                                   const TMediaShareStreams& lStreams, TConferenceMediaTranscodeParams& lParams,
                                   bool& lAbort);
    void ConferenceUserDelete(TObject* Sender, const String& lUserDN);

    // ---- starting and stopping shares
    void ShareDesktop(int32_t lMonitorNum, bool lAllowRemote, String& lShareDN);
    void ShareRegion();
    void ShareWebBrowser();
    void ShareWhiteboard(int32_t lWidth, int32_t lHeight);
    void ShareApplication(const String& lShareDN, const String& lShareCN, int32_t lIndex, bool lIsRunning);
    bool ShareApplicationByPath(const String& lPath);
    void ShareFiles(const String& lFileName);
    void ShareDocumentFile(const String& lFileName);
    void ShareMediaFile(const String& lFileName);
    bool DocumentFileSupported(const String& lFileName);
    void ShareFilesHandouts(const std::vector<String>& lFiles, const std::vector<String>& lDstFiles);
    void ShareDocumentFromCloud();
    void ShareFilesHandoutsFromCloud();
    void StopShare(const String& lShareDN, bool lIsStored, TCSAction lCSAction);
    void StopMediaShare(const String& lShareDN);
    void DeleteFilesHandouts(const String& lFileDN);
    void KeepCurrentActiveShareLive();
    bool GetLiveShareOptions();

    // ---- predicates
    bool IsShareAvailable();
    bool IsShareEnable();
    bool IsShareDesktopAvailable();
    bool IsShareApplicationAvailable();
    bool IsShareRegionAvailable();
    bool IsShareWebBrowserAvailable();
    bool IsShareWhiteboardAvailable();
    bool IsShareFilesAvailable();
    bool IsShareFilesHandoutsAvailable();
    bool IsShareFilesHandoutsAddEnable();
    bool IsSharePrintAvailable();
    bool IsSharePrintEnable();
    bool IsShareSaveAvailable();
    bool IsShareSaveEnable();
    bool IsRemoteControlAvailable();
    bool IsRemoteControlEnable(const String& lUserDN);
    bool IsRemoteControlEnable(const std::vector<String>& lUserDNs);
    bool IsRemoteFileAccessAvailable();
    bool IsRemoteFileAccessEnable(const String& lUserDN);
    bool IsRemoteFileAccessEnable(const std::vector<String>& lUserDNs);
    bool IsOwner(const String& lShareDN);
    bool IsMediaOwner(const String& lShareDN);
    bool IsLiveShare(const String& lShareDN);
    bool IsLiveShareOwner(const String& lShareDN);
    bool IsStopShareEnable(const String& lShareDN);
    bool IsStopMediaShareEnable(const String& lShareDN);
    bool IsControlEnable(const String& lShareDN);
    bool IsOnRemoteControl(const String& lShareDN);
    bool IsUsingAnnotationPointer(const String& lShareDN, const String& lUserDN);
    // True when no sampled pixel of the cursor is visible (or there is no cursor).
    static bool IsLiveShareCursorEmpty(TvxBitmap* lCursorBitmap);
    bool GetAllowMediaVolumeControl();
    bool GetShareLiveSharingAudio();

    // ---- queries and commands passed on
    String GetCN(const String& lShareDN);
    String GetOwner(const String& lShareDN);
    String GetMediaOwner(const String& lShareDN);
    TShareType GetType(const String& lShareDN);
    int32_t GetSharePages(const String& lShareDN);
    bool GetDimensions(const String& lShareDN, int32_t& lWidth, int32_t& lHeight);
    int32_t GetShareDesktopMonitor(const String& lShareDN);
    void InvalidateAnnotationMode();
    void ValidateAnnotationMode();
    void AllowControl(const String& lShareDN, const String& lUserDN);
    void StopControl();
    // The stop-sharing hot key: closes the active media share, else the active share, for a host or its owner.
    void StopActiveShare();
    void SaveFile(const String& lShareDN, const String& lShareFile);
    void SaveDocument(const String& lShareDN, const String& lFileName);
    void SaveBitmap(const String& lShareDN, const String& lFileName, TShareSaveType lFileType, TvxBitmap* lBitmap);
    void SnapshotBitmap(const String& lShareDN);
    void SetRoomSystemShareEnable(const String& lUserDN, bool lValue);
    void SetMediaVolumeToOthers(const String& lShareDN, int32_t lValue);
    void DeleteRemoteFiles(const String& lFilesDN);
    // Remote file access with lUserDN's computer under the access lFilesDN: an empty folder lists its drives.
    void RequestGetFilesList(const String& lFilesDN, const String& lUserDN, const String& lFolder);
    // Copies the named files of lUserDN's folder lSourceFolder into this computer's folder lTargetFolder.
    void GetRemoteFiles(const String& lFilesDN, const String& lTargetFolder, const std::vector<String>& lNames,
                        const String& lSourceFolder, const String& lUserDN);
    // Copies the named files of this computer's folder lSourceFolder into lUserDN's folder lTargetFolder.
    void SetRemoteFiles(const String& lFilesDN, const String& lSourceFolder, const String& lTargetFolder,
                        const String& lUserDN, const std::vector<String>& lNames);
    // Asks whether lUserDN's computer has room for lSize bytes (decimal text) in lTargetFolder.
    void RequestConfirmCopyable(const String& lFilesDN, const String& lUserDN, const String& lTargetFolder,
                                const String& lSize);
    void ActivateShare(const String& lShareDN);
    void ActivateMediaShare(const String& lShareDN);
    void HandleMouseMove(const String& lShareDN, int32_t lX, int32_t lY);
    void HandleMouseDown(const String& lShareDN, int32_t lX, int32_t lY, TMouseButton lButton, TShiftState lShift);
    void HandleMouseUp(const String& lShareDN, int32_t lX, int32_t lY, TMouseButton lButton, TShiftState lShift);
    std::vector<String> GetDNs();
    String GetTranslatedShareCN(const String& lShareDN);
    // Whether a file directly in folder lPath has exactly the full path lFileName.
    static bool ExistSameFileName(const String& lPath, const String& lFileName);
    String GetDefaultFilename(const String& lShareDN);
    bool ConfirmStoreFile();
    TCSAction ConfirmCSAction(bool lIsStored, TCSAction lCSAction, bool lIsShareOwner);

  private:
    TvxConference* Engine() const;
    TAttendeeLogic& Attendees() const;
    TConferenceLogic& Conference() const;
    String NewShareCN(const String& lKind);
    String ProductName() const;
    int32_t Dialog(int32_t lIcon, const String& lTitle, const String& lText, int32_t lButtons,
                   const std::vector<String>& lCustom = {});
    void Notify(int32_t lMessageType, const String& lText, bool lIndicator, uint32_t lAutoHideMs);
    void HideNotification();
    void RefuseDocument(const String& lText);
    void MainFormClosing(TObject* Sender, const String& lDN);

    TvxConference* FConference;
    TAttendeeLogic* const FAttendees;
    TConferenceLogic* const FConferenceLogic;
    TShareLogicViews FViews;
    TShareLogicHooks FHooks;
    IViewShares* FViewShares = nullptr;
    IViewFactory* FViewFactory = nullptr;
    std::unique_ptr<TShares> FShares;
    std::unique_ptr<TMediaShares> FMediaShares;
    std::unique_ptr<TRemoteFileAccesses> FRemoteFileAccesses;
};

// The one share logic, made on the first call (again after the main window's closing freed it).
TShareLogic* ShareLogic();
bool HasShareLogic();
