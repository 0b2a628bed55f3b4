// The controller's hand-off of meetings to the conference client: the join URL the presence server's
// meeting lookup gives, and the start of the conference client or the raising of its open meeting.
#include <sys/stat.h>

#include "common/Shared.DataFolder.h"
#include "common/vxCommon.h"
#include "common/vxCommonShell.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.ChatData.h"
#include "contacts/logic/LQ.Logic.Message.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.Notification.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.PipeServer.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.Commands.h"
#include "contacts/protocol/LQ.ConferenceData.h"
#include "contacts/protocol/LQ.LibraryExtensions.h"
#include "net/vxSocketUri.h"
#include "platform/screen/Windows.h"
#include "platform/win/ProgramLauncher.h"

namespace {

// Keeps a value in one piece inside a query: "a&b" becomes "a%26b", so it cannot start a new
// parameter.
String Escaped(const String& lText) {
    return TUri::EscapeDataString(lText, RFC3986);
}

// The texts of the meeting lookup's refusals.
String JoinErrorText(int32_t lCode) {
    // The -1 that GetJoinString uses when there is no session has no case of its own and gets the
    // default text.
    switch (lCode) {
    case 3:
        return u"Meeting does not exist.";
    case 6:
        return u"This meeting has already ended or no longer exists.";
    case 7:
        return u"There is no virtual conferencing server available.";
    default:
        return u"Unknown join error.";
    }
}

// Only web addresses go to the desktop's opener: it would start anything else it is given.
void OpenWebPage(const String& lURL) {
    if (StartsText(u"https://", lURL) || StartsText(u"http://", lURL)) ShellOpen(lURL, {}, {});
}

bool IsExecutableFile(const String& lPath) {
    struct stat st {};
    const std::string path = UTF8Encode(lPath);
    // The test for a regular file matters because folders usually carry the execute bit as well.
    // Since stat follows symbolic links, a link to a program counts as one.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

// Builds the join URL from the address the server gives for the DN. The URL is assigned only at
// the very end, so callers see either a complete URL or an empty one.
void TLQLogic::GetJoinString(const String& lDN, const String& lPassword, bool lWithUser, String& lJoinURL,
                             bool lSecure) {
    Guarded(this, u"GetJoinString", [&] {
        // Cleared first, so that no early return leaves the caller with an old URL.
        lJoinURL.clear();
        if (lDN.empty()) return;
        TAPSSession* session = GetAPSSession();
        String address, alternate;
        bool ssl = false, old = false;
        const int32_t r = session ? session->QueryVirtualConference(lDN, address, ssl, old, alternate) : -1;
        if (r != cAPSResultOk) {
            if (FViewMain) FViewMain->ShowMessageDialog(u"Error", JoinErrorText(r), u"Close");
            return;
        }
        // For an old server the address is taken as the whole base and lSecure has no effect.
        // Otherwise scheme, address and DN are joined: a DN of "room 1" gives "/join?dn=room%201"
        // after the address.
        String url = old ? address : String(lSecure ? u"https://" : u"http://") + address + u"/join?dn=" + Escaped(lDN);
        // Names the user who joins. Links meant for other people must be made with lWithUser
        // false.
        if (lWithUser)
            url += u"&accountdn=" + Escaped(FLoginID) + u"&userid=" + APSGuidText(FSelfOid) + u"&usercn=" +
                   Escaped(GetLQAccountData().GetCN());
        // An empty password adds no parameter at all.
        if (!lPassword.empty()) url += u"&password=" + Escaped(lPassword);
        lJoinURL = url;
    });
}

// Looks for the conference client in a fixed order: the registered path, the sibling folder, the
// program's own folder, then the build tree. The result may name a file that does not exist, so
// EnterConference checks it again before starting it.
String TLQLogic::HXProgramPath() const {
    const String registered = GetRegisteredProgramPath(u"HX");
    // The name is appended directly, so the registered path has to end with a slash.
    // FProgramFolder is used in the same way below.
    if (!registered.empty()) return registered + u"hx";
    if (FProgramFolder.empty()) return {};
    String folder = FProgramFolder;
    // Installed side by side: ".../lq/" beside ".../hx/".
    const size_t at = folder.find(u"/lq");
    // The +1 keeps the slash: "/opt/app/lq/" is cut to "/opt/app/", which leads to
    // "/opt/app/hx/hx". Without "/lq" in it the folder is used whole.
    if (at != String::npos) folder = folder.substr(0, at + 1);
    const String sibling = folder + u"hx/hx";
    if (IsExecutableFile(sibling)) return sibling;
    // Installed in one folder, or as the build leaves them (".../contacts/lq" beside ".../client/hx").
    for (const String& beside : {FProgramFolder + u"hx", FProgramFolder + u"../client/hx"})
        if (IsExecutableFile(beside)) return beside;
    // None of the places has the program; the sibling path is returned as the default.
    return sibling;
}

// Raises the window of a meeting that is already open, or else starts the conference client with
// the URL. True means that one of the two worked.
bool TLQLogic::EnterConference(const String& lJoinURL) {
    return Guarded(this, u"EnterConference", false, [&] {
        if (lJoinURL.empty()) return false;
        const size_t query = lJoinURL.find(u'?');
        // Undoes the escaping done by GetJoinString, so the DN can be compared with those of
        // running meetings. A URL without a query gives an empty DN, and then no running meeting
        // is looked up.
        const String dn = query == String::npos
                              ? String()
                              : TUri::UnescapeDataString(vxHTTPQueryValue(lJoinURL.substr(query + 1), u"dn"));
        // An entry whose window is gone is dropped by the lookup, and the meeting starts anew.
        const int64_t window = FPipeServer && !dn.empty() ? FPipeServer->GetRunningConferenceHandle(dn) : -1;
        // -1 stands for no lookup. If the window cannot be activated, control falls through to
        // starting the client.
        if (window > 0 && XActivateWindow(uint32_t(window))) return true;
        const String hx = HXProgramPath();
        int32_t pid = 0;
        String error;
        // One argument, no shell: nothing in the URL can change what runs.
        if (!hx.empty() && IsExecutableFile(hx) && SpawnProgram({hx, u"/url=" + lJoinURL}, {}, pid, error)) return true;
        // Reached when no executable was found as well as when starting it failed.
        if (FViewMain) FViewMain->ShowMessageDialog(u"Error", u"The conference client could not be started.", u"Close");
        return false;
    });
}

void TLQLogic::StartMyMeeting() {
    Guarded(this, u"StartMyMeeting", [&] {
        TAPSSession* session = GetAPSSession();
        TAccountData& account = GetLQAccountData();
        // GetAccount writes into the shared account data, so the room is tested after this refresh
        // and not before it. The order of the conditions matters.
        if (!session || session->GetAccount({}, account) != cAPSResultOk || account.GetMeetingRoom().empty()) return;
        TLQConferenceData room(MakeMethod(this, &TLQLogic::OnSetConferenceTemplateName), {},
                               MakeMethod(this, &TLQLogic::OnConferenceError));
        if (session->GetConference(account.GetMeetingRoom(), room, false) != cAPSResultOk) return;
        room.JoinConference({});
    });
}

// Fetches the user's room for the caller, who owns it. Unlike StartMyMeeting it relies on the
// account data already held and does not refresh it. On failure it shows an error dialog and
// returns null.
std::unique_ptr<TLQConferenceData> TLQLogic::GetMyMeeting() {
    return Guarded(this, u"EditMyMeeting", std::unique_ptr<TLQConferenceData>(), [&] {
        auto room = std::make_unique<TLQConferenceData>(MakeMethod(this, &TLQLogic::OnSetConferenceTemplateName),
                                                        TRefreshConferenceTreeListEvent(),
                                                        MakeMethod(this, &TLQLogic::OnConferenceError));
        TAPSSession* session = GetAPSSession();
        const String dn = GetLQAccountData().GetMeetingRoom();
        if (session && !dn.empty() && session->GetConference(dn, *room, false) == cAPSResultOk) return room;
        if (FViewDialog)
            FViewDialog->ShowErrorDialog(Tr(u"Unable to communicate with server."), Tr(u"Please try again."));
        // The type is spelled out because all returns of a lambda must have the same deduced type;
        // a bare nullptr would not compile.
        return std::unique_ptr<TLQConferenceData>();
    });
}

void TLQLogic::SendMeetingInvitation(const std::vector<TGUID>& lOids, TMessageType lType, bool& lSent) {
    // Set before the guarded part, so the caller's flag has a defined value however that part
    // ends.
    lSent = false;
    Guarded(this, u"SendMeetingInvitation", [&] {
        TAPSSession* session = GetAPSSession();
        lSent = session && session->SetMessage(lOids, lType, MyAccountLogic().GetSelfMeetingURL()) == cAPSResultOk;
    });
}

// Acts on an invitation or file offer from the message history: picks the question by entry type,
// asks the user, and then downloads the file or joins the meeting.
void TLQLogic::DoHistoryItem(const TCommandData* lData) {
    Guarded(this, u"DoHistoryItem", [&] {
        if (!lData || !FViewDialog) return;
        const TLogEntryType type = lData->FLogEntryType;
        String title, text;
        switch (type) {
        case leVoIPInvite:
            title = u"VoIP meeting";
            text = u"%s has invited you to a voip meeting.  Do you want to join?";
            break;
        case leVideoInvite:
            title = u"Video meeting";
            text = u"%s has invited you to a video meeting.  Do you want to join?";
            break;
        case leConferenceInvite:
        case leShareInvite:
        case leMeetingRoomInvite:
            title = u"Web Meeting";
            text = u"%s has invited you to a web meeting.  Do you want to join?";
            break;
        case leDownload:
            title = u"File download";
            text = u"%s wants to send you the file %s.";
            break;
        default:
            // Entries of other types offer nothing to act on, so the user is not asked.
            return;
        }
        // Unescaped before it is split, so an escaped slash separates too: "files%2Fa%20b.txt"
        // gives "a b.txt". Text without a slash is taken whole.
        const String unescaped = TUri::UnescapeDataString(lData->FText);
        const size_t slash = unescaped.rfind(u'/');
        const String fileName = slash == String::npos ? unescaped : unescaped.substr(slash + 1);
        // The download text has two placeholders and the others have one, so the arguments must
        // match the type.
        const String question =
            type == leDownload ? Format(Tr(text), {lData->FSenderCN, fileName}) : Format(Tr(text), {lData->FSenderCN});
        // Nothing is fetched or joined before the user agrees.
        if (!FViewDialog->AskConfirmation(Tr(title), question)) return;
        if (type == leDownload) {
            // The sender names the file: only a plain name of it is used, in the user's folder for received files.
            const String target = DownloadTargetFile(GetActiveSettingsDao()->GetSaveToFolder(), fileName);
            // The download gets the link as it was received, still escaped; the unescaped form
            // serves only for the file name. An empty target means that there is no usable name,
            // and nothing is downloaded.
            if (!target.empty()) NotificationLogic().DownloadFile(lData->FText, target);
            return;
        }
        String url;
        NotificationLogic().MakeMeetingURL(lData->FText, url);
        if (!url.empty()) EnterConference(url);
    });
}

// The error handler that StartMyMeeting and GetMyMeeting give to their rooms; it passes the room's
// messages on to the main view.
void TLQLogic::OnConferenceError(TObject*, const String& lHeader, const String& lContent, const String&) {
    Guarded(this, u"OnConferenceError", [&] {
        if (FViewMain) FViewMain->ShowMessageDialog(lHeader, lContent, u"Close");
    });
}

// Returns false and leaves the name as it was.
bool TLQLogic::OnSetConferenceTemplateName(TObject*, String&) {
    return false;
}

void TLQLogic::JoinAMeeting() {
    Guarded(this, u"JoinAMeeting", [&] {
        if (FViewMain) FViewMain->ShowMessageDialog(u"Quorvane", u"Not Implemented", u"OK");
    });
}

// ---------------------------------------------------------------- web pages

namespace {

// A web access token for the signed-in session; empty without one.
String WebAccessToken(bool lSingleSignOn) {
    TAPSSession* session = GetAPSSession();
    String token;
    // No session and a refusal look the same to callers. Each caller decides whether its page can
    // be opened without a token.
    if (!session || session->GetWebAccessToken(lSingleSignOn, token) != cAPSResultOk) return {};
    return token;
}

} // namespace

void TLQLogic::ActionOpenMyAccountPage() {
    Guarded(this, u"ActionOpenMyAccountPage", [&] {
        const String host =
            FConnectionEnvironment == ceTobrelCloud ? String(cDefaultCloudHost) : FAccessPointServerAddress;
        const String token = WebAccessToken(FConnectionInfo.FUseActiveDirectory);
        // The page opens even without a token, then at the host's start page. The token is escaped
        // because it travels in the query.
        OpenWebPage(token.empty() ? u"https://" + host : u"https://" + host + u"/WATtarget.aspx?t=" + Escaped(token));
    });
}

void TLQLogic::ActionOpenMyConferencesPage() {
    Guarded(this, u"ActionOpenMyConferencesPage", [&] {
        if (FAccessPointServerAddress.empty()) return;
        const String token = WebAccessToken(FConnectionInfo.FUseActiveDirectory);
        // Unlike the account page, this one is not opened without a token.
        if (token.empty()) return;
        OpenWebPage(u"https://" + FAccessPointServerAddress + u"/WATtarget.aspx?t=" + Escaped(token) +
                    u"&returnUrl=_user/Meetings.aspx");
    });
}

void TLQLogic::ActionOnlineManualExecute() {
    // OpenWebPage passes on only http and https addresses, so an empty URL opens nothing here or
    // in the two actions below.
    Guarded(this, u"ActionOnlineManualExecute", [&] { OpenWebPage(GetOnlineManualBaseURL()); });
}

void TLQLogic::ActionOnlineManualTopicExecute(TManualTopicType lTopic) {
    Guarded(this, u"ActionOnlineManualTopicExecute", [&] { OpenWebPage(GetHelpTopicURL(lTopic)); });
}

void TLQLogic::ActionTroubleshootingExecute() {
    Guarded(this, u"ActionTroubleshootingExecute", [&] { OpenWebPage(GetQuickHelpURL(false)); });
}

void TLQLogic::MoveToResetPasswordPage() {
    Guarded(this, u"MoveToResetPasswordPage", [&] {
        // An empty server address also leads to the cloud host, as there would be no host to put
        // into the URL. No token is asked for, so this works before signing in.
        const bool cloud = FConnectionEnvironment == ceTobrelCloud || FAccessPointServerAddress.empty();
        OpenWebPage(u"https://" + (cloud ? String(cDefaultCloudHost) : FAccessPointServerAddress) + u"/pwdchgreq.aspx");
    });
}

void TLQLogic::MoveChangePasswordPage() {
    Guarded(this, u"MoveChangePasswordPage", [&] { MoveToResetPasswordPage(); });
}
