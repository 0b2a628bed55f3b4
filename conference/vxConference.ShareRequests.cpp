// The share requests of the client logic and the live-share frame: starting shares of each kind and closing
// them, what the share list and this client's live shares answer about a share, and the live-share settings
// with the meeting's caps. Main thread only; the share list and the live shares lock their own lists.
#include <algorithm>

#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxLog.h"
#include "conference/vxApplications.h"
#include "conference/vxConference.h"
#include "conference/vxFileTransfer.h"
#include "conference/vxShares.h"
#include "platform/screen/Windows.h"
#include "platform/win/DesktopEntries.h"
#include "platform/win/ShellAssociations.h"

namespace {

// How long a started browser and an opened document have to show their window.
constexpr uint32_t cBrowserWindowWaitMs = 5000;
constexpr uint32_t cDocumentWindowWaitMs = 10000;
// The smallest whiteboard, in width and height separately: a request for 200 by 600 becomes 400 by
// 600.
constexpr int32_t cMinWhiteboardWidth = 400;
constexpr int32_t cMinWhiteboardHeight = 300;

// A meeting's cap: 0 means none.
int32_t Capped(int32_t lValue, int32_t lMaximum) {
    // With a cap of 15, a value of 30 becomes 15 and a value of 10 stays 10; with a cap of 0 the
    // 30 passes unchanged. The cap never raises a value.
    return lMaximum != 0 && lMaximum < lValue ? lMaximum : lValue;
}

// The start command of the desktop's default web browser (the default application for HTML documents),
// without a page to open; empty when there is none.
std::vector<String> DefaultBrowserCommand() {
    // Two lookups in a row: the document type gives the name of the default application's desktop
    // entry, and that name gives the entry's file. The check below catches a failed lookup before
    // the entry is loaded.
    const String entryFile = FindDesktopEntry(DefaultApplicationOfMimeType(u"text/html"));
    TDesktopEntry entry;
    if (entryFile.empty() || !LoadDesktopEntry(entryFile, entry)) return {};
    return DesktopEntryStartCommand(entry);
}

// lBody with the live shares; lNeutral without them or on a logged failure.
template <class R, class F>
R WithLive(TObject* lSelf, const char16_t* lName, IvxLiveShares* lLive, R lNeutral, F&& lBody) {
    // The pointer is checked inside the guard, so a missing live-share object and a failure end in
    // the same neutral value. The lambda states its return type so that both branches become R,
    // whatever lBody returns.
    return Guarded(lSelf, lName, lNeutral, [&]() -> R { return lLive ? lBody(*lLive) : lNeutral; });
}

// The form for calls without a result. It takes no neutral value, and that missing argument is
// what tells the two overloads apart; without live shares the call does nothing.
template <class F> void WithLive(TObject* lSelf, const char16_t* lName, IvxLiveShares* lLive, F&& lBody) {
    Guarded(lSelf, lName, [&] {
        if (lLive) lBody(*lLive);
    });
}

// The comparisons are strict, so a rectangle with equal edges is empty, as is one whose edges are
// the wrong way round. Width alone is not enough: 0 to 100 across and 5 to 5 down counts as empty.
bool NonEmpty(const TRect& r) {
    return r.Left < r.Right && r.Top < r.Bottom;
}

} // namespace

// ---------------------------------------------------------------- the layered-window option

bool TvxCaptureLayeredWindowsAccessor::GetValue() {
    // Reads the live shares themselves, so without them the option is off, whatever was asked for
    // before.
    return FLiveShares && FLiveShares->GetCaptureLayeredWindows();
}

void TvxCaptureLayeredWindowsAccessor::ApplyValue(const bool& Value) {
    // Without live shares the value goes nowhere, and GetValue goes on answering false. Callers
    // that must know whether a change took effect have to read it back.
    if (FLiveShares) FLiveShares->SetCaptureLayeredWindows(Value);
}

// ---------------------------------------------------------------- share requests

