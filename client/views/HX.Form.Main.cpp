// TFormMain's life: construction and wiring to the application logic, the close sequence, destruction and
// the main-window members of its own.
#include "client/views/HX.Form.Main.h"

#include <algorithm>
#include <cmath>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/pipes/Shared.ContactsTobrel.h"
#include "client/model/HX.MainWindow.Close.h"
#include "client/model/HX.MainWindow.Settings.h"
#include "client/views/HX.DragAndDropManager.h"
#include "client/views/HX.Frame.Chats.h"
#include "client/views/HX.Frame.PopupNewChat.h"
#include "client/views/HX.Frame.PopupTools.h"
#include "client/views/HX.Placeholders.h"
#include "common/vxCommonSystemEventDispatcher.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxPlatform.h"
#include "controls/FMX.vxResizeManager.h"
#include "controls/html/FMX.vxHtmlViewer.h"
#include "controls/vxCommonDPI.h"
#include "platform/fmx/FMX.Platform.h"
#include "share/live/vxLiveShareFrame.h"

namespace {

// Set by the constructor's first statement, so code called during construction already reaches the
// window through FormMain() while members such as FDataModule are still null.
TFormMain* GFormMain = nullptr;

// The event of the desktop composition changing (system event dispatcher).
constexpr uint32_t cSystemEventCompositionChanged = 1000;

} // namespace

TFormMain* FormMain() {
    return GFormMain;
}

// The order of the steps matters. The controls are built before anything sets texts or states on
// them, the data module exists before the frames that follow it, and all pop-up frames handed to
// the logic exist before InitConference passes their pointers on. The handlers are connected after
// that.
TFormMain::TFormMain(TComponent* AOwner) : TForm(AOwner) {
    GFormMain = this;
    SetCaption(u"Quorvane");
    SetBounds(0, 0, 1118, 641);
    OnCloseQuery = MakeMethod(this, &TFormMain::FormCloseQuery);
    OnClose = MakeMethod(this, &TFormMain::FormClose);
    OnResize = MakeMethod(this, &TFormMain::FormResize);
    BuildLayout();
    // Comes after BuildLayout because the own devices' group sits inside LayoutMyDevice.
    BuildMediaControls();
    Guarded(this, u"Create", [&] {
        UILanguage().RegisterComponent(this, false);
        // Set only once the registration has gone through, so the destructor unregisters just what
        // was registered.
        FLanguageRegistered = true;
    });
    // The trailing space belongs to the text that is looked up. OnChangeLanguage uses the same two
    // keys, and they must stay identical.
    MenuItemDockAll->SetText(Tr(u"Dock All "));
    MenuItemFloatAll->SetText(Tr(u"Float All "));
    // Must exist before InitializeForm, whose call of FormResize can already run
    // ApplyResizeManager and so use this object.
    FResizeManager = new TvxResizeManager(this);
    FResizeManager->SetFMXObjInitialMemory(this);
    FFirstResizeDone = false;
    RegisterDispatcherEvents(true);
    InitializeFields();
    InitializeForm();
    InitializeDragAndDrop();
    SetupMainMenus();
    // From here on the conference engine exists.
    FDataModule = new TDataModuleConference(this);
    SetDataModuleConference(FDataModule);
    FFrameAttendees->Initialize();
    FFrameFiles->Initialize();
    // The files frame asks the window each time instead of keeping a copy. Its panel counts as
    // shown only while the side menu is open and the files are its active panel.
    FFrameFiles->IsShownInSideMenu = [this] {
        return ButtonSideMenu->GetIsChecked() && FSideMenuActiveType == smtFile;
    };
    FFrameMyVideo = new TFramePopupMyVideo(this);
    FFrameMyMic = new TFramePopupMyMic(this);
    FFrameMyQVPC = new TFramePopupMyQVPC(this);
    FFrameMySpeaker = new TFramePopupMySpeaker(this);
    FFrameAllDevices = new TFramePopupAllDevice(this);
    FFrameLayout = new TFramePopupLayout(this);
    InitConference();
    ConnectMenuHandlers();
    ConnectSideMenuHandlers();
    ConnectShareHandlers();
    ConnectMediaHandlers();
    ConnectLayoutHandlers();
    // No tile yet: the style rows and Float All / Dock All start as the video logic answers, not enabled.
    OnVideoStyleMenusChange(this, String());
    ConnectRecordingHandlers();
    ConnectWindowHandlers();
    Guarded(this, u"Create", [&] { HideMenusUntilPreparionComplete(false); });
    FAllowSyncChange = true;
    FReconnectTimer = std::make_unique<TvxTimer>();
    // Both timers are created disabled, so neither ticks until other code enables it.
    FReconnectTimer->SetEnabled(false);
    FReconnectTimer->SetInterval(1000);
    FReconnectTimer->OnTimer = MakeMethod(this, &TFormMain::ReconnectTimerExpired);
    // GetPrivilegesChangedBalloonTimer dereferences this pointer without a check, so it must not
    // be called before this point or after the destructor has reset it.
    FPrivilegesChangedBalloonTimer = std::make_unique<TvxTimer>();
    FPrivilegesChangedBalloonTimer->SetEnabled(false);
    FPrivilegesChangedBalloonTimer->SetInterval(3000);
    FPrivilegesChangedBalloonTimer->OnTimer = MakeMethod(this, &TFormMain::PrivilegesChangedBallonTimerExpired);
    Guarded(this, u"Create", [&] {
        GetSystemEventDispatcher()->AddListener(cSystemEventCompositionChanged,
                                                MakeMethod(this, &TFormMain::DesktopCompositionChanged));
        // Follows AddListener for the same reason as FLanguageRegistered: if adding fails, the
        // destructor has no listener to remove.
        FCompositionListening = true;
    });
    Guarded(this, u"Create", [&] { RegisterGdiPlusEditTextControls({HtmlViewerJoinMessage}); });
    FormCreate(this);
}

