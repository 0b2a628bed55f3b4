// The main window in the meeting's states: opening, opened, connected and disconnected, the status bar,
// the connection rating, the reconnect question and the join and screen-name prompts. What each state
// shows is decided by the window rules (HX.MainWindow.States); this file applies them to the controls.
#include "client/views/HX.Form.Main.h"

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.h"
#include "client/model/HX.MainWindow.States.h"
#include "client/views/HX.Form.Join.h"
#include "client/views/HX.Form.ScreenName.h"
#include "client/views/HX.Frame.ConnectionRating.h"
#include "client/views/HX.Frame.ImageList.h"
#include "client/views/HX.Placeholders.h"
#include "common/Shared.Settings.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxResizeManager.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "controls/html/FMX.vxHtmlViewer.h"
#include "platform/rtl/Classes.h"

namespace {

// Puts a picture of the window's image list into an image; a name the list lacks leaves the image as it is.
void ShowListImage(TImage& lImage, const String& lName) {
    if (lName.empty()) return;
    GetFrameImageList()->AssignTo(lName, lImage);
}

} // namespace

void TFormMain::UpdateConferenceAddress(const String& lConferenceDN) {
    Guarded(this, u"UpdateConferenceAddress", [&] {
        ButtonMeetingInfo->SetText(MeetingInfoText(lConferenceDN));
        // The new text can change the width this group needs, so its layout is worked out again,
        // but not before the window's first resize is done.
        if (FFirstResizeDone) FResizeManager->Execute(LayoutMeetingInformations);
    });
}

void TFormMain::ConferenceOpening() {
    Guarded(this, u"ConferenceOpening", [&] {
        const bool whiteLabel = ConferenceLogic()->IsWhiteLabelEnabled();
        // The logo data is asked for only when white label is on; otherwise the rule gets empty
        // bytes.
        const TWelcomeLogo logo =
            WelcomeLogoFor(whiteLabel, whiteLabel ? ConferenceLogic()->WLProductLogoData() : TBytes());
        switch (logo.Kind) {
        case TWelcomeLogoKind::Designed:
            ShowListImage(*ImageLogo, u"ImageWelcomeLogoOriginal");
            ImageLogo->SetVisible(true);
            break;
        case TWelcomeLogoKind::Custom: {
            // A picture that does not load is as good as none: the logo hides.
            TBytesStream stream(logo.Picture);
            // The earlier pictures go first, so a load that fails cannot leave one of them behind.
            ImageLogo->GetMultiResBitmap().Clear();
            const bool loaded = ImageLogo->GetBitmap().LoadFromStream(stream);
            ImageLogo->SetVisible(loaded);
            break;
        }
        case TWelcomeLogoKind::Hidden:
            ImageLogo->SetVisible(false);
            break;
        }
    });
}

void TFormMain::ConferenceHasOpened() {
    Guarded(this, u"ConferenceHasOpened", [&] {
        UpdateMainMenuMessages();
        ButtonLeaveMeetingRed->SetVisible(true);
        HideMenusUntilPreparionComplete(true);
        UpdateControls();
        OnVideoStyleMenusChange(this, String());
        // Without system information the expandable part of the status bar goes, and with it the
        // button that opens it.
        if (!AttendeeLogic()->IsSystemInfoAvailable()) {
            FlowLayoutExpandableStatus->SetVisible(false);
            ButtonExpanderStatusBar->SetVisible(false);
        }
        ShowJoinMessage();
        FHotKeysPolled = true;
        UpdateHotKeyTimer();
        TimerUpdate->SetEnabled(true);
        WatchLevelBars();
        TConferenceLogic& conference = *ConferenceLogic();
        // In a meeting with a waiting list the lock shows whether the waiting room is closed, in
        // others whether the conference itself is locked.
        UpdateLockControls(conference.UseWaitingList() ? conference.IsWaitingRoomClosed()
                                                       : conference.IsConferenceLocked());
        // Replaces the logo's picture and sets its margins. Its visibility is not touched here, so
        // a logo that ConferenceOpening has hidden stays hidden.
        if (conference.IsVerticalAECM()) {
            ImageLogo->GetMargins().SetTop(13);
            ImageLogo->GetMargins().SetBottom(11);
            ShowListImage(*ImageLogo, u"ImageWelcomeLogoAECM");
        }
    });
}