bool TvxConference::ShareDesktop(const String& lShareDN, const String& lShareCN, int32_t lHandle, int32_t lMonitorNum,
                                 bool lAllowRemote) {
    return Guarded(this, u"ShareDesktop", false, [&] {
        IvxLiveShares* live = FShares->GetLiveShares();
        // The handle goes through uint32_t first so that a negative one isn't sign-extended: on a
        // 64-bit system -1 becomes 0xFFFFFFFF and not a value with all 64 bits set. This is also
        // the one kind of share here that passes on the caller's permission for remote control;
        // the others pass false.
        return live && live->Add(lShareDN, lShareCN, shDesktop, uintptr_t(uint32_t(lHandle)), String(), lMonitorNum,
                                 fwsCollapsed, true, lAllowRemote);
    });
}

// A region belongs to no window and no monitor, hence the 0 and the -1. Nothing is returned, so
// the caller doesn't learn here whether the share was added.
void TvxConference::ShareRegion(const String& lShareDN, const String& lShareCN) {
    Guarded(this, u"ShareRegion", [&] {
        if (IvxLiveShares* live = FShares->GetLiveShares())
            live->Add(lShareDN, lShareCN, shRegion, 0, String(), -1, fwsNormal, true, false);
    });
}

// Adds a share with neither window nor monitor behind it. Its pictures are delivered by the
// program through PutPresentationVideoFrame under the same lShareDN.
void TvxConference::SharePresentation(const String& lShareDN, const String& lShareCN, int32_t lEncodeFramerate) {
    Guarded(this, u"SharePresentation", [&] {
        IvxLiveShares* live = FShares->GetLiveShares();
        if (!live) return;
        live->Add(lShareDN, lShareCN, shPresentation, 0, String(), -1, fwsNormal, true, false);
        // This setting names no share, unlike Add. SetShareLiveOutFrames writes the same one, so
        // whichever of the two is called later decides the rate.
        live->SetEncodeFrameRate(lEncodeFramerate);
    });
}

// May be called for each frame: without live shares the frame is simply dropped.
void TvxConference::PutPresentationVideoFrame(const String& lShareDN, const TVideoFrameParams& lParams) {
    Guarded(this, u"PutPresentationVideoFrame", [&] {
        if (IvxLiveShares* live = FShares->GetLiveShares()) live->PutPresentationVideoFrame(lShareDN, lParams);
    });
}

// Shares a browser window by one of two ways: an open Chrome window, or the window of a newly
// started browser. The result is false without live shares, without a default browser, when no new
// window shows up within five seconds, when Add refuses or after a failure.
bool TvxConference::ShareWebBrowser(const String& lShareDN, const String& lShareCN) {
    return Guarded(this, u"ShareWebBrowser", false, [&] {
        IvxLiveShares* live = FShares->GetLiveShares();
        if (!live) return false;
        const std::vector<String> command = DefaultBrowserCommand();
        if (command.empty()) return false;
        // The program itself, without its arguments. It serves to recognise Chrome, to name the
        // process whose focus windows are detached, and as the path given to the share.
        const String path = command[0];
        // Both ways end in this one Add, so they can differ in the window but not in how it is
        // shared.
        const auto share = [&](uintptr_t lWindow) {
            return live->Add(lShareDN, lShareCN, shWebBrowser, lWindow, path, -1, fwsNormal, true, false);
        };
        // Chrome opens a new window in the running browser's process, which then shows up nowhere new: its
        // open window is shared instead.
        if (LowerCase(path).find(u"chrome") != String::npos) {
            // The first window with the right caption decides, and later ones aren't looked at. If
            // Chrome is the default but has no such window open, the loop ends without a result
            // and the browser is started below like any other.
            for (const TXClientWindow& w : ListAppWindows()) {
                if (UTF8Decode(w.Caption).find(u"Google Chrome") == String::npos) continue;
                // Asks by window handle and not by share name, since the same window may already
                // be shared under another name.
                if (!live->Exists(uintptr_t(w.Window))) return share(w.Window);
                // An already shared window is brought to the front and counts as success. No
                // second share is added, so lShareDN names no new live share in this case.
                XActivateWindow(w.Window);
                return true;
            }
        }
        // From here until RestoreFocusWindows the focus windows of this program are detached, so
        // the two calls have to stay paired on each way out.
        live->DetachFocusWindowsForProcess(path);
        TXClientWindow window;
        bool found = false;
        // Catches whatever the start throws, just to restore the focus windows, and throws it on
        // to the guard, which turns it into the result false. Without this step a failed start
        // would leave the windows detached.
        try {
            found = RunProgramAndFindNewWindow(command, cBrowserWindowWaitMs, window);
        } catch (...) {
            live->RestoreFocusWindows();
            throw;
        }
        // Restored before the new window is shared, so the detached state covers the search for
        // the window and not the Add.
        live->RestoreFocusWindows();
        // Without a window found, Add is not called and window is not read.
        return found && share(window.Window);
    });
}

