// Socket error texts, options, local addresses and the default browser on Linux.
#include "net/vxSocketCommon.Win.h"

#include <cstring>
#include <fstream>

#include "common/vxLog.h"
#include "net/vxSocketCommon.Local.h"
#include "platform/socket/BlockSocket.h"
#include "platform/socket/SocketSystem.h"

namespace {

// Text points to a string literal, so a row owns nothing and stays valid for the whole run.
struct TErrorText {
    int Code;
    const char16_t* Text;
};
// The order of the rows does not matter for the lookup, but a code entered twice would only ever
// show its first text. The codes are Winsock numbers; a raw Linux errno such as 111 finds no row.
const TErrorText cSocketErrorTexts[] = {
    {10004, u"Interrupted system call"},
    {10009, u"Bad file number"},
    {10013, u"Access denied"},
    {10014, u"Bad address"},
    {10022, u"Invalid argument"},
    {10024, u"Too many open files"},
    {10035, u"Operation would block"},
    {10036, u"Operation now in progress"},
    {10037, u"Operation already in progress"},
    {10038, u"Socket operation on non-socket"},
    {10039, u"Destination address required"},
    {10040, u"Message too long"},
    {10041, u"Protocol wrong type for socket"},
    {10042, u"Bad protocol option"},
    {10043, u"Protocol not supported"},
    {10044, u"Socket type not supported"},
    {10045, u"Operation not supported on socket"},
    {10046, u"Protocol family not supported"},
    {10047, u"Address family not supported by protocol family"},
    {10048, u"Address already in use"},
    {10049, u"Can't assign requested address"},
    {10050, u"Network is down"},
    {10051, u"Network is unreachable"},
    {10052, u"Net dropped connection or reset"},
    {10053, u"Software caused connection abort"},
    {10054, u"Connection reset by peer"},
    {10055, u"No buffer space available"},
    {10056, u"Socket is already connected"},
    {10057, u"Socket is not connected"},
    {10058, u"Can't send after socket shutdown"},
    {10059, u"Too many references, can't splice"},
    {10060, u"Connection timed out"},
    {10061, u"Connection refused"},
    {10062, u"Too many levels of symbolic links"},
    {10063, u"File name too long"},
    {10064, u"Host is down"},
    {10065, u"No route to host"},
    {10066, u"Directory not empty"},
    {10067, u"Too many processes"},
    {10068, u"Too many users"},
    {10069, u"Disc Quota Exceeded"},
    {10070, u"Stale NFS file handle"},
    {10071, u"Too many levels of remote in path"},
    {10091, u"Network subsystem is unavailable"},
    {10092, u"WINSOCK DLL Version out of range"},
    {10093, u"Winsock not loaded yet"},
    {11001, u"Host not found"},
    {11002, u"Non-authoritative 'Host not found'"},
    {11003, u"Non-recoverable errors: FORMERR, REFUSED, NOTIMP"},
    {11004, u"Valid name, no data record (check DNSsetup)"},
};

// Treats 0 as no socket, besides the -1 that failed socket calls return, so a zero-initialised
// handle passes through the setters without effect.
bool ValidHandle(int Socket) {
    return Socket != 0 && Socket != -1;
}

// The addresses Windows gives for its own host name are those of its interfaces; here the same list comes
// from the up, non-loopback IPv4 interfaces, then whatever the resolver knows for the host name.
TStringDynArray OwnIPv4Addresses() {
    TStringDynArray result;
    // Trims before comparing, so an address reported by both sources is kept once, at the place
    // where it first appeared. Empty texts are dropped.
    auto add = [&](const String& text) {
        const String t = Trim(text);
        if (t.empty()) return;
        for (const auto& r : result)
            if (r == t) return;
        result.push_back(t);
    };
    // Interfaces go in before the resolver's answers, and GetLocalHostIP relies on that order
    // because it takes the first entry.
    for (const auto& address : UpIPv4InterfaceAddresses())
        add(AddressToText(cAddressFamilyIPv4, address));
    const String host = GetLocalHostName();
    if (!host.empty())
        for (const auto& a : ResolveHostAddresses(host, cAddressFamilyIPv4))
            add(a);
    return result;
}

// Gives the first usable handler in the order of the lines, whichever of the two keys it belongs
// to. A file that cannot be opened makes getline fail at once and yields an empty string, the same
// as a file without such an entry.
String MimeDefault(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    bool inDefaults = false;
    while (std::getline(in, line)) {
        // getline cuts at LF only. In a file with CR LF line ends the CR would spoil the
        // comparison with the section name and stick to the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Each section line sets the flag anew, so equal keys in other sections are passed
            // over, and reading resumes if the section appears again.
            inDefaults = line == "[Default Applications]";
            continue;
        }
        if (!inDefaults) continue;
        for (const char* key : {"x-scheme-handler/http=", "text/html="}) {
            // rfind with position 0 can match only at the start of the line. The match is exact,
            // so a blank before the equals sign or another letter case does not count.
            if (line.rfind(key, 0) == 0) {
                std::string value = line.substr(std::strlen(key));
                // The value may be a list of which the first entry counts: "a.desktop;b.desktop;"
                // gives "a.desktop". Without a semicolon find returns npos and the whole value
                // stays.
                value = value.substr(0, value.find(';'));
                // An empty value does not end the search; a later line may still supply a handler.
                if (!value.empty()) return UTF8Decode(value);
            }
        }
    }
    return {};
}

} // namespace

