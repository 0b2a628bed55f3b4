/*
 * Collects the wishes for one picture as bits and a file list behind a lock, then works them off
 * on a thread that owns the picture. NotifyDone passes a finished capture to the handler that was
 * set; a worker made with the request, the outcome and the bitmap reads the wishes only once it
 * runs. Execute goes from annotations to files, clipboard and print, so that drawing is finished
 * before an output uses the bitmap. Events that are unset or detached are skipped.
 */
#include "conference/vxLiveCapture.h"

#include <algorithm>

#include "common/desktop/vxCommonClipboard.h"
#include "common/desktop/vxFileCreator.h"
#include "common/vxLog.h"

using TRequestType = TvxConferenceLiveshareCpatureRequestType;

// ---------------------------------------------------------------- the request

void TvxConferenceLiveshareCpatureRequest::NotifyDone(const String& lDN, TLiveShareCaptureResult lResult,
                                                      const TvxBitmap* lCapturedBitmap) {
    Guarded(this, u"NotifyDone", [&] {
        // The handler is fetched once, so one replaced after this point still receives this
        // completion.
        const TRequestCompleteEvent complete = GetOnRequestComplete();
        if (complete) complete(this, lDN, lResult, lCapturedBitmap);
    });
}

void TvxConferenceLiveshareCpatureRequest::SetOnRequestComplete(const TRequestCompleteEvent& lEvent) {
    TLockGuard g(FLock);
    FOnRequestComplete = lEvent;
}

TRequestCompleteEvent TvxConferenceLiveshareCpatureRequest::GetOnRequestComplete() {
    TLockGuard g(FLock);
    return FOnRequestComplete;
}

void TvxConferenceLiveshareCpatureRequest::RequestSave(const String& lSaveFile, TShareSaveType lSaveFileType) {
    Guarded(this, u"AddSaveFile", [&] {
        TLockGuard g(FLock);
        // Bits follow the enum's order: Save is 1, Print 2 and Snapshot 4, so a save and a
        // snapshot together give 5. The list isn't checked for duplicates; a file asked for twice
        // is written twice.
        FTypes |= Bit(TRequestType::Save);
        FSaveFiles.push_back(TSaveFileInfo{lSaveFile, lSaveFileType});
    });
}

void TvxConferenceLiveshareCpatureRequest::RequestPrint() {
    TLockGuard g(FLock);
    FTypes |= Bit(TRequestType::Print);
}

void TvxConferenceLiveshareCpatureRequest::RequestSnapshot() {
    TLockGuard g(FLock);
    FTypes |= Bit(TRequestType::Snapshot);
}

void TvxConferenceLiveshareCpatureRequest::ClearRequest(TvxConferenceLiveshareCpatureRequestType lType) {
    Guarded(this, u"ClearRequest", [&] {
        TLockGuard g(FLock);
        FTypes &= uint8_t(~Bit(lType));
        // Without this a later RequestSave would bring the old files back along with the new one.
        if (lType == TRequestType::Save) FSaveFiles.clear();
    });
}

bool TvxConferenceLiveshareCpatureRequest::Has(TvxConferenceLiveshareCpatureRequestType lType) {
    TLockGuard g(FLock);
    return (FTypes & Bit(lType)) != 0;
}

bool TvxConferenceLiveshareCpatureRequest::HasSaveRequest() {
    return Has(TRequestType::Save);
}

bool TvxConferenceLiveshareCpatureRequest::HasPrintRequest() {
    return Has(TRequestType::Print);
}

bool TvxConferenceLiveshareCpatureRequest::HasSnapshotRequest() {
    return Has(TRequestType::Snapshot);
}

bool TvxConferenceLiveshareCpatureRequest::HasNonTitiledSaveRequest() {
    TLockGuard g(FLock);
    // The list alone answers this, since clearing the save bit always goes with an empty list.
    return std::any_of(FSaveFiles.begin(), FSaveFiles.end(), [](const TSaveFileInfo& f) { return f.FileName.empty(); });
}

std::vector<TSaveFileInfo> TvxConferenceLiveshareCpatureRequest::CopySaveFiles() {
    return Guarded(this, u"CopySaveFiles", std::vector<TSaveFileInfo>{}, [&] {
        TLockGuard g(FLock);
        return FSaveFiles;
    });
}

void TvxConferenceLiveshareCpatureRequest::RemoveNontitledSaveRequest() {
    TLockGuard g(FLock);
    std::erase_if(FSaveFiles, [](const TSaveFileInfo& f) { return f.FileName.empty(); });
    // A save bit left over an empty list would make HasSaveRequest promise files that
    // CopySaveFiles doesn't have.
    if (FSaveFiles.empty()) FTypes &= uint8_t(~Bit(TRequestType::Save));
}

