// Each method records its call; the creating and stateful ones also make or keep views and state.
#include "client/logic/testing/RecordingViews.h"

#include "client/logic/HX.Logic.Clock.h"

// FKind is built from FName, not from lName, because lName has already been moved from by then.
// This relies on FName being declared before FKind, since members are initialised in declaration
// order. An empty lKind makes the kind equal to the name, as suits a view that exists once; a view
// made per user or per chat passes both, for example "Chat[cn=ann]" and "Chat".
TRecordingView::TRecordingView(TFakeViews& lViews, String lName, String lKind)
    : FViews(lViews), FName(std::move(lName)), FKind(lKind.empty() ? FName : std::move(lKind)) {}

// The one way from a view into the shared journal: each fake method sends its own name and its
// arguments, already turned into text, and gets back the answer the journal holds for the call.
// Since all views write to the same FViews.Journal, calls on different views keep their order
// relative to each other.
TViewAnswer TRecordingView::Record(const char16_t* lMethod, std::vector<String> lArgs) {
    return FViews.Journal.Record(FName, FKind, lMethod, std::move(lArgs));
}

// Tells a creating method whether to hand out no view. An empty result counts as consent, so views
// are made by default; a result that reads as false refuses, and one that reads as true consents.
// The emptiness check has to come first, or a call without an answer would be judged by what
// ResultAs makes of an empty result.
bool TRecordingView::IsRefused(const TViewAnswer& lAnswer) {
    return !lAnswer.Result.IsEmpty() && !lAnswer.ResultAs<bool>();
}

// ---------------------------------------------------------------- TFakeViewAllDevices

void TFakeViewAllDevices::UpdateControls() {
    // Many view classes journal a call named UpdateControls, so the method name alone does not
    // tell which view was meant; the view name and kind that Record adds do.
    Record(u"UpdateControls");
}

// ---------------------------------------------------------------- TFakeViewApplication

void TFakeViewApplication::SelectApplication(TApplicationInfo* lApplication) {
    Record(u"SelectApplication", {JournalText(lApplication)});
}

void TFakeViewApplication::ShareApplication(TApplicationInfo* lApplication) {
    Record(u"ShareApplication", {JournalText(lApplication)});
}

TObject* TFakeViewApplication::GetRunningApplicationsBox() {
    // The answer is dropped and the result is null in every case, so an answer set for this call
    // has no effect on the caller.
    Record(u"GetRunningApplicationsBox");
    return nullptr;
}

HWND TFakeViewApplication::GetWindowHandle() {
    // No window exists behind the fake; the handle is whatever the answer holds, and code under
    // test must not expect it to work with window functions.
    const TViewAnswer lAnswer = Record(u"GetWindowHandle");
    return lAnswer.ResultAs<HWND>();
}

// ---------------------------------------------------------------- TFakeViewAttendees

void TFakeViewAttendees::UpdateControls() {
    Record(u"UpdateControls");
}

void TFakeViewAttendees::HideMicControls() {
    Record(u"HideMicControls");
}

void TFakeViewAttendees::HideVoIPControls() {
    Record(u"HideVoIPControls");
}

void TFakeViewAttendees::HidePhoneControls() {
    Record(u"HidePhoneControls");
}

void TFakeViewAttendees::IntercallConnected(const String& lUserDN) {
    Record(u"IntercallConnected", {JournalText(lUserDN)});
}

void TFakeViewAttendees::HideVideoControls() {
    Record(u"HideVideoControls");
}

void TFakeViewAttendees::UpdateUserGroups() {
    Record(u"UpdateUserGroups");
}

void TFakeViewAttendees::DeleteUser(const String& lUserDN) {
    Record(u"DeleteUser", {JournalText(lUserDN)});
}

void TFakeViewAttendees::GetSelectedUserDN(String& lUserDN) {
    // The DN travels back through output slot 0 and not through the result, because the method
    // returns nothing. An answer that only sets a result does not reach lUserDN.
    const TViewAnswer lAnswer = Record(u"GetSelectedUserDN");
    lAnswer.Out(0, lUserDN);
}

void TFakeViewAttendees::GetSelectedUserDNs(std::vector<String>& lUserDNs) {
    // The whole list sits in the single output slot 0; the names are not spread over slots 0, 1, 2
    // and so on.
    const TViewAnswer lAnswer = Record(u"GetSelectedUserDNs");
    lAnswer.Out(0, lUserDNs);
}

void TFakeViewAttendees::PaintUser(const String& lUserDN) {
    Record(u"PaintUser", {JournalText(lUserDN)});
}

void TFakeViewAttendees::UpdateUserCN(const String& lUserDN, const String& lName) {
    Record(u"UpdateUserCN", {JournalText(lUserDN), JournalText(lName)});
}

TUserLevel TFakeViewAttendees::UpdateUserLevel(const String& lUserDN) {
    // Although the name speaks of an update, the caller takes a level from this call. The fake
    // stores no level per user, so the value comes from the answer alone.
    const TViewAnswer lAnswer = Record(u"UpdateUserLevel", {JournalText(lUserDN)});
    return lAnswer.ResultAs<TUserLevel>();
}

void TFakeViewAttendees::UpdateSelectedUserControls(const String& lUserDN, TAudioConferenceType lAudioConferenceType) {
    Record(u"UpdateSelectedUserControls", {JournalText(lUserDN), JournalText(lAudioConferenceType)});
}

void TFakeViewAttendees::AddRaiseHand(const String& lUserDN, const String& lName) {
    Record(u"AddRaiseHand", {JournalText(lUserDN), JournalText(lName)});
}

void TFakeViewAttendees::DeleteRaiseHand(const String& lUserDN) {
    Record(u"DeleteRaiseHand", {JournalText(lUserDN)});
}

void TFakeViewAttendees::DeleteRaiseHandAll() {
    // Journalled as one call of its own, with no DeleteRaiseHand entries for the single users, as
    // the fake keeps no list of raised hands. A check for a vanished hand has to consider both
    // calls.
    Record(u"DeleteRaiseHandAll");
}

void TFakeViewAttendees::UpdateRaiseHandTab() {
    Record(u"UpdateRaiseHandTab");
}

void TFakeViewAttendees::HideRaiseHandTab() {
    Record(u"HideRaiseHandTab");
}

void TFakeViewAttendees::AddWaitingUser(const String& lUserDN) {
    Record(u"AddWaitingUser", {JournalText(lUserDN)});
}

void TFakeViewAttendees::DeleteWaitingUser(const String& lUserDN) {
    Record(u"DeleteWaitingUser", {JournalText(lUserDN)});
}

// ---------------------------------------------------------------- TFakeViewAudioCallDial

void TFakeViewAudioCallDial::ShowCallDial() {
    Record(u"ShowCallDial");
}

void TFakeViewAudioCallDial::CloseCallDial() {
    Record(u"CloseCallDial");
}

// ---------------------------------------------------------------- TFakeViewAudioPreference

void TFakeViewAudioPreference::Show(bool lForPhoneBridge) {
    Record(u"Show", {JournalText(lForPhoneBridge)});
}

void TFakeViewAudioPreference::UpdateControls() {
    Record(u"UpdateControls");
}

void TFakeViewAudioPreference::ClearSelectedStatus() {
    Record(u"ClearSelectedStatus");
}

// ---------------------------------------------------------------- TFakeViewChat

void TFakeViewChat::CloseChat(const String& lChatDN) {
    Record(u"CloseChat", {JournalText(lChatDN)});
}

void TFakeViewChat::ActivateChat(const String& lChatDN) {
    Record(u"ActivateChat", {JournalText(lChatDN)});
}

bool TFakeViewChat::IsChatVisible() {
    // ActivateChat and CloseChat do not change this value; the view keeps no visible state. A test
    // that needs a visible chat has to set the answer itself.
    const TViewAnswer lAnswer = Record(u"IsChatVisible");
    return lAnswer.ResultAs<bool>();
}

int32_t TFakeViewChat::GetTabIndex() {
    // The index is not handed out by the fake, so two chat views report different tabs only when
    // their answers differ.
    const TViewAnswer lAnswer = Record(u"GetTabIndex");
    return lAnswer.ResultAs<int32_t>();
}

void TFakeViewChat::FloatStateChanged(bool lFloating) {
    Record(u"FloatStateChanged", {JournalText(lFloating)});
}

// The message is journalled in both forms, the RTF bytes as the third argument and the plain text
// as the fourth, so the two can be checked separately.
void TFakeViewChat::AddText(const String& lUserDN, const String& lUserName, const TBytes& lRTF, const String& lText) {
    Record(u"AddText", {JournalText(lUserDN), JournalText(lUserName), JournalText(lRTF), JournalText(lText)});
}

// ---------------------------------------------------------------- TFakeViewCloudStorage

void TFakeViewCloudStorage::ShowCloudStorageView(int32_t lLaunchKind) {
    Record(u"ShowCloudStorageView", {JournalText(lLaunchKind)});
}

// Closing is only noted. The factory goes on handing out this same view until
// ClearCloudStorageView or Clear makes it forget the pointer.
void TFakeViewCloudStorage::Close() {
    Record(u"Close");
}

// ---------------------------------------------------------------- TFakeViewConference

void TFakeViewConference::UpdateConferenceAddress(const String& lConferenceDN) {
    Record(u"UpdateConferenceAddress", {JournalText(lConferenceDN)});
}

// No order is enforced between opening, opened, connected and disconnected; a wrong sequence shows
// up only as the order of the journal entries.
void TFakeViewConference::ConferenceOpening() {
    Record(u"ConferenceOpening");
}

void TFakeViewConference::ConferenceHasOpened() {
    Record(u"ConferenceHasOpened");
}

void TFakeViewConference::ConferenceHasConnected() {
    Record(u"ConferenceHasConnected");
}

void TFakeViewConference::ConferenceHasDisconnected() {
    Record(u"ConferenceHasDisconnected");
}

void TFakeViewConference::ConferenceSettingsChanged() {
    Record(u"ConferenceSettingsChanged");
}