String GetSocketErrorText(int ErrorCode) {
    for (const auto& e : cSocketErrorTexts)
        if (e.Code == ErrorCode) return e.Text;
    return {};
}

void SetSocketNoDelay(int Socket) {
    if (ValidHandle(Socket)) SetTcpNoDelay(Socket);
}

bool SetSocketSendBufferSize(int Socket, int Size) {
    // The && keeps an invalid handle away from the platform call. The flag picks the buffer: true
    // for sending here, false for receiving below.
    return ValidHandle(Socket) && SetSocketBufferSize(Socket, true, Size);
}

bool SetSocketReceiveBufferSize(int Socket, int Size) {
    return ValidHandle(Socket) && SetSocketBufferSize(Socket, false, Size);
}

String GetLocalHostIP() {
    const TStringDynArray own = OwnIPv4Addresses();
    return own.empty() ? String() : own.front();
}

// Gathers the addresses afresh on each call; the caller owns the list, which may be empty but is
// not null.
std::unique_ptr<TStringList> GetLocalIPs() {
    auto list = std::make_unique<TStringList>();
    for (const auto& a : OwnIPv4Addresses())
        list->Add(a);
    return list;
}

String GetPublicLocalIP() {
    auto list = GetLocalIPs();
    const String first = GetLocalHostIP();
    // The two calls gather addresses separately and may differ if an interface changes in between;
    // the insert makes sure the main address is tested first. The duplicate it usually creates has
    // no effect, since the loop stops at the first public address.
    if (!first.empty()) list->Insert(0, first);
    for (int i = 0; i < list->GetCount(); ++i) {
        const String a = Trim(list->Get(i));
        if (IsPublicIPv4(a)) return a;
    }
    // A machine whose own addresses are all non-public gets an empty string, not its first
    // address.
    return {};
}

// Falls back to Name itself, so the result is not necessarily an address; a caller that needs one
// must check it.
String ResolveHostToIP(const String& Name) {
    const String ip = ResolveNameToIP(Name, cAddressFamilyIPv4);
    return ip.empty() ? Name : ip;
}

String GetLocalHostName() {
    return UTF8Decode(LocalHostName());
}

TvxWebBrowser vxBrowserFromDesktopEntry(const String& Entry) {
    // Drops the folder and the letter case, so a full path to "firefox-esr.desktop" becomes
    // "FIREFOX-ESR.DESKTOP". The next line cuts the 8 characters of the suffix.
    String name = UpperCase(ExtractFileName(Trim(Entry)));
    if (EndsStr(u".DESKTOP", name)) name.resize(name.size() - 8);
    // The prefix test covers variants such as "firefox-esr"; the application id begins with "ORG."
    // and so needs its own comparison.
    if (StartsStr(u"FIREFOX", name) || name == u"ORG.MOZILLA.FIREFOX") return wbFirefox;
    return wbUnknown;
}

TvxWebBrowser vxGetDefaultBrowser() {
    // The desktop's default handler of web pages, from the XDG mimeapps lists in their order of precedence.
    return GuardedRoutine(u"vxGetDefaultBrowser", wbUnknown, [&] {
        std::vector<std::string> files;
        const String configHome = GetEnvironmentVariable(u"XDG_CONFIG_HOME");
        const String home = GetEnvironmentVariable(u"HOME");
        // A set XDG_CONFIG_HOME replaces ~/.config instead of adding to it. With neither variable
        // set only the two system-wide lists remain.
        if (!configHome.empty())
            files.push_back(UTF8Encode(configHome) + "/mimeapps.list");
        else if (!home.empty())
            files.push_back(UTF8Encode(home) + "/.config/mimeapps.list");
        if (!home.empty()) files.push_back(UTF8Encode(home) + "/.local/share/applications/mimeapps.list");
        files.push_back("/etc/xdg/mimeapps.list");
        files.push_back("/usr/share/applications/mimeapps.list");
        for (const auto& f : files) {
            const String entry = MimeDefault(f);
            // The first file that names a handler decides, even when that handler is not
            // recognised: the answer is then wbUnknown and the later files are not read.
            if (!entry.empty()) return vxBrowserFromDesktopEntry(entry);
        }
        return wbUnknown;
    });
}
