// The share window's output commands: saving a document as PDF or a picture as PNG, JPEG or BMP, printing
// the picture or the document's pages with their annotations, and the snapshot to the clipboard; and the
// engine's answers to them.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Share.h"
#include "client/logic/HX.View.Progress.h"
#include "client/logic/Shared.View.Dialog.h"
#include "client/model/HX.ShareOutput.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.Progress.h"
#include "client/views/HX.Form.Share.h"
#include "client/views/HX.Frame.ShareMenus.h"
#include "common/desktop/vxBitmap.Desktop.h"
#include "common/vxBitmap.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxConference.h"
#include "conference/vxShares.h"
#include "controls/FMX.vxDialogs.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Printer.h"

namespace {

constexpr uint32_t cPendingSaveMs = 200;
constexpr uint32_t cSnapshotBalloonMs = 3000;

// A progress window for the length of one piece of work.
struct TProgress {
    // The window is released by the destructor, so an early return or an exception in the block
    // that holds this object closes the progress as well. Copying is deleted because a second copy
    // would release the same View again.
    TProgress(const String& lCaption, int32_t lOptions, int32_t lMaximum) : View(new TFormProgress(Application)) {
        View->ShowProgress(lCaption, lOptions, 0, lMaximum);
    }
    ~TProgress() { View->Release(); }
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;
    IViewProgress* View;
};

// Runs lBody later from the main loop, also inside modal loops, while the window is still there.
template <class F> void Later(TFormShare* lForm, const std::shared_ptr<bool>& lAlive, F&& lBody) {
    // The queued closure holds a weak reference, so waiting in the queue does not keep the flag
    // alive. The window's destructor drops the strong one first of all, and lock() then fails even
    // if a new window has been made at the same address, which IsLive alone could not tell.
    std::weak_ptr<bool> alive = lAlive;
    TvxNotificationCenter::AddNotification(
        [lForm, alive, body = std::forward<F>(lBody)](const TValue&) mutable {
            if (!alive.lock() || !TFormShare::IsLive(lForm)) return;
            body();
        },
        TValue(), true);
}

} // namespace

int32_t TFormShare::SaveFileType(String& lName) {
    return ShareSaveFileType(lName);
}

void TFormShare::ShowError(const String& lText) {
    if (auto* dialog = dynamic_cast<IViewDialog*>(FMainForm))
        dialog->TaskMessageDlg(itError, Tr(u"Error"), lText, {Tr(u"OK")}, TvxTaskButtons(),
                               int(TFormPosition::MainFormCenter), nullptr, 0);
}

// ---------------------------------------------------------------- saving

void TFormShare::ButtonSaveClick(TObject*) {
    Guarded(this, u"ButtonSaveClick", [&] { Later(this, FAlive, [this] { DelayedShowSave(); }); });
}

void TFormShare::DelayedShowSave() {
    Guarded(this, u"DelayedShowSave", [&] { Save(); });
}

void TFormShare::Save() {
    // ShareType answers shDocument once FShare is null, so a late call takes the document path,
    // where HasShareLogic is tested. A type outside the list, shMedia for instance, saves nothing.
    switch (ShareType()) {
    case shDocument:
        SaveDocument();
        break;
    case shWhiteboard:
    case shDesktop:
    case shApplication:
    case shWebBrowser:
    case shRegion:
    case shPresentation:
        SaveBitmap(nullptr);
        break;
    default:
        break;
    }
}

