// The local presence server. One lock guards the whole state; handlers run on cpp-httplib's worker
// threads and hold it only while they read or change the state, never while they wait or answer.
#include "testing/presence_server/vxPresenceServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "platform/rtl/SysUtils.h"
#include "testing/presence_server/vxPresenceRequest.h"

namespace {

// Used in both directions: TAnswer starts its documents with this text, and CheckShape demands
// that a command body begin with exactly these bytes. A change here alters what passes the check
// as well as what is sent.
const char* const cDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
const char* const cAnswerType = "text/xml; charset=utf-8";
// Prefix of the request, poll, upload and download routes. AddDownload builds its link from it
// too, so link and route stay in step. The download route splices it into a regular expression, so
// it must hold no characters that are special there.
const std::string cBase = "/aps/u/";
// The sender of connect, before there is a session id.
const std::string cNullGuid = "00000000-0000-0000-0000-000000000000";
// Errors of this server that the protocol leaves open.
constexpr int cErrorNotSignedIn = 2;
constexpr int cErrorWrongLogin = 1;
constexpr int cErrorWrongPassword = 4;
constexpr int cErrorUnknownAccount = 5;
constexpr int cErrorAccountExists = 6;
constexpr int cErrorUnknownCommand = 9;
// What one client may make this server hold: a request body of at most 32 MiB (a file upload of the
// client's is far smaller), the latest 4096 requests in the log with at most 1 MiB of each body, and by
// default 15 s from a connection's start to the end of its request, however slowly its bytes come.
constexpr size_t cMaxBodyBytes = 32 * 1024 * 1024;
constexpr size_t cMaxLoggedRequests = 4096;
constexpr size_t cMaxLoggedBodyBytes = 1024 * 1024;
// Counted afresh for each write call, unlike the read deadline, which is one point in time for the
// whole connection.
constexpr int cWriteTimeoutSeconds = 15;
// The meeting server's policy, which the client sessions take by default: TLS 1.2 and later, forward-secret
// AEAD suites only, in the server's order.
const char* const cTlsCiphers = "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
                                "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                "DHE-RSA-AES256-GCM-SHA384:DHE-RSA-CHACHA20-POLY1305:DHE-RSA-AES128-GCM-SHA256";
// The account may not do this (not the group's owner, not the chat's member, no request to answer); the code
// the service's sign-in answers for an account that is not authorized.
constexpr int cErrorNotAllowed = 7;
// Order of the root's attributes as the client writes them.
const char* const cAttributeOrder[] = {"name", "signature", "address", "sender", "receiver"};

// Serves element text and attribute values alike. A single quote passes unchanged, so attributes
// built with this must be delimited by double quotes. The input is taken as plain text: text that
// is already escaped gets escaped a second time.
std::string Escape(const std::string& lText) {
    std::string r;
    for (const char c : lText)
        switch (c) {
        case '<':
            r += "&lt;";
            break;
        case '>':
            r += "&gt;";
            break;
        case '&':
            r += "&amp;";
            break;
        case '"':
            r += "&quot;";
            break;
        default:
            r += c;
        }
    return r;
}

// Draws one hexadecimal digit per round and puts a dash before digits 8, 12, 16 and 20, which
// gives groups of 8-4-4-4-12 in lower case, the form IsWireGuid accepts. It has a lock of its own
// for the shared device, so it can be called with or without the state lock held.
std::string NewGuid() {
    static std::mutex lock;
    static std::random_device device;
    std::lock_guard<std::mutex> g(lock);
    static const char cHex[] = "0123456789abcdef";
    std::string r;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) r += '-';
        r += cHex[device() & 15];
    }
    return r;
}

// The whole text must match, so braces, upper-case digits and surrounding spaces are all refused.
bool IsWireGuid(const std::string& lText) {
    static const std::regex cGuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    return std::regex_match(lText, cGuid);
}

// Wider than IsWireGuid: it takes either case and an optional brace at each end. CheckShape
// reports a value that passes here but not there, while ordinary text fails both and is left
// alone.
bool LooksLikeGuid(const std::string& lText) {
    static const std::regex cLoose(
        "\\{?[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\}?");
    return std::regex_match(lText, cLoose);
}

// An answer document: the root with its attributes and the given children, indented like the client's.
class TAnswer {
  public:
    // Attributes and children collect in separate strings, so the calls may come in any order: an
    // Attribute call after an Elem call still lands in the root's opening tag.
    explicit TAnswer(std::string lRoot = "answer") : FRoot(std::move(lRoot)) {}
    TAnswer& Attribute(const std::string& lName, const std::string& lValue) {
        FAttributes += " " + lName + "=\"" + Escape(lValue) + "\"";
        return *this;
    }
    TAnswer& Elem(const std::string& lName, const std::string& lValue) {
        FBody += "  <elem name=\"" + Escape(lName) + "\">" + Escape(lValue) + "</elem>\n";
        return *this;
    }
    // Appends the text as it stands. The caller has already escaped the values and supplies the
    // indent and the line breaks.
    TAnswer& Raw(const std::string& lXml) {
        FBody += lXml;
        return *this;
    }
    // Without children the root closes itself. That is how a bare success looks: the declaration
    // and an empty answer element with no errorCode.
    std::string Text() const {
        std::string r = std::string(cDeclaration) + "\n<" + FRoot + FAttributes;
        return FBody.empty() ? r + "/>\n" : r + ">\n" + FBody + "</" + FRoot + ">\n";
    }

  private:
    std::string FRoot, FAttributes, FBody;
};

// A command element for a poll answer.
std::string PollCommandElement(const std::string& lName, const std::string& lSender,
                               const std::vector<std::pair<std::string, std::string>>& lParams) {
    // The sender goes in without escaping; an oid holds nothing that needs it. The exact text of
    // the first and last line matters: HandleGetCommands recognises queued presence by how this
    // line starts, and ElementWithParticipants cuts the closing line off by its length.
    std::string r = "  <command name=\"" + Escape(lName) + "\" sender=\"" + lSender + "\">\n";
    for (const auto& [name, value] : lParams)
        r += "    <param name=\"" + Escape(name) + "\">" + Escape(value) + "</param>\n";
    return r + "  </command>\n";
}

} // namespace

// Everything the two listeners, their worker threads and the test share. The tables refer to
// accounts by two keys: sessions and saved meetings by login, groups, chats and contact requests
// by oid, so neither key may change while an account exists. The atomics and the listener objects
// are used without Lock.
struct TvxPresenceServer::TState {
    // Config.CN stays as the account was created, while the CN beside it is the live name that
    // setpresence and setaccount change and that answers and presence show.
    struct TAccount {
        TAccountConfig Config;
        std::string Oid;
        std::string State = "offline";
        std::string CN, DisplayMessage, Picture;
        std::map<std::string, std::string> Fields; // from setaccount
        // Scripted by SetConnectError. A nonzero code refuses every connect of this account until
        // it is set back to 0; a retry below 0 leaves the Retry element out of the refusal.
        int ConnectError = 0, ConnectRetry = -1;
        std::set<std::string> Subscribed; // logins whose requests to add this account were approved, either way
    };
    // An ended session stays in the table so that its next poll can be told to disconnect, with
    // the retry hint if there is one. A session that was erased gets the same document without a
    // hint.
    struct TSession {
        std::string Login;
        int Polls = 0;
        std::deque<std::string> Commands; // command elements waiting for the next poll
        bool Ended = false;
        int RetrySeconds = -1;
        bool RetryAttribute = false;
    };
    // Name is empty for a file a client uploaded, and any name in the download link is then
    // accepted. A file added by AddDownload answers to its own name only.
    struct TUpload {
        std::string Name;
        std::vector<uint8_t> Bytes;
    };

    mutable std::mutex Lock;
    // A scripted delay waits on this, so that Stop can cut the delay short instead of sitting it
    // out.
    std::condition_variable Stopping;
    bool Stopped = false;
    std::map<std::string, TAccount> Accounts; // by login
    // Logins in the order they were added; directory answers and the contact presence of the
    // second poll follow it. It must stay in step with Accounts, since its readers look up each
    // login with at(), which throws when the account is gone.
    std::vector<std::string> AccountOrder;
    std::map<std::string, TSession> Sessions; // by sid
    std::deque<TFault> Faults;
    std::vector<TLoggedRequest> Log;
    std::vector<std::string> ShapeFaults;
    std::map<std::string, TUpload> Files; // by id
    std::map<std::string, TvxPresenceServer::TCommandHandler> Handlers;
    // Contact requests not yet answered: (the asked account's oid, the asking account's oid).
    std::set<std::pair<std::string, std::string>> PendingRequests;
    struct TGroup {
        std::string DN, CN, Owner;
        std::map<std::string, int> Members; // oid -> rights code (1 invisible, 2 owner)
    };
    std::map<std::string, TGroup> Groups;               // by oid
    std::map<std::string, std::set<std::string>> Chats; // chat id -> member oids
    std::string MeetingServer = "127.0.0.1:0";
    std::set<std::string> Meetings; // held on the meeting server besides the rooms and the saved meetings
    struct TConference {
        std::string Owner; // login
        std::string ID;
        std::vector<std::pair<std::string, std::string>> Params; // as the last setconference sent them
    };
    std::map<std::string, TConference> Conferences; // by dn
    struct TConferenceUser {
        std::string Email, CN, Invited, Registered;
    };
    // Registered users: conference id -> user id -> user.
    std::map<std::string, std::map<std::string, TConferenceUser>> ConferenceUsers;
    std::set<std::string> TakenDNs; // held by meetings of other services' users
    std::string AccessPointAddress, AccessPointText;
    int AccessPointRetry = -1, AccessPointError = 0;
    bool Print = false;

    // Read once for each connection when a worker takes it up, so a change applies to connections
    // taken up later and leaves running ones alone. Atomic, because the workers read it without
    // Lock.
    std::atomic<int64_t> RequestDeadlineMs{15000};
    std::unique_ptr<httplib::SSLServer> Tls;
    std::unique_ptr<httplib::Server> Plain;
    std::thread TlsThread, PlainThread;
    std::atomic<bool> TlsEnded{false}, PlainEnded{false}; // set when that listening thread has returned
    int TlsPort = 0, PlainPort = 0;
    std::string CertificateFile, KeyFile;

    // Lock held.
    TAccount* AccountBySid(const std::string& lSid) {
        // Null for an unknown sid, an ended session and a session without an account, so callers
        // treat all three as not signed in. The pointer leads into the map and is good only while
        // the lock is held and the account exists.
        const auto s = Sessions.find(lSid);
        if (s == Sessions.end() || s->second.Ended) return nullptr;
        const auto a = Accounts.find(s->second.Login);
        return a == Accounts.end() ? nullptr : &a->second;
    }
    // Searches them all, as Accounts is keyed by login. An empty oid finds nothing, because an
    // account gets its oid in the same locked step that creates it.
    TAccount* AccountByOid(const std::string& lOid) {
        for (auto& [login, a] : Accounts)
            if (a.Oid == lOid) return &a;
        return nullptr;
    }
    // Decides whose presence a watcher receives: never its own (the echo is sent separately),
    // everybody's with AllContacts, else that of logins it subscribed to or has in its contact
    // list. The relation is one-way, so one account may see another that does not see it.
    bool Sees(const TAccount& lWatcher, const std::string& lLogin) const {
        if (lWatcher.Config.Login == lLogin) return false;
        if (lWatcher.Config.AllContacts || lWatcher.Subscribed.count(lLogin)) return true;
        for (const std::string& c : lWatcher.Config.Contacts)
            if (c == lLogin) return true;
        return false;
    }
    // As lWatcher gets it: an account it subscribed to is marked so.
    std::string PresenceElement(const TAccount& a, const TAccount* lWatcher = nullptr) const {
        // No watcher means the account's own echo, which carries no subscription mark. The picture
        // is left out while empty, but an empty display message is sent, so that clearing the
        // message reaches the watchers.
        std::vector<std::pair<std::string, std::string>> params = {
            {"cn", a.CN}, {"state", a.State}, {"displaymessage", a.DisplayMessage}};
        if (!a.Picture.empty()) params.emplace_back("picture", a.Picture);
        if (lWatcher && lWatcher->Subscribed.count(a.Config.Login)) params.emplace_back("accountsubscribed", "1");
        return PollCommandElement("setpresence", a.Oid, params);
    }
    // The account's presence to its own sessions (the echo) and to every session that sees it.
    void FanOut(const TAccount& lFrom) {
        // The echo is built once, while a watcher's element is built for each session because the
        // mark in it depends on the watcher. The at() below needs an account for every open
        // session, which DeleteAccount preserves by erasing the sessions before the account.
        const std::string element = PresenceElement(lFrom);
        for (auto& [sid, s] : Sessions) {
            if (s.Ended) continue;
            const TAccount& watcher = Accounts.at(s.Login);
            if (s.Login == lFrom.Config.Login)
                s.Commands.push_back(element);
            else if (Sees(watcher, lFrom.Config.Login))
                s.Commands.push_back(PresenceElement(lFrom, &watcher));
        }
    }
    // A command element for every open session of the account.
    void QueueTo(const std::string& lOid, const std::string& lElement) {
        // An oid nobody has is dropped without a sign, so callers can pass on ids just as a client
        // sent them. Nothing is stored for an account that has no open session.
        const TAccount* a = AccountByOid(lOid);
        if (!a) return;
        for (auto& [sid, s] : Sessions)
            if (!s.Ended && s.Login == a->Config.Login) s.Commands.push_back(lElement);
    }
    // The first scripted fault for lCommand, removed; false when there is none.
    bool TakeFault(const std::string& lCommand, TFault& lFault) {
        // A fault with an empty Command matches any request, and only the first match counts. With
        // Skip 2, the first two matching requests lower it to 1 and 0 and are answered normally;
        // the third takes the fault. While it skips, later faults for the same command are not
        // looked at.
        for (auto it = Faults.begin(); it != Faults.end(); ++it)
            if (it->Command.empty() || it->Command == lCommand) {
                if (it->Skip > 0) {
                    --it->Skip;
                    return false;
                }
                lFault = *it;
                Faults.erase(it);
                return true;
            }
        return false;
    }
    // The request is taken by value, so cutting its body for the log leaves the caller's own copy
    // whole.
    void Record(TLoggedRequest lRequest) {
        if (Print) {
            std::string line = lRequest.Method + " " + lRequest.Path;
            if (!lRequest.ContentType.empty()) line += " [" + lRequest.ContentType + "]";
            for (const auto& [n, v] : lRequest.RootAttributes)
                line += " @" + n + "=" + v;
            // The stars apply to the printed line only; the log entry keeps the parameters as they
            // were sent.
            for (const auto& [n, v] : lRequest.Params)
                line += " " + n + "=" + (n == "password" || n == "newpassword" ? std::string("***") : v);
            std::printf("%s\n", line.c_str());
            // Flushed line by line, so that the output keeps up with the requests even when it
            // goes to a pipe or a file.
            std::fflush(stdout);
        }
        if (lRequest.Body.size() > cMaxLoggedBodyBytes) lRequest.Body.resize(cMaxLoggedBodyBytes);
        Log.push_back(std::move(lRequest));
        // Drops the oldest quarter at once: the 4097th entry removes 4097 / 4 = 1024 and leaves
        // 3073. Shifting the vector is thus needed once in 1024 requests and not for each one.
        if (Log.size() > cMaxLoggedRequests) Log.erase(Log.begin(), Log.begin() + ptrdiff_t(Log.size() / 4));
    }
};