void TFakeViewConference::ConferenceFeaturesChanged(const TConferenceFeatures& lFeatures) {
    Record(u"ConferenceFeaturesChanged", {JournalText(lFeatures)});
}

void TFakeViewConference::UpdateLockControls(bool lLocked) {
    Record(u"UpdateLockControls", {JournalText(lLocked)});
}

// ---------------------------------------------------------------- TFakeViewConfigurator

void TFakeViewConfigurator::ShowConfigurator(bool lWithVerification, TConfiguratorParts lParts, bool lSinglePage,
                                             bool lAutomatically) {
    // The arguments are journalled in parameter order, so the two middle values, the parts and the
    // single-page flag, stand between the verification flag and the automatic flag. Changing the
    // order here would break every comparison by position.
    Record(u"ShowConfigurator", {JournalText(lWithVerification), JournalText(lParts), JournalText(lSinglePage),
                                 JournalText(lAutomatically)});
}

void TFakeViewConfigurator::AudioStarted() {
    Record(u"AudioStarted");
}

void TFakeViewConfigurator::UpdateAudioDevices() {
    Record(u"UpdateAudioDevices");
}

void TFakeViewConfigurator::UpdateVideoDevices() {
    Record(u"UpdateVideoDevices");
}

bool TFakeViewConfigurator::IsVideoSettingsShowing() {
    // This and the two queries after it are answered separately, and ShowConfigurator does not
    // influence them, whatever parts it was called with.
    const TViewAnswer lAnswer = Record(u"IsVideoSettingsShowing");
    return lAnswer.ResultAs<bool>();
}

bool TFakeViewConfigurator::IsAudioSettingsShowing() {
    const TViewAnswer lAnswer = Record(u"IsAudioSettingsShowing");
    return lAnswer.ResultAs<bool>();
}

bool TFakeViewConfigurator::IsPhoneSettingsShowing() {
    const TViewAnswer lAnswer = Record(u"IsPhoneSettingsShowing");
    return lAnswer.ResultAs<bool>();
}

bool TFakeViewConfigurator::IsAlreadyShown() {
    // Stays independent of ShowConfigurator: having shown the configurator before does not make
    // this true by itself.
    const TViewAnswer lAnswer = Record(u"IsAlreadyShown");
    return lAnswer.ResultAs<bool>();
}

// ---------------------------------------------------------------- TFakeViewConnections

void TFakeViewConnections::UpdatePing(int32_t lRating) {
    Record(u"UpdatePing", {JournalText(lRating)});
}

void TFakeViewConnections::ShowConnectionRating() {
    Record(u"ShowConnectionRating");
}

// ---------------------------------------------------------------- TFakeViewHXDisplayMessage

void TFakeViewHXDisplayMessage::AskAllowRemoteControl(const String& lUserDN, const String& lUserName) {
    // Nothing comes back from this question, since the method is void and has no output parameter.
    // The user's decision has to reach the logic by a different call.
    Record(u"AskAllowRemoteControl", {JournalText(lUserDN), JournalText(lUserName)});
}

void TFakeViewHXDisplayMessage::AskAllowRequestedControl(const String& lUserDN, const String& lUserName,
                                                         const String& lShareDN, const String& lShareName) {
    Record(u"AskAllowRequestedControl",
           {JournalText(lUserDN), JournalText(lUserName), JournalText(lShareDN), JournalText(lShareName)});
}

// ---------------------------------------------------------------- TFakeViewFiles

void TFakeViewFiles::UpdateControls() {
    Record(u"UpdateControls");
}

void TFakeViewFiles::Add(const String& lFileDN, const String& lFileName) {
    Record(u"Add", {JournalText(lFileDN), JournalText(lFileName)});
}

void TFakeViewFiles::Delete(const String& lFileDN) {
    Record(u"Delete", {JournalText(lFileDN)});
}

void TFakeViewFiles::GetFilename(const String& lFileDN, String& lFileName) {
    // The name is not looked up among the files passed to Add, because Add keeps nothing. It comes
    // from output slot 0, and the DN asked for is journalled with the call.
    const TViewAnswer lAnswer = Record(u"GetFilename", {JournalText(lFileDN)});
    lAnswer.Out(0, lFileName);
}

// Turns the answer's vector of names into the string list the interface wants. The list is new for
// each call and belongs to the caller. It is never null: a vector without names gives an empty
// list, so callers need to handle emptiness and not a missing list.
std::unique_ptr<TStringList> TFakeViewFiles::GetDstSharedFiles() {
    const TViewAnswer lAnswer = Record(u"GetDstSharedFiles");
    auto lList = std::make_unique<TStringList>();
    for (const String& lName : lAnswer.ResultAs<std::vector<String>>())
        lList->Add(lName);
    return lList;
}

// ---------------------------------------------------------------- TFakeViewInviteMeetingRoom

void TFakeViewInviteMeetingRoom::Show(bool lDialInPage) {
    Record(u"Show", {JournalText(lDialInPage)});
}

void TFakeViewInviteMeetingRoom::UpdateDialInInfrormation() {
    // The journalled name repeats the method name letter for letter, so a lookup in the journal
    // has to use exactly this spelling.
    Record(u"UpdateDialInInfrormation");
}

void TFakeViewInviteMeetingRoom::UpdateControls() {
    Record(u"UpdateControls");
}

void TFakeViewInviteMeetingRoom::OnStatus(const String& lDN, int32_t lStatus, const String& lAddress) {
    Record(u"OnStatus", {JournalText(lDN), JournalText(lStatus), JournalText(lAddress)});
}

// ---------------------------------------------------------------- TFakeViewJoin

bool TFakeViewJoin::ShowJoinDialog(String& lConferenceID, String& lPassword) {
    // One answer plays the whole dialog: the result stands for the button, slot 0 for the
    // conference ID and slot 1 for the password. Both slots are applied before the result is read
    // and whatever it is, so an answer that means "cancelled" but also fills the slots still
    // passes them on.
    const TViewAnswer lAnswer = Record(u"ShowJoinDialog");
    lAnswer.Out(0, lConferenceID);
    lAnswer.Out(1, lPassword);
    return lAnswer.ResultAs<bool>();
}

// ---------------------------------------------------------------- TFakeViewLayout

void TFakeViewLayout::GetLayoutData(TLayoutData& lData) {
    Record(u"GetLayoutData");
}

void TFakeViewLayout::SetLayoutData(const TLayoutData& lData) {
    // The data is journalled as text and not stored, so GetCurrentLayout and the other queries do
    // not follow from what was set here.
    Record(u"SetLayoutData", {JournalText(lData)});
}

void TFakeViewLayout::SetRibbonExpanded(bool lExpanded) {
    Record(u"SetRibbonExpanded", {JournalText(lExpanded)});
}

bool TFakeViewLayout::IsLayoutAvailable() {
    const TViewAnswer lAnswer = Record(u"IsLayoutAvailable");
    return lAnswer.ResultAs<bool>();
}

void TFakeViewLayout::OpenSideMenu(bool lAnimate, float lWidth) {
    Record(u"OpenSideMenu", {JournalText(lAnimate), JournalText(lWidth)});
}

void TFakeViewLayout::CloseSideMenu(bool lAnimate) {
    Record(u"CloseSideMenu", {JournalText(lAnimate)});
}

void TFakeViewLayout::FloatVideos(const TRect& lBounds) {
    Record(u"FloatVideos", {JournalText(lBounds)});
}

bool TFakeViewLayout::IsVideoAreaFloating() {
    // FloatVideos and DockVideos leave this untouched. For logic that floats the area and then
    // asks, the answer has to be changed between the two steps.
    const TViewAnswer lAnswer = Record(u"IsVideoAreaFloating");
    return lAnswer.ResultAs<bool>();
}

void TFakeViewLayout::DockVideos() {
    Record(u"DockVideos");
}

bool TFakeViewLayout::GetFloatingVideosBounds(TRect& lBounds, int32_t& lMonitor) {
    // Result and slots go together here: the result says whether there are bounds, slot 0 holds
    // the rectangle and slot 1 the monitor. The fake does not check that they agree, so an answer
    // can pair false with a filled rectangle.
    const TViewAnswer lAnswer = Record(u"GetFloatingVideosBounds");
    lAnswer.Out(0, lBounds);
    lAnswer.Out(1, lMonitor);
    return lAnswer.ResultAs<bool>();
}

void TFakeViewLayout::GetVideoAreaScreenBounds(TRect& lBounds) {
    // Has no success value and no monitor, unlike GetFloatingVideosBounds; the rectangle in slot 0
    // is all a caller gets.
    const TViewAnswer lAnswer = Record(u"GetVideoAreaScreenBounds");
    lAnswer.Out(0, lBounds);
}

void TFakeViewLayout::FloatChats(const TRect& lBounds) {
    Record(u"FloatChats", {JournalText(lBounds)});
}

bool TFakeViewLayout::IsChatFloating() {
    const TViewAnswer lAnswer = Record(u"IsChatFloating");
    return lAnswer.ResultAs<bool>();
}

void TFakeViewLayout::DockChats() {
    Record(u"DockChats");
}

bool TFakeViewLayout::GetFloatingChatsBounds(TRect& lBounds, int32_t& lMonitor) {
    // The slots have the same order as for the floating videos, rectangle first and monitor
    // second, but the answer is a separate one under this method's own name.
    const TViewAnswer lAnswer = Record(u"GetFloatingChatsBounds");
    lAnswer.Out(0, lBounds);
    lAnswer.Out(1, lMonitor);
    return lAnswer.ResultAs<bool>();
}

void TFakeViewLayout::GetChatScreenBounds(TRect& lBounds) {
    const TViewAnswer lAnswer = Record(u"GetChatScreenBounds");
    lAnswer.Out(0, lBounds);
}

void TFakeViewLayout::GetDocksiteSize(TSize& lSize) {
    // The size getters of this view share one pattern, size in slot 0 and no result, and each is
    // answered under its own name. Sizes that must fit together, such as the docksite and the
    // video area inside it, have to be chosen to fit by whoever sets the answers.
    const TViewAnswer lAnswer = Record(u"GetDocksiteSize");
    lAnswer.Out(0, lSize);
}

