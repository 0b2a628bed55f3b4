/*
 * Builds the attendee context menu from one static table and carries out its clicks. Each row
 * becomes an item kept in two maps: by name, for state changes and hosted frames, and by item, to
 * find the action of a click. An update call reads the facts about the given attendees, turns them
 * into property changes and applies these to the items. A click does not reuse those attendees: it
 * asks the owner again through OnGetUserDNs or OnGetUserDN and passes the answer to the logic
 * classes. The owner must therefore give both ways the same attendees.
 */
#include "client/views/HX.Common.PopupMenus.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/model/HX.AttendeeMenu.h"
#include "client/views/HX.Form.Privileges.h"
#include "client/views/HX.Form.ScreenName.h"
#include "client/views/HX.Frame.PopupAuduioSettings.h"
#include "client/views/HX.Frame.PopupDTMF.h"
#include "client/views/HX.Frame.PopupEncryptionStatus.h"
#include "client/views/HX.Frame.PopupVideoSettings.h"
#include "client/views/HX.Frame.SystemInformation.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"

namespace {

// The dispatcher's event of a video that was docked or floated.
constexpr int32_t cEventVideoFloatingChanged = 112;
// The style given to the items that are not separators.
const String cItemStyle = u"menuitemmrvstyle";

// What a click on a row does. None marks separators, the caption and the parents of submenus;
// Frame marks items under which a frame is hosted. Neither gets a click handler, so their cases in
// MenuItemClick only complete the switch.
enum class TAction : uint8_t {
    None,
    Frame,
    VideoFloat,
    VideoDock,
    ExcludeFollowLayout,
    ActivePicture,
    QVPCMute,
    QVPCUnmute,
    QVPCHangup,
    Bandwidth,
    Latency,
    Routing,
    StopTests,
    Chat,
    RemoteFileAccess,
    RemoteControl,
    HandDown,
    MakeHost,
    MakePresenter,
    MakeParticipant,
    Privileges,
    Expel,
    ScreenName,
    PlayVideo,
    PauseVideo,
    StopVideo,
    UnmuteMic,
    MuteMic,
    ShareOn,
    ShareOff,
    HangUp,
};

} // namespace

// The pointers refer to string literals and the rows are static, so FSpecs can keep the address of
// a row for as long as the menu lives.
struct TCommonPopupMenus::TItemSpec {
    const char16_t* Name;
    const char16_t* Text;
    const char16_t* Parent; // null: the menu itself
    TAction Action;
    bool Plain;             // a plain menu item (the room-system items), else a frame-capable one
    const char16_t* Method; // the name failures are logged under
};

namespace {

// The actions on the one attendee of OnGetUserDN; the others act on OnGetUserDNs.
bool UsesOneAttendee(TAction lAction) {
    switch (lAction) {
    case TAction::ActivePicture:
    case TAction::ShareOn:
    case TAction::ShareOff:
    case TAction::Bandwidth:
    case TAction::Latency:
    case TAction::Routing:
    case TAction::StopTests:
    case TAction::RemoteFileAccess:
    case TAction::RemoteControl:
    case TAction::Privileges:
        return true;
    // ScreenName ends here too although it acts on no list; MenuItemClick excludes it separately.
    default:
        return false;
    }
}

} // namespace

