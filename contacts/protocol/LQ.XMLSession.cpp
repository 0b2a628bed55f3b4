// The transport and discovery. Every request and every discovery step runs on the main thread; only the
// HTTP client's request threads run asynchronous requests, and their finished responses come back to the
// main thread through its queue.
#include "contacts/protocol/LQ.XMLSession.h"

#include <atomic>
#include <chrono>
#include <mutex>

#include "common/Shared.DataFolder.h"
#include "common/vxLog.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "net/vxHTTP.Requests.h"
#include "platform/http/HttpTransfer.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Threads.h"
#include "platform/win/Registry.h"

namespace {

const String cRequestContentType = u"application/x-www-form-urlencoded";
// What the writer yields when Init was given no name; Send compares with it to recognise a request
// without a body.
const String cBareDeclaration = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// A log entry keeps this much of each document; answers with settings run to hundreds of kilobytes.
constexpr size_t cLogDocumentMax = 32768;
// Discovery's wait for the access-point answer serves the main loop in steps of this length.
constexpr uint32_t cDiscoveryStepMs = 100;
constexpr int32_t cNoAnswerRetryInterval = 15000;
// Two command attempts' worth: an access point that takes longer is not coming.
std::atomic<uint32_t> gDiscoveryTimeoutMs{30000};

TAPSControllerHooks gHooks;
std::unique_ptr<TAPSSession> gSession;
// Held only while gCAFile is read or replaced; GetAPSCAFile returns a copy, so no reference to the
// string leaves the lock.
std::mutex gCAFileLock;
String gCAFile; // guarded by gCAFileLock
std::atomic<bool> gAllowPlainHttp{false};
// The access-point answer of the running discovery was handled (also an empty one), so its wait ends.
bool gAccessPointAnswered = false;
// Each query's number: the answer of an earlier (cancelled) query is not taken for the running one's.
uint32_t gAccessPointQuery = 0;

// Changes only A to Z and keeps the length, so a position found in the lowered copy is valid in
// the original text too. RedactAPSTextForLog relies on that.
String AsciiLower(String s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return s;
}

// Declared ahead of its definition because the response handler in QueryAccessPoint queues a call
// to it.
void OnQAPResponse(uint32_t lQuery, std::unique_ptr<THTTPResponse> lResponse);

} // namespace

String APSAddress;
int32_t APSErrorCode = 0;
String APSTextMessage;
String APSSessionID;
int32_t APSConnectResult = 0;
int32_t APSRetryInterval = cNoAnswerRetryInterval;

// ---------------------------------------------------------------- the session

TvxXmlSession::TvxXmlSession() : FResponse(std::make_unique<THTTPResponse>()) {}

TvxXmlSession::~TvxXmlSession() = default;

// Starts a fresh writer and a fresh answer document; FResponse stays until Send clears it. With
// only FSender set, Init(u"connect") begins a command element that has just the attributes name
// and sender, because empty fields leave no attribute.
void TvxXmlSession::Init(const String& lName) {
    Guarded(this, u"Init", [&] {
        FXmlWriter = std::make_unique<TvxXmlWriter>(true);
        FXmlWriter->SetIndent(true);
        if (!lName.empty()) {
            FXmlWriter->WriteStartElement(u"command");
            FXmlWriter->WriteAttribute(u"name", lName);
            if (!FSignature.empty()) FXmlWriter->WriteAttribute(u"signature", FSignature);
            if (!FAddress.empty()) FXmlWriter->WriteAttribute(u"address", FAddress);
            if (!FSender.empty()) FXmlWriter->WriteAttribute(u"sender", FSender);
            if (!FReceiver.empty()) FXmlWriter->WriteAttribute(u"receiver", FReceiver);
        }
        FXmlDocument = std::make_unique<TvxXmlDocument>();
    });
}