void TFakeViewLayout::GetShareAreaSize(TSize& lSize) {
    const TViewAnswer lAnswer = Record(u"GetShareAreaSize");
    lAnswer.Out(0, lSize);
}

void TFakeViewLayout::GetVideoAreaSize(TSize& lSize) {
    const TViewAnswer lAnswer = Record(u"GetVideoAreaSize");
    lAnswer.Out(0, lSize);
}

float TFakeViewLayout::GetSideMenuWidth() {
    const TViewAnswer lAnswer = Record(u"GetSideMenuWidth");
    return lAnswer.ResultAs<float>();
}

TScreenLayout TFakeViewLayout::GetCurrentLayout() {
    const TViewAnswer lAnswer = Record(u"GetCurrentLayout");
    return lAnswer.ResultAs<TScreenLayout>();
}

void TFakeViewLayout::SetFollowMyLayoutChecked(bool lChecked) {
    Record(u"SetFollowMyLayoutChecked", {JournalText(lChecked)});
}

bool TFakeViewLayout::IsFollowMyLayoutChecked() {
    // Does not read back what SetFollowMyLayoutChecked was given. A test can so have the box
    // differ from what the logic last set, as when the user clicks it.
    const TViewAnswer lAnswer = Record(u"IsFollowMyLayoutChecked");
    return lAnswer.ResultAs<bool>();
}

void TFakeViewLayout::SetMainVideoUser(const String& lUserDN) {
    Record(u"SetMainVideoUser", {JournalText(lUserDN)});
}

void TFakeViewLayout::SetVideoPIPSize(int32_t lSize) {
    Record(u"SetVideoPIPSize", {JournalText(lSize)});
}

int32_t TFakeViewLayout::GetVideoPIPSize() {
    // The size passed to SetVideoPIPSize is not remembered: after a call with 2, this still
    // returns what the answer says.
    const TViewAnswer lAnswer = Record(u"GetVideoPIPSize");
    return lAnswer.ResultAs<int32_t>();
}

bool TFakeViewLayout::IsFullScreenBarVisible() {
    const TViewAnswer lAnswer = Record(u"IsFullScreenBarVisible");
    return lAnswer.ResultAs<bool>();
}

void TFakeViewLayout::SetFullScreen(bool lOn) {
    // Leaves IsFullScreenBarVisible as it is; the two are linked only if the test sets the answer
    // to match.
    Record(u"SetFullScreen", {JournalText(lOn)});
}

void TFakeViewLayout::ChangedSideMenuActiveType() {
    Record(u"ChangedSideMenuActiveType");
}

bool TFakeViewLayout::IsLayoutLocked() {
    const TViewAnswer lAnswer = Record(u"IsLayoutLocked");
    return lAnswer.ResultAs<bool>();
}

void TFakeViewLayout::ExtraLayoutHook() {
    Record(u"ExtraLayoutHook");
}

void TFakeViewLayout::GetClassicMinSize(TSize& lSize) {
    const TViewAnswer lAnswer = Record(u"GetClassicMinSize");
    lAnswer.Out(0, lSize);
}

void TFakeViewLayout::GetVideoSplitterClientMinSize(TSize& lSize) {
    const TViewAnswer lAnswer = Record(u"GetVideoSplitterClientMinSize");
    lAnswer.Out(0, lSize);
}

void TFakeViewLayout::GetVideoSplitterMinSize(TSize& lSize) {
    const TViewAnswer lAnswer = Record(u"GetVideoSplitterMinSize");
    lAnswer.Out(0, lSize);
}

bool TFakeViewLayout::IsFloatingAreaMinimized(int32_t lArea) {
    // The area number is part of the journalled call, so queries for different areas can be told
    // apart by their first argument.
    const TViewAnswer lAnswer = Record(u"IsFloatingAreaMinimized", {JournalText(lArea)});
    return lAnswer.ResultAs<bool>();
}

void TFakeViewLayout::SetMainFormBounds(const TRect& lBounds) {
    Record(u"SetMainFormBounds", {JournalText(lBounds)});
}

void TFakeViewLayout::GetMainFormBounds(TRect& lBounds, int32_t& lMonitor) {
    // The main form's bounds come without a success value, so the caller cannot tell from the
    // return that no bounds were given.
    const TViewAnswer lAnswer = Record(u"GetMainFormBounds");
    lAnswer.Out(0, lBounds);
    lAnswer.Out(1, lMonitor);
}

// ---------------------------------------------------------------- TFakeViewMain

void TFakeViewMain::CloseMainForm(bool lForce) {
    // Besides being journalled, the call switches the view to closing for good: no method in this
    // file sets FClosing back, and lForce makes no difference to it.
    Record(u"CloseMainForm", {JournalText(lForce)});
    FClosing = true;
}

bool TFakeViewMain::IsClosing() {
    const TViewAnswer lAnswer = Record(u"IsClosing");
    // An answer, if there is one, wins over the kept state, so a test can claim either value.
    // Without one the state set by CloseMainForm decides: true after that call, otherwise what
    // FClosing started with.
    return lAnswer.Result.IsEmpty() ? FClosing : lAnswer.ResultAs<bool>();
}

void TFakeViewMain::UpdateCaption(const String& lText) {
    Record(u"UpdateCaption", {JournalText(lText)});
}

void TFakeViewMain::UpdateControls() {
    Record(u"UpdateControls");
}

void TFakeViewMain::Reset() {
    // FClosing is not touched, so a form that was closed before still reports itself as closing
    // afterwards.
    Record(u"Reset");
}

void TFakeViewMain::VoIPAudioLockup() {
    Record(u"VoIPAudioLockup");
}

HWND TFakeViewMain::GetWindowHandle() {
    const TViewAnswer lAnswer = Record(u"GetWindowHandle");
    return lAnswer.ResultAs<HWND>();
}

bool TFakeViewMain::ShowTermsOfService() {
    // Returns at once instead of waiting for a user, as all the dialog fakes do; the result stands
    // for the user's choice.
    const TViewAnswer lAnswer = Record(u"ShowTermsOfService");
    return lAnswer.ResultAs<bool>();
}

void TFakeViewMain::ProcessMessages() {
    // Runs no message loop. Queued work is not carried out by this call, so logic that waits by
    // calling it repeatedly makes no progress through the fake.
    Record(u"ProcessMessages");
}

void TFakeViewMain::PrivilegesChanged(const String& lUserDN, TPrivileges lPrivileges, const String& lTitle,
                                      const String& lMessage, int32_t lDisplayTimeMs) {
    // The title and the message are journalled as the ready texts the logic composed, after the
    // user and the privileges; the display time comes last and is not acted upon, so nothing
    // disappears after it.
    Record(u"PrivilegesChanged", {JournalText(lUserDN), JournalText(lPrivileges), JournalText(lTitle),
                                  JournalText(lMessage), JournalText(lDisplayTimeMs)});
}

void TFakeViewMain::UserLevelChanged(const String& lUserDN, TUserLevel lLevel, const String& lTitle,
                                     const String& lMessage) {
    Record(u"UserLevelChanged",
           {JournalText(lUserDN), JournalText(lLevel), JournalText(lTitle), JournalText(lMessage)});
}

void TFakeViewMain::UpdateAttendeeNumber() {
    Record(u"UpdateAttendeeNumber");
}

void TFakeViewMain::ActivateMainForm() {
    Record(u"ActivateMainForm");
}

void TFakeViewMain::CloseMainMenu() {
    Record(u"CloseMainMenu");
}

void TFakeViewMain::UpdateAudioEnabled(bool lEnabled) {
    Record(u"UpdateAudioEnabled", {JournalText(lEnabled)});
}

void TFakeViewMain::HideAudioControls() {
    Record(u"HideAudioControls");
}

void TFakeViewMain::Reserved16() {
    Record(u"Reserved16");
}

void TFakeViewMain::Reserved17() {
    Record(u"Reserved17");
}

void TFakeViewMain::UpdateAudioControlMenu(TAudioType lAudioType, bool lSelfControl, TUserLevel lOwnLevel) {
    // The order is type, self control, own level, the same as for UpdateVideoControlMenu, which
    // lets both calls be compared alike.
    Record(u"UpdateAudioControlMenu", {JournalText(lAudioType), JournalText(lSelfControl), JournalText(lOwnLevel)});
}

void TFakeViewMain::UpdateSpeakerMuteState(bool lMuted) {
    Record(u"UpdateSpeakerMuteState", {JournalText(lMuted)});
}

void TFakeViewMain::UpdateAudioVideoControls() {
    Record(u"UpdateAudioVideoControls");
}

void TFakeViewMain::ReloadAudioSettings(const String& lUserDN) {
    Record(u"ReloadAudioSettings", {JournalText(lUserDN)});
}

void TFakeViewMain::UpdateIntegratedAudio() {
    Record(u"UpdateIntegratedAudio");
}

void TFakeViewMain::UpdateAudioSourceControls() {
    Record(u"UpdateAudioSourceControls");
}

void TFakeViewMain::UpdateVideoQuality(TUserLevel lOwnLevel, TVideoQuality lQuality) {
    Record(u"UpdateVideoQuality", {JournalText(lOwnLevel), JournalText(lQuality)});
}

void TFakeViewMain::UpdateVideoResolutionControls(TUserLevel lOwnLevel, int32_t lMaxWidth, int32_t lMaxHeight,
                                                  int32_t lDefaultMaxWidth, int32_t lDefaultMaxHeight) {
    // The own level comes first, then the maximum width and height, then the default pair. With a
    // maximum of 1280 by 720 and a default of 640 by 480, the four numbers are journalled as 1280,
    // 720, 640, 480.
    Record(u"UpdateVideoResolutionControls", {JournalText(lOwnLevel), JournalText(lMaxWidth), JournalText(lMaxHeight),
                                              JournalText(lDefaultMaxWidth), JournalText(lDefaultMaxHeight)});
}

