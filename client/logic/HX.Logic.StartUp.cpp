// The command line, the join URL and the version rules of start-up.
#include "client/logic/HX.Logic.StartUp.h"

#include <utility>

#include "common/vxCommonSystem.h"
#include "net/vxSocketUri.h"

namespace {

// One item of the query: a bare name has no "=" at all.
struct TQueryItem {
    String Name;
    // Kept as it stands in the URL, still escaped: decoding is left to the reader of the key. For
    // a bare item this stays empty and Name holds the whole text.
    String Value;
    bool Bare = false;
};

// Cuts at each "&" first and then at the first "=" of the item, so "a=b=c" gives the name "a" and
// the value "b=c". Order and duplicates are kept; names are neither decoded nor folded in case.
std::vector<TQueryItem> SplitQuery(const String& lQuery) {
    std::vector<TQueryItem> items;
    size_t start = lQuery.empty() || lQuery[0] != u'?' ? 0 : 1;
    // The bound includes size(): a start there gives an empty item, which is dropped, and the next
    // start of size() + 1 ends the loop. So "", "a&" and "a&&b" need no special case.
    while (start <= lQuery.size()) {
        size_t end = lQuery.find(u'&', start);
        if (end == String::npos) end = lQuery.size();
        const String item = lQuery.substr(start, end - start);
        if (!item.empty()) {
            const size_t eq = item.find(u'=');
            // "new" is bare, while "new=" is a named item with an empty value; HasBare tells the
            // two apart.
            if (eq == String::npos)
                items.push_back({item, {}, true});
            else
                items.push_back({item.substr(0, eq), item.substr(eq + 1), false});
        }
        start = end + 1;
    }
    return items;
}

// The first value of a name=value item; false when no such item exists.
bool FindValue(const std::vector<TQueryItem>& lItems, const char16_t* lName, String& lValue) {
    for (const TQueryItem& item : lItems)
        if (!item.Bare && item.Name == lName) {
            lValue = item.Value;
            return true;
        }
    return false;
}

// A missing name and an empty value both give an empty text; a caller that needs the difference
// asks HasName.
String Value(const std::vector<TQueryItem>& lItems, const char16_t* lName) {
    String v;
    FindValue(lItems, lName, v);
    return v;
}

// Unescapes after the split, so an escaped separator stays inside its value: "password=p%26w"
// gives "p&w".
String Decoded(const std::vector<TQueryItem>& lItems, const char16_t* lName) {
    return TUri::UnescapeDataString(Value(lItems, lName));
}

bool HasBare(const std::vector<TQueryItem>& lItems, const char16_t* lName) {
    for (const TQueryItem& item : lItems)
        if (item.Bare && item.Name == lName) return true;
    return false;
}

// Counts bare and valued items alike.
bool HasName(const std::vector<TQueryItem>& lItems, const char16_t* lName) {
    for (const TQueryItem& item : lItems)
        if (item.Name == lName) return true;
    return false;
}

// The start-up actions by priority: the first bare entry of this list that the URL holds wins.
constexpr std::pair<const char16_t*, TStartupAction> cStartupActions[] = {
    {u"sharedocument", saShareDocument},     {u"sharepowerpoint", saSharePowerPoint},
    {u"sharewhiteboard", saShareWhiteboard}, {u"shareapplication", saShareApplication},
    {u"sharedesktop", saShareDekstop},       {u"shareregion", saShareRegion},
    {u"sharewebbrowser", saShareWebBrowser}, {u"video", saVideoConference},
    {u"audio", saAudioConference},
};

// All or nothing: unless the share type matches and the monitor number parses, the defaults come
// back and "controldn" is not read at all.
TStartUpControl ReadStartUpControl(const std::vector<TQueryItem>& lItems) {
    TStartUpControl control;
    if (!SameText(Decoded(lItems, u"sharetype"), u"shDesktop")) return control;
    int32_t monitor = 0;
    if (!TryStrToInt(Decoded(lItems, u"monitornum"), monitor)) return control;
    control.MonitorNum = monitor;
    control.ShareType = shDesktop;
    control.ControlDN = Decoded(lItems, u"controldn");
    return control;
}

void ReadJoinQuery(const TUri& lUri, TJoinUrl& lJoin) {
    const std::vector<TQueryItem> items = SplitQuery(lUri.GetQuery());
    lJoin.IsJoin = true;
    lJoin.Ports = Decoded(items, u"ports");
    // The URI's own port is only a fallback: ":8443" without "ports" gives "8443", and with
    // neither of them Ports stays empty.
    if (lJoin.Ports.empty() && lUri.GetExplicitPort() > 0) lJoin.Ports = IntToStr(lUri.GetExplicitPort());
    lJoin.AccountDN = Decoded(items, u"accountdn");
    lJoin.UserCN = Decoded(items, u"usercn");
    // Read with Value, not Decoded: "u%41" stays "u%41".
    lJoin.UserID = Value(items, u"userid");
    lJoin.NewUser = HasBare(items, u"new");
    // -1 stands for a missing or unreadable number, which keeps "ssl=0" distinct from no key.
    lJoin.SSLCipher = StrToIntDef(Value(items, u"ssl"), -1);
    lJoin.ConferenceDN = Decoded(items, u"dn");
    lJoin.ConferencePassword = Decoded(items, u"password");
    // HasName makes "password=" count as an answer: a password given as empty is not replaced by
    // ruid.
    if (lJoin.ConferencePassword.empty() && !HasName(items, u"password") && HasName(items, u"ruid"))
        lJoin.ConferencePassword = Decoded(items, u"ruid");
    lJoin.StartUpControl = ReadStartUpControl(items);
    // Walks the table, not the query, so "audio&video" gives the video action.
    for (const auto& [name, action] : cStartupActions)
        if (HasBare(items, name)) {
            lJoin.StartupAction = action;
            break;
        }
    // Has to follow the loop, as it is derived from the action chosen there.
    lJoin.SkipInitialLayout = lJoin.StartupAction == saVideoConference || lJoin.StartupAction == saAudioConference;
    int64_t handle = 0;
    // Parsed as signed so that "-5" can be told and turned into 0, the same result as for no key.
    lJoin.LQHandle = TryStrToInt64(Value(items, u"lqhandle"), handle) && handle >= 0 ? uint64_t(handle) : 0;
}

} // namespace