// Opens the file in the desktop's program for it and shares the window that appears. Each early
// return ends without a share and without a report, as the method has no result.
void TvxConference::ShareDocumentInApplication(const String& lShareDN, const String& lShareCN,
                                               const String& lDocumentFilename) {
    Guarded(this, u"ShareDocumentInApplication", [&] {
        IvxLiveShares* live = FShares->GetLiveShares();
        if (!live) return;
        TXClientWindow window;
        bool found = false;
        // The call's own result and its found flag must both hold. A window without a rectangle is
        // turned away here because the next step judges it by its size.
        if (!OpenDocumentAndFindWindow(lDocumentFilename, cDocumentWindowWaitMs, window, found) || !found ||
            !window.HasRect)
            return;
        uint32_t shared = window.Window;
        // An empty rectangle means there is nothing to show in this window, so another one of the
        // same process is looked for.
        if (!NonEmpty(window.Rect)) {
            // A program whose first window is only a frame of nothing: its first real window stands for it.
            shared = 0;
            // Stops at the first viewable window of the process that isn't a tool window, whether
            // or not it has a size. If that one is empty too, shared stays 0 and nothing is
            // shared; later windows are not tried.
            for (const TXClientWindow& o : XClientWindows())
                if (o.ProcessId == window.ProcessId && o.Viewable && !o.ToolWindow) {
                    if (o.HasRect && NonEmpty(o.Rect)) shared = o.Window;
                    break;
                }
            // 0 is no window in X, so it can stand for "none found".
            if (!shared) return;
        }
        live->Add(lShareDN, lShareCN, shApplication, shared, String(), -1, fwsNormal, true, false);
    });
}

void TvxConference::ShareDocument(const String& lShareDN, const String& lShareCN, const String& lShareFile,
                                  bool lStoreFile) {
    Guarded(this, u"ShareDocument", [&] {
        // The upload outlives this call, which is why the uploader is on the heap and owns itself.
        // Its pointer must not be used after Upload.
        auto* uploader = new TFileUploader(*this, lShareDN, lShareCN, shDocument); // frees itself
        uploader->OnUploadProgress = OnFileUploadProgress;
        // Progress goes to the program's own handler, while the end of the upload comes to the
        // conference first. Both are set before Upload, so that nothing it reports can come too
        // early for them.
        uploader->OnEndProgress = MakeMethod(this, &TvxConference::OnFileEndProgressAtConference);
        uploader->Upload(lShareFile, lStoreFile);
    });
}

void TvxConference::ShareWhiteboard(const String& lShareDN, const String& lShareCN, int32_t lWidth, int32_t lHeight) {
    Guarded(this, u"ShareWhiteboard", [&] {
        // A whiteboard goes to the meeting directly and needs no live shares, so it also works
        // where those are missing. The two lower limits are applied here, before the size is sent.
        OutShareAdd(lShareDN, lShareCN, String(), String(), shWhiteboard, std::max(lWidth, cMinWhiteboardWidth),
                    std::max(lHeight, cMinWhiteboardHeight), false);
    });
}

// Two steps in a fixed order: this client's live share lets go first, then the meeting is told.
// The second step runs without live shares too, so the method also closes shares that were never
// live, such as documents and whiteboards.
void TvxConference::CloseShare(const String& lShareDN, bool lIsStored, TCSAction lCSAction,
                               TLiveShareStopReason lCloseReason) {
    // The meeting stops the share also when this client's live share failed to let go of it.
    WithLive(this, u"CloseShare", FShares->GetLiveShares(), [&](IvxLiveShares& l) { l.Close(lShareDN, lCloseReason); });
    OutShareStop(lShareDN, lIsStored, lCSAction);
}