void TFakeViewMain::HideVideoControls() {
    Record(u"HideVideoControls");
}

void TFakeViewMain::UpdateVideoControlMenu(TVideoType lVideoType, bool lSelfControl, TUserLevel lOwnLevel) {
    Record(u"UpdateVideoControlMenu", {JournalText(lVideoType), JournalText(lSelfControl), JournalText(lOwnLevel)});
}

void TFakeViewMain::ReloadVideoSettings(const String& lUserDN) {
    Record(u"ReloadVideoSettings", {JournalText(lUserDN)});
}

void TFakeViewMain::UpdateFrameRateMenu(int32_t lFrames, bool lIsHost) {
    Record(u"UpdateFrameRateMenu", {JournalText(lFrames), JournalText(lIsHost)});
}

void TFakeViewMain::ShowChat(bool lActivate) {
    Record(u"ShowChat", {JournalText(lActivate)});
}

void TFakeViewMain::HideChat() {
    Record(u"HideChat");
}

void TFakeViewMain::ShowAttendees() {
    Record(u"ShowAttendees");
}

void TFakeViewMain::HideAttendees() {
    Record(u"HideAttendees");
}

double TFakeViewMain::ShowMediaProfiling(TConferenceMediaSharePresenter* lShare) {
    // The share is journalled and the number handed back is the result of the answer; no profiling
    // takes place.
    const TViewAnswer lAnswer = Record(u"ShowMediaProfiling", {JournalText(lShare)});
    return lAnswer.ResultAs<double>();
}

bool TFakeViewMain::GetUserNamePassword(String& lUser, String& lPassword, bool& lSave) {
    // The values the caller had in the three variables are not journalled, only the call. An
    // answer for a user who logs in has the result true, the user name in slot 0, the password in
    // slot 1 and the wish to save them in slot 2.
    const TViewAnswer lAnswer = Record(u"GetUserNamePassword");
    lAnswer.Out(0, lUser);
    lAnswer.Out(1, lPassword);
    lAnswer.Out(2, lSave);
    return lAnswer.ResultAs<bool>();
}

void TFakeViewMain::UpdateDefaultRoleMenu(TUserLevel lRole) {
    Record(u"UpdateDefaultRoleMenu", {JournalText(lRole)});
}

void TFakeViewMain::StopRecordingCloud() {
    Record(u"StopRecordingCloud");
}

void TFakeViewMain::ShowRecordingByOthers(const String& lUserDN) {
    Record(u"ShowRecordingByOthers", {JournalText(lUserDN)});
}

void TFakeViewMain::HideRecordingByOthers() {
    Record(u"HideRecordingByOthers");
}

void TFakeViewMain::SetRecordingCloudState(TRecordingState lState, int32_t lSeconds) {
    // No time runs in the view: the seconds are journalled as given, and a progressing recording
    // is seen only as further calls.
    Record(u"SetRecordingCloudState", {JournalText(lState), JournalText(lSeconds)});
}

void TFakeViewMain::NotifyLocalRecordingError() {
    Record(u"NotifyLocalRecordingError");
}

void TFakeViewMain::NotifyLocalRecordingWarning() {
    Record(u"NotifyLocalRecordingWarning");
}

void TFakeViewMain::PhoneBridgeConnection(bool lConnected) {
    Record(u"PhoneBridgeConnection", {JournalText(lConnected)});
}

void TFakeViewMain::AskScreenName(const String& lDefaultName) {
    // Only the proposed name is recorded. The name a user would enter cannot return through this
    // void method and has to be handed to the logic separately.
    Record(u"AskScreenName", {JournalText(lDefaultName)});
}

bool TFakeViewMain::ShowDeviceMessage(const std::shared_ptr<IvxDeviceMessage>& lMessage, bool& lDoNotShowAgain) {
    // The message itself is journalled, while the incoming state of lDoNotShowAgain is not. Slot 0
    // replaces that flag and the result carries the button, so the two can be set independently.
    const TViewAnswer lAnswer = Record(u"ShowDeviceMessage", {JournalText(lMessage)});
    lAnswer.Out(0, lDoNotShowAgain);
    return lAnswer.ResultAs<bool>();
}

bool TFakeViewMain::SelectMonitor(const TBytes& lMonitors, int32_t& lMonitor) {
    // The result tells whether a monitor was chosen and slot 0 which one. The choice is not
    // checked against lMonitors, so an answer can also name a monitor that is not in the data.
    const TViewAnswer lAnswer = Record(u"SelectMonitor", {JournalText(lMonitors)});
    lAnswer.Out(0, lMonitor);
    return lAnswer.ResultAs<bool>();
}

bool TFakeViewMain::SelectMonitors(const TBytes& lMonitors, std::vector<int32_t>& lChosen) {
    // Here slot 0 holds the complete list of chosen monitors as one vector, where SelectMonitor
    // has a single number.
    const TViewAnswer lAnswer = Record(u"SelectMonitors", {JournalText(lMonitors)});
    lAnswer.Out(0, lChosen);
    return lAnswer.ResultAs<bool>();
}

bool TFakeViewMain::ShowShareLiveOptions(TXMLHXSettings& lSettings) {
    // The settings are given to JournalText by address, and the fake itself writes nothing into
    // them. Options a user would change in the dialog have to be changed by the test.
    const TViewAnswer lAnswer = Record(u"ShowShareLiveOptions", {JournalText(&lSettings)});
    return lAnswer.ResultAs<bool>();
}

void TFakeViewMain::ApplyHotKeys(TXMLHXSettings& lSettings) {
    Record(u"ApplyHotKeys", {JournalText(&lSettings)});
}

void TFakeViewMain::HotKeyPressed(bool lApply) {
    Record(u"HotKeyPressed", {JournalText(lApply)});
}

bool TFakeViewMain::IsKeyDown(int32_t lVirtualKey) {
    // The keyboard is not read. The key code is journalled and the answer decides, so results do
    // not depend on keys held on the machine running the tests.
    const TViewAnswer lAnswer = Record(u"IsKeyDown", {JournalText(lVirtualKey)});
    return lAnswer.ResultAs<bool>();
}

void TFakeViewMain::SetContactsMenuVisible(bool lVisible) {
    Record(u"SetContactsMenuVisible", {JournalText(lVisible)});
}

void TFakeViewMain::ShowGuidance(bool lAutomatically) {
    Record(u"ShowGuidance", {JournalText(lAutomatically)});
}

void TFakeViewMain::CloseGuidance() {
    Record(u"CloseGuidance");
}

// ---------------------------------------------------------------- TFakeViewMediaShare

void TFakeViewMediaShare::CloseView() {
    // Every releasing method marks the view before it journals the call. Record then still uses
    // this object's names and its link to FViews, so MarkReleased must leave the object alive.
    MarkReleased();
    Record(u"CloseView");
}

void TFakeViewMediaShare::Delete() {
    // Unlike CloseView, this does not mark the view as released; only the call is noted.
    Record(u"Delete");
}

void TFakeViewMediaShare::UpdateControls() {
    Record(u"UpdateControls");
}

void TFakeViewMediaShare::ActivateView() {
    Record(u"ActivateView");
}

int32_t TFakeViewMediaShare::GetZoom() {
    // Not connected with UpdateZoomRate: a rate passed there does not come back here.
    const TViewAnswer lAnswer = Record(u"GetZoom");
    return lAnswer.ResultAs<int32_t>();
}

void TFakeViewMediaShare::UpdateZoomRate(int32_t lZoomRate) {
    Record(u"UpdateZoomRate", {JournalText(lZoomRate)});
}

void TFakeViewMediaShare::SetVolume(int32_t lVolume) {
    Record(u"SetVolume", {JournalText(lVolume)});
}

// ---------------------------------------------------------------- TFakeViewMyMic

void TFakeViewMyMic::UpdateControls() {
    Record(u"UpdateControls");
}

// ---------------------------------------------------------------- TFakeViewMyQVPC

void TFakeViewMyQVPC::UpdateControls() {
    Record(u"UpdateControls");
}

// ---------------------------------------------------------------- TFakeViewMySpeaker

void TFakeViewMySpeaker::UpdateControls() {
    Record(u"UpdateControls");
}

// ---------------------------------------------------------------- TFakeViewMyVideo

void TFakeViewMyVideo::UpdateControls() {
    Record(u"UpdateControls");
}

// ---------------------------------------------------------------- TFakeViewHop

void TFakeViewHop::UpdateHop() {
    Record(u"UpdateHop");
}

// ---------------------------------------------------------------- TFakeViewNetworkTools

void TFakeViewNetworkTools::Show(TNetworkTool lTool) {
    Record(u"Show", {JournalText(lTool)});
}

void TFakeViewNetworkTools::ShowRequestNotice(const String& lNotice) {
    Record(u"ShowRequestNotice", {lNotice});
}

void TFakeViewNetworkTools::CloseView() {
    Record(u"CloseView");
}

void TFakeViewNetworkTools::TestStarted(TNetworkTool lTool) {
    Record(u"TestStarted", {JournalText(lTool)});
}

void TFakeViewNetworkTools::TestStopped(TNetworkTool lTool, bool lHasReport) {
    Record(u"TestStopped", {JournalText(lTool), JournalText(lHasReport)});
}

void TFakeViewNetworkTools::UpdateUpstream(int32_t lRate, int32_t lBars, const String& lStatus, int32_t lProgress) {
    // Rate, bars, status and progress are journalled in the same order as for UpdateDownStream, so
    // only the method name tells the two directions apart.
    Record(u"UpdateUpstream", {JournalText(lRate), JournalText(lBars), JournalText(lStatus), JournalText(lProgress)});
}

void TFakeViewNetworkTools::UpdateDownStream(int32_t lRate, int32_t lBars, const String& lStatus, int32_t lProgress) {
    Record(u"UpdateDownStream", {JournalText(lRate), JournalText(lBars), JournalText(lStatus), JournalText(lProgress)});
}

