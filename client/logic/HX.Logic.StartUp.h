// What the conference client learns at start-up from its command line and its join URL: the /URL= argument,
// the join URL's keys, the port list the engine gets when the URL names none, and the version rules of the
// self-update.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/vxConferenceTypes.h"
#include "platform/rtl/SysUtils.h"

// What the join URL asks to do right after joining (ordinals as stored; the misspelling is the name's own).
enum TStartupAction : uint8_t {
    saNone,
    saShareDocument,
    saSharePowerPoint,
    saShareWhiteboard,
    saShareApplication,
    saShareDekstop,
    saShareRegion,
    saShareWebBrowser,
    saVideoConference,
    saAudioConference
};

// The desktop share and the remote control to start after entering (a restart with other rights).
struct TStartUpControl {
    int32_t MonitorNum = 0;
    String ControlDN;
    TShareType ShareType = shDocument;
    bool operator==(const TStartUpControl&) const = default;
};

// The ports the engine races over when the join URL names none.
inline constexpr const char16_t* cDefaultConferencePorts = u"22,23,80,443,1270,37000";

// The join URL's keys as the controller keeps them.
struct TJoinUrl {
    String Address; // the URI's host
    String Ports;
    String AccountDN;
    String UserCN;
    String UserID;
    bool NewUser = false;
    int32_t SSLCipher = -1;
    String ConferenceDN;
    String ConferencePassword;
    TStartUpControl StartUpControl;
    TStartupAction StartupAction = saNone;
    bool SkipInitialLayout = false;
    uint64_t LQHandle = 0;
    // The path was "/join" with a query: the keys above (but Address) come from it.
    bool IsJoin = false;
};

// The trimmed text after "=" of the last argument whose name (trimmed, any case) is "/URL"; empty for none.
// Arguments without "=" are skipped. With lReadUrlFile, "/URLFILE=" names a file that holds the URL (a
// restart hands the URL over that way, since it may carry the meeting's password): the last of both kinds
// wins, and lReadUrlFile answers the file's URL.
String FindUrlArgument(const std::vector<String>& lArguments,
                       const std::function<String(const String& lPath)>& lReadUrlFile = nullptr);

// Reads a join URL. Raises EUriFormatException for a text that is no URI; the keys read are those of a
// "/join" path (any case) with a query, every other URL gives only the host.
TJoinUrl ParseJoinUrl(const String& lUrl);

// Whether lHost names the join redirector: lMarker is the first label of the redirector's host name and a
// dot; an empty marker names nothing.
bool IsRedirectorHost(const String& lHost, const String& lMarker);

// Whether the server's version asks for an update: the third dotted components differ (either way).
bool UpdateNeeded(const String& lOwnVersion, const String& lServerVersion);
// Whether the installer the server offers is newer than the fourth dotted component of the own version.
bool InstallerNewer(int32_t lInstallerVersion, const String& lOwnVersion);

// lUrl plus "&product=", "&version=", "&path=", "&setup=hxsetup.exe" and "&shellexec=HX\HX.exe" for each
// of these keys its query does not hold yet (the Loader reads them to install and restart the client).
String BuildRestartUrl(const String& lUrl, const String& lProductName, const String& lServerVersion,
                       const String& lParentFolder);
