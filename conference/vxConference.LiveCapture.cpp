// Saving, printing and copying a share's picture. A request lives from the first wish for a live share until
// its capture completes (or the share stops); a worker from its start until its thread ends. Workers that a
// stopped share detached keep running and keep their place in the count the engine waits for when it goes,
// so none of them outlives the engine it reports to.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxShares.h"

namespace {

// Steps of the wait for the workers while the waiting thread serves their calls to it.
constexpr uint32_t cWorkerWaitStepMs = 5;

// An event without a handler is skipped, so callers need no check of their own.
template <class E, class... A> void Raise(const E& lEvent, A&&... lArgs) {
    if (lEvent) lEvent(std::forward<A>(lArgs)...);
}

// A size of zero or less gives an empty bitmap, not null, so a caller that tests for null still
// goes on with it.
std::unique_ptr<TvxBitmap> WhiteBitmap(int32_t lWidth, int32_t lHeight) {
    if (lWidth <= 0 || lHeight <= 0) return std::make_unique<TvxBitmap>();
    auto b = std::make_unique<TvxBitmap>(lWidth, lHeight);
    TBitmapData d;
    if (b->Map(TMapAccess::Write, d)) {
        // Rows are filled one at a time because Pitch, the distance between rows in memory, may
        // differ from Width * 4. Setting each of a pixel's four bytes to 255 makes it white.
        for (int y = 0; y < d.Height; ++y)
            std::memset(d.Data + size_t(y) * d.Pitch, 255, size_t(d.Width) * 4);
        b->Unmap(d);
    }
    return b;
}

} // namespace

// ---------------------------------------------------------------- the annotation painter of the share list

bool TConferenceShares::PrintActivePageOver(const String& lShareDN, TvxBitmap& lTarget) {
    return WithShare(u"PrintActivePageOver", lShareDN, false, [&](TConferenceShare& s) {
        const int32_t w = s.GetWidth(), h = s.GetHeight();
        // A bitmap's height may be negative, so its absolute value is what gets compared and drawn
        // into.
        const int32_t tw = lTarget.Width(), th = std::abs(lTarget.Height());
        if (w <= 0 || h <= 0 || tw <= 0 || th <= 0) return false;
        IvxShareAnnotator* a = s.GetAnnotator();
        if (!a) return false;
        // The smaller ratio keeps the whole share inside the target without distortion. A 40 x 30
        // share on an 80 x 60 picture with an image scale of 0.5 gives min(2, 2) * 0.5 = 1; on an
        // 80 x 30 picture it gives min(2, 1) * 0.5 = 0.5.
        const float scale = std::min(float(tw) / float(w), float(th) / float(h)) * a->GetImageScale();
        TvxAnnotationCanvas canvas(lTarget);
        canvas.SetPrinterMode(true);
        canvas.BeginScene(Rect(0, 0, tw, th));
        canvas.SetScale(scale, scale);
        a->Print(a->GetActivePage(), canvas);
        canvas.EndScene();
        return true;
    });
}

// ---------------------------------------------------------------- wishes for this client's live share

