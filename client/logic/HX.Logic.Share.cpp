/*
 * Carries shares between the conference engine and the client's windows. Engine events arrive in
 * the Conference... handlers and go on to three presenters: one for documents and live shares, one
 * for media, one for remote file access. User commands run the other way: a method checks the
 * options or the file, makes a new DN, calls the engine and then asks the share presenter to show
 * the share to everyone. Initialize builds the presenters and must come before the handlers that
 * use them untested; Finalize only lets go of the views. The single instance is made on first use
 * and deletes itself when the main form closes.
 */
#include "client/logic/HX.Logic.Share.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.RemoteFileAccesses.h"
#include "client/logic/HX.Share.h"
#include "client/logic/HX.ShareMedia.h"
#include "client/logic/HX.Users.h"
#include "client/logic/HX.View.Attendees.h"
#include "client/logic/HX.View.CloudStorage.h"
#include "client/logic/HX.View.Factory.h"
#include "client/logic/HX.View.Main.h"
#include "client/logic/HX.View.Notification.h"
#include "client/logic/Shared.View.Dialog.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxBitmap.h"
#include "common/vxCommon.h"
#include "common/vxCommonShell.h"
#include "common/vxLanguage.h"
#include "common/vxLiveShareOptions.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "platform/screen/Windows.h"
#include "share/annotation/vxAnnotator.h"

namespace fs = std::filesystem;

namespace {

// Made by ShareLogic() on first use and cleared before the object is torn down, so HasShareLogic()
// already answers false while the presenters are being released.
TShareLogic* gShareLogic = nullptr; // main thread

// The file types, as the resource texts give them.
const char16_t* const cDocumentTypes = u"*.doc;*.docx;*.txt;*.rtf;*.xls;*.xlsx;*.pdf;*.vsd;";
// The lists end in a semicolon, so DocumentFileSupported can append this one to the document list
// and ExtensionInList still sees whole patterns at the join.
const char16_t* const cPresentationTypes = u"*.ppt;*.pptx;*.pptm;*.potx;*.pps;*.ppsx;*.pot;";
const char16_t* const cMediaTypes =
    u"*.wav;*.mp3;*.mp4;*.wma;*.ac3;*.ogg;*.m4a;*.avi;*.mpg;*.mpeg;*.mov;*.flv;*.wmv;*.m2v;*.m4v;";

// Kept untranslated; the text goes through Tr at the moment of use, so it follows the language in
// force then.
const char16_t* const cUnableToShareDocument = u"Unable to share the document.";
const char16_t* const cUnableToShareType = u"Unable to share this document type.";

// Whether the file's extension is one of the list's patterns; case is ignored.
bool ExtensionInList(const String& lFileName, const String& lList) {
    // The star and the semicolon fence the extension in: "a.Doc" gives "*.DOC;", which cannot
    // match inside "*.DOCX;". A name without an extension gives "*;", which occurs in none of the
    // lists above.
    const String pattern = u"*" + AnsiUpperCase(ExtractFileExt(lFileName)) + u";";
    // The added semicolon lets the last pattern match even if a list comes without its closing
    // separator; a doubled semicolon does no harm to the search.
    return (AnsiUpperCase(lList) + u";").find(pattern) != String::npos;
}

// A missing file counts as empty.
int64_t ShareFileSize(const String& lFileName) {
    // The error_code form reports failure without throwing. Whatever the error is, not just a
    // missing file, the result is 0, and the callers then tell the user that the file is empty.
    std::error_code ec;
    const auto size = fs::file_size(UTF8Encode(lFileName), ec);
    return ec ? 0 : int64_t(size);
}

// Documents and whiteboards fall outside this group, while shPresentation is inside it.
// IsLiveShare and the raising of a window when control begins both depend on this choice.
bool IsLiveType(TShareType t) {
    return t == shDesktop || t == shApplication || t == shWebBrowser || t == shRegion || t == shPresentation;
}

// The program file of the process that owns the window; empty when it cannot be told.
String WindowProcessImagePath(uintptr_t lHandle) {
    // X window ids fit in 32 bits, so narrowing the handle loses nothing. A pid of 0 means that
    // the owner is unknown, and the path stays empty.
    const uint32_t pid = XWindowProcessId(uint32_t(lHandle));
    if (!pid) return {};
    std::error_code ec;
    // /proc/<pid>/exe is a link to the running program. Reading it fails if the process has ended
    // or belongs to a user whose links we may not read; ec then turns the answer into an empty
    // string.
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return ec ? String() : UTF8Decode(exe.string());
}

// Dialog() returns 0 when there is no dialog view, which equals none of these three, so an unasked
// question never counts as a yes, an OK or a cancel.
constexpr int32_t cModalYes = 6;
constexpr int32_t cModalOK = 1;
constexpr int32_t cModalCancel = 2;

} // namespace

// Picks the mildest reduction that brings the speed factor to 2 or more, then caps the picture
// size. For a small picture, 1 becomes 3 with half resolution and is shared. 0.2 becomes 1.6 with
// quarter resolution and 2.4 with half rate, and is shared. 0.05 becomes 0.4, then 1.0 with
// quarter rate, and is refused as too complex. A factor of 0 means that no measurement is
// available.
TMediaProfilingVerdict ApplyMediaProfiling(double lSpeedFactor, int32_t lVideoWidth, int32_t lVideoHeight,
                                           TConferenceMediaTranscodeParams& lParams) {
    // Values within rounding noise of zero are made exactly 0, because the tests below use 0 as
    // the mark for "not analyzed".
    double r = std::fabs(lSpeedFactor) <= 1e-12 ? 0 : lSpeedFactor;
    if (r != 0 && r <= 2) {
        // Half resolution is reckoned to triple the speed and quarter resolution to multiply it by
        // eight. Half is taken if it is enough by itself: the border lies at 2/3, so 0.7 gets half
        // and 0.6 gets quarter.
        if (3 * r >= 2) {
            lParams.VideoResolutionTransform = vrtHalfResolution;
            r *= 3;
        } else {
            lParams.VideoResolutionTransform = vrtQuarterResolution;
            r *= 8;
        }
        // The frame rate is touched only if the smaller picture has not lifted the factor above 2.
        // Half rate counts as 1.5 times faster, quarter rate as 2.5 times.
        if (r <= 2) {
            if (1.5 * r >= 2) {
                lParams.VideoFrameRateTransform = vftHalfRate;
                r *= 1.5;
            } else {
                lParams.VideoFrameRateTransform = vftQuarterRate;
                r *= 2.5;
            }
        }
    }
    // The width is widened first, so the product is computed in 64 bits and cannot overflow a
    // 32-bit int.
    const int64_t pixels = int64_t(lVideoWidth) * lVideoHeight;
    // The size cap applies however fast the machine is, and it leaves r unchanged. 1920x1080 is
    // 2073600 pixels and goes to quarter resolution, overriding a half chosen above. 1280x720 is
    // 921600 and goes to half, but only if no reduction is set yet, so a quarter is not undone.
    if (pixels >= 1228800)
        lParams.VideoResolutionTransform = vrtQuarterResolution;
    else if (pixels >= 614400 && lParams.VideoResolutionTransform == vrtOriginal)
        lParams.VideoResolutionTransform = vrtHalfResolution;
    // Without a measurement the size alone decides: up to 76800 pixels, as in 320x240, the file is
    // shared unasked, and above that the user is to be asked.
    if (r == 0) return pixels > 76800 ? TMediaProfilingVerdict::AskUnanalyzed : TMediaProfilingVerdict::Share;
    // Exactly 2 is enough to share. A negative factor only grows more negative in the steps above
    // and ends here as too complex.
    return r < 2 ? TMediaProfilingVerdict::TooComplex : TMediaProfilingVerdict::Share;
}

// ---------------------------------------------------------------- life cycle

TShareLogic::TShareLogic(TvxConference* lConference, TAttendeeLogic* lAttendees, TConferenceLogic* lConferenceLogic)
    : FConference(lConference), FAttendees(lAttendees), FConferenceLogic(lConferenceLogic) {
    // The pointers passed in may be null; Engine(), Attendees() and Conference() then fall back on
    // the global objects. The destructor has to unregister the same event and method, or the
    // dispatcher would keep a call into a deleted object.
    EventDispatcher()->RegisterEvent(cEventMainFormClosing, MakeMethod(this, &TShareLogic::MainFormClosing));
}

