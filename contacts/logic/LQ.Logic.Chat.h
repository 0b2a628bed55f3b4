// Multi-party text chats of the contact list: starting them, applying the member sets and lines the
// presence server delivers, the alerts of a line by the user's state and the sender's priority, and the
// membership edits sent to the server. The chats themselves live in the chat views.
#pragma once

#include <functional>
#include <vector>

#include "client/logic/pipes/Shared.ContactList.h"
#include "contacts/logic/LQ.ChatData.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/protocol/LQ.Commands.h"

// One chat's window.
class IViewChat {
  public:
    virtual ~IViewChat() = default;
    // The members by OID, in the window's order.
    virtual void GetMembers(TGuidMap<TChatData*>& lMembers) = 0;
    virtual bool GetSilenceChat() = 0;
    virtual bool GetVisible() = 0;
    virtual int32_t GetMessageCount() = 0;
    virtual bool GetAllowedDisplayMessage() = 0;
    virtual void Show() = 0;
    virtual void ShowMessage(const TChatInfo* lChatInfo) = 0;
    virtual void DeleteOidFromChat(const TGUID& lOid) = 0;
    virtual void AddOidToChat(const TChatNodeData* lMember) = 0;
    virtual void EnableChatEntry(bool lEnable) = 0;
};

// The chat list, which holds every chat.
class IViewChats {
  public:
    virtual ~IViewChats() = default;
    virtual void DeleteOidFromChat(const TGUID& lChatID, const TGUID& lOid) = 0;
    virtual void AddOidToChat(const TGUID& lChatID, const TGUID& lOid) = 0;
    // Null when the chat has no window.
    virtual void GetChatView(const TGUID& lChatID, IViewChat*& lView) = 0;
    virtual void CreateChat(const TGUID& lChatID, const std::vector<TGUID>& lMembers, IViewChat*& lView,
                            bool lUserStarted) = 0;
    // True when a notice was shown.
    virtual bool ShowChatNotificationUI(const TChatInfo* lChatInfo, TMemberOID* lSender, int32_t lDuration) = 0;
};

class TChatLogic : public TObject {
  public:
    int32_t AddOidsToChat(const TGUID& lChatID, const TGuidMap<TChatData*>& lNewMembers);
    int32_t DeleteOidsFromChat(const TGUID& lChatID, const TGuidMap<TChatData*>& lMembers);
    // The user leaves the chat here; the server is not told.
    void DeleteChat(const TGUID& lChatID);
    void DeleteChats(const std::vector<TGUID>& lChatIDs);
    int32_t GetChatMessageCount(const TGUID& lChatID);
    void SetChatDatas(const TAPSCommandBatch& lOidsToChatList);
    int32_t ShowChat(const TGUID& lChatID);
    // False when an error ended the loop.
    bool ShowMessages(const TAPSCommandBatch& lChatRecords);
    // Only while connected; always false.
    bool StartChat(std::vector<TGUID> lUserIDs);
    bool ValidateAndFill(const std::vector<TSharedBaseContact*>& lList, std::vector<TSharedContact*>& lSendList,
                         bool& lHasGroup);
    bool IsShowConfirm(bool lIsGroupSelected) const { return lIsGroupSelected; }

    IViewChats* FViewChats = nullptr;
    // The main window's chat controls.
    std::function<void()> FOnUpdateChatControls;

  private:
    void SetChatData(const TChatOidsData& lData);
    bool ShowMessage(const TChatInfo& lInfo);
    void ShowChatWithUserSetting(IViewChat& lView, const TChatInfo& lInfo);
    int32_t SendMembers(const TGUID& lChatID, const TGuidMap<TChatData*>& lMembers, TSetChatActionType lAction);
};

TChatLogic& LQChatLogic();

// The state-dependent chat settings of the user's own state (online and invisible: the online values, busy,
// away; any other state: off, empty, 0).
bool ChatShowChatForOwnState();
bool ChatPlaySoundForOwnState();
String ChatSoundForOwnState();
int32_t ChatBalloonDurationForOwnState();