void TvxConference::AddShareLiveCaptureWish(const char16_t* lName, const String& lShareDN,
                                            const std::function<void(IvxConferenceLiveshareCpatureRequest&)>& lWish) {
    Guarded(this, lName, [&] {
        // Once dispatching has stopped, a new wish is dropped here, before a request is made or a
        // capture asked for.
        if (!FDispatch) return;
        std::shared_ptr<IvxConferenceLiveshareCpatureRequest> request;
        bool created = false;
        {
            TLockGuard g(FLiveShareCaptureLock);
            const auto it = FLiveShareCaptureRequests.find(lShareDN);
            // Only the first wish for a share creates a request and asks for a capture. A save, a
            // print and another save for "desk" made before the completion end up in one request,
            // with RequestCapture called once.
            created = it == FLiveShareCaptureRequests.end();
            if (created) {
                request = std::make_shared<TvxConferenceLiveshareCpatureRequest>(true);
                // The live share completes from its own thread, perhaps after the engine went: it reaches the
                // engine only through the link, which the engine clears (and waits for) when it goes.
                request->SetOnRequestComplete([link = FLiveShareCaptureLink](TObject* Sender, const String& lDN,
                                                                             TLiveShareCaptureResult lResult,
                                                                             const TvxBitmap* lCapturedBitmap) {
                    TLockGuard lg(link->Lock);
                    if (link->Engine) link->Engine->OnLiveShareCaptureComplete(Sender, lDN, lResult, lCapturedBitmap);
                });
                // The request must be in the map before RequestCapture is called below: a
                // completion that arrives at once looks it up there and is ignored if it finds
                // nothing.
                FLiveShareCaptureRequests.emplace(lShareDN, request);
            } else
                request = it->second;
            // The wish is added under the lock because a completion removes the request under the
            // same lock. Added later, it could land in a request whose worker is already running
            // and be missed.
            lWish(*request);
        }
        // Wishes made before the capture completes ride on the same capture. The share is asked outside the
        // engine's lock: its capture tick answers under the registry's lock, and the answer takes the engine's.
        if (created)
            if (IvxLiveShares* live = FShares->GetLiveShares()) live->RequestCapture(lShareDN, request);
    });
}

// The empty path marks a save that has no file name yet. Its worker writes no file for it but
// hands the picture to OnShareLiveSaveRequest, so that the handler can see to the naming.
void TvxConference::RequestShareLiveSave(const String& lShareDN) {
    AddShareLiveCaptureWish(u"RequestShareLiveSave", lShareDN,
                            [](IvxConferenceLiveshareCpatureRequest& r) { r.RequestSave(String(), stBmp); });
}

void TvxConference::RequestShareLiveSave(const String& lShareDN, const String& lOutPath, TShareSaveType lOutType) {
    // Capturing the arguments by reference works because the wish is run before
    // AddShareLiveCaptureWish returns; it is not stored.
    AddShareLiveCaptureWish(u"RequestShareLiveSave", lShareDN,
                            [&](IvxConferenceLiveshareCpatureRequest& r) { r.RequestSave(lOutPath, lOutType); });
}

void TvxConference::RequestShareLiveSnapshot(const String& lShareDN) {
    AddShareLiveCaptureWish(u"RequestShareLiveSnapshot", lShareDN,
                            [](IvxConferenceLiveshareCpatureRequest& r) { r.RequestSnapshot(); });
}

void TvxConference::RequestShareLivePrint(const String& lShareDN) {
    AddShareLiveCaptureWish(u"RequestShareLivePrint", lShareDN,
                            [](IvxConferenceLiveshareCpatureRequest& r) { r.RequestPrint(); });
}

// Runs on the thread that completes the capture, with the link's lock held. It takes the request
// out of the map, copies the picture and leaves the saving, printing and reporting to a worker, so
// the live share's thread is not held up by them.
void TvxConference::OnLiveShareCaptureComplete(TObject* Sender, const String& lDN, TLiveShareCaptureResult lResult,
                                               const TvxBitmap* lCapturedBitmap) {
    Guarded(this, u"OnLiveShareCaptureComplete", [&] {
        std::shared_ptr<IvxConferenceLiveshareCpatureRequest> request;
        {
            TLockGuard g(FLiveShareCaptureLock);
            const auto it = FLiveShareCaptureRequests.find(lDN);
            // Only the share's open request: one cancelled meanwhile may have been followed by a new one.
            if (it == FLiveShareCaptureRequests.end() ||
                dynamic_cast<TObject*>(static_cast<ILiveShareCaptureRequest*>(it->second.get())) != Sender)
                return;
            // Removing the request closes it to further wishes: the next one for this share finds
            // no entry and asks for a new capture. The local pointer keeps the request alive for
            // the worker.
            request = std::move(it->second);
            FLiveShareCaptureRequests.erase(it);
        }
        request->SetOnRequestComplete(nullptr);
        std::unique_ptr<TvxBitmap> copy;
        // The picture is only lent for the length of this call, while the worker runs on after it,
        // hence the copy. A failed capture has no picture; the worker then gets null together with
        // the result code.
        if (lCapturedBitmap) {
            copy = std::make_unique<TvxBitmap>();
            copy->Assign(*lCapturedBitmap);
        }
        StartLiveShareCaptureWorker(request, lResult, std::move(copy), lDN);
    });
}

