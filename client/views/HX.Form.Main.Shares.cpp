// The main window's share area: a tab per share window beside the welcome tab, which tab's share the logic
// shows, what follows when a tab goes, and the Share menu's commands.
#include <algorithm>
#include <memory>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Share.h"
#include "client/model/HX.ShareCommands.h"
#include "client/views/HX.Form.LiveShareFrame.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.SelectMonitor.h"
#include "client/views/HX.Form.Share.h"
#include "client/views/HX.Form.ShareMedia.h"
#include "client/views/HX.Frame.PopupTools.h"
#include "client/views/HX.Placeholders.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxDisplayMessage.h"
#include "controls/FMX.vxPlatform.h"
#include "platform/fmx/FMX.Dialogs.h"
#include "share/live/vxLiveShareMainWindow.h"

namespace {

// The notice that this participant's desktop is shared already.
constexpr int32_t cMessageDesktopAlreadyShared = 17;
// The room a whiteboard leaves for its window's tool bar and borders.
constexpr float cWhiteboardMarginWidth = 46;
constexpr float cWhiteboardMarginHeight = 67;

// lFileName is written on a confirmed choice alone; after a cancel it keeps what the caller had
// and the result is false.
bool ChooseFileByDialog(const String& lTitle, const String& lFilter, String& lFileName) {
    TOpenDialog dialog;
    dialog.Title = lTitle;
    dialog.Filter = lFilter;
    dialog.Options = {ofHideReadOnly, ofEnableSizing, ofPathMustExist, ofFileMustExist};
    if (!dialog.Execute()) return false;
    lFileName = dialog.FileName;
    return true;
}

// The main window as the desktop shares see it; answers for whichever main window exists.
class TMainWindowForLiveShares : public ILiveShareMainWindow {
  public:
    // Any modal form counts, not just one opened by the main window. With no main window the
    // answer is true, so a missing window reads like a busy one.
    bool IsInModalState() override {
        for (int i = 0; i < Screen->GetFormCount(); ++i)
            if (Screen->GetForm(i)->IsModal()) return true;
        return !FormMain();
    }
    int32_t GetMonitorNum() override {
        TvxMonitor* monitor = FormMain() ? vxPlatform().GetMonitor(FormMain()) : nullptr;
        return monitor ? monitor->GetMonitorNum() : 0;
    }
    TLiveShareWindowState GetWindowState() override {
        // Without a main window the state reads as normal, and so does any state other than
        // minimized and maximized.
        switch (FormMain() ? FormMain()->GetWindowState() : wsNormal) {
        case wsMinimized:
            return TLiveShareWindowState::Minimized;
        case wsMaximized:
            return TLiveShareWindowState::Maximized;
        default:
            return TLiveShareWindowState::Normal;
        }
    }
    void SetWindowState(TLiveShareWindowState lState) override {
        if (!FormMain()) return;
        FormMain()->SetWindowState(lState == TLiveShareWindowState::Minimized   ? wsMinimized
                                   : lState == TLiveShareWindowState::Maximized ? wsMaximized
                                                                                : wsNormal);
    }
};

// One object, made at the first call and kept until the program ends, so the pointer given to
// SetLiveShareMainWindow stays good when one main window goes and another comes.
TMainWindowForLiveShares& MainWindowForLiveShares() {
    static TMainWindowForLiveShares window;
    return window;
}

} // namespace