void TFormShare::SaveDocument() {
    Guarded(this, u"SaveDocument", [&] {
        if (!HasShareLogic()) return;
        TvxSaveDialog dialog;
        dialog.Options = {ofOverwritePrompt, ofPathMustExist, ofHideReadOnly, ofEnableSizing};
        dialog.DefaultExt = u"pdf";
        dialog.Filter = Tr(u"PDF Files") + u"|*" + u".pdf";
        dialog.Title = Tr(u"Save Share");
        dialog.FileName = ShareLogic()->GetDefaultFilename(FShareDN);
        // Execute runs a message loop in which the meeting may end. The logic is therefore asked
        // for again before the annotation mode is given back, and that happens on cancel as well
        // as on a chosen name, so the two calls stay paired.
        ShareLogic()->InvalidateAnnotationMode();
        const bool chosen = dialog.Execute();
        if (HasShareLogic()) ShareLogic()->ValidateAnnotationMode();
        if (!chosen || !IsLive(this) || !HasShareLogic()) return;
        TProgress progress(Tr(u"Saving..."), cProgressTextOnly, 0);
        progress.View->SetProgress(0, Tr(u"Please wait..."));
        if (auto* main = dynamic_cast<IViewMain*>(FMainForm)) main->ProcessMessages();
        ShareLogic()->SaveDocument(FShareDN, dialog.FileName);
    });
}

void TFormShare::SaveBitmap(std::shared_ptr<TvxBitmap> lBitmap) {
    Guarded(this, u"SaveBitmap", [&] {
        if (!HasShareLogic()) return;
        const bool fullScreen = FrameShareMenus->GetIsFullScreen();
        TvxSaveDialog dialog;
        dialog.Options = {ofOverwritePrompt, ofPathMustExist, ofHideReadOnly, ofEnableSizing};
        dialog.DefaultExt = u"png";
        // The filter is a row of label and mask pairs parted by bars, here three pairs. Which pair
        // the user picked is not read afterwards: PendingSaveFire takes the picture type from the
        // chosen name.
        dialog.Filter = String(u"PNG (*.png)") + u"|*" + u".png" + u"|" + u"JPEG (*.jpg)" + u"|*" + u".jpg" + u"|" +
                        u"BMP (*.bmp)" + u"|*" + u".bmp";
        dialog.Title = Tr(u"Save Share");
        dialog.FileName = ChangeFileExt(ShareLogic()->GetDefaultFilename(FShareDN), u".png");
        ShareLogic()->InvalidateAnnotationMode();
        const bool chosen = dialog.Execute();
        if (HasShareLogic()) ShareLogic()->ValidateAnnotationMode();
        if (!chosen) {
            // A change of full screen closes the dialog under the user: it comes back.
            if (IsLive(this) && FrameShareMenus->GetIsFullScreen() != fullScreen) DelayedSaveBitmap(lBitmap);
            return;
        }
        if (IsLive(this)) StartPendingSave(dialog.FileName, std::move(lBitmap));
    });
}

// The closure has its own reference to the picture, so the pixels last until the queued call has
// run or has been dropped. Going through the queue also lets a closing dialog unwind before the
// next one opens.
void TFormShare::DelayedSaveBitmap(std::shared_ptr<TvxBitmap> lBitmap) {
    Later(this, FAlive, [this, lBitmap] { SaveBitmap(lBitmap); });
}

void TFormShare::StartPendingSave(const String& lName, std::shared_ptr<TvxBitmap> lBitmap) {
    auto save = std::make_unique<TShareSaveData>();
    save->Name = lName;
    save->Bitmap = std::move(lBitmap);
    save->Timer = std::make_unique<TTimer>();
    save->Timer->SetInterval(cPendingSaveMs);
    // The handler knows its record by position, which holds because records are appended and taken
    // out all together in the destructor. With two saves already made the new one gets index 2,
    // and finished records keep their place.
    const size_t index = FPendingSaves.size();
    save->Timer->OnTimer = [this, index](TObject*) { PendingSaveFire(index); };
    save->Timer->SetEnabled(true);
    FPendingSaves.push_back(std::move(save));
}