// Undoes the constructor's wiring. Whatever holds a method bound to this window, such as the
// dispatcher, the notification centre or the timers, has to let go of it here, or it would later
// call into freed memory.
TFormMain::~TFormMain() {
    // A window freed without having closed (a test, an aborted start) still leaves the logic as the
    // close would.
    if (!FClosing) {
        // FormClose takes the action by reference but ignores it, so the value serves only to make
        // the call possible.
        TCloseAction action = caFree;
        FormClose(this, action);
    }
    Guarded(this, u"Destroy", [&] {
        if (FCompositionListening)
            GetSystemEventDispatcher()->RemoveListener(cSystemEventCompositionChanged,
                                                       MakeMethod(this, &TFormMain::DesktopCompositionChanged));
    });
    RegisterDispatcherEvents(false);
    // Clears the callback only if it is still this window's own, so a handler set by someone else
    // stays. HasHXLogic comes first because the logic may already be gone.
    if (FEnumerator && HasHXLogic() && HXLogic().FOnServerFree == MakeMethod(this, &TFormMain::OnServerFree))
        HXLogic().FOnServerFree = nullptr;
    FEnumerator.reset();
    FinalizeLayout();
    Guarded(this, u"Destroy", [&] {
        if (FLanguageRegistered) UILanguage().UnregisterComponent(this);
    });
    // A notification still queued for either method would otherwise be delivered to a window that
    // no longer exists.
    TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TFormMain::DeferredForceClose));
    TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TFormMain::DeferredShowSettings));
    // The timers are freed while the window's other members are still alive, since their handlers
    // work on them.
    FReconnectTimer.reset();
    FPrivilegesChangedBalloonTimer.reset();
    TimerUpdate.reset();
    if (FKeyWatch) vxPlatform().UnwatchKeys(FKeyWatch);
    FKeyWatch = 0;
    // UnwatchKeys ends the watch, and releasing this token deals with key changes that are already
    // queued, so both steps are needed.
    FKeyWatchAlive.reset();
    TimerHotKey.reset();
    TimerFullScreenButton.reset();
    // Clears the global only if it still names this window's module, so one set by another window
    // survives.
    if (DataModuleConference() == FDataModule) SetDataModuleConference(nullptr);
    // The frames of the engine's live shares go with the engine.
    SetProgramLiveShareFrameMaker(nullptr, nullptr);
    if (GFormMain == this) GFormMain = nullptr;
}