// Fills one of two controls, the HTML viewer or the memo, then makes that one visible and hides
// the other. Unchanged leaves both as they are, text included.
void TFormMain::ShowJoinMessage() {
    const TJoinMessageShown shown = JoinMessageShownFor(FDataModule->GetConference().GetMessageJoin());
    if (shown.View == TJoinMessageView::Unchanged) return;
    const bool html = shown.View == TJoinMessageView::Html;
    if (html) {
        HtmlViewerJoinMessage->SetHtml(shown.Text);
    } else {
        MemoJoinMessage->SetText(shown.Text);
        // The caret goes to the start so that a long message is read from its first line.
        MemoJoinMessage->SetCaretPosition({0, 0});
    }
    MemoJoinMessage->SetVisible(!html);
    HtmlViewerJoinMessage->SetVisible(html);
}

void TFormMain::ConferenceHasConnected() {
    Guarded(this, u"ConferenceHasConnected", [&] {
        ButtonLeaveMeetingRed->SetVisible(false);
        SetStatusBarStateConnected(cStatusBarConnected);
        UpdateStatusBar();
    });
}

void TFormMain::ConferenceHasDisconnected() {
    Guarded(this, u"ConferenceHasDisconnected", [&] {
        SetStatusBarStateConnected(cStatusBarDisconnected);
        UpdateStatusBar();
        TXMLHXSettings* settings = GetHXSettings();
        // Missing settings count as an empty agreement. This text, together with whether the logic
        // has the terms agreed to, decides between offering a reconnect and closing the window.
        const String agreed = settings ? settings->GetAgreedToTerms().GetValue() : String();
        if (AfterConnectionDrop(agreed, HasHXLogic() && HXLogic().GetAgreedTOS()) == TAfterDrop::OfferReconnect) {
            // The question is not asked here: the timer brings it up after cReconnectDelayMs, in
            // ReconnectTimerExpired.
            FReconnectTimer->SetInterval(cReconnectDelayMs);
            FReconnectTimer->SetEnabled(true);
        } else {
            // Not inside the logic's own disconnect handler: closing frees the logic.
            TvxNotificationCenter::AddNotification(
                [](const TValue&) {
                    if (TFormMain* form = FormMain(); form && !form->IsClosing()) form->CloseMainForm(false);
                },
                TValue());
        }
    });
}

void TFormMain::ReconnectTimerExpired(TObject*) {
    Guarded(this, u"ReconnectTimerExpired", [&] {
        // Switched off first, because the timer could otherwise fire again and ask a second time
        // while the question is open. After a refusal it stays off until ConferenceHasDisconnected
        // starts it again.
        FReconnectTimer->SetEnabled(false);
        const TReconnectQuestion question = ReconnectQuestion();
        IViewDialog& dialog = *this;
        const int32_t answer = dialog.TaskMessageDlg(question.Icon, question.Title, question.Text, {}, String(),
                                                     question.Buttons, cDialogScreenCenter, nullptr, 2);
        if (!ReconnectWanted(answer)) return;
        Reset();
        HXLogic().DoConnect();
    });
}

void TFormMain::SetStatusBarStateConnected(int32_t lState) {
    Guarded(this, u"SetStatusBarStateConnected", [&] {
        // A state the rules have no square for keeps the colour and text on show, while the other
        // fields of the bar are still brought up to date.
        if (const std::optional<TStatusSquare> square = StatusSquareFor(lState)) {
            RectangleConnected->SetFillColor(square->Color);
            LabelStatus->SetText(square->Text);
        }
        UpdateStatusBar();
        if (FFirstResizeDone) FResizeManager->Execute(LayoutStatusBar);
    });
}

void TFormMain::UpdateStatusBar() {
    Guarded(this, u"UpdateStatusBar", [&] {
        TAttendeeLogic& attendees = *AttendeeLogic();
        TStatusBarFacts facts;
        // This participant's system information can be absent; the facts then keep their default
        // CPU rating.
        if (TvxSystemInformation* info = attendees.GetUserSystemInformation(attendees.GetMyDN()))
            facts.CpuRating = info->Computer().CpuRating;
        facts.Secure = ConferenceLogic()->IsSecureConnectEnable();
        facts.RemotePort = ConferenceLogic()->GetRemotePort();
        const TStatusBarShown shown = StatusBarShownFor(facts);
        LabelSystemBars->SetText(shown.SystemBars);
        ShowListImage(*ImageSystemRating, shown.SystemImage);
        // The picture and the label share one flag, so they appear and vanish together.
        ImageSecure->SetVisible(shown.SecureVisible);
        LabelSecure->SetVisible(shown.SecureVisible);
        LabelConnection->SetText(shown.Port);
    });
}