void TFormShare::PendingSaveFire(size_t lIndex) {
    Guarded(this, u"PendingSaveFire", [&] {
        // The vector holds pointers to the records, so this reference stays valid when a new save
        // is appended while ProcessMessages runs below; at() throws on an index that is not there.
        TShareSaveData& save = *FPendingSaves.at(lIndex);
        // Switched off before anything else, since the timer could tick again while
        // ProcessMessages runs. Done, set before the work, is the second bar and also means that a
        // save which throws is not repeated.
        save.Timer->SetEnabled(false);
        if (save.Done) return;
        save.Done = true;
        if (!IsLive(this) || !HasShareLogic()) return;
        TProgress progress(Tr(u"Saving..."), cProgressTextOnly, 0);
        progress.View->SetProgress(0, Tr(u"Please wait..."));
        if (auto* main = dynamic_cast<IViewMain*>(FMainForm)) main->ProcessMessages();
        const int32_t type = ShareSaveFileType(save.Name);
        // The engine copies the picture; the window's copy goes with the record.
        ShareLogic()->SaveBitmap(FShareDN, save.Name, TShareSaveType(type), save.Bitmap.get());
        save.Bitmap.reset();
    });
}

// The caller's bitmap is read during this call and no later: the dialog opens from the queue, so
// what is saved in the end must be a copy.
void TFormShare::ShareLiveSaveRequest(TvxBitmap* lBitmap) {
    Guarded(this, u"ShareLiveSaveRequest", [&] {
        if (!lBitmap) return;
        auto copy = std::make_shared<TvxBitmap>();
        copy->Assign(*lBitmap);
        DelayedSaveBitmap(std::move(copy));
    });
}

// ---------------------------------------------------------------- snapshots

void TFormShare::ButtonSnapshotClick(TObject*) {
    Guarded(this, u"ButtonSnapshotClick", [&] {
        if (HasShareLogic()) ShareLogic()->SnapshotBitmap(FShareDN);
    });
}

void TFormShare::NotifySaveResult(const String&, int32_t lResult) {
    // What failed is the save, whatever the engine reports it for.
    Guarded(this, u"NotifySaveResult", [&] {
        if (lResult != 0) ShowError(Tr(u"Save failed."));
    });
}

void TFormShare::NotifySnapshotResult(int32_t lResult) {
    Guarded(this, u"NotifySnapshotResult", [&] {
        if (lResult != 0) {
            ShowError(Tr(u"Snapshot failed."));
            return;
        }
        // A presenter of a live share gets the balloon at the control the conference names for its
        // notifier, the others at the visible snapshot button. If the conference gives no control,
        // the button is not tried instead, and no balloon is shown.
        TControl* at = nullptr;
        if (HasShareLogic() && ShareLogic()->IsOwner(FShareDN) && ShareLogic()->IsLiveShare(FShareDN) && FConference)
            at = dynamic_cast<TControl*>(FConference->GetShareLiveObjectAtNotifierPosition(FShareDN));
        else if (FrameShareMenus->ButtonSnapshot->ParentedVisible())
            at = FrameShareMenus->ButtonSnapshot;
        if (!at) return;
        auto* balloon = new TFormBalloonStandard(this);
        balloon->SetAutoHideMilliSecond(cSnapshotBalloonMs);
        balloon->SetGetFocus(false);
        balloon->Show(at, nullptr, Tr(u"Copied to the clipboard"),
                      Tr(u"A snapshot of the shared screen has been copied to the clipboard."), true);
    });
}

void TFormShare::NotifyPrintResult(int32_t) {
    // The number is not looked at: being called at all counts as a failure, unlike the save and
    // snapshot answers, where zero is success.
    Guarded(this, u"NotifyPrintResult", [&] { ShowError(Tr(u"Print failed.")); });
}

// ---------------------------------------------------------------- printing

void TFormShare::ButtonPrintClick(TObject*) {
    Guarded(this, u"ButtonPrintClick", [&] { Later(this, FAlive, [this] { DelayedShowPrint(); }); });
}

void TFormShare::DelayedShowPrint() {
    Guarded(this, u"DelayedShowPrint", [&] { Print(); });
}