// Registers or removes the whole table in one pass. Sharing the table keeps both directions in
// step: a handler added here is also unregistered without further work.
void TFormMain::RegisterDispatcherEvents(bool lRegister) {
    Guarded(this, lRegister ? u"Create" : u"Destroy", [&] {
        // At destruction the dispatcher may be gone already, and then there is nothing to
        // unregister.
        if (!lRegister && !HasEventDispatcher()) return;
        // A key may appear more than once with different handlers: cEventVideoAdded runs both
        // OnVideoStyleMenusChange and OnVideoSubMenusChange. Removal therefore needs the pair of
        // key and handler, not the key alone.
        const std::pair<int32_t, TDispatchedEvent> events[] = {
            {cEventChatUnreadChanged, MakeMethod(this, &TFormMain::UpdateChatBadge)},
            {cEventFilesChanged, MakeMethod(this, &TFormMain::UpdateFilesBadge)},
            {cEventRaiseHandChanged, MakeMethod(this, &TFormMain::UpdateRaiseHandBadge)},
            {cEventWaitingRoomChanged, MakeMethod(this, &TFormMain::UpdateWaitingRoomBadge)},
            {cEventChatViewCreated, MakeMethod(this, &TFormMain::OnNotifyChatsAdd)},
            {cEventFileAdded, MakeMethod(this, &TFormMain::OnNotifyFilesAdd)},
            {cEventRaiseHandAdded, MakeMethod(this, &TFormMain::OnNotifyRaiseHandAdd)},
            {cEventWaitingUserAdded, MakeMethod(this, &TFormMain::OnNotifyWaitingRoomAdd)},
            {cEventVideoAdded, MakeMethod(this, &TFormMain::OnVideoStyleMenusChange)},
            {cEventVideoRemoved, MakeMethod(this, &TFormMain::OnVideoStyleMenusChange)},
            {cEventVideoDockChanged, MakeMethod(this, &TFormMain::OnVideoStyleMenusChange)},
            {cEventVideoStyleChanged, MakeMethod(this, &TFormMain::OnVideoStyleChange)},
            {cEventFullScreenOn, MakeMethod(this, &TFormMain::OnFullScreenOn)},
            {cEventFullScreenOff, MakeMethod(this, &TFormMain::OnFullScreenOff)},
            {cEventVideoAdded, MakeMethod(this, &TFormMain::OnVideoSubMenusChange)},
            {cEventVideoRemoved, MakeMethod(this, &TFormMain::OnVideoSubMenusChange)},
            {cEventMainVideoUserChanged, MakeMethod(this, &TFormMain::OnVideoSubMenusChange)},
            {cEventVideoUserCNChanged, MakeMethod(this, &TFormMain::OnVideoSubMenusChange)},
            {cEventUserAdded, MakeMethod(this, &TFormMain::ShowJoinedUserBalloon)},
        };
        for (const auto& [key, handler] : events) {
            if (lRegister)
                EventDispatcher()->RegisterEvent(key, handler, String());
            else
                EventDispatcher()->UnRegisterEvent(key, handler);
        }
    });
}

// The constructor calls this directly as its last step, when all three splitters exist.
void TFormMain::FormCreate(TObject*) {
    SplitterVideo->SetCanFocus(true);
    SplitterSideMenu->SetCanFocus(true);
    SplitterClassicVideo->SetCanFocus(true);
}

// Both message objects must be made before InitConference, which hands their pointers to the
// logic. FormClose deletes them explicitly instead of leaving them to the window as owner.
void TFormMain::InitializeFields() {
    Guarded(this, u"InitializeFields", [&] {
        FNotificationMessage = new TNotificationMessage(this);
        FErrorMessage = new TNotificationMessage(this);
        FCurrentLayout = loShare;
    });
}