// ---------------------------------------------------------------- pictures the engine holds

std::unique_ptr<TvxBitmap> TvxConference::GetShareCurrentPicture(const String& lShareDN) {
    // Null means that there is no picture to be had, as for an unknown share or a media share, and
    // the callers then do nothing. A document or whiteboard without a size gives an empty bitmap
    // instead.
    if (!FShares->Exists(lShareDN)) return nullptr;
    int32_t w = 0, h = 0;
    switch (FShares->GetType(lShareDN)) {
    case shDocument: {
        FShares->GetDominantDimensions(lShareDN, w, h);
        if (w <= 0 || h <= 0) return std::make_unique<TvxBitmap>();
        auto b = std::make_unique<TvxBitmap>(w, h);
        // A current page below 1 is raised to 1, so a document with no page chosen yet is drawn
        // from its first page.
        FShares->DocumentRasterizePage(lShareDN, std::max(1, FShares->GetDocumentCurrentPage(lShareDN)), *b);
        return b;
    }
    case shWhiteboard:
        // The engine holds no picture for a whiteboard, only its size. The white ground made here
        // gets its annotations later, when the worker asks for them to be drawn.
        FShares->GetDominantDimensions(lShareDN, w, h);
        return WhiteBitmap(w, h);
    case shDesktop:
    case shApplication:
    case shWebBrowser:
    case shRegion:
    case shPresentation: {
        auto b = std::make_unique<TvxBitmap>();
        AssignShareLiveBitmap(lShareDN, b.get());
        return b;
    }
    default:
        return nullptr;
    }
}

// Works past the map of open requests: the picture is at hand, so each call gets a request and a
// worker of its own and does not join a pending capture. Several saves in a row may therefore
// finish in any order.
void TvxConference::ShareSaveBitmap(const String& lShareDN, const String& lFileName, TShareSaveType lFileType,
                                    TvxBitmap* lBitmap, bool lNeedAnnotation) {
    Guarded(this, u"ShareSaveBitmap", [&] {
        std::unique_ptr<TvxBitmap> picture;
        if (lBitmap) {
            // The caller keeps its bitmap and may change or free it as soon as this returns, so
            // the worker gets a copy.
            picture = std::make_unique<TvxBitmap>();
            picture->Assign(*lBitmap);
        } else
            picture = GetShareCurrentPicture(lShareDN);
        // Without a picture no worker starts and no event is raised, not even an error.
        if (!picture) return;
        auto request = std::make_shared<TvxConferenceLiveshareCpatureRequest>(lNeedAnnotation);
        request->RequestSave(lFileName, lFileType);
        StartLiveShareCaptureWorker(request, TLiveShareCaptureResult::Succeed, std::move(picture), lShareDN);
    });
}

void TvxConference::ShareSnapshotBitmap(const String& lShareDN) {
    Guarded(this, u"ShareSnapshotBitmap", [&] {
        std::unique_ptr<TvxBitmap> picture = GetShareCurrentPicture(lShareDN);
        if (!picture) return;
        auto request = std::make_shared<TvxConferenceLiveshareCpatureRequest>(true);
        request->RequestSnapshot();
        StartLiveShareCaptureWorker(request, TLiveShareCaptureResult::Succeed, std::move(picture), lShareDN);
    });
}

// ---------------------------------------------------------------- requests and workers

