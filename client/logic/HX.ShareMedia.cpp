/*
 * Keeps one presenter per played media file, keyed by share DN, and passes each call on to the
 * window bound to it. Add makes the share, has the view layer build its window and binds the two;
 * later calls look the window up under FLock and do nothing when there is none. A window may be
 * freed before its share, which then stays in the map without one.
 */
#include "client/logic/HX.ShareMedia.h"

#include "client/logic/HX.View.Factory.h"
#include "client/logic/HX.View.MediaShare.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"

TMediaShare::TMediaShare(TMediaShares* lOwner, const String& lShareDN) : FOwner(lOwner), FShareDN(lShareDN) {}

TMediaShare::~TMediaShare() {
    // Keeps a window that outlives the share from notifying a destroyed object.
    RemoveInterfaceFreeNotifications(this);
}

void TMediaShare::Initialize(IViewMediaShare* lView) {
    FView = lView;
    // Null when the window is null or no TObject; no free notification is then registered.
    FViewObject = dynamic_cast<TObject*>(lView);
    if (FViewObject) AddFreeNotification(this, FViewObject);
}

void TMediaShare::FreeNotification(TObject* Object) {
    Guarded(this, u"FreeNotify", [&] {
        // The null test matters for a window that is no TObject: FViewObject is null then, and a
        // null Object would otherwise match and drop a live window.
        if (Object && Object == FViewObject) {
            FView = nullptr;
            FViewObject = nullptr;
        }
    });
}

TMediaShares::TMediaShares(TvxConference* lConference, IViewFactory* lViewFactory)
    : FConference(lConference), FViewFactory(lViewFactory) {}

TMediaShares::~TMediaShares() {
    DeleteAll();
}

// Null means either an unknown DN or a share without a window.
IViewMediaShare* TMediaShares::ViewOf(const String& lShareDN) {
    const auto it = FShares.find(lShareDN);
    return it == FShares.end() ? nullptr : it->second->GetView();
}

void TMediaShares::MakeActive(const String& lShareDN) {
    FActiveShareDN = lShareDN;
    if (FConference) FConference->SetActiveMediaShare(true);
}

bool TMediaShares::Add(const String& lShareDN) {
    return Guarded(this, u"Add", false, [&] {
        // Made once and reused; if creation fails nothing has changed, so the next Add tries
        // again.
        if (!FView && FViewFactory) FView = FViewFactory->CreateMediaSharesView();
        if (!FView) return false;
        TLockGuard g(FLock);
        if (FShares.count(lShareDN)) return false;
        // A new share takes over as the active one, before its window is created; a duplicate DN
        // has already returned and leaves the active share alone.
        MakeActive(lShareDN);
        auto share = std::make_unique<TMediaShare>(this, lShareDN);
        IViewMediaShare* view = nullptr;
        FView->CreateMediaShareView(FConference, share.get(), view);
        share->Initialize(view);
        FShares.emplace(lShareDN, std::move(share));
        return true;
    });
}

bool TMediaShares::Delete(const String& lShareDN) {
    return Guarded(this, u"Delete", false, [&] {
        String next;
        {
            TLockGuard g(FLock);
            const auto it = FShares.find(lShareDN);
            if (it == FShares.end()) return false;
            // The window goes first, while the share it was given at creation still exists.
            if (IViewMediaShare* v = it->second->GetView()) v->Delete();
            FShares.erase(it);
            if (lShareDN != FActiveShareDN) return true;
            // The first in DN order follows: with a, b and c held and b active, deleting b
            // activates a, while deleting c leaves b active.
            if (!FShares.empty()) next = FShares.begin()->first;
        }
        if (!next.empty()) MakeActive(next);
        return true;
    });
}

void TMediaShares::DeleteAll() {
    Guarded(this, u"DeleteAll", [&] {
        TLockGuard g(FLock);
        for (const auto& [dn, s] : FShares)
            if (s->GetView()) s->GetView()->CloseView();
        FShares.clear();
    });
}

void TMediaShares::ActivateShare(const String& lShareDN) {
    Guarded(this, u"ActivateShare", [&] {
        // The DN is not looked up here, and the window is left to Show.
        if (OnOutShareMediaShow) OnOutShareMediaShow(lShareDN);
        MakeActive(lShareDN);
    });
}

void TMediaShares::Show(const String& lShareDN) {
    Guarded(this, u"Show", [&] {
        TLockGuard g(FLock);
        if (IViewMediaShare* v = ViewOf(lShareDN)) v->ActivateView();
    });
}

void TMediaShares::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        TLockGuard g(FLock);
        for (const auto& [dn, s] : FShares)
            if (s->GetView()) s->GetView()->UpdateControls();
    });
}

int32_t TMediaShares::GetZoom(const String& lShareDN) {
    return Guarded(this, u"GetZoom", 0, [&] {
        TLockGuard g(FLock);
        IViewMediaShare* v = ViewOf(lShareDN);
        // 0 also answers for an unknown DN or a missing window.
        return v ? v->GetZoom() : 0;
    });
}

void TMediaShares::SetZoom(const String& lShareDN, int32_t lZoom) {
    Guarded(this, u"SetZoom", [&] {
        TLockGuard g(FLock);
        if (IViewMediaShare* v = ViewOf(lShareDN)) v->UpdateZoomRate(lZoom);
    });
}

void TMediaShares::SetVolume(const String& lShareDN, int32_t lVolume) {
    Guarded(this, u"SetVolume", [&] {
        TLockGuard g(FLock);
        if (IViewMediaShare* v = ViewOf(lShareDN)) v->SetVolume(lVolume);
    });
}

std::vector<String> TMediaShares::GetDNs() {
    TLockGuard g(FLock);
    // A copy in DN order, so the caller can add or delete shares while walking it.
    std::vector<String> dns;
    for (const auto& [dn, s] : FShares)
        dns.push_back(dn);
    return dns;
}