void TFakeViewNetworkTools::UpdateLatency(int32_t lLastMs, int32_t lAverageMs, const String& lStatus,
                                          const String& lErrors, double lErrorRate, int32_t lProgress, int32_t lBars) {
    // The order follows the parameters: last and average time, status, errors, error rate,
    // progress, bars. Progress stands before the bars here, while UpdateRouting has the bars
    // first.
    Record(u"UpdateLatency", {JournalText(lLastMs), JournalText(lAverageMs), JournalText(lStatus), JournalText(lErrors),
                              JournalText(lErrorRate), JournalText(lProgress), JournalText(lBars)});
}

void TFakeViewNetworkTools::UpdateRouting(int32_t lBars, int32_t lProgress, const String& lStatus) {
    Record(u"UpdateRouting", {JournalText(lBars), JournalText(lProgress), JournalText(lStatus)});
}

void TFakeViewNetworkTools::GetHopView(THop* lHop, IViewHop*& lHopView) {
    Record(u"GetHopView", {JournalText(lHop)});
    // The output is set to null on every call, so a stale pointer in the caller's variable does
    // not survive, and the caller has to manage without a view for the hop.
    lHopView = nullptr;
}

// ---------------------------------------------------------------- TFakeViewNetworkToolsResponse

void TFakeViewNetworkToolsResponse::ShowResponse(const String& lHeader, const String& lCaption, const String& lText) {
    Record(u"ShowResponse", {JournalText(lHeader), JournalText(lCaption), JournalText(lText)});
}

// ---------------------------------------------------------------- TFakeViewNotification

int32_t TFakeViewNotification::GetMessageType() {
    // The notification view has a memory, and its queries share a rule: a non-empty answer wins,
    // otherwise the state left by the earlier calls counts. Logic can so show a message and ask
    // for it without any answer being set.
    const TViewAnswer lAnswer = Record(u"GetMessageType");
    return lAnswer.Result.IsEmpty() ? FMessageType : lAnswer.ResultAs<int32_t>();
}

// Gives the time the current message has been up. A message shown at tick 1000 and queried at tick
// 4500 gives 3500.
int64_t TFakeViewNotification::GetElapsedMs() {
    const TViewAnswer lAnswer = Record(u"GetElapsedMs");
    if (!lAnswer.Result.IsEmpty()) return lAnswer.ResultAs<int64_t>();
    // Without a message the time is 0, whatever FShownAt still holds from the last one;
    // HideMessage relies on this and does not reset FShownAt.
    return FMessageType == cMessageNone ? 0 : LogicClock()->GetTickCount() - FShownAt;
}

bool TFakeViewNotification::GetUnableToConnect() {
    const TViewAnswer lAnswer = Record(u"GetUnableToConnect");
    // The flag changes only through SetUnableToConnect. Showing or hiding a message leaves it as
    // it was.
    return lAnswer.Result.IsEmpty() ? FUnableToConnect : lAnswer.ResultAs<bool>();
}

void TFakeViewNotification::SetUnableToConnect(bool lValue) {
    Record(u"SetUnableToConnect", {JournalText(lValue)});
    // Kept for GetUnableToConnect, so that logic reads back what it wrote unless an answer
    // overrides it.
    FUnableToConnect = lValue;
}

void TFakeViewNotification::ShowMessage(int32_t lMessageType, const String& lText, bool lShowActivity, bool lAnimate,
                                        int32_t lAutoHideMs) {
    // lAutoHideMs is journalled but starts no timer: the message stays current until HideMessage
    // or the next ShowMessage, even when the time has passed.
    Record(u"ShowMessage", {JournalText(lMessageType), JournalText(lText), JournalText(lShowActivity),
                            JournalText(lAnimate), JournalText(lAutoHideMs)});
    // Replaces the type of a message still showing, without a HideMessage entry in between.
    // Passing cMessageNone as the type has the same effect on the queries as hiding.
    FMessageType = lMessageType;
    // The time is taken from LogicClock(), the same source GetElapsedMs subtracts from. Both must
    // use one clock, or the difference would mean nothing. Showing a message again restarts the
    // count.
    FShownAt = LogicClock()->GetTickCount();
}

void TFakeViewNotification::HideMessage() {
    Record(u"HideMessage");
    // From here on GetMessageType reports no message and GetElapsedMs 0, unless answers say
    // otherwise. Hiding twice does no harm, as the second call sets the same value.
    FMessageType = cMessageNone;
}

// ---------------------------------------------------------------- TFakeViewPTT

void TFakeViewPTT::UpdateEnable(bool lEnabled) {
    Record(u"UpdateEnable", {JournalText(lEnabled)});
}

// ---------------------------------------------------------------- TFakeViewPassword

bool TFakeViewPassword::Execute(int32_t lOption, String& lPassword) {
    // The option asked for is journalled, the password comes from slot 0 and the result says
    // whether the user confirmed. What lPassword held before the call does not show in the
    // journal.
    const TViewAnswer lAnswer = Record(u"Execute", {JournalText(lOption)});
    lAnswer.Out(0, lPassword);
    return lAnswer.ResultAs<bool>();
}

void TFakeViewPassword::ClosePassword() {
    // Closing and releasing are separate steps: this one does not mark the view as released,
    // Release does.
    Record(u"ClosePassword");
}

void TFakeViewPassword::Release() {
    MarkReleased();
    Record(u"Release");
}

// ---------------------------------------------------------------- TFakeViewPrinter

void TFakeViewPrinter::PrintBitmap(const String& lTitle, TvxBitmap* lBitmap) {
    Record(u"PrintBitmap", {JournalText(lTitle), JournalText(lBitmap)});
}

// ---------------------------------------------------------------- TFakeViewPrivileges

void TFakeViewPrivileges::ShowPrivileges() {
    Record(u"ShowPrivileges");
}

void TFakeViewPrivileges::UpdatePrivileges(const String& lUserDN) {
    Record(u"UpdatePrivileges", {JournalText(lUserDN)});
}

void TFakeViewPrivileges::SetUserDN(const String& lUserDN) {
    Record(u"SetUserDN", {JournalText(lUserDN)});
}

void TFakeViewPrivileges::Release() {
    MarkReleased();
    Record(u"Release");
}

// ---------------------------------------------------------------- TFakeViewProgress

void TFakeViewProgress::ShowProgress(const String& lCaption, int32_t lOptions, int32_t lMinimum, int32_t lMaximum) {
    Record(u"ShowProgress",
           {JournalText(lCaption), JournalText(lOptions), JournalText(lMinimum), JournalText(lMaximum)});
}

void TFakeViewProgress::SetProgress(int32_t lValue, const String& lText) {
    // The value is neither compared with the minimum and maximum given to ShowProgress nor clamped
    // to them, so a value out of range appears in the journal as it was passed.
    Record(u"SetProgress", {JournalText(lValue), JournalText(lText)});
}

void TFakeViewProgress::Release() {
    MarkReleased();
    Record(u"Release");
}

// ---------------------------------------------------------------- TFakeViewRemoteFileAccess

void TFakeViewRemoteFileAccess::Show() {
    Record(u"Show");
}

void TFakeViewRemoteFileAccess::Close() {
    Record(u"Close");
}

void TFakeViewRemoteFileAccess::AddList(const String& lName, int64_t lSize, int32_t lAttributes, TDateTime lTime) {
    // One journal entry per file or folder. Entries are not collected, and a call outside
    // BeginList and EndList is accepted like any other, so the bracketing has to be checked
    // through the order in the journal.
    Record(u"AddList", {JournalText(lName), JournalText(lSize), JournalText(lAttributes), JournalText(lTime)});
}

void TFakeViewRemoteFileAccess::BeginList(const String& lDesktopPath) {
    Record(u"BeginList", {JournalText(lDesktopPath)});
}

void TFakeViewRemoteFileAccess::EndList() {
    Record(u"EndList");
}

void TFakeViewRemoteFileAccess::ConferenceFileUploadProgress(const String& lDN, const String& lPath,
                                                             const String& lName, int32_t lPercent, bool& lAbort) {
    // lAbort is both input and output. It is journalled with the value the caller passed in,
    // before the answer can change it.
    const TViewAnswer lAnswer =
        Record(u"ConferenceFileUploadProgress",
               {JournalText(lDN), JournalText(lPath), JournalText(lName), JournalText(lPercent), JournalText(lAbort)});
    // Lets a test stop an upload halfway: an answer with true in slot 0 asks the caller to abort,
    // and with nothing set there it is up to Out what lAbort becomes.
    lAnswer.Out(0, lAbort);
}

void TFakeViewRemoteFileAccess::EndProgress(const String& lDN) {
    Record(u"EndProgress", {JournalText(lDN)});
}

String TFakeViewRemoteFileAccess::GetUserDN() {
    // This is not the user DN that CreateRemoteFileAccessView was called with; the factory
    // journals that one but does not pass it to the view.
    const TViewAnswer lAnswer = Record(u"GetUserDN");
    return lAnswer.ResultAs<String>();
}

void TFakeViewRemoteFileAccess::NotifyCopyable(bool lCanCopy) {
    Record(u"NotifyCopyable", {JournalText(lCanCopy)});
}

// ---------------------------------------------------------------- TFakeViewRemoteRequestStatus

void TFakeViewRemoteRequestStatus::ShowRequest(const String& lRequest, const String& lUserName) {
    Record(u"ShowRequest", {JournalText(lRequest), JournalText(lUserName)});
}

void TFakeViewRemoteRequestStatus::SetStatus(const String& lText) {
    Record(u"SetStatus", {JournalText(lText)});
}

// ---------------------------------------------------------------- TFakeViewSettings

bool TFakeViewSettings::ShowSettings(int32_t lPage) {
    const TViewAnswer lAnswer = Record(u"ShowSettings", {JournalText(lPage)});
    return lAnswer.ResultAs<bool>();
}

void TFakeViewSettings::CloseSettings() {
    Record(u"CloseSettings");
}

void TFakeViewSettings::UpdateAudioDevices() {
    Record(u"UpdateAudioDevices");
}

void TFakeViewSettings::UpdateVideoDevices() {
    Record(u"UpdateVideoDevices");
}