void TvxConference::CancelShareLiveCaptureRequest(const String& lShareDN,
                                                  std::shared_ptr<IvxConferenceLiveshareCpatureRequest>& lRequest) {
    // Cleared first, so the caller gets null when the share has no open request. Otherwise it
    // receives the request with its wishes intact; the live share may still complete it, but that
    // no longer reaches the engine.
    lRequest = nullptr;
    Guarded(this, u"CancelShareLiveCaptureRequest", [&] {
        {
            TLockGuard g(FLiveShareCaptureLock);
            const auto it = FLiveShareCaptureRequests.find(lShareDN);
            if (it == FLiveShareCaptureRequests.end()) return;
            lRequest = std::move(it->second);
            FLiveShareCaptureRequests.erase(it);
        }
        // Outside the engine's lock: a completion takes the request's lock before it.
        lRequest->SetOnRequestComplete(nullptr);
    });
}

void TvxConference::ClearAllShareLiveCaptureRequest() {
    Guarded(this, u"ClearAllShareLiveCaptureRequest", [&] {
        // The map is emptied under the lock and the callbacks are removed after it is released,
        // because SetOnRequestComplete must not be called with the engine's lock held.
        std::map<String, std::shared_ptr<IvxConferenceLiveshareCpatureRequest>> requests;
        {
            TLockGuard g(FLiveShareCaptureLock);
            requests.swap(FLiveShareCaptureRequests);
        }
        for (auto& [dn, request] : requests)
            request->SetOnRequestComplete(nullptr);
    });
}

void TvxConference::StartLiveShareCaptureWorker(const std::shared_ptr<IvxConferenceLiveshareCpatureRequest>& lRequest,
                                                TLiveShareCaptureResult lResult,
                                                std::unique_ptr<TvxBitmap> lCapturedBitmap, const String& lDN) {
    // The worker calls back into this engine through a plain pointer. That holds only because the
    // engine, when it goes, waits until the count of running workers is zero.
    auto* worker =
        new TLiveShareCaptureWorker(lRequest, lResult, std::move(lCapturedBitmap), lDN,
                                    [this](TLiveShareCaptureWorker* w) { OnLiveShareCaptureWorkerTerminate(w); });
    TLiveShareCaptureWorker::TEvents events;
    events.OnSaveDone = MakeMethod(this, &TvxConference::OnLiveShareCaptureWorkerSave);
    events.OnRequestSave = MakeMethod(this, &TvxConference::OnLiveShareCaptureWorkerRequestSave);
    events.OnSnapshotDone = MakeMethod(this, &TvxConference::OnLiveShareCaptureWorkerSnapshot);
    events.OnRequestPrint = MakeMethod(this, &TvxConference::OnLiveShareCaptureWorkerPrintRequest);
    events.OnRequestDrawAnnotation = MakeMethod(this, &TvxConference::OnLiveShareCaptureDrawAnnotation);
    // The handlers must be in place before Start, since the worker may report as soon as its
    // thread runs.
    worker->SetEvents(events);
    {
        TLockGuard g(FLiveShareCaptureLock);
        // Listed and counted before Start. A worker that ended before this point would take the
        // count to -1, and the list would then keep a pointer to a worker that is gone.
        FLiveShareCaptureWorkers.push_back(worker);
        ++FLiveShareCaptureRunning;
    }
    try {
        worker->Start();
    } catch (...) {
        delete worker; // never ran: its end is counted all the same
        throw;
    }
}

void TvxConference::OnLiveShareCaptureWorkerTerminate(TLiveShareCaptureWorker* lWorker) {
    Guarded(this, u"OnLiveShareCaptureWorkerTerminate", [&] {
        TLockGuard g(FLiveShareCaptureLock);
        // A detached worker has already left the list, so this may remove nothing; the count drops
        // all the same. With two workers running and one detached, the list holds one and the
        // count is 2.
        std::erase(FLiveShareCaptureWorkers, lWorker);
        --FLiveShareCaptureRunning;
        // Under the lock: the waiter reads the count under it, so it cannot go before the event is set.
        FLiveShareCaptureWorkerEnded.SetEvent();
    });
}