namespace {

using TState = TvxPresenceServer::TState;
using TFault = TvxPresenceServer::TFault;
using TFaultKind = TvxPresenceServer::TFaultKind;

// Shape checks of a command document; each fault becomes one line.
void CheckShape(TState& st, const std::string& lCommand, const std::string& lBody, const TPresenceRequest& lRequest) {
    // Needs the lock, as the lines go to the shared list. The checks only report; the command is
    // carried out whatever they find.
    auto fault = [&](const std::string& lWhat) { st.ShapeFaults.push_back(lCommand + ": " + lWhat); };
    // A search backwards from position 0 can match at the very start only, which makes this a
    // starts-with test.
    if (lBody.rfind(cDeclaration, 0) != 0) fault("no UTF-8 declaration");
    // attribute order
    size_t next = 0;
    // next is the lowest place an attribute may still take. For name, address, signature: name has
    // place 0 and sets next to 1, address has place 2 and sets it to 3, and signature at place 1
    // is then out of order. Attributes that are left out do no harm.
    for (const auto& [name, value] : lRequest.Root.Attributes) {
        size_t at = std::size(cAttributeOrder);
        for (size_t k = 0; k < std::size(cAttributeOrder); ++k)
            if (name == cAttributeOrder[k]) at = k;
        if (at == std::size(cAttributeOrder))
            fault("unknown attribute " + name);
        else if (at < next)
            fault("attribute " + name + " out of order");
        else
            next = at + 1;
        // sendlead may name itself as the receiver, where other commands need a GUID.
        const bool leadReceiver = lCommand == "sendlead" && name == "receiver" && value == "sendlead";
        if ((name == "sender" || name == "receiver") && !IsWireGuid(value) && !leadReceiver)
            fault(name + " is not a wire GUID");
    }
    // two spaces per level
    int depth = 0;
    // Starts at the first line break, so the declaration's own line is not measured. In each round
    // start is the break before the line and end the one after it, or the end of the body.
    size_t start = lBody.find('\n');
    while (start != std::string::npos && start < lBody.size()) {
        size_t end = lBody.find('\n', start + 1);
        if (end == std::string::npos) end = lBody.size();
        std::string line = lBody.substr(start + 1, end - start - 1);
        if (!line.empty() && line.back() == '\r') line.pop_back(); // the writer ends lines with CR LF
        start = end;
        const size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos) continue;
        if (line[indent] != '<') {
            // the rest of a value that holds line breaks, ending with its element's closing tag or not
            if (line.find("</") != std::string::npos) --depth;
            continue;
        }
        if (line.find('\t') != std::string::npos && line.find('\t') < indent) fault("tab in the indent");
        const bool closing = line.compare(indent, 2, "</") == 0;
        // A closing tag stands level with its opening tag, so the depth goes down before the
        // indent is compared. For an opening tag it goes up only after the comparison, at the end
        // of the loop.
        if (closing) --depth;
        if (int(indent) != 2 * depth)
            fault("indent of " + std::to_string(indent) + " at depth " + std::to_string(depth));
        const bool selfClosing = line.size() >= 2 && line.compare(line.size() - 2, 2, "/>") == 0;
        // Only a line that leaves its element open goes one level deeper. One that closes itself,
        // or holds its closing tag further along the same line, keeps the depth: a param at depth
        // 1 is followed by the next param at depth 1.
        if (!closing && !selfClosing && line.find("</", indent) == std::string::npos) ++depth;
    }
    // GUID values
    for (const TPresenceRequestElement& child : lRequest.Children) {
        if (LooksLikeGuid(child.Text) && !IsWireGuid(child.Text))
            fault("param " + child.Attribute("name") + " is a GUID not in wire form");
        for (const auto& [name, v] : child.Attributes)
            if (LooksLikeGuid(v) && !IsWireGuid(v)) fault("attribute " + name + " is a GUID not in wire form");
    }
}

// Applies a fault to the answer; false when the real answer is to be given (a delay that ran out).
bool ApplyFault(TState& st, const TFault& f, httplib::Response& res) {
    // Call this without the lock: the Delay case takes it, and a thread that already held it would
    // block for ever.
    switch (f.Kind) {
    case TFaultKind::Status:
        res.status = f.Value;
        res.set_content("", cAnswerType);
        return true;
    case TFaultKind::NotXml:
        res.set_content("this is not XML <<<", cAnswerType);
        return true;
    case TFaultKind::Empty:
        res.set_content("", cAnswerType);
        return true;
    case TFaultKind::ErrorCode:
        res.set_content(TAnswer().Attribute("errorCode", std::to_string(f.Value)).Text(), cAnswerType);
        return true;
    // wait_for gives the lock up while it sleeps, so other requests go on meanwhile. False
    // afterwards lets the real handler answer, late.
    case TFaultKind::Delay: {
        std::unique_lock<std::mutex> g(st.Lock);
        st.Stopping.wait_for(g, std::chrono::milliseconds(f.Value), [&] { return st.Stopped; });
        return false;
    }
    case TFaultKind::Drop:
        // Headers promise a body that never comes; the client sees no status.
        res.set_content_provider(64, cAnswerType, [](size_t, size_t, httplib::DataSink&) { return false; });
        return true;
    }
    return false;
}

// Picks the fault under the lock and applies it after the lock is free, because a delay must not
// hold up the other requests. True means that res already holds the answer and the route's handler
// must not run.
bool FaultFor(TState& st, const std::string& lCommand, httplib::Response& res) {
    TFault f;
    {
        std::lock_guard<std::mutex> g(st.Lock);
        if (!st.TakeFault(lCommand, f)) return false;
    }
    return ApplyFault(st, f, res);
}

std::string AccountAnswer(const TState::TAccount& a) {
    TAnswer answer;
    answer.Elem("AccountID", a.Oid).Elem("DN", a.Config.Login).Elem("CN", a.CN).Elem("EMail", a.Config.Login);
    answer.Elem("PersonalMessage", a.DisplayMessage).Elem("Status", a.State);
    answer.Elem("MeetingRoom", "room-" + a.Config.Login);
    // CN, PersonalMessage and Status have been written from the live account, so the profile's
    // copies of them are skipped; they may be older than the last setpresence. City and Department
    // follow empty when the profile lacks them, so both are found in each answer.
    for (const auto& [name, value] : a.Fields)
        if (name != "CN" && name != "PersonalMessage" && name != "Status") answer.Elem(name, value);
    if (!a.Fields.count("City")) answer.Elem("City", "");
    if (!a.Fields.count("Department")) answer.Elem("Department", "");
    // The account's picture: the one its profile was given, else the one its presence shows.
    const auto picture = a.Fields.find("DisplayPicture");
    if (picture != a.Fields.end() || !a.Picture.empty())
        answer.Elem("Picture", picture != a.Fields.end() ? picture->second : a.Picture);
    return answer.Text();
}

// One command of u/requestresponse as the built-in commands see it.
struct TCall {
    // All members are references into the request being handled, so a TCall is for use during that
    // one command and must not be kept.
    const TvxPresenceServer::TServiceConfig& Service;
    const std::string& Sender;
    const std::string& Receiver;
    const std::vector<std::pair<std::string, std::string>>& Params;
    // The first parameter of that name; lPresent tells an empty one from none.
    std::string Param(const std::string& lName, bool* lPresent = nullptr) const {
        // A name that occurs more than once gives its first value only; commands that need them
        // all, such as the participants of a chat, walk through Params themselves.
        for (const auto& [name, value] : Params)
            if (name == lName) {
                if (lPresent) *lPresent = true;
                return value;
            }
        if (lPresent) *lPresent = false;
        return {};
    }
};

std::string ErrorAnswer(int lCode) {
    return TAnswer().Attribute("errorCode", std::to_string(lCode)).Text();
}

// Lock held for all of these; each answers the whole document.
std::string Connect(TState& st, const TCall& c) {
    // A wrong sender is noted for the test to find, but the sign-in goes on.
    if (c.Sender != cNullGuid) st.ShapeFaults.push_back("connect: sender is not the all-zero GUID");
    const auto it = st.Accounts.find(c.Param("username"));
    if (it == st.Accounts.end()) return ErrorAnswer(cErrorWrongLogin);
    TState::TAccount& a = it->second;
    // The scripted refusal comes before the password is looked at, so it shows with a wrong
    // password too.
    if (a.ConnectError != 0) {
        TAnswer answer;
        answer.Attribute("errorCode", std::to_string(a.ConnectError));
        if (a.ConnectRetry >= 0) answer.Elem("Retry", std::to_string(a.ConnectRetry));
        return answer.Text();
    }
    if (c.Param("password") != a.Config.Password) return ErrorAnswer(cErrorWrongPassword);
    // A second sign-in of the account ends the first.
    for (auto& [sid, s] : st.Sessions)
        if (s.Login == a.Config.Login) s.Ended = true;
    // The new session is made after the loop that ends the older ones; made before it, it would be
    // ended as well.
    const std::string sid = NewGuid();
    st.Sessions[sid].Login = a.Config.Login;
    // A state that is present but empty is kept as empty; only a missing one means "online".
    bool hasState = false;
    const std::string state = c.Param("state", &hasState);
    a.State = hasState ? state : "online";
    // The new session exists by now, so its queue gets the echo too. The first poll throws that
    // copy away and writes the presence as it stands then.
    st.FanOut(a);
    const TvxPresenceServer::TServiceConfig& svc = c.Service;
    TAnswer answer;
    // The sid is the sender that later commands must carry and the key for polls and uploads; it
    // is new with each sign-in. The oid is what other accounts know this one by, and stays the
    // same.
    answer.Elem("oid", a.Oid).Elem("sid", sid).Elem("MinVersion", svc.MinVersion);
    answer.Elem("CurrentVersion", svc.CurrentVersion).Elem("PollingInterval", std::to_string(svc.PollingInterval));
    answer.Elem("MaxMessageSize", std::to_string(svc.MaxMessageSize)).Elem("ContactUsURL", svc.ContactUsURL);
    answer.Elem("HostName", svc.HostName).Elem("ScreenNameSource", std::to_string(svc.ScreenNameSource));
    answer.Elem("UpdateMode", std::to_string(svc.UpdateMode)).Elem("ClientSettings", svc.ClientSettings);
    answer.Elem("SettingDefinitions", svc.SettingDefinitions);
    return answer.Text();
}

// The session is erased first, so that the scan below does not count it. The account goes offline,
// and its watchers are told, only when no other open session of it is left.
std::string Disconnect(TState& st, TState::TAccount& self, const TCall& c) {
    st.Sessions.erase(c.Sender);
    bool other = false;
    for (const auto& [sid, s] : st.Sessions)
        other = other || (s.Login == self.Config.Login && !s.Ended);
    if (!other) {
        self.State = "offline";
        st.FanOut(self);
    }
    return TAnswer().Text();
}

std::string SetPresence(TState& st, TState::TAccount& self, const TCall& c) {
    bool present = false;
    // Only parameters that were sent change their field, and an empty one clears it. The presence
    // goes out even when nothing changed, so every setpresence brings the client its echo.
    for (const auto& [name, field] : {std::pair<const char*, std::string*>{"cn", &self.CN},
                                      {"displaymessage", &self.DisplayMessage},
                                      {"state", &self.State},
                                      {"picture", &self.Picture}}) {
        const std::string v = c.Param(name, &present);
        if (present) *field = v;
    }
    st.FanOut(self);
    return TAnswer().Text();
}

// Keeps each parameter under its own name and copies the two that presence also shows to the live
// fields. Nothing is queued here: watchers get the new name or message with the next presence that
// is sent.
std::string SetAccount(TState&, TState::TAccount& self, const TCall& c) {
    for (const auto& [k, v] : c.Params) {
        self.Fields[k] = v;
        if (k == "CN") self.CN = v;
        if (k == "PersonalMessage") self.DisplayMessage = v;
    }
    return TAnswer().Text();
}

// An empty receiver asks for the caller's own account; any other must be the oid of an existing
// one.
std::string GetAccount(TState& st, TState::TAccount& self, const TCall& c) {
    TState::TAccount* a = c.Receiver.empty() ? &self : st.AccountByOid(c.Receiver);
    return a ? AccountAnswer(*a) : ErrorAnswer(cErrorUnknownAccount);
}

