// Recording fakes of every view interface: each call goes to the journal of its TFakeViews with the text
// form of its arguments, and answers what the test scripted there (neutral values otherwise). TFakeViews
// holds one of each view the main window hands to the controller and every view made through them, so a
// logic test reads "these view calls happened in this order with these arguments" from one journal.
// A method added to a view interface gets its recording here, in the same form as its neighbours.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "client/logic/HX.View.AllDevices.h"
#include "client/logic/HX.View.Application.h"
#include "client/logic/HX.View.Attendees.h"
#include "client/logic/HX.View.AudioCallDial.h"
#include "client/logic/HX.View.AudioPreference.h"
#include "client/logic/HX.View.Chats.h"
#include "client/logic/HX.View.CloudStorage.h"
#include "client/logic/HX.View.Conference.h"
#include "client/logic/HX.View.Configurator.h"
#include "client/logic/HX.View.Connections.h"
#include "client/logic/HX.View.DisplayMessage.h"
#include "client/logic/HX.View.Factory.h"
#include "client/logic/HX.View.Files.h"
#include "client/logic/HX.View.InviteMeetingRoom.h"
#include "client/logic/HX.View.Join.h"
#include "client/logic/HX.View.Layout.h"
#include "client/logic/HX.View.Main.h"
#include "client/logic/HX.View.MediaShare.h"
#include "client/logic/HX.View.MyMic.h"
#include "client/logic/HX.View.MyQVPC.h"
#include "client/logic/HX.View.MySpeaker.h"
#include "client/logic/HX.View.MyVideo.h"
#include "client/logic/HX.View.NetworkTools.h"
#include "client/logic/HX.View.NetworkToolsResponse.h"
#include "client/logic/HX.View.Notification.h"
#include "client/logic/HX.View.PTT.h"
#include "client/logic/HX.View.Password.h"
#include "client/logic/HX.View.Printer.h"
#include "client/logic/HX.View.Privileges.h"
#include "client/logic/HX.View.Progress.h"
#include "client/logic/HX.View.RemoteFileAccess.h"
#include "client/logic/HX.View.RemoteRequestStatus.h"
#include "client/logic/HX.View.Settings.h"
#include "client/logic/HX.View.Share.h"
#include "client/logic/HX.View.ShareDocumentStatus.h"
#include "client/logic/HX.View.Video.h"
#include "client/logic/HX.View.WaitingRoom.h"
#include "client/logic/Shared.View.AdjustSize.h"
#include "client/logic/Shared.View.Dialog.h"
#include "client/logic/Shared.View.DisplayMessage.h"
#include "client/logic/Shared.View.FileProgress.h"
#include "client/logic/Shared.View.FileSystem.h"
#include "client/logic/testing/ViewJournal.h"

// Test doubles for the window side of the client logic: the controller under test calls a view
// interface, the fake behind it passes the method name and argument texts to
// TRecordingView::Record, and the TViewAnswer it gets back supplies the return value or out
// parameters. TFakeViews is the centre: it holds the journal, the fixed views as members and the
// created ones in FMade, and each view keeps a reference back to it. A creating fake uses that
// reference to call Make and gives the logic an interface pointer, while the test reaches the same
// object by name through Find. Answers have to be scripted before the logic makes the call that
// needs them.
class TFakeViews;

// The part every recording view shares: its name and kind in the journal and the views it belongs to.
class TRecordingView {
  public:
    // The fixed views are constructed while lViews is itself still being built. The reference may
    // be stored here, but views declared later in TFakeViews, and its FMade and FCounts, do not
    // exist yet at that moment; Journal does.
    TRecordingView(TFakeViews& lViews, String lName, String lKind);
    // Must stay virtual: FMade deletes the created fakes through pointers to this base, which is
    // undefined behaviour without a virtual destructor. It also makes the class polymorphic, which
    // the dynamic_cast in Find needs.
    virtual ~TRecordingView() = default;
    // Deleting the copy here deletes it for the derived fakes too. A copy would write to the same
    // journal under the same name, and its entries could not be told from those of the first view.
    TRecordingView(const TRecordingView&) = delete;
    TRecordingView& operator=(const TRecordingView&) = delete;
    // Returns a reference to the member, so it is valid as long as the view lives. Copy the string
    // if it is needed after the TFakeViews is gone.
    const String& GetName() const { return FName; }
    const String& GetKind() const { return FKind; }
    // Whether the logic released the view (Release, ReleaseView, ReleaseShareView, CloseView, Free).
    bool IsReleased() const { return FReleased; }

  protected:
    // The arguments arrive as finished strings, so an entry is a snapshot: changing or destroying
    // the object behind an argument later does not alter what was recorded. Methods without
    // arguments leave lArgs empty. The order of the strings matters to tests that compare them, so
    // keep it the order of the interface method.
    TViewAnswer Record(const char16_t* lMethod, std::vector<String> lArgs = {});
    // A creating call whose scripted answer is false makes no view.
    static bool IsRefused(const TViewAnswer& lAnswer);
    // Sets the flag and nothing else: the view is neither destroyed nor journalled here, so a
    // releasing method still needs its own Record call. The object stays readable for the test,
    // which can ask IsReleased afterwards.
    void MarkReleased() { FReleased = true; }
    // Protected rather than private because the creating fakes need more than the journal: they
    // reach Make and NextName through it, and the factory also the fixed MediaShares.
    TFakeViews& FViews;

  private:
    // Const because journal entries and lookups refer to the view by this text; a rename halfway
    // would split its calls over two names.
    const String FName;
    const String FKind;
    bool FReleased = false;
};