namespace {

// The annotations of a page (0-based) drawn over a picture whose width stands for the share's width.
void DrawAnnotations(TConferenceShares& lShares, const String& lShareDN, int32_t lPageIndex, TvxBitmap& lTarget,
                     int32_t lShareWidth) {
    const int32_t w = lTarget.Width(), h = std::abs(lTarget.Height());
    // Keeps the division below from a zero width and skips pictures without pixels. Height is
    // taken without its sign because a bitmap's height may be negative, which marks the order of
    // its rows.
    if (w <= 0 || h <= 0 || lShareWidth <= 0) return;
    TvxAnnotationCanvas canvas(lTarget);
    canvas.SetPrinterMode(true);
    canvas.BeginScene(Rect(0, 0, w, h));
    // One factor serves both axes, taken from the widths: a target of 2400 for a share of 1200
    // gives 2, so a mark at (100, 50) lands at (200, 100). The scale is put back to 1 before the
    // scene ends.
    const float s = float(w) / float(lShareWidth);
    canvas.SetScale(s, s);
    lShares.PrintAnnotations(lShareDN, lPageIndex, canvas);
    canvas.SetScale(1, 1);
    canvas.EndScene();
}

void Whiten(TvxBitmap& lBitmap) {
    TBitmapData d;
    if (!lBitmap.Map(TMapAccess::Write, d)) return;
    // Byte value 255 in all four channels is opaque white. Rows are found by Pitch, which may
    // exceed Width * 4, and the pixel bytes of a row are written, not what lies between rows.
    for (int y = 0; y < d.Height; ++y)
        std::memset(d.Data + ptrdiff_t(y) * d.Pitch, 255, size_t(d.Width) * 4);
    lBitmap.Unmap(d);
}

} // namespace