// Each account's meeting room "room-<login>", held on the meeting server, and the meetings saved here.
std::string GetConference(TState& st, TState::TAccount&, const TCall& c) {
    // Saved meetings are looked up before the rooms, so a meeting saved under a room's name is
    // answered in place of that room.
    const std::string dn = c.Param("dn");
    const auto saved = st.Conferences.find(dn);
    if (saved != st.Conferences.end()) {
        const TState::TConference& conf = saved->second;
        TAnswer answer;
        answer.Elem("ConferenceID", conf.ID);
        // Saved meetings outlive the account that made them. Without the account the meeting is
        // still answered, only without OwnerAccountID.
        const auto owner = st.Accounts.find(conf.Owner);
        if (owner != st.Accounts.end()) answer.Elem("OwnerAccountID", owner->second.Oid);
        answer.Elem("DN", dn);
        // Gives back what the last setconference sent, in its order. The ids and the DN are
        // skipped because the server's own records stand for them, a RegionID of "AUTO" is left
        // out, and some names change on the way: "cn" goes out as "CN", "ClientSettings" as
        // "MeetingClientSettings".
        for (const auto& [name, value] : conf.Params) {
            if (name == "dn" || name == "ConferenceID" || name == "OwnerAccountID") continue;
            if (name == "RegionID" && value == "AUTO") continue;
            const std::string out = name == "cn"                 ? "CN"
                                    : name == "ClientSettings"   ? "MeetingClientSettings"
                                    : name == "IsSharedTemplate" ? "IsProfileTemplate"
                                                                 : name;
            answer.Elem(out, value);
        }
        answer.Elem("HostName", st.MeetingServer);
        return answer.Text();
    }
    // A room is not stored anywhere: it follows from the account's login, and its meeting id is
    // the owner's oid. MeetingRight relies on that same rule.
    TState::TAccount* owner = nullptr;
    for (auto& [login, a] : st.Accounts)
        if (dn == "room-" + login) owner = &a;
    if (!owner) return ErrorAnswer(cErrorUnknownAccount);
    TAnswer answer;
    answer.Elem("ConferenceID", owner->Oid).Elem("OwnerAccountID", owner->Oid).Elem("DN", dn);
    answer.Elem("CN", owner->CN + "'s meeting room").Elem("Duration", "60").Elem("Enabled", "true");
    answer.Elem("Listed", "false").Elem("TimeZone", "UTC").Elem("IsUserMeeting", "true");
    answer.Elem("HostName", st.MeetingServer);
    return answer.Text();
}

// Answers 2 while another meeting holds the DN.
std::string SetConference(TState& st, TState::TAccount& self, const TCall& c) {
    const std::string dn = c.Param("dn");
    if (dn.empty()) return ErrorAnswer(1);
    const std::string id = c.Param("ConferenceID");
    if (st.TakenDNs.count(dn)) return ErrorAnswer(2);
    const auto it = st.Conferences.find(dn);
    // Saving over an existing DN needs the id the meeting already has. With no id or a different
    // one, the DN counts as held by another meeting.
    if (it != st.Conferences.end() && (id.empty() || it->second.ID != id)) return ErrorAnswer(2);
    TState::TConference& conf = st.Conferences[dn];
    conf.Owner = self.Config.Login;
    // A new DN takes the id the client chose, or a fresh one when it sent none. For a saved DN the
    // test above has made sure that the id is the one it has.
    conf.ID = id.empty() ? (conf.ID.empty() ? NewGuid() : conf.ID) : id;
    // Replaces the whole set without merging, so a parameter left out this time is gone.
    conf.Params = c.Params;
    return TAnswer().Text();
}

// Another account's meeting is answered like one that does not exist, so the caller cannot tell
// the two cases apart.
std::string DeleteConference(TState& st, TState::TAccount& self, const TCall& c) {
    const auto it = st.Conferences.find(c.Param("dn"));
    if (it == st.Conferences.end() || it->second.Owner != self.Config.Login) return ErrorAnswer(cErrorUnknownAccount);
    st.Conferences.erase(it);
    return TAnswer().Text();
}

std::string GetConferenceList(TState& st, TState::TAccount& self, const TCall&) {
    static const char* const cListed[] = {"cn",
                                          "Start",
                                          "Duration",
                                          "Listed",
                                          "Enabled",
                                          "TimeZone",
                                          "RequireRegistration",
                                          "IsUserMeeting",
                                          "IsUserTemplate",
                                          "IsUserDefaultTemplate",
                                          "IsProfileDefaultTemplate",
                                          "ParticipantPassword",
                                          "ClientSettings"};
    TAnswer answer;
    // Lists the caller's own saved meetings in the order of their DNs, as the map holds them.
    for (const auto& [dn, conf] : st.Conferences) {
        if (conf.Owner != self.Config.Login) continue;
        std::string entry = "  <conference>\n    <elem name=\"ConferenceID\">" + conf.ID +
                            "</elem>\n    <elem name=\"dn\">" + Escape(dn) + "</elem>\n";
        // The outer loop runs over the listed names, so the elements come in cListed's order
        // whatever order the client sent them in. Parameters not listed are left out, except that
        // IsSharedTemplate is added afterwards under the name IsProfileTemplate.
        for (const char* name : cListed)
            for (const auto& [k, v] : conf.Params)
                if (k == name) entry += "    <elem name=\"" + k + "\">" + Escape(v) + "</elem>\n";
        for (const auto& [k, v] : conf.Params)
            if (k == "IsSharedTemplate") entry += "    <elem name=\"IsProfileTemplate\">" + Escape(v) + "</elem>\n";
        entry += "    <elem name=\"HostName\">" + Escape(st.MeetingServer) + "</elem>\n  </conference>\n";
        answer.Raw(entry);
    }
    return answer.Text();
}

// The local meeting server holds every meeting of this service.
std::string QueryVirtualConference(TState& st, TState::TAccount&, const TCall& c) {
    const std::string dn = c.Param("dn");
    // Known are saved meetings, those added with AddMeeting and the accounts' rooms; all of them
    // get the one configured address. A DN that was merely reserved with ReserveConferenceDN is
    // not known here.
    bool known = st.Conferences.count(dn) > 0 || st.Meetings.count(dn) > 0;
    for (const auto& [login, a] : st.Accounts)
        known = known || dn == "room-" + login;
    if (!known) return ErrorAnswer(3);
    return TAnswer().Elem("address", st.MeetingServer).Elem("ssl", "False").Elem("alternateaddress", "").Text();
}

// The service's invitation (type 1) and reminder (type 2) templates; the defaults have the all-zero id.
std::string GetMessageTemplates(TState&, TState::TAccount&, const TCall&) {
    // The pointers lead into cNullGuid, which is constant and lives as long as the program, so
    // they stay valid between calls. Invitation and Reminder share their id and are told apart by
    // type alone.
    static const struct {
        const char *ID, *Name, *Type;
    } cTemplates[] = {{cNullGuid.c_str(), "Invitation", "1"},
                      {"6f1d1a52-3b9e-4c7a-9a51-1f0a2b3c4d5e", "Formal invitation", "1"},
                      {cNullGuid.c_str(), "Reminder", "2"}};
    TAnswer answer;
    for (const auto& t : cTemplates)
        answer.Raw(std::string("  <template name=\"") + t.Name + "\">\n    <elem name=\"MessageTemplateID\">" + t.ID +
                   "</elem>\n    <elem name=\"PreviewMessageTemplateID\">" + cNullGuid +
                   "</elem>\n    <elem name=\"Name\">" + t.Name + "</elem>\n    <elem name=\"MessageType\">" + t.Type +
                   "</elem>\n  </template>\n");
    return answer.Text();
}

std::string GetMergedMessageTemplate(TState& st, TState::TAccount&, const TCall& c) {
    std::string cn, dn;
    // Searches by id, because the table is keyed by DN. A dn still empty afterwards means that
    // nothing was found, which works because setconference refuses an empty DN.
    for (const auto& [d, conf] : st.Conferences)
        if (conf.ID == c.Param("ConferenceID")) {
            dn = d;
            for (const auto& [k, v] : conf.Params)
                if (k == "cn") cn = v;
        }
    if (dn.empty()) return ErrorAnswer(cErrorUnknownAccount);
    return TAnswer()
        .Elem("Subject", "Invitation: " + cn)
        .Elem("Message", "Join " + cn + " at https://127.0.0.1/join?dn=" + dn)
        .Elem("ContentType", "0")
        .Text();
}

// Sends nothing: it only checks that a saved meeting has the given id.
std::string SendInvites(TState& st, TState::TAccount&, const TCall& c) {
    for (const auto& [d, conf] : st.Conferences)
        if (conf.ID == c.Param("ConferenceID")) return TAnswer().Text();
    return ErrorAnswer(cErrorUnknownAccount);
}

std::string GetRegions(TState&, TState::TAccount&, const TCall&) {
    static const std::pair<const char*, int> cRegions[] = {{"North America", 1}, {"Europe", 2}, {"Asia", 3}};
    TAnswer answer;
    for (const auto& [name, id] : cRegions)
        answer.Raw(std::string("  <region>\n    <elem name=\"Name\">") + name +
                   "</elem>\n    <elem name=\"RegionID\">" + std::to_string(id) + "</elem>\n  </region>\n");
    return answer.Text();
}

// A meeting's id as this account may administer it: a meeting it saved or its own room (which has the owner's
// oid as its id). cErrorUnknownAccount for an id no meeting has, cErrorNotAllowed for another's meeting.
int MeetingRight(TState& st, TState::TAccount& self, const std::string& lConferenceID) {
    // Answers 0 when the account may go on and otherwise the error code to return, so callers can
    // test the result and use it in one step.
    if (lConferenceID.empty()) return cErrorUnknownAccount;
    if (lConferenceID == self.Oid) return 0;
    for (const auto& [dn, conf] : st.Conferences)
        if (conf.ID == lConferenceID) return conf.Owner == self.Config.Login ? 0 : cErrorNotAllowed;
    for (const auto& [login, a] : st.Accounts)
        if (a.Oid == lConferenceID) return cErrorNotAllowed;
    return cErrorUnknownAccount;
}

std::string UtcNow() {
    // gmtime_r fills a structure of this call's own, where gmtime would share one between the
    // worker threads. The clock is read in whole seconds, so the fraction is written as a fixed
    // 000.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
    return buf;
}

std::string GetConferenceUsers(TState& st, TState::TAccount& self, const TCall& c) {
    const std::string id = c.Param("conferenceid");
    if (const int right = MeetingRight(st, self, id)) return ErrorAnswer(right);
    TAnswer answer;
    // Indexing makes an empty list for a meeting that has no users yet. Ids that no meeting has
    // were turned away above, so this adds no entries for them.
    for (const auto& [userID, u] : st.ConferenceUsers[id]) {
        // A user whose e-mail is an account's login is that account.
        const auto account = st.Accounts.find(u.Email);
        std::string entry = "  <user>\n";
        auto elem = [&](const std::string& lName, const std::string& lValue) {
            entry += "    <elem name=\"" + lName + "\">" + Escape(lValue) + "</elem>\n";
        };
        elem("conferenceid", id);
        if (account != st.Accounts.end()) elem("accountid", account->second.Oid);
        elem("userid", userID);
        elem("email", u.Email);
        elem("RegData", "");
        elem("cn", u.CN);
        elem("registered", u.Registered);
        elem("invited", u.Invited);
        elem("state", "0");
        answer.Raw(entry + "  </user>\n");
    }
    return answer.Text();
}

std::string SetConferenceUser(TState& st, TState::TAccount& self, const TCall& c) {
    const std::string id = c.Param("conferenceid");
    if (const int right = MeetingRight(st, self, id)) return ErrorAnswer(right);
    std::string userID = c.Param("userid");
    // The user id must be a GUID in wire form. The all-zero one asks for a new user and is
    // replaced by a fresh id, which the client learns from getconferenceusers only, since the
    // answer here does not name it. Any other id creates or changes the user of that id.
    if (!IsWireGuid(userID)) return ErrorAnswer(1);
    if (userID == cNullGuid) userID = NewGuid();
    TState::TConferenceUser& u = st.ConferenceUsers[id][userID];
    // Set when the user first appears and kept through later changes.
    if (u.Registered.empty()) u.Registered = UtcNow();
    bool present = false;
    const std::string email = c.Param("email", &present);
    if (present) u.Email = email;
    const std::string cn = c.Param("cn", &present);
    if (present) u.CN = cn;
    // Unlike the e-mail and the name, this is overwritten in any case: a request without "invited"
    // empties it.
    u.Invited = c.Param("invited");
    return TAnswer().Text();
}

std::string DeleteConferenceUser(TState& st, TState::TAccount& self, const TCall& c) {
    const std::string id = c.Param("conferenceid");
    if (const int right = MeetingRight(st, self, id)) return ErrorAnswer(right);
    auto& users = st.ConferenceUsers[id];
    // erase tells how many entries it removed, so deleting the same user twice gives an error the
    // second time.
    return users.erase(c.Param("userid")) ? TAnswer().Text() : ErrorAnswer(cErrorUnknownAccount);
}

// The service's stored texts of its message templates, by id.
struct TTemplateText {
    const char *ID, *Subject, *Message, *ContentType;
};
// The ids must be those that GetMessageTemplates lists, since a client takes an id from there and
// asks for the text here. The list gives Invitation and Reminder the same id, so both lead to the
// first text.
const TTemplateText cTemplateTexts[] = {
    {"00000000-0000-0000-0000-000000000000", "Invitation", "You are invited to a meeting.", "0"},
    {"6f1d1a52-3b9e-4c7a-9a51-1f0a2b3c4d5e", "Formal invitation", "<p>You are cordially invited.</p>", "1"}};

std::string GetMessageTemplate(TState&, TState::TAccount&, const TCall& c) {
    for (const TTemplateText& t : cTemplateTexts)
        if (c.Param("MessageTemplateID") == t.ID)
            return TAnswer()
                .Elem("Message", t.Message)
                .Elem("Subject", t.Subject)
                .Elem("ContentType", t.ContentType)
                .Text();
    return ErrorAnswer(cErrorUnknownAccount);
}

