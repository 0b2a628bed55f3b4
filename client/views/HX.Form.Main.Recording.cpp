// The main window's recording: the footer's record buttons and menu item open the recording dialog, whose
// events drive the footer's indicator; the server's cloud recording state, another participant's recording
// and the local recorder's storage notices pass through here. And the printing of a share's picture.
#include <algorithm>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.Recording.h"
#include "client/views/HX.Frame.ImageList.h"
#include "common/desktop/vxBitmap.Desktop.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Dialogs.h"
#include "platform/fmx/FMX.Printer.h"

namespace {

constexpr TAlphaColor cRecordingTextColor = 0xFFFF2121;
constexpr int cRecordingBalloonMs = 5000;

} // namespace

void TFormMain::ConnectRecordingHandlers() {
    Guarded(this, u"ConnectRecordingHandlers", [&] {
        for (TControl* c : {static_cast<TControl*>(ButtonRecord), static_cast<TControl*>(ButtonRecording)})
            c->OnClick = MakeMethod(this, &TFormMain::RecordClick);
        MenuItemRecord->OnClick = MakeMethod(this, &TFormMain::RecordClick);
        ButtonRecording->SetFontColor(cRecordingTextColor);
    });
}

void TFormMain::RecordClick(TObject*) {
    CreateRecordingForm(true);
}

// Makes the dialog on first use and reuses it until CloseRecording deletes it. An existing dialog
// is first put back to its normal window state, so a minimized one returns. lShow goes on to
// Execute in both cases.
void TFormMain::CreateRecordingForm(bool lShow) {
    Guarded(this, u"CreateRecordingForm", [&] {
        if (FFormRecord) {
            FFormRecord->SetWindowState(TWindowState::wsNormal);
        } else {
            // Made without an owner, so the window does not free it by ownership; CloseRecording
            // does.
            FFormRecord = new TFormRecord(nullptr);
            FFormRecord->OnRecordingStarted = MakeMethod(this, &TFormMain::RecordingStarted);
            FFormRecord->OnRecordingStopped = MakeMethod(this, &TFormMain::RecordingStopped);
            FFormRecord->OnRecordingPaused = [this](TObject* s, const String& t, bool o) { RecordingPaused(s, t, o); };
            FFormRecord->OnRecordTimerUpdated = [this](TObject* s, const String& t, bool o) {
                RecordTimerUpdated(s, t, o);
            };
        }
        FFormRecord->Execute(lShow);
    });
}

// The engine's recorder is finished before the dialog goes (the engine's own closing would do it too).
void TFormMain::CloseRecording() {
    Guarded(this, u"CloseRecording", [&] {
        if (!FFormRecord) return;
        TFormRecord* form = FFormRecord;
        // FFormRecord is emptied and the four handlers are cleared before the engine is touched.
        // Whatever the closing recorder sets off then finds no dialog through the field, and the
        // dialog cannot call back into the footer. The local pointer keeps it reachable for the
        // delete at the end.
        FFormRecord = nullptr;
        form->OnRecordingStarted = nullptr;
        form->OnRecordingStopped = nullptr;
        form->OnRecordingPaused = nullptr;
        form->OnRecordTimerUpdated = nullptr;
        if (FDataModule) {
            FDataModule->GetConference().SetRecording(false);
            FDataModule->GetConference().CloseRecorder();
        }
        delete form;
    });
}

// Swaps the record button for the one with the running time. If recording is not available, or
// this participant may not record, the footer stays as it is.
void TFormMain::RecordingStarted(TObject*) {
    Guarded(this, u"RecordingStarted", [&] {
        if (!HasConferenceLogic() || !ConferenceLogic()->IsFeatureRecordingAvailable()) return;
        if (!AttendeeLogic()->IsRecordEnabled(AttendeeLogic()->GetMyDN())) return;
        ButtonRecording->SetText(Tr(u"Recording ") + u"00:00:00");
        ButtonRecord->SetVisible(false);
        ButtonRecording->SetVisible(true);
    });
}

void TFormMain::RecordingStopped(TObject*) {
    Guarded(this, u"RecordingStopped", [&] {
        // The record button comes back under the same two conditions RecordingStarted checks, so
        // losing the right to record meanwhile leaves both buttons hidden. HasConferenceLogic
        // stands first because the calls after it need that logic.
        ButtonRecord->SetVisible(HasConferenceLogic() && ConferenceLogic()->IsFeatureRecordingAvailable() &&
                                 AttendeeLogic()->IsRecordEnabled(AttendeeLogic()->GetMyDN()));
        ButtonRecording->SetVisible(false);
    });
}

