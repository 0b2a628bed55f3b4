/*
 * Keeps a map from files DN to window pointer and forwards each event to the window found there.
 * Add creates and stores a window through the factory, the event methods look it up under the
 * lock, and an event for an unknown DN is dropped. The map does not own the windows: Delete and
 * DeleteAll only forget pointers, and Close only asks the window to close, so a window's entry has
 * to be deleted before its pointer goes stale.
 */
#include "client/logic/HX.RemoteFileAccesses.h"

#include "client/logic/HX.View.Factory.h"
#include "client/logic/HX.View.RemoteFileAccess.h"
#include "common/vxLog.h"

TRemoteFileAccesses::TRemoteFileAccesses(IViewFactory* lViewFactory) : FViewFactory(lViewFactory) {}

TRemoteFileAccesses::~TRemoteFileAccesses() {
    DeleteAll();
}

IViewRemoteFileAccess* TRemoteFileAccesses::Find(const String& lDN) {
    const auto it = FRemoteFileAccesses.find(lDN);
    return it == FRemoteFileAccesses.end() ? nullptr : it->second;
}

bool TRemoteFileAccesses::Add(const String& lDN, const String& lUserDN) {
    return Guarded(this, u"Add", false, [&] {
        TLockGuard g(FLock);
        // Taken before the insert, since the map is changed below. When the factory gives no
        // window nothing is stored, so a later Add for the same DN is new again and tries once
        // more.
        const bool isNew = !FRemoteFileAccesses.count(lDN);
        if (isNew && FViewFactory)
            if (IViewRemoteFileAccess* v = FViewFactory->CreateRemoteFileAccessView(lDN, lUserDN))
                FRemoteFileAccesses.emplace(lDN, v);
        if (IViewRemoteFileAccess* v = Find(lDN)) v->Show();
        return isNew;
    });
}

bool TRemoteFileAccesses::Delete(const String& lDN) {
    return Guarded(this, u"Delete", false, [&] {
        TLockGuard g(FLock);
        // Only the entry goes; true tells that there was one.
        return FRemoteFileAccesses.erase(lDN) > 0;
    });
}

void TRemoteFileAccesses::DeleteAll() {
    Guarded(this, u"DeleteAll", [&] {
        TLockGuard g(FLock);
        FRemoteFileAccesses.clear();
    });
}

void TRemoteFileAccesses::Close(const String& lDN) {
    Guarded(this, u"Close", [&] {
        TLockGuard g(FLock);
        if (IViewRemoteFileAccess* v = Find(lDN)) v->Close();
    });
}

String TRemoteFileAccesses::GetFilesDN(const String& lUserDN) {
    return Guarded(this, u"IsDuringAccess", String(), [&] {
        TLockGuard g(FLock);
        // A linear search in DN order, because the map is keyed by files DN and not by
        // participant.
        for (const auto& [dn, v] : FRemoteFileAccesses)
            if (v->GetUserDN() == lUserDN) return dn;
        return String();
    });
}

void TRemoteFileAccesses::NotifyCopyable(const String& lDN, bool lCanCopy) {
    Guarded(this, u"NotifyCopyable", [&] {
        TLockGuard g(FLock);
        if (IViewRemoteFileAccess* v = Find(lDN)) v->NotifyCopyable(lCanCopy);
    });
}

void TRemoteFileAccesses::BeginList(const String& lDN, const String& lDesktopPath) {
    Guarded(this, u"BeginList", [&] {
        TLockGuard g(FLock);
        if (IViewRemoteFileAccess* v = Find(lDN)) v->BeginList(lDesktopPath);
    });
}

void TRemoteFileAccesses::AddList(const String& lDN, const String& lName, int64_t lSize, int32_t lAttributes,
                                  TDateTime lTime) {
    Guarded(this, u"AddList", [&] {
        TLockGuard g(FLock);
        if (IViewRemoteFileAccess* v = Find(lDN)) v->AddList(lName, lSize, lAttributes, lTime);
    });
}

void TRemoteFileAccesses::EndList(const String& lDN) {
    Guarded(this, u"EndList", [&] {
        TLockGuard g(FLock);
        if (IViewRemoteFileAccess* v = Find(lDN)) v->EndList();
    });
}

void TRemoteFileAccesses::UpdateProgress(const String& lDN, const String& lPath, const String& lName, int32_t lPercent,
                                         bool& lAbort) {
    Guarded(this, u"UpdateProgress", [&] {
        TLockGuard g(FLock);
        // lAbort is passed by reference to the window; for an unknown DN it keeps the value the
        // caller gave it.
        if (IViewRemoteFileAccess* v = Find(lDN)) v->ConferenceFileUploadProgress(lDN, lPath, lName, lPercent, lAbort);
    });
}

void TRemoteFileAccesses::EndProgress(const String& lDN) {
    Guarded(this, u"EndProgress", [&] {
        TLockGuard g(FLock);
        if (IViewRemoteFileAccess* v = Find(lDN)) v->EndProgress(lDN);
    });
}