void TvxConference::CancelLiveShareCaptureWorker(const String& lDN) {
    Guarded(this, u"CancelLiveShareCaptureWorker", [&] {
        // Ending workers need this lock to leave the list, so a worker found in it cannot finish
        // its termination report while it is being detached.
        TLockGuard g(FLiveShareCaptureLock);
        const auto it = std::find_if(FLiveShareCaptureWorkers.begin(), FLiveShareCaptureWorkers.end(),
                                     [&](TLiveShareCaptureWorker* w) { return w->GetDN() == lDN; });
        if (it == FLiveShareCaptureWorkers.end()) return;
        (*it)->Detach(true);
        FLiveShareCaptureWorkers.erase(it);
    });
}

// With lKeepSaveRequest a detached worker may still ask for a file name; without it, that request
// is silenced too. Files that already have a name are written either way. The running count stays
// as it is, since the threads go on.
void TvxConference::DetachLiveShareCaptureWorkers(bool lKeepSaveRequest) {
    TLockGuard g(FLiveShareCaptureLock);
    for (TLiveShareCaptureWorker* w : FLiveShareCaptureWorkers)
        w->Detach(lKeepSaveRequest);
    FLiveShareCaptureWorkers.clear();
}

int32_t TvxConference::GetLiveShareCaptureWorkerCount() {
    TLockGuard g(FLiveShareCaptureLock);
    return FLiveShareCaptureRunning;
}

void TvxConference::WaitForLiveShareCaptureWorkers() {
    // The workers may be waiting for this thread to run their reports, which find no event now.
    const auto own = TThreadQueue::Current();
    while (GetLiveShareCaptureWorkerCount() > 0) {
        // A worker blocked in a call to this thread cannot end until the call is served, so
        // waiting on the event alone could last forever. The short wait returns here every 5 ms to
        // serve such calls, and the count, not the event, decides when to stop.
        own->ProcessSentMessages();
        FLiveShareCaptureWorkerEnded.WaitFor(cWorkerWaitStepMs);
    }
}

void TvxConference::CancelAllLiveShareCaptureWorker() {
    Guarded(this, u"CancelAllLiveShareCaptureWorker", [&] {
        // Detaching comes first, so that the calls served during the wait no longer raise save,
        // snapshot or print reports. Requests to name a file still get through.
        DetachLiveShareCaptureWorkers(true);
        WaitForLiveShareCaptureWorkers();
    });
}

void TvxConference::SilenceLiveShareCaptures() {
    Guarded(this, u"SilenceLiveShareCaptures", [&] {
        {
            // Taking the link's lock waits for a completion in progress, and later ones find no
            // engine. This has to come before the workers are detached: a completion still running
            // could otherwise start a worker that the detaching misses.
            TLockGuard g(FLiveShareCaptureLink->Lock);
            FLiveShareCaptureLink->Engine = nullptr;
        }
        ClearAllShareLiveCaptureRequest();
        // Not even a request to name a file: the engine that would raise it is going.
        DetachLiveShareCaptureWorkers(false);
    });
}

void TvxConference::EndLiveShareCaptures() {
    Guarded(this, u"EndLiveShareCaptures", [&] {
        // Repeating this does no harm: the link is already cleared, and whatever was emptied
        // before is simply empty again.
        SilenceLiveShareCaptures(); // a worker started since the first silencing
        WaitForLiveShareCaptureWorkers();
    });
}

// ---------------------------------------------------------------- the workers' reports (main thread)

void TvxConference::OnLiveShareCaptureWorkerSave(TObject*, const String& lDN, const String& lFileName,
                                                 int32_t lResult) {
    Guarded(this, u"OnLiveShareCaptureWorkerSave", [&] {
        // Only the share's owner passes the result on to its live share; other clients just raise
        // their own events.
        if (IvxLiveShares* live = FShares->GetLiveShares(); live && FShares->GetOwner(lDN) == GetDN())
            live->NotifySaved(lDN, lFileName, lResult);
        // A handler for OnShareLiveSave hears of successes and failures alike. Without one, a
        // success goes unreported and a failure becomes OnError, for example with code 102 for a
        // file that could not be written.
        if (OnShareLiveSave)
            OnShareLiveSave(this, lDN, lFileName, lResult);
        else if (lResult != cLiveCaptureSucceeded)
            Raise(OnError, this, cErrorApplication, lResult, String());
    });
}