// Stops nothing by itself: it passes the request to the program's handler, and without a handler
// nothing happens.
void TvxConference::ShareLiveStopWithConfirmation(const String& lShareDN) {
    Guarded(this, u"ShareLiveStopWithConfirmation", [&] {
        if (OnShareLiveStopWithConfirmation) OnShareLiveStopWithConfirmation(this, lShareDN);
    });
}

void TvxConference::SharePrintAnnotations(const String& lShareDN, int32_t lPage, TObject* lTargetCanvas) {
    Guarded(this, u"SharePrintAnnotations", [&] {
        // The target comes as a plain TObject. Null or an object of another class gives a null
        // canvas, and then nothing is printed.
        if (auto* canvas = dynamic_cast<TvxAnnotationCanvas*>(lTargetCanvas))
            FShares->PrintAnnotations(lShareDN, lPage, *canvas);
    });
}

void TvxConference::SetShareShow(const String& lShareDN, int32_t lPage, int32_t lStep) {
    // Takes the same arguments as SetSharePage below but goes out through OutShareShow, whereas
    // that one sets the current page in the share list.
    Guarded(this, u"SetShareShow", [&] { OutShareShow(lShareDN, lPage, lStep); });
}

void TvxConference::SetSharePage(const String& lShareDN, int32_t lPage, int32_t lStep) {
    Guarded(this, u"SetSharePage", [&] { FShares->SetDocumentCurrentPage(lShareDN, lPage, lStep); });
}

// ---------------------------------------------------------------- the share list's answers

bool TvxConference::IsShare(const String& lShareDN) {
    // From here to the resampling settings the calls go straight to the share list without a
    // guard, so an exception from it reaches the caller. The zoom and pointer questions after them
    // are guarded.
    return FShares->Exists(lShareDN);
}

String TvxConference::GetShareDN() {
    // Takes no share name: it asks the list for one, where the neighbouring methods ask about a
    // share the caller names.
    return FShares->GetDN();
}

String TvxConference::GetShareCN(const String& lShareDN) {
    return FShares->GetCN(lShareDN);
}

String TvxConference::GetShareDescription(const String& lShareDN) {
    return FShares->GetDescription(lShareDN);
}

String TvxConference::GetShareFilename(const String& lShareDN) {
    return FShares->GetFilename(lShareDN);
}

String TvxConference::GetShareOwner(const String& lShareDN) {
    return FShares->GetOwner(lShareDN);
}

bool TvxConference::GetShareActive(const String& lShareDN) {
    return FShares->GetActive(lShareDN);
}

TShareType TvxConference::GetShareType(const String& lShareDN) {
    return FShares->GetType(lShareDN);
}

int32_t TvxConference::GetShareWidth(const String& lShareDN) {
    return FShares->GetWidth(lShareDN);
}

int32_t TvxConference::GetShareHeight(const String& lShareDN) {
    return FShares->GetHeight(lShareDN);
}

void TvxConference::GetShareDimensions(const String& lShareDN, int32_t& lWidth, int32_t& lHeight) {
    FShares->GetDimensions(lShareDN, lWidth, lHeight);
}

void TvxConference::GetShareDominantDimensions(const String& lShareDN, int32_t& lWidth, int32_t& lHeight) {
    FShares->GetDominantDimensions(lShareDN, lWidth, lHeight);
}

bool TvxConference::GetShareHasAnnotations(const String& lShareDN, int32_t lPageNum) {
    return FShares->GetDocumentHasAnnotations(lShareDN, lPageNum);
}

int32_t TvxConference::GetSharePages(const String& lShareDN) {
    return FShares->GetDocumentPages(lShareDN);
}

int32_t TvxConference::GetSharePageSteps(const String& lShareDN, int32_t lPage) {
    return FShares->GetDocumentPageSteps(lShareDN, lPage);
}

int32_t TvxConference::GetSharePage(const String& lShareDN) {
    return FShares->GetDocumentCurrentPage(lShareDN);
}

