// The local presence server: the service's side of the contact-list program's protocol on 127.0.0.1, for
// tests and demos. It answers the access-point query, signs accounts in and out, keeps each session's
// command queue for polling (the own presence first, then the contacts'), fans presence changes out to the
// contacts, keeps account records, uploads and downloads, and knows one meeting room per account. Every
// request is logged with its root attributes and parameters in order, and requests that are not shaped as
// the client must shape them are recorded (never refused). Tests script faults: HTTP statuses, answers
// that are not XML or empty, error codes, delays and dropped connections.
// Its HTTP stack (cpp-httplib) is not the client's, so the two cannot share a fault.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TvxPresenceServer {
  public:
    struct TAccountConfig {
        std::string Login, Password, CN;
        // Logins whose presence this account sees; empty: every other account.
        std::vector<std::string> Contacts;
        bool AllContacts = true;
    };
    struct TLoggedRequest {
        std::string Method, Path, ContentType;
        std::string Command; // the root's name attribute; empty for GET
        std::vector<std::pair<std::string, std::string>> RootAttributes;
        std::vector<std::pair<std::string, std::string>> Params; // "param" children, and other children by name
        std::string Body;
    };
    enum class TFaultKind : uint8_t {
        Status,    // an HTTP status (Value) with an empty body
        NotXml,    // 200 with a body that is not XML
        Empty,     // 200 with no content
        ErrorCode, // 200 with errorCode Value on the root
        Delay,     // the real answer after Value milliseconds
        Drop,      // the connection ends after the status line and headers, before the promised body
    };
    struct TFault {
        std::string Command; // a command word, "getcommands", "upload", "queryaccesspoint", "root" (GET /); empty: any
        TFaultKind Kind = TFaultKind::Status;
        int Value = 500;
        int Skip = 0; // matching requests answered normally before this fault applies
    };
    // What the connect answer carries.
    struct TServiceConfig {
        int PollingInterval = 5;
        int MaxMessageSize = 5000000;
        std::string MinVersion = "1", CurrentVersion = "1";
        std::string ContactUsURL = "mailto:support@127.0.0.1";
        std::string HostName = "127.0.0.1";
        int ScreenNameSource = 0, UpdateMode = 0;
        std::string ClientSettings, SettingDefinitions;
        // A poll with nothing to bring (after the first two) answers no content at all, as the service does:
        // a client polls again at once after an answer with content, so an idle "commands" answer every
        // time would keep it polling without pause.
        bool IdleAnswersEmpty = true;
    };
    // The deployment's Windows-login page "/sts/wauth.api": a request without an Authorization header of
    // one of the offered schemes answers 401 with each offered scheme as a WWW-Authenticate line (none
    // offered: the answer at once); otherwise 200 with the answer's root attributes in order.
    struct TWindowsLoginConfig {
        std::vector<std::string> Schemes{"Basic realm=\"deployment\""};
        std::vector<std::pair<std::string, std::string>> Attributes{
            {"ValidationResultCode", "0"},
            {"SAMLToken", "token-1"},
            {"DeploymentID", "{0A1B2C3D-0000-4000-8000-000000000001}"},
            {"DirectoryServer", "dc.example"},
            {"AuthorizationGroup", "Quorvane Users"}};
    };

    // A command of u/requestresponse from a signed-in session, for handlers that later work adds.
    struct TCommandContext {
        std::string Command, Login, Oid, Sid, Receiver;
        std::vector<std::pair<std::string, std::string>> Params;
        std::string Param(const std::string& lName) const; // empty when absent
    };
    // Answers the whole answer document. Runs without the server's lock, so it may call the server.
    using TCommandHandler = std::function<std::string(TvxPresenceServer& lServer, const TCommandContext& lContext)>;

    TvxPresenceServer();
    ~TvxPresenceServer();
    TvxPresenceServer(const TvxPresenceServer&) = delete;
    TvxPresenceServer& operator=(const TvxPresenceServer&) = delete;

    void AddAccount(const TAccountConfig& lAccount);
    // Two accounts each in the other's contacts, as after an approved request: their presence is marked
    // subscribed. Both must have been added.
    void LinkAccounts(const std::string& lLogin, const std::string& lOther);
    // A contact group of lOwner's with those members (the owner among them), and a chat of those members, as
    // their programs would have made them; each answers its id.
    std::string AddGroup(const std::string& lOwner, const std::string& lDN, const std::vector<std::string>& lMembers);
    std::string AddChat(const std::vector<std::string>& lMembers);
    // The command elements waiting for the next poll of lLogin's sessions.
    std::vector<std::string> Queued(const std::string& lLogin) const;
    // lFrom asked lTo to add it, as by "subscribe": lTo's confirmsubscription may answer it (once).
    void AddContactRequest(const std::string& lFrom, const std::string& lTo);
    TServiceConfig& Service() { return FService; }
    TWindowsLoginConfig& WindowsLogin() { return FWindowsLogin; }
    // "host:port" of the meeting server named in each account's meeting room.
    void SetMeetingServer(const std::string& lHostPort);
    // A meeting the meeting server holds besides the accounts' rooms: its lookup answers that server.
    void AddMeeting(const std::string& lDN);
    // setconference of lDN answers 2 (in use) from now on.
    void ReserveConferenceDN(const std::string& lDN);
    // The parameters of the last setconference saved under lDN (empty when none), and the saved DNs.
    std::vector<std::pair<std::string, std::string>> ConferenceParams(const std::string& lDN) const;
    std::vector<std::string> ConferenceDNs() const;
    // The access-point answer: the presence server's address (empty: "127.0.0.1:<TLS port>"), text message,
    // retry interval (ms, below 0: none) and error code (0: none).
    void SetAccessPoint(const std::string& lAddress, const std::string& lTextMessage = {}, int lRetryInterval = -1,
                        int lErrorCode = 0);
    // connect of lLogin fails with lCode (and "Retry" lRetry when at least 0) until cleared with code 0.
    void SetConnectError(const std::string& lLogin, int lCode, int lRetry = -1);
    // The next request for lFault.Command (each fault once, in order).
    void AddFault(const TFault& lFault);
    // Ends every session of lLogin: its next poll answers "disconnect" with lRetrySeconds (below 0: none,
    // unless lRetryAttribute asks for the attribute all the same).
    void EndSessions(const std::string& lLogin, int lRetrySeconds, bool lRetryAttribute = false);
    // Drops the faults not yet used.
    void ClearFaults();

    // Commands of this word go to lHandler (also in place of a built-in one).
    void SetCommandHandler(const std::string& lCommand, TCommandHandler lHandler);
    // A command element (see CommandElement) for the next poll of every session of lLogin.
    void QueueCommand(const std::string& lLogin, const std::string& lCommandElement);
    // Documents as the server writes them: an answer with named values (and an errorCode when not 0), and
    // one command element of a poll answer.
    static std::string AnswerDocument(const std::vector<std::pair<std::string, std::string>>& lElems,
                                      int lErrorCode = 0);
    static std::string CommandElement(const std::string& lName, const std::string& lSenderOid,
                                      const std::vector<std::pair<std::string, std::string>>& lParams);

    // PEM files of the TLS port's certificate chain and key; false when they cannot be used.
    bool SetCertificate(const std::string& lCertificateFile, const std::string& lKeyFile);
    // Opens the TLS port (needs a certificate) and the plain port; 0 picks a free one. Answers the port, 0
    // when it cannot be opened.
    int StartTLS(int lPort = 0);
    int StartPlain(int lPort = 0);
    // How long a connection has from its start to the end of its request (15 s unless set).
    void SetRequestDeadline(int64_t lMs);
    int TLSPort() const;
    int PlainPort() const;
    void Stop();
    // Whether every request is also written to standard output (the program does).
    void SetPrintRequests(bool v);

    std::vector<TLoggedRequest> Requests() const;
    void ClearRequests();
    // One line per shape fault: "<command>: <what>".
    std::vector<std::string> ShapeFaults() const;
    // The account's presence as last set ("" before any) and its state word ("offline" when not signed in).
    std::string PresenceCN(const std::string& lLogin) const;
    std::string PresenceState(const std::string& lLogin) const;
    std::string AccountOid(const std::string& lLogin) const;
    std::string SessionOf(const std::string& lLogin) const; // the newest sid, or empty
    // An upload answers its file's id, which the download path "download/<id>/<any name>" serves.
    std::vector<uint8_t> Uploaded(const std::string& lId) const;
    // A file the download path serves only under lName: answers its URL path "/aps/u/download/<id>/<name>".
    std::string AddDownload(const std::string& lName, const std::vector<uint8_t>& lBytes);

    struct TState;

  private:
    std::unique_ptr<TState> FState;
    TServiceConfig FService;
    TWindowsLoginConfig FWindowsLogin;
};