// Rows are created from top to bottom. A parent must stand above its children, because it is
// looked up among the items already made: MenuItemNetworkTools comes before
// MenuItemRunBandwidthTest, and in the reverse order the lookup would give null. Names must be
// unique, since they are the keys of FItems. They must also match the names in the HostFrame calls
// and in the changes Apply receives, where an unknown name is dropped without a message.
static const TCommonPopupMenus::TItemSpec cItems[] = {
    {u"MenuItemName", u"For", nullptr, TAction::None, false, nullptr},
    {u"MenuItemSeparatorVideo", u"-", nullptr, TAction::None, false, nullptr},
    {u"MenuItemVideoSettings", u"Video Settings", nullptr, TAction::Frame, false, nullptr},
    {u"MenuItemVideoFloat", u"Float", nullptr, TAction::VideoFloat, false, nullptr},
    {u"MenuItemVideoDock", u"Dock", nullptr, TAction::VideoDock, false, nullptr},
    {u"MenuItemExcludeFollowLayout", u"Exclude Follow Layout", nullptr, TAction::ExcludeFollowLayout, false, nullptr},
    {u"MenuItemVideoActivePicture", u"Set as Active Picture", nullptr, TAction::ActivePicture, false, nullptr},
    {u"MenuItemSeparatorAudio", u"-", nullptr, TAction::None, false, nullptr},
    {u"MenuItemAudioSettings", u"Audio Settings", nullptr, TAction::Frame, false, nullptr},
    {u"MenuItemQVPCMute", u"Mute", nullptr, TAction::QVPCMute, false, u"MenuItemQVPCMuteClick"},
    {u"MenuItemQVPCUnmute", u"Unmute", nullptr, TAction::QVPCUnmute, false, u"MenuItemQVPCUnmuteClick"},
    {u"MenuItemQVPCHangup", u"Hangup phone call", nullptr, TAction::QVPCHangup, false, u"MenuItemQVPCHangupClick"},
    {u"MenuItemSeparatorSystem", u"-", nullptr, TAction::None, false, nullptr},
    {u"MenuItemSystemInfo", u"System Info", nullptr, TAction::Frame, false, nullptr},
    {u"MenuItemNetworkTools", u"Network Tools", nullptr, TAction::None, false, nullptr},
    {u"MenuItemRunBandwidthTest", u"Run Bandwidth Test", u"MenuItemNetworkTools", TAction::Bandwidth, false, nullptr},
    {u"MenuItemRunLatencyTest", u"Run Latency Test", u"MenuItemNetworkTools", TAction::Latency, false, nullptr},
    {u"MenuItemRunRoutingTest", u"Run Routing Test", u"MenuItemNetworkTools", TAction::Routing, false, nullptr},
    {u"MenuItemStopTestSeperator", u"-", u"MenuItemNetworkTools", TAction::None, false, nullptr},
    {u"MenuItemStopAllTests", u"Stop All Tests", u"MenuItemNetworkTools", TAction::StopTests, false, nullptr},
    {u"MenuItemSeparatorRemote", u"-", nullptr, TAction::None, false, nullptr},
    {u"MenuItemChat", u"Private Chat", nullptr, TAction::Chat, false, nullptr},
    {u"MenuItemRemoteFileAccess", u"Remote File Access", nullptr, TAction::RemoteFileAccess, false, nullptr},
    {u"MenuItemRemoteControl", u"Remote Control", nullptr, TAction::RemoteControl, false, nullptr},
    {u"MenuItemSeparatorUser", u"-", nullptr, TAction::None, false, nullptr},
    {u"MenuItemHandDown", u"Hand Down", nullptr, TAction::HandDown, false, nullptr},
    {u"MenuItemMake", u"Change Role", nullptr, TAction::None, false, nullptr},
    {u"MenuItemMakeHost", u"Host", u"MenuItemMake", TAction::MakeHost, false, nullptr},
    {u"MenuItemMakePresenter", u"Presenter", u"MenuItemMake", TAction::MakePresenter, false, nullptr},
    {u"MenuItemMakeParticipant", u"Participant", u"MenuItemMake", TAction::MakeParticipant, false, nullptr},
    {u"MenuItemMakeSeparator", u"-", u"MenuItemMake", TAction::None, false, nullptr},
    {u"MenuItemMakePrivileges", u"Change Privileges", u"MenuItemMake", TAction::Privileges, false, nullptr},
    {u"MenuItemSeperatorMake", u"-", nullptr, TAction::None, false, nullptr},
    {u"MenuItemExpel", u"Expel", nullptr, TAction::Expel, false, nullptr},
    {u"MenuItemPrivileges", u"Privileges", nullptr, TAction::Privileges, false, nullptr},
    {u"MenuItemChangeScreenName", u"Change Screen Name", nullptr, TAction::ScreenName, false, nullptr},
    {u"MenuItemIOSeparatorVideo", u"-", nullptr, TAction::None, true, nullptr},
    {u"MenuItemIOPlayVideo", u"Send Video", nullptr, TAction::PlayVideo, true, u"MenuItemIOPlayVideoClick"},
    {u"MenuItemIOPauseVideo", u"Pause Video", nullptr, TAction::PauseVideo, true, u"MenuItemIOPauseVideoClick"},
    {u"MenuItemIOStopVideo", u"Stop Video", nullptr, TAction::StopVideo, true, u"MenuItemIOStopVideoClick"},
    {u"MenuItemIOSeparatorAudio", u"-", nullptr, TAction::None, true, nullptr},
    {u"MenuItemIOUnmuteAudio", u"Unmute Microphone", nullptr, TAction::UnmuteMic, true, u"MenuItemIOUnmuteAudioClick"},
    {u"MenuItemIOMuteAudio", u"Mute Microphone", nullptr, TAction::MuteMic, true, u"MenuItemIOMuteAudioClick"},
    {u"MenuItemIOSeparatorEncryption", u"-", nullptr, TAction::None, true, nullptr},
    {u"MenuItemIOEncryptionStatus", u"Connection Status", nullptr, TAction::Frame, true, nullptr},
    {u"MenuItemIOShare", u"Share ", nullptr, TAction::None, true, nullptr},
    {u"MenuItemIOShareOn", u"On", u"MenuItemIOShare", TAction::ShareOn, true, u"MenuItemIOShareOnClick"},
    {u"MenuItemIOShareOff", u"Off", u"MenuItemIOShare", TAction::ShareOff, true, u"MenuItemIOShareOffClick"},
    {u"MenuItemIODTMF", u"DTMF", nullptr, TAction::Frame, true, nullptr},
    {u"MenuItemIOSeparatorHangUp", u"-", nullptr, TAction::None, true, nullptr},
    {u"MenuItemIOHangUp", u"Disconnect", nullptr, TAction::HangUp, true, u"MenuItemIOHangUpClick"},
};