TShareLogic::~TShareLogic() {
    // Cleared only if this object is the global one, so destroying a separately made instance
    // leaves the singleton alone.
    if (gShareLogic == this) gShareLogic = nullptr;
    EventDispatcher()->UnRegisterEvent(cEventMainFormClosing, MakeMethod(this, &TShareLogic::MainFormClosing));
    // The presenters are released here, in a fixed order and under Guarded, and not left to the
    // implicit member destruction that follows the destructor's body.
    Guarded(this, u"Destroy", [&] {
        FShares.reset();
        FMediaShares.reset();
        FRemoteFileAccesses.reset();
    });
}

// The object ends its own life here, so it must have been created with new, and a pointer kept
// elsewhere is dead after this event. Nothing may touch a member after the delete.
void TShareLogic::MainFormClosing(TObject*, const String&) {
    if (gShareLogic == this) gShareLogic = nullptr;
    delete this;
}

// The conference given to the constructor, or kept by Initialize, comes first; otherwise the data
// module is asked on each call. The result is null if neither exists, so methods that dereference
// it need one of the two.
TvxConference* TShareLogic::Engine() const {
    if (FConference) return FConference;
    const TDataModuleConference* module = DataModuleConference();
    return module ? &module->GetConference() : nullptr;
}

// An injected object wins over the global one. The result is a reference, so one of the two has to
// exist by the time this is called. Conference() follows the same rule.
TAttendeeLogic& TShareLogic::Attendees() const {
    return FAttendees ? *FAttendees : *AttendeeLogic();
}

TConferenceLogic& TShareLogic::Conference() const {
    return FConferenceLogic ? *FConferenceLogic : *ConferenceLogic();
}

// The views are borrowed, while the presenters built here are owned. Calling this again replaces
// the presenters, and with them whatever shares the old ones knew.
void TShareLogic::Initialize(IViewShares* lViewShares, IViewFactory* lViewFactory) {
    Guarded(this, u"Initialize", [&] {
        FViewShares = lViewShares;
        FViewFactory = lViewFactory;
        // Settled before the presenters are built, since two of them receive this pointer. From
        // here on Engine() answers from the field without asking the data module, provided that a
        // conference was found.
        FConference = Engine();
        FShares = std::make_unique<TShares>(FConference, lViewShares);
        FMediaShares = std::make_unique<TMediaShares>(FConference, lViewFactory);
        FRemoteFileAccesses = std::make_unique<TRemoteFileAccesses>(lViewFactory);
        ApplyLiveShareOptionsFile();
    });
}

// Drops the borrowed view pointers only. The presenters live on until the destructor, and with
// FViews empty Dialog() returns 0 and Notify() does nothing.
void TShareLogic::Finalize() {
    Guarded(this, u"Finalize", [&] {
        FViewShares = nullptr;
        FViewFactory = nullptr;
        FViews = TShareLogicViews();
    });
}

// The hook's name wins, with "HX" as the fallback. The cloud storage questions put the result into
// their texts.
String TShareLogic::ProductName() const {
    return FHooks.ProductName ? FHooks.ProductName() : String(u"HX");
}

// Joins the two parts with a colon: the kind "Region" and the CN "Ann" give "Region:Ann". Colons
// are not fit for file names everywhere, so GetDefaultFilename replaces them.
String TShareLogic::NewShareCN(const String& lKind) {
    return lKind + u":" + Engine()->GetCN();
}

// lButtons is a small code: 1 gives OK, 2 gives Yes and No, and other values give no standard
// buttons, which leaves only the lCustom captions. A return of 0 means that no dialog view was
// there to ask.
int32_t TShareLogic::Dialog(int32_t lIcon, const String& lTitle, const String& lText, int32_t lButtons,
                            const std::vector<String>& lCustom) {
    if (!FViews.Dialog) return 0;
    TvxTaskButtons buttons;
    if (lButtons == 1) buttons = TvxTaskButtons{tbOK};
    if (lButtons == 2) buttons = TvxTaskButtons{tbYes, tbNo};
    return FViews.Dialog->TaskMessageDlg(TvxTaskIconType(lIcon), lTitle, lText, lCustom, buttons, cDialogScreenCenter,
                                         nullptr, 2);
}

// Without a notification view the message is dropped. Progress texts are sent with an lAutoHideMs
// of 0 and are taken down later through HideNotification, whereas plain notices pass cNoticeMs.
void TShareLogic::Notify(int32_t lMessageType, const String& lText, bool lIndicator, uint32_t lAutoHideMs) {
    if (FViews.Notification)
        FViews.Notification->ShowMessage(lMessageType, lText, lIndicator, true, int32_t(lAutoHideMs));
}

void TShareLogic::HideNotification() {
    if (FViews.Notification) FViews.Notification->HideMessage();
}

// ---------------------------------------------------------------- engine events

void TShareLogic::ConferenceShareAdd(TObject*, const String& lShareDN, bool lIsStored, TCSAction lCSAction) {
    Guarded(this, u"ConferenceShareAdd", [&] {
        // Before Initialize there is no presenter, and the event is dropped.
        if (!FShares) return;
        FShares->Add(lShareDN, lIsStored, lCSAction);
        // Documents are activated and requested from the engine at once; other types are only
        // added here. Add must come first, because ActivateShare refers to the share by its DN.
        if (Engine()->GetShareType(lShareDN) == shDocument) {
            FShares->ActivateShare(lShareDN);
            Engine()->GetShareDocument(lShareDN);
        }
    });
}

void TShareLogic::ConferenceShareDelete(TObject*, const String& lShareDN, bool, TCSAction, bool) {
    Guarded(this, u"ConferenceShareDelete", [&] {
        if (FShares) FShares->Delete(lShareDN);
    });
}

void TShareLogic::ConferenceShareShow(TObject*, const String& lShareDN) {
    Guarded(this, u"ConferenceShareShow", [&] {
        if (FShares) FShares->Show(lShareDN);
    });
}

void TShareLogic::ConferenceSharePaint(TObject*, const String& lShareDN) {
    Guarded(this, u"ConferenceSharePaint", [&] {
        if (FShares) FShares->Paint(lShareDN);
    });
}

void TShareLogic::ConferenceShareReceivedPage(TObject*, const String&, const String& lUserDN, int32_t lPage,
                                              int32_t lCount) {
    Guarded(this, u"ConferenceShareReceivedPage", [&] {
        // Guards the division below; a count of zero or less carries no progress to show.
        if (lCount <= 0) return;
        TUsers& users = Attendees().GetAttendees();
        TUser* user = nullptr;
        // A false result means that the user is not held, so this path must leave without calling
        // Unlock.
        if (!users.Lock(lUserDN, user)) return;
        // The cast makes this a floating-point division, which is then rounded: page 3 of 7 is
        // 42.86 and becomes 43. Integer division would give 0 until the last page.
        const int32_t percent = int32_t(std::lround(double(lPage) / lCount * 100));
        bool changed = false;
        // The inner Guarded stands between Lock and Unlock, so a failure while reading or setting
        // the progress still reaches the Unlock below.
        Guarded(this, u"ConferenceShareReceivedPage", [&] {
            changed = user->GetProgress() != percent;
            if (changed) user->SetProgress(percent);
        });
        users.Unlock();
        // The repaint comes after Unlock, so the view is not called while the user list is held,
        // and it is skipped if the rounded percentage is the same as before.
        if (changed && FViews.Attendees) FViews.Attendees->PaintUser(lUserDN);
    });
}

void TShareLogic::ConferenceShareAllowControl(TObject*, const String& lShareDN) {
    Guarded(this, u"ConferenceShareAllowControl", [&] {
        Notify(cMessageControlAllowed, String(), false, cNoticeMs);
        // FShares is used without a test here and in the other control handlers, so Initialize
        // must have run before the engine reports control events.
        FShares->ShowToEveryone(lShareDN);
        FShares->UpdateControls();
    });
}

void TShareLogic::ConferenceShareDenyControl(TObject*, const String&) {
    Guarded(this, u"ConferenceShareDenyControl", [&] { Notify(cMessageControlDenied, String(), false, cNoticeMs); });
}

void TShareLogic::ConferenceShareStopControl(TObject*, const String&) {
    Guarded(this, u"ConferenceShareStopControl", [&] {
        Notify(cMessageControlStop, String(), false, cNoticeMs);
        FShares->UpdateControls();
    });
}