void TFakeViewSettings::Release() {
    MarkReleased();
    Record(u"Release");
}

// ---------------------------------------------------------------- TFakeViewShare

void TFakeViewShare::ReleaseShareView() {
    MarkReleased();
    Record(u"ReleaseShareView");
}

void TFakeViewShare::UpdateControls() {
    Record(u"UpdateControls");
}

void TFakeViewShare::ActivateShare() {
    Record(u"ActivateShare");
}

void TFakeViewShare::InvalidateShare() {
    Record(u"InvalidateShare");
}

int32_t TFakeViewShare::GetZoom() {
    // SetZoom and ShowDefaultFit have no influence on this value.
    const TViewAnswer lAnswer = Record(u"GetZoom");
    return lAnswer.ResultAs<int32_t>();
}

void TFakeViewShare::SetZoom(int32_t lZoomRate) {
    Record(u"SetZoom", {JournalText(lZoomRate)});
}

bool TFakeViewShare::IsScrollChecked() {
    const TViewAnswer lAnswer = Record(u"IsScrollChecked");
    return lAnswer.ResultAs<bool>();
}

void TFakeViewShare::GetScrollInfo(TShareScrollInfo& lHorizontal, TShareScrollInfo& lVertical) {
    // Slot 0 is the horizontal and slot 1 the vertical scroll state. Both have the same type, so
    // swapped slots would go unnoticed by the compiler.
    const TViewAnswer lAnswer = Record(u"GetScrollInfo");
    lAnswer.Out(0, lHorizontal);
    lAnswer.Out(1, lVertical);
}

void TFakeViewShare::SetScroll(float lX, float lY) {
    // Only journalled: a later GetScrollInfo does not reflect the new position.
    Record(u"SetScroll", {JournalText(lX), JournalText(lY)});
}

void TFakeViewShare::ShowDefaultFit() {
    Record(u"ShowDefaultFit");
}

void TFakeViewShare::SetPage(int32_t lPage) {
    // Takes a page number, whereas ShowPage takes a TSharePage value; the two are journalled under
    // different names and do not affect each other.
    Record(u"SetPage", {JournalText(lPage)});
}

void TFakeViewShare::ShowPage(TSharePage lPage) {
    Record(u"ShowPage", {JournalText(lPage)});
}

void TFakeViewShare::DownloadProgress(int32_t lPercent, const String& lShareName) {
    Record(u"DownloadProgress", {JournalText(lPercent), JournalText(lShareName)});
}

void TFakeViewShare::DownloadEnd(const String& lShareName, int32_t lPageCount) {
    Record(u"DownloadEnd", {JournalText(lShareName), JournalText(lPageCount)});
}

void TFakeViewShare::ShareLiveStopWithConfirmation() {
    Record(u"ShareLiveStopWithConfirmation");
}

void TFakeViewShare::ShareLiveSaveRequest(TvxBitmap* lBitmap) {
    Record(u"ShareLiveSaveRequest", {JournalText(lBitmap)});
}

void TFakeViewShare::SetClipboardText(const String& lText) {
    // The system clipboard is not touched, so tests neither disturb it nor depend on it; the text
    // can be checked in the journal.
    Record(u"SetClipboardText", {JournalText(lText)});
}

void TFakeViewShare::SetRotation(int32_t lAngle) {
    Record(u"SetRotation", {JournalText(lAngle)});
}

void TFakeViewShare::NotifySaveResult(const String& lFileName, int32_t lResult) {
    Record(u"NotifySaveResult", {JournalText(lFileName), JournalText(lResult)});
}

void TFakeViewShare::NotifySnapshotResult(int32_t lResult) {
    Record(u"NotifySnapshotResult", {JournalText(lResult)});
}

void TFakeViewShare::NotifyPrintResult(int32_t lError) {
    Record(u"NotifyPrintResult", {JournalText(lError)});
}

// ---------------------------------------------------------------- TFakeViewShareDocumentStatus

void TFakeViewShareDocumentStatus::ShowStatus() {
    Record(u"ShowStatus");
}

void TFakeViewShareDocumentStatus::CloseStatus() {
    Record(u"CloseStatus");
}

void TFakeViewShareDocumentStatus::UpdateStatus(TDocumentStep lStep) {
    Record(u"UpdateStatus", {JournalText(lStep)});
}

// ---------------------------------------------------------------- TFakeViewVideo

void TFakeViewVideo::SetUserCN(const String& lName) {
    Record(u"SetUserCN", {JournalText(lName)});
}

String TFakeViewVideo::GetUserCN() {
    // The name passed to SetUserCN is not read back here; the answer alone supplies it.
    const TViewAnswer lAnswer = Record(u"GetUserCN");
    return lAnswer.ResultAs<String>();
}

void TFakeViewVideo::SetVideoState(TVideoState lState) {
    Record(u"SetVideoState", {JournalText(lState)});
}

void TFakeViewVideo::SetAudioState(TAudioState lState) {
    Record(u"SetAudioState", {JournalText(lState)});
}

TRect TFakeViewVideo::GetBounds() {
    // The rectangle is the result itself, because the method returns it by value. The layout
    // view's bounds getters use output slot 0 instead, so answers for the two are built
    // differently.
    const TViewAnswer lAnswer = Record(u"GetBounds");
    return lAnswer.ResultAs<TRect>();
}

TRect TFakeViewVideo::GetClientBounds() {
    const TViewAnswer lAnswer = Record(u"GetClientBounds");
    return lAnswer.ResultAs<TRect>();
}

int32_t TFakeViewVideo::GetMonitorIndex() {
    const TViewAnswer lAnswer = Record(u"GetMonitorIndex");
    return lAnswer.ResultAs<int32_t>();
}

bool TFakeViewVideo::IsFloating() {
    // Float and Dock do not switch this. Logic that floats a video and then tests the state sees
    // the change only if the answer is changed too.
    const TViewAnswer lAnswer = Record(u"IsFloating");
    return lAnswer.ResultAs<bool>();
}

TPoint TFakeViewVideo::GetScreenPosition() {
    const TViewAnswer lAnswer = Record(u"GetScreenPosition");
    return lAnswer.ResultAs<TPoint>();
}

void TFakeViewVideo::PaintView() {
    Record(u"PaintView");
}

void TFakeViewVideo::ReleaseView() {
    MarkReleased();
    Record(u"ReleaseView");
}

void TFakeViewVideo::Float(bool lForce, TRect& lBounds) {
    // The bounds are journalled as the caller proposed them, before slot 0 may replace them with
    // those the window would get. The journal therefore shows the request and not the outcome.
    const TViewAnswer lAnswer = Record(u"Float", {JournalText(lForce), JournalText(lBounds)});
    lAnswer.Out(0, lBounds);
}

void TFakeViewVideo::Dock() {
    Record(u"Dock");
}

void TFakeViewVideo::UpdateSourceSize() {
    Record(u"UpdateSourceSize");
}

void TFakeViewVideo::UpdateMyUserLevel() {
    Record(u"UpdateMyUserLevel");
}

void TFakeViewVideo::UpdateMyPrivileges() {
    Record(u"UpdateMyPrivileges");
}

void TFakeViewVideo::UpdatePrivileges() {
    Record(u"UpdatePrivileges");
}

void TFakeViewVideo::UpdateShowNames() {
    Record(u"UpdateShowNames");
}

void TFakeViewVideo::UpdateAudioType(TAudioType lAudioType, bool lSelfControl) {
    Record(u"UpdateAudioType", {JournalText(lAudioType), JournalText(lSelfControl)});
}

void TFakeViewVideo::UpdateVideoType(TVideoType lVideoType, bool lSelfControl) {
    Record(u"UpdateVideoType", {JournalText(lVideoType), JournalText(lSelfControl)});
}

void TFakeViewVideo::UpdateAudioConferenceType(TAudioConferenceType lType) {
    Record(u"UpdateAudioConferenceType", {JournalText(lType)});
}

void TFakeViewVideo::UpdateIntercallState(bool lMuted) {
    Record(u"UpdateIntercallState", {JournalText(lMuted)});
}

// ---------------------------------------------------------------- TFakeViewWaitingRoom

void TFakeViewWaitingRoom::ShowWaitingRoom() {
    Record(u"ShowWaitingRoom");
}

void TFakeViewWaitingRoom::CloseWaitingRoom() {
    Record(u"CloseWaitingRoom");
}

void TFakeViewWaitingRoom::Update(int32_t lFirst, int32_t lSecond) {
    Record(u"Update", {JournalText(lFirst), JournalText(lSecond)});
}

// ---------------------------------------------------------------- TFakeViewAdjustSize

void TFakeViewAdjustSize::AdjustSize() {
    Record(u"AdjustSize");
}

// ---------------------------------------------------------------- TFakeViewDialog

int32_t TFakeViewDialog::TaskMessageDlg(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                                        const std::vector<String>& lCustomButtons, TvxTaskButtons lCommonButtons,
                                        int32_t lPosition, TObject* lOwner, int32_t lReserved) {
    // Returns at once with the number of the button the answer names; the number is not checked
    // against the buttons offered. This overload journals eight arguments, with the common buttons
    // fifth.
    const TViewAnswer lAnswer =
        Record(u"TaskMessageDlg",
               {JournalText(lIconType), JournalText(lTitle), JournalText(lText), JournalText(lCustomButtons),
                JournalText(lCommonButtons), JournalText(lPosition), JournalText(lOwner), JournalText(lReserved)});
    return lAnswer.ResultAs<int32_t>();
}

int32_t TFakeViewDialog::TaskMessageDlg(TvxTaskIconType lIconType, const String& lTitle, const String& lText,
                                        const std::vector<String>& lCustomButtons, const String& lExtraText,
                                        TvxTaskButtons lCommonButtons, int32_t lPosition, TObject* lOwner,
                                        int32_t lReserved) {
    // Shares its journal name with the shorter overload. The entries differ in length, nine
    // arguments instead of eight, because lExtraText comes fifth and moves the common buttons and
    // all that follows one place back.
    const TViewAnswer lAnswer =
        Record(u"TaskMessageDlg", {JournalText(lIconType), JournalText(lTitle), JournalText(lText),
                                   JournalText(lCustomButtons), JournalText(lExtraText), JournalText(lCommonButtons),
                                   JournalText(lPosition), JournalText(lOwner), JournalText(lReserved)});
    return lAnswer.ResultAs<int32_t>();
}

