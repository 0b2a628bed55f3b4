// The chat presenters: one TChat per open chat, keyed by the chat's DN and bound to that chat's tab
// (IViewChat), and TChats, which holds them for the chat panel (IViewChats) and shows each line.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/vxNotificationCenter.h"
#include "platform/rtl/Threads.h"

class TvxConference;
class TChats;
class IViewChat;
class IViewChats;

class TChat : public TObject, public IvxFreeNotification {
  public:
    TChat(TChats* lOwner, const String& lChatDN);
    ~TChat() override;
    TChat(const TChat&) = delete;
    TChat& operator=(const TChat&) = delete;

    // Binds the tab; when the object behind it is freed, the chat forgets it (FreeNotification).
    void Initialize(IViewChat* lView);

    TChats* GetOwner() const { return FOwner; }
    const String& GetChatDN() const { return FChatDN; }
    IViewChat* GetView() const { return FView; }
    // False while the tab prints or saves the chat.
    bool GetCanDelete() const { return FCanDelete; }
    void SetCanDelete(bool v) { FCanDelete = v; }
    int32_t GetUnread() const { return FUnread; }
    // A change raises the dispatcher's unread event (200) for this chat.
    void SetUnread(int32_t v);

    void FreeNotification(TObject* Object) override;

  private:
    TChats* const FOwner;
    const String FChatDN;
    IViewChat* FView = nullptr;
    TObject* FViewObject = nullptr; // the object behind FView, when it is one
    bool FCanDelete = true;
    int32_t FUnread = 0;
};

// Used on the main thread only; the lock still guards every access because the views are called while it
// is held and may call back in (it is re-entrant).
class TChats : public TObject {
  public:
    TChats(TvxConference* lConference, IViewChats* lView);
    ~TChats() override;
    TChats(const TChats&) = delete;
    TChats& operator=(const TChats&) = delete;

    TvxConference* GetConference() const { return FConference; }
    IViewChats* GetView() const { return FView; }

    // True when the chat is new: a tab is made for it.
    bool Add(const String& lChatDN) VX_EXCLUDES(FLock);
    // True when it was held: its unread count goes to 0, its tab is closed and the chat freed.
    bool Delete(const String& lChatDN) VX_EXCLUDES(FLock);
    void Show(const String& lChatDN) VX_EXCLUDES(FLock);
    int32_t Count() VX_EXCLUDES(FLock);
    std::vector<String> GetDNs() VX_EXCLUDES(FLock);
    int32_t GetUnread(const String& lChatDN) VX_EXCLUDES(FLock);
    void ClearUnread(const String& lChatDN) VX_EXCLUDES(FLock);
    // True for a chat not held.
    bool CanDelete(const String& lChatDN) VX_EXCLUDES(FLock);
    void CanDelete(const String& lChatDN, bool lCanDelete) VX_EXCLUDES(FLock);
    bool IsActivated(const String& lChatDN) VX_EXCLUDES(FLock);
    void FloatStateChanged(bool lFloating) VX_EXCLUDES(FLock);
    void UpdateControls() VX_EXCLUDES(FLock);
    // One line of a chat: counted when another user wrote it, shown, its tab flashed when not on screen, and
    // the chat sound played for hosts and presenters.
    void AddText(const String& lChatDN, const String& lUserDN, const String& lText, const TBytes& lRtfData,
                 const String& lUserCN) VX_EXCLUDES(FLock);

    // Plays a notification sound file; PlaySoundFile unless replaced.
    std::function<void(const String& lFileName)> OnPlaySound;

  private:
    TChat* Find(const String& lChatDN) VX_REQUIRES(FLock);
    void PlayChatSound(const String& lUserDN);

    TvxConference* const FConference;
    IViewChats* const FView;
    TCriticalSection FLock;
    std::map<String, std::unique_ptr<TChat>> FChats VX_GUARDED_BY(FLock);
};
