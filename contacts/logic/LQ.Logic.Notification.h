// The notifications that wait for the user: add-contact requests, meeting invitations and offered files;
// the answers to requests, how an invitation is presented, and the downloads and joins they lead to.
#pragma once

#include <memory>
#include <vector>

#include "contacts/logic/LQ.ChatData.h"
#include "contacts/protocol/LQ.XMLSettings.h"

enum TMessageDisplayTypeUse : uint8_t;

// The notification frame.
class IViewNotification {
  public:
    virtual ~IViewNotification() = default;
    virtual bool GetFileName(const String& lURL, String& lFileName) = 0;
    virtual void ShowConfirmAddContactRequestForm(TNotificationSubscriptionData* lData) = 0;
    virtual void ShowProgressForm(const String& lURL, const String& lFileName) = 0;
    virtual void UpdateProgressForm(TObject* Sender, const String& lURL, bool& lInterrupt, int32_t lPercent) = 0;
    virtual void RemoveProgressForm(const String& lURL) = 0;
    virtual void OnAddNotification(TNotificationData* lData) = 0;
    // The view takes the item and disposes of it.
    virtual void OnDeleteNotification(std::unique_ptr<TNotificationData> lData) = 0;
    // Removes the item's balloon.
    virtual void OnDeleteDisplayMessage(const String& lID) = 0;
    virtual void SetAlreadyReadNotification(TNotificationData* lData) = 0;
};

class TNotificationLogic : public TObject {
  public:
    void OnAddSubscriptionNotification(std::unique_ptr<TCommandData> lData);
    void OnAddMeetingNotification(std::unique_ptr<TCommandData> lData);
    // Only while file transfer is allowed.
    void OnAddFileTransferNotification(std::unique_ptr<TCommandData> lData);
    void DeleteNotification(const String& lID);
    void DeleteDisplayMessage(const String& lID);
    // Every other request of the same sender: first its balloon, then the item.
    void DeleteSameNotification(const TNotificationSubscriptionData& lData);
    void ClearNotificationList();
    // Accepting succeeds on the server's 0, declining on its 3.
    bool AnswerSubscription(const TGUID& lSenderOid, const String& lSenderCN, bool lAccept);
    void PlayNotificationSound(const TGUID& lSenderOid);
    int32_t GetDisplayDuration(const TGUID& lSenderOid);
    TMessageDisplayType GetDisplayMessageType(const TGUID& lSenderOid);
    void OnShowProgressForm(const String& lURL, const String& lFileName);
    void OnUpdateProgressForm(TObject* Sender, const String& lURL, bool& lInterrupt, int32_t lPercent);
    bool DownloadFile(const String& lURL, const String& lFileName);
    void JoinMeeting(const String& lJoinURL);
    // The user joins the meeting of an invitation: its join URL is made now (a meeting that is not there is
    // told to the user then).
    void JoinMeetingInvitation(TNotificationMeetingData& lMeeting);
    // The user's join URL of the meeting an invitation's text names.
    void MakeMeetingURL(const String& lText, String& lJoinURL);
    void GetSubscriptionNotificationList(std::vector<TNotificationSubscriptionData*>& lList);
    void GetMeetingNotificationList(std::vector<TNotificationMeetingData*>& lList);
    void GetFileTransferNotificationList(std::vector<TNotificationFileTransferData*>& lList);
    int32_t GetNotificationItemCount() const { return int32_t(FNotificationList.size()); }
    int32_t GetUnReadNotificationItemCount();

    IViewNotification* FViewNotification = nullptr;

  private:
    void Add(std::unique_ptr<TNotificationData> lItem, const char16_t* lName);
    std::vector<std::unique_ptr<TNotificationData>> FNotificationList;
};

TNotificationLogic& NotificationLogic();