int32_t TFakeViewDialog::TaskMessageDlgWithVerification(TvxTaskIconType lIconType, const String& lTitle,
                                                        const String& lText, const String& lVerificationText,
                                                        bool& lChecked, const std::vector<String>& lCustomButtons,
                                                        TvxTaskButtons lCommonButtons, int32_t lPosition,
                                                        int32_t lReserved) {
    // Also nine arguments, but in another arrangement: the verification text and the incoming
    // state of the check box come before the custom buttons, and there is no owner.
    const TViewAnswer lAnswer =
        Record(u"TaskMessageDlgWithVerification",
               {JournalText(lIconType), JournalText(lTitle), JournalText(lText), JournalText(lVerificationText),
                JournalText(lChecked), JournalText(lCustomButtons), JournalText(lCommonButtons), JournalText(lPosition),
                JournalText(lReserved)});
    // The check box travels separately from the button: slot 0 sets lChecked whichever button the
    // result names. The journal entry above still holds the state before the dialog.
    lAnswer.Out(0, lChecked);
    return lAnswer.ResultAs<int32_t>();
}

void TFakeViewDialog::CloseAllTaskDlg() {
    // No dialog can be open in the fake, since the dialog methods return immediately; the call is
    // only noted.
    Record(u"CloseAllTaskDlg");
}

// ---------------------------------------------------------------- TFakeViewDisplayMessage

void TFakeViewDisplayMessage::DisplayMessage(const TBytes& lData) {
    Record(u"DisplayMessage", {JournalText(lData)});
}

// ---------------------------------------------------------------- TFakeViewFileProgress

bool TFakeViewFileProgress::GetAbort() {
    // Polled by the caller, so the abort is played by changing the answer between two polls;
    // CloseProgress does not set it.
    const TViewAnswer lAnswer = Record(u"GetAbort");
    return lAnswer.ResultAs<bool>();
}

void TFakeViewFileProgress::Initialize(int32_t lKind, const String& lTitle, const String& lFileName, bool lUpload) {
    Record(u"Initialize", {JournalText(lKind), JournalText(lTitle), JournalText(lFileName), JournalText(lUpload)});
}

void TFakeViewFileProgress::ShowProgress() {
    Record(u"ShowProgress");
}

void TFakeViewFileProgress::CloseProgress() {
    Record(u"CloseProgress");
}

void TFakeViewFileProgress::SetProgress(int32_t lPercent) {
    Record(u"SetProgress", {JournalText(lPercent)});
}

// ---------------------------------------------------------------- TFakeViewFileSystem

void TFakeViewFileSystem::Initialize() {
    Record(u"Initialize");
}

void TFakeViewFileSystem::SetViewParent(TObject* lParent) {
    Record(u"SetViewParent", {JournalText(lParent)});
}

void TFakeViewFileSystem::MoveToDesktop() {
    Record(u"MoveToDesktop");
}

void TFakeViewFileSystem::RefreshEntries() {
    Record(u"RefreshEntries");
}

void TFakeViewFileSystem::Free() {
    // The file system view is released through Free, but its body deletes nothing and treats it
    // like the other releases: mark first, then journal.
    MarkReleased();
    Record(u"Free");
}

void TFakeViewFileSystem::GetSelectedItem(String& lPath) {
    const TViewAnswer lAnswer = Record(u"GetSelectedItem");
    lAnswer.Out(0, lPath);
}

void TFakeViewFileSystem::GetSelectedFolderFiles(std::vector<String>& lPaths) {
    // The paths come as one vector in slot 0, independent of what GetSelectedItem or
    // GetCurrentFolder are set to answer.
    const TViewAnswer lAnswer = Record(u"GetSelectedFolderFiles");
    lAnswer.Out(0, lPaths);
}

void TFakeViewFileSystem::GetCurrentFolder(String& lPath) {
    const TViewAnswer lAnswer = Record(u"GetCurrentFolder");
    lAnswer.Out(0, lPath);
}

// ---------------------------------------------------------------- TFakeViewChats

void TFakeViewChats::CreateChatView(const String& lChatDN, IViewChat*& lView) {
    const TViewAnswer lAnswer = Record(u"CreateChatView", {JournalText(lChatDN)});
    // The chat's DN becomes part of the view's name, so the chat with DN "cn=ann" is found as
    // "Chat[cn=ann]", while the kind stays "Chat" for all of them. On refusal lView is set to null
    // and no view is made. No check is made for an earlier view of the same chat.
    lView = IsRefused(lAnswer) ? nullptr : &FViews.Make<TFakeViewChat>(u"Chat[" + lChatDN + u"]", u"Chat");
}

void TFakeViewChats::Flash(int32_t lTabIndex) {
    Record(u"Flash", {JournalText(lTabIndex)});
}

void TFakeViewChats::UpdateControls() {
    Record(u"UpdateControls");
}

// ---------------------------------------------------------------- TFakeViewFactory

IViewAudioPreference* TFakeViewFactory::CreateAudioPreferenceView() {
    // The pattern of the creating methods: the request is journalled first, so it is on record
    // even when refused, then a refusal returns null, and otherwise Make builds a fresh view. The
    // caller gets a plain pointer and must not delete it, as the object is held by FViews.
    const TViewAnswer lAnswer = Record(u"CreateAudioPreferenceView");
    if (IsRefused(lAnswer)) return nullptr;
    return &FViews.Make<TFakeViewAudioPreference>(u"AudioPreference", u"AudioPreference");
}

IViewPassword* TFakeViewFactory::CreatePasswordView() {
    const TViewAnswer lAnswer = Record(u"CreatePasswordView");
    if (IsRefused(lAnswer)) return nullptr;
    // A second call makes another view under the same name, where FindView then prefers the later
    // one in FMade.
    return &FViews.Make<TFakeViewPassword>(u"Password", u"Password");
}

IViewConfigurator* TFakeViewFactory::CreateConfiguratorView() {
    const TViewAnswer lAnswer = Record(u"CreateConfiguratorView");
    if (IsRefused(lAnswer)) return nullptr;
    return &FViews.Make<TFakeViewConfigurator>(u"Configurator", u"Configurator");
}

IViewSettings* TFakeViewFactory::CreateSettingsView() {
    const TViewAnswer lAnswer = Record(u"CreateSettingsView");
    if (IsRefused(lAnswer)) return nullptr;
    return &FViews.Make<TFakeViewSettings>(u"Settings", u"Settings");
}

IViewNetworkTools* TFakeViewFactory::CreateNetworkToolsView(TNetworkTools* lNetworkTools) {
    // The tools object is only journalled; the view made below gets no link to it.
    const TViewAnswer lAnswer = Record(u"CreateNetworkToolsView", {JournalText(lNetworkTools)});
    if (IsRefused(lAnswer)) return nullptr;
    return &FViews.Make<TFakeViewNetworkTools>(u"NetworkTools", u"NetworkTools");
}

IViewRemoteRequestStatus* TFakeViewFactory::CreateRemoteRequestStatusView() {
    const TViewAnswer lAnswer = Record(u"CreateRemoteRequestStatusView");
    if (IsRefused(lAnswer)) return nullptr;
    return &FViews.Make<TFakeViewRemoteRequestStatus>(u"RemoteRequestStatus", u"RemoteRequestStatus");
}

IViewShareDocumentStatus* TFakeViewFactory::CreateShareDocumentStatusView() {
    const TViewAnswer lAnswer = Record(u"CreateShareDocumentStatusView");
    if (IsRefused(lAnswer)) return nullptr;
    return &FViews.Make<TFakeViewShareDocumentStatus>(u"ShareDocumentStatus", u"ShareDocumentStatus");
}

IViewNetworkToolsResponse* TFakeViewFactory::CreateNetworkToolsResponseView() {
    const TViewAnswer lAnswer = Record(u"CreateNetworkToolsResponseView");
    if (IsRefused(lAnswer)) return nullptr;
    return &FViews.Make<TFakeViewNetworkToolsResponse>(u"NetworkToolsResponse", u"NetworkToolsResponse");
}

IViewProgress* TFakeViewFactory::CreateProgressView() {
    const TViewAnswer lAnswer = Record(u"CreateProgressView");
    if (IsRefused(lAnswer)) return nullptr;
    return &FViews.Make<TFakeViewProgress>(u"Progress", u"Progress");
}

IViewFileProgress* TFakeViewFactory::CreateFileProgressView() {
    const TViewAnswer lAnswer = Record(u"CreateFileProgressView");
    if (IsRefused(lAnswer)) return nullptr;
    // File progress views can exist side by side, so each gets a number: the first is
    // "FileProgress#1", the next "FileProgress#2". The number is drawn only after the refusal
    // check, so refused requests leave no gap.
    return &FViews.Make<TFakeViewFileProgress>(FViews.NextName(u"FileProgress"), u"FileProgress");
}

IViewMediaShares* TFakeViewFactory::CreateMediaSharesView() {
    const TViewAnswer lAnswer = Record(u"CreateMediaSharesView");
    // Nothing is made here: the caller gets the address of the one MediaShares object inside
    // FViews, the same on every call. It lives as long as FViews.
    return IsRefused(lAnswer) ? nullptr : &FViews.MediaShares;
}

IViewPTT* TFakeViewFactory::CreatePTTView() {
    const TViewAnswer lAnswer = Record(u"CreatePTTView");
    if (IsRefused(lAnswer)) return nullptr;
    return &FViews.Make<TFakeViewPTT>(u"PTT", u"PTT");
}

