// The meeting's share list: one record per share the server announced, with the decoded live picture of a
// live share, its scaled views and their paint threads, the presenter's pointer and marquee, and the queue
// of live packets that arrive before their share.
//
// Locks and threads. The session's dispatch thread adds, shows and stops shares and feeds live packets,
// pointers and marquees; the main thread deletes shares, asks the list and works the views; each view has a
// paint thread. Order: the list's FSharesLock, then a record's FResamplesLock, then a view's paint lock;
// FSharesLock, then a record's FLiveDecoderLock. Nothing waits for FResamplesLock while it holds
// FLiveDecoderLock. A record leaves the dictionary under FSharesLock and is freed after the lock is released.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/vxBitmap.h"
#include "common/vxConferenceTypes.h"
#include "common/vxLog.h"
#include "common/vxVideoFrameParams.h"
#include "platform/fmx/FMX.Graphics.h"
#include "platform/fmx/FMX.Types.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Threads.h"

class ILiveShareCaptureRequest;
class TConferenceShares;
class TPdfDocument;
class TPdfPage;
class TPdfRasterizer;
class TResample;
class TvxBitmapDecoder;
class TvxCursor;
class TvxCursors;

// An uncompressed picture: rows from the top, 4 bytes a pixel in TvxBitmap's layout.
struct TRawBitmap {
    TBytes FRawData;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FBytesPerLine = 0;
    int32_t FBitCount = 0;

    bool Present() const { return !FRawData.empty(); }
    // A zero-filled 32-bit picture of w x h.
    static TRawBitmap Make(int32_t lWidth, int32_t lHeight);
};

// Scoped: TContentType holds a ctNone of its own.
enum class TCategory : uint8_t { ctNone, ctMeta, ctLive, ctPdf };
TCategory CategoryOfShareType(TShareType lShareType);

enum TFit : uint8_t { FitToZoom, FitInView, FitToWidth, FitToHeight };

struct TvxRectF {
    float Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The union of invalidated rectangles; empty while Right < Left or Bottom < Top.
struct TDirtyRect {
    static constexpr TRect cEmpty{99999, 99999, 0, 0};
    TRect R = cEmpty;
    void Add(const TRect& lRect);
    bool Empty() const { return R.Right < R.Left || R.Bottom < R.Top; }
    // The union so far; the accumulator starts again empty.
    TRect Take();
};

// What the share list needs of this client's own live shares; the live-share sender sits above the engine
// and attaches itself (TvxConference::SetLiveShares). Every call is made without the list's lock held.
class IvxLiveShares {
  public:
    virtual ~IvxLiveShares() = default;
    // The list's current share changed.
    virtual void UpdateActiveShare() = 0;
    // Stops and frees this client's live share of the DN, if it has one.
    virtual void Delete(const String& lDN) = 0;
    // The active share and every share in annotation mode send a complete picture.
    virtual void RequestSend(bool lImmediately) = 0;
    virtual void InvalidateAnnotationMode() = 0;
    virtual void ValidateAnnotationMode() = 0;
    virtual void PutAnnotatorsInViewMode() = 0;
    // For a moment every other live share of this client skips its capture, so the one of the DN stays live.
    virtual void KeepActiveShare(const String& lDN) {}

    // Remote control. The live share of the DN names the participant whose input it accepts (empty: none)
    // and injects that input into this desktop; a DN without a live share here ignores it. The defaults
    // are for live shares that cannot be controlled.
    virtual void SetControlDN(const String& lDN, const String& lUserDN) {}
    virtual String GetControlDN(const String& lDN) { return String(); }
    virtual void SetMousePosition(const String& lDN, const TPoint& lPoint) {}
    virtual void SetMouseDown(const String& lDN, const TPoint& lPoint, TMouseButton lButton, bool lCtrl, bool lAlt,
                              bool lShift) {}
    virtual void SetMouseUp(const String& lDN, const TPoint& lPoint, TMouseButton lButton, bool lCtrl, bool lAlt,
                            bool lShift) {}
    virtual void SetKeyDown(const String& lDN, uint16_t lKey) {}
    virtual void SetKeyUp(const String& lDN, uint16_t lKey) {}
    // Starts sharing one monitor (-1: the whole desktop) for a remote-computer session, without error
    // messages and with remote control allowed; false when it could not.
    virtual bool AddRemotePCDesktop(const String& lDN, const String& lCN, int32_t lMonitorNum) { return false; }