TCommonPopupMenus::TCommonPopupMenus(TComponent* AOwner) : TFrame(AOwner) {
    SetWidth(320);
    SetHeight(240);
    SetHitTest(false);
    // The items come first because OnVideoFloatingChange relies on its item being there as soon as
    // the event can arrive, and because the component should be complete when the language
    // registration receives it.
    CreatePopupMenuAttendee();
    EventDispatcher()->RegisterEvent(cEventVideoFloatingChanged,
                                     MakeMethod(this, &TCommonPopupMenus::OnVideoFloatingChange));
    UILanguage().RegisterComponent(this, true);
}

// Mirrors the constructor: the same event number and a method built again from the same object and
// function name the registration to remove. Left registered, the dispatcher would hold a method of
// a destroyed object.
TCommonPopupMenus::~TCommonPopupMenus() {
    EventDispatcher()->UnRegisterEvent(cEventVideoFloatingChanged,
                                       MakeMethod(this, &TCommonPopupMenus::OnVideoFloatingChange));
    UILanguage().UnregisterComponent(this);
}

// Adds a sub-item to the named item and puts the frame into it, so the frame is the content of a
// submenu. The named item may be a plain one, as MenuItemIODTMF is, because the new holder is what
// carries the frame. The named item must already be in FItems.
TvxMenuItem* TCommonPopupMenus::HostFrame(const char16_t* lItem, TControl* lFrame) {
    auto* holder = new TvxMenuItem(this);
    holder->SetParent(Item(lItem));
    lFrame->SetName(u"vxMenuItem");
    lFrame->SetParent(holder);
    return holder;
}