void TvxConference::OnLiveShareCaptureWorkerSnapshot(TObject*, const String& lDN, int32_t lResult) {
    Guarded(this, u"OnLiveShareCaptureWorkerSnapshot", [&] {
        if (IvxLiveShares* live = FShares->GetLiveShares(); live && FShares->GetOwner(lDN) == GetDN())
            live->NotifySnapshotDone(lDN, lResult);
        // Unlike a save, a failed snapshot goes to OnError even when OnShareLiveSnapshot has a
        // handler.
        if (lResult == cLiveCaptureSucceeded)
            Raise(OnShareLiveSnapshot, this, lDN, lResult);
        else
            Raise(OnError, this, cErrorApplication, lResult, String());
    });
}

// Failures come through the same event as successes, with the error code and a null bitmap, so a
// handler has to check before it prints.
void TvxConference::OnLiveShareCaptureWorkerPrintRequest(TObject*, const String& lDN, int32_t lError,
                                                         TvxBitmap* lTargetBitmap) {
    Guarded(this, u"OnLiveShareCaptureWorkerPrintRequest",
            [&] { Raise(OnShareLiveRequestPrint, this, lDN, lTargetBitmap, lError); });
}

// The worker's bitmap is passed on without a copy; a handler that needs the picture after the call
// should make its own.
void TvxConference::OnLiveShareCaptureWorkerRequestSave(TObject*, const String& lDN, TvxBitmap* lShareBitmap) {
    Guarded(this, u"OnLiveShareCaptureWorkerRequestSave",
            [&] { Raise(OnShareLiveSaveRequest, this, lDN, lShareBitmap); });
}

// Unlike the reports above, this runs on the worker's own thread, so the main thread goes on while
// the annotations are painted. The result is ignored: a share without an annotator leaves the
// picture as it was.
void TvxConference::OnLiveShareCaptureDrawAnnotation(TObject*, const String& lDN, TvxBitmap* lTargetBitmap) {
    // A failed capture has no picture to draw on.
    if (lTargetBitmap) FShares->PrintActivePageOver(lDN, *lTargetBitmap);
}

// ---------------------------------------------------------------- the live share's notifier and pointer

TPointF TvxConference::GetShareLiveNotiferScreenPosition(const String& lShareDN) {
    return Guarded(this, u"GetShareLiveNotiferScreenPosition", TPointF(), [&] {
        IvxLiveShares* live = FShares->GetLiveShares();
        // With no live shares attached the answer is a default point, which a caller cannot tell
        // from a real position of the same value.
        return live ? live->GetNotifierScreenPosistion(lShareDN) : TPointF();
    });
}

TObject* TvxConference::GetShareLiveObjectAtNotifierPosition(const String& lShareDN) {
    // The cast gives the fallback the type TObject*, matching what the lambda returns; a bare
    // nullptr has a type of its own.
    return Guarded(this, u"GetShareLiveObjectAtNotifierPosition", static_cast<TObject*>(nullptr), [&] {
        IvxLiveShares* live = FShares->GetLiveShares();
        return live ? live->GetShareLiveObjectAtNotifierPosition(lShareDN) : nullptr;
    });
}

// The pointer's place and button state come from the share list, not from the live shares, so
// these two need no check for attached ones.
TPoint TvxConference::GetShareLivePointerPosition(const String& lShareDN) {
    return Guarded(this, u"GetShareLivePointerPosition", TPoint(),
                   [&] { return FShares->GetPointerWorldToPoint(lShareDN); });
}

bool TvxConference::GetShareLivePointerDown(const String& lShareDN) {
    return Guarded(this, u"GetShareLivePointerDown", false, [&] { return FShares->GetPointerDown(lShareDN); });
}