    // Sharing a window (handles are X window ids). Add and AddApplication start capturing it and announce
    // the share; false when the share could not be made.
    virtual bool Add(const String& lDN, const String& lCN, TShareType lShareType, uintptr_t lWindow,
                     const String& lProcessName, int32_t lMonitorNum, TFocusWindowState lFocusWindowState,
                     bool lShowErrors, bool lAllowRemote) {
        return false;
    }
    virtual bool AddApplication(const String& lDN, const String& lCN, uintptr_t lWindow, const String& lProcessName,
                                bool lIsRunning) {
        return false;
    }
    // Whether a live share of this client captures the window.
    virtual bool Exists(uintptr_t lWindow) { return false; }
    // Called with the DN and the process when the shared launcher window of the DN goes away.
    virtual void SetWindowReleasedEvent(const String& lDN, std::function<void(const String&, uint32_t)> lHandler) {}
    // Around the start of a program: the live shares stop, and later resume, following its focus windows.
    virtual void DetachFocusWindowsForProcess(const String& lProcessName) {}
    virtual void RestoreFocusWindows() {}
    // Whether the live-share options list the program file as one that may only be launched, not shared.
    virtual bool IsLaunchOnlyApp(const String& lFileName) { return false; }

    // ---- the engine's share requests: closing, facts of one live share and the settings of all of them.
    // Without live shares the engine answers these defaults.
    // Stops and frees this client's live share of the DN, if any, telling it why.
    virtual void Close(const String& lDN, TLiveShareStopReason lReason) {}
    virtual bool Exists(const String& lDN) { return false; }
    // The shared window and the window followed as focus (X window ids, 0 for none).
    virtual uintptr_t GetWindow(const String& lDN) { return 0; }
    virtual uintptr_t GetFocusWindow(const String& lDN) { return 0; }
    // The shared area on the screen.
    virtual TRect GetBounds(const String& lDN) { return TRect(); }
    virtual bool Focused(const String& lDN) { return false; }
    virtual int32_t GetMonitorNum(const String& lDN) { return -1; }
    virtual TShareType GetType(const String& lDN) { return shDocument; }
    // Running desktop, application, web-browser and region shares.
    virtual int32_t GetActiveCount() { return 0; }
    // Whether at least one live share captures sound.
    virtual bool GetSharingLiveAudio() { return false; }
    // Each setter stores the value and passes it to every live share; nothing when it equals the stored one.
    virtual void SetEncodeFrameRate(int32_t lFrames) {}
    // The capture rates without and with desktop composition (0: none set), which the local recorder follows.
    virtual int32_t GetEncodeFrameRate() const { return 0; }
    virtual int32_t GetAeroEncodeFrameRate() const { return 0; }
    virtual void SetCursorFrameRate(int32_t lFrames) {}
    virtual void SetMarqueeFrameRate(int32_t lFrames) {}
    virtual int32_t GetQuality() { return 0; }
    virtual void SetQuality(int32_t lQuality) {}
    virtual bool GetCaptureLayeredWindows() { return false; }
    virtual void SetCaptureLayeredWindows(bool lValue) {}
    // One frame for the presentation share of the DN; nothing when it has none.
    virtual void PutPresentationVideoFrame(const String& lDN, const TVideoFrameParams& lParams) {}
    // Options of capture: each with whether the user may choose it.
    virtual bool GetQualityEnabled() { return false; }
    virtual void SetQualityEnabled(bool lValue) {}
    virtual bool GetCaptureDisableAero() { return false; }
    virtual void SetCaptureDisableAero(bool lValue) {}
    virtual bool GetDisableAeroEnabled() { return false; }
    virtual void SetDisableAeroEnabled(bool lValue) {}
    virtual bool GetCaptureDisableUIEffects() { return false; }
    virtual void SetCaptureDisableUIEffects(bool lValue) {}
    virtual bool GetDisableUIEffectsEnabled() { return false; }
    virtual void SetDisableUIEffectsEnabled(bool lValue) {}
    virtual bool GetCaptureDisableWallpaper() { return false; }
    virtual void SetCaptureDisableWallpaper(bool lValue) {}
    virtual bool GetDisableWallpaperEnabled() { return false; }
    virtual void SetDisableWallpaperEnabled(bool lValue) {}
    // ---- capturing a picture to save, print or copy. The live share of the DN captures its next picture and
    // calls the request's NotifyDone from its own thread (nothing when the DN has no live share here); the
    // notifier calls tell its on-screen notifier that a save or snapshot finished, and where that notifier is.
    virtual void RequestCapture(const String& lDN, std::shared_ptr<ILiveShareCaptureRequest> lRequest) {}
    virtual void NotifySaved(const String& lDN, const String& lFileName, int32_t lResult) {}
    virtual void NotifySnapshotDone(const String& lDN, int32_t lResult) {}
    virtual TPointF GetNotifierScreenPosistion(const String& lDN) { return TPointF(); }
    virtual TObject* GetShareLiveObjectAtNotifierPosition(const String& lDN) { return nullptr; }
    // ---- end of capturing
};

// The surface annotations are drawn on: a picture (the share image or a printed page) painted through the
// matrix from annotation units to its pixels. Drawing happens between BeginScene and EndScene; the scene clips
// to its rectangle. Strokes are solid with round caps and joins, fills solid, everything at full opacity (the
// colour's own alpha still applies). In printer mode text is rendered through a bitmap of its own, as a
// printer driver wants it.
class TvxAnnotationCanvas : public TObject {
  public:
    explicit TvxAnnotationCanvas(TvxBitmap& lTarget);
    ~TvxAnnotationCanvas();
    TvxAnnotationCanvas(const TvxAnnotationCanvas&) = delete;
    TvxAnnotationCanvas& operator=(const TvxAnnotationCanvas&) = delete;

