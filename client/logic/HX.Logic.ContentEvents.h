// The controller's handlers of what the meeting hands out and how it is laid out: document conversion,
// shared files with their progress windows, the server's layout, the local recorder's troubles and the
// room-system invitation's status.
#pragma once

#include <functional>
#include <map>

#include "common/vxConferenceTypes.h"
#include "common/vxNotificationCenter.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Values.h"

class TvxConference;
class IViewMain;
class IViewNotification;
class IViewFiles;
class IViewFactory;
class IViewLayout;
class IViewFileProgress;
class IViewInviteMeetingRoom;
class IViewShareDocumentStatus;
class IViewPrinter;
class TvxBitmap;

// The main window's views these handlers talk to; each may be missing.
struct TContentEventViews {
    IViewMain* Main = nullptr;
    IViewNotification* Error = nullptr;
    IViewFiles* Files = nullptr;
    IViewFactory* Factory = nullptr;
    IViewLayout* Layout = nullptr;
    IViewPrinter* Printer = nullptr;
};

// What these handlers ask of the rest of the client; an unset hook answers the neutral value or does nothing.
struct TContentEventHooks {
    // The join link named a start-up action.
    std::function<bool()> HasStartupAction;
    // The room-system invitation window, when it is open.
    std::function<IViewInviteMeetingRoom*()> InviteMeetingRoomView;
    // The layout manager's reception of the server's layout.
    std::function<void(TScreenLayout lLayout, bool lFullScreen)> ReceiveLayout;
    std::function<void(const TBytes& lData)> ReceiveLayoutData;
};

class THXContentEvents : public TObject, public IvxFreeNotification {
  public:
    // The file progress windows' kind.
    static constexpr int32_t cFileProgressKind = 3;

    explicit THXContentEvents(TvxConference* lConference);
    ~THXContentEvents() override;
    THXContentEvents(const THXContentEvents&) = delete;
    THXContentEvents& operator=(const THXContentEvents&) = delete;

    void Initialize(const TContentEventViews& lViews) { FViews = lViews; }
    // Lets go of the views and of the windows made through the factory (it frees them).
    void Finalize();
    TContentEventHooks& Hooks() { return FHooks; }
    void Bind();

    // The first layout the server sends is not applied when the meeting starts as audio or video only.
    void SetSkipInitialLayout(bool v) { FSkipInitialLayout = v; }
    bool GetSkipInitialLayout() const { return FSkipInitialLayout; }

    void ConferenceDocumentConvertBegin(TObject* Sender);
    void ConferenceDocumentConvertStep(TObject* Sender, TDocumentStep lStep);
    void ConferenceDocumentConvertEnd(TObject* Sender, bool lFailed);
    void ConferenceDocumentConvertMessage(TObject* Sender, const String& lMessage);
    void ConferenceFileAdd(TObject* Sender, const String& lFileDN, const String& lFilename);
    void ConferenceFileDelete(TObject* Sender, const String& lFileDN);
    void ConferenceFileUploadProgress(TObject* Sender, const String& lFileDN, const String& lFilename, int32_t lPercent,
                                      bool& lAbort);
    void ConferenceFileDownloadProgress(TObject* Sender, const String& lFileDN, int32_t lPercent, bool& lAbort);
    void ConferenceFileEndProgress(TObject* Sender, const String& lFileDN);
    void ConferenceLayout(TObject* Sender, TScreenLayout lLayout, bool lFullScreen);
    void ConferenceLayoutData(TObject* Sender, const TBytes& lData);
    void ConferenceUserFollowLayout(TObject* Sender);
    // The recorder reports from its own thread; the main view hears of it on the main thread.
    void ConferenceLSRecordingError(TObject* Sender);
    void ConferenceLSRecordingWarning(TObject* Sender);
    void ConferenceProxyStatus(TObject* Sender, const String& lDN, int32_t lStatusCode, const String& lAddress);
    void ConferenceRoomSystemDialInInfoUpdate(TObject* Sender);
    // A captured picture of a live share to be printed (lError 0) or the capture's failure.
    void ConferenceShareLiveRequestPrint(TObject* Sender, const String& lShareDN, TvxBitmap* lBitmap, int32_t lError);

    // IvxFreeNotification: the document status window was freed.
    void FreeNotification(TObject* Object) override;

  private:
    using TProgressViews = std::map<String, IViewFileProgress*>;
    // Shows the percentage; the window's abort flag becomes the transfer's.
    static void ShowFileProgress(IViewFileProgress& lView, int32_t lPercent, bool& lAbort);
    static void CloseAndDrop(TProgressViews& lViews, const String& lFileDN);
    // lParam: true for a warning.
    void NotifyLocalRecording(const TValue& lParam);
    IViewInviteMeetingRoom* InviteMeetingRoomView() const;

    TvxConference* const FConference;
    // Main thread only.
    TContentEventViews FViews;
    TContentEventHooks FHooks;
    IViewShareDocumentStatus* FViewShareDocumentStatus = nullptr;
    bool FSkipInitialLayout = false;
    // The progress windows of files sent and received, by file DN. The windows are the factory's.
    TCriticalSection FUploadLock;
    TProgressViews FUploads VX_GUARDED_BY(FUploadLock);
    TCriticalSection FDownloadLock;
    TProgressViews FDownloads VX_GUARDED_BY(FDownloadLock);
};