void TShareLogic::ConferenceShareBeginControlled(TObject*, const String& lShareDN, const String&) {
    Guarded(this, u"ConferenceShareBeginControlled", [&] {
        const TShareType t = Engine()->GetShareType(lShareDN);
        // A shared desktop has no window of its own to raise, and documents and whiteboards are
        // not live shares; the remaining live types are brought to the front when someone takes
        // control.
        if (t != shDesktop && IsLiveType(t)) FShares->BringLiveShareToFront(lShareDN);
    });
}

void TShareLogic::ConferenceShareEndControlled(TObject*, const String&) {}

void TShareLogic::ConferenceShareLiveDisableWallpaper(TObject*, bool&) {}

void TShareLogic::ConferenceShareLiveEnableAudio(TObject*, const String&, bool lEnable, bool& lAllowLiveAudio) {
    Guarded(this, u"ConferenceShareLiveEnableAudio", [&] {
        TXMLHXSettings* hx = GetHXSettings();
        // In these cases lAllowLiveAudio keeps the value it came in with: audio is being turned
        // off, there are no settings, the user has silenced the question, or there is no dialog to
        // ask it with.
        if (!lEnable || !hx || hx->GetShareLiveAudioVerification().GetValue() || !FViews.Dialog) return;
        bool checked = false;
        const int32_t answer = FViews.Dialog->TaskMessageDlgWithVerification(
            itConfirmation, Tr(u"Share Audio"),
            Tr(u"While you share audio you will not be able to hear the voices of other participants in the "
               u"meeting.\r\nTo hear the participants again, you need to disable 'Share Audio'."),
            Tr(u"Don't ask this again"), checked, {Tr(u"Share Audio"), Tr(u"Cancel")}, TvxTaskButtons(),
            cDialogScreenCenter, 2);
        // The tick is stored whichever button was pressed; once it is set, the test above skips
        // the question from then on.
        hx->GetShareLiveAudioVerification().SetValue(checked);
        // Only the custom button result counts as consent. The flag is never raised here, only
        // lowered, so an engine value of false stays false.
        if (answer != cCustomButtonResult) lAllowLiveAudio = false;
    });
}

void TShareLogic::ConferenceShareLiveOptionsChanged(TObject*) {
    Guarded(this, u"ConferenceShareLiveOptionsChanged", [&] {
        TXMLHXSettings* hx = GetHXSettings();
        if (!hx) return;
        TvxConference* e = Engine();
        // Runs opposite to GetLiveShareOptions: what was changed in the engine during a share is
        // written back to the settings, so the next share can start from it.
        hx->GetShareDisableAero().SetValue(e->GetShareLiveCaptureDisableAero());
        hx->GetShareDisableWallPaper().SetValue(e->GetShareLiveCaptureDisableWallpaper());
        hx->GetShareDisableUIEffects().SetValue(e->GetShareLiveCaptureDisableUIEffects());
        hx->GetShareLiveQuality().SetValue(e->GetShareLiveQuality());
        hx->GetShareLayeredWindows().SetValue(e->GetShareLiveCaptureLayeredWindows());
    });
}

void TShareLogic::ConferenceShareLivePointerPosition(TObject*, const String& lShareDN, int32_t lX, int32_t lY) {
    Guarded(this, u"ConferenceShareLivePointerPosition", [&] { FShares->SetPointerPosition(lShareDN, lX, lY); });
}

void TShareLogic::ConferenceShareLiveRunningApplicationReady(TObject*, const String& lAppCaption, const String&,
                                                             uintptr_t lHandle) {
    Guarded(this, u"ConferenceShareLiveRunningApplicationReady", [&] {
        // If the user declines the options, the application that has just become ready is not
        // shared; the return leaves only the lambda.
        if (!GetLiveShareOptions()) return;
        const String dn = NewCompactGuidString();
        Engine()->ShareRunningApplicationByHandle(dn, lAppCaption, lHandle);
        FShares->ShowToEveryone(dn);
    });
}

void TShareLogic::ConferenceShareLiveSaveRequest(TObject*, const String& lShareDN, TvxBitmap* lShareBitmap) {
    Guarded(this, u"ConferenceShareLiveSaveRequest", [&] {
        // Two separate conditions: the conference must offer saving, and this user must hold the
        // save privilege.
        if (IsShareSaveAvailable() && IsShareSaveEnable()) FShares->ShareLiveSaveRequest(lShareDN, lShareBitmap);
    });
}

void TShareLogic::ConferenceShareLiveStopWithConfirmation(TObject*, const String& lShareDN) {
    Guarded(this, u"ConferenceShareLiveStopWithConfirmation",
            [&] { FShares->ShareLiveStopWithConfirmation(lShareDN); });
}

void TShareLogic::ConferenceShareClipboard(TObject*, const String& lShareDN, const String& lText) {
    if (FShares) FShares->UpdateClipboard(lShareDN, lText);
}

void TShareLogic::ConferenceShareMediaAdd(TObject*, const String& lShareDN) {
    Guarded(this, u"ConferenceShareMediaAdd", [&] {
        // Media shares have a presenter of their own. Add comes before Show, because Show finds
        // the share by its DN.
        FMediaShares->Add(lShareDN);
        FMediaShares->Show(lShareDN);
    });
}

void TShareLogic::ConferenceShareMediaDelete(TObject*, const String& lShareDN) {
    Guarded(this, u"ConferenceShareMediaDelete", [&] { FMediaShares->Delete(lShareDN); });
}

void TShareLogic::ConferenceShareMediaShow(TObject*, const String& lShareDN) {
    Guarded(this, u"ConferenceShareMediaShow", [&] {
        // Takes down the "Opening media file..." message, which ShareMediaFile posts without a
        // time limit.
        HideNotification();
        FMediaShares->Show(lShareDN);
    });
}

void TShareLogic::ConferenceShareMediaVolume(TObject*, const String& lShareDN, int32_t lVolume) {
    Guarded(this, u"ConferenceShareMediaVolume", [&] {
        if (FMediaShares) FMediaShares->SetVolume(lShareDN, lVolume);
    });
}

// Answers the engine through lParams and lAbort. Without a main view there is nothing to run the
// profiling, so both stay as the engine set them.
void TShareLogic::ConferenceShareMediaSetup(TObject*, TConferenceMediaSharePresenter* lShare,
                                            const TMediaShareStreams& lStreams,
                                            TConferenceMediaTranscodeParams& lParams, bool& lAbort) {
    Guarded(this, u"ConferenceShareMediaSetup", [&] {
        if (!FViews.Main) return;
        HideNotification();
        // With no video there is nothing to profile; a file with sound only gets the audio-only
        // bitrate and goes ahead.
        if (!lStreams.HasVideo) {
            if (lStreams.HasAudio) lParams.AudioBitrate = cAudioOnlyBitrate;
            return;
        }
        // The profiling result is the speed factor that ApplyMediaProfiling judges. That call also
        // writes the chosen reductions into lParams, even if the share is then aborted.
        const double r = FViews.Main->ShowMediaProfiling(lShare);
        switch (ApplyMediaProfiling(r, lStreams.VideoWidth, lStreams.VideoHeight, lParams)) {
        case TMediaProfilingVerdict::Share:
            break;
        case TMediaProfilingVerdict::AskUnanalyzed:
            // Anything but a clear yes aborts the share, and that includes having no dialog view
            // to ask the question.
            if (!FViews.Dialog || FViews.Dialog->TaskMessageDlg(
                                      itWarning, Tr(u"Media File cannot be analyzed"),
                                      Tr(u"You may still be able to share this media file, but you may experience "
                                         u"performance issues. Do you want to share this file?"),
                                      {}, Tr(u"We were unable to analyze the Media File"), TvxTaskButtons{tbYes, tbNo},
                                      cDialogScreenCenter, nullptr, 2) != cModalYes)
                lAbort = true;
            break;
        case TMediaProfilingVerdict::TooComplex:
            if (FViews.Dialog)
                FViews.Dialog->TaskMessageDlg(itError, Tr(u"Cannot share Media File"),
                                              Tr(u"The Media File is too complex to share in real-time. The media may "
                                                 u"use a video codec that requires too much computing power."),
                                              {}, Tr(u"Media File cannot be shared in real-time"), TvxTaskButtons{tbOK},
                                              cDialogScreenCenter, nullptr, 2);
            // Set whether or not the message could be shown; a missing dialog must not let the
            // file through.
            lAbort = true;
            break;
        }
    });
}