IViewRemoteFileAccess* TFakeViewFactory::CreateRemoteFileAccessView(const String& lFilesDN, const String& lUserDN) {
    const TViewAnswer lAnswer = Record(u"CreateRemoteFileAccessView", {JournalText(lFilesDN), JournalText(lUserDN)});
    if (IsRefused(lAnswer)) return nullptr;
    // Only lFilesDN goes into the name. Two requests for the same files by different users give
    // views with equal names, told apart by the second argument of the journalled call.
    return &FViews.Make<TFakeViewRemoteFileAccess>(u"RemoteFileAccess[" + lFilesDN + u"]", u"RemoteFileAccess");
}

IViewPrivileges* TFakeViewFactory::CreatePrivilegesView() {
    const TViewAnswer lAnswer = Record(u"CreatePrivilegesView");
    if (IsRefused(lAnswer)) return nullptr;
    return &FViews.Make<TFakeViewPrivileges>(u"Privileges", u"Privileges");
}

IViewInviteMeetingRoom* TFakeViewFactory::CreateInviteMeetingRoomView() {
    const TViewAnswer lAnswer = Record(u"CreateInviteMeetingRoomView");
    if (IsRefused(lAnswer)) return nullptr;
    return &FViews.Make<TFakeViewInviteMeetingRoom>(u"InviteMeetingRoom", u"InviteMeetingRoom");
}

// Makes the view at the first request and returns the same one later. The first successful call
// sets lIsNew to true, the second to false with the same pointer, and after ClearCloudStorageView
// the next one is new again.
bool TFakeViewFactory::GetCloudStorageView(IViewCloudStorage*& lView, bool& lIsNew) {
    const TViewAnswer lAnswer = Record(u"GetCloudStorageView");
    // Both outputs are set before the refusal check, so a refused caller gets null and false and
    // not its old values. A refusal does not drop a view already kept in FCloudStorage.
    lView = nullptr;
    lIsNew = false;
    if (IsRefused(lAnswer)) return false;
    // Has to be worked out before the pointer is filled on the next line, otherwise it would be
    // false every time.
    lIsNew = !FCloudStorage;
    if (lIsNew) FCloudStorage = &FViews.Make<TFakeViewCloudStorage>(u"CloudStorage", u"CloudStorage");
    lView = FCloudStorage;
    return true;
}

bool TFakeViewFactory::GetWaitingRoomView(bool lUsesWaitingList, IViewWaitingRoom*& lView, bool& lIsNew) {
    // Follows the same make-once scheme as the cloud storage view. lUsesWaitingList is journalled
    // but does not influence which view is returned: the kept one is reused even when the flag
    // differs from the first call.
    const TViewAnswer lAnswer = Record(u"GetWaitingRoomView", {JournalText(lUsesWaitingList)});
    lView = nullptr;
    lIsNew = false;
    if (IsRefused(lAnswer)) return false;
    lIsNew = !FWaitingRoom;
    if (lIsNew) FWaitingRoom = &FViews.Make<TFakeViewWaitingRoom>(u"WaitingRoom", u"WaitingRoom");
    lView = FWaitingRoom;
    return true;
}

void TFakeViewFactory::ClearWaitingRoomView() {
    Record(u"ClearWaitingRoomView");
    // Only the factory's pointer is forgotten; the view object is not destroyed by this line. The
    // next GetWaitingRoomView makes a second view with the same name and reports it as new.
    FWaitingRoom = nullptr;
}

void TFakeViewFactory::Clear() {
    // Forgets both kept views at once, but journals a single Clear and none of the two specific
    // clearing calls.
    Record(u"Clear");
    FWaitingRoom = nullptr;
    FCloudStorage = nullptr;
}

void TFakeViewFactory::ClearCloudStorageView() {
    Record(u"ClearCloudStorageView");
    FCloudStorage = nullptr;
}

bool TFakeViewFactory::HasWaitingRoomView() {
    const TViewAnswer lAnswer = Record(u"HasWaitingRoomView");
    // Without an answer this reports the real state: true from the first granted
    // GetWaitingRoomView until ClearWaitingRoomView or Clear. A refused request leaves it false,
    // as no view was kept.
    return lAnswer.Result.IsEmpty() ? FWaitingRoom != nullptr : lAnswer.ResultAs<bool>();
}

// ---------------------------------------------------------------- TFakeViewMediaShares

void TFakeViewMediaShares::CreateMediaShareView(TvxConference* lConference, TMediaShare* lShare,
                                                IViewMediaShare*& lView) {
    const TViewAnswer lAnswer = Record(u"CreateMediaShareView", {JournalText(lConference), JournalText(lShare)});
    // NextName is evaluated only in the branch that makes the view. If the first request is
    // refused and the second granted, that second view is "MediaShare#1".
    lView =
        IsRefused(lAnswer) ? nullptr : &FViews.Make<TFakeViewMediaShare>(FViews.NextName(u"MediaShare"), u"MediaShare");
}

// ---------------------------------------------------------------- TFakeViewShares

void TFakeViewShares::CreateShareView(TvxConference* lConference, TShare* lShare, IViewShare*& lView) {
    const TViewAnswer lAnswer = Record(u"CreateShareView", {JournalText(lConference), JournalText(lShare)});
    // Shares are numbered by kind and not named after their DN, so views are identified by the
    // order in which they were granted: "Share#1", "Share#2". The count for "Share" is separate
    // from that for "MediaShare".
    lView = IsRefused(lAnswer) ? nullptr : &FViews.Make<TFakeViewShare>(FViews.NextName(u"Share"), u"Share");
}

void TFakeViewShares::ActivateWelcomePage() {
    Record(u"ActivateWelcomePage");
}

// ---------------------------------------------------------------- TFakeViewVideos

void TFakeViewVideos::SetPIPRatio(double lRatio) {
    Record(u"SetPIPRatio", {JournalText(lRatio)});
}

double TFakeViewVideos::GetPIPRatio() {
    // The ratio last passed to SetPIPRatio is not returned; like the aspect ratio below it, the
    // value comes from the answer.
    const TViewAnswer lAnswer = Record(u"GetPIPRatio");
    return lAnswer.ResultAs<double>();
}

void TFakeViewVideos::SetAspectRatio(TVideoAspectRatio lAspectRatio) {
    Record(u"SetAspectRatio", {JournalText(lAspectRatio)});
}

TVideoAspectRatio TFakeViewVideos::GetAspectRatio() {
    const TViewAnswer lAnswer = Record(u"GetAspectRatio");
    return lAnswer.ResultAs<TVideoAspectRatio>();
}

IViewVideo* TFakeViewVideos::CreateVideoView(const String& lUserDN) {
    const TViewAnswer lAnswer = Record(u"CreateVideoView", {JournalText(lUserDN)});
    if (IsRefused(lAnswer)) return nullptr;
    // Named after the user, so a test can fetch the view of one participant with FindView. For the
    // DN "cn=self,o=example" the name is "Video[cn=self,o=example]". If a user's video is created
    // again, both views bear this name.
    return &FViews.Make<TFakeViewVideo>(u"Video[" + lUserDN + u"]", u"Video");
}

void TFakeViewVideos::UpdateLayout() {
    Record(u"UpdateLayout");
}

void TFakeViewVideos::ConferenceFeaturesChanged(const TConferenceFeatures& lFeatures) {
    Record(u"ConferenceFeaturesChanged", {JournalText(lFeatures)});
}

void TFakeViewVideos::SetToForeGound(const String& lUserDN) {
    // As with every call, the journal holds the method name exactly as spelled here.
    Record(u"SetToForeGound", {JournalText(lUserDN)});
}

void TFakeViewVideos::UpdateShowNames() {
    Record(u"UpdateShowNames");
}

void TFakeViewVideos::UpdateMainUserDN(const String& lUserDN) {
    Record(u"UpdateMainUserDN", {JournalText(lUserDN)});
}

void TFakeViewVideos::UpdateVideoStyle(TVideoStyle lOldStyle, TVideoStyle lNewStyle) {
    // The old style is the first argument and the new one the second. Both have the same type, so
    // an exchange would only show in the journal.
    Record(u"UpdateVideoStyle", {JournalText(lOldStyle), JournalText(lNewStyle)});
}

void TFakeViewVideos::VideoShowNamesChanged(bool lShowNames) {
    Record(u"VideoShowNamesChanged", {JournalText(lShowNames)});
}

void TFakeViewVideos::VideoAspectRatioChanged(TVideoAspectRatio lAspectRatio) {
    Record(u"VideoAspectRatioChanged", {JournalText(lAspectRatio)});
}

// ---------------------------------------------------------------- TFakeViews

TFakeViews::TFakeViews() = default;
// MediaShares and the other views inside this object end with it, so logic holding pointers to
// them has to go first. LogicRig does so by resetting its logic objects in TearDown, before its
// Views member is destroyed.
TFakeViews::~TFakeViews() = default;

// Searches from the back, so of several views with one name the latest is found. With "Chat[a]",
// "Video[b]" and "Chat[a]" in FMade, a search for "Chat[a]" gives the third. The comparison is
// exact, including case. The pointer returned is still owned by FMade.
TRecordingView* TFakeViews::FindView(const String& lName) const {
    for (auto lView = FMade.rbegin(); lView != FMade.rend(); ++lView)
        if ((*lView)->GetName() == lName) return lView->get();
    // Only views in FMade are searched, so null means that no view of this name was made, for
    // instance because its creation was refused.
    return nullptr;
}

// The names come in the order of FMade and with repeats, so a view made twice under one name is
// listed twice. Released views are not filtered out.
std::vector<String> TFakeViews::GetMadeViews() const {
    std::vector<String> lNames;
    for (const auto& lView : FMade)
        lNames.push_back(lView->GetName());
    return lNames;
}

// Gives names to views that can exist several times and have no DN in their name. Each call uses
// up a number, so it should be called once per view made.
String TFakeViews::NextName(const String& lKind) {
    // The count is raised before it is used, and a kind not seen before starts from zero, so the
    // first name ends in 1. Numbers are not given back when a view is released: after "Share#1" is
    // gone the next is still "Share#2".
    return lKind + u"#" + IntToStr(++FCounts[lKind]);
}