// Mails from a template to a list of addresses; a list with an empty or malformed address is refused whole.
std::string SendEmails(TState&, TState::TAccount&, const TCall& c) {
    bool known = false;
    for (const TTemplateText& t : cTemplateTexts)
        known = known || c.Param("MessageTemplateID") == t.ID;
    if (!known) return ErrorAnswer(cErrorUnknownAccount);
    const std::string list = c.Param("Emails");
    if (list.empty()) return ErrorAnswer(1);
    size_t start = 0;
    // The comparison includes the size so that an empty part after a last comma is tested too. For
    // "a@b," the size is 4: the first part ends at 3, start becomes 4, and the empty rest is
    // refused. For "a@b" start also becomes 4, which is past the size of 3, and the loop ends.
    while (start <= list.size()) {
        const size_t end = std::min(list.find(',', start), list.size());
        const std::string address = list.substr(start, end - start);
        if (address.empty() || address.find('@') == std::string::npos || address.find(' ') != std::string::npos)
            return ErrorAnswer(1);
        start = end + 1;
    }
    return TAnswer().Text();
}

// The meeting modes: presets of a meeting's audio, layout and privileges.
struct TModeValues {
    const char* Name;
    const char* Values[20];
};
// Position k here names Values[k] in each row of cModes, so names and rows must be extended or
// reordered together. The third value, for example, is Layout: 0 for Meeting, 1 for Presentation,
// 2 for Training.
const char* const cModeValueNames[] = {"AudioSelfControl",
                                       "AudioType",
                                       "Layout",
                                       "MaxVideoResolution",
                                       "PrivilegeAnnotate",
                                       "PrivilegeChat",
                                       "PrivilegeControlFocus",
                                       "PrivilegeControlLayout",
                                       "PrivilegePrint",
                                       "PrivilegeRecord",
                                       "PrivilegeRemoteControl",
                                       "PrivilegeRemoteFileAccess",
                                       "PrivilegeSave",
                                       "PrivilegeViewAnyPage",
                                       "PrivilegeViewAnyShare",
                                       "PrivilegeViewAttendeeList",
                                       "PrivilegeViewAttendeePhoneNumbers",
                                       "PrivilegeViewThumbnails",
                                       "VideoSelfControl",
                                       "VideoType"};
const TModeValues cModes[] = {
    {"Meeting", {"true", "1",    "0",    "2",    "true", "true", "true",  "true", "true", "true",
                 "true", "true", "true", "true", "true", "true", "false", "true", "true", "1"}},
    {"Presentation", {"false", "2",     "1",     "1",     "false", "true",  "false", "false", "false", "false",
                      "false", "false", "false", "false", "true",  "false", "false", "false", "false", "2"}},
    {"Training", {"false", "1",     "2",    "2",     "true", "true", "false", "false", "true", "false",
                  "false", "false", "true", "false", "true", "true", "false", "true",  "true", "1"}}};

std::string GetConferenceModes(TState&, TState::TAccount&, const TCall&) {
    TAnswer answer;
    // A mode's id is its position in cModes, written as decimal text, and getconferencemode
    // compares against the same text. Reordering the table therefore changes the ids clients see,
    // and an id such as "01" finds nothing.
    for (size_t i = 0; i < std::size(cModes); ++i)
        answer.Raw("  <mode>\n    <elem name=\"" + std::to_string(i) + "\">" + cModes[i].Name + "</elem>\n  </mode>\n");
    return answer.Text();
}

std::string GetConferenceMode(TState&, TState::TAccount&, const TCall& c) {
    const std::string id = c.Param("ConferenceModeID");
    for (size_t i = 0; i < std::size(cModes); ++i)
        if (id == std::to_string(i)) {
            TAnswer answer;
            for (size_t k = 0; k < std::size(cModeValueNames); ++k)
                answer.Elem(cModeValueNames[k], cModes[i].Values[k]);
            return answer.Text();
        }
    return ErrorAnswer(cErrorUnknownAccount);
}

// The one sales office of the local service and the texts its resources hold.
const char* const cSalesOfficeResources[][2] = {
    {"HelpRssResourceId", "2b1c7a3e-0d4f-4e5a-8b6c-7d8e9f0a1b2c"},
    {"ToSResourceId", "3c2d8b4f-1e5a-4f6b-9c7d-8e9f0a1b2c3d"},
    {"PPResourceId", "4d3e9c5a-2f6b-4a7c-8d8e-9f0a1b2c3d4e"},
    {"TutorialInvitationsResourceID", "5e4f0d6b-3a7c-4b8d-9e9f-0a1b2c3d4e5f"},
    {"TutorialSettingsResourceId", "6f5a1e7c-4b8d-4c9e-8f0a-1b2c3d4e5f6a"},
    {"TutorialSharingResourceId", "7a6b2f8d-5c9e-4d0f-9a1b-2c3d4e5f6a7b"},
    {"TutorialPrivilegesResourceId", "8b7c3a9e-6d0f-4e1a-8b2c-3d4e5f6a7b8c"}};

std::string GetSalesOfficeInfo(TState& st, TState::TAccount&, const TCall& c) {
    // The receiver may be left empty, but one that is given must be the oid of an account.
    if (!c.Receiver.empty() && !st.AccountByOid(c.Receiver)) return ErrorAnswer(cErrorUnknownAccount);
    if (c.Param("SalesOfficeId") != "1") return ErrorAnswer(cErrorUnknownAccount);
    TAnswer answer;
    answer.Elem("Name", "Local Sales").Elem("HomePage", "https://127.0.0.1/");
    answer.Elem("EmailSignature", "The local service").Elem("AllowedCountries", "DE,FR,US");
    answer.Elem("HandlePasswordChangeRequest", "true").Elem("HandlePasswordChangeConfirmation", "false");
    for (const auto& [name, id] : cSalesOfficeResources)
        answer.Elem(name, id);
    return answer.Text();
}

std::string GetResourceTranslation(TState& st, TState::TAccount&, const TCall& c) {
    if (!c.Receiver.empty() && !st.AccountByOid(c.Receiver)) return ErrorAnswer(cErrorUnknownAccount);
    const std::string id = c.Param("ResourceId");
    // The ids are those getsalesofficeinfo hands out. The resource's own name makes up the title
    // and the content, so a test can see which one it got. The locale is judged by how it starts:
    // "de-AT" gets the "de-DE" text.
    for (const auto& [name, resource] : cSalesOfficeResources)
        if (id == resource) {
            // Only English and German exist; another locale gets the English text.
            const std::string locale = c.Param("Locale").rfind("de", 0) == 0 ? "de-DE" : "en-US";
            return TAnswer()
                .Elem("Locale", locale)
                .Elem("Version", "3")
                .Elem("Modified", "2026-03-01T09:30:00.000Z")
                .Elem("Title", std::string(name) + (locale == "de-DE" ? " (Deutsch)" : " (English)"))
                .Elem("Content", "<p>" + std::string(name) + "</p>")
                .Text();
        }
    return ErrorAnswer(cErrorUnknownAccount);
}

// ---------------------------------------------------------------- directory, contacts, chats, messages, groups

