// The messages page as the controller and the main window reach it: the stored messages' lists, their
// actions and the receive windows of arriving messages.
#pragma once

#include <vector>

#include "platform/rtl/Types.h"

class TPopupInfo;
class TPopupNotifyData;
class TObject;

class IViewMessages {
  public:
    virtual ~IViewMessages() = default;
    // As a click on "New Message" (the main window's menu item of that name calls it).
    virtual void ShowNewMessageDialog() = 0;
    // Rebuilds both lists for the account lDN.
    virtual void LoadMessages(const String& lDN) = 0;
    virtual void ShowMessageNotificationUI(TPopupNotifyData* lMessageNotifyData) = 0;
    virtual void OpenMessages() = 0;
    virtual void DeleteMessage() = 0;
    virtual void MarkAsRead() = 0;
    virtual void MarkAsUnRead() = 0;
    virtual void ChangeAutoDelete() = 0;
    virtual void SetPopupsVisible(bool lVisible) = 0;
    virtual void SetHistoryVisible(bool lVisible) = 0;
    // The receive window of an arriving message (the window copies what it shows).
    virtual TObject* CreateMessageReceiveDialog(TPopupInfo* lPopupInfo, bool lMinimize) = 0;
    virtual int32_t GetMessageSelectionsCount() = 0;
    virtual bool GetCurrentAutoDelete() = 0;
};

// A received message's window as the controller keeps it in an arrival's notice.
class IViewMessageReceive {
  public:
    virtual ~IViewMessageReceive() = default;
};