void TFormShare::Print() {
    Guarded(this, u"Print", [&] {
        if (!HasShareLogic() || !FConference || !FShare) return;
        TShareLogic& logic = *ShareLogic();
        TConferenceShares& shares = FConference->GetShares();
        const TShareType type = ShareType();
        // A whiteboard counts as a document here: it is printed from pages and annotations, with
        // no picture of its own. For the remaining types work holds a picture taken before the
        // dialog opens, so later changes of the screen do not reach the paper.
        const bool document = type == shDocument || type == shWhiteboard;
        const bool live = FShare->GetIsLiveShare();
        int32_t W = 0, H = 0;
        auto work = std::make_unique<TvxBitmap>();
        if (document) {
            shares.GetDominantDimensions(FShareDN, W, H);
        } else {
            logic.GetDimensions(FShareDN, W, H);
            FConference->AssignShareLiveBitmap(FShareDN, work.get());
        }
        if (W < 1 || H < 1) return;
        const bool landscape = H < W;
        const int32_t maxPage = std::max(1, logic.GetSharePages(FShareDN));
        TvxPrintDialog dialog;
        dialog.MinPage = 1;
        dialog.MaxPage = maxPage;
        dialog.FromPage = 1;
        dialog.ToPage = maxPage;
        if (type == shDocument && maxPage > 1) dialog.Options = {poPageNums};
        const bool fullScreen = FrameShareMenus->GetIsFullScreen();
        logic.InvalidateAnnotationMode();
        const bool confirmed = dialog.Execute();
        if (HasShareLogic()) ShareLogic()->ValidateAnnotationMode();
        if (!confirmed) return;
        if (IsLive(this) && FrameShareMenus->GetIsFullScreen() != fullScreen) {
            Later(this, FAlive, [this] { DelayedShowPrint(); });
            return;
        }
        if (!IsLive(this) || !HasShareLogic() || !FShare) return;
        const TSharePrintRange range = SharePrintRange(live, dialog.PrintRange == TPrintRange::prPageNums,
                                                       dialog.FromPage, dialog.ToPage, maxPage);
        TPrinter& printer = Printer();
        const TPrinterOrientation orientation =
            landscape ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait;
        // Asked and set before BeginDoc, so that the page size read after it belongs to the
        // orientation in force. Where the main window offers no IViewDialog, the printer keeps its
        // orientation.
        if (printer.GetOrientation() != orientation)
            if (auto* ask = dynamic_cast<IViewDialog*>(FMainForm);
                ask && ask->TaskMessageDlg(itConfirmation, Tr(u"Paper orientation"),
                                           Tr(u"The printer paper orientation does not match the orientation of the "
                                              u"share.\r\nDo you want to adjust the printer to match the orientation "
                                              u"of the share?"),
                                           {}, TvxTaskButtons{tbYes, tbNo}, int(TFormPosition::MainFormCenter), nullptr,
                                           0) == mrYes)
                printer.SetOrientation(orientation);
        String title = FConference->GetShareDescription(FShareDN);
        if (title.empty()) title = ShareLogic()->GetTranslatedShareCN(FShareDN);
        printer.Title = title;
        // First and Last are both printed: pages 2 to 4 give a maximum of 3, and SetProgress below
        // counts 1, 2, 3.
        TProgress progress(Tr(u"Printing..."), 0, range.Last - range.First + 1);
        if (!printer.BeginDoc()) return;
        const float pw = float(printer.GetPageWidth()), ph = float(printer.GetPageHeight());
        std::unique_ptr<TvxBitmap> page;
        try {
            for (int32_t p = range.First; p <= range.Last && printer.GetPrinting(); ++p) {
                progress.View->SetProgress(p - range.First + 1, Tr(u"Page") + u" " + IntToStr(p));
                // BeginDoc has already opened the first sheet, so a new one is asked for from the
                // second page on. It comes before the picture is made: a page skipped by continue
                // leaves its sheet blank.
                if (p > range.First) printer.NewPage();
                TvxBitmap* picture = nullptr;
                TRectF into;
                if (!document) {
                    const int32_t bw = work->Width(), bh = std::abs(work->Height());
                    if (bw <= 0 || bh <= 0) continue;
                    // The smaller factor lets the whole picture fit: 1600 x 900 on a sheet of 3200
                    // x 2400 has 2 across and 2.67 down, so it is drawn with 2 as 3200 x 1800 from
                    // the top left corner.
                    const float s = std::min(ph / float(bh), pw / float(bw));
                    DrawAnnotations(shares, FShareDN, p - 1, *work, W);
                    picture = work.get();
                    into = TRectF(0, 0, float(bw) * s, float(bh) * s);
                } else {
                    const TSize size = SharePrintRasterSize(int32_t(pw), int32_t(ph));
                    if (size.cx <= 0 || size.cy <= 0) continue;
                    // One page picture for the whole job (up to 8192 pixels a side); each page starts on it afresh,
                    // the annotations of the one before drawn over.
                    if (!page || page->Width() != size.cx || std::abs(page->Height()) != size.cy)
                        page = std::make_unique<TvxBitmap>(size.cx, size.cy);
                    if (type == shWhiteboard) {
                        Whiten(*page);
                    } else {
                        // Pages are counted from 1 for the rasterizer and from 0 for the
                        // annotations, hence p here and p - 1 below. An empty size means there is
                        // no page picture to print, and the loop goes on to the next.
                        const TSize drawn = FConference->ShareRasterizePage(FShareDN, p, *page);
                        if (drawn.cx <= 0 || drawn.cy <= 0) continue;
                    }
                    DrawAnnotations(shares, FShareDN, p - 1, *page, W);
                    picture = page.get();
                    into = TRectF(0, 0, pw, ph);
                }
                TBitmap toolkit;
                if (!CopyToToolkitBitmap(*picture, toolkit)) continue;
                printer.GetCanvas()->DrawBitmap(
                    toolkit, TRectF(0, 0, float(toolkit.GetWidth()), float(toolkit.GetHeight())), into, 1, true);
            }
        } catch (...) {
            // The job is closed on failure too, and the exception goes on; without this the
            // printer would be left with an open document.
            printer.EndDoc();
            throw;
        }
        printer.EndDoc();
    });
}