// Tells the live shares about the main window and registers their frames with the conference, then
// builds the local files item and wires the Share menu. FDataModule must exist by now.
void TFormMain::ConnectShareHandlers() {
    SetLiveShareMainWindow(&MainWindowForLiveShares());
    RegisterLiveShareFrames(FDataModule->GetConference());
    Guarded(this, u"ConnectShareHandlers", [&] {
        MenuItemOpenFilesListLocal = new TvxMenuItem(this);
        MenuItemOpenFilesListLocal->SetName(u"MenuItemOpenFilesListLocal");
        MenuItemOpenFilesListLocal->SetText(u"from My Computer");
        MenuItemOpenFilesListLocal->SetParent(MenuItemOpenFilesList);
        MenuItemOpenFilesListLocal->SetIndex(0);
        MenuItemOpenFilesListLocal->OnClick = [this](TObject*) { ShareFiles(); };
        MenuItemDesktop->OnClick = [this](TObject*) { ShareDesktop(); };
        MenuItemApplication->OnClick = [this](TObject*) { ShareApplicationChooser(); };
        MenuItemShareVertical->OnClick = [this](TObject*) { ShareDesignApps(0); };
        MenuItemShareDesignApp->OnClick = [this](TObject*) { ShareDesignApps(1); };
        MenuItemShareCustomApp->OnClick = [this](TObject*) { ShareDesignApps(1); };
        MenuItemWhiteBoard->OnClick = [this](TObject*) { ShareWhiteBoard(); };
        MenuItemRegion->OnClick = [this](TObject*) {
            Guarded(this, u"MenuItemRegionClick", [&] { ShareLogic()->ShareRegion(); });
        };
        MenuItemWebBrowser->OnClick = [this](TObject*) {
            Guarded(this, u"MenuItemWebBrowserClick", [&] { ShareLogic()->ShareWebBrowser(); });
        };
        MenuItemOpenFilesListCloud->OnClick = [this](TObject*) {
            Guarded(this, u"MenuItemOpenFilesListCloudClick", [&] { ShareLogic()->ShareDocumentFromCloud(); });
        };
        CheckboxSyncView->GetHint().SetText(u"When Sync view is ON and highlighted in blue, the page or slide you are "
                                            u"viewing will be also viewed by other attendees.");
        CheckboxSyncView->OnChange = MakeMethod(this, &TFormMain::CheckboxSyncViewChange);
        // The welcome tab gets the same mouse handler as the share tabs, so a click on either kind
        // goes through ActivateSelectedShare. It is also the page FActiveSharePage starts with.
        TabItemWelcome->OnMouseDown = MakeMethod(this, &TFormMain::TabItemShareMouseDown);
        FActiveSharePage = TabItemWelcome;
        // The strip does nothing of its own when it changes size.
        TabControlSliderShare->OnResize = nullptr;
    });
}

// The popup runs the same methods as the menu items, so checks such as the one for a desktop
// already shared hold for both. The handlers capture this window, which must outlive the frame's
// use of them.
void TFormMain::ConnectSharePopup(TFramePopupShare& lFrame) {
    lFrame.OnShareDesktop = [this] { ShareDesktop(); };
    lFrame.OnShareApplication = [this] { ShareApplicationChooser(); };
    lFrame.OnShareDesignApps = [this](int32_t lPreferredIndex) { ShareDesignApps(lPreferredIndex); };
    lFrame.OnShareWhiteBoard = [this] { ShareWhiteBoard(); };
    lFrame.OnShareFiles = [this] { ShareFiles(); };
}

// Finds the share window through the tag object of the active tab. A tag that is not a TFormShare
// gives null, and a window that is no longer live is not asked; the answer is false in both cases
// and the Tab key goes its usual way.
bool TFormMain::ActiveShareClaimsTab() {
    return Guarded(this, u"ActiveShareClaimsTab", false, [&] {
        auto* share = FActiveSharePage ? dynamic_cast<TFormShare*>(FActiveSharePage->GetTagObject()) : nullptr;
        return share && TFormShare::IsLive(share) && share->IsHandleTab();
    });
}

void TFormMain::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    // Returning before TForm::KeyDown keeps the form from using Tab to move the focus. Other keys,
    // and Tab without a share that claims it, pass on; KeyUp keeps the same rule, so press and
    // release are treated alike.
    if (Key == vkTab && ActiveShareClaimsTab()) return;
    TForm::KeyDown(Key, KeyChar, Shift);
}

void TFormMain::KeyUp(Word& Key, Char& KeyChar, TShiftState Shift) {
    if (Key == vkTab && ActiveShareClaimsTab()) return;
    TForm::KeyUp(Key, KeyChar, Shift);
}

// ---- IViewShares
void TFormMain::CreateShareView(TvxConference* lConference, TShare* lShare, IViewShare*& lView) {
    lView = Guarded(this, u"CreateShareView", static_cast<IViewShare*>(nullptr), [&]() -> IViewShare* {
        return new TFormShare(lConference, lShare, TabControlSliderShare,
                              MakeMethod(this, &TFormMain::TabItemShareMouseDown),
                              MakeMethod(this, &TFormMain::OnDeleteShareTab), this);
    });
}

// Sets FActiveSharePage itself and does not tell the logic, unlike a click on the welcome tab,
// which sends cWelcomePageDN through ActivateSelectedShare.
void TFormMain::ActivateWelcomePage() {
    Guarded(this, u"ActivateWelcomePage", [&] {
        TabControlSliderShare->SetActiveTab(TabItemWelcome);
        FActiveSharePage = TabItemWelcome;
        TFormShare::CloseAnnotationTool();
    });
}

