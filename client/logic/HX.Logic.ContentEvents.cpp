/*
 * Routes a conference's events on document conversion, file transfers, layout, local recording,
 * room invitations and share printing to the views and hooks that react to them. Bind fills the
 * conference's event slots with the handlers here, and each handler runs its body through Guarded
 * and skips a step whose view or hook is absent. The conversion status view and the per-file
 * progress views are created through the view factory on first need, then kept for later events.
 * Upload and download views live in separate maps, each behind its own lock. Finalize drops all of
 * these references.
 */
#include "client/logic/HX.Logic.ContentEvents.h"

#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.RemoteFileAccesses.h"
#include "client/logic/HX.Share.h"
#include "client/logic/HX.View.Factory.h"
#include "client/logic/HX.View.Files.h"
#include "client/logic/HX.View.InviteMeetingRoom.h"
#include "client/logic/HX.View.Layout.h"
#include "client/logic/HX.View.Main.h"
#include "client/logic/HX.View.Notification.h"
#include "client/logic/HX.View.Printer.h"
#include "client/logic/HX.View.ShareDocumentStatus.h"
#include "client/logic/Shared.View.FileProgress.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"

namespace {

constexpr int32_t cErrorNoticeMs = 10000;

} // namespace

// Only stores the pointer. No event arrives until Bind has run, and Bind dereferences the
// conference, so it must be non-null by then.
THXContentEvents::THXContentEvents(TvxConference* lConference) : FConference(lConference) {}

THXContentEvents::~THXContentEvents() {
    // Recorder events raised off the main thread queue a call to NotifyLocalRecording on this
    // object. Any still waiting have to go now, or they would be delivered to a destroyed
    // instance.
    TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &THXContentEvents::NotifyLocalRecording));
    RemoveInterfaceFreeNotifications(this);
}

// Puts views and hooks back to their default-constructed state, which the handlers test before
// use. The progress views are only forgotten here; CloseProgress is not called on them.
void THXContentEvents::Finalize() {
    FViews = TContentEventViews();
    FHooks = TContentEventHooks();
    FViewShareDocumentStatus = nullptr;
    RemoveInterfaceFreeNotifications(this);
    {
        // The inner scope releases this lock before FDownloadLock is taken, so the method holds
        // one lock at a time and imposes no locking order.
        TLockGuard g(FUploadLock);
        FUploads.clear();
    }
    TLockGuard g(FDownloadLock);
    FDownloads.clear();
}

// The slots are bound to this object, so it must stay alive for as long as the conference can
// raise events through them.
void THXContentEvents::Bind() {
    TvxConference& e = *FConference;
    e.OnDocumentConvertBegin = MakeMethod(this, &THXContentEvents::ConferenceDocumentConvertBegin);
    e.OnDocumentConvertStep = MakeMethod(this, &THXContentEvents::ConferenceDocumentConvertStep);
    e.OnDocumentConvertEnd = MakeMethod(this, &THXContentEvents::ConferenceDocumentConvertEnd);
    e.OnDocumentConvertMessage = MakeMethod(this, &THXContentEvents::ConferenceDocumentConvertMessage);
    e.OnFileAdd = MakeMethod(this, &THXContentEvents::ConferenceFileAdd);
    e.OnFileDelete = MakeMethod(this, &THXContentEvents::ConferenceFileDelete);
    e.OnFileUploadProgress = MakeMethod(this, &THXContentEvents::ConferenceFileUploadProgress);
    e.OnFileDownloadProgress = MakeMethod(this, &THXContentEvents::ConferenceFileDownloadProgress);
    e.OnFileEndProgress = MakeMethod(this, &THXContentEvents::ConferenceFileEndProgress);
    e.OnConferenceLayout = MakeMethod(this, &THXContentEvents::ConferenceLayout);
    e.OnConferenceLayoutData = MakeMethod(this, &THXContentEvents::ConferenceLayoutData);
    e.OnUserFollowLayout = MakeMethod(this, &THXContentEvents::ConferenceUserFollowLayout);
    e.OnLSRecordingError = MakeMethod(this, &THXContentEvents::ConferenceLSRecordingError);
    e.OnLSRecordingWarning = MakeMethod(this, &THXContentEvents::ConferenceLSRecordingWarning);
    e.OnProxyStatus = MakeMethod(this, &THXContentEvents::ConferenceProxyStatus);
    e.OnConferenceRoomSystemDialInInfoUpdate =
        MakeMethod(this, &THXContentEvents::ConferenceRoomSystemDialInInfoUpdate);
    e.OnShareLiveRequestPrint = MakeMethod(this, &THXContentEvents::ConferenceShareLiveRequestPrint);
}