// A synchronous call blocks its thread for up to cAttempts times FTimeout, by default 2 x 15 = 30
// seconds. Its result is what Receive makes of a status 200 answer, or cAPSResultNoAnswer.
int32_t TvxXmlSession::Send(const String& lURL, int32_t lMaxSize, const THTTPResponseEvent& lResponseEvent) {
    int32_t result = cAPSResultNoContent;
    Guarded(this, u"Send", [&] {
        FRequest = FXmlWriter ? FXmlWriter->AsXml() : TBytes();
        // Clearing the bare declaration turns the request into a GET and also keeps it from
        // counting against lMaxSize.
        if (Trim(UTF8Decode(std::string(FRequest.begin(), FRequest.end()))) == cBareDeclaration) FRequest.clear();
        // Counts encoded bytes, not characters; a request of exactly lMaxSize bytes still goes
        // out.
        if (lMaxSize != 0 && FRequest.size() > size_t(lMaxSize)) {
            result = cAPSResultTooLarge;
            return;
        }
        TvxHTTP& http = GlobalHTTP();
        if (lResponseEvent) {
            if (FRequest.empty())
                http.Get(lURL, FTimeout, lResponseEvent, THTTPProgressEvent());
            else
                http.Post(lURL, FTimeout, lResponseEvent, THTTPProgressEvent(), cRequestContentType, FRequest);
            // On this path the result says only that the request was handed over. FResponse,
            // FErrorText and the retry loop play no part, so the handler must take the outcome
            // from the request it is given.
            result = cAPSResultOk;
            return;
        }
        for (int32_t attempt = 1;; ++attempt) {
            // Without this, a failed second attempt could be judged by the status and content of
            // the first.
            FResponse->Clear();
            if (FRequest.empty())
                http.Get(lURL, FTimeout, *FResponse);
            else
                http.Post(lURL, FTimeout, *FResponse, cRequestContentType, FRequest);
            // Comes before the status check, so failed attempts are logged too, one entry for each
            // attempt.
            if (FLogging) LogExchange();
            // Any other status, 204 and 500 alike, counts as no answer, and its content is not
            // parsed.
            if (FResponse->GetStatusCode() == 200) {
                FErrorText.clear();
                result = Receive(FResponse->GetContent(), FErrorText);
                return;
            }
            result = cAPSResultNoAnswer;
            // Attempts count from 1: with retry on, the first failure goes round again and the
            // second meets cAttempts. An aborted request is not repeated.
            if (!FRetry || attempt >= cAttempts || FResponse->GetAbort()) return;
        }
    });
    return result;
}

void TvxXmlSession::LogExchange() const {
    Guarded(this, u"LogExchange", [&] {
        auto document = [](const TBytes& lBytes) {
            String text = UTF8Decode(std::string(lBytes.begin(), lBytes.end()));
            if (text.size() > cLogDocumentMax) text = text.substr(0, cLogDocumentMax) + u"…";
            return RedactAPSTextForLog(text);
        };
        const String verb = FRequest.empty() ? u"GET" : u"POST";
        String text = u"APS " + verb + u" " + RedactAPSUrlForLog(FResponse->GetUrl()) + u" -> " +
                      IntToStr(FResponse->GetStatusCode());
        if (FResponse->GetErrorCode() != 0) text += u" (" + FResponse->GetErrorMsg() + u")";
        if (!FRequest.empty()) text += u"\r\n" + document(FRequest);
        if (!FResponse->GetContent().empty()) text += u"\r\n" + document(FResponse->GetContent());
        // The session id also stands as every command's sender.
        if (!APSSessionID.empty()) text = StringReplace(text, APSSessionID, u"***", rfReplaceAll);
        WriteLogLine(text);
    });
}

String RedactAPSTextForLog(const String& lXml) {
    static const char16_t* const cSecretNames[] = {u"password", u"newpassword", u"sid", u"samltoken"};
    // The fallback is "***", so if the redaction itself fails the log gets that in place of the
    // document.
    return GuardedRoutine(u"RedactAPSTextForLog", String(u"***"), [&] {
        String out = lXml;
        for (const char16_t* name : cSecretNames) {
            // An element is found by its name attribute. In <param name="sid">abc</param> the
            // needle matches inside the tag, the next ">" ends the tag and the next "<" ends the
            // value, which gives <param name="sid">***</param>.
            const String needle = u"name=\"" + String(name) + u"\"";
            size_t from = 0;
            for (;;) {
                const size_t at = AsciiLower(out).find(needle, from);
                if (at == String::npos) break;
                const size_t close = out.find(u'>', at);
                if (close == String::npos) break;
                from = close;
                if (out[close - 1] == u'/') continue; // an empty element holds nothing
                const size_t end = out.find(u'<', close);
                if (end == String::npos) break;
                out.replace(close + 1, end - close - 1, u"***");
                // Position close + 4 lies just past the three asterisks, so the search goes on
                // behind the replaced value.
                from = close + 4;
            }
        }
        return out;
    });
}

String RedactAPSUrlForLog(const String& lUrl) {
    String url = RedactUrlForLog(lUrl);
    const size_t query = url.find(u'?');
    if (query == String::npos) return url;
    // Only a whole parameter name counts. In "?lastsid=1&sid=AB" the first hit follows a "t" and
    // is skipped, while the second becomes "sid=***". The search starts at the "?", so there is a
    // character before each hit.
    for (size_t at = url.find(u"sid=", query); at != String::npos; at = url.find(u"sid=", at + 4)) {
        const char16_t before = url[at - 1];
        if (before != u'?' && before != u'&') continue;
        size_t end = url.find_first_of(u"&#", at + 4);
        if (end == String::npos) end = url.size();
        url.replace(at + 4, end - at - 4, u"***");
    }
    return url;
}