    TvxBitmap& GetTarget() const { return *FTarget; }
    // Draws on another picture from the next scene on.
    void SetTarget(TvxBitmap& lTarget);
    bool GetPrinterMode() const { return FPrinterMode; }
    void SetPrinterMode(bool v) { FPrinterMode = v; }
    // A see-through target keeps the alpha of its pixels (the annotation overlay's surface).
    void SetTransparentTarget(bool v) { FTransparentTarget = v; }
    void BeginScene(const TRect& lClip);
    void EndScene();
    bool GetInScene() const { return FCanvas != nullptr; }
    const TRect& GetClip() const { return FClip; }

    // The matrix keeps its translation; the scale is divided by the image scale.
    void SetScale(float lScaleX, float lScaleY);
    void SetTranslate(float lX, float lY);
    void ConcatScale(float lX, float lY);
    void ConcatTranslate(float lX, float lY);
    void SetImageScale(float lValue) { FImageScale = lValue; }
    float GetImageScale() const { return FImageScale; }
    const TMatrix& GetMatrix() const { return FMatrix; }
    float GetScaleX() const { return FMatrix.m11; }
    float GetScaleY() const { return FMatrix.m22; }

    void ClearRect(const TRectF& lRect, TAlphaColor lColor);
    void DrawLine(TAlphaColor lColor, float lWidth, const TPointF& lP1, const TPointF& lP2);
    void DrawRect(TAlphaColor lColor, float lWidth, const TRectF& lRect);
    void DrawEllipse(TAlphaColor lColor, float lWidth, const TRectF& lRect);
    void DrawPath(TAlphaColor lColor, float lWidth, const TPathData& lPath);
    void FillRect(TAlphaColor lColor, const TRectF& lRect);
    void FillEllipse(TAlphaColor lColor, const TRectF& lRect);
    void DrawBitmap(const TBitmap& lBitmap, const TRectF& lSrcRect, const TRectF& lDstRect);
    // Word-wrapped into the rectangle from its top left.
    void DrawText(const String& lText, const TFont& lFont, TAlphaColor lColor, const TRectF& lRect);
    // Hit tests in annotation units: the filled area of the path, or a stroke of the width along it.
    bool PointInPath(const TPointF& lPoint, const TPathData& lPath) const;
    bool PointOnPath(const TPointF& lPoint, const TPathData& lPath, float lWidth) const;

  private:
    void ApplyMatrix();
    void Stroke(TAlphaColor lColor, float lWidth);
    void FillText(TCanvas& lCanvas, const String& lText, const TFont& lFont, TAlphaColor lColor, const TRectF& lRect);