void TFormMain::InitializeForm() {
    Guarded(this, u"InitializeForm", [&] {
        SetWindowState(wsMaximized);
        CloseSideMenu(false);
        SetSideMenuActiveType(smtAttendee);
        TabControlSliderShare->SetActiveTab(TabItemWelcome);
        TabItemWelcome->SetCloseButtonVisible(false);
        TabItemWelcome->UpdateCloseButtonVisible();
        // Runs the resize work once by hand. If the window is not visible yet, FFirstResizeDone
        // stays false and the one-time text fitting waits for a later resize.
        FormResize(this);
        vxPlatform().EnableFullScreenMode(this);
        CheckboxSyncView->SetVisible(true);
        TabControlSliderShare->AddCustomControl(CheckboxSyncView);
        TabControlSliderShare->SetNextButtonStyle(u"vxtabcontrolsliderbuttonsharenextstyle");
        TabControlSliderShare->SetPrevButtonStyle(u"vxtabcontrolsliderbuttonshareprevstyle");
    });
}

void TFormMain::SetupMainMenus() {
    Guarded(this, u"SetupMainMenus", [&] { MenuItemQuorvane->SetVisible(false); });
}

void TFormMain::InitConference() {
    Guarded(this, u"InitConference", [&] {
        // The logic receives only a raw pointer to the factory, so it has to be created before
        // Initialize and kept by the window as long as the logic may use it.
        FViewsFactory = std::make_unique<TViewsFactory>(this);
        // The window passes itself several times, each time as a different view interface, so the
        // position of every argument counts.
        HXLogic().Initialize(this, FFrameAttendees, FFrameChats, FFrameFiles, this, this, this, FNotificationMessage,
                             FErrorMessage, this, this, FFrameVideo, this, this, FViewsFactory.get(), this,
                             FFrameMyVideo, FFrameMyMic, FFrameMySpeaker, FFrameAllDevices, FFrameMyQVPC, this);
    });
}

void TFormMain::FormResize(TObject*) {
    Guarded(this, u"FormResize", [&] {
        // The first fitting needs a real width and a visible window; earlier calls skip it and
        // leave the flag unset.
        if (!FFirstResizeDone && GetWidth() > 0 && GetVisible()) {
            // Set before the fitting, so a resize raised by the fitting itself does not start it
            // again.
            FFirstResizeDone = true;
            ApplyResizeManager();
        }
    });
    // Runs at every resize, including those before the first fitting.
    ResizeLayoutAreas();
}

void TFormMain::ApplyResizeManager() {
    Guarded(this, u"ApplyResizeManager", [&] {
        // The casts give the braced list a single element type, without which the loop would not
        // compile.
        for (TFmxObject* o :
             {static_cast<TFmxObject*>(LayoutHostControllerContainer), static_cast<TFmxObject*>(FlowLayoutAction),
              static_cast<TFmxObject*>(ButtonLeaveMeetingRed), static_cast<TFmxObject*>(LayoutMyDevice)})
            FResizeManager->Execute(o);
        // The three frames must exist, because their members are read to build the list. Only the
        // controls themselves may be null, and those are skipped.
        for (TFmxObject* o :
             {static_cast<TFmxObject*>(FlowLayoutRecord), static_cast<TFmxObject*>(LayoutMeetingInformations),
              static_cast<TFmxObject*>(LayoutStatusBar), static_cast<TFmxObject*>(FFrameAttendees->ButtonAdmitNext),
              static_cast<TFmxObject*>(FFrameVideo->LayoutFloated), static_cast<TFmxObject*>(FFrameFiles->PanelButtons),
              static_cast<TFmxObject*>(RectangleChatFloating), static_cast<TFmxObject*>(FFrameAttendees->PanelDown),
              static_cast<TFmxObject*>(LayoutFullScreen), static_cast<TFmxObject*>(TabControlSliderShare)})
            if (o) FResizeManager->Execute(o);
        // Comes after the controls above have been fitted, since the host group's width depends on
        // the sizes of its parts.
        FitSideMenuButtons();
        ResizeLayoutHostControllerContainerWidth();
    });
}