// ---------------------------------------------------------------- process-wide state

TAPSSession* GetAPSSession() {
    return gSession.get();
}

// Because reset() comes first, GetAPSSession already answers null while the old session is being
// destroyed. Pointers obtained from it earlier are invalid after this call.
void SetAPSSession(std::unique_ptr<TAPSSession> lSession) {
    gSession.reset();
    gSession = std::move(lSession);
}

void SetAPSControllerHooks(const TAPSControllerHooks& lHooks) {
    gHooks = lHooks;
}

const TAPSControllerHooks& GetAPSControllerHooks() {
    return gHooks;
}

// The inner block releases the lock before SetHttpCAFile is called, so gCAFileLock is not held
// during that call.
void SetAPSCAFile(const String& lPath) {
    {
        std::lock_guard<std::mutex> g(gCAFileLock);
        gCAFile = lPath;
    }
    SetHttpCAFile(lPath);
}

String GetAPSCAFile() {
    std::lock_guard<std::mutex> g(gCAFileLock);
    return gCAFile;
}

void SetAPSAllowPlainHttp(bool v) {
    gAllowPlainHttp = v;
}

bool GetAPSAllowPlainHttp() {
    return gAllowPlainHttp;
}

// ---------------------------------------------------------------- discovery

String AccessPointBase() {
    const bool cloud = gHooks.ConnectionEnvironment && gHooks.ConnectionEnvironment() == ceTobrelCloud;
    const String server = gHooks.AccessPointServerAddress ? gHooks.AccessPointServerAddress() : String();
    return String(cloud ? u"https://" : u"http://") + server + u"/";
}

// Starts the query and returns without waiting; GetAPS does the waiting. The empty command name
// makes it a GET. Without a session it does nothing, and responses still standing in the shared
// queue are dropped first.
void QueryAccessPoint() {
    GuardedRoutine(u"QueryAccessPoint", [&] {
        TAPSSession* session = GetAPSSession();
        if (!session) return;
        session->Init(u"");
        THTTPResponses& queue = GlobalHTTP().GetResponses();
        while (queue.Read()) {
        }
        gAccessPointAnswered = false;
        const uint32_t query = ++gAccessPointQuery;
        // The answer arrives on a request thread and is read on the main thread, from the request that
        // brought it rather than from the shared queue, where a poll's answer may stand first.
        const THTTPResponseEvent onResponse = [query](TObject* Sender) {
            auto* request = dynamic_cast<THTTPRequest*>(Sender);
            // A captured unique_ptr would make the queued closure impossible to copy, which a
            // std::function does not accept. The shared_ptr around it allows copies while the
            // response keeps a single owner. It holds null when Sender is not an HTTP request.
            auto copy = std::make_shared<std::unique_ptr<THTTPResponse>>();
            if (request) {
                *copy = std::make_unique<THTTPResponse>();
                // The response is copied here, on the request thread, so the handler that runs
                // later on the main thread does not depend on the request still existing.
                request->GetResponse().AssignTo(**copy);
            }
            TThread::Queue(nullptr, [query, copy] { OnQAPResponse(query, std::move(*copy)); });
        };
        session->Send(AccessPointBase() + u"queryaccesspoint.aspx", 0, onResponse);
    });
}

namespace {

void OnQAPResponse(uint32_t lQuery, std::unique_ptr<THTTPResponse> lResponse) {
    GuardedRoutine(u"OnQAPResponse", [&] {
        if (lQuery != gAccessPointQuery) return;
        // Set before the answer is looked at, so that each return below still ends the wait in
        // GetAPS.
        gAccessPointAnswered = true;
        const std::unique_ptr<THTTPResponse> response = std::move(lResponse);
        // No response at all leaves code 0 and an empty address, whereas a response without
        // content gives -1 below.
        if (!response) {
            APSAddress.clear();
            APSTextMessage.clear();
            APSErrorCode = 0;
            APSRetryInterval = cNoAnswerRetryInterval;
            return;
        }
        TAPSSession* session = GetAPSSession();
        if (response->GetContent().empty() || !session) {
            APSErrorCode = -1;
            return;
        }
        String error;
        const int32_t code = session->Receive(response->GetContent(), error);
        // An answer that is no document ends the wait like an error the server reports.
        APSErrorCode = code;
        // Only negative codes stop here. With a positive code from the server, the text, address
        // and retry interval sent along with it are still taken over.
        if (code < 0) return;
        if (session->Exist(u"TextMessage")) APSTextMessage = session->AsString(u"TextMessage");
        if (session->Exist(u"Address")) {
            String address = session->AsString(u"Address");
            if (!address.empty()) {
                if (address.find(u"/aps") == String::npos) address += u"/aps/";
                const size_t scheme = address.find(u"://");
                address = u"https://" + (scheme == String::npos ? address : address.substr(scheme + 3));
                session->SetURL(address + u"u/requestresponse");
            }
            APSAddress = address;
        }
        // A missing, zero or negative interval keeps the value set earlier.
        if (session->Exist(u"RetryInterval") && session->AsInteger(u"RetryInterval") > 0)
            APSRetryInterval = session->AsInteger(u"RetryInterval");
    });
}

} // namespace