void TShareLogic::ConferenceUserDelete(TObject*, const String& lUserDN) {
    Guarded(this, u"ConferenceUserDelete", [&] {
        if (!FRemoteFileAccesses) return;
        const String filesDN = FRemoteFileAccesses->GetFilesDN(lUserDN);
        // An empty DN means that no remote file access is open with the user who left, so there is
        // nothing to report or close.
        if (filesDN.empty()) return;
        const String text = Engine()->GetUserCN(lUserDN) + u" " + Tr(u"has left.") + u" " +
                            Tr(u"Your Remote File Access request was denied.");
        const int32_t answer = Dialog(itWarning, Tr(u"Remote File Access"), text, 1);
        // Pressing OK and dismissing the box both close the access. A result of 0, given when no
        // dialog view exists, leaves it open.
        if (answer == cModalOK || answer == cModalCancel) FRemoteFileAccesses->Close(filesDN);
    });
}

// ---------------------------------------------------------------- live-share options

bool TShareLogic::GetLiveShareOptions() {
    // True means "go ahead". The early return below leaves only the lambda, so missing settings or
    // a live share already running give true without a question.
    bool result = true;
    Guarded(this, u"GetLiveShareOptions", [&] {
        TXMLHXSettings* hx = GetHXSettings();
        TvxConference* e = Engine();
        // While another live share is running, the options are neither asked for nor changed,
        // because the setters below act on the engine as a whole and not on one share.
        if (!hx || e->GetShareLiveActiveCount() > 0) return;
        // The verification flag suppresses the question. If it is not set, the user must confirm
        // in the main view, and without that view the result is false. The settings below are
        // passed to the engine in either case.
        if (!hx->GetShareLiveOptionsVerification().GetValue())
            result = FViews.Main && FViews.Main->ShowShareLiveOptions(*hx);
        // An option the settings mark as read-only is shown as disabled in the engine, hence the
        // negations. For quality only this flag is passed here, not the value.
        e->SetShareLiveQualityEnabled(!hx->GetShareLiveQuality().GetReadOnly());
        // Not read from the settings: the option is forced on and then locked, unlike the
        // wallpaper and UI effects options below.
        e->SetShareLiveCaptureDisableAero(true);
        e->SetShareLiveDisableAeroEnabled(false);
        e->SetShareLiveCaptureDisableWallpaper(hx->GetShareDisableWallPaper().GetValue());
        e->SetShareLiveDisableWallpaperEnabled(!hx->GetShareDisableWallPaper().GetReadOnly());
        e->SetShareLiveCaptureDisableUIEffects(hx->GetShareDisableUIEffects().GetValue());
        e->SetShareLiveDisableUIEffectsEnabled(!hx->GetShareDisableUIEffects().GetReadOnly());
    });
    return result;
}

// ---------------------------------------------------------------- starting and stopping shares

void TShareLogic::ShareDesktop(int32_t lMonitorNum, bool lAllowRemote, String& lShareDN) {
    // Emptied first, so the caller can read an empty DN as "nothing was shared", whichever step
    // below stopped the work.
    lShareDN.clear();
    Guarded(this, u"ShareDesktop", [&] {
        if (!GetLiveShareOptions()) return;
        // The DN is made here and not taken from the engine, so the same value can be given to the
        // engine and then to ShowToEveryone. The other Share methods that make a DN work the same
        // way.
        const String dn = NewCompactGuidString();
        if (!Engine()->ShareDesktop(dn, NewShareCN(Tr(u"Desktop")), 0, lMonitorNum, lAllowRemote)) return;
        Notify(cMessageDesktopBeingShared, String(), false, cNoticeMs);
        FShares->ShowToEveryone(dn);
        // Handed out last, after the engine has accepted the share and the presenter has shown it.
        lShareDN = dn;
    });
}

void TShareLogic::ShareRegion() {
    Guarded(this, u"ShareRegion", [&] {
        if (!GetLiveShareOptions()) return;
        const String dn = NewCompactGuidString();
        Engine()->ShareRegion(dn, NewShareCN(Tr(u"Region")));
        FShares->ShowToEveryone(dn);
    });
}

void TShareLogic::ShareWebBrowser() {
    Guarded(this, u"ShareWebBrowser", [&] {
        if (!GetLiveShareOptions()) return;
        const String cn = NewShareCN(u"Web Browser");
        const String dn = NewCompactGuidString();
        // Posted without a time limit, because the length of the launch is not known;
        // HideNotification below ends it.
        Notify(cMessageCustom, Tr(u"Launching web browser..."), true, 0);
        bool shared = false;
        // The inner Guarded keeps a failed launch from skipping HideNotification. shared then
        // stays false, and the user gets the error text.
        Guarded(this, u"ShareWebBrowser", [&] { shared = Engine()->ShareWebBrowser(dn, cn); });
        HideNotification();
        if (shared)
            FShares->ShowToEveryone(dn);
        else
            Dialog(itError, Tr(u"Error sharing Web Browser"),
                   Tr(u"Unable to share Web Browser. Try to start your Web Browser manually and share it with the "
                      u"Share Application feature."),
                   1);
    });
}

void TShareLogic::ShareWhiteboard(int32_t lWidth, int32_t lHeight) {
    Guarded(this, u"ShareWhiteboard", [&] {
        // A whiteboard is not a capture of the screen, so it starts without the
        // GetLiveShareOptions step that the live shares go through.
        const String dn = NewCompactGuidString();
        Engine()->ShareWhiteboard(dn, NewShareCN(u"Whiteboard"), lWidth, lHeight);
        FShares->ShowToEveryone(dn);
    });
}

// The caller chooses the DN. lIndex counts in the engine's list of running applications or in its
// list of installed ones, depending on lIsRunning, so the two must be passed as a matching pair.
void TShareLogic::ShareApplication(const String& lShareDN, const String& lShareCN, int32_t lIndex, bool lIsRunning) {
    Guarded(this, u"ShareApplication", [&] {
        if (!GetLiveShareOptions()) return;
        if (lIsRunning) {
            Engine()->ShareRunningApplication(lShareDN, lShareCN, lIndex);
        } else {
            Notify(cMessageCustom, Format(Tr(u"Launching \"%s\"..."), {lShareCN}), true, 0);
            // Starting a program can fail or take long; the inner Guarded makes sure that the
            // launching message is removed afterwards.
            Guarded(this, u"ShareApplication",
                    [&] { Engine()->ShareInstalledApplication(lShareDN, lShareCN, lIndex); });
            HideNotification();
        }
        FShares->ShowToEveryone(lShareDN);
    });
}

// Looks among the running applications first and starts an installed one only if none matches.
// True means that a match was found and handed to ShareApplication; the user may still decline the
// options there.
bool TShareLogic::ShareApplicationByPath(const String& lPath) {
    return Guarded(this, u"ShareApplicationByPath", false, [&] {
        if (lPath.empty()) return false;
        TvxConference* e = Engine();
        // An empty caption becomes a single space, so the share does not go out with an empty CN.
        const auto orBlank = [](const String& s) { return s.empty() ? String(u" ") : s; };
        const int32_t running = e->GetRunningApplications();
        for (int32_t i = 0; i < running; ++i) {
            const String image = WindowProcessImagePath(e->GetRunningApplicationHandle(i));
            String second;
            // Lets a path under system32 match a program whose image lies under SysWOW64. For
            // "C:\windows\SysWOW64\a.exe", at is 1 and the 18 matched characters are replaced,
            // giving "C:\windows\system32\a.exe". A match at 0 has no drive letter before it and
            // is not used.
            const size_t at = image.find(u":\\windows\\SysWOW64");
            if (at != String::npos && at > 0)
                second = image.substr(0, at) + u":\\windows\\system32" + image.substr(at + 18);
            // An empty image means that the process could not be read. The tests for empty keep
            // it, or an unused second spelling, from matching an empty path.
            if ((!image.empty() && AnsiSameText(lPath, image)) || (!second.empty() && AnsiSameText(lPath, second))) {
                ShareApplication(NewCompactGuidString(), orBlank(e->GetRunningApplicationCaption(i)), i, true);
                return true;
            }
        }
        const int32_t installed = e->GetInstalledApplications();
        for (int32_t i = 0; i < installed; ++i)
            if (AnsiSameText(e->GetInstalledApplicationPath(i), lPath)) {
                ShareApplication(NewCompactGuidString(), orBlank(e->GetInstalledApplicationCaption(i)), i, false);
                return true;
            }
        return false;
    });
}