    TvxBitmap* FTarget;
    bool FPrinterMode = false;
    bool FTransparentTarget = false;
    TRect FClip;
    TMatrix FMatrix;
    float FImageScale = 1;
    // While in a scene: the target's pixels as a bitmap, its canvas and the state saved at BeginScene.
    TBitmapData FPixels;
    std::unique_ptr<TBitmap> FSurface;
    TCanvas* FCanvas = nullptr;
    TCanvasSaveState* FCanvasState = nullptr;
    bool FFlipped = false; // a bottom-up picture: rows are painted in the order they are stored
};

// A share's annotator, made by the annotation layer through the maker it registers on the list. Pages are
// counted from 0 (page p of a document is page p - 1 here).
class IvxShareAnnotator {
  public:
    virtual ~IvxShareAnnotator() = default;
    virtual void NewDocument(int32_t lPageCount) = 0;
    virtual void NewDocument(int32_t lPageCount, int32_t lWidth, int32_t lHeight) = 0;
    // Applies one annotation message; answers the area it changed in document units.
    virtual TvxRectF SetAnnotations(const TBytes& lMessage) = 0;
    virtual bool GetEditMode() = 0;
    virtual void ResizeDocument(int32_t lWidth, int32_t lHeight) = 0;
    // Draws the annotations of the source rectangle onto the view's picture at the view's scale.
    virtual void Draw(TvxBitmap& lTarget, float lScaleX, float lScaleY, const TRect& lSource) = 0;
    virtual void Print(int32_t lPage, TvxAnnotationCanvas& lCanvas) = 0;
    // The whole state as one message, for a participant who has just come in.
    virtual TBytes GetAnnotations() = 0;
    virtual bool HasAnnotations(int32_t lPage) = 0;
    // Drops what the participant with that session user id left (its movable pointers).
    virtual void DeleteUser(int32_t lUserID) = 0;
    virtual void ChangeView(float lScaleX, float lScaleY) = 0;
    virtual void ClearPage(int32_t lPage) = 0;
    virtual int32_t GetActivePage() = 0;
    virtual void SetActivePage(int32_t lPage) = 0;
    // The scale of the captured picture against the shared area, which printing multiplies in.
    virtual float GetImageScale() { return 1; }
};

// What a share gives the annotator it asks for. The annotator calls OnSendAnnotations with every local change
// to be sent and OnActivated when the local user activates it; both stay valid as long as the annotator, which
// the share owns.
struct TShareAnnotatorParams {
    String ShareDN;
    int32_t AnnotatorId = -1; // the engine's own session user id
    std::function<String()> GetUserName;
    bool FreehandSmoothing = true;
    int32_t BitmapQuality = 95;
    int32_t PointerUpdateInterval = 65;
    std::function<void(const TBytes& lData, int32_t lCommand)> OnSendAnnotations;
    std::function<void()> OnActivated;
};
using TShareAnnotatorMaker = std::function<std::unique_ptr<IvxShareAnnotator>(const TShareAnnotatorParams& lParams)>;

// What the list asks of the engine for its annotators: set once by the engine before the first share arrives.
// Every call is made without the list's lock held, except the three readers.
struct TShareEngineLink {
    std::function<int32_t()> SelfUID;
    std::function<String()> SelfName;
    std::function<bool()> FreehandSmoothing;
    // Annotation bytes of a share to the meeting (empty user DN) or to one participant.
    std::function<void(const String& lDN, const TBytes& lData, const String& lUserDN)> SendAnnotations;
    // Announces a share's current page and step.
    std::function<void(const String& lDN, int32_t lPage, int32_t lStep)> ShowShare;
};

// The shared sound of a live share: the media layer decodes its packets (mono, 16000 Hz); it registers a maker
// on the list while a sound output is chosen, and without one the packets are let go.
class IvxShareAudioDecoder {
  public:
    virtual ~IvxShareAudioDecoder() = default;
    // Decodes one packet into at most lMaxSamples samples; answers how many.
    virtual int32_t Decode(const TBytes& lPacket, int16_t* lSamples, int32_t lMaxSamples) = 0;
};
using TShareAudioDecoderMaker = std::function<std::unique_ptr<IvxShareAudioDecoder>()>;
// Idle (no sound), buffering until enough is there, started (the playback reads frames).
enum class TShareAudioState : uint8_t { sasIdle, sasBuffering, sasStarted };

using TPaintEvent = TDelegate<void(TObject* Sender, const String& lDN)>;

// One share. The list calls into it under FSharesLock; its views are guarded by FResamplesLock, the live
// picture and its decoder by FLiveDecoderLock. Fields set at creation never change.
class TConferenceShare : public TObject {
  public:
    TConferenceShare(TConferenceShares* lParent, const String& lDN, const String& lCN, const String& lDescription,
                     const String& lFilename, const String& lOwner, TShareType lShareType, int32_t lWidth,
                     int32_t lHeight);
    ~TConferenceShare() override;

    const String& GetDN() const { return FDN; }
    const String& GetCN() const { return FCN; }
    const String& GetDescription() const { return FDescription; }
    const String& GetFilename() const { return FFilename; }
    const String& GetOwner() const { return FOwner; }
    TShareType GetShareType() const { return FShareType; }
    TCategory GetCategory() const { return FCategory; }
    int32_t GetWidth() const { return FWidth; }
    int32_t GetHeight() const { return FHeight; }
    TRect GetBoundaryRect() const { return FBoundaryRect; }
    bool IsBoundary() const;
    void GetDominantDimensions(int32_t& lWidth, int32_t& lHeight) const;
    bool GetActive() const { return FActive; }
    void SetActive(bool v) {
        if (v) FActive = true;
    }
    bool GetControl() const { return FControl; }
    void SetControl(bool v) { FControl = v; }
    const String& GetControlDN() const { return FControlDN; }
    void SetControlDN(const String& v) { FControlDN = v; }
    int32_t GetPage() const { return FPage; }
    int32_t GetStep() const { return FStep; }
    void SetDocumentCurrentPage(int32_t lPage, int32_t lStep);
    int32_t GetPaintFrameRate() const { return FPaintFrameRate; }
    void SetPaintFrameRate(int32_t Value);
    TPoint GetPointerWorldPoint() const { return FPointerCurrentWorldPoint; }
    const std::shared_ptr<TvxCursor>& GetPointerCursor() const { return FPointerCurrentCursor; }
    bool GetPointerDown() const { return FPointerCurrentDown; }
    TRect GetMarqueeWorldRect() const { return FMarqueeCurrentWorldRect; }
    // The annotator if one was made.
    IvxShareAnnotator* FindAnnotator() const { return FAnnotator.get(); }