// Blocks its caller on the main thread. The answer arrives through that thread's queue, so the
// loop has to serve the queue; merely sleeping would run into the deadline.
String GetAPS() {
    return GuardedRoutine(u"GetAPS", String(), [&] {
        APSAddress.clear();
        if (!GetAPSSession()) SetAPSSession(std::make_unique<TAPSSession>());
        TAPSSession& session = *GetAPSSession();
        const String overrideFile = GetDataFolder() + cAPSOverrideFileName;
        if (FileExists(overrideFile)) {
            const TMemIniFile ini(overrideFile);
            const String name = ini.ReadString(u"Server", u"name", u"");
            if (!name.empty()) {
                // The name is used as it stands: no scheme and no "/aps/" is added, and
                // "u/requestresponse" is appended directly, so it has to end with a slash. An
                // empty name falls through to the query.
                APSAddress = name;
                session.SetURL(APSAddress + u"u/requestresponse");
                return APSAddress;
            }
        }
        APSConnectResult = 0;
        // Cleared together with APSAddress, since the two filled in from an earlier discovery
        // would end the wait before the new answer came.
        session.SetURL(u"");
        QueryAccessPoint();
        // The flag gAccessPointAnswered covers an answer that carries neither an address nor an
        // error; the first two conditions would stay false for it until the deadline.
        auto done = [&] {
            return (!APSAddress.empty() && !session.GetURL().empty()) || APSErrorCode != 0 || gAccessPointAnswered ||
                   (gHooks.Canceling && gHooks.Canceling());
        };
        // The steady clock does not jump when the system time is changed. The bound is read once,
        // so SetAPSDiscoveryTimeout affects later calls, not a wait already running.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gDiscoveryTimeoutMs.load());
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                // A late answer is not taken for this query's.
                ++gAccessPointQuery;
                APSErrorCode = cAPSResultNoAnswer;
                APSTextMessage = u"The access point did not answer.";
                WriteLogLine(u"APS discovery: the access point did not answer in time");
                break;
            }
            // With a hook set, nothing here limits the length of a step: the hook must return
            // before cancelling and the deadline are checked again.
            if (gHooks.ProcessMessages)
                gHooks.ProcessMessages();
            else
                TThreadQueue::Current()->WaitAndProcess(cDiscoveryStepMs);
        }
        return APSAddress;
    });
}

void SetAPSDiscoveryTimeout(uint32_t lMs) {
    gDiscoveryTimeoutMs = lMs;
}

bool IsXMLLoggingEnabled() {
    return GuardedRoutine(u"IsXMLLoggingEnabled", false, [&] {
        TRegistry registry(TRegistryRoot::CurrentUser);
        if (registry.OpenKeyReadOnly(cLQRegistryKey) && registry.ValueExists(u"Logging")) return true;
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        const bool fromSetting = dao->HasActiveSetting() && dao->GetXMLLogging();
        // The two sources are joined by "or", so an account with XMLLogging off does not suppress
        // the temporary flag.
        return fromSetting || (gHooks.TemporaryLogging && gHooks.TemporaryLogging());
    });
}

String HostNameStr() {
    return GuardedRoutine(u"HostNameStr", String(cDefaultCloudHost), [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        // The account's host name wins. A custom address comes next, but only outside the cloud;
        // in the cloud it is passed over even when set.
        const String host = dao->GetHostName();
        if (!host.empty()) return host;
        const bool cloud = gHooks.ConnectionEnvironment && gHooks.ConnectionEnvironment() == ceTobrelCloud;
        if (!cloud && !dao->GetCustomHostAddress().empty()) return dao->GetCustomHostAddress();
        return String(cDefaultCloudHost);
    });
}