// Only the extension decides. Whatever is not a known media type goes the document way, where
// DocumentFileSupported refuses the types that are not accepted.
void TShareLogic::ShareFiles(const String& lFileName) {
    Guarded(this, u"ShareFiles", [&] {
        if (ExtensionInList(lFileName, cMediaTypes))
            ShareMediaFile(lFileName);
        else
            ShareDocumentFile(lFileName);
    });
}

void TShareLogic::RefuseDocument(const String& lText) {
    Dialog(itError, Tr(cUnableToShareDocument), lText, 1);
}

// The checks run in order of size, limit, type and readability. The first that fails shows its own
// message and ends the work, so the user sees one reason at a time.
bool TShareLogic::DocumentFileSupported(const String& lFileName) {
    return Guarded(this, u"DocumentFileSupported", false, [&] {
        // ShareFileSize gives 0 for a file that is missing or cannot be measured, so that case
        // gets the "empty document" message too.
        const int64_t size = ShareFileSize(lFileName);
        if (size == 0) {
            RefuseDocument(Tr(u"Unable to share an empty document."));
            return false;
        }
        // A file of exactly the limit still passes. The message counts a megabyte as 1000000
        // bytes.
        if (size > cMaxDocumentSize) {
            RefuseDocument(Format(Tr(u"Share Document/PowerPoint\u00AE size is limited to %d MB."),
                                  {int32_t(cMaxDocumentSize / 1000000)}));
            return false;
        }
        // Built from what the conference offers: with only presentations allowed, a .pdf is
        // refused and a .pptx passes. With neither allowed the list is empty, and each file is
        // refused.
        String accepted;
        if (Conference().IsFeatureShareDocumentAvailable()) accepted += cDocumentTypes;
        if (Conference().IsFeatureSharePPTAvailable()) accepted += cPresentationTypes;
        if (accepted.empty() || !ExtensionInList(lFileName, accepted)) {
            RefuseDocument(Tr(cUnableToShareType));
            return false;
        }
        // Catches files that have a size and an accepted type but cannot be opened, for example
        // for want of read permission.
        std::ifstream probe(UTF8Encode(lFileName), std::ios::binary);
        if (!probe) {
            // Copied at once, because the path and string calls below may overwrite errno before
            // it is turned into text.
            const int error = errno;
            RefuseDocument(u"[" + UTF8Decode(fs::absolute(UTF8Encode(lFileName)).string()) + u"] " +
                           SysErrorMessage(error));
            return false;
        }
        return true;
    });
}

void TShareLogic::ShareDocumentFile(const String& lFileName) {
    Guarded(this, u"ShareDocumentFile", [&] {
        if (!DocumentFileSupported(lFileName)) return;
        TvxConference* e = Engine();
        const TConferenceFeatures& f = e->GetData().GetFeatures();
        const bool presentation = IsPowerPointFile(lFileName);
        // The check above accepts an extension by the conference logic's features; this one asks
        // the engine's own flags for the kind of file at hand, and both must agree.
        if ((presentation && !f.FSharePowerPoint) || (!presentation && !f.FShareDocument)) {
            RefuseDocument(Tr(cUnableToShareType));
            return;
        }
        const String cn = ExtractFileName(lFileName) + u":" + e->GetCN();
        const String dn = NewCompactGuidString();
        // The order matters: the user is asked about the cloud only if a storage hook exists and
        // reports storage. Otherwise store is false and no question appears.
        const bool store = FHooks.HasContentStorage && FHooks.HasContentStorage() && ConfirmStoreFile();
        e->ShareDocument(dn, cn, lFileName, store);
        FShares->ShowToEveryone(dn);
    });
}

void TShareLogic::ShareMediaFile(const String& lFileName) {
    Guarded(this, u"ShareMediaFile", [&] {
        TvxConference* e = Engine();
        // Without the engine's media shares the file cannot go out either.
        if (!e->GetData().GetFeatures().FShareMedia || !FHooks.ShareMediaFile) {
            RefuseDocument(Tr(cUnableToShareType));
            return;
        }
        const String cn = ExtractFileName(lFileName) + u":" + e->GetCN();
        const String dn = NewCompactGuidString();
        // Stays up without a time limit until ConferenceShareMediaSetup or
        // ConferenceShareMediaShow hides it. No ShowToEveryone follows here, since media windows
        // are shown from the media events.
        Notify(cMessageMediaOpening, Tr(u"Opening media file..."), true, 0);
        FHooks.ShareMediaFile(dn, cn, lFileName);
    });
}

void TShareLogic::ShareFilesHandouts(const std::vector<String>& lFiles, const std::vector<String>& lDstFiles) {
    Guarded(this, u"ShareFilesHandouts", [&] {
        // Names are compared in upper case, so "Plan.PDF" counts as already shared if the list
        // holds "plan.pdf".
        std::set<String> present;
        for (const String& name : lDstFiles)
            present.insert(AnsiUpperCase(name));
        bool duplicate = false;
        const bool storage = FHooks.HasContentStorage && FHooks.HasContentStorage();
        for (const String& path : lFiles) {
            const int64_t size = ShareFileSize(path);
            // A refused file does not end the batch: empty and oversized files each get a message,
            // and the loop goes on with the next path.
            if (size == 0) {
                Dialog(itWarning, Tr(u"Empty file"),
                       Format(Tr(u"The file \"%s\" is empty and will not be shared."), {path}), 1);
                continue;
            }
            if (size > cMaxHandoutSize) {
                Dialog(itError,
                       Format(Tr(u"Share Handouts size is limited to %d MB."), {int32_t(cMaxHandoutSize / 1000000)}),
                       path, 1);
                continue;
            }
            if (present.count(AnsiUpperCase(ExtractFileName(path)))) {
                // Only noted here, so that ten duplicates give one warning after the loop and not
                // ten.
                duplicate = true;
                continue;
            }
            // Asked anew for each file that passed the checks, so one batch may mix stored and
            // unstored files.
            const bool store = storage && ConfirmStoreFile();
            Engine()->ShareFile(NewCompactGuidString(), path, store);
        }
        if (duplicate)
            Dialog(itWarning, Tr(u"Duplicate files"),
                   Tr(u"One or more files you selected are already shared with the same name. These files are "
                      u"ignored.\r\nYou can only share files whose names do not already appear in the Files list."),
                   1);
    });
}

namespace {
// lKind tells the view what the chosen file is for: 1 comes from ShareDocumentFromCloud, 2 from
// ShareFilesHandoutsFromCloud.
void ShowCloud(IViewFactory* lFactory, int32_t lKind) {
    if (!lFactory) return;
    IViewCloudStorage* view = nullptr;
    bool isNew = false;
    try {
        if (lFactory->GetCloudStorageView(view, isNew) && view) view->ShowCloudStorageView(lKind);
    } catch (...) {
        // The view is cleared on the failing path as well as on the normal one, and the exception
        // then travels on to the caller's Guarded.
        lFactory->ClearCloudStorageView();
        throw;
    }
    lFactory->ClearCloudStorageView();
}
} // namespace

void TShareLogic::ShareDocumentFromCloud() {
    Guarded(this, u"ShareDocumentFromCloud", [&] { ShowCloud(FViewFactory, 1); });
}

void TShareLogic::ShareFilesHandoutsFromCloud() {
    Guarded(this, u"ShareFilesHandoutsFromCloud", [&] { ShowCloud(FViewFactory, 2); });
}

// Does not check whether the user may stop this share; that is for IsStopShareEnable, which the
// caller has to ask first. StopActiveShare makes the test itself.
void TShareLogic::StopShare(const String& lShareDN, bool lIsStored, TCSAction lCSAction) {
    Guarded(this, u"StopShare",
            [&] { Engine()->CloseShare(lShareDN, lIsStored, lCSAction, TLiveShareStopReason::ByUser); });
}