// ---------------------------------------------------------------- the worker

TLiveShareCaptureWorker::TLiveShareCaptureWorker(std::shared_ptr<IvxConferenceLiveshareCpatureRequest> lRequest,
                                                 TLiveShareCaptureResult lResult,
                                                 std::unique_ptr<TvxBitmap> lCapturedBitmap, const String& lDN,
                                                 std::function<void(TLiveShareCaptureWorker*)> lOnEnded)
    : FRequest(std::move(lRequest)), FResult(lResult), FCapturedBitmap(std::move(lCapturedBitmap)), FDN(lDN),
      FOnEnded(std::move(lOnEnded)) {
    SetFreeOnTerminate(true);
}

// The members still exist while FOnEnded runs, so the callback can read GetDN; the pointer is of
// no use after it returns.
TLiveShareCaptureWorker::~TLiveShareCaptureWorker() {
    // Whoever waits for the worker may go as soon as it hears of the end: nothing of theirs is touched after it.
    if (FOnEnded) FOnEnded(this);
}

void TLiveShareCaptureWorker::SetEvents(const TEvents& lEvents) {
    TLockGuard g(FEventsLock);
    FEvents = lEvents;
}

void TLiveShareCaptureWorker::Detach(bool lKeepSaveRequest) {
    TLockGuard g(FEventsLock);
    const TRequestSaveEvent requestSave = lKeepSaveRequest ? FEvents.OnRequestSave : nullptr;
    FEvents = TEvents{};
    FEvents.OnRequestSave = requestSave;
}

// Synchronize blocks the worker, so the arguments can go by reference. A handler that wants the
// bitmap for longer has to copy it, because the picture goes with the worker.
template <class E, class... A> void TLiveShareCaptureWorker::RaiseOnMain(E TEvents::*lEvent, const A&... lArgs) {
    // The event is read on the main thread, so a detach made before the call runs there is always seen.
    Synchronize([&] {
        E event;
        {
            // Released before the call, so that a handler may itself use SetEvents or Detach.
            TLockGuard g(FEventsLock);
            event = FEvents.*lEvent;
        }
        if (event) event(this, lArgs...);
    });
}

void TLiveShareCaptureWorker::Execute() {
    NameThreadForDebugging(u"LiveCapture");
    Guarded(this, u"Execute", [&] {
        const bool captured = FResult == TLiveShareCaptureResult::Succeed;
        // A failed capture still runs through the steps below, so that its wishes are answered,
        // with 101 for an inactive share and 100 for other failures.
        int32_t code = captured                                              ? cLiveCaptureSucceeded
                       : FResult == TLiveShareCaptureResult::FailedNonActive ? cLiveCaptureNotActive
                                                                             : cLiveCaptureFailed;
        TvxBitmap* const bitmap = FCapturedBitmap.get();
        if (FRequest->GetNeedAnnotation()) {
            // Copied out and called without the lock: a Detach made while the painter draws
            // neither waits for it nor stops it.
            TDrawAnnotationEvent draw;
            {
                TLockGuard g(FEventsLock);
                draw = FEvents.OnRequestDrawAnnotation;
            }
            if (draw) draw(this, FDN, bitmap);
        }
        if (FRequest->HasSaveRequest())
            for (const TSaveFileInfo& file : FRequest->CopySaveFiles()) {
                if (file.FileName.empty()) {
                    RaiseOnMain(&TEvents::OnRequestSave, FDN, bitmap);
                    continue;
                }
                // A writer that throws a std::exception counts like one that returns false, and
                // the loop goes on to the next file.
                bool written = false;
                if (captured) try {
                        written = TvxFileCreator::CreateFromBitmap(bitmap, file.FileName,
                                                                   TvxFileCreator::TImageFileType(file.FileType));
                    } catch (const std::exception&) {
                    }
                // Only success turns into 102: a capture that failed with 101 keeps 101, though
                // nothing was written either.
                if (code == cLiveCaptureSucceeded && !written) code = cLiveCaptureNotWritten;
                RaiseOnMain(&TEvents::OnSaveDone, FDN, file.FileName, code);
            }
        if (FRequest->HasSnapshotRequest()) {
            // The clipboard belongs to the main thread.
            if (captured) Synchronize([&] { Clipboard().SetBitmap(bitmap); });
            // Raised after the clipboard is filled, so a handler told of success can already
            // paste.
            RaiseOnMain(&TEvents::OnSnapshotDone, FDN, code);
        }
        if (FRequest->HasPrintRequest()) RaiseOnMain(&TEvents::OnRequestPrint, FDN, code, bitmap);
    });
}