int32_t TvxConference::GetShareStep(const String& lShareDN) {
    return FShares->GetDocumentCurrentStep(lShareDN);
}

TvxBitmap* TvxConference::GetSharePageThumbnail(const String& lShareDN, int32_t lPage, int32_t& lWidth,
                                                int32_t& lHeight) {
    return FShares->GetDocumentPageThumbnail(lShareDN, lPage, lWidth, lHeight);
}

TSize TvxConference::ShareRasterizePage(const String& lShareDN, int32_t lPage, TvxBitmap& lBitmap) {
    return FShares->DocumentRasterizePage(lShareDN, lPage, lBitmap);
}

void TvxConference::ShareSaveDocument(const String& lShareDN, const String& lPdfFilename) {
    FShares->SaveDocument(lShareDN, lPdfFilename);
}

TvxBitmap* TvxConference::GetShareResampleBitmap(const String& lShareDN) {
    return FShares->GetResampleBitmap(lShareDN);
}

bool TvxConference::DrawShareResampleBitmap(const String& lShareDN, TCanvas* lCanvas, const TRectF& lDR) {
    return FShares->DrawResampleBitmap(lShareDN, lCanvas, lDR);
}

void TvxConference::GetShareResampleBitmap(const String& lShareDN, const TBitmapProc& lProc) {
    // The form with a procedure: the caller gets the bitmap through lProc and no pointer is
    // returned, unlike the overload above.
    FShares->GetResampleBitmap(lShareDN, lProc);
}

int32_t TvxConference::GetShareResampleDC(const String& lShareDN) {
    return FShares->GetResampleDC(lShareDN);
}

int32_t TvxConference::GetShareResampleWidth(const String& lShareDN) {
    return FShares->GetResampleWidth(lShareDN);
}

int32_t TvxConference::GetShareResampleHeight(const String& lShareDN) {
    return FShares->GetResampleHeight(lShareDN);
}

void TvxConference::GetShareResampleDimensions(const String& lShareDN, int32_t& lWidth, int32_t& lHeight) {
    FShares->GetResampleDimensions(lShareDN, lWidth, lHeight);
}

TRect TvxConference::GetShareResampleInvalidateRect(const String& lShareDN) {
    return FShares->GetResampleInvalidateRect(lShareDN);
}

void TvxConference::SetShareResampleFitToZoom(const String& lShareDN, int32_t lZoom) {
    FShares->SetResampleFitToZoom(lShareDN, lZoom);
}

void TvxConference::SetShareResampleFitToWidth(const String& lShareDN, int32_t lWidth) {
    FShares->SetResampleFitToWidth(lShareDN, lWidth);
}

void TvxConference::SetShareResampleFitToHeight(const String& lShareDN, int32_t lHeight) {
    FShares->SetResampleFitToHeight(lShareDN, lHeight);
}

void TvxConference::SetShareResampleRedraw(const String& lShareDN) {
    FShares->SetResampleRedraw(lShareDN);
}

void TvxConference::SetShareResampleFitInView(const String& lShareDN, int32_t lWidth, int32_t lHeight,
                                              bool lKeepAspectRatio) {
    // The list's call takes one more number after the name. It is fixed to 0 here, so callers of
    // this method can't choose it.
    FShares->SetResampleFitInView(lShareDN, 0, lWidth, lHeight, lKeepAspectRatio);
}

// When the result is false the two zooms must not be used, because the guard supplies a neutral
// result but no values for them.
bool TvxConference::GetShareResampleZoom(const String& lShareDN, float& lZoomX, float& lZoomY) {
    return Guarded(this, u"GetShareResampleZoom", false,
                   [&] { return FShares->GetResampleZoom(lShareDN, lZoomX, lZoomY); });
}

TvxBitmap* TvxConference::GetShareLiveCursorImage(const String& lShareDN) {
    // The cast gives the neutral value the type the body returns; a bare nullptr has a type of its
    // own.
    return Guarded(this, u"GetShareLiveCursorImage", static_cast<TvxBitmap*>(nullptr),
                   [&] { return FShares->GetPointerImage(lShareDN); });
}