void TCommonPopupMenus::CreatePopupMenuAttendee() {
    Guarded(this, u"CreatePopupMenuAttendee", [&] {
        PopupMenuAttendee = new TvxPopupMenu(this);
        PopupMenuAttendee->SetName(u"PopupMenuAttendee");
        PopupMenuAttendee->SetParent(this);
        for (const TItemSpec& spec : cItems) {
            // This component owns the items, whichever item they are parented to, so the raw
            // pointers in the two maps stay valid until it is destroyed.
            TMenuItem* item = spec.Plain ? new TMenuItem(this) : new TvxMenuItem(this);
            item->SetName(spec.Name);
            item->SetText(spec.Text);
            // Asked only after SetText, because the table marks a separator by its text "-".
            if (!item->IsSeparator()) item->SetStyleLookup(cItemStyle);
            // The cast gives both branches a common type, as one is a menu item and the other the
            // popup menu itself.
            item->SetParent(spec.Parent ? static_cast<TFmxObject*>(Item(spec.Parent)) : PopupMenuAttendee);
            if (spec.Action != TAction::None && spec.Action != TAction::Frame)
                item->OnClick = MakeMethod(this, &TCommonPopupMenus::MenuItemClick);
            FItems[spec.Name] = item;
            FSpecs[item] = &spec;
        }
        // The frames have no owner: the sub-item that shows them frees them with itself.
        FFrameAudioSetting = new TFramePopupAudioSettings(nullptr);
        // Frames can be hosted only after the loop, when the named items exist. All five are
        // needed, since InitializeFrames calls each one without a check.
        HostFrame(u"MenuItemAudioSettings", FFrameAudioSetting);
        FFrameVideoSetting = new TFramePopupVideoSettings(nullptr);
        HostFrame(u"MenuItemVideoSettings", FFrameVideoSetting);
        FFrameSystemInfo = new TFrameSystemInformation(nullptr);
        HostFrame(u"MenuItemSystemInfo", FFrameSystemInfo);
        FFrameEncryptionStatus = new TFramePopupEncryptionStatus(nullptr);
        HostFrame(u"MenuItemIOEncryptionStatus", FFrameEncryptionStatus);
        FFrameDTMF = new TFramePopupDTMF(nullptr);
        HostFrame(u"MenuItemIODTMF", FFrameDTMF);
        // Starting states that the table has no column for: the first row is a caption and cannot
        // be clicked. They hold until Apply changes the same property of the item.
        Item(u"MenuItemName")->SetEnabled(false);
        Item(u"MenuItemExcludeFollowLayout")->SetVisible(false);
        Item(u"MenuItemIOShareOn")->SetIsChecked(true);
    });
}

TMenuItem* TCommonPopupMenus::Item(const String& lName) const {
    const auto it = FItems.find(lName);
    return it == FItems.end() ? nullptr : it->second;
}

// Each change sets one property of one item, in the order given, so the later of two changes to
// the same property wins. A property that no change mentions keeps its value from the previous
// update, because nothing is reset here.
void TCommonPopupMenus::Apply(const TControlStates& lStates) {
    for (const TControlChange& change : lStates.Changes()) {
        TMenuItem* item = Item(change.Control);
        if (!item) continue;
        switch (change.Property) {
        case TControlProperty::Visible:
            item->SetVisible(change.Flag);
            break;
        case TControlProperty::Enabled:
            item->SetEnabled(change.Flag);
            break;
        case TControlProperty::Checked:
            item->SetIsChecked(change.Flag);
            break;
        case TControlProperty::Text:
            item->SetText(change.Value);
            break;
        default:
            break;
        }
    }
}