// The pattern of the fakes below: the interface as first base, TRecordingView as second. Both sit
// at different addresses inside one object, so going from one to the other takes a real C++ cast,
// never a reinterpretation of the pointer. The override on each method makes a changed interface
// signature fail to compile here instead of leaving a fake that is no longer called.
class TFakeViewAllDevices : public IViewAllDevices, public TRecordingView {
  public:
    // The parameter order of views, name, kind is a contract with TFakeViews::Make, which passes
    // those three to whatever type it is given. The defaults allow a call with the views alone,
    // and explicit then keeps a TFakeViews from turning silently into a view.
    explicit TFakeViewAllDevices(TFakeViews& lViews, String lName = u"AllDevices", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void UpdateControls() override;
};

class TFakeViewApplication : public IViewApplication, public TRecordingView {
  public:
    explicit TFakeViewApplication(TFakeViews& lViews, String lName = u"Application", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void SelectApplication(TApplicationInfo* lApplication) override;
    void ShareApplication(TApplicationInfo* lApplication) override;
    // The result is a bare pointer that passes no ownership. An object a test scripts here has to
    // outlive the logic's use of it.
    TObject* GetRunningApplicationsBox() override;
    HWND GetWindowHandle() override;
};

class TFakeViewAttendees : public IViewAttendees, public TRecordingView {
  public:
    explicit TFakeViewAttendees(TFakeViews& lViews, String lName = u"Attendees", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void UpdateControls() override;
    void HideMicControls() override;
    void HideVoIPControls() override;
    void HidePhoneControls() override;
    void IntercallConnected(const String& lUserDN) override;
    void HideVideoControls() override;
    void UpdateUserGroups() override;
    void DeleteUser(const String& lUserDN) override;
    // The answer travels through the reference, as the method returns void. The logic sees a
    // selection by reading its own variable after the call.
    void GetSelectedUserDN(String& lUserDN) override;
    void GetSelectedUserDNs(std::vector<String>& lUserDNs) override;
    void PaintUser(const String& lUserDN) override;
    void UpdateUserCN(const String& lUserDN, const String& lName) override;
    // Unlike the other Update methods of this class it returns something: the caller gets a level
    // back, so a test whose logic depends on that level has to script it.
    TUserLevel UpdateUserLevel(const String& lUserDN) override;
    // Takes the user explicitly instead of asking GetSelectedUserDN, so the journal shows which
    // user the logic meant even when the scripted selection is another one.
    void UpdateSelectedUserControls(const String& lUserDN, TAudioConferenceType lAudioConferenceType) override;
    void AddRaiseHand(const String& lUserDN, const String& lName) override;
    void DeleteRaiseHand(const String& lUserDN) override;
    void DeleteRaiseHandAll() override;
    void UpdateRaiseHandTab() override;
    void HideRaiseHandTab() override;
    void AddWaitingUser(const String& lUserDN) override;
    void DeleteWaitingUser(const String& lUserDN) override;
};

class TFakeViewAudioCallDial : public IViewAudioCallDial, public TRecordingView {
  public:
    explicit TFakeViewAudioCallDial(TFakeViews& lViews, String lName = u"AudioCallDial", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void ShowCallDial() override;
    void CloseCallDial() override;
};

class TFakeViewAudioPreference : public IViewAudioPreference, public TRecordingView {
  public:
    explicit TFakeViewAudioPreference(TFakeViews& lViews, String lName = u"AudioPreference", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void Show(bool lForPhoneBridge) override;
    void UpdateControls() override;
    void ClearSelectedStatus() override;
};

// One object stands for one chat tab, yet CloseChat and ActivateChat still take a DN. The journal
// therefore shows both the view that was called and the DN it was called with, and a test can
// check that they agree.
class TFakeViewChat : public IViewChat, public TRecordingView {
  public:
    explicit TFakeViewChat(TFakeViews& lViews, String lName = u"Chat", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    // Not among the releasing calls named at IsReleased, so check the closing of a chat by its
    // journal entry rather than by that flag.
    void CloseChat(const String& lChatDN) override;
    void ActivateChat(const String& lChatDN) override;
    bool IsChatVisible() override;
    int32_t GetTabIndex() override;
    void FloatStateChanged(bool lFloating) override;
    // The message comes in two forms, as RTF bytes and as plain text. Comparing lText is usually
    // simpler, since RTF carries formatting codes around the words.
    void AddText(const String& lUserDN, const String& lUserName, const TBytes& lRTF, const String& lText) override;
};

class TFakeViewCloudStorage : public IViewCloudStorage, public TRecordingView {
  public:
    explicit TFakeViewCloudStorage(TFakeViews& lViews, String lName = u"CloudStorage", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void ShowCloudStorageView(int32_t lLaunchKind) override;
    void Close() override;
};

class TFakeViewConference : public IViewConference, public TRecordingView {
  public:
    explicit TFakeViewConference(TFakeViews& lViews, String lName = u"Conference", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void UpdateConferenceAddress(const String& lConferenceDN) override;
    // This call and the three after it carry no arguments, so just the method name and the place
    // in the journal tell the stages of a conference apart. Tests of opening and reconnecting
    // depend on that order.
    void ConferenceOpening() override;
    void ConferenceHasOpened() override;
    void ConferenceHasConnected() override;
    void ConferenceHasDisconnected() override;
    void ConferenceSettingsChanged() override;
    void ConferenceFeaturesChanged(const TConferenceFeatures& lFeatures) override;
    void UpdateLockControls(bool lLocked) override;
};

// The class has no fields, so ShowConfigurator does not feed the questions further down. After a
// call that shows the audio part, IsAudioSettingsShowing and IsAlreadyShown still answer from the
// script or with the neutral value.
class TFakeViewConfigurator : public IViewConfigurator, public TRecordingView {
  public:
    explicit TFakeViewConfigurator(TFakeViews& lViews, String lName = u"Configurator", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void ShowConfigurator(bool lWithVerification, TConfiguratorParts lParts, bool lSinglePage,
                          bool lAutomatically) override;
    void AudioStarted() override;
    void UpdateAudioDevices() override;
    void UpdateVideoDevices() override;
    bool IsVideoSettingsShowing() override;
    bool IsAudioSettingsShowing() override;
    bool IsPhoneSettingsShowing() override;
    bool IsAlreadyShown() override;
};

class TFakeViewConnections : public IViewConnections, public TRecordingView {
  public:
    explicit TFakeViewConnections(TFakeViews& lViews, String lName = u"Connections", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void UpdatePing(int32_t lRating) override;
    void ShowConnectionRating() override;
};

class TFakeViewHXDisplayMessage : public IViewHXDisplayMessage, public TRecordingView {
  public:
    explicit TFakeViewHXDisplayMessage(TFakeViews& lViews, String lName = u"HXDisplayMessage", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    // Both questions return void: the call asks and comes back without a decision. A test that
    // needs the user's yes or no has to give it to the logic by another route than the scripted
    // answer of this call.
    void AskAllowRemoteControl(const String& lUserDN, const String& lUserName) override;
    void AskAllowRequestedControl(const String& lUserDN, const String& lUserName, const String& lShareDN,
                                  const String& lShareName) override;
};

class TFakeViewFiles : public IViewFiles, public TRecordingView {
  public:
    explicit TFakeViewFiles(TFakeViews& lViews, String lName = u"Files", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void UpdateControls() override;
    void Add(const String& lFileDN, const String& lFileName) override;
    void Delete(const String& lFileDN) override;
    // The name comes back through lFileName, while lFileDN is the key that goes in. Add records
    // the same pair, but the class has no table of files, so a name given to Add is not looked up
    // here.
    void GetFilename(const String& lFileDN, String& lFileName) override;
    // Ownership passes to the caller, which destroys the list when its unique_ptr goes. A list
    // given out once cannot be given out again, so each call needs its own object or null.
    std::unique_ptr<TStringList> GetDstSharedFiles() override;
};

class TFakeViewInviteMeetingRoom : public IViewInviteMeetingRoom, public TRecordingView {
  public:
    explicit TFakeViewInviteMeetingRoom(TFakeViews& lViews, String lName = u"InviteMeetingRoom",
                                        String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void Show(bool lDialInPage) override;
    void UpdateDialInInfrormation() override;
    void UpdateControls() override;
    void OnStatus(const String& lDN, int32_t lStatus, const String& lAddress) override;
};

class TFakeViewJoin : public IViewJoin, public TRecordingView {
  public:
    explicit TFakeViewJoin(TFakeViews& lViews, String lName = u"Join", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    // One call gives three results: whether the user confirmed, the conference ID and the
    // password. Both strings are plain references, so values the logic puts in beforehand can
    // serve as the dialog's initial text. Script all three for a successful join.
    bool ShowJoinDialog(String& lConferenceID, String& lPassword) override;
};

// There are no fields here, so the setters and getters are not connected. After
// SetVideoPIPSize(2), GetVideoPIPSize does not answer 2 unless the test scripts it, and
// FloatVideos does not make IsVideoAreaFloating true. Logic that sets and then reads back needs
// both halves prepared.
class TFakeViewLayout : public IViewLayout, public TRecordingView {
  public:
    explicit TFakeViewLayout(TFakeViews& lViews, String lName = u"Layout", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    // Fills the caller's structure, whereas SetLayoutData takes it const and can just be recorded.
    // A round trip through the two needs a scripted answer here.
    void GetLayoutData(TLayoutData& lData) override;
    void SetLayoutData(const TLayoutData& lData) override;
    void SetRibbonExpanded(bool lExpanded) override;
    bool IsLayoutAvailable() override;
    void OpenSideMenu(bool lAnimate, float lWidth) override;
    void CloseSideMenu(bool lAnimate) override;
    void FloatVideos(const TRect& lBounds) override;
    bool IsVideoAreaFloating() override;
    void DockVideos() override;
    // The bool tells whether there are floating bounds at all; lBounds and lMonitor mean something
    // to the caller when it is true. A test that scripts true should supply both of them as well.
    bool GetFloatingVideosBounds(TRect& lBounds, int32_t& lMonitor) override;
    void GetVideoAreaScreenBounds(TRect& lBounds) override;
    void FloatChats(const TRect& lBounds) override;
    bool IsChatFloating() override;
    void DockChats() override;
    bool GetFloatingChatsBounds(TRect& lBounds, int32_t& lMonitor) override;
    void GetChatScreenBounds(TRect& lBounds) override;
    void GetDocksiteSize(TSize& lSize) override;
    void GetShareAreaSize(TSize& lSize) override;
    void GetVideoAreaSize(TSize& lSize) override;
    float GetSideMenuWidth() override;
    TScreenLayout GetCurrentLayout() override;
    void SetFollowMyLayoutChecked(bool lChecked) override;
    bool IsFollowMyLayoutChecked() override;
    void SetMainVideoUser(const String& lUserDN) override;
    void SetVideoPIPSize(int32_t lSize) override;
    int32_t GetVideoPIPSize() override;
    bool IsFullScreenBarVisible() override;
    void SetFullScreen(bool lOn) override;
    void ChangedSideMenuActiveType() override;
    bool IsLayoutLocked() override;
    void ExtraLayoutHook() override;
    void GetClassicMinSize(TSize& lSize) override;
    void GetVideoSplitterClientMinSize(TSize& lSize) override;
    void GetVideoSplitterMinSize(TSize& lSize) override;
    bool IsFloatingAreaMinimized(int32_t lArea) override;
    void SetMainFormBounds(const TRect& lBounds) override;
    // Returns void, unlike the floating variants with the same two out parameters, so the caller
    // has no sign that the bounds are missing and uses whatever is in them.
    void GetMainFormBounds(TRect& lBounds, int32_t& lMonitor) override;
};

// IsClosing answers true after CloseMainForm unless scripted.
class TFakeViewMain : public IViewMain, public TRecordingView {
  public:
    explicit TFakeViewMain(TFakeViews& lViews, String lName = u"Main", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    // Besides being recorded this changes what IsClosing answers, through FClosing. Nothing is
    // really closed: the object stays usable and later calls are still journalled.
    void CloseMainForm(bool lForce) override;
    bool IsClosing() override;
    void UpdateCaption(const String& lText) override;
    void UpdateControls() override;
    void Reset() override;
    void VoIPAudioLockup() override;
    HWND GetWindowHandle() override;
    bool ShowTermsOfService() override;
    void ProcessMessages() override;
    void PrivilegesChanged(const String& lUserDN, TPrivileges lPrivileges, const String& lTitle, const String& lMessage,
                           int32_t lDisplayTimeMs) override;
    void UserLevelChanged(const String& lUserDN, TUserLevel lLevel, const String& lTitle,
                          const String& lMessage) override;
    void UpdateAttendeeNumber() override;
    void ActivateMainForm() override;
    void CloseMainMenu() override;
    void UpdateAudioEnabled(bool lEnabled) override;
    void HideAudioControls() override;
    // Declared with override, so the interface has this slot and the next one. Neither takes an
    // argument or returns a value, which leaves the call itself as the whole of the record.
    void Reserved16() override;
    void Reserved17() override;
    void UpdateAudioControlMenu(TAudioType lAudioType, bool lSelfControl, TUserLevel lOwnLevel) override;
    void UpdateSpeakerMuteState(bool lMuted) override;
    void UpdateAudioVideoControls() override;
    void ReloadAudioSettings(const String& lUserDN) override;
    void UpdateIntegratedAudio() override;
    void UpdateAudioSourceControls() override;
    void UpdateVideoQuality(TUserLevel lOwnLevel, TVideoQuality lQuality) override;
    // Four integers of the same type follow the level, as width, height, default width, default
    // height. A swap compiles without complaint, so the recorded order is what catches it: 1280,
    // 720, 640, 360 reads as a 1280 by 720 limit with a 640 by 360 default.
    void UpdateVideoResolutionControls(TUserLevel lOwnLevel, int32_t lMaxWidth, int32_t lMaxHeight,
                                       int32_t lDefaultMaxWidth, int32_t lDefaultMaxHeight) override;
    void HideVideoControls() override;
    void UpdateVideoControlMenu(TVideoType lVideoType, bool lSelfControl, TUserLevel lOwnLevel) override;
    void ReloadVideoSettings(const String& lUserDN) override;
    void UpdateFrameRateMenu(int32_t lFrames, bool lIsHost) override;
    void ShowChat(bool lActivate) override;
    void HideChat() override;
    void ShowAttendees() override;
    void HideAttendees() override;
    // Returns a double that the logic may go on calculating with, so the neutral answer can matter
    // in a test of profiling.
    double ShowMediaProfiling(TConferenceMediaSharePresenter* lShare) override;
    // Three out parameters beside the result: name, password and whether to save them. The logic
    // can act on lSave on its own, so script it on purpose in tests of remembered credentials.
    bool GetUserNamePassword(String& lUser, String& lPassword, bool& lSave) override;
    void UpdateDefaultRoleMenu(TUserLevel lRole) override;
    void StopRecordingCloud() override;
    void ShowRecordingByOthers(const String& lUserDN) override;
    void HideRecordingByOthers() override;
    void SetRecordingCloudState(TRecordingState lState, int32_t lSeconds) override;
    void NotifyLocalRecordingError() override;
    void NotifyLocalRecordingWarning() override;
    void PhoneBridgeConnection(bool lConnected) override;
    void AskScreenName(const String& lDefaultName) override;
    // The result and lDoNotShowAgain are separate answers, and a user can give either without the
    // other. The message is passed as a const reference to a shared_ptr, so the call itself takes
    // no share in its ownership.
    bool ShowDeviceMessage(const std::shared_ptr<IvxDeviceMessage>& lMessage, bool& lDoNotShowAgain) override;
    bool SelectMonitor(const TBytes& lMonitors, int32_t& lMonitor) override;
    // Answers with a list, where SelectMonitor answers with one index. The bool is separate from
    // the list, so a confirmed choice with an empty lChosen is a case a test can build.
    bool SelectMonitors(const TBytes& lMonitors, std::vector<int32_t>& lChosen) override;
    // The settings object is passed by non-const reference: in a real dialog the user's choices
    // end up in it. ApplyHotKeys has the same signature shape but returns nothing.
    bool ShowShareLiveOptions(TXMLHXSettings& lSettings) override;
    void ApplyHotKeys(TXMLHXSettings& lSettings) override;
    void HotKeyPressed(bool lApply) override;
    // Because the logic asks the view for the key state, a test can script a held key without
    // touching the real keyboard.
    bool IsKeyDown(int32_t lVirtualKey) override;
    void SetContactsMenuVisible(bool lVisible) override;
    void ShowGuidance(bool lAutomatically) override;
    void CloseGuidance() override;

  private:
    // Starts false, so a fresh main view does not report closing. A scripted answer for IsClosing
    // takes precedence over this flag.
    bool FClosing = false;
};

// No fields, so a zoom given to UpdateZoomRate or a volume given to SetVolume is recorded and not
// kept: after UpdateZoomRate(150), GetZoom answers 150 just when the test scripted it.
class TFakeViewMediaShare : public IViewMediaShare, public TRecordingView {
  public:
    explicit TFakeViewMediaShare(TFakeViews& lViews, String lName = u"MediaShare", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    // CloseView is named among the releasing calls at IsReleased and Delete is not. A test that
    // wants to know which of the two the logic used should read the journal.
    void CloseView() override;
    void Delete() override;
    void UpdateControls() override;
    void ActivateView() override;
    int32_t GetZoom() override;
    void UpdateZoomRate(int32_t lZoomRate) override;
    void SetVolume(int32_t lVolume) override;
};

class TFakeViewMyMic : public IViewMyMic, public TRecordingView {
  public:
    explicit TFakeViewMyMic(TFakeViews& lViews, String lName = u"MyMic", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void UpdateControls() override;
};

class TFakeViewMyQVPC : public IViewMyQVPC, public TRecordingView {
  public:
    explicit TFakeViewMyQVPC(TFakeViews& lViews, String lName = u"MyQVPC", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void UpdateControls() override;
};

class TFakeViewMySpeaker : public IViewMySpeaker, public TRecordingView {
  public:
    explicit TFakeViewMySpeaker(TFakeViews& lViews, String lName = u"MySpeaker", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void UpdateControls() override;
};

class TFakeViewMyVideo : public IViewMyVideo, public TRecordingView {
  public:
    explicit TFakeViewMyVideo(TFakeViews& lViews, String lName = u"MyVideo", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void UpdateControls() override;
};

class TFakeViewHop : public IViewHop, public TRecordingView {
  public:
    explicit TFakeViewHop(TFakeViews& lViews, String lName = u"Hop", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void UpdateHop() override;
};

class TFakeViewNetworkTools : public IViewNetworkTools, public TRecordingView {
  public:
    explicit TFakeViewNetworkTools(TFakeViews& lViews, String lName = u"NetworkTools", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void Show(TNetworkTool lTool) override;
    void CloseView() override;
    void TestStarted(TNetworkTool lTool) override;
    void TestStopped(TNetworkTool lTool, bool lHasReport) override;
    // Note the order of the numbers: here and in UpdateDownStream the bars come before the status
    // text and the progress after it.
    void UpdateUpstream(int32_t lRate, int32_t lBars, const String& lStatus, int32_t lProgress) override;
    void UpdateDownStream(int32_t lRate, int32_t lBars, const String& lStatus, int32_t lProgress) override;
    // The last two integers are progress and then bars, the reverse of UpdateRouting, which takes
    // bars first. Mixing them up compiles, so with progress 80 and 4 bars expect 80 and then 4 at
    // the end of this call's arguments, but 4 and then 80 at the start of UpdateRouting's.
    void UpdateLatency(int32_t lLastMs, int32_t lAverageMs, const String& lStatus, const String& lErrors,
                       double lErrorRate, int32_t lProgress, int32_t lBars) override;
    void UpdateRouting(int32_t lBars, int32_t lProgress, const String& lStatus) override;
    void ShowRequestNotice(const String& lNotice) override;
    // Hands out a view although the method returns void: the caller learns the result from
    // lHopView. The object behind it is a TFakeViewHop, whose UpdateHop calls are recorded under
    // its own name.
    void GetHopView(THop* lHop, IViewHop*& lHopView) override;
};

class TFakeViewNetworkToolsResponse : public IViewNetworkToolsResponse, public TRecordingView {
  public:
    explicit TFakeViewNetworkToolsResponse(TFakeViews& lViews, String lName = u"NetworkToolsResponse",
                                           String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void ShowResponse(const String& lHeader, const String& lCaption, const String& lText) override;
};

// Unless scripted, GetMessageType answers the type shown last (none after HideMessage),
// GetElapsedMs the logic clock's time since it was shown, GetUnableToConnect the flag set last.
class TFakeViewNotification : public IViewNotification, public TRecordingView {
  public:
    explicit TFakeViewNotification(TFakeViews& lViews, String lName = u"Notification", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    int32_t GetMessageType() override;
    int64_t GetElapsedMs() override;
    bool GetUnableToConnect() override;
    void SetUnableToConnect(bool lValue) override;
    void ShowMessage(int32_t lMessageType, const String& lText, bool lShowActivity, bool lAnimate,
                     int32_t lAutoHideMs) override;
    void HideMessage() override;

  private:
    // Set to the no-message value at the start, so a notification that has shown nothing answers
    // the same as one that was hidden.
    int32_t FMessageType = cMessageNone;
    // A reading of the logic clock, not of real time. If that clock advances by 300 ms after
    // ShowMessage, GetElapsedMs answers 300 however long the test itself took. The initial 0 is a
    // placeholder and not a time at which something was shown.
    int64_t FShownAt = 0;
    // Separate from the message state, since SetUnableToConnect and GetUnableToConnect are calls
    // of their own and do not depend on a message being shown.
    bool FUnableToConnect = false;
};

class TFakeViewPTT : public IViewPTT, public TRecordingView {
  public:
    explicit TFakeViewPTT(TFakeViews& lViews, String lName = u"PTT", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void UpdateEnable(bool lEnabled) override;
};

class TFakeViewPassword : public IViewPassword, public TRecordingView {
  public:
    explicit TFakeViewPassword(TFakeViews& lViews, String lName = u"Password", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    // lPassword is passed by reference and carries the typed text back, while the bool says
    // whether the dialog was confirmed. A test of a cancelled prompt scripts false, a test of a
    // wrong password true with a text.
    bool Execute(int32_t lOption, String& lPassword) override;
    void ClosePassword() override;
    // Distinct from ClosePassword: this is the one named among the releasing calls. The logic must
    // not use its pointer afterwards, although the fake object itself still exists for the test.
    void Release() override;
};

class TFakeViewPrinter : public IViewPrinter, public TRecordingView {
  public:
    explicit TFakeViewPrinter(TFakeViews& lViews, String lName = u"Printer", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void PrintBitmap(const String& lTitle, TvxBitmap* lBitmap) override;
};

class TFakeViewPrivileges : public IViewPrivileges, public TRecordingView {
  public:
    explicit TFakeViewPrivileges(TFakeViews& lViews, String lName = u"Privileges", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void ShowPrivileges() override;
    void UpdatePrivileges(const String& lUserDN) override;
    // The class keeps no DN, so ShowPrivileges, which has no argument, does not show whose
    // privileges are meant. Read the SetUserDN entry before it in the journal.
    void SetUserDN(const String& lUserDN) override;
    void Release() override;
};

class TFakeViewProgress : public IViewProgress, public TRecordingView {
  public:
    explicit TFakeViewProgress(TFakeViews& lViews, String lName = u"Progress", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void ShowProgress(const String& lCaption, int32_t lOptions, int32_t lMinimum, int32_t lMaximum) override;
    // The value is bare, because the range was given to ShowProgress. To judge an entry of 40,
    // look back for that call: with 0 and 80 as its limits, 40 is the halfway point.
    void SetProgress(int32_t lValue, const String& lText) override;
    void Release() override;
};

class TFakeViewRemoteFileAccess : public IViewRemoteFileAccess, public TRecordingView {
  public:
    explicit TFakeViewRemoteFileAccess(TFakeViews& lViews, String lName = u"RemoteFileAccess", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void Show() override;
    void Close() override;
    // One call per entry, without the folder it belongs to. The path is in the preceding BeginList
    // entry, so the journal order is what ties files to a folder.
    void AddList(const String& lName, int64_t lSize, int32_t lAttributes, TDateTime lTime) override;
    void BeginList(const String& lDesktopPath) override;
    void EndList() override;
    // lAbort is the way for the view to stop the transfer: the logic reads it after the call.
    // Script it as true for one progress step to test a cancelled upload.
    void ConferenceFileUploadProgress(const String& lDN, const String& lPath, const String& lName, int32_t lPercent,
                                      bool& lAbort) override;
    void EndProgress(const String& lDN) override;
    // The class has no field for the DN that CreateRemoteFileAccessView receives, so script this
    // answer when the logic compares users.
    String GetUserDN() override;
    void NotifyCopyable(bool lCanCopy) override;
};

class TFakeViewRemoteRequestStatus : public IViewRemoteRequestStatus, public TRecordingView {
  public:
    explicit TFakeViewRemoteRequestStatus(TFakeViews& lViews, String lName = u"RemoteRequestStatus",
                                          String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void ShowRequest(const String& lRequest, const String& lUserName) override;
    void SetStatus(const String& lText) override;
};

class TFakeViewSettings : public IViewSettings, public TRecordingView {
  public:
    explicit TFakeViewSettings(TFakeViews& lViews, String lName = u"Settings", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    bool ShowSettings(int32_t lPage) override;
    void CloseSettings() override;
    void UpdateAudioDevices() override;
    void UpdateVideoDevices() override;
    void Release() override;
};

// Like the layout fake it has no fields: SetZoom, SetScroll and SetPage leave their values in the
// journal, while GetZoom, IsScrollChecked and GetScrollInfo answer from the script. After
// SetZoom(200), GetZoom gives 200 just if the test says so.
class TFakeViewShare : public IViewShare, public TRecordingView {
  public:
    explicit TFakeViewShare(TFakeViews& lViews, String lName = u"Share", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void ReleaseShareView() override;
    void UpdateControls() override;
    void ActivateShare() override;
    void InvalidateShare() override;
    int32_t GetZoom() override;
    void SetZoom(int32_t lZoomRate) override;
    bool IsScrollChecked() override;
    // Fills two structures of the same type, horizontal first. Exchanging them compiles, so give
    // the two different values in a test that depends on the direction.
    void GetScrollInfo(TShareScrollInfo& lHorizontal, TShareScrollInfo& lVertical) override;
    void SetScroll(float lX, float lY) override;
    void ShowDefaultFit() override;
    void SetPage(int32_t lPage) override;
    void ShowPage(TSharePage lPage) override;
    void DownloadProgress(int32_t lPercent, const String& lShareName) override;
    void DownloadEnd(const String& lShareName, int32_t lPageCount) override;
    // Returns void, so the outcome of the confirmation does not come back from this call. A test
    // has to continue the stop by calling the logic itself.
    void ShareLiveStopWithConfirmation() override;
    // The bitmap is a raw pointer and the signature transfers no ownership. The journal holds
    // text, so a test cannot get at the picture later through the recorded entry.
    void ShareLiveSaveRequest(TvxBitmap* lBitmap) override;
    void SetClipboardText(const String& lText) override;
    void SetRotation(int32_t lAngle) override;
    void NotifySaveResult(const String& lFileName, int32_t lResult) override;
    void NotifySnapshotResult(int32_t lResult) override;
    void NotifyPrintResult(int32_t lError) override;
};

class TFakeViewShareDocumentStatus : public IViewShareDocumentStatus, public TRecordingView {
  public:
    explicit TFakeViewShareDocumentStatus(TFakeViews& lViews, String lName = u"ShareDocumentStatus",
                                          String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void ShowStatus() override;
    void CloseStatus() override;
    void UpdateStatus(TDocumentStep lStep) override;
};

// One object per user's video. Name, floating state and bounds are not stored: SetUserCN does not
// feed GetUserCN, nor do Float and Dock feed IsFloating, so logic that moves a video and then asks
// where it is needs scripted answers.
class TFakeViewVideo : public IViewVideo, public TRecordingView {
  public:
    explicit TFakeViewVideo(TFakeViews& lViews, String lName = u"Video", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void SetUserCN(const String& lName) override;
    String GetUserCN() override;
    void SetVideoState(TVideoState lState) override;
    void SetAudioState(TAudioState lState) override;
    TRect GetBounds() override;
    TRect GetClientBounds() override;
    int32_t GetMonitorIndex() override;
    bool IsFloating() override;
    TPoint GetScreenPosition() override;
    void PaintView() override;
    void ReleaseView() override;
    // lBounds is a non-const reference, so the view may correct the rectangle the logic proposes.
    // The caller should go on with the value after the call, and a test can script a different one
    // to check that.
    void Float(bool lForce, TRect& lBounds) override;
    void Dock() override;
    void UpdateSourceSize() override;
    void UpdateMyUserLevel() override;
    void UpdateMyPrivileges() override;
    void UpdatePrivileges() override;
    void UpdateShowNames() override;
    void UpdateAudioType(TAudioType lAudioType, bool lSelfControl) override;
    void UpdateVideoType(TVideoType lVideoType, bool lSelfControl) override;
    void UpdateAudioConferenceType(TAudioConferenceType lType) override;
    void UpdateIntercallState(bool lMuted) override;
};

class TFakeViewWaitingRoom : public IViewWaitingRoom, public TRecordingView {
  public:
    explicit TFakeViewWaitingRoom(TFakeViews& lViews, String lName = u"WaitingRoom", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void ShowWaitingRoom() override;
    void CloseWaitingRoom() override;
    void Update(int32_t lFirst, int32_t lSecond) override;
};

class TFakeViewAdjustSize : public IViewAdjustSize, public TRecordingView {
  public:
    explicit TFakeViewAdjustSize(TFakeViews& lViews, String lName = u"AdjustSize", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void AdjustSize() override;
};

class TFakeViewDialog : public IViewDialog, public TRecordingView {
  public:
    explicit TFakeViewDialog(TFakeViews& lViews, String lName = u"Dialog", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    // The two overloads differ in the fifth argument: the common buttons here, an extra text in
    // the other. Both have to be overridden, because overriding one alone would hide the other
    // from calls made through this class. The returned number tells the logic which button was
    // pressed.
    int32_t TaskMessageDlg(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                           const std::vector<String>& lCustomButtons, TvxTaskButtons lCommonButtons, int32_t lPosition,
                           TObject* lOwner, int32_t lReserved) override;
    int32_t TaskMessageDlg(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                           const std::vector<String>& lCustomButtons, const String& lExtraText,
                           TvxTaskButtons lCommonButtons, int32_t lPosition, TObject* lOwner,
                           int32_t lReserved) override;
    // Two answers in one call: the button as the result and the tick box through lChecked, which
    // also brings in its initial state. Logic that remembers the tick usually combines both, so
    // script them together.
    int32_t TaskMessageDlgWithVerification(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                                           const String& lVerificationText, bool& lChecked,
                                           const std::vector<String>& lCustomButtons, TvxTaskButtons lCommonButtons,
                                           int32_t lPosition, int32_t lReserved) override;
    void CloseAllTaskDlg() override;
};

class TFakeViewDisplayMessage : public IViewDisplayMessage, public TRecordingView {
  public:
    explicit TFakeViewDisplayMessage(TFakeViews& lViews, String lName = u"DisplayMessage", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void DisplayMessage(const TBytes& lData) override;
};

class TFakeViewFileProgress : public IViewFileProgress, public TRecordingView {
  public:
    explicit TFakeViewFileProgress(TFakeViews& lViews, String lName = u"FileProgress", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    // The logic polls this during a transfer, so it is the counterpart of the lAbort parameter of
    // the remote file view. Script true to let a transfer see a cancel request.
    bool GetAbort() override;
    // This lKind is a number from the logic and has nothing to do with the journal kind that
    // GetKind returns.
    void Initialize(int32_t lKind, const String& lTitle, const String& lFileName, bool lUpload) override;
    void ShowProgress() override;
    void CloseProgress() override;
    void SetProgress(int32_t lPercent) override;
};

class TFakeViewFileSystem : public IViewFileSystem, public TRecordingView {
  public:
    explicit TFakeViewFileSystem(TFakeViews& lViews, String lName = u"FileSystem", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    void Initialize() override;
    void SetViewParent(TObject* lParent) override;
    void MoveToDesktop() override;
    void RefreshEntries() override;
    // Named like the Free of a real control but it destroys nothing here: it is one of the
    // releasing calls, and TFakeViews remains the owner.
    void Free() override;
    // The three getters from here on return through their reference parameter, and none has a
    // result that says nothing is selected. The caller has to recognise that from an empty string
    // or an empty list.
    void GetSelectedItem(String& lPath) override;
    void GetSelectedFolderFiles(std::vector<String>& lPaths) override;
    void GetCurrentFolder(String& lPath) override;
};

// CreateChatView makes "Chat[DN]" (none when its answer is false).
class TFakeViewChats : public IViewChats, public TRecordingView {
  public:
    explicit TFakeViewChats(TFakeViews& lViews, String lName = u"Chats", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    // The result is given through lView alone, so a caller has to test it for null to notice a
    // refusal. The DN in the name makes a chat easy to find, but creating the chat for one DN
    // twice makes two views with the same name; Find then gives the second and GetMadeViews lists
    // both.
    void CreateChatView(const String& lChatDN, IViewChat*& lView) override;
    void Flash(int32_t lTabIndex) override;
    void UpdateControls() override;
};

// Each Create call makes a new recording view (none when its answer is false); the waiting-room and
// cloud-storage views are made once and kept until cleared. CreateMediaSharesView answers the fixed MediaShares;
// file progress windows are numbered ("FileProgress#1"), as several run at once.
class TFakeViewFactory : public IViewFactory, public TRecordingView {
  public:
    explicit TFakeViewFactory(TFakeViews& lViews, String lName = u"Factory", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    // The creating methods return interface pointers without ownership: the fakes belong to
    // TFakeViews and the logic must not delete them. A refusal comes back as null, so scripting
    // false tests how the logic copes without its window.
    IViewAudioPreference* CreateAudioPreferenceView() override;
    IViewPassword* CreatePasswordView() override;
    IViewConfigurator* CreateConfiguratorView() override;
    IViewSettings* CreateSettingsView() override;
    IViewNetworkTools* CreateNetworkToolsView(TNetworkTools* lNetworkTools) override;
    IViewRemoteRequestStatus* CreateRemoteRequestStatusView() override;
    IViewShareDocumentStatus* CreateShareDocumentStatusView() override;
    IViewNetworkToolsResponse* CreateNetworkToolsResponseView() override;
    IViewProgress* CreateProgressView() override;
    // The numbering keeps parallel transfers apart: two running at once are found as
    // FileProgress#1 and FileProgress#2, whereas an unnumbered name would give just the later one.
    IViewFileProgress* CreateFileProgressView() override;
    // The exception among the Create methods: it returns a member of TFakeViews, so repeated calls
    // give the same object and it does not depend on Make.
    IViewMediaShares* CreateMediaSharesView() override;
    IViewPTT* CreatePTTView() override;
    IViewRemoteFileAccess* CreateRemoteFileAccessView(const String& lFilesDN, const String& lUserDN) override;
    IViewPrivileges* CreatePrivilegesView() override;
    IViewInviteMeetingRoom* CreateInviteMeetingRoomView() override;
    // Three results in one call: the bool, the view and whether it was made just now. lIsNew lets
    // the logic do its one-time setup once; a second call without ClearCloudStorageView in between
    // gets the kept view.
    bool GetCloudStorageView(IViewCloudStorage*& lView, bool& lIsNew) override;
    bool GetWaitingRoomView(bool lUsesWaitingList, IViewWaitingRoom*& lView, bool& lIsNew) override;
    // Ends the reuse of the kept waiting-room view, so that the next GetWaitingRoomView makes
    // another. Both then have the same name, and a lookup finds the newer one.
    void ClearWaitingRoomView() override;
    void Clear() override;
    void ClearCloudStorageView() override;
    bool HasWaitingRoomView() override;

  private:
    // Not an owner, and the same goes for FWaitingRoom: the objects are held by TFakeViews. It
    // destroys its created views before the factory, so these pointers are already dangling when
    // the factory is destroyed and must not be followed or deleted there.
    TFakeViewCloudStorage* FCloudStorage = nullptr;
    TFakeViewWaitingRoom* FWaitingRoom = nullptr;
};

// CreateMediaShareView makes "MediaShare#n" (none when its answer is false).
class TFakeViewMediaShares : public IViewMediaShares, public TRecordingView {
  public:
    explicit TFakeViewMediaShares(TFakeViews& lViews, String lName = u"MediaShares", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    // Numbered rather than named after the share, so a test has to know in which order the shares
    // were opened. The result comes back through lView, with null for a refusal.
    void CreateMediaShareView(TvxConference* lConference, TMediaShare* lShare, IViewMediaShare*& lView) override;
};

// CreateShareView makes "Share#n", numbered from 1 (none when its answer is false).
class TFakeViewShares : public IViewShares, public TRecordingView {
  public:
    explicit TFakeViewShares(TFakeViews& lViews, String lName = u"Shares", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    // Uses the kind Share, whose numbers run apart from those of MediaShare: opening one of each
    // gives Share#1 and MediaShare#1.
    void CreateShareView(TvxConference* lConference, TShare* lShare, IViewShare*& lView) override;
    void ActivateWelcomePage() override;
};

// CreateVideoView makes "Video[DN]" (none when its answer is false).
class TFakeViewVideos : public IViewVideos, public TRecordingView {
  public:
    explicit TFakeViewVideos(TFakeViews& lViews, String lName = u"Videos", String lKind = String())
        : TRecordingView(lViews, std::move(lName), std::move(lKind)) {}
    // Recorded but not kept, as with SetAspectRatio below. GetPIPRatio answers a scripted 0.25 if
    // there is one and not the ratio set here.
    void SetPIPRatio(double lRatio) override;
    double GetPIPRatio() override;
    void SetAspectRatio(TVideoAspectRatio lAspectRatio) override;
    TVideoAspectRatio GetAspectRatio() override;
    // Returns the view directly, unlike the chat and share creators with their out parameter, and
    // null stands for a refusal. Closing and reopening the video of one user gives a second view
    // with the same name, so fetch it again with Find after reopening.
    IViewVideo* CreateVideoView(const String& lUserDN) override;
    void UpdateLayout() override;
    void ConferenceFeaturesChanged(const TConferenceFeatures& lFeatures) override;
    void SetToForeGound(const String& lUserDN) override;
    void UpdateShowNames() override;
    void UpdateMainUserDN(const String& lUserDN) override;
    void UpdateVideoStyle(TVideoStyle lOldStyle, TVideoStyle lNewStyle) override;
    void VideoShowNamesChanged(bool lShowNames) override;
    void VideoAspectRatioChanged(TVideoAspectRatio lAspectRatio) override;
};

// The main window's views with one journal, and every view made through them. Views made later are
// found by name ("Chat[DN]", "Video[DN]", "Share#1", "Password"); the last one made wins a name.
class TFakeViews {
  public:
    // Runs after the members below are initialized, so its body may use the journal, the fixed
    // views and the empty list of made ones.
    TFakeViews();
    ~TFakeViews();
    // Each view refers to the TFakeViews it was built with, so a copy's views would need rewiring.
    // With the copy deleted no move is generated either, and the object stays at one address for
    // its lifetime.
    TFakeViews(const TFakeViews&) = delete;
    TFakeViews& operator=(const TFakeViews&) = delete;