void TFormMain::RecordingPaused(TObject*, const String& lTime, bool) {
    Guarded(this, u"RecordingPaused", [&] { ButtonRecording->SetText(Tr(u"Pausing ") + lTime); });
}

void TFormMain::RecordTimerUpdated(TObject*, const String& lTime, bool) {
    Guarded(this, u"RecordTimerUpdated", [&] {
        ButtonRecording->SetText(Tr(u"Recording ") + lTime);
        ButtonRecording->SetFontColor(cRecordingTextColor);
        ButtonRecording->Repaint();
    });
}

void TFormMain::SetRecordingCloudState(TRecordingState lState, int32_t lSeconds) {
    Guarded(this, u"SetRecordingCloudState", [&] {
        if (FFormRecord) FFormRecord->SetRecordingCloudState(lState, lSeconds);
        // The footer follows a pause under automatic recording and no other state. With 75 seconds
        // the converted time stands after the word for pausing; with 0 or fewer the word stands
        // alone.
        if (lState != TRecordingState::Paused || !AttendeeLogic()->IsAutomaticRecordEnabled()) return;
        RecordingPaused(this, lSeconds > 0 ? TFormRecord::ConvertRecordedTimeToString(lSeconds) : String(), false);
        // The state alone does not pick the button: a pause without a dialog, or with one that is
        // not recording, shows the record button and hides the one with the time.
        const bool running = FFormRecord && FFormRecord->IsRecording();
        ButtonRecord->SetVisible(!running);
        ButtonRecording->SetVisible(running);
    });
}

void TFormMain::StopRecordingCloud() {
    Guarded(this, u"StopRecordingCloud", [&] {
        if (FFormRecord) FFormRecord->StopRecordingCloud();
        // The logic is told even when no dialog exists.
        ConferenceLogic()->NotifyStopRecording();
    });
}

// The footer's mark stays while the other participant records; the balloon comes only to an active window.
void TFormMain::ShowRecordingByOthers(const String& lUserDN) {
    Guarded(this, u"ShowRecordingByOthers", [&] {
        LayoutRecordOthers->SetVisible(true);
        FlowLayoutRecord->Realign();
        if (!GetActive()) return;
        const String text = AttendeeLogic()->IsAutomaticRecordUser(lUserDN)
                                ? Tr(u"Auto recoding meeting")
                                : Format(Tr(u"%s is recording this meeting."), {AttendeeLogic()->GetCN(lUserDN)});
        auto* balloon = new TFormBalloonStandard(this, TCalloutPosition::Bottom);
        balloon->SetAutoHideMilliSecond(cRecordingBalloonMs);
        balloon->SetGetFocus(false);
        balloon->Show(ImageRecordOthers, GetFrameImageList()->GetBitmap(u"ImageNotificationRecord"), Tr(u"Recording"),
                      text, true);
    });
}

void TFormMain::HideRecordingByOthers() {
    Guarded(this, u"HideRecordingByOthers", [&] {
        LayoutRecordOthers->SetVisible(false);
        FlowLayoutRecord->Realign();
    });
}

// Hands ShowLocalRecordingError to the notification center instead of calling it, as that handler
// stops the recorder and opens a message.
void TFormMain::NotifyLocalRecordingError() {
    TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormMain::ShowLocalRecordingError), TValue());
}

void TFormMain::NotifyLocalRecordingWarning() {
    TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormMain::ShowLocalRecordingWarning), TValue());
}

void TFormMain::ShowLocalRecordingError(const TValue&) {
    Guarded(this, u"NotifyLocalRecordingError", [&] {
        // The recording stops before the message appears, so it does not run on while the message
        // waits for OK.
        if (FFormRecord) FFormRecord->StopRecording();
        TaskMessageDlg(itError, Tr(u"Error"),
                       Tr(u"The recording has stopped. You have exceeded your available storage space."), {},
                       TvxTaskButtons{tbOK}, int(TFormPosition::MainFormCenter), nullptr, 0);
    });
}