void TShareLogic::StopMediaShare(const String& lShareDN) {
    Guarded(this, u"StopMediaShare", [&] {
        // Media shares are closed through a hook, not through the engine's CloseShare; without the
        // hook the request does nothing.
        if (FHooks.CloseMediaShare) FHooks.CloseMediaShare(lShareDN);
    });
}

void TShareLogic::DeleteFilesHandouts(const String& lFileDN) {
    Guarded(this, u"DeleteFilesHandouts", [&] { Engine()->StopFile(lFileDN); });
}

void TShareLogic::KeepCurrentActiveShareLive() {
    Guarded(this, u"KeepCurrentActiveShareLive", [&] { Engine()->KeepCurrentActiveShareLive(); });
}

// ---------------------------------------------------------------- predicates

bool TShareLogic::IsShareAvailable() {
    return Guarded(this, u"IsShareAvailable", false, [&] {
        // One available kind is enough. Handouts are not counted here, as they have a predicate of
        // their own.
        return IsShareDesktopAvailable() || IsShareApplicationAvailable() || IsShareRegionAvailable() ||
               IsShareWebBrowserAvailable() || IsShareWhiteboardAvailable() || IsShareFilesAvailable();
    });
}

// The Available predicates ask what the conference offers, while this kind asks whether the user's
// own role or privileges allow it now. A command usually needs both.
bool TShareLogic::IsShareEnable() {
    return Guarded(this, u"IsShareEnable", false, [&] { return Attendees().IsMyUserLevelHostOrPresenter(); });
}

bool TShareLogic::IsShareDesktopAvailable() {
    return Guarded(this, u"IsShareDesktopAvailable", false,
                   [&] { return Conference().IsFeatureShareDesktopAvailable(); });
}

bool TShareLogic::IsShareApplicationAvailable() {
    return Guarded(this, u"IsShareApplicationAvailable", false,
                   [&] { return Conference().IsFeatureShareApplicationAvailable(); });
}

bool TShareLogic::IsShareRegionAvailable() {
    return Guarded(this, u"IsShareRegionAvailable", false,
                   [&] { return Conference().IsFeatureShareRegionAvailable(); });
}

bool TShareLogic::IsShareWebBrowserAvailable() {
    return Guarded(this, u"IsShareWebBrowserAvailable", false,
                   [&] { return Conference().IsFeatureShareBrowserAvailable(); });
}

bool TShareLogic::IsShareWhiteboardAvailable() {
    return Guarded(this, u"IsShareWhiteboardAvailable", false,
                   [&] { return Conference().IsFeatureShareWhiteboardAvailable(); });
}

bool TShareLogic::IsShareFilesAvailable() {
    return Guarded(this, u"IsShareFilesAvailable", false, [&] {
        TConferenceLogic& c = Conference();
        return c.IsFeatureShareDocumentAvailable() || c.IsFeatureShareMediaAvailable() ||
               c.IsFeatureSharePPTAvailable();
    });
}

bool TShareLogic::IsShareFilesHandoutsAvailable() {
    return Guarded(this, u"IsShareFilesHandoutsAvailable", false,
                   [&] { return Conference().IsFeatureShareFilesHandoutsAvailable(); });
}

bool TShareLogic::IsShareFilesHandoutsAddEnable() {
    return Guarded(this, u"IsShareFilesHandoutsAddEnable", false,
                   [&] { return Attendees().IsMyUserLevelHostOrPresenter(); });
}

bool TShareLogic::IsSharePrintAvailable() {
    return Guarded(this, u"IsSharePrintAvailable", false, [&] { return Conference().IsFeaturePrintShareAvailable(); });
}

bool TShareLogic::IsSharePrintEnable() {
    return Guarded(this, u"IsSharePrintEnable", false, [&] { return Attendees().GetMyPrivileges().Contains(prPrint); });
}

bool TShareLogic::IsShareSaveAvailable() {
    return Guarded(this, u"IsShareSaveAvailable", false, [&] { return Conference().IsFeatureSaveShareAvailable(); });
}

bool TShareLogic::IsShareSaveEnable() {
    return Guarded(this, u"IsShareSaveEnable", false, [&] { return Attendees().GetMyPrivileges().Contains(prSave); });
}

bool TShareLogic::IsRemoteControlAvailable() {
    return Guarded(this, u"IsRemoteControlAvailable", false,
                   [&] { return Conference().IsFeatureRemoteControlAvailable(); });
}

// The privilege looked up is one's own, not that of lUserDN; the other side only has to be a PC
// user and someone other than oneself.
bool TShareLogic::IsRemoteControlEnable(const String& lUserDN) {
    return Guarded(this, u"IsRemoteControlEnable", false, [&] {
        TAttendeeLogic& a = Attendees();
        return !a.IsSelf(lUserDN) && a.GetUserPrivileges(a.GetMyDN()).Contains(prRemotePC) && a.IsPCUser(lUserDN);
    });
}

// Control works with a single partner, so an empty selection or one of two or more users gives
// false.
bool TShareLogic::IsRemoteControlEnable(const std::vector<String>& lUserDNs) {
    return lUserDNs.size() == 1 && IsRemoteControlEnable(lUserDNs[0]);
}

bool TShareLogic::IsRemoteFileAccessAvailable() {
    return Guarded(this, u"IsRemoteFileAccessAvailable", false,
                   [&] { return Conference().IsFeatureRemoteFileAccessAvailable(); });
}

// Follows the same pattern as remote control, but with the file transfer privilege.
bool TShareLogic::IsRemoteFileAccessEnable(const String& lUserDN) {
    return Guarded(this, u"IsRemoteFileAccessEnable", false, [&] {
        TAttendeeLogic& a = Attendees();
        return !a.IsSelf(lUserDN) && a.IsPCUser(lUserDN) && a.GetUserPrivileges(a.GetMyDN()).Contains(prFileTransfer);
    });
}

bool TShareLogic::IsRemoteFileAccessEnable(const std::vector<String>& lUserDNs) {
    return lUserDNs.size() == 1 && IsRemoteFileAccessEnable(lUserDNs[0]);
}

bool TShareLogic::IsOwner(const String& lShareDN) {
    // A window's late call after the meeting ended: nobody owns a share any more.
    if (AttendeeLogicEnded()) return false;
    return Guarded(this, u"IsOwner", false, [&] { return GetOwner(lShareDN) == Attendees().GetMyDN(); });
}

bool TShareLogic::IsMediaOwner(const String& lShareDN) {
    return Guarded(this, u"IsMediaOwner", false, [&] {
        const String owner = GetMediaOwner(lShareDN);
        // GetMediaOwner answers with an empty string if its hook is missing; the test keeps that
        // from matching an own DN that is empty too.
        return !owner.empty() && owner == Attendees().GetMyDN();
    });
}

bool TShareLogic::IsLiveShare(const String& lShareDN) {
    return Guarded(this, u"IsLiveShare", false, [&] { return IsLiveType(Engine()->GetShareType(lShareDN)); });
}

bool TShareLogic::IsLiveShareOwner(const String& lShareDN) {
    return IsOwner(lShareDN) && IsLiveShare(lShareDN);
}

// A host may stop anyone's share, other users only their own.
bool TShareLogic::IsStopShareEnable(const String& lShareDN) {
    return Guarded(this, u"IsStopShareEnable", false,
                   [&] { return Attendees().IsMyUserLevelHost() || IsOwner(lShareDN); });
}

bool TShareLogic::IsStopMediaShareEnable(const String& lShareDN) {
    return Guarded(this, u"IsStopMediaShareEnable", false,
                   [&] { return Attendees().IsMyUserLevelHost() || IsMediaOwner(lShareDN); });
}

bool TShareLogic::IsControlEnable(const String& lShareDN) {
    return Guarded(this, u"IsControlEnable", false, [&] { return Engine()->GetShareControl(lShareDN); });
}

bool TShareLogic::IsOnRemoteControl(const String& lShareDN) {
    return IsControlEnable(lShareDN);
}

bool TShareLogic::IsUsingAnnotationPointer(const String& lShareDN, const String& lUserDN) {
    return Guarded(this, u"IsUsingAnnotationPointer", false, [&] {
        const int32_t id = Attendees().GetID(lUserDN);
        // Ids start above 0; anything else means that the user was not found, and the annotator is
        // not asked.
        if (id <= 0) return false;
        // The cast gives null both when the share has no annotator and when the object is of
        // another class, so one test covers the two cases.
        auto* annotator = dynamic_cast<TvxAnnotator*>(Engine()->GetShareAnnotator(lShareDN));
        return annotator && annotator->IsUserAnnotationPointerVisible(id);
    });
}