// Works out what a tab stands for from its tag object. A share or media window is recorded as the
// active page and then reported to the logic by its DN, unless it was active already. Another tab
// is just recorded, except that the welcome tab is also reported, under cWelcomePageDN.
void TFormMain::ActivateSelectedShare(TTabItem* lTab) {
    Guarded(this, u"ActivateSelectedShare", [&] {
        if (!lTab) return;
        TObject* tag = lTab->GetTagObject();
        if (auto* share = dynamic_cast<TFormShare*>(tag)) {
            if (lTab == FActiveSharePage) return;
            // Recorded before the logic is called, so that a call coming back here for the same
            // tab ends at the check above.
            FActiveSharePage = lTab;
            ShareLogic()->ActivateShare(share->GetShareDN());
            return;
        }
        // The annotation tool closes for whatever is not a share window, even for a media tab that
        // was active already.
        TFormShare::CloseAnnotationTool();
        if (auto* media = dynamic_cast<TFormShareMedia*>(tag)) {
            if (lTab == FActiveSharePage) return;
            FActiveSharePage = lTab;
            ShareLogic()->ActivateMediaShare(media->GetShareDN());
            return;
        }
        FActiveSharePage = lTab;
        if (lTab == TabItemWelcome) ShareLogic()->ActivateShare(cWelcomePageDN);
    });
}

void TFormMain::TabItemShareMouseDown(TObject* Sender, TMouseButton Button, TShiftState, float, float) {
    Guarded(this, u"TabItemShareMouseDown", [&] {
        if (Button == TMouseButton::mbLeft) ActivateSelectedShare(dynamic_cast<TTabItem*>(Sender));
    });
}

void TFormMain::OnDeleteShareTab(TvxClosableTabItem* lCurrentTabItem) {
    Guarded(this, u"OnDeleteShareTab", [&] {
        // When a tab other than the active one goes, the page on view stays and no new one has to
        // be chosen.
        if (!lCurrentTabItem || lCurrentTabItem != FActiveSharePage) return;
        const int index = lCurrentTabItem->GetIndex();
        const int count = TabControlSliderShare->GetTabCount();
        // The rule picks the next tab from the closing tab's index, the tab count and a test for
        // which tabs carry a tag object.
        const int next = NextShareTabAfterDelete(
            index, count, [&](int i) { return TabControlSliderShare->GetTab(i)->GetTagObject() != nullptr; });
        if (count == 0) return;
        TTabItem* tab = TabControlSliderShare->GetTab(next);
        TabControlSliderShare->SetActiveTab(tab);
        // FActiveSharePage and the logic are brought into line by the same method a click uses.
        ActivateSelectedShare(tab);
    });
}

void TFormMain::CheckboxSyncViewChange(TObject*) {
    Guarded(this, u"CheckboxSyncViewChange", [&] {
        // While FAllowSyncChange is false a change of the box is not sent on, so code can set the
        // box without it counting as this participant's choice.
        if (!FAllowSyncChange || !HasAttendeeLogic()) return;
        AttendeeLogic()->SetSyncViewing(AttendeeLogic()->GetMyDN(), CheckboxSyncView->GetIsChecked());
    });
}

// ---- the Share menu's commands

void TFormMain::ShareDesktop() {
    Guarded(this, u"ShareDesktop", [&] {
        // A desktop share that exists already has a DN. The request then ends with a notice,
        // before the user is asked for a monitor.
        if (!ShareLogic()->GetShares()->GetDesktopShareDN().empty()) {
            if (FNotificationMessage)
                FNotificationMessage->ShowMessage(cMessageDesktopAlreadyShared, u"", false, true, 0);
            return;
        }
        int32_t monitor = -1;
        if (!SelectMonitorToShare(monitor)) return;
        String dn;
        ShareLogic()->ShareDesktop(monitor, false, dn);
    });
}

void TFormMain::ShareWhiteBoard() {
    Guarded(this, u"ShareWhiteBoard", [&] {
        // The whiteboard takes the strip's size less the margins, and the cast drops the fraction:
        // a strip of 1046.5 by 767 gives 1000 by 700.
        ShareLogic()->ShareWhiteboard(int32_t(TabControlSliderShare->GetWidth() - cWhiteboardMarginWidth),
                                      int32_t(TabControlSliderShare->GetHeight() - cWhiteboardMarginHeight));
        BringToFront();
        if (FFormShare) FFormShare->Deactivate();
    });
}

