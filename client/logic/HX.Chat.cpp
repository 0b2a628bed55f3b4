#include "client/logic/HX.Chat.h"

#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.View.Chats.h"
#include "common/Shared.Settings.h"
#include "common/vxCommonSystem.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"

// ---------------------------------------------------------------- TChat

TChat::TChat(TChats* lOwner, const String& lChatDN) : FOwner(lOwner), FChatDN(lChatDN) {}

TChat::~TChat() {
    RemoveInterfaceFreeNotifications(this);
}

void TChat::Initialize(IViewChat* lView) {
    FView = lView;
    // A tab that is an object of the class library tells us when it is freed; others outlive the chat.
    FViewObject = dynamic_cast<TObject*>(lView);
    if (FViewObject) AddFreeNotification(this, FViewObject);
}

void TChat::SetUnread(int32_t v) {
    if (v == FUnread) return;
    FUnread = v;
    EventDispatcher()->NotifyEvent(this, cEventChatUnreadChanged, FChatDN);
}

void TChat::FreeNotification(TObject* Object) {
    Guarded(this, u"FreeNotify", [&] {
        if (Object && Object == FViewObject) {
            FView = nullptr;
            FViewObject = nullptr;
        }
    });
}

// ---------------------------------------------------------------- TChats

TChats::TChats(TvxConference* lConference, IViewChats* lView) : FConference(lConference), FView(lView) {}

TChats::~TChats() {
    Guarded(this, u"Destroy", [&] {
        // Every chat goes as Delete takes it (its tab closed), over a copy of the keys.
        for (const String& dn : GetDNs())
            Delete(dn);
        TLockGuard g(FLock);
        FChats.clear();
    });
}

TChat* TChats::Find(const String& lChatDN) {
    const auto it = FChats.find(lChatDN);
    return it == FChats.end() ? nullptr : it->second.get();
}

bool TChats::Add(const String& lChatDN) {
    return Guarded(this, u"Add", false, [&] {
        TLockGuard g(FLock);
        if (Find(lChatDN)) return false;
        auto chat = std::make_unique<TChat>(this, lChatDN);
        IViewChat* view = nullptr;
        if (FView) FView->CreateChatView(lChatDN, view);
        chat->Initialize(view);
        FChats.emplace(lChatDN, std::move(chat));
        return true;
    });
}

bool TChats::Delete(const String& lChatDN) {
    return Guarded(this, u"Delete", false, [&] {
        TLockGuard g(FLock);
        TChat* chat = Find(lChatDN);
        if (!chat) return false;
        chat->SetUnread(0);
        if (IViewChat* view = chat->GetView()) view->CloseChat(lChatDN);
        // The tab's close may have come back here: erase by key, not by the iterator found before.
        FChats.erase(lChatDN);
        return true;
    });
}

void TChats::Show(const String& lChatDN) {
    Guarded(this, u"Show", [&] {
        TLockGuard g(FLock);
        TChat* chat = Find(lChatDN);
        if (chat && chat->GetView()) chat->GetView()->ActivateChat(lChatDN);
    });
}

int32_t TChats::Count() {
    return Guarded(this, u"Count", 0, [&] {
        TLockGuard g(FLock);
        return int32_t(FChats.size());
    });
}

std::vector<String> TChats::GetDNs() {
    return Guarded(this, u"GetDNs", std::vector<String>(), [&] {
        TLockGuard g(FLock);
        std::vector<String> dns;
        dns.reserve(FChats.size());
        for (const auto& [dn, chat] : FChats)
            dns.push_back(dn);
        return dns;
    });
}

int32_t TChats::GetUnread(const String& lChatDN) {
    return Guarded(this, u"GetUnread", 0, [&] {
        TLockGuard g(FLock);
        const TChat* chat = Find(lChatDN);
        return chat ? chat->GetUnread() : 0;
    });
}

void TChats::ClearUnread(const String& lChatDN) {
    Guarded(this, u"ClearUnread", [&] {
        TLockGuard g(FLock);
        if (TChat* chat = Find(lChatDN)) chat->SetUnread(0);
    });
}

bool TChats::CanDelete(const String& lChatDN) {
    return Guarded(this, u"CanDelete", false, [&] {
        TLockGuard g(FLock);
        const TChat* chat = Find(lChatDN);
        return !chat || chat->GetCanDelete();
    });
}

void TChats::CanDelete(const String& lChatDN, bool lCanDelete) {
    Guarded(this, u"CanDelete", [&] {
        TLockGuard g(FLock);
        if (TChat* chat = Find(lChatDN)) chat->SetCanDelete(lCanDelete);
    });
}

bool TChats::IsActivated(const String& lChatDN) {
    return Guarded(this, u"IsActivated", false, [&] {
        TLockGuard g(FLock);
        const TChat* chat = Find(lChatDN);
        return chat && chat->GetView() && chat->GetView()->IsChatVisible();
    });
}

void TChats::FloatStateChanged(bool lFloating) {
    Guarded(this, u"FloatStateChanged", [&] {
        TLockGuard g(FLock);
        for (const auto& [dn, chat] : FChats)
            if (chat->GetView()) chat->GetView()->FloatStateChanged(lFloating);
    });
}

void TChats::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        TLockGuard g(FLock);
        if (FView) FView->UpdateControls();
    });
}

void TChats::AddText(const String& lChatDN, const String& lUserDN, const String& lText, const TBytes& lRtfData,
                     const String& lUserCN) {
    Guarded(this, u"AddText", [&] {
        if (!FView) return;
        TLockGuard g(FLock);
        TChat* chat = Find(lChatDN);
        if (!chat || !chat->GetView()) return;
        const String self = FConference ? FConference->GetDN() : String();
        // Lines of others count whether or not the chat is on screen; own lines never do.
        if (lUserDN != self) chat->SetUnread(chat->GetUnread() + 1);
        chat->GetView()->AddText(lUserDN, lUserCN, lRtfData, lText);
        // The view's call may have closed the chat.
        chat = Find(lChatDN);
        if (chat && chat->GetView() && !chat->GetView()->IsChatVisible()) FView->Flash(chat->GetView()->GetTabIndex());
        if (lUserDN != self) PlayChatSound(lUserDN);
    });
}

// Hosts and presenters hear a chosen sound for lines of others; participants never do.
void TChats::PlayChatSound(const String&) {
    if (!FConference) return;
    TXMLHXSettings* settings = GetHXSettings();
    if (!settings || !settings->GetNotifySoundChat().GetValue()) return;
    if (FConference->GetUserLevel(FConference->GetDN()) == ulParticipant) return;
    const String file = settings->GetNotifySoundChatFile().GetValue();
    if (file.empty() || !FileExists(file)) return;
    if (OnPlaySound)
        OnPlaySound(file);
    else
        PlaySoundFile(file);
}