// Judges the cursor by the alpha bytes along a set of lines, not by every pixel. A missing bitmap,
// one without area and one that cannot be mapped all count as empty.
bool TShareLogic::IsLiveShareCursorEmpty(TvxBitmap* lCursorBitmap) {
    return GuardedRoutine(u"IsLiveShareCursorEmpty", false, [&] {
        if (!lCursorBitmap || lCursorBitmap->Width() <= 0 || lCursorBitmap->Height() <= 0) return true;
        TBitmapData d;
        if (!lCursorBitmap->Map(TMapAccess::Read, d)) return true;
        const int w = d.Width, h = d.Height;
        uint64_t sum = 0;
        // Pixels take four bytes with alpha as the last. With a Pitch of 128, the pixel at x 2, y
        // 1 has its alpha at 128 + 8 + 3 = 139. The ptrdiff_t casts keep the offset signed and
        // wide.
        const auto alpha = [&](int x, int y) { sum += d.Data[ptrdiff_t(y) * d.Pitch + ptrdiff_t(x) * 4 + 3]; };
        // Stopping at the shorter side keeps i valid as a column and as a row. The four calls walk
        // diagonally inward from the corners; in a square bitmap they meet the same pixels twice,
        // which does not matter for a test against zero.
        for (int i = 0; i < std::min(w, h); ++i) {
            alpha(i, i);
            alpha(i, h - i - 1);
            alpha(w - i - 1, i);
            alpha(w - i - 1, h - i - 1);
            // Adds the columns at one, two and three quarters of the width, for a width of 32 the
            // columns 8, 16 and 24. Below 4 pixels the quarters would fall on column 0 or on each
            // other.
            if (w > 3) {
                alpha(w / 4, i);
                alpha(2 * w / 4, i);
                alpha(3 * w / 4, i);
            }
            if (h > 3) {
                alpha(i, h / 4);
                alpha(i, 2 * h / 4);
                alpha(i, 3 * h / 4);
            }
        }
        // The mapping has to be given back before returning; the sum is complete by now and needs
        // no pixel data.
        lCursorBitmap->Unmap(d);
        return sum == 0;
    });
}

bool TShareLogic::GetAllowMediaVolumeControl() {
    return Guarded(this, u"GetAllowMediaVolumeControl", false,
                   [&] { return Engine()->GetData().GetAllowMediaVolumeControl(); });
}

bool TShareLogic::GetShareLiveSharingAudio() {
    return Guarded(this, u"GetShareLiveSharingAudio", false, [&] { return Engine()->GetShareLiveSharingAudio(); });
}

// ---------------------------------------------------------------- passed on

String TShareLogic::GetCN(const String& lShareDN) {
    return Guarded(this, u"GetCN", String(), [&] { return Engine()->GetShareCN(lShareDN); });
}

String TShareLogic::GetOwner(const String& lShareDN) {
    return Guarded(this, u"GetOwner", String(), [&] { return Engine()->GetShareOwner(lShareDN); });
}

String TShareLogic::GetMediaOwner(const String& lShareDN) {
    return Guarded(this, u"GetMediaOwner", String(),
                   [&] { return FHooks.GetShareMediaOwner ? FHooks.GetShareMediaOwner(lShareDN) : String(); });
}

// shDocument is the fallback value, so it does not by itself prove that the share exists.
TShareType TShareLogic::GetType(const String& lShareDN) {
    return Guarded(this, u"GetType", shDocument, [&] { return Engine()->GetShareType(lShareDN); });
}

int32_t TShareLogic::GetSharePages(const String& lShareDN) {
    return Guarded(this, u"GetSharePages", 0, [&] { return Engine()->GetSharePages(lShareDN); });
}

bool TShareLogic::GetDimensions(const String& lShareDN, int32_t& lWidth, int32_t& lHeight) {
    // Zeroed first, so a failed call leaves no stale numbers with the caller. One positive side is
    // enough for a true result.
    lWidth = lHeight = 0;
    return Guarded(this, u"GetDimensions", false, [&] {
        Engine()->GetShareDimensions(lShareDN, lWidth, lHeight);
        return lWidth > 0 || lHeight > 0;
    });
}

int32_t TShareLogic::GetShareDesktopMonitor(const String& lShareDN) {
    return Guarded(this, u"GetShareDesktopMonitor", -1, [&] {
        TvxConference* e = Engine();
        // -1 stands for "not a desktop share", which keeps it apart from a monitor number of 0.
        return e->GetShareType(lShareDN) == shDesktop ? e->GetShareLiveMonitorNum(lShareDN) : -1;
    });
}

void TShareLogic::InvalidateAnnotationMode() {
    Guarded(this, u"InvalidateAnnotationMode", [&] {
        // The engine is tested here and in ValidateAnnotationMode, so both calls simply do nothing
        // when no conference is present.
        if (TvxConference* e = Engine()) e->InvalidateAnnotationMode();
    });
}

void TShareLogic::ValidateAnnotationMode() {
    Guarded(this, u"ValidateAnnotationMode", [&] {
        if (TvxConference* e = Engine()) e->ValidateAnnotationMode();
    });
}

void TShareLogic::AllowControl(const String& lShareDN, const String& lUserDN) {
    Guarded(this, u"AllowControl", [&] { Engine()->SetShareAllowControl(lShareDN, lUserDN); });
}

void TShareLogic::StopControl() {
    Guarded(this, u"StopControl", [&] {
        TvxConference* e = Engine();
        const String self = Attendees().GetMyDN();
        if (e->InShareControlOfUser(self)) e->StopControlOfUser(self);
    });
}

void TShareLogic::StopActiveShare() {
    Guarded(this, u"StopActiveShare", [&] {
        const bool host = Attendees().IsMyUserLevelHost();
        // An active media share takes precedence over any other.
        if (const String media = FMediaShares ? FMediaShares->GetActiveShareDN() : String(); !media.empty()) {
            if ((host || IsMediaOwner(media)) && FHooks.CloseMediaShare) FHooks.CloseMediaShare(media);
            // Returns even if the media share could not be closed, for want of rights or of the
            // hook, so the command does not close a different share instead.
            return;
        }
        const String share = FShares ? FShares->GetActiveShareDN() : String();
        if (!share.empty() && (host || IsOwner(share)))
            Engine()->CloseShare(share, false, csaNone, TLiveShareStopReason::ByUser);
    });
}

void TShareLogic::SaveFile(const String& lShareDN, const String& lShareFile) {
    Guarded(this, u"SaveFile", [&] { Engine()->GetFile(lShareDN, lShareFile); });
}

void TShareLogic::SaveDocument(const String& lShareDN, const String& lFileName) {
    Guarded(this, u"SaveDocument", [&] { Engine()->ShareSaveDocument(lShareDN, lFileName); });
}

void TShareLogic::SaveBitmap(const String& lShareDN, const String& lFileName, TShareSaveType lFileType,
                             TvxBitmap* lBitmap) {
    // The last argument tells the engine whether a bitmap was supplied: it is true when lBitmap is
    // null.
    Guarded(this, u"SaveBitmap",
            [&] { Engine()->ShareSaveBitmap(lShareDN, lFileName, lFileType, lBitmap, lBitmap == nullptr); });
}

void TShareLogic::SnapshotBitmap(const String& lShareDN) {
    Guarded(this, u"SnapshotBitmap", [&] { Engine()->ShareSnapshotBitmap(lShareDN); });
}

void TShareLogic::SetRoomSystemShareEnable(const String& lUserDN, bool lValue) {
    Guarded(this, u"SetRoomSystemShareEnable", [&] { Engine()->SetRoomSystemShareEnable(lUserDN, lValue); });
}

void TShareLogic::SetMediaVolumeToOthers(const String& lShareDN, int32_t lValue) {
    Guarded(this, u"SetMediaVolumeToOthers", [&] {
        if (FHooks.SetMediaVolumeToOthers) FHooks.SetMediaVolumeToOthers(lShareDN, lValue);
    });
}

void TShareLogic::DeleteRemoteFiles(const String& lFilesDN) {
    Guarded(this, u"DeleteRemoteFiles", [&] { FRemoteFileAccesses->Delete(lFilesDN); });
}