std::string Lower(std::string s) {
    // The cast is needed because tolower is undefined for negative arguments, and bytes above 127
    // are negative where char is signed.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A poll element with its parameters and then one participant per (oid, cn).
std::string ElementWithParticipants(const std::string& lName, const std::string& lSender,
                                    const std::vector<std::pair<std::string, std::string>>& lParams,
                                    const std::vector<std::pair<std::string, std::string>>& lParticipants) {
    std::string r = PollCommandElement(lName, lSender, lParams);
    // Takes the closing line off the finished element so that the participants can go inside, and
    // adds it again at the end. The cut goes by length alone, so this text must equal the line
    // PollCommandElement ends with.
    r.erase(r.size() - std::string("  </command>\n").size());
    for (const auto& [oid, cn] : lParticipants)
        r += "    <participant oid=\"" + oid + "\" cn=\"" + Escape(cn) + "\"/>\n";
    return r + "  </command>\n";
}

std::string GetAccounts(TState& st, TState::TAccount&, const TCall& c) {
    const std::string query = Lower(c.Param("query"));
    // atoi makes 0 of a missing or non-numeric value, and 0 means no limit below.
    const int max = std::atoi(c.Param("maxresults").c_str());
    TAnswer answer;
    int n = 0;
    for (const std::string& login : st.AccountOrder) {
        const TState::TAccount& a = st.Accounts.at(login);
        // Case is ignored for both the name and the login. An empty query is found in any text, so
        // it lists all accounts up to the limit.
        if (Lower(a.CN).find(query) == std::string::npos && Lower(login).find(query) == std::string::npos) continue;
        // Tested after the filter, so the limit counts accounts that match and not accounts looked
        // at.
        if (max > 0 && n >= max) break;
        ++n;
        const auto field = [&](const char* k) {
            const auto it = a.Fields.find(k);
            return it == a.Fields.end() ? std::string() : it->second;
        };
        answer.Raw("  <account>\n    <elem name=\"oid\">" + a.Oid + "</elem>\n    <elem name=\"cn\">" + Escape(a.CN) +
                   "</elem>\n    <elem name=\"city\">" + Escape(field("City")) +
                   "</elem>\n    <elem name=\"company\">" + Escape(field("Company")) +
                   "</elem>\n    <elem name=\"match\">" +
                   std::string(Lower(a.CN) == query || login == query ? "1" : "0") +
                   "</elem>\n    <elem name=\"department\">" + Escape(field("Department")) + "</elem>\n  </account>\n");
    }
    return answer.Text();
}

// Only the DN is searched, although the answer also shows the CN as the description. An empty
// query lists all groups.
std::string GetGroups(TState& st, TState::TAccount&, const TCall& c) {
    const std::string query = Lower(c.Param("query"));
    TAnswer answer;
    for (const auto& [oid, g] : st.Groups)
        if (Lower(g.DN).find(query) != std::string::npos)
            answer.Raw("  <group>\n    <elem name=\"oid\">" + oid + "</elem>\n    <elem name=\"dn\">" + Escape(g.DN) +
                       "</elem>\n    <elem name=\"description\">" + Escape(g.CN) + "</elem>\n  </group>\n");
    return answer.Text();
}

std::string Subscribe(TState& st, TState::TAccount& self, const TCall& c) {
    if (!st.AccountByOid(c.Receiver)) return ErrorAnswer(cErrorUnknownAccount);
    // The pair is (asked, asking), the order in which ConfirmSubscription looks it up. A repeated
    // request stays one entry in the set, though each repeat is queued again. If the asked account
    // is not signed in, nothing is queued, but the request can still be answered later.
    st.PendingRequests.insert({c.Receiver, self.Oid});
    st.QueueTo(c.Receiver,
               PollCommandElement("subscribe", self.Oid, {{"cn", c.Param("cn")}, {"intro", c.Param("intro")}}));
    return TAnswer().Text();
}

// An accepted request shows each side the other's presence (the requester's, when it asked to be added back).
std::string ConfirmSubscription(TState& st, TState::TAccount& self, const TCall& c) {
    TState::TAccount* requester = st.AccountByOid(c.Receiver);
    if (!requester) return ErrorAnswer(cErrorUnknownAccount);
    // Only a request that was made can be answered, once.
    if (st.PendingRequests.erase({self.Oid, requester->Oid}) == 0) return ErrorAnswer(cErrorNotAllowed);
    // Any other value refuses. The request has been removed by then and nothing is queued, so the
    // requester is not told.
    if (c.Param("accept") == "1") {
        // This directory links both accounts once a request is approved.
        requester->Subscribed.insert(self.Config.Login);
        self.Subscribed.insert(requester->Config.Login);
        // Must follow the two inserts above: PresenceElement writes the accountsubscribed mark
        // only if the watcher's Subscribed set already holds the other account.
        st.QueueTo(requester->Oid, st.PresenceElement(self, requester));
        st.QueueTo(self.Oid, st.PresenceElement(*requester, &self));
    }
    return TAnswer().Text();
}

std::string Unsubscribe(TState& st, TState::TAccount&, const TCall& c) {
    return st.AccountByOid(c.Receiver) ? TAnswer().Text() : ErrorAnswer(cErrorUnknownAccount);
}

std::string AddChat(TState& st, TState::TAccount& self, const TCall&) {
    const std::string id = NewGuid();
    // The creator is the first member; without that, the membership test would keep everyone from
    // adding participants or writing to the chat.
    st.Chats[id].insert(self.Oid);
    return TAnswer().Elem("chatid", id).Text();
}

// The new member set goes to every member, old and new, as one "replace".
std::string SetOidsToChat(TState& st, TState::TAccount& self, const TCall& c) {
    const auto chat = st.Chats.find(c.Param("chatid"));
    if (chat == st.Chats.end()) return ErrorAnswer(cErrorUnknownAccount);
    if (!chat->second.count(self.Oid)) return ErrorAnswer(cErrorNotAllowed);
    std::set<std::string> given;
    for (const auto& [name, value] : c.Params)
        if (name == "participant") given.insert(value);
    const std::string action = c.Param("action");
    // Taken before the change, so that accounts that are removed hear of it as well. With members
    // 1 and 2 and a "delete" of 2, both are sent a "replace" that lists 1 alone.
    std::set<std::string> everyone = chat->second;
    if (action == "replace") chat->second = given;
    for (const std::string& oid : given) {
        everyone.insert(oid);
        if (action == "add") chat->second.insert(oid);
        if (action == "delete") chat->second.erase(oid);
    }
    std::vector<std::pair<std::string, std::string>> members;
    // An oid without an account stays in the chat's set but is left out of the list that is sent,
    // as there is no name to show for it.
    for (const std::string& oid : chat->second)
        if (const TState::TAccount* a = st.AccountByOid(oid)) members.emplace_back(oid, a->CN);
    const std::string element =
        ElementWithParticipants("setoidstochat", self.Oid, {{"chatid", chat->first}, {"action", "replace"}}, members);
    for (const std::string& oid : everyone)
        st.QueueTo(oid, element);
    return TAnswer().Text();
}

std::string SetChatMessage(TState& st, TState::TAccount& self, const TCall& c) {
    const auto chat = st.Chats.find(c.Param("chatid"));
    if (chat == st.Chats.end()) return ErrorAnswer(cErrorUnknownAccount);
    if (!chat->second.count(self.Oid)) return ErrorAnswer(cErrorNotAllowed);
    // The sender's name is the server's, whatever the request says.
    std::vector<std::pair<std::string, std::string>> params;
    for (const auto& [name, value] : c.Params)
        if (name != "sendercn") params.emplace_back(name, value);
    // Added last, after a name the client may have sent was dropped. The other parameters pass on
    // unchanged, so the receiver finds the chatid among them.
    params.emplace_back("sendercn", self.CN);
    const std::string element = PollCommandElement("setchatmessage", self.Oid, params);
    for (const std::string& oid : chat->second)
        if (oid != self.Oid) st.QueueTo(oid, element);
    return TAnswer().Text();
}

constexpr int cErrorTooLarge = 11;

// Pop-ups (9), file offers (5), meeting-room invitations (10) and file-transfer answers (11) go to each
// participant, a group's members for a group; the sender's name is added.
std::string SetMessage(TState& st, TState::TAccount& self, const TCall& c) {
    // Only the low byte selects the kind: 265 is 0x109 and counts as 9. The parameter itself is
    // passed on with its higher bits in place.
    const int type = std::atoi(c.Param("messagetype").c_str()) & 0xFF;
    if (type != 9 && type != 5 && type != 10 && type != 11) return ErrorAnswer(cErrorUnknownCommand);
    // Counts the names and values as decoded text, without the XML around them. A limit of 0 or
    // below means that there is none.
    size_t bytes = 0;
    for (const auto& [name, value] : c.Params)
        bytes += name.size() + value.size();
    if (c.Service.MaxMessageSize > 0 && bytes > size_t(c.Service.MaxMessageSize)) return ErrorAnswer(cErrorTooLarge);
    std::vector<std::pair<std::string, std::string>> params, participants;
    // A set, so that an account named directly and also a member of a named group gets the message
    // once.
    std::set<std::string> to;
    for (const auto& [name, value] : c.Params) {
        if (name == "participant") {
            // A participant may be a group's oid or an account's. A group is replaced by its
            // members for delivery, while the participant list in the message keeps the group
            // itself under its CN. An id that belongs to neither is listed with an empty name and
            // reaches nobody.
            const auto group = st.Groups.find(value);
            if (group != st.Groups.end())
                for (const auto& [member, rights] : group->second.Members)
                    to.insert(member);
            else
                to.insert(value);
            const TState::TAccount* a = st.AccountByOid(value);
            participants.emplace_back(value, a ? a->CN : group != st.Groups.end() ? group->second.CN : "");
        } else if (name != "offlineoid" && name != "sendercn")
            params.emplace_back(name, value);
    }
    params.emplace_back("sendercn", self.CN);
    const std::string element = ElementWithParticipants("setmessage", self.Oid, params, participants);
    for (const std::string& oid : to)
        if (oid != self.Oid) st.QueueTo(oid, element);
    return TAnswer().Text();
}

std::string GetWAT(TState&, TState::TAccount&, const TCall&) {
    // A fresh value for each call, stored nowhere in this server.
    return TAnswer().Elem("WAT", NewGuid()).Text();
}

// Group administration: the change as a request, and the same command to every member's poll.
std::string GroupChanged(TState& st, TState::TGroup& g, const std::string& lElement) {
    // Goes to the members at the moment of the call. A command that removes a member or the whole
    // group must therefore call this first, and one that adds a member must call it afterwards.
    for (const auto& [member, rights] : g.Members)
        st.QueueTo(member, lElement);
    return TAnswer().Text();
}

std::string AddAccountGroup(TState& st, TState::TAccount& self, const TCall& c) {
    const std::string id = NewGuid();
    TState::TGroup& g = st.Groups[id];
    g.DN = c.Param("dn");
    g.CN = c.Param("cn");
    g.Owner = self.Oid;
    // The owner is a member too, so GroupChanged reaches it like the others.
    g.Members[self.Oid] = 2;
    st.QueueTo(self.Oid, PollCommandElement("addaccountgroup", self.Oid, {{"dn", g.DN}, {"cn", g.CN}}));
    return TAnswer().Elem("groupID", id).Text();
}

TState::TGroup* GroupOf(TState& st, const TCall& c) {
    const auto it = st.Groups.find(c.Param("groupID"));
    return it == st.Groups.end() ? nullptr : &it->second;
}

// A group is changed by its owner only.
bool MayChange(const TState::TGroup& g, const TState::TAccount& self) {
    return g.Owner == self.Oid;
}

std::string SetGroupName(TState& st, TState::TAccount& self, const TCall& c) {
    TState::TGroup* g = GroupOf(st, c);
    if (!g) return ErrorAnswer(cErrorUnknownAccount);
    if (!MayChange(*g, self)) return ErrorAnswer(cErrorNotAllowed);
    g->CN = c.Param("name");
    return GroupChanged(
        st, *g, PollCommandElement("setgroupname", self.Oid, {{"groupID", c.Param("groupID")}, {"name", g->CN}}));
}

std::string SetGroupPassword(TState& st, TState::TAccount&, const TCall& c) {
    return GroupOf(st, c) ? TAnswer().Text() : ErrorAnswer(cErrorUnknownAccount);
}

std::string DeleteGroup(TState& st, TState::TAccount& self, const TCall& c) {
    TState::TGroup* g = GroupOf(st, c);
    if (!g) return ErrorAnswer(cErrorUnknownAccount);
    if (!MayChange(*g, self)) return ErrorAnswer(cErrorNotAllowed);
    const std::string id = c.Param("groupID");
    // Before the erase, because the group and its member list go with the map entry.
    GroupChanged(st, *g, PollCommandElement("deletegroup", self.Oid, {{"groupID", id}}));
    st.Groups.erase(id);
    return TAnswer().Text();
}

std::string SetGroupOwner(TState& st, TState::TAccount& self, const TCall& c) {
    TState::TGroup* g = GroupOf(st, c);
    if (!g) return ErrorAnswer(cErrorUnknownAccount);
    if (!MayChange(*g, self)) return ErrorAnswer(cErrorNotAllowed);
    g->Owner = c.Param("oid");
    return GroupChanged(
        st, *g, PollCommandElement("setgroupowner", self.Oid, {{"groupID", c.Param("groupID")}, {"oid", g->Owner}}));
}

std::string SetGroupSubscriber(TState& st, TState::TAccount& self, const TCall& c) {
    TState::TGroup* g = GroupOf(st, c);
    if (!g) return ErrorAnswer(cErrorUnknownAccount);
    const bool invisible = c.Param("invisible") == "1";
    // Adds the member or changes the rights of one already there: an "invisible" of exactly "1"
    // gives 1, anything else 0. As the entry is made before GroupChanged runs, a new member is
    // told as well. The element that goes out says "true" or "false" where the request said 1 or
    // not.
    g->Members[c.Param("oid")] = invisible ? 1 : 0;
    return GroupChanged(
        st, *g,
        PollCommandElement(
            "setgroupsubscriber", self.Oid,
            {{"groupID", c.Param("groupID")}, {"oid", c.Param("oid")}, {"invisible", invisible ? "true" : "false"}}));
}

std::string ExpelGroupSubscriber(TState& st, TState::TAccount& self, const TCall& c) {
    TState::TGroup* g = GroupOf(st, c);
    if (!g) return ErrorAnswer(cErrorUnknownAccount);
    // The owner may remove anyone, and any other account may remove itself, which is how a member
    // leaves.
    if (!MayChange(*g, self) && c.Param("oid") != self.Oid) return ErrorAnswer(cErrorNotAllowed);
    // Sent while the member is still listed, so that the one who is removed hears of it too.
    GroupChanged(st, *g,
                 PollCommandElement("expelgroupsubscriber", self.Oid,
                                    {{"groupID", c.Param("groupID")}, {"oid", c.Param("oid")}}));
    g->Members.erase(c.Param("oid"));
    return TAnswer().Text();
}

// Account administration. A new account signs in with its DN; its password is kept only for signing in.
std::string AddAccount(TState& st, const TCall& c) {
    if (c.Sender != cNullGuid) st.ShapeFaults.push_back("addaccount: sender is not the all-zero GUID");
    const std::string dn = c.Param("DN");
    if (dn.empty() || st.Accounts.count(dn)) return ErrorAnswer(cErrorAccountExists);
    TState::TAccount& a = st.Accounts[dn];
    // Filled by position, so it depends on the order in which TAccountConfig declares its fields.
    a.Config = {dn, c.Param("password"), c.Param("CN"), {}, true};
    a.Oid = NewGuid();
    a.CN = a.Config.CN;
    // The three names skipped here are kept in Config and in the live CN; all the rest becomes the
    // profile that getaccount returns and the advanced search looks through.
    for (const auto& [k, v] : c.Params)
        if (k != "password" && k != "DN" && k != "CN") a.Fields[k] = v;
    st.AccountOrder.push_back(dn);
    return TAnswer().Text();
}

std::string DeleteAccount(TState& st, TState::TAccount& self, const TCall& c) {
    if (c.Param("password") != self.Config.Password) return ErrorAnswer(cErrorWrongPassword);
    // A copy, because self lives in the map entry that is erased below, while the login is still
    // needed up to that point.
    const std::string login = self.Config.Login;
    // The offline presence goes out while the sessions and the account still exist, since FanOut
    // reads both. After that the sessions go before the account: an open session without its
    // account would make the next FanOut or poll throw in at().
    self.State = "offline";
    st.FanOut(self);
    std::erase_if(st.Sessions, [&](const auto& lSession) { return lSession.second.Login == login; });
    std::erase(st.AccountOrder, login);
    st.Accounts.erase(login);
    return TAnswer().Text();
}

std::string SetAccountPassword(TState&, TState::TAccount& self, const TCall& c) {
    const std::string password = c.Param("newpassword");
    // An empty new password is refused with the wrong-password code. A change leaves open sessions
    // signed in; the new password counts from the next connect on.
    if (password.empty()) return ErrorAnswer(cErrorWrongPassword);
    self.Config.Password = password;
    return TAnswer().Text();
}

// Answers alike for known and unknown DNs, so the answer tells nobody which accounts exist.
std::string ResetAccountPassword(TState& st, const TCall& c) {
    // A sender attribute that is missing and one that is empty both read as empty, so both pass.
    if (!c.Sender.empty()) st.ShapeFaults.push_back("resetaccountpassword: has a sender");
    return TAnswer().Text();
}

// Every given field must hold its pattern (case aside); date of birth, gender and time zone exactly.
std::string GetAccountsAdvanced(TState& st, TState::TAccount&, const TCall& c) {
    const int max = std::atoi(c.Param("maxresults").c_str());
    TAnswer answer;
    int n = 0;
    for (const std::string& login : st.AccountOrder) {
        const TState::TAccount& a = st.Accounts.at(login);
        const auto field = [&](const std::string& k) {
            // Read from the live account, because addaccount keeps the CN out of Fields.
            if (k == "CN") return a.CN;
            const auto it = a.Fields.find(k);
            return it == a.Fields.end() ? std::string() : it->second;
        };
        // matches decides whether the account is listed, exact sets its "match" flag. The pattern
        // "ann" finds both "Hannah" and "Ann", but only "Ann" gets a 1. If no field is given at
        // all, every account is listed with a 1.
        bool matches = true, exact = true;
        for (const auto& [k, pattern] : c.Params) {
            if (k == "maxresults") continue;
            const std::string value = field(k);
            const bool whole = k == "DOB" || k == "Gender" || k == "TimeZone";
            matches = matches && (whole ? value == pattern : Lower(value).find(Lower(pattern)) != std::string::npos);
            exact = exact && Lower(value) == Lower(pattern);
        }
        if (!matches) continue;
        if (max > 0 && n >= max) break;
        ++n;
        answer.Raw("  <account>\n    <elem name=\"oid\">" + a.Oid + "</elem>\n    <elem name=\"cn\">" + Escape(a.CN) +
                   "</elem>\n    <elem name=\"firstname\">" + Escape(field("FirstName")) +
                   "</elem>\n    <elem name=\"lastname\">" + Escape(field("LastName")) +
                   "</elem>\n    <elem name=\"description\">" + Escape(field("Comment")) +
                   "</elem>\n    <elem name=\"city\">" + Escape(field("City")) +
                   "</elem>\n    <elem name=\"company\">" + Escape(field("Company")) +
                   "</elem>\n    <elem name=\"match\">" + (exact ? "1" : "0") + "</elem>\n  </account>\n");
    }
    return answer.Text();
}

std::string SendLead(TState& st, TState::TAccount&, const TCall& c) {
    if (c.Receiver != "sendlead") st.ShapeFaults.push_back("sendlead: receiver is not \"sendlead\"");
    return TAnswer().Text();
}

// Problem reports are only logged; the shape of their values is checked.
std::string SetProblem(TState& st, TState::TAccount&, const TCall& c) {
    bool step = false;
    // Step must hold digits and nothing else. If it is sent more than once, the last one decides.
    for (const auto& [k, v] : c.Params)
        if (k == "Step") step = !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
    if (!step) st.ShapeFaults.push_back("SetProblem: no decimal Step");
    return TAnswer().Text();
}

using TBuiltin = std::string (*)(TState&, TState::TAccount& lSelf, const TCall&);
// Names are compared exactly, case included, so the mixed spellings here are part of the protocol.
// connect, addaccount and resetaccountpassword are not in the table because RunCommand answers
// them before it looks for a session.
const std::pair<const char*, TBuiltin> cBuiltins[] = {
    {"disconnect", Disconnect},
    {"setpresence", SetPresence},
    {"setaccount", SetAccount},
    {"getaccount", GetAccount},
    {"getconference", GetConference},
    {"getregions", GetRegions},
    {"setconference", SetConference},
    {"DeleteConference", DeleteConference},
    {"getconferencelist", GetConferenceList},
    {"queryvirtualconference", QueryVirtualConference},
    {"GetMessageTemplates", GetMessageTemplates},
    {"GetMergedMessageTemplate", GetMergedMessageTemplate},
    {"SendInvites", SendInvites},
    {"getconferenceusers", GetConferenceUsers},
    {"SetConferenceUser", SetConferenceUser},
    {"DeleteConferenceUser", DeleteConferenceUser},
    {"SendEmails", SendEmails},
    {"GetMessageTemplate", GetMessageTemplate},
    {"getconferencemodes", GetConferenceModes},
    {"getconferencemode", GetConferenceMode},
    {"getsalesofficeinfo", GetSalesOfficeInfo},
    {"getresourcetranslation", GetResourceTranslation},
    {"getaccounts", GetAccounts},
    {"getgroups", GetGroups},
    {"subscribe", Subscribe},
    {"confirmsubscription", ConfirmSubscription},
    {"unsubscribe", Unsubscribe},
    {"addchat", AddChat},
    {"setoidstochat", SetOidsToChat},
    {"setchatmessage", SetChatMessage},
    {"setmessage", SetMessage},
    {"getWAT", GetWAT},
    {"addaccountgroup", AddAccountGroup},
    {"setgroupname", SetGroupName},
    {"setgrouppassword", SetGroupPassword},
    {"deletegroup", DeleteGroup},
    {"setgroupowner", SetGroupOwner},
    {"setgroupsubscriber", SetGroupSubscriber},
    {"expelgroupsubscriber", ExpelGroupSubscriber},
    {"deleteaccount", DeleteAccount},
    {"setaccountpassword", SetAccountPassword},
    {"getaccountsadvanced", GetAccountsAdvanced},
    {"sendlead", SendLead},
    {"SetProblem", SetProblem},
};

std::string RunCommand(TState& st, const std::string& lName, const TCall& c) {
    if (lName == "connect") return Connect(st, c);
    if (lName == "addaccount") return AddAccount(st, c);
    if (lName == "resetaccountpassword") return ResetAccountPassword(st, c);
    // From here on an open session is needed. This comes before the table is searched, so an
    // unknown command from a client that is not signed in gets error 2 and not 9.
    TState::TAccount* self = st.AccountBySid(c.Sender);
    if (!self) return ErrorAnswer(cErrorNotSignedIn);
    for (const auto& [name, run] : cBuiltins)
        if (lName == name) return run(st, *self, c);
    return ErrorAnswer(cErrorUnknownCommand);
}

// Answers one command. Under the lock the request is logged and its shape checked; then either a
// test's own handler or the built-in command answers. The test's handler goes first, but only when
// the sender has an open session; otherwise the built-in path runs even if a handler is set, so a
// handler for connect is not used at sign-in.
void HandleRequestResponse(TvxPresenceServer& lServer, TState& st, const TvxPresenceServer::TServiceConfig& svc,
                           const httplib::Request& req, httplib::Response& res) {
    TvxPresenceServer::TLoggedRequest logged;
    logged.Method = req.method;
    logged.Path = req.path;
    logged.ContentType = req.get_header_value("Content-Type");
    logged.Body = req.body;
    TPresenceRequest request;
    std::string parseError;
    // Done before the lock is taken: the parse needs nothing from the state, and a large body then
    // holds up no other request.
    const bool parsed = ParsePresenceRequest(req.body, request, parseError);
    std::unique_lock<std::mutex> g(st.Lock);
    if (!parsed || request.Root.Name != "command") {
        st.ShapeFaults.push_back("requestresponse: the body is not a command document" +
                                 (parsed ? std::string() : " (" + parseError + ")"));
        st.Record(std::move(logged));
        res.set_content(ErrorAnswer(cErrorUnknownCommand), cAnswerType);
        return;
    }
    logged.Command = request.Root.Attribute("name");
    logged.RootAttributes = request.Root.Attributes;
    // Flattens the children into name and value pairs. A param gives its name and text; any other
    // element gives its tag name and its oid, so a participant element becomes the pair
    // ("participant", oid) that SetOidsToChat and SetMessage look for.
    for (const TPresenceRequestElement& child : request.Children) {
        const std::string name = child.Attribute("name");
        if (child.Name == "param" && logged.Command == "SetProblem" && (name == "ExceptionLog" || name == "SysInfo")) {
            // A problem report's binary values are logged as their bytes; as text they would be lost.
            const std::vector<uint8_t> bytes = DecodeBase64(child.Text);
            logged.Params.emplace_back(name, std::string(bytes.begin(), bytes.end()));
        } else if (child.Name == "param")
            logged.Params.emplace_back(name, child.Text);
        else
            logged.Params.emplace_back(child.Name, child.Attribute("oid"));
    }
    if (logged.ContentType != "application/x-www-form-urlencoded")
        st.ShapeFaults.push_back(logged.Command + ": content type " + logged.ContentType);
    CheckShape(st, logged.Command, req.body, request);
    const std::string sender = request.Root.Attribute("sender");
    const std::string receiver = request.Root.Attribute("receiver");
    // Copies, because the next step moves logged into the log, while the command still needs its
    // name and parameters.
    const std::string command = logged.Command;
    const auto params = logged.Params;
    st.Record(std::move(logged));
    const auto handler = st.Handlers.find(command);
    TState::TAccount* self = st.AccountBySid(sender);
    if (handler != st.Handlers.end() && self) {
        // Built while the lock is held, because it reads the account that self points to.
        const TvxPresenceServer::TCommandContext context{command, self->Config.Login, self->Oid,
                                                         sender,  receiver,           params};
        // The handler runs with the lock free, since it is given the server and may call its
        // public methods, which take the lock themselves; with the lock held here such a call
        // would block for ever. Working on a copy also keeps the handler alive if
        // SetCommandHandler replaces the entry meanwhile.
        const TvxPresenceServer::TCommandHandler run = handler->second;
        g.unlock();
        res.set_content(run(lServer, context), cAnswerType);
        return;
    }
    res.set_content(RunCommand(st, command, TCall{svc, sender, receiver, params}), cAnswerType);
}

// Answers from what is queued at this moment. The first poll of a session brings the account's own
// presence only, the second the presence of everyone it sees and then the queue, and later ones
// the queue alone.
void HandleGetCommands(TState& st, const TvxPresenceServer::TServiceConfig& svc, const httplib::Request& req,
                       httplib::Response& res) {
    std::lock_guard<std::mutex> g(st.Lock);
    TvxPresenceServer::TLoggedRequest logged;
    logged.Method = req.method;
    logged.Path = req.path;
    for (const auto& [k, v] : req.params)
        logged.Params.emplace_back(k, v);
    st.Record(std::move(logged));
    const std::string sid = req.get_param_value("sid");
    const auto s = st.Sessions.find(sid);
    if (s == st.Sessions.end() || s->second.Ended) {
        TAnswer answer("disconnect");
        // The hint appears when EndSessions gave 0 seconds or more, or asked for the attribute
        // outright; in that case a negative number is written as it is.
        if (s != st.Sessions.end() && (s->second.RetrySeconds >= 0 || s->second.RetryAttribute))
            answer.Attribute("retry", std::to_string(s->second.RetrySeconds));
        res.set_content(answer.Text(), cAnswerType);
        return;
    }
    TState::TSession& session = s->second;
    // An open session has an account, as DeleteAccount removes both, so at() finds it.
    const TState::TAccount& self = st.Accounts.at(session.Login);
    TAnswer answer("commands");
    if (req.has_param("settings")) {
        answer.Attribute("MinVersion", svc.MinVersion).Attribute("CurrentVersion", svc.CurrentVersion);
        answer.Attribute("PollingInterval", std::to_string(svc.PollingInterval));
        answer.Attribute("MaxMessageSize", std::to_string(svc.MaxMessageSize));
    }
    answer.Attribute("more", "false");
    ++session.Polls;
    bool seesAny = false;
    for (const std::string& login : st.AccountOrder)
        seesAny = seesAny || st.Sees(self, login);
    // An idle poll may be answered with an empty body: from the third one on, or already at the
    // second when the account sees nobody. Otherwise the second must be written out, since it
    // carries the contacts' presence, and a poll with "settings" must be too, since the settings
    // are attributes of the document.
    if (svc.IdleAnswersEmpty && session.Polls > 1 && (session.Polls > 2 || !seesAny) && session.Commands.empty() &&
        !req.has_param("settings")) {
        res.set_content("", cAnswerType);
        return;
    }
    // Other elements stay queued: a contact request that came before the first poll is kept
    // through it and goes out with the second.
    if (session.Polls <= 2) {
        // The first two polls bring the presence as it stands, so no change queued before them is repeated.
        std::erase_if(session.Commands, [](const std::string& lElement) {
            return lElement.rfind("  <command name=\"setpresence\"", 0) == 0;
        });
    }
    if (session.Polls == 1) {
        // the own echo alone: the client learns that its sign-in is complete
        answer.Raw(st.PresenceElement(self));
    } else {
        if (session.Polls == 2)
            for (const std::string& login : st.AccountOrder)
                if (st.Sees(self, login)) answer.Raw(st.PresenceElement(st.Accounts.at(login), &self));
        // An element leaves the queue as it is written, so it is sent once. If the answer is lost
        // on its way, the next poll does not bring it again.
        while (!session.Commands.empty()) {
            answer.Raw(session.Commands.front());
            session.Commands.pop_front();
        }
    }
    res.set_content(answer.Text(), cAnswerType);
}

void HandleUpload(TState& st, const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> g(st.Lock);
    TvxPresenceServer::TLoggedRequest logged;
    logged.Method = req.method;
    logged.Path = req.path;
    logged.ContentType = req.get_header_value("Content-Type");
    logged.Params.emplace_back("sid", req.get_param_value("sid"));
    logged.Params.emplace_back("bytes", std::to_string(req.body.size()));
    // Logged before the session is checked, so a refused upload shows in the log as well. The
    // entry has the number of bytes and not the bytes themselves.
    st.Record(std::move(logged));
    if (!st.AccountBySid(req.get_param_value("sid"))) {
        res.status = 403;
        return;
    }
    const std::string id = NewGuid();
    st.Files[id] = {std::string(), std::vector<uint8_t>(req.body.begin(), req.body.end())};
    // The answer is the file's id; the client builds the link "download/<id>/<its own name for it>".
    res.set_content(id, "text/plain");
}

void HandleDownload(TState& st, const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> g(st.Lock);
    TvxPresenceServer::TLoggedRequest logged;
    logged.Method = req.method;
    logged.Path = req.path;
    st.Record(std::move(logged));
    // Groups 1 and 2 of the route's pattern are the id and the file name. A wrong name is answered
    // with the same 404 as an unknown id.
    const std::string id = req.matches[1];
    const auto it = st.Files.find(id);
    if (it == st.Files.end() || (!it->second.Name.empty() && it->second.Name != std::string(req.matches[2]))) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    res.set_content(std::string(it->second.Bytes.begin(), it->second.Bytes.end()), "application/octet-stream");
}

void HandleAccessPoint(TState& st, const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> g(st.Lock);
    TvxPresenceServer::TLoggedRequest logged;
    logged.Method = req.method;
    logged.Path = req.path;
    st.Record(std::move(logged));
    TAnswer answer;
    if (st.AccessPointError != 0) answer.Attribute("errorCode", std::to_string(st.AccessPointError));
    // With no address set, the answer names this server's own TLS port, which is 0 until StartTLS
    // has bound one.
    const std::string address =
        st.AccessPointAddress.empty() ? "127.0.0.1:" + std::to_string(st.TlsPort) : st.AccessPointAddress;
    // A refusing access point names no server.
    if (st.AccessPointError == 0) answer.Elem("Address", address);
    // The text and the retry interval are independent of the error code, so they go out with a
    // refusal as well as with an address.
    if (!st.AccessPointText.empty()) answer.Elem("TextMessage", st.AccessPointText);
    if (st.AccessPointRetry >= 0) answer.Elem("RetryInterval", std::to_string(st.AccessPointRetry));
    res.set_content(answer.Text(), cAnswerType);
}

// The Windows-login page: the offered schemes' challenges until the request authenticates with one of them.
void HandleWindowsLogin(TState& st, const TvxPresenceServer::TWindowsLoginConfig& cfg, const httplib::Request& req,
                        httplib::Response& res) {
    {
        // Locked for the log entry alone; what follows works from the configuration and the
        // request.
        std::lock_guard<std::mutex> g(st.Lock);
        TvxPresenceServer::TLoggedRequest logged;
        logged.Method = req.method;
        logged.Path = req.path;
        logged.Command = "wauth";
        logged.RootAttributes.push_back({"Authorization", req.get_header_value("Authorization")});
        st.Record(std::move(logged));
    }
    const std::string authorization = req.get_header_value("Authorization");
    // An empty list of schemes means that no authentication is asked for, and the page is given at
    // once.
    bool accepted = cfg.Schemes.empty();
    for (const std::string& scheme : cfg.Schemes) {
        // Compares the scheme's first word with the start of the header and does not read what
        // follows. A scheme set as "Basic realm=x" gives the word "Basic", and a header that
        // begins with it is accepted.
        const std::string word = scheme.substr(0, scheme.find(' '));
        accepted = accepted || (!authorization.empty() && authorization.compare(0, word.size(), word) == 0);
    }
    if (!accepted) {
        // The header table can hold one name several times, so each offered scheme goes out in a
        // header line of its own.
        for (const std::string& scheme : cfg.Schemes)
            res.headers.emplace("WWW-Authenticate", scheme);
        res.status = 401;
        res.set_content("", "text/plain");
        return;
    }
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<WindowsLogin";
    for (const auto& [k, v] : cfg.Attributes)
        body += " " + k + "=\"" + Escape(v) + "\"";
    body += "/>\n";
    res.set_content(body, "text/xml");
}

// Every route of one port; each consults the scripted faults first.
void Route(httplib::Server& lServer, TvxPresenceServer& lPresence, TState& st,
           const TvxPresenceServer::TServiceConfig& svc) {
    // Wraps a route's handler so that the fault script is asked first. When a fault gives the
    // answer, the request is logged here, because the handler that would have logged it does not
    // run; that entry has the raw body but no parsed parameters.
    auto guarded = [&st](const std::string& lCommandOf, auto&& lHandler) {
        // The command and the handler are captured by copy, since this lambda outlives the call
        // that makes it. The state is captured by reference and outlives the listener, because
        // Stop destroys the listeners first.
        return [&st, lCommandOf, lHandler](const httplib::Request& req, httplib::Response& res) {
            std::string command = lCommandOf;
            if (command == "*") {
                // the command word, read cheaply for the fault script
                const size_t at = req.body.find("name=\"");
                // Takes what lies between the first name=" and the next quote; at + 6 steps over
                // the six characters searched for. It serves to choose a fault only, and the
                // handler parses the body properly. Without a match the command is empty, and only
                // faults for any command apply.
                command = at == std::string::npos ? "" : req.body.substr(at + 6, req.body.find('"', at + 6) - at - 6);
            }
            // A delay returns false once it is over, so the request goes on to its handler and is
            // logged there.
            if (FaultFor(st, command, res)) {
                std::lock_guard<std::mutex> g(st.Lock);
                TvxPresenceServer::TLoggedRequest logged;
                logged.Method = req.method;
                logged.Path = req.path;
                logged.Command = command;
                logged.Body = req.body;
                st.Record(std::move(logged));
                return;
            }
            lHandler(req, res);
        };
    };
    lServer.Get("/queryaccesspoint.aspx",
                guarded("queryaccesspoint",
                        [&st](const httplib::Request& q, httplib::Response& r) { HandleAccessPoint(st, q, r); }));
    lServer.Post(cBase + "requestresponse",
                 guarded("*", [&lPresence, &st, &svc](const httplib::Request& q, httplib::Response& r) {
                     HandleRequestResponse(lPresence, st, svc, q, r);
                 }));
    lServer.Get(cBase + "getcommands",
                guarded("getcommands", [&st, &svc](const httplib::Request& q, httplib::Response& r) {
                    HandleGetCommands(st, svc, q, r);
                }));
    lServer.Get("/sts/wauth.api", guarded("wauth", [&st, &lPresence](const httplib::Request& q, httplib::Response& r) {
                    HandleWindowsLogin(st, lPresence.WindowsLogin(), q, r);
                }));
    lServer.Post(cBase + "upload",
                 guarded("upload", [&st](const httplib::Request& q, httplib::Response& r) { HandleUpload(st, q, r); }));
    // The service's web address: a page that tells a client's connection test that the service is there.
    lServer.Get("/", guarded("root", [&st](const httplib::Request& q, httplib::Response& r) {
                    std::lock_guard<std::mutex> g(st.Lock);
                    TvxPresenceServer::TLoggedRequest logged;
                    logged.Method = q.method;
                    logged.Path = q.path;
                    st.Record(std::move(logged));
                    r.set_content("<html><body>Quorvane</body></html>", "text/html");
                }));
    // The id takes lower-case hexadecimal digits and dashes, as NewGuid writes them, and the name
    // runs up to the next slash.
    lServer.Get(
        cBase + R"(download/([0-9a-f-]+)/([^/]+))",
        guarded("download", [&st](const httplib::Request& q, httplib::Response& r) { HandleDownload(st, q, r); }));
}

} // namespace