    // Documents and annotations (vxDocuments.cpp), under the list's lock. A document share shows the pages of
    // its PDF, counted from 1; a whiteboard has no document and shows white pages.
    void LoadPdf(const String& lFilename);
    // Raises the PDF layer's exception for bytes that are no document; the record is then without one.
    void LoadPdfFromBuffer(const TBytes& lData);
    bool HasDocument() const { return FPdfDocument != nullptr; }
    int32_t GetPageCount();
    // Made on first use and kept with the record; nil outside the pages.
    TvxBitmap* GetPageThumbnail(int32_t lPage, int32_t& lWidth, int32_t& lHeight);
    // Draws the page fitted into the bitmap's top left; answers the size it took.
    TSize RasterizePage(int32_t lPage, TvxBitmap& lBitmap);
    // Writes a copy whose pages are the rendered pages with their annotations, as pictures.
    void SavePdf(const String& lFilename);
    void PrintAnnotations(int32_t lPage, TvxAnnotationCanvas& lTargetCanvas);
    // Made on first use.
    IvxShareAnnotator* GetAnnotator();
    void SendAnnotations(const String& lUserDN, std::vector<std::pair<String, TBytes>>& lOut);
    void UpdateAnnotator(float lScaleX, float lScaleY);
    void DeleteUserFromAnnotator(int32_t lUserID);

    // Views.
    int32_t AddResample();
    void DeleteResample(int32_t lIndex);
    int32_t ResampleCount();
    TvxBitmap* GetResampleBitmap(int32_t lIndex);
    // Draws the rectangle lR of the view's picture onto the same rectangle of the canvas, which must be in a
    // scene; false when the view or its picture is missing.
    bool DrawResampleBitmap(int32_t lIndex, TCanvas* lCanvas, const TRectF& lR);
    void GetResampleBitmap(int32_t lIndex, const TBitmapProc& lProc);
    int32_t GetResampleWidth(int32_t lIndex);
    int32_t GetResampleHeight(int32_t lIndex);
    bool GetResampleZoom(int32_t lIndex, float& lZoomX, float& lZoomY);
    // Brings the view up to date, then takes what the application must repaint.
    TRect GetResampleInvalidateRect(int32_t lIndex);
    void SetResampleFitToZoom(int32_t lIndex, int32_t lZoom);
    void SetResampleFitInView(int32_t lIndex, int32_t lWidth, int32_t lHeight, bool lKeepAspectRatio);
    void SetResampleFitToWidth(int32_t lIndex, int32_t lWidth);
    void SetResampleFitToHeight(int32_t lIndex, int32_t lHeight);
    void SetResampleRotate(int32_t lIndex, int32_t lPage, int32_t lAngle);
    void SetResampleVisibleRect(int32_t lIndex, const TRect& lRect);
    void Update(int32_t lIndex);
    void Redraw(int32_t lIndex);
    void SetOnPaint(int32_t lIndex, const TPaintEvent& lOnPaint);

    // Live picture.
    void AddLivePacket(const uint8_t* lPacket, int32_t lSize, const TRect& lBoundaryRect);
    void AddLivePacket(const TBytes& lPacket, const TRect& lBoundaryRect);
    void UpdateBoundaryRect(const TRect& lRect);
    void AssignLiveBitmap(TvxBitmap* lBitmap);

    // Pointer, marquee, annotations.
    void EnablePointer(bool lEnable);
    void SetPointer(const TPoint& lWorldPoint, std::shared_ptr<TvxCursor> lCursor, bool lMouseDown);
    TPoint GetPointerWorldToPoint(int32_t lIndex);
    void SetMarquee(const TRect& lWorldRect, bool lEnable);
    void AddAnnotationData(const TBytes& lData);

    // Shared sound: packets from the presenter, frames of cAudioFrameSamples for the playback.
    static constexpr int32_t cAudioBufferSamples = 32000;
    static constexpr int32_t cAudioStartSamples = 1066; // about 67 ms at 16000 Hz
    static constexpr int32_t cAudioFrameSamples = 320;
    void AddLiveAudio(const TBytes& lPacket);
    // Fills a frame: buffered samples once started, silence for every sample not there.
    void GetAudioFrame(int16_t* lFrame);
    TShareAudioState GetAudioState();