void TShareLogic::RequestGetFilesList(const String& lFilesDN, const String& lUserDN, const String& lFolder) {
    Guarded(this, u"RequestGetFilesList", [&] { Engine()->GetFilesRequestList(lFilesDN, lUserDN, lFolder); });
}

namespace {
// Wraps the names in the list class the engine expects. In the two calls below the list is a
// temporary that is destroyed once the engine call has returned.
std::unique_ptr<TStringList> NameList(const std::vector<String>& lNames) {
    auto list = std::make_unique<TStringList>();
    for (const String& name : lNames)
        list->Add(name);
    return list;
}
} // namespace

// The engine takes these arguments in another order than this method: the user before the source
// folder and the names last. Most of them are plain strings, so the compiler would not notice a
// swap. SetRemoteFiles and RequestConfirmCopyable also reorder theirs.
void TShareLogic::GetRemoteFiles(const String& lFilesDN, const String& lTargetFolder, const std::vector<String>& lNames,
                                 const String& lSourceFolder, const String& lUserDN) {
    Guarded(this, u"GetRemoteFiles",
            [&] { Engine()->GetFiles(lFilesDN, lTargetFolder, lUserDN, lSourceFolder, *NameList(lNames)); });
}

void TShareLogic::SetRemoteFiles(const String& lFilesDN, const String& lSourceFolder, const String& lTargetFolder,
                                 const String& lUserDN, const std::vector<String>& lNames) {
    Guarded(this, u"SetRemoteFiles",
            [&] { Engine()->SetFiles(lFilesDN, lSourceFolder, *NameList(lNames), lUserDN, lTargetFolder); });
}

void TShareLogic::RequestConfirmCopyable(const String& lFilesDN, const String& lUserDN, const String& lTargetFolder,
                                         const String& lSize) {
    Guarded(this, u"RequestConfirmCopyable",
            [&] { Engine()->RequestConfirmCopyable(lFilesDN, lUserDN, lSize, lTargetFolder); });
}

// The presenters exist from Initialize on: a share logic a late caller made afresh answers nothing.
void TShareLogic::ActivateShare(const String& lShareDN) {
    Guarded(this, u"ActivateShare", [&] {
        if (FShares) FShares->ActivateShare(lShareDN);
    });
}

void TShareLogic::ActivateMediaShare(const String& lShareDN) {
    Guarded(this, u"ActivateMediaShare", [&] {
        if (FMediaShares) FMediaShares->ActivateShare(lShareDN);
    });
}

void TShareLogic::HandleMouseMove(const String& lShareDN, int32_t lX, int32_t lY) {
    Guarded(this, u"HandleMouseMove", [&] {
        if (FShares) FShares->HandleMouseMove(lShareDN, lX, lY);
    });
}

void TShareLogic::HandleMouseDown(const String& lShareDN, int32_t lX, int32_t lY, TMouseButton lButton,
                                  TShiftState lShift) {
    Guarded(this, u"HandleMouseDown", [&] {
        if (FShares) FShares->HandleMouseDown(lShareDN, lX, lY, lButton, lShift);
    });
}

void TShareLogic::HandleMouseUp(const String& lShareDN, int32_t lX, int32_t lY, TMouseButton lButton,
                                TShiftState lShift) {
    Guarded(this, u"HandleMouseUp", [&] {
        if (FShares) FShares->HandleMouseUp(lShareDN, lX, lY, lButton, lShift);
    });
}

std::vector<String> TShareLogic::GetDNs() {
    return Guarded(this, u"GetDNs", std::vector<String>(),
                   [&] { return FShares ? FShares->GetDNs() : std::vector<String>(); });
}

String TShareLogic::GetTranslatedShareCN(const String& lShareDN) {
    return Guarded(this, u"GetTranslatedShareCN", String(),
                   [&] { return FShares ? FShares->GetTranslatedShareCN(lShareDN) : String(); });
}

// Compares whole paths, with case: for the folder "/tmp/x", the name "/tmp/x/a.pdf" matches and
// "a.pdf" alone does not. A folder that cannot be opened yields no entries and so false.
bool TShareLogic::ExistSameFileName(const String& lPath, const String& lFileName) {
    return GuardedRoutine(u"ExistSameFileName", false, [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(UTF8Encode(lPath), ec))
            if (UTF8Decode(entry.path().string()) == lFileName) return true;
        return false;
    });
}

String TShareLogic::GetDefaultFilename(const String& lShareDN) {
    return Guarded(this, u"GetDefaultFilename", String(), [&] {
        String name = ExtractFileName(Engine()->GetShareFilename(lShareDN));
        // Shares that did not come from a file have no file name and take their CN, in its
        // translated form if the presenter exists.
        if (name.empty()) name = FShares ? FShares->GetTranslatedShareCN(lShareDN) : GetCN(lShareDN);
        // Also what Windows refuses in a file name, so the file can travel to a Windows peer.
        for (char16_t& c : name)
            if (c == u':' || c < 32 || String(u"<>\"/\\|?*").find(c) != String::npos) c = u'_';
        // The extension is exchanged after the cleaning: "Plan.docx" gives "Plan.pdf", and
        // "Region:Ann" first becomes "Region_Ann" and then "Region_Ann.pdf".
        return ChangeFileExt(ExtractFileName(name), u".pdf");
    });
}

// True only after an explicit yes. With no settings, a mode that does not apply or no dialog view,
// the file is not stored.
bool TShareLogic::ConfirmStoreFile() {
    return Guarded(this, u"ConfirmStoreFile", false, [&] {
        TXMLHXSettings* hx = GetHXSettings();
        if (!hx) return false;
        const bool owner = Attendees().IsConferenceOwner(Attendees().GetMyDN());
        const int32_t mode = hx->GetShareStoreMode().GetValue();
        // Mode 2 lets any user be asked, mode 1 only the conference owner, and other modes nobody.
        // A guest in mode 1 therefore gets false without seeing a dialog.
        if (mode != 2 && !(mode == 1 && owner)) return false;
        const String product = ProductName();
        const String text =
            owner ? Format(Tr(u"Selecting YES copies the file to your %s cloud."), {product})
                  : Format(Tr(u"Selecting YES copies the file to the meeting room owner's %s cloud."), {product});
        return Dialog(itInformation, Format(Tr(u"Save to %s cloud?"), {product}), text, 2) == cModalYes;
    });
}

// Decides what becomes of a share's cloud copy when it ends. A stored file is deleted only if the
// share's owner says yes in mode 1 or 2, and otherwise mostly loses its association. A file not
// yet stored keeps the action it came with, apart from the cases at the end.
TCSAction TShareLogic::ConfirmCSAction(bool lIsStored, TCSAction lCSAction, bool lIsShareOwner) {
    return Guarded(this, u"ConfirmCSAction", csaNone, [&] {
        TXMLHXSettings* hx = GetHXSettings();
        // Missing settings count as mode 0, so a stored file is then merely unassociated and an
        // unstored one gets no action.
        const int32_t mode = hx ? hx->GetShareStoreMode().GetValue() : 0;
        if (lIsStored) {
            if (mode == 0) return csaWillUnassociate;
            if (mode != 1 && mode != 2) return csaNone;
            if (!lIsShareOwner) return csaWillUnassociate;
            const String product = ProductName();
            return Dialog(itInformation, Format(Tr(u"Do you want to remove this file from %s cloud?"), {product}),
                          Format(Tr(u"Selecting YES will remove the file from %s cloud."), {product}), 2) == cModalYes
                       ? csaWillDelete
                       : csaWillUnassociate;
        }
        if (lCSAction == csaNone || mode == 0) return csaNone;
        // A request to store and associate is cut down to storing alone; other actions pass
        // through unchanged.
        return lCSAction == csaWillStoreAndAssociate ? csaWillStore : lCSAction;
    });
}

// ---------------------------------------------------------------- the singleton

TShareLogic* ShareLogic() {
    // Built without arguments, so it draws on the global conference and logic objects, and it has
    // no presenters until Initialize is called. Callers must not delete it, as MainFormClosing
    // does that.
    if (!gShareLogic) gShareLogic = new TShareLogic();
    return gShareLogic;
}

// Lets a caller look without creating: asking ShareLogic() instead would build a new object after
// the old one has gone.
bool HasShareLogic() {
    return gShareLogic != nullptr;
}