void TCommonPopupMenus::InitializeFrames(const String& lUserDN) {
    FFrameAudioSetting->Initialize(lUserDN);
    FFrameVideoSetting->Initialize(lUserDN);
    FFrameSystemInfo->Initialize(lUserDN);
    FFrameEncryptionStatus->Initialize(lUserDN);
    FFrameDTMF->Initialize(lUserDN);
}

// Passes the attendee on as a list of one, even when the name is empty. The frames are set up only
// if the menu rules say so for this attendee; otherwise they still hold the attendee of the last
// initialization.
void TCommonPopupMenus::UpdateControl(const String& lUserDN) {
    Guarded(this, u"UpdateControl", [&] {
        Apply(AttendeeMenuStates(ReadAttendeeMenuFacts({lUserDN})));
        if (AttendeeMenuInitializesFrames({lUserDN})) InitializeFrames(lUserDN);
    });
}

// An empty list is treated as one attendee with an empty name, and a list of one takes the single
// path, which may also set up the frames. Two or more attendees change only the items, never the
// frames.
void TCommonPopupMenus::UpdateControls(const std::vector<String>& lUserDNs) {
    if (lUserDNs.size() <= 1) {
        UpdateControl(lUserDNs.empty() ? String() : lUserDNs[0]);
        return;
    }
    Guarded(this, u"UpdateControls", [&] { Apply(AttendeeMenuStates(ReadAttendeeMenuFacts(lUserDNs))); });
}

// The notified attendee is ignored; the check mark is read again for the attendee the owner
// currently reports, so a change of some other video does no harm.
void TCommonPopupMenus::OnVideoFloatingChange(TObject*, const String&) {
    Guarded(this, u"OnVideoFloatingChange", [&] {
        Item(u"MenuItemExcludeFollowLayout")->SetIsChecked(VideoLogic()->GetExcludeFollowLayout(UserDN()));
    });
}

// Without a handler the list is empty. MenuItemClick tests the event beforehand, so there an empty
// list means that the owner named nobody.
std::vector<String> TCommonPopupMenus::UserDNs() const {
    std::vector<String> dns;
    if (OnGetUserDNs) OnGetUserDNs(dns);
    return dns;
}

String TCommonPopupMenus::UserDN() const {
    String dn;
    if (OnGetUserDN) OnGetUserDN(dn);
    return dn;
}