    // The paint notification of view 0: raises the engine's OnSharePaint.
    void DoPaint(TObject* Sender, const String& lDN);

  private:
    friend class TResample;
    template <class R, class F> R WithResample(const char16_t* lName, int32_t lIndex, R lNeutral, F&& lBody);
    template <class F> void ForEachResample(F&& lBody);
    template <class F> bool WithLivePicture(F&& lBody) {
        TLockGuard g(FLiveDecoderLock);
        return lBody(static_cast<const TRawBitmap&>(FLiveBitmapRawData));
    }

    void CreateAnnotator();
    // Every view: sized again, its whole picture drawn again, a paint asked for.
    void RefreshDocumentViews();
    void TakeDocument(std::unique_ptr<TPdfDocument> lDocument);
    // Draws the current page over the whole view picture (white without a document); under the view's lock.
    bool DrawPdf(TvxBitmap& lTarget);

    TConferenceShares* const FConferenceShares;
    std::atomic<bool> FActive{false};
    std::atomic<int32_t> FPaintFrameRate{30};
    TCategory FCategory = TCategory::ctNone;
    const String FDN, FCN, FDescription, FOwner;
    const TShareType FShareType;
    // Written under FLiveDecoderLock by a boundary change, read by the views.
    std::atomic<int32_t> FWidth, FHeight;
    TRect FBoundaryRect; // the dispatch thread under the list's lock
    TCriticalSection FResamplesLock;
    std::vector<std::unique_ptr<TResample>> FResamples VX_GUARDED_BY(FResamplesLock);
    TCriticalSection FLiveDecoderLock;
    std::unique_ptr<TvxBitmapDecoder> FLiveBitmapDecoder VX_GUARDED_BY(FLiveDecoderLock);
    TRawBitmap FLiveBitmapRawData VX_GUARDED_BY(FLiveDecoderLock);
    // Under the list's lock.
    bool FControl = false;
    String FControlDN;
    const String FFilename;
    // Read by the annotator's activation, which may come from outside the list's lock.
    std::atomic<int32_t> FPage{0}, FStep{0};
    std::unique_ptr<TPdfDocument> FPdfDocument;
    TPdfPage* FPdfPage = nullptr; // the page last drawn; the document owns it
    std::unique_ptr<TPdfRasterizer> FPdfRasterizer;
    // One slot a page, slot 0 empty; slots of thumbnails not made yet are null.
    std::vector<std::unique_ptr<TvxBitmap>> FThumbnails;
    TPoint FPointerCurrentWorldPoint;
    std::shared_ptr<TvxCursor> FPointerCurrentCursor; // kept while shown, also after the store dropped it
    bool FPointerCurrentDown = false;
    TRect FMarqueeCurrentWorldRect;
    std::unique_ptr<IvxShareAnnotator> FAnnotator;
    // The dispatch thread writes, the playback thread reads.
    TCriticalSection FAudioLock;
    std::unique_ptr<IvxShareAudioDecoder> FAudioDecoder VX_GUARDED_BY(FAudioLock);
    std::deque<int16_t> FAudioBuffer VX_GUARDED_BY(FAudioLock);
    TShareAudioState FAudioState VX_GUARDED_BY(FAudioLock) = TShareAudioState::sasIdle;
};

// The share list of the engine. Every operation holds FSharesLock for its whole run, including the call into
// the record; an absent DN gives the neutral answer and no effect.
class TConferenceShares : public TObject {
  public:
    // lOnPaint raises the engine's OnSharePaint; the engine outlives the list.
    using TSharePaint = std::function<void(const String& lShareDN)>;
    TConferenceShares(TSharePaint lOnPaint, IvxLiveShares* lLiveShares);
    ~TConferenceShares() override;

