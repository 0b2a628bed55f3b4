// The controller's handlers of requests between two participants: control of a share, control of the whole
// computer, access to its files and network tests. The questions go to the user, the answers to the status
// window of the request this client sent, and a remote-file-access question waits until the engine's
// event has returned.
#pragma once

#include "common/vxNotificationCenter.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Values.h"

class TvxConference;
class IViewMain;
class IViewNotification;
class IViewDialog;
class IViewHXDisplayMessage;
class IViewFactory;
class IViewRemoteRequestStatus;

// The main window's views these handlers talk to; each may be missing.
struct TRemoteEventViews {
    IViewMain* Main = nullptr;
    IViewNotification* Notification = nullptr;
    IViewDialog* Dialog = nullptr;
    IViewHXDisplayMessage* HXDisplayMessage = nullptr;
    IViewFactory* Factory = nullptr;
};

class THXRemoteEvents : public TObject, public IvxFreeNotification {
  public:
    // An answer's notice stays this long.
    static constexpr int32_t cAnswerNoticeMs = 5000;

    explicit THXRemoteEvents(TvxConference* lConference);
    ~THXRemoteEvents() override;
    THXRemoteEvents(const THXRemoteEvents&) = delete;
    THXRemoteEvents& operator=(const THXRemoteEvents&) = delete;

    void Initialize(const TRemoteEventViews& lViews) { FViews = lViews; }
    // Lets go of the views, the status window included (the view factory frees it).
    void Finalize();
    void Bind();

    // The status window of a request sent to another participant: made through the view factory on the
    // first request and kept until it is freed; the engine's answers set its status.
    void ShowRemoteRequestStatus(const String& lWhat, const String& lUserCN);
    void HideRemoteRequestStatus(const String& lReason);

    void ConferenceShareRequestControl(TObject* Sender, const String& lShareDN, const String& lUserDN);
    void ConferenceShareAllowControl(TObject* Sender, const String& lShareDN);
    void ConferenceShareDenyControl(TObject* Sender, const String& lShareDN);
    void ConferenceRequestRemotePC(TObject* Sender, const String& lUserDN);
    void ConferenceAllowRemotePC(TObject* Sender, const String& lUserDN, const TBytes& lMonitors);
    void ConferenceDenyRemotePC(TObject* Sender, const String& lUserDN);
    void ConferenceRequestFileTransfer(TObject* Sender, const String& lUserDN);
    void ConferenceAllowFileTransfer(TObject* Sender, const String& lUserDN);
    void ConferenceDenyFileTransfer(TObject* Sender, const String& lUserDN);
    void ConferenceNetworkToolResponse(TObject* Sender, const String& lResponse, const String& lUserDN);

    // IvxFreeNotification: the status window was freed.
    void FreeNotification(TObject* Object) override;

  private:
    // The remote-file-access question, run from the notification center outside modal loops.
    void AskAllowFileTransfer(const TValue& lUserDN);
    void ShowAnswerNotice(int32_t lMessageType);

    TvxConference* const FConference;
    // Main thread only.
    TRemoteEventViews FViews;
    IViewRemoteRequestStatus* FViewRemoteRequestStatus = nullptr;
};