void THXContentEvents::FreeNotification(TObject* Object) {
    // The cast is needed because an interface pointer and the TObject pointer of the same object
    // can hold different addresses. Once the field is cleared, the next conversion creates a new
    // view instead of using a freed one.
    if (dynamic_cast<TObject*>(FViewShareDocumentStatus) == Object) FViewShareDocumentStatus = nullptr;
}

// ---------------------------------------------------------------- documents

void THXContentEvents::ConferenceDocumentConvertBegin(TObject*) {
    Guarded(this, u"ConferenceDocumentConvertBegin", [&] {
        // One status view serves successive conversions: it is created only when none is held, and
        // just shown again otherwise.
        if (!FViewShareDocumentStatus && FViews.Factory) {
            FViewShareDocumentStatus = FViews.Factory->CreateShareDocumentStatusView();
            // Registering makes FreeNotification run when the view is destroyed elsewhere, which
            // is what keeps the stored pointer from dangling.
            if (auto* object = dynamic_cast<TObject*>(FViewShareDocumentStatus)) AddFreeNotification(this, object);
        }
        if (FViewShareDocumentStatus) FViewShareDocumentStatus->ShowStatus();
    });
}

void THXContentEvents::ConferenceDocumentConvertStep(TObject*, TDocumentStep lStep) {
    Guarded(this, u"ConferenceDocumentConvertStep", [&] {
        if (FViewShareDocumentStatus) FViewShareDocumentStatus->UpdateStatus(lStep);
    });
}

void THXContentEvents::ConferenceDocumentConvertEnd(TObject*, bool) {
    Guarded(this, u"ConferenceDocumentConvertEnd", [&] {
        // The pointer is kept after closing so that the next conversion can reuse the view. The
        // event's flag plays no part: the status closes either way.
        if (FViewShareDocumentStatus) FViewShareDocumentStatus->CloseStatus();
    });
}

void THXContentEvents::ConferenceDocumentConvertMessage(TObject*, const String& lMessage) {
    Guarded(this, u"ConferenceDocumentConvertMessage", [&] {
        // The conference's text goes through Tr before display, so it doubles as the translation
        // key.
        if (FViews.Error) FViews.Error->ShowMessage(cMessageError, Tr(lMessage), false, true, cErrorNoticeMs);
    });
}

// ---------------------------------------------------------------- files

void THXContentEvents::ConferenceFileAdd(TObject*, const String& lFileDN, const String& lFilename) {
    Guarded(this, u"ConferenceFileAdd", [&] {
        if (FViews.Files) FViews.Files->Add(lFileDN, lFilename);
    });
}

void THXContentEvents::ConferenceFileDelete(TObject*, const String& lFileDN) {
    Guarded(this, u"ConferenceFileDelete", [&] {
        if (FViews.Files) FViews.Files->Delete(lFileDN);
    });
}

// Only a report of exactly 0 brings the view up: reports of 0, 40 and 100 show it once and then
// just move the position. lAbort is overwritten on every call with the view's own abort state,
// which is how a cancel gets back to the conference.
void THXContentEvents::ShowFileProgress(IViewFileProgress& lView, int32_t lPercent, bool& lAbort) {
    lView.SetProgress(lPercent);
    if (lPercent == 0) lView.ShowProgress();
    lAbort = lView.GetAbort();
}