void TFormMain::ShareFiles() {
    Guarded(this, u"ShareFiles", [&] {
        TConferenceLogic& conference = *ConferenceLogic();
        const String filter =
            ShareFilesFilter(conference.IsFeatureShareDocumentAvailable(), conference.IsFeatureSharePPTAvailable(),
                             conference.IsFeatureShareMediaAvailable());
        String file;
        // Annotation is suspended while the file dialog is open. It is resumed before the answer
        // is looked at, so a cancelled choice or a refused file does not leave it suspended.
        ShareLogic()->InvalidateAnnotationMode();
        const bool chosen = ChooseFileByDialog(Tr(u"Select Files"), filter, file);
        ShareLogic()->ValidateAnnotationMode();
        if (!chosen) return;
        if (IsPortableDeviceFile(file)) {
            TaskMessageDlg(itError, Tr(u"Request Failed"), Tr(u"Files stored on portable devices are not supported."),
                           {}, TvxTaskButtons{tbOK}, int(TFormPosition::MainFormCenter), nullptr, 0);
            return;
        }
        ShareLogic()->ShareFiles(file);
    });
}

// ---- IViewHXDisplayMessage: the questions when somebody asks to control this computer or one of its shares

namespace {

// A question shown without waiting; it frees itself when its window goes.
TvxDisplayMessage* ControlQuestion(const String& lHeader, const String& lText) {
    auto* message = new TvxDisplayMessage();
    message->SetMessageType(dmtTaskDialog);
    message->SetIconType(ditConfirmation);
    message->SetHeader(lHeader);
    message->SetMessage(lText);
    // The order of the captions matters: the press handlers take index 0 as consent and any other
    // index as refusal.
    message->SetButton(Tr(u"Allow control") + u"," + Tr(u"Deny control"));
    return message;
}

} // namespace

// Control is allowed only by the first button; a message that goes without a press denies it. With more than
// one monitor the allowance carries this computer's monitor layout, so that the controller can pick one.
void TFormMain::AskAllowRemoteControl(const String& lUserDN, const String& lUserName) {
    Guarded(this, u"ConferenceRequestRemotePC", [&] {
        TvxDisplayMessage* message = ControlQuestion(
            Tr(u"Remote Control"),
            Format(Tr(u"Do you want to allow %s to remotely control your computer?\nIf so, %s will be able to access "
                      u"your computer and its contents, such as files and settings to which you have access rights. "),
                   {lUserName, lUserName}));
        // Shared by the two handlers: the press stores the answer and OnFree reads it. It cannot
        // be a plain local variable, as the question may still be open when this method has
        // returned.
        auto allowed = std::make_shared<bool>(false);
        message->OnButtonClick = [allowed](TvxDisplayMessage*, int lIndex, bool& lClose) {
            *allowed = lIndex == 0;
            lClose = true;
        };
        message->OnFree = [allowed, lUserDN](TObject*) {
            Guarded(nullptr, u"RequestRemotePCMsgFree", [&] {
                // The question can outlast the meeting; with no attendee logic left there is
                // nobody to pass the answer to.
                if (!HasAttendeeLogic()) return;
                if (*allowed) {
                    // Stays empty with a single monitor, and the allowance is then sent without a
                    // layout.
                    TBytes monitors;
                    if (vxPlatform().GetMonitorCount() > 1) BuildMonitorConfig(monitors);
                    AttendeeLogic()->AllowUserRemoteControl(lUserDN, monitors);
                } else {
                    AttendeeLogic()->DenyUserRemoteControl(lUserDN);
                }
            });
        };
        message->Show(true);
    });
}

// Only a press answers; a message that goes without one sends nothing.
void TFormMain::AskAllowRequestedControl(const String& lUserDN, const String& lUserName, const String& lShareDN,
                                         const String& lShareName) {
    Guarded(this, u"ConferenceShareRequestControl", [&] {
        TvxDisplayMessage* message = ControlQuestion(
            Tr(u"Requesting Control"),
            Format(Tr(u"Do you want to allow %s to control your share \"%s\"?"), {lUserName, lShareName}));
        // Both DNs are copied into the handler because the caller's strings may be gone when a
        // button is pressed. The data module is looked up at that moment too; without one the
        // press closes the question and does nothing else.
        message->OnButtonClick = [lUserDN, lShareDN](TvxDisplayMessage*, int lIndex, bool& lClose) {
            lClose = true;
            Guarded(nullptr, u"RequestShareControlButtonClick", [&] {
                TDataModuleConference* module = DataModuleConference();
                if (!module) return;
                if (lIndex == 0)
                    module->GetConference().SetShareAllowControl(lShareDN, lUserDN);
                else
                    module->GetConference().SetShareDenyControl(lShareDN, lUserDN);
            });
        };
        message->Show(true);
    });
}