    // Declaration order also decides destruction, in reverse: the created views go first, then the
    // fixed ones and the journal last, so a view can still reach the journal from its destructor.
    TViewJournal Journal; // first: the views below record into it
    TFakeViewMain Main{*this, u"Main"};
    TFakeViewAttendees Attendees{*this, u"Attendees"};
    TFakeViewChats Chats{*this, u"Chats"};
    TFakeViewFiles Files{*this, u"Files"};
    TFakeViewJoin Join{*this, u"Join"};
    TFakeViewDialog Dialog{*this, u"Dialog"};
    TFakeViewConference Conference{*this, u"Conference"};
    TFakeViewNotification Notification{*this, u"Notification"};
    // The same class as Notification under a second name, which is what separates their entries in
    // the journal. Each has its own message type, time and flag, so hiding one does not affect the
    // other.
    TFakeViewNotification Error{*this, u"Error"};
    TFakeViewDisplayMessage DisplayMessage{*this, u"DisplayMessage"};
    TFakeViewHXDisplayMessage HXDisplayMessage{*this, u"HXDisplayMessage"};
    TFakeViewVideos Videos{*this, u"Videos"};
    TFakeViewShares Shares{*this, u"Shares"};
    TFakeViewMediaShares MediaShares{*this, u"MediaShares"};
    TFakeViewLayout Layout{*this, u"Layout"};
    TFakeViewFactory Factory{*this, u"Factory"};
    TFakeViewConnections Connections{*this, u"Connections"};
    TFakeViewMyVideo MyVideo{*this, u"MyVideo"};
    TFakeViewMyMic MyMic{*this, u"MyMic"};
    TFakeViewMySpeaker MySpeaker{*this, u"MySpeaker"};
    TFakeViewAllDevices AllDevices{*this, u"AllDevices"};
    TFakeViewMyQVPC MyQVPC{*this, u"MyQVPC"};
    TFakeViewPrinter Printer{*this, u"Printer"};

