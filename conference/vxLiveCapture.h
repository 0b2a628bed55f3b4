// Saving, printing and copying a share's picture. For this client's own live share the engine asks the live
// share to capture its next picture and collects the wishes that arrive meanwhile in one request; a short-lived
// worker thread then draws the annotations over the picture, writes the files, fills the clipboard and reports
// back to the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/vxBitmap.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ThreadAnnotations.h"
#include "platform/rtl/Threads.h"

class TvxConference;

enum class TLiveShareCaptureResult : uint8_t { Succeed, FailedNonActive, FailedOther };

// Result codes the engine's events report.
inline constexpr int32_t cLiveCaptureSucceeded = 0;
inline constexpr int32_t cLiveCaptureFailed = 100;
inline constexpr int32_t cLiveCaptureNotActive = 101;
inline constexpr int32_t cLiveCaptureNotWritten = 102;

// What a live share completes once it has captured the picture asked for.
class ILiveShareCaptureRequest {
  public:
    virtual ~ILiveShareCaptureRequest() = default;
    // Called from the live share's thread. The picture stays the live share's (null when the capture failed).
    virtual void NotifyDone(const String& lDN, TLiveShareCaptureResult lResult, const TvxBitmap* lCapturedBitmap) = 0;
};

// The object every capture request is: the engine's save, print and snapshot requests derive from it. The
// interface is a virtual base, so that a request that also implements an interface extending it holds one
// completion and not two.
class TBaseLiveShareCaptureRequest : public TObject, public virtual ILiveShareCaptureRequest {
  public:
    void NotifyDone(const String& lDN, TLiveShareCaptureResult lResult, const TvxBitmap* lCapturedBitmap) override = 0;
};

// One file to write; an empty name means the user is to be asked for one.
struct TSaveFileInfo {
    String FileName;
    TShareSaveType FileType = stBmp;
    bool operator==(const TSaveFileInfo&) const = default;
};

enum class TvxConferenceLiveshareCpatureRequestType : uint8_t { Save, Print, Snapshot };

// The request raises it with itself as Sender.
using TRequestCompleteEvent = TDelegate<void(TObject* Sender, const String& lDN, TLiveShareCaptureResult lResult,
                                             const TvxBitmap* lCapturedBitmap)>;

// The wishes of one capture. Every operation is safe from any thread.
class IvxConferenceLiveshareCpatureRequest : public virtual ILiveShareCaptureRequest {
  public:
    virtual void SetOnRequestComplete(const TRequestCompleteEvent& lEvent) = 0;
    virtual TRequestCompleteEvent GetOnRequestComplete() = 0;
    virtual bool GetNeedAnnotation() = 0;
    virtual void RequestSave(const String& lSaveFile, TShareSaveType lSaveFileType) = 0;
    virtual void RequestPrint() = 0;
    virtual void RequestSnapshot() = 0;
    // Save also forgets the files.
    virtual void ClearRequest(TvxConferenceLiveshareCpatureRequestType lType) = 0;
    virtual bool HasSaveRequest() = 0;
    // Whether a file without a name is listed.
    virtual bool HasNonTitiledSaveRequest() = 0;
    virtual bool HasPrintRequest() = 0;
    virtual bool HasSnapshotRequest() = 0;
    // The files in the order they were asked for.
    virtual std::vector<TSaveFileInfo> CopySaveFiles() = 0;
    // Drops the files without a name; with none left the save wish goes too.
    virtual void RemoveNontitledSaveRequest() = 0;
};

class TvxConferenceLiveshareCpatureRequest : public TBaseLiveShareCaptureRequest,
                                             public IvxConferenceLiveshareCpatureRequest {
  public:
    explicit TvxConferenceLiveshareCpatureRequest(bool lNeedAnnotation) : FNeedAnnotation(lNeedAnnotation) {}

    // Raises the completion event outside the lock, so that its handler may use the request.
    void NotifyDone(const String& lDN, TLiveShareCaptureResult lResult, const TvxBitmap* lCapturedBitmap) override;
    void SetOnRequestComplete(const TRequestCompleteEvent& lEvent) override;
    TRequestCompleteEvent GetOnRequestComplete() override;
    bool GetNeedAnnotation() override { return FNeedAnnotation; }
    void RequestSave(const String& lSaveFile, TShareSaveType lSaveFileType) override;
    void RequestPrint() override;
    void RequestSnapshot() override;
    void ClearRequest(TvxConferenceLiveshareCpatureRequestType lType) override;
    bool HasSaveRequest() override;
    bool HasNonTitiledSaveRequest() override;
    bool HasPrintRequest() override;
    bool HasSnapshotRequest() override;
    std::vector<TSaveFileInfo> CopySaveFiles() override;
    void RemoveNontitledSaveRequest() override;

  private:
    static uint8_t Bit(TvxConferenceLiveshareCpatureRequestType lType) { return uint8_t(1u << uint8_t(lType)); }
    bool Has(TvxConferenceLiveshareCpatureRequestType lType);

    // The engine's thread adds wishes, the live share's thread completes, the worker reads.
    TCriticalSection FLock;
    uint8_t FTypes VX_GUARDED_BY(FLock) = 0; // one bit for each request type
    std::vector<TSaveFileInfo> FSaveFiles VX_GUARDED_BY(FLock);
    TRequestCompleteEvent FOnRequestComplete VX_GUARDED_BY(FLock);
    const bool FNeedAnnotation;
};