void TFormMain::ShowLocalRecordingWarning(const TValue&) {
    Guarded(this, u"NotifyLocalRecordingWarning", [&] {
        TaskMessageDlg(itWarning, Tr(u"Warning"),
                       Tr(u"Your local storage capacity is low. Recording may stop if you do not have more than 100 "
                          u"MB available."),
                       {}, TvxTaskButtons{tbOK}, int(TFormPosition::MainFormCenter), nullptr, 0);
    });
}

// ---------------------------------------------------------------- printing a share's picture

namespace {

// Compares addresses without looking into lForm, so it can be asked about a form that has been
// freed meanwhile.
bool FormExists(TCommonCustomForm* lForm) {
    if (!Screen) return false;
    for (int i = 0; i < Screen->GetFormCount(); ++i)
        if (Screen->GetForm(i) == lForm) return true;
    return false;
}

} // namespace

// One page, the picture at the top left scaled to fit the page without changing its shape.
void TFormMain::PrintBitmap(const String& lTitle, TvxBitmap* lBitmap) {
    Guarded(this, u"PrintBitmap", [&] {
        // A picture without width or height has nothing to print, and a zero would end up as a
        // divisor in the scale below.
        if (!lBitmap || lBitmap->Width() <= 0 || lBitmap->Height() <= 0) return;
        TBitmap picture;
        if (!CopyToToolkitBitmap(*lBitmap, picture)) return;
        TPrintDialog dialog(nullptr);
        dialog.MinPage = dialog.MaxPage = dialog.FromPage = dialog.ToPage = 1;
        dialog.Options = TPrintDialogOptions();
        TCommonCustomForm* active = Screen ? Screen->GetActiveForm() : nullptr;
        // Kept in a variable so that annotation is resumed just when it was suspended here, both
        // on the normal way and when the dialog throws.
        const bool annotation = HasShareLogic();
        if (annotation) ShareLogic()->InvalidateAnnotationMode();
        bool confirmed = false;
        try {
            confirmed = dialog.Execute();
        } catch (...) {
            if (annotation) ResumeAnnotationLater();
            throw;
        }
        if (annotation) ResumeAnnotationLater();
        // A cancelled dialog prints nothing. The same goes when the form that was active before
        // the dialog went away while it was open.
        if (!confirmed || !Screen || (active && !FormExists(active))) return;

        const int w = lBitmap->Width(), h = lBitmap->Height();
        TPrinter& printer = Printer();
        // A 1600 by 900 share asks for landscape; a square one counts as portrait.
        const TPrinterOrientation shareOrientation =
            w > h ? TPrinterOrientation::poLandscape : TPrinterOrientation::poPortrait;
        // Answering No keeps the printer's orientation, and the picture is then scaled to the page
        // as it is.
        if (printer.GetOrientation() != shareOrientation &&
            TaskMessageDlg(itConfirmation, Tr(u"Paper orientation"),
                           Tr(u"The printer paper orientation does not match the orientation of the share.\r\nDo you "
                              u"want to adjust the printer to match the orientation of the share?"),
                           {}, TvxTaskButtons{tbYes, tbNo}, int(TFormPosition::MainFormCenter), nullptr, 0) == mrYes)
            printer.SetOrientation(shareOrientation);
        printer.Title = lTitle;
        if (!printer.BeginDoc()) return;
        try {
            // Read after the orientation is settled, since turning the page swaps its width and
            // height.
            const float pw = float(printer.GetPageWidth()), ph = float(printer.GetPageHeight());
            // The smaller ratio makes both sides fit. For 1600 by 900 on a page of 3000 by 2000
            // the ratios are 1.875 and 2.22; 1.875 gives 3000 by 1687.5, while 2.22 would run over
            // the right edge.
            const float s = std::min(pw / float(w), ph / float(h));
            printer.GetCanvas()->DrawBitmap(picture, TRectF(0, 0, float(w), float(h)),
                                            TRectF(0, 0, float(w) * s, float(h) * s), 1, false);
        } catch (...) {
            // The job begun above is ended on failure too, or the printer would stay in the middle
            // of a document.
            printer.EndDoc();
            throw;
        }
        printer.EndDoc();
    });
}

// The notification captures nothing of the window and asks for the share logic again when it runs,
// because either may be gone by then.
void TFormMain::ResumeAnnotationLater() {
    TvxNotificationCenter::AddNotification(
        [](const TValue&) {
            Guarded(nullptr, u"ValidateAnnotationMode", [] {
                if (HasShareLogic()) ShareLogic()->ValidateAnnotationMode();
            });
        },
        TValue());
}
