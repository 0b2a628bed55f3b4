// The presence server's transport: one XML command document per request over HTTPS, its result codes, the
// process-wide discovery state (the server's base address and the session id) and the discovery itself.
#pragma once

#include <functional>
#include <memory>

#include "client/logic/pipes/Shared.XMLSession.h"
#include "contacts/protocol/LQ.Types.h"
#include "net/vxHTTP.h"

// Result codes of Send and of every presence-server command.
inline constexpr int32_t cAPSResultOk = 0;
inline constexpr int32_t cAPSResultNoAnswer = -1;   // no status 200, or no request address
inline constexpr int32_t cAPSResultUnreadable = -2; // the answer is not XML
inline constexpr int32_t cAPSResultTooLarge = -4;   // the request exceeds the size limit; nothing sent
inline constexpr int32_t cAPSResultNoContent = -99; // no content or no root element

class TvxXmlSession : public TvxCustomXmlSession {
  public:
    static constexpr int32_t cDefaultTimeout = 15; // seconds per attempt
    static constexpr int32_t cAttempts = 2;        // with retry on

    TvxXmlSession();
    ~TvxXmlSession() override;
    // A new request: the command root with its attributes, or nothing at all for an empty name (sent as a
    // GET). The previous answer is dropped.
    void Init(const String& lName) override;
    // Sends the request to lURL. lMaxSize (0: none) bounds the request's bytes. Without lResponseEvent it
    // waits for the answer, retrying once when retry is on; with it the request is handed to the HTTP
    // client's request threads, which queue the finished response and raise the event there.
    int32_t Send(const String& lURL, int32_t lMaxSize, const THTTPResponseEvent& lResponseEvent = {});

    int32_t GetTimeout() const { return FTimeout; }
    void SetTimeout(int32_t v) { FTimeout = v; }
    bool GetRetry() const { return FRetry; }
    void SetRetry(bool v) { FRetry = v; }
    THTTPResponse& GetResponse() const { return *FResponse; }
    // The parser's message of the last answer that was not XML.
    const String& GetErrorText() const { return FErrorText; }
    void SetSender(const String& v) { FSender = v; }
    const String& GetSender() const { return FSender; }
    void SetReceiver(const String& v) { FReceiver = v; }
    const String& GetReceiver() const { return FReceiver; }
    // Traffic logging of this session's synchronous exchanges (credentials and session ids left out).
    bool GetLogging() const { return FLogging; }
    void SetLogging(bool v) { FLogging = v; }

  protected:
    void LogExchange() const;

    int32_t FTimeout = cDefaultTimeout;
    std::unique_ptr<THTTPResponse> FResponse;
    bool FRetry = true;
    String FSignature;
    String FAddress;
    String FSender;
    String FReceiver;
    String FErrorText;
    bool FLogging = false;
};

// A request or answer document with the values of secret parameters and elements ("password",
// "newpassword", "sid", "SAMLToken") replaced, and a URL with its "sid" and password-like query values
// replaced, for the log.
String RedactAPSTextForLog(const String& lXml);
String RedactAPSUrlForLog(const String& lUrl);

// ---------------------------------------------------------------- process-wide state (main thread)

class TAPSSession;

extern String APSAddress;     // base address of the presence server, "…/aps/"; empty until discovery
extern int32_t APSErrorCode;  // errorCode of the last access-point answer; -1: an answer without content
extern String APSTextMessage; // text of the last access-point answer
extern String APSSessionID;   // the connect answer's sid
extern int32_t APSConnectResult;
extern int32_t APSRetryInterval; // milliseconds before the next sign-in attempt
TAPSSession* GetAPSSession();
// Frees the session and makes a new one (null lSession: only frees it).
void SetAPSSession(std::unique_ptr<TAPSSession> lSession);

// What discovery asks of the controller; each member may be empty (then: not the cloud, no address, never
// cancelled, wait for the main loop's work, no temporary logging).
struct TAPSControllerHooks {
    std::function<TConnectionEnvironment()> ConnectionEnvironment;
    std::function<String()> AccessPointServerAddress; // "host[:port]" of the access-point server
    std::function<bool()> Canceling;                  // the connection status is csCanceling
    std::function<void()> ProcessMessages;            // the main window's message pump
    std::function<bool()> TemporaryLogging;
};
void SetAPSControllerHooks(const TAPSControllerHooks& lHooks);
const TAPSControllerHooks& GetAPSControllerHooks();

// The override file of the data folder that names the server and skips the access-point query.
inline constexpr const char16_t* cAPSOverrideFileName = u"quorvane.ini";

// Finds the presence server: the override file's [Server] name, else the access-point query, waiting
// (and serving the main loop) until it answers, the controller cancels or the wait's bound has passed (then
// APSErrorCode is -1 and APSTextMessage says so). Answers APSAddress.
String GetAPS();
// The bound of discovery's wait in milliseconds (30000 unless set).
void SetAPSDiscoveryTimeout(uint32_t lMs);
void QueryAccessPoint();
// "https://" for the cloud, else "http://"; then the access-point server address and "/".
String AccessPointBase();

// The trust store for the presence server's certificates: a PEM file of CAs, empty for the system's.
void SetAPSCAFile(const String& lPath);
String GetAPSCAFile();
// Whether a sign-in may go over plain http; off except in tests against a local plain server.
void SetAPSAllowPlainHttp(bool v);
bool GetAPSAllowPlainHttp();

// Traffic logging: on while the current user's key cLQRegistryKey holds a value "Logging" (whatever it
// holds); else the account setting XMLLogging when an account is active, else the controller's
// temporary flag.
inline constexpr const char16_t* cLQRegistryKey = u"\\Software\\Halvern\\LQ\\";
bool IsXMLLoggingEnabled();

// The web host put into meeting URLs, and the built-in cloud host it falls back to.
inline constexpr const char16_t* cDefaultCloudHost = u"meet.quorvane.com";
String HostNameStr();