TvxPresenceServer::TvxPresenceServer() : FState(std::make_unique<TState>()) {}

TvxPresenceServer::~TvxPresenceServer() {
    // The listening threads and the routes refer to the state, so they must be gone before FState
    // is destroyed.
    Stop();
}

void TvxPresenceServer::AddAccount(const TAccountConfig& lAccount) {
    std::lock_guard<std::mutex> g(FState->Lock);
    TState::TAccount& a = FState->Accounts[lAccount.Login];
    a.Config = lAccount;
    // Giving a contact list switches AllContacts off, as Sees would otherwise never get to look at
    // the list.
    a.Config.AllContacts = lAccount.AllContacts && lAccount.Contacts.empty();
    a.Oid = NewGuid();
    a.CN = lAccount.CN;
    FState->AccountOrder.push_back(lAccount.Login);
}

// Has the effect of an approved contact request for both sides, but queues no presence. Both
// logins must exist, or at() throws.
void TvxPresenceServer::LinkAccounts(const std::string& lLogin, const std::string& lOther) {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->Accounts.at(lLogin).Subscribed.insert(lOther);
    FState->Accounts.at(lOther).Subscribed.insert(lLogin);
}

std::string TvxPresenceServer::AddGroup(const std::string& lOwner, const std::string& lDN,
                                        const std::vector<std::string>& lMembers) {
    std::lock_guard<std::mutex> g(FState->Lock);
    const std::string id = NewGuid();
    TState::TGroup& group = FState->Groups[id];
    group.DN = group.CN = lDN;
    group.Owner = FState->Accounts.at(lOwner).Oid;
    // The owner is a member only if lMembers names it, and then gets rights code 2; all others get
    // 0. A login that does not exist throws.
    for (const std::string& member : lMembers)
        group.Members[FState->Accounts.at(member).Oid] = member == lOwner ? 2 : 0;
    return id;
}