TPoint TvxConference::GetShareLiveCursorHotSpot(const String& lShareDN) {
    return Guarded(this, u"GetShareLiveCursorHotSpot", TPoint{}, [&] { return FShares->GetPointerHotSpot(lShareDN); });
}

// ---------------------------------------------------------------- the live shares' answers

bool TvxConference::GetShareLiveExists(const String& lShareDN) {
    // The pattern of this section: the live shares are fetched anew for each call and not kept,
    // and where there are none the caller gets the neutral value named before the body. That value
    // can't be told from a real answer of the same kind.
    return WithLive(this, u"GetShareLiveExists", FShares->GetLiveShares(), false,
                    [&](IvxLiveShares& l) { return l.Exists(lShareDN); });
}

// The same question by window handle. The two overloads are told apart by the argument type alone,
// so a handle should be passed as uintptr_t.
bool TvxConference::GetShareLiveExists(uintptr_t lHandle) {
    return WithLive(this, u"GetShareLiveExists", FShares->GetLiveShares(), false,
                    [&](IvxLiveShares& l) { return l.Exists(lHandle); });
}

uintptr_t TvxConference::GetShareLiveWindow(const String& lShareDN) {
    // 0 is no window in X, so callers can test the result for it directly.
    return WithLive(this, u"GetShareLiveWindow", FShares->GetLiveShares(), uintptr_t(0),
                    [&](IvxLiveShares& l) { return l.GetWindow(lShareDN); });
}

uintptr_t TvxConference::GetShareLiveFocusWindow(const String& lShareDN) {
    return WithLive(this, u"GetShareLiveFocusWindow", FShares->GetLiveShares(), uintptr_t(0),
                    [&](IvxLiveShares& l) { return l.GetFocusWindow(lShareDN); });
}

TRect TvxConference::GetShareLiveBoundaryRect(const String& lShareDN) {
    return WithLive(this, u"GetShareLiveBoundaryRect", FShares->GetLiveShares(), TRect(),
                    [&](IvxLiveShares& l) { return l.GetBounds(lShareDN); });
}

bool TvxConference::GetShareLiveFocused(const String& lShareDN) {
    return WithLive(this, u"GetShareLiveFocused", FShares->GetLiveShares(), false,
                    [&](IvxLiveShares& l) { return l.Focused(lShareDN); });
}

int32_t TvxConference::GetShareLiveMonitorNum(const String& lShareDN) {
    // Neutral is -1, the same number the shares without a monitor pass to Add above, so 0 stays
    // free as a monitor number.
    return WithLive(this, u"GetShareLiveMonitorNum", FShares->GetLiveShares(), int32_t(-1),
                    [&](IvxLiveShares& l) { return l.GetMonitorNum(lShareDN); });
}

TShareType TvxConference::GetShareLiveType(const String& lShareDN) {
    // Neutral is shDocument. None of the live shares added above has that kind, so it can't be
    // taken for one of theirs.
    return WithLive(this, u"GetShareLiveType", FShares->GetLiveShares(), shDocument,
                    [&](IvxLiveShares& l) { return l.GetType(lShareDN); });
}

String TvxConference::GetShareLiveControlDN(const String& lShareDN) {
    return WithLive(this, u"GetShareLiveControlDN", FShares->GetLiveShares(), String(),
                    [&](IvxLiveShares& l) { return l.GetControlDN(lShareDN); });
}

int32_t TvxConference::GetShareLiveActiveCount() {
    return WithLive(this, u"GetShareLiveActiveCount", FShares->GetLiveShares(), int32_t(0),
                    [&](IvxLiveShares& l) { return l.GetActiveCount(); });
}

bool TvxConference::GetShareLiveSharingAudio() {
    return WithLive(this, u"GetShareLiveSharingAudio", FShares->GetLiveShares(), false,
                    [&](IvxLiveShares& l) { return l.GetSharingLiveAudio(); });
}

// ---------------------------------------------------------------- live-share settings

void TvxConference::SetShareLiveQuality(int32_t lQuality) {
    // The cap is applied when the value is set. With a maximum of 70, a request for 90 is passed
    // on as 70; if the meeting's maximum changes later, nothing here adjusts the value until it is
    // set again.
    WithLive(this, u"SetShareLiveQuality", FShares->GetLiveShares(),
             [&](IvxLiveShares& l) { l.SetQuality(Capped(lQuality, FData->GetMaxLiveQuality())); });
}