// The single handler of all clickable items. The sender leads to its table row, and the row's
// action decides which event is asked. A sender that is no menu item casts to null, which is never
// a key of FSpecs, so the click is ignored.
void TCommonPopupMenus::MenuItemClick(TObject* Sender) {
    const auto it = FSpecs.find(dynamic_cast<TMenuItem*>(Sender));
    if (it == FSpecs.end()) return;
    const TItemSpec& spec = *it->second;
    const bool needsOne = UsesOneAttendee(spec.Action);
    // ScreenName needs neither event: its dialog concerns the user's own name.
    const bool needsList = !needsOne && spec.Action != TAction::ScreenName;
    // A missing event ends the click before anything is done or logged. Only the event this action
    // needs is tested, so an owner that supplies one of them still gets the matching actions.
    if ((needsList && !OnGetUserDNs) || (needsOne && !OnGetUserDN)) return;
    Guarded(this, spec.Method ? spec.Method : u"Click", [&] {
        TAttendeeLogic& a = *AttendeeLogic();
        TAudioLogic& au = *AudioLogic();
        // Asked once, before the switch, so that loops and dialogs work on a fixed copy even if
        // the owner's selection changes meanwhile.
        const std::vector<String> dns = needsList ? UserDNs() : std::vector<String>();
        const String dn = needsOne ? UserDN() : String();
        switch (spec.Action) {
        case TAction::QVPCMute:
        case TAction::QVPCUnmute:
            // Only attendees on the telephone: the others' microphones are theirs to switch.
            for (const String& d : dns)
                if (au.IsDialInUser(d) || au.IsDialMeUser(d)) {
                    if (spec.Action == TAction::QVPCMute)
                        au.MuteUserAudio(d);
                    else
                        au.UnmuteUserAudio(d);
                }
            break;
        case TAction::QVPCHangup:
            for (const String& d : dns)
                au.HangUpUserCall(d);
            break;
        case TAction::Bandwidth:
            a.UserNetworkTools(dn, TNetworkTool::ntBandwidth);
            break;
        case TAction::Latency:
            a.UserNetworkTools(dn, TNetworkTool::ntLatency);
            break;
        case TAction::Routing:
            a.UserNetworkTools(dn, TNetworkTool::ntRouting);
            break;
        // Stopping uses the same call as starting, with ntNone in place of a tool.
        case TAction::StopTests:
            a.UserNetworkTools(dn, TNetworkTool::ntNone);
            break;
        case TAction::Chat:
            ChatLogic()->StartChatToSpecificUsers(dns);
            break;
        case TAction::RemoteFileAccess:
            a.UserRequestFileTransfer(dn);
            break;
        case TAction::RemoteControl:
            a.UserRequestRemoteControl(dn);
            break;
        case TAction::HandDown:
            for (const String& d : dns)
                a.DownUserHand(d);
            break;
        case TAction::MakeHost:
            a.MakeHost(dns);
            break;
        case TAction::MakePresenter:
            a.MakePresenter(dns);
            break;
        case TAction::MakeParticipant:
            a.MakeParticipant(dns);
            break;
        case TAction::Expel:
            a.UsersExpel(dns);
            break;
        case TAction::Privileges: {
            // As the controller's privileges window would: modal, for the one attendee.
            TFormPrivileges form(this);
            form.SetUserDN(dn);
            form.ShowPrivileges();
            break;
        }
        case TAction::ScreenName: {
            // Starts from the name GetMyCN returns, not from the attendee the menu was opened for.
            TFormScreenName form(this, a.GetMyCN(), fsntAttendee);
            form.ShowModal();
            break;
        }
        case TAction::UnmuteMic:
            au.UnmuteUserAudios(dns);
            break;
        case TAction::MuteMic:
            au.MuteUserAudios(dns);
            break;
        case TAction::HangUp:
            for (const String& d : dns)
                ConferenceLogic()->HangUpRoomSystem(d);
            break;
        case TAction::VideoFloat:
            for (const String& d : dns) {
                // The exclusion is set before the video floats, so it is already in force when the
                // floating begins.
                VideoLogic()->SetExcludeFollowLayout(d, true);
                VideoLogic()->FloatVideo(d);
            }
            break;
        case TAction::VideoDock:
            // Unlike floating, this branch does not itself set or clear the exclusion from the
            // layout.
            for (const String& d : dns)
                VideoLogic()->DockVideo(d, true);
            break;
        case TAction::ExcludeFollowLayout:
            // The item's check mark at the time of the click is the new value, and it goes to all
            // attendees of the list in one call.
            VideoLogic()->SetExcludeFollowLayout(dns, Item(spec.Name)->GetIsChecked());
            break;
        case TAction::ActivePicture:
            // An owner may leave the name empty; the picture then stays as it is.
            if (!dn.empty()) VideoLogic()->ChangeVideoUserDN(dn);
            break;
        case TAction::PlayVideo:
            VideoLogic()->PlayUserVideos(dns);
            break;
        case TAction::PauseVideo:
            VideoLogic()->PauseUserVideos(dns);
            break;
        case TAction::StopVideo:
            VideoLogic()->StopUserVideos(dns);
            break;
        case TAction::ShareOn:
        case TAction::ShareOff:
            // One call serves both items: ShareOn passes true, ShareOff false.
            ShareLogic()->SetRoomSystemShareEnable(dn, spec.Action == TAction::ShareOn);
            break;
        case TAction::None:
        case TAction::Frame:
            break;
        }
    });
}