std::string TvxPresenceServer::AddChat(const std::vector<std::string>& lMembers) {
    std::lock_guard<std::mutex> g(FState->Lock);
    const std::string id = NewGuid();
    // The chat comes into being with its first member, so an empty list stores no chat for the
    // returned id.
    for (const std::string& member : lMembers)
        FState->Chats[id].insert(FState->Accounts.at(member).Oid);
    return id;
}

// Copies the waiting elements without removing them, so the next poll still delivers them. They
// are the raw queue: presence in it may be dropped by the first two polls.
std::vector<std::string> TvxPresenceServer::Queued(const std::string& lLogin) const {
    std::lock_guard<std::mutex> g(FState->Lock);
    std::vector<std::string> out;
    for (const auto& [sid, s] : FState->Sessions)
        if (s.Login == lLogin && !s.Ended) out.insert(out.end(), s.Commands.begin(), s.Commands.end());
    return out;
}

// Makes a request that confirmsubscription can answer without the asking client having sent one.
// The asked account comes first in the pair, and nothing is queued for it.
void TvxPresenceServer::AddContactRequest(const std::string& lFrom, const std::string& lTo) {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->PendingRequests.insert({FState->Accounts.at(lTo).Oid, FState->Accounts.at(lFrom).Oid});
}

std::string TvxPresenceServer::TCommandContext::Param(const std::string& lName) const {
    for (const auto& [name, value] : Params)
        if (name == lName) return value;
    return {};
}

void TvxPresenceServer::SetCommandHandler(const std::string& lCommand, TCommandHandler lHandler) {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->Handlers[lCommand] = std::move(lHandler);
}

// The element must be finished XML, as CommandElement makes it, since a poll inserts it unchanged.
// If the login has no open session, it is dropped.
void TvxPresenceServer::QueueCommand(const std::string& lLogin, const std::string& lCommandElement) {
    std::lock_guard<std::mutex> g(FState->Lock);
    for (auto& [sid, s] : FState->Sessions)
        if (s.Login == lLogin && !s.Ended) s.Commands.push_back(lCommandElement);
}

// For the handlers a test sets: the result is a whole document in the same form as the built-in
// answers. Code 0 leaves the errorCode attribute out, which marks success.
std::string TvxPresenceServer::AnswerDocument(const std::vector<std::pair<std::string, std::string>>& lElems,
                                              int lErrorCode) {
    TAnswer answer;
    if (lErrorCode != 0) answer.Attribute("errorCode", std::to_string(lErrorCode));
    for (const auto& [name, value] : lElems)
        answer.Elem(name, value);
    return answer.Text();
}

std::string TvxPresenceServer::CommandElement(const std::string& lName, const std::string& lSenderOid,
                                              const std::vector<std::pair<std::string, std::string>>& lParams) {
    return PollCommandElement(lName, lSenderOid, lParams);
}

// From now on setconference answers 2 for this DN, whatever id it is sent with.
void TvxPresenceServer::ReserveConferenceDN(const std::string& lDN) {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->TakenDNs.insert(lDN);
}

// An empty result means that the DN is not saved, since a saved meeting has at least its dn
// parameter.
std::vector<std::pair<std::string, std::string>> TvxPresenceServer::ConferenceParams(const std::string& lDN) const {
    std::lock_guard<std::mutex> g(FState->Lock);
    const auto it = FState->Conferences.find(lDN);
    return it == FState->Conferences.end() ? std::vector<std::pair<std::string, std::string>>{} : it->second.Params;
}

std::vector<std::string> TvxPresenceServer::ConferenceDNs() const {
    std::lock_guard<std::mutex> g(FState->Lock);
    std::vector<std::string> out;
    for (const auto& [dn, conf] : FState->Conferences)
        out.push_back(dn);
    return out;
}

void TvxPresenceServer::SetMeetingServer(const std::string& lHostPort) {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->MeetingServer = lHostPort;
}

void TvxPresenceServer::AddMeeting(const std::string& lDN) {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->Meetings.insert(lDN);
}

// Sets all four values at once, so what is not wanted must be given as its neutral value: an empty
// address names this server's own TLS port, an empty text and a retry below 0 leave their elements
// out, and error 0 means no refusal.
void TvxPresenceServer::SetAccessPoint(const std::string& lAddress, const std::string& lTextMessage, int lRetryInterval,
                                       int lErrorCode) {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->AccessPointAddress = lAddress;
    FState->AccessPointText = lTextMessage;
    FState->AccessPointRetry = lRetryInterval;
    FState->AccessPointError = lErrorCode;
}

// Lasts until it is set again, unlike a fault, which is used up by one request. An unknown login
// is ignored, so the account must be added first.
void TvxPresenceServer::SetConnectError(const std::string& lLogin, int lCode, int lRetry) {
    std::lock_guard<std::mutex> g(FState->Lock);
    const auto it = FState->Accounts.find(lLogin);
    if (it == FState->Accounts.end()) return;
    it->second.ConnectError = lCode;
    it->second.ConnectRetry = lRetry;
}

void TvxPresenceServer::AddFault(const TFault& lFault) {
    std::lock_guard<std::mutex> g(FState->Lock);
    // Goes to the end of the list, and the earliest match is taken first, so several faults for
    // one command play out in the order they were added.
    FState->Faults.push_back(lFault);
}

// The sessions stay in the table, marked as ended, so that the next poll can report it; commands
// sent with their sid are refused from now on. The account's presence state stays as it was and no
// watcher is told. Sessions that had already ended get the new hint too.
void TvxPresenceServer::EndSessions(const std::string& lLogin, int lRetrySeconds, bool lRetryAttribute) {
    std::lock_guard<std::mutex> g(FState->Lock);
    for (auto& [sid, s] : FState->Sessions)
        if (s.Login == lLogin) {
            s.Ended = true;
            s.RetrySeconds = lRetrySeconds;
            s.RetryAttribute = lRetryAttribute;
        }
}

void TvxPresenceServer::ClearFaults() {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->Faults.clear();
}

// A throwaway server loads the pair first, so files that cannot be used show up here and the
// earlier ones stay in place. A listener that is already running keeps its certificate.
bool TvxPresenceServer::SetCertificate(const std::string& lCertificateFile, const std::string& lKeyFile) {
    httplib::SSLServer probe(lCertificateFile.c_str(), lKeyFile.c_str());
    if (!probe.is_valid()) return false;
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->CertificateFile = lCertificateFile;
    FState->KeyFile = lKeyFile;
    return true;
}