    // False when the DN is present already (the first record stays); the early packets of the DN are applied
    // in both cases.
    bool Add(const String& lDN, const String& lCN, const String& lDescription, const String& lFilename,
             const String& lOwner, TShareType lShareType, int32_t lWidth, int32_t lHeight);
    bool Delete(const String& lDN);
    void DeleteAll();
    bool Exists(const String& lDN);
    std::unique_ptr<TStringList> GetDNs();
    String GetFirstDN(const String& lExcludeDN);
    String GetDN();
    void SetDN(const String& Value);
    String GetCN(const String& lDN);
    String GetDescription(const String& lDN);
    String GetFilename(const String& lDN);
    String GetOwner(const String& lDN);
    TShareType GetType(const String& lDN);
    bool GetActive(const String& lDN);
    int32_t GetWidth(const String& lDN);
    int32_t GetHeight(const String& lDN);
    void GetDimensions(const String& lShareDN, int32_t& lWidth, int32_t& lHeight);
    void GetDominantDimensions(const String& lShareDN, int32_t& lWidth, int32_t& lHeight);
    void SetControl(const String& lDN, bool lControl);
    void SetControlDN(const String& lShareDN, const String& lUserDN);
    bool GetControl(const String& lDN);
    String GetControlDN(const String& lDN);
    bool InControlOfUser(const String& lUserDN);
    bool InControlOfUserAndShare(const String& lUserDN, const String& lShareDN);
    std::vector<String> GetControlDNsOfUser(const String& lUserDN);
    int32_t GetPaintFrameRate() const { return FPaintFrameRate; }
    void SetPaintFrameRate(int32_t Value);
    IvxLiveShares* GetLiveShares() const { return FLiveShares; }
    void SetLiveShares(IvxLiveShares* v) { FLiveShares = v; }
    void InvalidateAnnotationMode();
    void ValidateAnnotationMode();
    // The presenter's cursor shapes, from the wire.
    TvxCursors& GetCursors() { return *FCursors; }
    // Makes the annotators of new shares; without one, shares have none.
    void SetAnnotatorMaker(TShareAnnotatorMaker lMaker);
    TShareAnnotatorMaker GetAnnotatorMaker();

    // Documents.
    void SetDocumentCurrentPage(const String& lDN, int32_t lPage, int32_t lStep);
    int32_t GetDocumentCurrentPage(const String& lDN);
    int32_t GetDocumentCurrentStep(const String& lDN);
    // Opens the PDF of a document share from its bytes; logged under "AddDocument" when they are no PDF.
    void AddDocument(const String& lDN, const TBytes& lData);
    int32_t GetDocumentPages(const String& lDN);
    int32_t GetDocumentPageSteps(const String& lDN, int32_t lPage);
    TvxBitmap* GetDocumentPageThumbnail(const String& lDN, int32_t lPage, int32_t& lWidth, int32_t& lHeight);
    TSize DocumentRasterizePage(const String& lShareDN, int32_t lPage, TvxBitmap& lBitmap);
    void SaveDocument(const String& lShareDN, const String& lPdfFilename);
    // Made on first use.
    IvxShareAnnotator* GetAnnotator(const String& lDN);
    bool GetDocumentHasAnnotations(const String& lDN, int32_t lPageNum);
    void AddAnnotationData(const String& lDN, const TBytes& lData);
    // Every share's annotations as a whole to one participant (empty: to the meeting).
    void SendAnnotations(const String& lUserDN);
    void DeleteUserFromAnnotator(int32_t lUID);
    void UpdateAnnotator(const String& lDN, float lScaleX, float lScaleY);
    void PrintAnnotations(const String& lShareDN, int32_t lPage, TvxAnnotationCanvas& lTargetCanvas);
    // Prints the annotator's active page over a picture of the share (scaled from the share's size to the
    // picture's); false when the share has no area or no annotator (vxConference.LiveCapture.cpp).
    bool PrintActivePageOver(const String& lShareDN, TvxBitmap& lTarget);
    void SetEngineLink(TShareEngineLink lLink) { FEngineLink = std::move(lLink); }
    const TShareEngineLink& GetEngineLink() const { return FEngineLink; }

    // Live packets, pointer, marquee.
    void AddLivePacket(const String& lDN, const TBytes& lPacket, const TRect& lBoundaryRect);
    void AddLivePacket(const String& lDN, const uint8_t* lPacket, int32_t lSize, const TRect& lBoundaryRect);
    void AddDelayedLivePacket(const String& lDN, const TBytes& lPacket, const TRect& lBoundaryRect);
    void AddDelayedLivePacket(const String& lDN, const uint8_t* lPacket, int32_t lSize, const TRect& lBoundaryRect);
    void ProcessDelayedLivePackets(const String& lDN);
    void AssignLiveBitmap(const String& lDN, TvxBitmap* lDestBitmap);
    void EnablePointer(const String& lDN, bool lEnable);
    void SetPointer(const String& lDN, const TPoint& lWorldPoint, int32_t lCursorHash, bool lMouseDown,
                    const TBytes& lCursorImage, const TPoint& lCursorHotSpot);
    bool GetPointerDown(const String& lDN);
    TPoint GetPointerHotSpot(const String& lDN);
    TvxBitmap* GetPointerImage(const String& lDN);
    TPoint GetPointerWorldToPoint(const String& lDN);
    void SetMarquee(const String& lDN, const TRect& lWorldRect, bool lEnable);
    void AddLiveAudio(const String& lDN, const TBytes& lPacket);
    void GetLiveAudioFrame(const String& lDN, int16_t* lFrame);
    void SetAudioDecoderMaker(TShareAudioDecoderMaker lMaker);
    TShareAudioDecoderMaker GetAudioDecoderMaker();