int32_t TvxConference::GetShareLiveQuality() {
    return WithLive(this, u"GetShareLiveQuality", FShares->GetLiveShares(), int32_t(0),
                    [&](IvxLiveShares& l) { return l.GetQuality(); });
}

void TvxConference::SetShareLiveOutFrames(int32_t lFrames) {
    WithLive(this, u"SetShareLiveOutFrames", FShares->GetLiveShares(), [&](IvxLiveShares& l) {
        // One capped number for picture, cursor and marquee, so the three stay in step: with a cap
        // of 15, a request for 30 sets all three to 15.
        const int32_t frames = Capped(lFrames, FData->GetMaxLiveFrames());
        l.SetEncodeFrameRate(frames);
        l.SetCursorFrameRate(frames);
        l.SetMarqueeFrameRate(frames);
    });
}

// The receiving side is painted by the share list, so this works without live shares. It obeys the
// same cap as the outgoing frames.
void TvxConference::SetShareLiveInFrames(int32_t lFrames) {
    Guarded(this, u"SetShareLiveInFrames",
            [&] { FShares->SetPaintFrameRate(Capped(lFrames, FData->GetMaxLiveFrames())); });
}

void TvxConference::SetShareLiveQualityEnabled(bool lValue) {
    WithLive(this, u"SetShareLiveQualityEnabled", FShares->GetLiveShares(),
             [&](IvxLiveShares& l) { l.SetQualityEnabled(lValue); });
}

bool TvxConference::GetShareLiveQualityEnabled() {
    return WithLive(this, u"GetShareLiveQualityEnabled", FShares->GetLiveShares(), false,
                    [&](IvxLiveShares& l) { return l.GetQualityEnabled(); });
}

// Not the same switch as SetShareLiveDisableAeroEnabled below, in spite of the names: they are two
// settings of the live shares, and setting one here leaves the other alone. The UI effects and the
// wallpaper come in the same pairs.
void TvxConference::SetShareLiveCaptureDisableAero(bool lValue) {
    WithLive(this, u"SetShareLiveCaptureDisableAero", FShares->GetLiveShares(),
             [&](IvxLiveShares& l) { l.SetCaptureDisableAero(lValue); });
}

bool TvxConference::GetShareLiveCaptureDisableAero() {
    return WithLive(this, u"GetShareLiveCaptureDisableAero", FShares->GetLiveShares(), false,
                    [&](IvxLiveShares& l) { return l.GetCaptureDisableAero(); });
}

void TvxConference::SetShareLiveDisableAeroEnabled(bool lValue) {
    WithLive(this, u"SetShareLiveDisableAeroEnabled", FShares->GetLiveShares(),
             [&](IvxLiveShares& l) { l.SetDisableAeroEnabled(lValue); });
}

bool TvxConference::GetShareLiveDisableAeroEnabled() {
    return WithLive(this, u"GetShareLiveDisableAeroEnabled", FShares->GetLiveShares(), false,
                    [&](IvxLiveShares& l) { return l.GetDisableAeroEnabled(); });
}

void TvxConference::SetShareLiveCaptureDisableUIEffects(bool lValue) {
    WithLive(this, u"SetShareLiveCaptureDisableUIEffects", FShares->GetLiveShares(),
             [&](IvxLiveShares& l) { l.SetCaptureDisableUIEffects(lValue); });
}

bool TvxConference::GetShareLiveCaptureDisableUIEffects() {
    return WithLive(this, u"GetShareLiveCaptureDisableUIEffects", FShares->GetLiveShares(), false,
                    [&](IvxLiveShares& l) { return l.GetCaptureDisableUIEffects(); });
}

void TvxConference::SetShareLiveDisableUIEffectsEnabled(bool lValue) {
    WithLive(this, u"SetShareLiveDisableUIEffectsEnabled", FShares->GetLiveShares(),
             [&](IvxLiveShares& l) { l.SetDisableUIEffectsEnabled(lValue); });
}