// cpp-httplib's stop() does nothing until the listening thread has begun its loop (it tests a flag that
// loop sets), and the loop then runs for ever: a server stopped before its thread ran could never be
// joined. Both the start and the stop therefore wait until the loop runs or the thread has returned.
namespace {
// Looks once a millisecond. Both conditions are needed: if listening ends at once, the running
// flag may never be seen set, and only the thread's own notice ends the wait.
void AwaitListening(const httplib::Server& lServer, const std::atomic<bool>& lEnded) {
    while (!lServer.is_running() && !lEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

// One exchange per connection, read through a stream whose reads end at the request's deadline: cpp-httplib's
// own time-out counts from each byte, so a client trickling a byte now and then would hold a worker for ever.
// Writes have a time-out of their own; a handler that waits (a poll) reads nothing meanwhile.
namespace {

// Serves both kinds of connection: a null SSL pointer means a plain socket. It owns neither the
// socket nor the SSL object; the server class that makes the stream releases them after its last
// use.
class TDeadlineStream : public httplib::Stream {
  public:
    // The socket is non-blocking: no read or write waits past its time, also inside a TLS record.
    TDeadlineStream(int lSocket, SSL* lSsl, std::chrono::steady_clock::time_point lDeadline)
        : FSocket(lSocket), FSsl(lSsl), FDeadline(lDeadline) {
        fcntl(lSocket, F_SETFL, fcntl(lSocket, F_GETFL) | O_NONBLOCK);
    }
    // OpenSSL may hold bytes it has already decrypted. The socket shows nothing of them, and poll
    // would wait although there is data, so SSL_pending is asked first.
    bool is_readable() const override { return (FSsl && SSL_pending(FSsl) > 0) || Wait(POLLIN, FDeadline); }
    bool is_writable() const override { return Wait(POLLOUT, WriteDeadline()); }
    // Tries first and waits only when nothing is there yet. Gives the number of bytes, 0 when a
    // plain peer has closed its side, and -1 on an error or at the deadline. Every wait uses the
    // same FDeadline, so bytes that trickle in do not win more time.
    ssize_t read(char* lData, size_t lSize) override {
        for (;;) {
            if (!FSsl) {
                const ssize_t n = ::recv(FSocket, lData, lSize, 0);
                if (n >= 0) return n;
                if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || !Wait(POLLIN, FDeadline)) return -1;
                continue;
            }
            // SSL_read takes its length as an int, so a larger request is cut down; the caller
            // learns from the result how much it got.
            const int n = SSL_read(FSsl, lData, int(std::min<size_t>(lSize, INT32_MAX)));
            if (n > 0) return n;
            if (!Retry(n, FDeadline)) return -1;
        }
    }
    ssize_t write(const char* lData, size_t lSize) override {
        // Fixed once for this call, so all its retries share the same time.
        const auto deadline = WriteDeadline();
        for (;;) {
            if (!FSsl) {
                // MSG_NOSIGNAL turns a write to a closed connection into an error; without it, the
                // SIGPIPE signal would by default end the whole process. Fewer bytes than asked
                // may be sent, which the result tells.
                const ssize_t n = ::send(FSocket, lData, lSize, MSG_NOSIGNAL);
                if (n >= 0) return n;
                if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || !Wait(POLLOUT, deadline)) return -1;
                continue;
            }
            // After a wait the loop repeats the call with the same data and length, as OpenSSL
            // requires for a write it could not finish.
            const int n = SSL_write(FSsl, lData, int(std::min<size_t>(lSize, INT32_MAX)));
            if (n > 0) return n;
            if (!Retry(n, deadline)) return -1;
        }
    }
    void get_remote_ip_and_port(std::string& lIp, int& lPort) const override { Address(true, lIp, lPort); }
    void get_local_ip_and_port(std::string& lIp, int& lPort) const override { Address(false, lIp, lPort); }
    socket_t socket() const override { return FSocket; }

    // The TLS handshake, within the request's deadline.
    bool Accept() {
        // On a non-blocking socket the handshake takes several rounds, with a wait between them.
        // It shares FDeadline with the reads that follow, so the time it uses is taken from the
        // request's.
        for (;;) {
            const int r = SSL_accept(FSsl);
            if (r == 1) return true;
            if (!Retry(r, FDeadline)) return false;
        }
    }

  private:
    static std::chrono::steady_clock::time_point WriteDeadline() {
        return std::chrono::steady_clock::now() + std::chrono::seconds(cWriteTimeoutSeconds);
    }
    // After a TLS call that did not complete: waits for what it wants, until lDeadline.
    bool Retry(int lResult, std::chrono::steady_clock::time_point lDeadline) const {
        // The wait follows what OpenSSL asks for and not the direction of the call, since a TLS
        // read can need to write and a write can need to read. Any other result, a closed
        // connection among them, ends the attempt.
        const int e = SSL_get_error(FSsl, lResult);
        if (e == SSL_ERROR_WANT_READ) return Wait(POLLIN, lDeadline);
        if (e == SSL_ERROR_WANT_WRITE) return Wait(POLLOUT, lDeadline);
        return false;
    }
    bool Wait(short lEvents, std::chrono::steady_clock::time_point lDeadline) const {
        for (;;) {
            // Worked out anew in each round, so a poll that a signal interrupts does not start its
            // full time again. Less than a whole millisecond counts as over, and a negative time,
            // which poll would take as waiting for ever, does not reach it.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(lDeadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{FSocket, lEvents, 0};
            const int r = ::poll(&p, 1, int(left.count()));
            // A hang-up or an error on the socket also counts as ready; the read or write that
            // follows then reports it.
            if (r > 0) return true;
            if (r == 0 || errno != EINTR) return false;
        }
    }

    void Address(bool lRemote, std::string& lIp, int& lPort) const {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        const int r = lRemote ? getpeername(FSocket, reinterpret_cast<sockaddr*>(&a), &len)
                              : getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        char host[64] = "";
        // Only IPv4 is handled, as both listeners are bound to 127.0.0.1. After a failed call or
        // for another family, the address is empty and the port 0.
        lPort = 0;
        if (r == 0 && a.ss_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
            inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
            lPort = ntohs(in->sin_port);
        }
        lIp = host;
    }

    int FSocket;
    SSL* FSsl;
    std::chrono::steady_clock::time_point FDeadline;
};

// The steady clock is not moved when the system time is set, so such a change neither shortens nor
// lengthens a request's time.
std::chrono::steady_clock::time_point DeadlineIn(const std::atomic<int64_t>& lMs) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(lMs.load());
}

class TPlainServer : public httplib::Server {
  public:
    explicit TPlainServer(const std::atomic<int64_t>& lDeadlineMs) : FDeadlineMs(lDeadlineMs) {}

  private:
    // Refers to the atomic in the server's state, so each connection sees the value of the moment
    // and this object must not outlive the state.
    const std::atomic<int64_t>& FDeadlineMs;
    // Takes the place of the base's keep-alive loop, and with it the duty to shut down and close
    // the socket, which this must do on each path.
    bool process_and_close_socket(socket_t lSocket) override {
        TDeadlineStream stream(lSocket, nullptr, DeadlineIn(FDeadlineMs));
        bool closed = false;
        // The true asks for the connection to be closed after this exchange, which the answer also
        // tells the client. The empty function is the hook for preparing the request; a plain
        // connection has nothing to add.
        const bool ok = process_request(stream, true, closed, [](httplib::Request&) {});
        ::shutdown(lSocket, SHUT_RDWR);
        ::close(lSocket);
        return ok;
    }
};

class TTlsServer : public httplib::SSLServer {
  public:
    TTlsServer(const char* lCertificate, const char* lKey, const std::atomic<int64_t>& lDeadlineMs)
        : httplib::SSLServer(lCertificate, lKey), FDeadlineMs(lDeadlineMs) {
        // The base constructor leaves no context when it could not use the certificate. The
        // settings are then skipped, and StartTLS finds the server invalid.
        if (SSL_CTX* ctx = ssl_context()) {
            SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
            // This list governs TLS 1.2 only; OpenSSL keeps the TLS 1.3 suites in a separate list,
            // which stays at its default.
            SSL_CTX_set_cipher_list(ctx, cTlsCiphers);
            SSL_CTX_set_options(ctx, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
        }
    }

  private:
    const std::atomic<int64_t>& FDeadlineMs;
    bool process_and_close_socket(socket_t lSocket) override {
        bool ok = false;
        SSL* ssl = SSL_new(ssl_context());
        // The stream exists only inside this block, so it is gone before the SSL object it uses is
        // freed. A failed handshake skips the request and the TLS shutdown and goes straight to
        // the cleanup.
        if (ssl && SSL_set_fd(ssl, lSocket) == 1) {
            TDeadlineStream stream(lSocket, ssl, DeadlineIn(FDeadlineMs));
            if (stream.Accept()) {
                bool closed = false;
                // Gives the request its TLS session, so that a handler can reach it through the
                // request's ssl member.
                ok = process_request(stream, true, closed, [ssl](httplib::Request& lRequest) { lRequest.ssl = ssl; });
                SSL_shutdown(ssl);
            }
        }
        // Freed before the socket is closed. Freeing does not close the socket, as SSL_set_fd
        // leaves that to the caller.
        if (ssl) SSL_free(ssl);
        ::shutdown(lSocket, SHUT_RDWR);
        ::close(lSocket);
        return ok;
    }
};

} // namespace

int TvxPresenceServer::StartTLS(int lPort) {
    TState& st = *FState;
    // 0 stands for each kind of failure: already started, no certificate set, or a port that
    // cannot be bound. The state is changed only once the port is bound, so a failed start can be
    // tried again.
    if (st.Tls || st.CertificateFile.empty()) return 0;
    auto server = std::make_unique<TTlsServer>(st.CertificateFile.c_str(), st.KeyFile.c_str(), st.RequestDeadlineMs);
    if (!server->is_valid()) return 0;
    // One exchange per connection: stopping then waits for no idle keep-alive connection.
    server->set_keep_alive_max_count(1);
    server->set_payload_max_length(cMaxBodyBytes);
    // All routes are in place before the listener starts, because its workers read the table
    // without a lock.
    Route(*server, *this, st, FService);
    // Port 0 lets the system choose a free one. Binding happens on this thread, before the
    // listening thread exists, so that the port is known and a failure can be returned to the
    // caller.
    const int port = lPort == 0                                 ? server->bind_to_any_port("127.0.0.1")
                     : server->bind_to_port("127.0.0.1", lPort) ? lPort
                                                                : -1;
    if (port <= 0) return 0;
    {
        std::lock_guard<std::mutex> g(st.Lock);
        st.TlsPort = port;
    }
    st.Tls = std::move(server);
    // Cleared before the thread starts. Cleared afterwards, it could wipe out the notice of a
    // thread that had already returned, and AwaitListening would wait for ever.
    st.TlsEnded = false;
    // Captures the server's address and the flag themselves; both stay in place until Stop has
    // joined this thread.
    st.TlsThread = std::thread([s = st.Tls.get(), &ended = st.TlsEnded] {
        s->listen_after_bind();
        ended = true;
    });
    AwaitListening(*st.Tls, st.TlsEnded);
    return port;
}

// The same steps as StartTLS without the certificate. Both listeners route to the same state, so a
// session opened on one port is valid on the other.
int TvxPresenceServer::StartPlain(int lPort) {
    TState& st = *FState;
    if (st.Plain) return 0;
    auto server = std::make_unique<TPlainServer>(st.RequestDeadlineMs);
    server->set_keep_alive_max_count(1);
    server->set_payload_max_length(cMaxBodyBytes);
    Route(*server, *this, st, FService);
    const int port = lPort == 0                                 ? server->bind_to_any_port("127.0.0.1")
                     : server->bind_to_port("127.0.0.1", lPort) ? lPort
                                                                : -1;
    if (port <= 0) return 0;
    {
        std::lock_guard<std::mutex> g(st.Lock);
        st.PlainPort = port;
    }
    st.Plain = std::move(server);
    st.PlainEnded = false;
    st.PlainThread = std::thread([s = st.Plain.get(), &ended = st.PlainEnded] {
        s->listen_after_bind();
        ended = true;
    });
    AwaitListening(*st.Plain, st.PlainEnded);
    return port;
}

void TvxPresenceServer::SetRequestDeadline(int64_t lMs) {
    FState->RequestDeadlineMs = lMs;
}

int TvxPresenceServer::TLSPort() const {
    std::lock_guard<std::mutex> g(FState->Lock);
    return FState->TlsPort;
}

int TvxPresenceServer::PlainPort() const {
    std::lock_guard<std::mutex> g(FState->Lock);
    return FState->PlainPort;
}

void TvxPresenceServer::Stop() {
    // A second call finds no listeners and no threads and changes nothing, so the destructor can
    // follow an explicit Stop.
    TState& st = *FState;
    {
        std::lock_guard<std::mutex> g(st.Lock);
        st.Stopped = true;
    }
    // Wakes the scripted delays first, since a listening thread returns only when its workers have
    // finished. The lock is not held from here on: handlers still running need it to finish, and
    // joining with it held would hang.
    st.Stopping.notify_all();
    if (st.Tls) {
        AwaitListening(*st.Tls, st.TlsEnded);
        st.Tls->stop();
    }
    if (st.Plain) {
        AwaitListening(*st.Plain, st.PlainEnded);
        st.Plain->stop();
    }
    // Both listeners have been told to stop before the first join, so they wind down side by side.
    if (st.TlsThread.joinable()) st.TlsThread.join();
    if (st.PlainThread.joinable()) st.PlainThread.join();
    // Only after the joins, because the threads use these objects until they return. Accounts,
    // sessions and the log remain, so a test can still look at them after Stop.
    st.Tls.reset();
    st.Plain.reset();
}

void TvxPresenceServer::SetPrintRequests(bool v) {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->Print = v;
}

// A copy, so the caller can go through it while further requests are being logged.
std::vector<TvxPresenceServer::TLoggedRequest> TvxPresenceServer::Requests() const {
    std::lock_guard<std::mutex> g(FState->Lock);
    return FState->Log;
}

// Starts a new stretch of observation: the log and the shape faults go together, while accounts,
// sessions and scripted faults stay.
void TvxPresenceServer::ClearRequests() {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->Log.clear();
    FState->ShapeFaults.clear();
}

std::vector<std::string> TvxPresenceServer::ShapeFaults() const {
    std::lock_guard<std::mutex> g(FState->Lock);
    return FState->ShapeFaults;
}

std::string TvxPresenceServer::PresenceCN(const std::string& lLogin) const {
    std::lock_guard<std::mutex> g(FState->Lock);
    const auto it = FState->Accounts.find(lLogin);
    return it == FState->Accounts.end() ? std::string() : it->second.CN;
}

// Empty for a login that does not exist, "offline" for an account that has not signed in yet.
std::string TvxPresenceServer::PresenceState(const std::string& lLogin) const {
    std::lock_guard<std::mutex> g(FState->Lock);
    const auto it = FState->Accounts.find(lLogin);
    return it == FState->Accounts.end() ? std::string() : it->second.State;
}

std::string TvxPresenceServer::AccountOid(const std::string& lLogin) const {
    std::lock_guard<std::mutex> g(FState->Lock);
    const auto it = FState->Accounts.find(lLogin);
    return it == FState->Accounts.end() ? std::string() : it->second.Oid;
}

// A login has at most one open session, as connect ends the earlier ones, so the first found is
// the one. Empty when the account is not signed in.
std::string TvxPresenceServer::SessionOf(const std::string& lLogin) const {
    std::lock_guard<std::mutex> g(FState->Lock);
    for (const auto& [sid, s] : FState->Sessions)
        if (s.Login == lLogin && !s.Ended) return sid;
    return {};
}

// The id is the text the upload was answered with. An unknown id and an empty file both give an
// empty result.
std::vector<uint8_t> TvxPresenceServer::Uploaded(const std::string& lId) const {
    std::lock_guard<std::mutex> g(FState->Lock);
    const auto it = FState->Files.find(lId);
    return it == FState->Files.end() ? std::vector<uint8_t>() : it->second.Bytes;
}

// Stored with its name, so the file can be fetched only by the link returned here. The link is a
// path without host and port. lName goes into it unchanged and must hold no slash, as the route's
// pattern takes a single path segment for the name.
std::string TvxPresenceServer::AddDownload(const std::string& lName, const std::vector<uint8_t>& lBytes) {
    std::lock_guard<std::mutex> g(FState->Lock);
    const std::string id = NewGuid();
    FState->Files[id] = {lName, lBytes};
    return cBase + "download/" + id + "/" + lName;
}