    // Views.
    int32_t GetResampleDC(const String&) { return 0; }
    TvxBitmap* GetResampleBitmap(const String& lDN, int32_t lResampleIndex = 0);
    bool DrawResampleBitmap(const String& lDN, int32_t lResampleIndex, TCanvas* lCanvas, const TRectF& lR);
    bool DrawResampleBitmap(const String& lDN, TCanvas* lCanvas, const TRectF& lR) {
        return DrawResampleBitmap(lDN, 0, lCanvas, lR);
    }
    void GetResampleBitmap(const String& lDN, int32_t lResampleIndex, const TBitmapProc& lProc);
    void GetResampleBitmap(const String& lDN, const TBitmapProc& lProc) { GetResampleBitmap(lDN, 0, lProc); }
    int32_t GetResampleWidth(const String& lDN, int32_t lResampleIndex = 0);
    int32_t GetResampleHeight(const String& lDN, int32_t lResampleIndex = 0);
    void GetResampleDimensions(const String& lShareDN, int32_t& lWidth, int32_t& lHeight);
    TRect GetResampleInvalidateRect(const String& lDN, int32_t lResampleIndex = 0);
    void SetResampleFitToZoom(const String& lDN, int32_t lZoom);
    void SetResampleFitInView(const String& lDN, int32_t lResampleIndex, int32_t lWidth, int32_t lHeight,
                              bool lKeepAspectRatio);
    void SetResampleFitInView(const String& lDN, int32_t lWidth, int32_t lHeight) {
        SetResampleFitInView(lDN, 0, lWidth, lHeight, false);
    }
    void SetResampleFitToWidth(const String& lDN, int32_t lWidth);
    void SetResampleFitToHeight(const String& lDN, int32_t lHeight);
    bool GetResampleZoom(const String& lDN, float& lZoomX, float& lZoomY);
    void SetResampleRedraw(const String& lDN);
    void SetResampleRotate(const String& lShareDN, int32_t lPage, int32_t lAngle);
    // The part of the view's picture its window shows (empty: all of it, as at first). A zoomed live picture is
    // stretched only there as it changes; the rest follows when the part moves over it.
    void SetResampleVisibleRect(const String& lDN, int32_t lResampleIndex, const TRect& lRect);
    void SetResampleOnPaint(const String& lDN, int32_t lResampleIndex, const TPaintEvent& lOnPaint);
    int32_t AddResample(const String& lDN);
    void DeleteResample(const String& lDN, int32_t lResampleIndex);
    void SetResamplesOnPaint(int32_t lResampleIndex, const TPaintEvent& lOnPaint);
    void SetResamplesFitInView(int32_t lResampleIndex, int32_t lWidth, int32_t lHeight);

  private:
    friend class TConferenceShare;
    struct TLivePacket {
        TBytes FPacket;
        TRect FBoundaryRect;
    };
    // Runs lBody with the record under the lock; lNeutral for an absent DN or a logged failure.
    template <class R, class F> R WithShare(const char16_t* lName, const String& lDN, R lNeutral, F&& lBody);
    template <class F> void WithShare(const char16_t* lName, const String& lDN, F&& lBody);

    const TSharePaint FOnPaint;
    TShareEngineLink FEngineLink; // set once before the first share, then only read
    std::atomic<int32_t> FPaintFrameRate{30};
    std::atomic<IvxLiveShares*> FLiveShares{nullptr}; // not owned; set on the main thread, read on dispatch threads
    std::unique_ptr<TvxCursors> FCursors;
    TCriticalSection FSharesLock;
    std::map<String, std::vector<TLivePacket>> FLivePackets VX_GUARDED_BY(FSharesLock);
    std::map<String, std::unique_ptr<TConferenceShare>> FShares VX_GUARDED_BY(FSharesLock);
    String FDN VX_GUARDED_BY(FSharesLock);
    TShareAnnotatorMaker FAnnotatorMaker VX_GUARDED_BY(FSharesLock);
    TShareAudioDecoderMaker FAudioDecoderMaker VX_GUARDED_BY(FSharesLock);
};

template <class R, class F>
R TConferenceShares::WithShare(const char16_t* lName, const String& lDN, R lNeutral, F&& lBody) {
    return Guarded(this, lName, lNeutral, [&]() -> R {
        TLockGuard g(FSharesLock);
        const auto it = FShares.find(lDN);
        if (it == FShares.end()) return lNeutral;
        return lBody(*it->second);
    });
}

template <class F> void TConferenceShares::WithShare(const char16_t* lName, const String& lDN, F&& lBody) {
    WithShare(lName, lDN, 0, [&](TConferenceShare& s) { return lBody(s), 0; });
}
