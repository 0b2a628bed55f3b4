/*
 * Builds the waiting window and carries it from the request to the result. ShowWaitingRoom only
 * queues ShowForm, which picks the viewer or the memo for the deny message, blocks in ShowModal,
 * then tells the factory and acts on the main window by the result. CloseWaitingRoom ends that
 * loop with mrOk, while minimizing leaves it running. FInShowForm and FFreeWhenDone put off the
 * deletion for as long as ShowForm is on the stack.
 */
#include "client/views/HX.Form.WaitingRoom.h"

#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.View.Factory.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/shared/Shared.HtmlLinks.h"
#include "common/vxConferenceTypes.Data.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxConference.h"
#include "controls/HX.View.Layout.h"
#include "controls/html/FMX.vxHtmlViewer.h"
#include "controls/vxCommonDPI.h"

TFormWaitingRoom::TFormWaitingRoom(TComponent* AOwner, IViewFactory* lFactory)
    : TFormTaskDialog(AOwner), FFactory(lFactory) {
    Guarded(this, u"FormCreate", [&] {
        SetName(u"FormWaitingRoom");
        SetCaption(u"Information");
        SetClientWidth(550);
        SetClientHeight(500);
        SetFormStyle(TFormStyle::StayOnTop);
        LabelHeader->SetText(u"Waiting for the meeting room to be opened...");
        LabelHeader->SetStyleLookup(u"LargeLabelStyle");
        LabelInstruction->SetText(u"The host has not started the meeting.");
        LabelContent->SetText(u"");
        LabelContent->SetVisible(false);

        TaskPanel_Container = new TvxPanel(this);
        TaskPanel_Container->SetName(u"TaskPanel_Container");
        TaskPanel_Container->SetAlign(TAlignLayout::Client);
        TaskPanel_Container->GetMargins().SetTop(12);
        TaskPanel_Container->SetStyleLookup(u"dialogpanelstyle");
        TaskPanel_Container->SetParent(PanelClient);
        // The memo and the HTML viewer both fill this panel, so one of them has to be hidden;
        // ShowForm sets the two to opposite visibility.
        MemoDenyMessage = new TvxMemo(this);
        MemoDenyMessage->SetName(u"MemoDenyMessage");
        MemoDenyMessage->SetAlign(TAlignLayout::Client);
        MemoDenyMessage->SetStyleLookup(u"memostyle");
        MemoDenyMessage->SetReadOnly(true);
        MemoDenyMessage->SetParent(TaskPanel_Container);
        HtmlViewerDenyMessage = new TvxHtmlViewer(this);
        HtmlViewerDenyMessage->SetName(u"HtmlViewerDenyMessage");
        HtmlViewerDenyMessage->SetAlign(TAlignLayout::Client);
        HtmlViewerDenyMessage->GetMargins().SetRect({8, 8, 8, 8});
        HtmlViewerDenyMessage->SetVisible(false);
        HtmlViewerDenyMessage->SetParent(TaskPanel_Container);
        OpenLinksOnDesktop(*HtmlViewerDenyMessage);

        ButtonOK->SetText(u"Minimize");
        // With mrNone a click does not end the modal loop, so minimizing is not taken for an
        // answer.
        ButtonOK->ModalResult = mrNone;
        ButtonOK->OnClick = MakeMethod(this, &TFormWaitingRoom::ButtonOKClick);
        LabelWait = new TvxLabel(this);
        LabelWait->SetName(u"LabelWait");
        LabelWait->SetAlign(TAlignLayout::Client);
        LabelWait->SetText(u"Please wait...");
        LabelWait->SetParent(LayoutButtons);
    });
    std::vector<TFmxObject*> controls;
    // During construction this virtual call runs this class's own version, not a derived override,
    // so it gathers just the two deny message controls, which must exist by now.
    GetEditTextControls(controls);
    RegisterGdiPlusEditTextControls(controls);
}

TFormWaitingRoom::~TFormWaitingRoom() {
    // A ShowForm still queued would otherwise be called on a destroyed form.
    TvxNotificationCenter::RemoveNotifications(true, MakeMethod(this, &TFormWaitingRoom::ShowForm));
}

void TFormWaitingRoom::GetEditTextControls(std::vector<TFmxObject*>& lControls) {
    AddControl(lControls, HtmlViewerDenyMessage);
    AddControl(lControls, MemoDenyMessage);
}

void TFormWaitingRoom::ShowWaitingRoom() {
    TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormWaitingRoom::ShowForm), TValue(), true);
}

void TFormWaitingRoom::CloseWaitingRoom() {
    // Close on a modal form answers mrCancel, which ShowForm takes as the user leaving. Setting
    // mrOk afterwards replaces that answer, so the order of the two calls matters.
    Close();
    SetModalResult(mrOk);
}

void TFormWaitingRoom::FreeWhenDone() {
    if (FInShowForm)
        FFreeWhenDone = true;
    else
        delete this;
}

void TFormWaitingRoom::ShowForm(const TValue&) {
    FInShowForm = true;
    Guarded(this, u"ShowForm", [&] {
        SetModalResult(mrNone);
        TvxConference* conference = ConferenceLogic()->GetConference();
        // Without a conference or a deny message this stays null; html is then false, and the memo
        // is shown.
        const TMessageTemplate* deny = conference ? conference->GetMessageDeny() : nullptr;
        const bool html = deny && deny->GetContentType() == ctHTML;
        if (html) {
            HtmlViewerDenyMessage->SetHtml(ShownTemplateHtml(*deny));
        } else {
            ApplyMessageTemplateToMemo(MemoDenyMessage, deny);
        }
        HtmlViewerDenyMessage->SetVisible(html);
        MemoDenyMessage->SetVisible(!html);
        const TModalResult result = ShowModal();
        // The factory may call FreeWhenDone from here. FInShowForm is still true, so that only
        // sets the flag, and the members used below stay valid.
        if (FFactory) FFactory->ClearWaitingRoomView();
        if (TFormMain* main = FormMain()) {
            if (result == mrCancel) {
                // A main window that is already closing is not asked to close a second time.
                if (!main->IsClosing()) main->CloseMainFormAsAnswered();
            } else {
                main->SetWindowState(TWindowState::wsMaximized);
            }
        }
    });
    FInShowForm = false;
    // The factory forgot the form while it ran: it goes once the call that showed it has returned.
    if (FFreeWhenDone) Release();
}

void TFormWaitingRoom::ButtonOKClick(TObject*) {
    Guarded(this, u"ButtonOKClick", [&] {
        // The modal loop goes on behind the minimized windows; ShowForm brings the main window
        // back when the wait ends without a cancel.
        SetWindowState(TWindowState::wsMinimized);
        if (TFormMain* main = FormMain()) main->SetWindowState(TWindowState::wsMinimized);
    });
}