void THXContentEvents::ConferenceFileUploadProgress(TObject*, const String& lFileDN, const String& lFilename,
                                                    int32_t lPercent, bool& lAbort) {
    Guarded(this, u"ConferenceFileUploadProgress", [&] {
        // Held through the view calls as well, so ConferenceFileEndProgress cannot remove and
        // close this view halfway through an update.
        TLockGuard g(FUploadLock);
        IViewFileProgress* view = nullptr;
        if (const auto it = FUploads.find(lFileDN); it != FUploads.end()) {
            view = it->second;
        } else {
            view = FViews.Factory ? FViews.Factory->CreateFileProgressView() : nullptr;
            // Nothing is stored and lAbort keeps the caller's value, so the transfer continues and
            // the next report tries again to create a view.
            if (!view) return;
            FUploads[lFileDN] = view;
            // Runs once per upload, as the event itself supplies the name. ExtractFileName drops
            // the folders, so a path ending in docs\plan.pdf is shown as plan.pdf.
            view->Initialize(cFileProgressKind, Tr(u"Sending..."), ExtractFileName(lFilename), true);
        }
        ShowFileProgress(*view, lPercent, lAbort);
    });
}

void THXContentEvents::ConferenceFileDownloadProgress(TObject*, const String& lFileDN, int32_t lPercent, bool& lAbort) {
    Guarded(this, u"ConferenceFileDownloadProgress", [&] {
        TLockGuard g(FDownloadLock);
        IViewFileProgress* view = nullptr;
        if (const auto it = FDownloads.find(lFileDN); it != FDownloads.end()) {
            view = it->second;
        } else {
            view = FViews.Factory ? FViews.Factory->CreateFileProgressView() : nullptr;
            if (!view) return;
            // Stored before the files panel is checked, so a report that stops there still leaves
            // a view for later reports and for ConferenceFileEndProgress to find.
            FDownloads[lFileDN] = view;
        }
        // The files panel names the file; without it the transfer goes on unseen.
        if (!FViews.Files) return;
        String name;
        FViews.Files->GetFilename(lFileDN, name);
        // Unlike an upload, this is repeated on every report, because the download event carries
        // no name and the panel is asked each time.
        view->Initialize(cFileProgressKind, Tr(u"Receiving"), ExtractFileName(name), false);
        ShowFileProgress(*view, lPercent, lAbort);
    });
}

// The caller must hold the lock that guards lViews. An unknown lFileDN is ignored, which lets the
// caller try both maps.
void THXContentEvents::CloseAndDrop(TProgressViews& lViews, const String& lFileDN) {
    const auto it = lViews.find(lFileDN);
    if (it == lViews.end()) return;
    // The pointer is copied out because erasing invalidates the iterator. Erasing before closing
    // means the map no longer refers to the view while CloseProgress runs.
    IViewFileProgress* view = it->second;
    lViews.erase(it);
    view->CloseProgress();
}

void THXContentEvents::ConferenceFileEndProgress(TObject*, const String& lFileDN) {
    // The event does not say whether an upload or a download ended, so both maps are tried, one
    // lock after the other. Remote file accesses are told last, with both locks released.
    Guarded(this, u"ConferenceFileEndProgress", [&] {
        {
            TLockGuard g(FUploadLock);
            CloseAndDrop(FUploads, lFileDN);
        }
        {
            TLockGuard g(FDownloadLock);
            CloseAndDrop(FDownloads, lFileDN);
        }
        if (TRemoteFileAccesses* r = HasShareLogic() ? ShareLogic()->GetRemoteFileAccesses() : nullptr)
            r->EndProgress(lFileDN);
    });
}

// ---------------------------------------------------------------- layout

void THXContentEvents::ConferenceLayout(TObject*, TScreenLayout lLayout, bool lFullScreen) {
    Guarded(this, u"ConferenceLayout", [&] {
        // A one-shot skip: with the flag set, the first layout event is swallowed and the second
        // reaches the hook. The flag is cleared even when no hook is installed.
        if (FSkipInitialLayout) {
            FSkipInitialLayout = false;
            return;
        }
        if (FHooks.ReceiveLayout) FHooks.ReceiveLayout(lLayout, lFullScreen);
    });
}