bool TvxConference::GetShareLiveDisableUIEffectsEnabled() {
    return WithLive(this, u"GetShareLiveDisableUIEffectsEnabled", FShares->GetLiveShares(), false,
                    [&](IvxLiveShares& l) { return l.GetDisableUIEffectsEnabled(); });
}

// The result tells whether the change was allowed, not whether the setting is now on. Turning it
// off returns true; turning it on returns false if the handler refuses. A failure returns false as
// well.
bool TvxConference::SetShareLiveCaptureDisableWallpaper(bool lValue) {
    return Guarded(this, u"SetShareLiveCaptureDisableWallpaper", false, [&] {
        bool allowed = true;
        // The program is asked just when the wallpaper is to be hidden, never when it is to come
        // back. Without a handler the answer stays yes.
        if (lValue && OnShareLiveDisableWallpaper) OnShareLiveDisableWallpaper(this, allowed);
        // A refusal writes false and doesn't keep the old value: if the setting was on and a
        // second request to turn it on is refused, it is off afterwards.
        if (IvxLiveShares* live = FShares->GetLiveShares()) live->SetCaptureDisableWallpaper(allowed && lValue);
        return allowed;
    });
}

bool TvxConference::GetShareLiveCaptureDisableWallpaper() {
    return WithLive(this, u"GetShareLiveCaptureDisableWallpaper", FShares->GetLiveShares(), false,
                    [&](IvxLiveShares& l) { return l.GetCaptureDisableWallpaper(); });
}

void TvxConference::SetShareLiveDisableWallpaperEnabled(bool lValue) {
    WithLive(this, u"SetShareLiveDisableWallpaperEnabled", FShares->GetLiveShares(),
             [&](IvxLiveShares& l) { l.SetDisableWallpaperEnabled(lValue); });
}

bool TvxConference::GetShareLiveDisableWallpaperEnabled() {
    return WithLive(this, u"GetShareLiveDisableWallpaperEnabled", FShares->GetLiveShares(), false,
                    [&](IvxLiveShares& l) { return l.GetDisableWallpaperEnabled(); });
}

void TvxConference::SetShareLiveCaptureLayeredWindows(bool lEnable, bool lUpdateByUser) {
    Guarded(this, u"SetShareLiveCaptureLayeredWindows", [&] {
        // The old value is kept for two tests: an unchanged request ends here, before the accessor
        // sees it or lUpdateByUser, and afterwards it shows whether the change took effect.
        // Without live shares the value reads false before and after, so no event is raised.
        const bool old = FCaptureLayeredWindowsAccessor.GetValue();
        if (lEnable == old) return;
        FCaptureLayeredWindowsAccessor.SetValue(lEnable, lUpdateByUser);
        // The options the user sees follow what the program changed.
        if (!lUpdateByUser && FCaptureLayeredWindowsAccessor.GetValue() != old && OnShareLiveOptionsChanged)
            OnShareLiveOptionsChanged(this);
    });
}

bool TvxConference::GetShareLiveCaptureLayeredWindows() {
    return Guarded(this, u"GetShareLiveCaptureLayeredWindows", false,
                   [&] { return FCaptureLayeredWindowsAccessor.GetValue(); });
}

void TvxConference::StoreShareLiveCaptureLayeredWindows() {
    // Goes with RestoreShareLiveCaptureLayeredWindows below: the accessor keeps the stored value,
    // and this side raises no event.
    Guarded(this, u"StoreShareLiveCaptureLayeredWindows", [&] { FCaptureLayeredWindowsAccessor.Store(); });
}

void TvxConference::RestoreShareLiveCaptureLayeredWindows() {
    Guarded(this, u"RestoreShareLiveCaptureLayeredWindows", [&] {
        // Read before Restore, since afterwards the old value is gone. The event follows just when
        // the value really differs: restoring on over on tells nobody, restoring off over on does.
        // Unlike the setter, there is no user flag to hold it back.
        const bool old = FCaptureLayeredWindowsAccessor.GetValue();
        FCaptureLayeredWindowsAccessor.Restore();
        if (FCaptureLayeredWindowsAccessor.GetValue() != old && OnShareLiveOptionsChanged)
            OnShareLiveOptionsChanged(this);
    });
}