    // The view made last under lName, or null.
    TRecordingView* FindView(const String& lName) const;
    // Gives null in two cases: no view has this name, or the view is not a T. A test that gets
    // null should check the type as well as the spelling. T may also be an interface, such as
    // IViewChat, because dynamic_cast can cross from TRecordingView to the other base. The caller
    // does not own the result.
    template <class T> T* Find(const String& lName) const { return dynamic_cast<T*>(FindView(lName)); }
    // The names of the views made so far, in the order made.
    std::vector<String> GetMadeViews() const;

    // For the creating views: a new view owned here.
    template <class T> T& Make(String lName, String lKind) {
        // T has to offer the constructor of views, name and kind and derive publicly from
        // TRecordingView; otherwise this or the push_back below does not compile. The name is not
        // checked for duplicates, and nothing is journalled at this point.
        auto lView = std::make_unique<T>(*this, std::move(lName), std::move(lKind));
        // Taken before the move, because lView is null after it. The reference stays valid when
        // FMade grows, as the vector moves its pointers and not the views they point to.
        T& lResult = *lView;
        FMade.push_back(std::move(lView));
        return lResult;
    }
    // "Share#1", "Share#2", ...
    String NextName(const String& lKind);

  private:
    // Kept in the order of making, which both GetMadeViews and the rule that the last view wins a
    // name depend on. Declared after the fixed views, so the created ones are destroyed while
    // those still exist.
    std::vector<std::unique_ptr<TRecordingView>> FMade;
    // Counts per kind rather than overall, so the number in a name does not shift when a test also
    // opens views of another kind.
    std::map<String, int> FCounts;
};