void TFormMain::UpdatePing(int32_t lRating) {
    Guarded(this, u"UpdatePing", [&] {
        const TPingShown shown = PingShownFor(lRating);
        LabelConnectionBars->SetText(shown.Bars);
        ShowListImage(*ImageConnectionRating, shown.Image);
    });
}

// Shows the callout at the connection label. Balloon and frame are made on first use and then
// kept. A callout already open is shown again with the same frame and skips the setup; otherwise
// the hide time, close handler and focus setting are given again. An inactive window shows none.
void TFormMain::ShowConnectionRating() {
    Guarded(this, u"ShowConnectionRating", [&] {
        if (!GetActive()) return;
        if (!FFormStatusBarInfoConnection) {
            FFormStatusBarInfoConnection = new TFormBalloonFrame(this, TCalloutPosition::Bottom);
            FFormStatusBarInfoConnection->GetCalloutRectanglePopup().SetStyleLookup(u"calloutpanelnotifystyle");
        } else if (FFormStatusBarInfoConnection->GetVisible() && FFrameConnectionRating) {
            FFormStatusBarInfoConnection->Show(LabelConnection, FFrameConnectionRating, false);
            return;
        }
        FFormStatusBarInfoConnection->SetAutoHideMilliSecond(cConnectionCalloutHideMs);
        FFormStatusBarInfoConnection->OnBalloonClose = [this] { ShowConnectionRatingOnClose(); };
        FFormStatusBarInfoConnection->SetGetFocus(false);
        if (!FFrameConnectionRating) {
            FFrameConnectionRating = new TFrameConnectionRating(this, AttendeeLogic()->GetMyDN());
            FFrameConnectionRating->SetName(String(u"TFrameConnectionRating") + u"Error");
        }
        // While the callout is open the connection info does not react to the mouse;
        // ShowConnectionRatingOnClose turns that back on.
        LayoutConnectionInfo->SetHitTest(false);
        LayoutConnectionInfo->SetVisible(true);
        FFormStatusBarInfoConnection->Show(LabelConnection, FFrameConnectionRating, false);
    });
}

void TFormMain::ShowConnectionRatingOnClose() {
    Guarded(this, u"ShowConnectionRatingOnClose", [&] {
        LayoutConnectionInfo->SetHitTest(true);
        // Opening the callout forced this layout visible. Whether it stays so is decided from its
        // present visibility and that of the secure layout beside it.
        LayoutConnectionInfo->SetVisible(
            ConnectionInfoVisibleAfterCallout(LayoutConnectionInfo->GetVisible(), LayoutSecure->GetVisible()));
    });
}

bool TFormMain::ShowJoinDialog(String& lConferenceID, String& lPassword) {
    return Guarded(this, u"ShowJoinDialog", false, [&] {
        // Emptied first, so the caller does not find old values if the dialog fails.
        lConferenceID.clear();
        lPassword.clear();
        const auto form = std::make_unique<TFormJoin>(nullptr);
        const TModalResult result = ExecuteFormJoin(*form);
        // The texts are read while the form still exists; it is freed when this block ends. Both
        // outputs are filled from the answer whether or not it says to join.
        const TJoinAnswer answer =
            JoinAnswerFor(result, form->GetEditId().GetText(), form->GetEditPassword().GetText());
        lConferenceID = answer.ConferenceID;
        lPassword = answer.Password;
        return answer.Join;
    });
}

void TFormMain::UpdateCaption(const String& lText) {
    Guarded(this, u"UpdateCaption", [&] {
        SetCaption(lText);
        // The application's title is kept apart from the window's caption, so it has to be set as
        // well.
        if (Application) Application->SetTitle(lText);
    });
}

void TFormMain::AskScreenName(const String& lDefaultName) {
    Guarded(this, u"AskScreenName", [&] {
        const auto form = std::make_unique<TFormScreenName>(this, lDefaultName, fsntJoin);
        form->SetPosition(TFormPosition::MainFormCenter);
        // The modal result alone decides here whether the meeting ends; the entered name is not
        // read in this method.
        if (ScreenNamePromptEndsMeeting(form->ShowModal())) CloseMainFormAsAnswered();
    });
}
