// The notifications page: the meeting invitations, file offers and add-contact requests that came in, in
// three groups, each row with its Accept and Decline buttons; an empty state while there is none. The
// notification logic's view; it keeps the page's badge at the number of unread notifications.
#pragma once

#include "common/vxGetText.h"

#include <functional>
#include <map>
#include <vector>

#include "contacts/logic/LQ.ChatData.h"
#include "contacts/logic/LQ.Logic.Notification.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.StdCtrls.h"

class TFormConfirmAddContactRequest;
class TFormProgressWindow;
class TvxDisplayMessage;

class TFrameNotificationListItem : public TvxLayout {
  public:
    TFrameNotificationListItem(TComponent* AOwner, TNotificationData* lData);
    void SetData(TNotificationData* lData);
    // Its texts again in the language now in use.
    void OnChangeLanguage();
    TNotificationData* GetData() const { return FNotificationData; }
    TvxLabel& GetLabelName() { return *LabelName; }
    TvxLabel& GetLabelFrom() { return *LabelFrom; }
    TvxButton& GetButtonAccept() { return *ButtonAccept; }
    TvxButton& GetButtonDecline() { return *ButtonDecline; }
    TvxButton& GetButtonMore() { return *ButtonMore; }

  private:
    void ButtonAcceptClick(TObject* Sender);
    void ButtonDeclineClick(TObject* Sender);
    void ButtonMoreClick(TObject* Sender);

    TNotificationData* FNotificationData = nullptr; // not owned
    TvxLabel* LabelName = nullptr;
    TvxLabel* LabelDate = nullptr;
    TvxLabel* LabelFrom = nullptr;
    TvxButton* ButtonAccept = nullptr;
    TvxButton* ButtonDecline = nullptr;
    TvxButton* ButtonMore = nullptr;
};

class TFrameNotification : public TFrame, public IViewNotification, public IvxGetText {
  public:
    explicit TFrameNotification(TComponent* AOwner);
    ~TFrameNotification() override;
    TFrameNotification(const TFrameNotification&) = delete;
    TFrameNotification& operator=(const TFrameNotification&) = delete;

    // ---- IViewNotification
    // The save dialog for the offered file of that address; an empty name when the user cancels.
    bool GetFileName(const String& lURL, String& lFileName) override;
    void ShowConfirmAddContactRequestForm(TNotificationSubscriptionData* lData) override;
    void ShowProgressForm(const String& lURL, const String& lFileName) override;
    void UpdateProgressForm(TObject* Sender, const String& lURL, bool& lInterrupt, int32_t lPercent) override;
    void RemoveProgressForm(const String& lURL) override;
    void OnAddNotification(TNotificationData* lData) override;
    void OnDeleteNotification(std::unique_ptr<TNotificationData> lData) override;
    void OnDeleteDisplayMessage(const String& lID) override;
    void SetAlreadyReadNotification(TNotificationData* lData) override;
    // Group captions and rows again in the language now in use.
    void OnChangeLanguage(TObject* Sender) override;

    void ShowContent();
    void ShowNotificationList();
    void FillNotificationList();
    // The rows shown, in order.
    std::vector<TFrameNotificationListItem*> GetRows() const;
    TvxLayout& GetLayoutNoNotification() { return *LayoutNoNotification; }
    int32_t GetLatestNotificationGroup() const { return FLatestNotificationGroup; }
    // A group of the list: its caption row, its rows in order, and whether they show.
    struct TGroupRows {
        int32_t Group = 0; // 0 meetings, 1 files, 2 add-contact requests
        TvxLabel* Header = nullptr;
        std::vector<TFrameNotificationListItem*> Rows;
        bool Expanded = false;
    };
    const std::vector<TGroupRows>& GetGroups() const { return FGroups; }
    // A click on a group's caption row opens or closes it.
    void ToggleGroup(int32_t lGroup);
    // The display messages shown for notifications now, with their notifications' IDs.
    struct TShownMessage {
        TvxDisplayMessage* Message = nullptr; // frees itself when its window goes
        String ID;
    };
    const std::vector<TShownMessage>& GetDisplayMessages() const { return FDisplayMessageList; }
    // The progress window of a download address (null: none).
    TFormProgressWindow* FindProgressForm(const String& lURL) const;

    std::function<void(int32_t lCount)> FOnUpdateBadgCount;
    // The request dialog, answered in place of a user while set (tests).
    std::function<TModalResult(TFormConfirmAddContactRequest& lForm)> FConfirmAnswer;

  private:
    TvxLayout* LayoutNoNotification = nullptr;
    TVertScrollBox* ListNotification = nullptr;
    TvxLabel* LabelNoNotification = nullptr;
    TvxLabel* LabelNoNotificationText = nullptr;
    void ApplyTexts();
    void ApplyGroup(TGroupRows& lGroup);
    void HideEmptyGroups();
    void ShowDisplayMessage(TNotificationData* lData, int32_t lDuration);
    void DisplayMessageButtonClick(const String& lID, int32_t lButton);
    void OnDisplayMessageFree(TObject* Sender);

    std::vector<TGroupRows> FGroups;
    std::vector<TShownMessage> FDisplayMessageList;
    int32_t FLatestNotificationGroup = 0;
    // Download address → its progress window. The windows have no owner: closing one frees it and its
    // destructor drops the entry. Main thread only (the session brings progress to the main thread).
    std::map<String, TFormProgressWindow*> FProgressForms;
};