String FindUrlArgument(const std::vector<String>& lArguments,
                       const std::function<String(const String& lPath)>& lReadUrlFile) {
    String url, file;
    for (const String& argument : lArguments) {
        // The first "=" ends the name; later ones belong to the URL.
        const size_t eq = argument.find(u'=');
        if (eq == String::npos) continue;
        const String name = UpperCase(Trim(argument.substr(0, eq)));
        if (name == u"/URL") {
            url = Trim(argument.substr(eq + 1));
            // Each kind clears the other, so at most one of url and file is filled after the loop
            // and the last argument decides.
            file.clear();
        } else if (name == u"/URLFILE" && lReadUrlFile) {
            file = Trim(argument.substr(eq + 1));
            url.clear();
        }
    }
    // The file is read only here, once the winner is known; a file named by an overridden argument
    // is never opened.
    return file.empty() ? url : lReadUrlFile(file);
}

TJoinUrl ParseJoinUrl(const String& lUrl) {
    const TUri uri(lUrl);
    TJoinUrl join;
    // Set before the path is checked, so other URLs give their host too.
    join.Address = uri.GetHost();
    if (SameText(uri.GetAbsolutePath(), u"/join") && !uri.GetQuery().empty() && uri.GetQuery() != u"?")
        ReadJoinQuery(uri, join);
    return join;
}

bool IsRedirectorHost(const String& lHost, const String& lMarker) {
    // Finds the marker anywhere in the host, so "join." also matches "eu-join.service.example".
    // The empty marker is ruled out first because find would report it at position 0.
    return !lMarker.empty() && LowerCase(lHost).find(LowerCase(lMarker)) != String::npos;
}

bool UpdateNeeded(const String& lOwnVersion, const String& lServerVersion) {
    return CompareVersionText(lOwnVersion, lServerVersion) != 0;
}

bool InstallerNewer(int32_t lInstallerVersion, const String& lOwnVersion) {
    return lInstallerVersion > GetVersionBuild(lOwnVersion);
}

String BuildRestartUrl(const String& lUrl, const String& lProductName, const String& lServerVersion,
                       const String& lParentFolder) {
    std::vector<TQueryItem> items;
    if (const size_t q = lUrl.find(u'?'); q != String::npos) items = SplitQuery(lUrl.substr(q + 1));
    String url = lUrl;
    // Product name and folder are free text and get escaped; the other values are appended as they
    // are, in this order.
    const std::pair<const char16_t*, String> keys[] = {
        {u"product", TUri::EscapeDataString(lProductName)},
        {u"version", lServerVersion},
        {u"path", TUri::EscapeDataString(lParentFolder)},
        {u"setup", u"hxsetup.exe"},
        {u"shellexec", u"HX\\HX.exe"},
    };
    // A key already in the query keeps its value, even a different one: "version=9" stays.
    for (const auto& [name, value] : keys)
        if (!HasName(items, name)) url += u"&" + String(name) + u"=" + value;
    return url;
}