// The view buttons' column is as wide as their longest (translated) text needs beside the picture.
void TFormMain::FitSideMenuButtons() {
    Guarded(this, u"FitSideMenuButtons", [&] {
        // The least width equals the initial value of FSideMenuButtonsWidth, so short texts leave
        // the column as it was.
        constexpr float cLeast = 88, cGap = 6;
        float width = cLeast;
        for (TvxImageCheckbox* button : {ButtonViewAttendees, ButtonViewChat, ButtonViewFiles}) {
            // The text object comes from the style, so the style is applied before asking for it.
            // A button without one does not influence the width.
            button->ApplyStyleLookup();
            TText* text = button->GetTextObject();
            if (!text) continue;
            TTextLayout layout;
            layout.Font = text->GetFont();
            layout.Text = button->GetText();
            // The button's width minus its text's width is the room taken by the picture and the
            // edges. With a text 70.4 wide, a button of 88 and a text object of 50, the need is
            // 70.4 + 6 + 88 - 50 = 114.4, rounded up to 115.
            width = std::max(width, std::ceil(layout.TextWidth() + cGap + button->GetWidth() - text->GetWidth()));
        }
        // Kept without the scroll bar's share, so FitSideMenuColumn can add or drop the bar's
        // width without measuring the texts again.
        FSideMenuButtonsWidth = width;
        FitSideMenuColumn();
    });
}

void TFormMain::FitSideMenuColumn() {
    Guarded(this, u"FitSideMenuColumn", [&] {
        // Adds up the heights and vertical margins of the visible buttons. Three buttons of 60
        // with margins of 4 above and below need 3 * 68 = 204; in a box 200 high they scroll, and
        // a bar 16 wide widens a column of 88 to 104.
        float needed = 0;
        for (TvxImageCheckbox* button : {ButtonViewAttendees, ButtonViewChat, ButtonViewFiles})
            if (button && button->GetVisible())
                needed +=
                    button->GetHeight() + button->GetMargins().GetRect().Top + button->GetMargins().GetRect().Bottom;
        // The bar takes its width from the buttons' side, so the column grows by it rather than clip their texts.
        const TScrollBar* bar = ScrollBoxSideMenuButtons->GetVScrollBar();
        // The half unit absorbs rounding: a need of 200.3 in a box of 200 does not bring in the
        // bar's width.
        const bool scrolls = needed > ScrollBoxSideMenuButtons->GetHeight() + 0.5f;
        const float width = FSideMenuButtonsWidth + (scrolls ? bar->GetWidth() : 0);
        // Leaves early when the width is already right, which avoids another layout pass. Only the
        // button column is compared; the dock site's width is not looked at.
        if (LayoutSideMenuButtons->GetWidth() == width) return;
        LayoutSideMenuButtons->SetWidth(width);
        LayoutDockSite->SetWidth(width);
    });
}

// Sets again the texts that the window composes in code from the current state, then refits the
// controls to their new lengths.
void TFormMain::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        if (HasAttendeeLogic()) {
            // The host test has to come first, because the second test is true for a host as well
            // and would label him Presenter. For a participant the label is left alone.
            if (AttendeeLogic()->IsMyUserLevelHost())
                LabelHostController->SetText(Tr(u"Host"));
            else if (AttendeeLogic()->IsMyUserLevelHostOrPresenter())
                LabelHostController->SetText(Tr(u"Presenter"));
        }
        // Without the application logic the room is shown as unlocked.
        if (HasHXLogic() && HXLogic().GetConferenceLocked()) {
            ButtonLock->GetHint().SetText(
                Tr(u"Unlock the meeting room to allow new and waiting attendees to join the meeting."));
            ButtonLock->SetText(Tr(u"Locked"));
        } else {
            ButtonLock->GetHint().SetText(
                Tr(u"Lock the meeting room to prevent other attendees from joining the meeting."));
            ButtonLock->SetText(Tr(u"Unlocked"));
        }
        ButtonMeetingInfo->SetText(Tr(u"Meeting ID") + u" : " +
                                   (HasHXLogic() ? HXLogic().GetJoinUrl().ConferenceDN : String()));
        LabelStatus->SetText(HasConferenceLogic() && ConferenceLogic()->IsConnected() ? Tr(u"Connected")
                                                                                      : Tr(u"Disconnected"));
        // Before the first resize this can be skipped, since that resize runs the same fitting and
        // will find the new texts.
        if (FFirstResizeDone) {
            ApplyResizeManager();
            TabControlSliderShare->Realign();
        }
        MenuItemDockAll->SetText(Tr(u"Dock All "));
        MenuItemFloatAll->SetText(Tr(u"Float All "));
        UpdateMainMenuMessages();
    });
}