// What a request's completion reaches: the engine until it goes. A completion runs under the lock, so the
// engine, clearing Engine under it, waits for one that is running.
struct TLiveShareCaptureLink {
    explicit TLiveShareCaptureLink(TvxConference* lEngine) : Engine(lEngine) {}
    TCriticalSection Lock;
    TvxConference* Engine VX_GUARDED_BY(Lock);
};

// Works off the wishes of one request on a picture it owns, then frees itself. Its save-done, save-request,
// snapshot-done and print reports are raised on the main thread (the caller waits), the annotation painter on
// the worker's own thread.
class TLiveShareCaptureWorker : public TThread {
  public:
    using TSaveDoneEvent = TDelegate<void(TObject* Sender, const String& DN, const String& FileName, int32_t Result)>;
    using TRequestSaveEvent = TDelegate<void(TObject* Sender, const String& DN, TvxBitmap* ShareBitmap)>;
    using TSnapshotDoneEvent = TDelegate<void(TObject* Sender, const String& DN, int32_t Result)>;
    using TRequestPrintEvent =
        TDelegate<void(TObject* Sender, const String& DN, int32_t Error, TvxBitmap* TargetBitmap)>;
    using TDrawAnnotationEvent = TDelegate<void(TObject* Sender, const String& DN, TvxBitmap* TargetBitmap)>;
    struct TEvents {
        TSaveDoneEvent OnSaveDone;
        TRequestSaveEvent OnRequestSave;
        TSnapshotDoneEvent OnSnapshotDone;
        TRequestPrintEvent OnRequestPrint;
        TDrawAnnotationEvent OnRequestDrawAnnotation;
    };

    // Made suspended. lOnEnded is called last, from the destructor, whether or not the worker was detached.
    TLiveShareCaptureWorker(std::shared_ptr<IvxConferenceLiveshareCpatureRequest> lRequest,
                            TLiveShareCaptureResult lResult, std::unique_ptr<TvxBitmap> lCapturedBitmap,
                            const String& lDN, std::function<void(TLiveShareCaptureWorker*)> lOnEnded);
    ~TLiveShareCaptureWorker() override;

    const String& GetDN() const { return FDN; }
    void SetEvents(const TEvents& lEvents);
    // Nothing more is reported, except, when kept, the requests to name a file.
    void Detach(bool lKeepSaveRequest);

  protected:
    void Execute() override;

  private:
    template <class E, class... A> void RaiseOnMain(E TEvents::*lEvent, const A&... lArgs);

    const std::shared_ptr<IvxConferenceLiveshareCpatureRequest> FRequest;
    const TLiveShareCaptureResult FResult;
    const std::unique_ptr<TvxBitmap> FCapturedBitmap; // the worker's thread only; null after a failed capture
    const String FDN;
    // Written by the engine (any thread), read by the worker when it raises one.
    TCriticalSection FEventsLock;
    TEvents FEvents VX_GUARDED_BY(FEventsLock);
    const std::function<void(TLiveShareCaptureWorker*)> FOnEnded;
};

// The engine's events.
using TShareLiveSaveEvent =
    TDelegate<void(TObject* Sender, const String& lShareDN, const String& lOutFileName, int32_t lResult)>;
using TShareLiveSnapshotEvent = TDelegate<void(TObject* Sender, const String& lShareDN, int32_t lResult)>;
using TShareLiveRequestPrintEvent =
    TDelegate<void(TObject* Sender, const String& lShareDN, TvxBitmap* lTargetBitmap, int32_t lError)>;
using TShareLiveSaveRequestEvent = TDelegate<void(TObject* Sender, const String& lShareDN, TvxBitmap* lShareImage)>;