void THXContentEvents::ConferenceLayoutData(TObject*, const TBytes& lData) {
    Guarded(this, u"ConferenceLayoutData", [&] {
        if (!lData.empty() && FHooks.ReceiveLayoutData) FHooks.ReceiveLayoutData(lData);
    });
}

void THXContentEvents::ConferenceUserFollowLayout(TObject*) {
    Guarded(this, u"ConferenceUserFollowLayout", [&] {
        // A startup action takes precedence and leaves the follow-layout check mark as it is.
        // Without the hook, the handler proceeds as if there were none.
        if (FHooks.HasStartupAction && FHooks.HasStartupAction()) return;
        if (FViews.Layout) FViews.Layout->SetFollowMyLayoutChecked(true);
    });
}

// ---------------------------------------------------------------- the local recorder

void THXContentEvents::ConferenceLSRecordingError(TObject*) {
    Guarded(this, u"ConferenceLSRecordingError", [&] {
        // On the main thread the view is told at once. From any other thread the call is handed to
        // the notification center, so the main view is not touched from here.
        if (IsMainThread())
            NotifyLocalRecording(TValue(false));
        else
            TvxNotificationCenter::AddNotification(MakeMethod(this, &THXContentEvents::NotifyLocalRecording),
                                                   TValue(false), true);
    });
}

void THXContentEvents::ConferenceLSRecordingWarning(TObject*) {
    Guarded(this, u"ConferenceLSRecordingWarning", [&] {
        if (IsMainThread())
            NotifyLocalRecording(TValue(true));
        else
            TvxNotificationCenter::AddNotification(MakeMethod(this, &THXContentEvents::NotifyLocalRecording),
                                                   TValue(true), true);
    });
}

// The parameter carries the kind of notice: true for a warning, false for an error.
void THXContentEvents::NotifyLocalRecording(const TValue& lParam) {
    Guarded(this, u"NotifyLocalRecording", [&] {
        // Tested at delivery, since Finalize may have run after the notice was queued.
        if (!FViews.Main) return;
        if (lParam.AsBoolean())
            FViews.Main->NotifyLocalRecordingWarning();
        else
            FViews.Main->NotifyLocalRecordingError();
    });
}

// ---------------------------------------------------------------- room-system invitation

IViewInviteMeetingRoom* THXContentEvents::InviteMeetingRoomView() const {
    // Asked for on every event instead of being cached, so no pointer to this view has to be
    // tracked or cleared.
    return FHooks.InviteMeetingRoomView ? FHooks.InviteMeetingRoomView() : nullptr;
}

void THXContentEvents::ConferenceProxyStatus(TObject*, const String& lDN, int32_t lStatusCode, const String& lAddress) {
    Guarded(this, u"ConferenceProxyStatus", [&] {
        if (IViewInviteMeetingRoom* view = InviteMeetingRoomView()) view->OnStatus(lDN, lStatusCode, lAddress);
    });
}

void THXContentEvents::ConferenceRoomSystemDialInInfoUpdate(TObject*) {
    Guarded(this, u"ConferenceRoomSystemDialInInfoUpdate", [&] {
        if (IViewInviteMeetingRoom* view = InviteMeetingRoomView()) view->UpdateDialInInfrormation();
    });
}

// ---------------------------------------------------------------- printing a live share's picture

void THXContentEvents::ConferenceShareLiveRequestPrint(TObject*, const String& lShareDN, TvxBitmap* lBitmap,
                                                       int32_t lError) {
    Guarded(this, u"ConferenceShareLiveRequestPrint", [&] {
        // Any nonzero code ends the request here without looking at the bitmap; the shares are
        // told of the failure if share logic exists.
        if (lError != 0) {
            if (TShares* shares = HasShareLogic() ? ShareLogic()->GetShares() : nullptr)
                shares->NotifyLiveSharePrintFailed(lShareDN, lError);
            return;
        }
        if (!lBitmap || !FViews.Printer) return;
        // The share's description is used as it stands. Only the fallback, taken when the
        // description is empty, is translated.
        String title = FConference->GetShareDescription(lShareDN);
        if (title.empty()) title = Tr(FConference->GetShareCN(lShareDN));
        FViews.Printer->PrintBitmap(title, lBitmap);
    });
}