// ---------------------------------------------------------------- closing

void TFormMain::CloseMainForm(bool lForce) {
    Guarded(this, u"CloseMainForm", [&] {
        // Someone who has not agreed to the terms of service leaves by a forced close. Here the
        // flag only ever goes from false to true, so a later call with lForce false does not take
        // it back.
        if (!FForceClose && HasHXLogic()) FForceClose = !HXLogic().GetAgreedTOS();
        if (!FForceClose) FForceClose = lForce;
        // Close asks FormCloseQuery first, and FormClose follows only if that allows it.
        Close();
    });
}

// The flag makes FormCloseQuery report InMeeting as false, while a host is still reported as host.
// The close is not a forced one, so the engine still gets its chance to finish.
void TFormMain::CloseMainFormAsAnswered() {
    FLeaveAnswered = true;
    CloseMainForm(false);
}

// Collects the facts, lets AskCloseQuery decide, and then stops the engine if the answer calls for
// it. The fallback given to Guarded is false, so a failure on the way keeps the window open.
void TFormMain::FormCloseQuery(TObject*, bool& CanClose) {
    CanClose = Guarded(this, u"FormCloseQuery", false, [&] {
        TCloseQueryFacts facts;
        facts.Closing = FClosing;
        facts.HasEngine = FDataModule != nullptr;
        facts.ForceClose = FForceClose;
        facts.IsHost = !FForceClose && HasAttendeeLogic() && AttendeeLogic()->IsMyUserLevelHost();
        // In a meeting means opened, not yet closed and connected at this moment; during a lost
        // connection this is false.
        facts.InMeeting = !FLeaveAnswered && HasHXLogic() && HXLogic().GetConferenceHasOpened() &&
                          !HXLogic().GetConferenceHasClosed() && HasConferenceLogic() &&
                          ConferenceLogic()->IsConnected();
        const TCloseQueryStep step = AskCloseQuery(facts, *this, ActiveHXSettings());
        if (step == TCloseQueryStep::Refuse) return false;
        if (step == TCloseQueryStep::AllowNow) return true;
        // Does not return: ending the conference is followed by the same stop as an ordinary
        // leave.
        if (step == TCloseQueryStep::EndMeetingThenStop) FDataModule->GetConference().EndConference();
        // With FForceClose set, StopDispatching is not even called. That is what ends the retry:
        // the second attempt passes here whether or not the engine has finished.
        if (FForceClose || FDataModule->GetConference().StopDispatching()) return true;
        // The engine needs time to finish: retry once, closing without asking.
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormMain::DeferredForceClose), TValue());
        return false;
    });
}

// Runs from the notification centre, after the refused query has returned. It sets the force flag
// and closes again, so the new query gets past the wait for the engine.
void TFormMain::DeferredForceClose(const TValue&) {
    Guarded(this, u"DeferredForceClose", [&] {
        FForceClose = true;
        CloseMainForm(true);
    });
}

// Takes the meeting down in a fixed order: settings, recording, polling, data module, message
// objects, closing event. Each guarded step has a guard of its own, so one that fails does not
// stop the steps after it.
void TFormMain::FormClose(TObject*, TCloseAction&) {
    // Set before anything else, so IsClosing is already true for code called by the steps below,
    // and the destructor does not run the sequence a second time.
    FClosing = true;
    Guarded(this, u"FormClose", [&] {
        // The window is closing now, so a forced close still waiting in the queue has lost its
        // purpose.
        TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TFormMain::DeferredForceClose));
    });
    // Saved first, while the data module and the recording window are still there.
    Guarded(this, u"FormClose", [&] { SaveAllSettings(); });
    CloseRecording();
    Guarded(this, u"FormClose", [&] {
        // UpdateHotKeyTimer works from this flag, so it is cleared before the call.
        FHotKeysPolled = false;
        UpdateHotKeyTimer();
        if (TimerUpdate) TimerUpdate->SetEnabled(false);
    });
    // The data module's end raises the closing event itself; without one the window raises it.
    bool raised = false;
    Guarded(this, u"FormClose", [&] {
        if (FDataModule) {
            FDataModule->Finalize();
            // Reached only if Finalize returns normally. If it throws, raised stays false and the
            // window sends the closing event itself at the end.
            raised = true;
        }
    });
    Guarded(this, u"FormClose", [&] {
        // The logic was given these pointers at start-up, so they are deleted only after the data
        // module has been finalized. Setting them to null makes the getters report their absence.
        delete FErrorMessage;
        FErrorMessage = nullptr;
        delete FNotificationMessage;
        FNotificationMessage = nullptr;
    });
    Guarded(this, u"FormClose", [&] {
        if (!raised) EventDispatcher()->NotifyEvent(this, cEventMainFormClosing);
    });
}

// ---------------------------------------------------------------- IViewMain members of the window's own

bool TFormMain::IsClosing() {
    return FClosing;
}

// Before connecting again: the new session opens video and receives its layout afresh.
void TFormMain::Reset() {
    Guarded(this, u"Reset", [&] {
        if (HasVideoLogic()) VideoLogic()->SetVideoOpened(false);
        if (HasLayoutManager()) LayoutManager()->SetLayoutReceived(false);
    });
}

// Gives a zero handle while the window has no native one yet, so callers must be ready for that.
HWND TFormMain::GetWindowHandle() {
    return Guarded(this, u"GetWindowHandle", HWND(0),
                   [&] { return GetHandle() ? HWND(GetHandle()->NativeId()) : HWND(0); });
}

void TFormMain::ProcessMessages() {
    Guarded(this, u"ProcessMessages", [&] {
        // Handlers of pending messages run inside this call, so the state may have changed when it
        // returns; the window may even have begun to close.
        if (Application) Application->ProcessMessages();
    });
}

void TFormMain::ActivateMainForm() {
    Guarded(this, u"ActivateMainForm", [&] { Activate(); });
}

// This and the empty members down to ConferenceSettingsChanged complete the view interfaces the
// window implements. Calls to them change nothing here.
void TFormMain::UpdateAudioEnabled(bool) {}

void TFormMain::Reserved16() {}

void TFormMain::Reserved17() {}

void TFormMain::UpdateAudioSourceControls() {}

void TFormMain::UpdateVideoQuality(TUserLevel, TVideoQuality) {}

void TFormMain::ReloadVideoSettings(const String&) {}

void TFormMain::ConferenceSettingsChanged() {}

// Driven by the event rather than by the menu click, so the check mark also follows a change of
// mode that started elsewhere. OnFullScreenOff is its counterpart.
void TFormMain::OnFullScreenOn(TObject*, const String&) {
    Guarded(this, u"OnFullScreenOn", [&] { MenuItemFullScreen->SetIsChecked(true); });
}

void TFormMain::OnFullScreenOff(TObject*, const String&) {
    Guarded(this, u"OnFullScreenOff", [&] { MenuItemFullScreen->SetIsChecked(false); });
}

// Ignores the event's values and simply repaints the whole window.
void TFormMain::DesktopCompositionChanged(uint32_t, const std::vector<TValue>&) {
    Guarded(this, u"DesktopCompositionChanged", [&] { Invalidate(); });
}
