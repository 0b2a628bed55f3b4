// The command session. Commands are sent synchronously on the main thread; downloads run on the HTTP
// client's request threads and come back to the main thread for their handlers.
#include "contacts/protocol/LQ.APSSession.h"

#include <filesystem>

#include "common/vxLog.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.LibraryExtensions.h"
#include "net/vxHTTP.Requests.h"
#include "net/vxSocketTCP.h"
#include "platform/gettext/Gettext.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Threads.h"

namespace {

// The English text is itself the lookup key, so rewording a literal at a call also cuts it off
// from its existing translations.
String Translated(const char16_t* lText) {
    return DefaultGettextInstance().GetText(lText);
}

// The size limit in whole megabytes for the refusal text, or empty below a million bytes.
String LimitInMegabytes(int32_t lLimit) {
    // Decides by the number of digits: 999999 has six and gives an empty text, 1000000 has seven
    // and gives 1. The division is in floating point, so 2500000 comes out as two and a half.
    if (IntToStr(lLimit).size() < 7) return String();
    return FloatToStr(static_cast<long double>(lLimit) / 1000000.0L);
}

// Used for the texts shown to the user; the file itself is opened by the name as given. The error
// code overload reports a failure without throwing, and the given name then serves instead.
String FullPath(const String& lFileName) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(UTF8Encode(lFileName)), error);
    return error ? lFileName : UTF8Decode(full.lexically_normal().string());
}

} // namespace

// The state's numeric value is the index, so the words must stay in the order of TPresenceState. A
// state without a word yields an empty string, and callers then leave the "state" field out.
String StatusTypeToInternalStatusStr(TPresenceState lState) {
    static const char16_t* const cWords[] = {u"online",  u"busy", u"away",    u"invisible",
                                             u"offline", u"",     u"pending", u"unknown"};
    return lState <= csNA ? String(cWords[lState]) : String();
}

// FSelf is a shared cell holding the session's address. Callbacks that may run late keep a copy of
// the cell instead of a bare pointer to the session.
TAPSSession::TAPSSession()
    : FLastResponse(std::make_unique<THTTPResponse>()), FSelf(std::make_shared<TAPSSession*>(this)) {
    Guarded(this, u"Create", [&] { SetLogging(IsXMLLoggingEnabled()); });
}

// Clearing the cell tells callbacks still queued that the session is gone. The cell itself lives
// on until the last of them drops its copy.
TAPSSession::~TAPSSession() {
    *FSelf = nullptr;
}

// Writes to the global HTTP client, so the proxy applies to its other users too, not just to this
// session's commands.
void TAPSSession::AssignConnectionSettings(const THTTPUnauthorizedEvent& lOnHTTPUnauthorized) {
    Guarded(this, u"AssignConnectionSettings", [&] {
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        TvxHTTP& http = GlobalHTTP();
        if (dao->HasCommonActiveSetting()) {
            http.SetAutoProxy(dao->GetAutoProxy());
            http.SetProxyType(static_cast<TProxyTypes>(dao->GetProxyType()));
            http.SetProxyPort(dao->GetProxyPort());
            http.SetProxyUser(dao->GetProxyUser());
            http.SetProxyPassword(dao->GetProxyPassword());
            http.SetProxyAddress(dao->GetProxyAddress());
            http.SetProxyAutoConfigUrl(dao->GetProxyAutoConfigUrl());
        }
        // Outside the condition, so the handler is installed even when there are no common
        // settings and the proxy stays as it was.
        http.SetOnHTTPUnauthorized(lOnHTTPUnauthorized);
    });
}

// The shared part of Connect and ReConnect. It fills lAnswer but stores neither the credentials
// nor the session id; that is left to the two callers.
int32_t TAPSSession::SendConnect(const String& lUserID, const String& lPassword, int32_t lCurrVer,
                                 TPresenceState lState, TAPSConnectAnswer& lAnswer) {
    // The password travels in the request: never over plain http outside tests.
    if (StartsText(u"http://", FURL) && !GetAPSAllowPlainHttp()) {
        // Returns before the message is built. The caller sees the same result as for a server
        // that did not answer, so the log line is what tells the two apart.
        WriteLogLine(u"APS connect refused: the server's address is not https");
        return cAPSResultNoAnswer;
    }
    // No session exists yet, so the null sender stands where the later commands put the session
    // id.
    FSender = cNullSender;
    FReceiver.clear();
    Init(u"connect");
    Add(u"username", lUserID);
    Add(u"password", lPassword);
    Add(u"CurrentVersion", IntToStr(lCurrVer));
    Add(u"lqid", u"LQ");
    const String state = StatusTypeToInternalStatusStr(lState);
    if (!state.empty()) Add(u"state", state);
    const int32_t result = Send(FURL, 0);
    if (result != cAPSResultOk) {
        lAnswer.RetryInterval = AsInteger(u"Retry");
        // An answer without a wait of its own keeps the one in force: 0 would retry at once, without end.
        if (lAnswer.RetryInterval > 0) APSRetryInterval = lAnswer.RetryInterval;
        // Keeps a copy of the refused answer. A successful connect leaves FLastResponse as it was.
        FResponse->AssignTo(*FLastResponse);
        return result;
    }
    lAnswer.Oid = AsGuid(u"oid");
    lAnswer.SessionID = AsString(u"sid");
    lAnswer.MinVersion = AsString(u"MinVersion");
    lAnswer.CurrentVersion = AsString(u"CurrentVersion");
    lAnswer.PollingInterval = AsInteger(u"PollingInterval");
    lAnswer.MaxMessageSize = AsInteger(u"MaxMessageSize");
    lAnswer.ContactUsURL = AsString(u"ContactUsURL");
    lAnswer.HostName = AsString(u"HostName");
    lAnswer.ScreenNameSource = AsInteger(u"ScreenNameSource");
    lAnswer.UpdateMode = AsInteger(u"UpdateMode");
    lAnswer.ClientSettings = AsString(u"ClientSettings");
    lAnswer.SettingDefinitions = AsString(u"SettingDefinitions");
    return result;
}

// Signs in with new credentials. The new session id is handed back in lAnswer and not stored in
// APSSessionID here, unlike in ReConnect, so the caller has to take it over.
int32_t TAPSSession::Connect(const String& lUserID, const String& lPassword, int32_t lCurrVer, TPresenceState lState,
                             TAPSConnectAnswer& lAnswer) {
    int32_t result = cAPSResultNoAnswer;
    Guarded(this, u"Connect", [&] {
        // Clears what an earlier call left in the caller's structure, so a failed attempt cannot
        // show an old session id.
        lAnswer = TAPSConnectAnswer();
        if (FURL.empty()) return;
        if (lUserID.empty()) {
            result = 1;
            return;
        }
        // Forgotten before the attempt and stored again only on success. After a refused sign-in
        // ReConnect therefore finds no credentials and sends nothing.
        FUserID.clear();
        FPassword.clear();
        FCurrVer = lCurrVer;
        FStatus = lState;
        result = SendConnect(lUserID, lPassword, lCurrVer, lState, lAnswer);
        if (result == cAPSResultOk) {
            FUserID = lUserID;
            FPassword = lPassword;
        }
    });
    return result;
}

// Repeats the last successful sign-in without the user. It needs the server URL, the user and a
// non-empty password, and reports cAPSResultNoAnswer if one is missing.
int32_t TAPSSession::ReConnect() {
    int32_t result = cAPSResultNoAnswer;
    Guarded(this, u"ReConnect", [&] {
        if (FURL.empty() || FUserID.empty() || FPassword.empty()) return;
        TAPSConnectAnswer answer;
        // FStatus follows each successful SetPresence, so a user who went away after signing in
        // comes back as away.
        result = SendConnect(FUserID, FPassword, FCurrVer, FStatus, answer);
        if (result != cAPSResultOk) return;
        // Polls and uploads build their addresses from this global, so it must change to the new
        // session before the next of them.
        APSSessionID = answer.SessionID;
        FSelfOid = answer.Oid;
    });
    return result;
}

// Tells the server to end the session named by the sender. The stored credentials and APSSessionID
// are left alone, so ReConnect can still sign in again afterwards.
int32_t TAPSSession::Disconnect() {
    int32_t result = cAPSResultNoAnswer;
    Guarded(this, u"Disconnect", [&] {
        if (FURL.empty()) return;
        FSender = APSSessionID;
        FReceiver.clear();
        Init(u"disconnect");
        result = Send(FURL, 0);
    });
    return result;
}

// Sends the name and the personal message only where they differ from the known own presence. A
// null lPicture leaves the picture out, while a pointer to an empty array still adds the field.
int32_t TAPSSession::SetPresence(const String& lCN, const String& lPersonalMessage, const TBytes* lPicture,
                                 TPresenceState lState) {
    int32_t result = cAPSResultNoAnswer;
    Guarded(this, u"SetPresence", [&] {
        if (FURL.empty()) return;
        String ownCN, ownMessage;
        // Without the hook, or when it returns false, there is nothing to compare with and both
        // texts are sent.
        const bool known = FHooks.OwnPresence && FHooks.OwnPresence(ownCN, ownMessage);
        FSender = APSSessionID;
        FReceiver.clear();
        Init(u"setpresence");
        if (!known || lCN != ownCN) Add(u"cn", lCN);
        if (!known || lPersonalMessage != ownMessage) Add(u"displaymessage", lPersonalMessage);
        const String state = StatusTypeToInternalStatusStr(lState);
        if (!state.empty()) Add(u"state", state);
        if (lPicture) AddBinary(u"picture", *lPicture);
        result = Send(FURL, 0);
        // Remembered only once the server has accepted it, because ReConnect signs in with this
        // state.
        if (result == cAPSResultOk && !state.empty()) FStatus = lState;
    });
    return result;
}

// ---------------------------------------------------------------- attachments

int32_t TAPSSession::SetFile(String& lUploadURL) {
    // Needs no request. UploadFile appends "upload?sid=" and the session id, so the trailing slash
    // has to stay.
    lUploadURL = APSAddress + u"u/";
    return cAPSResultOk;
}

void TAPSSession::RaiseError(const String& lHeader, const String& lContent) {
    if (FOnAPSSessionError) FOnAPSSessionError(this, lHeader, lContent, String());
}

// From 1 to 99 percent the wait cursor is asked for; 0 and 100 give cursor 0.
void TAPSSession::OnUploadProgress(TObject*, int32_t lPercentDone, bool&) {
    // A request thread: the cursor is the main window's.
    const int32_t cursor = lPercentDone > 0 && lPercentDone < 100 ? cWaitCursor : 0;
    // The copy of the cell is captured rather than this, since the session may be destroyed before
    // the main thread gets to the queued call.
    const std::shared_ptr<TAPSSession*> self = FSelf;
    TThread::Queue(nullptr, [self, cursor] {
        if (*self && (*self)->FHooks.SetMainFormCursor) (*self)->FHooks.SetMainFormCursor(cursor);
    });
}

// lError reports a file refused before sending: empty, too large or unreadable. A missing file or
// a server status other than 200 leaves it false with lFileURL empty, so success shows in a filled
// lFileURL.
void TAPSSession::UploadFile(const String& lUploadURL, const String& lFileName, String& lFileURL, bool& lError) {
    lFileURL.clear();
    lError = false;
    Guarded(this, u"UploadFile", [&] {
        if (lUploadURL.empty() || !FileExists(lFileName)) return;
        FProgressAborted = false;
        const String target = lUploadURL + u"upload?sid=" + APSSessionID;
        const String path = FullPath(lFileName);
        const int64_t size = FileSizeOf(lFileName);
        if (size == 0) {
            lError = true;
            RaiseError(Translated(u"File is empty."), path);
            return;
        }
        TActiveSettingsDao* dao = GetActiveSettingsDao();
        // The limit itself is still allowed: with a maximum of 2000000, a file of 2000000 bytes
        // goes out and one of 2000001 is refused. Without an active setting no limit is applied.
        if (dao->HasActiveSetting() && dao->GetMessageMaxSize() < size) {
            lError = true;
            RaiseError(Format(Translated(u"Sending file size is limited to %s MB."),
                              {LimitInMegabytes(dao->GetMessageMaxSize())}),
                       path);
            return;
        }
        String error;
        TBytes bytes;
        // Reads the whole file into memory and reports trouble through the error text, which is
        // then shown together with the path.
        ReadFileChecked(lFileName, error, bytes);
        if (!error.empty()) {
            lError = true;
            RaiseError(u"Error", u"[" + path + u"] " + error);
            return;
        }
        FCurrentUploadingFile = lFileName;
        THTTPResponse response;
        GlobalHTTP().Post(target, cUploadTimeout, response, MakeMethod(this, &TAPSSession::OnUploadProgress),
                          u"application/octet-stream", bytes);
        if (response.GetStatusCode() == 200) {
            const TBytes& body = response.GetContent();
            // The body of a successful answer is the address of the uploaded file, as plain UTF-8
            // text.
            lFileURL = UTF8Decode(std::string(body.begin(), body.end()));
        }
        FCurrentUploadingFile.clear();
    });
}

// Called on a request thread. Synchronize waits for the main thread, which is why the lambda may
// capture locals by reference and cancel can be read right after it.
void TAPSSession::OnDownloadProgress(TObject* Sender, int32_t lPercentDone, bool& Interrupt) {
    auto* request = dynamic_cast<THTTPRequest*>(Sender);
    if (!request) return;
    const String url = request->GetUrl();
    const std::shared_ptr<TAPSSession*> self = FSelf;
    bool cancel = false;
    TThread::Synchronize(request, [&] {
        // Looked up on the main thread, because the session may have gone while this call was
        // waiting its turn.
        TAPSSession* session = *self;
        if (!session || !session->FHooks.DownloadProgress) return;
        session->FHooks.DownloadProgress(url, lPercentDone, cancel);
        // Taking the entry out is what marks the download as cancelled: DownloadFinished finds no
        // entry for the address and drops the response.
        if (cancel) session->FCurrentDownloadFiles.erase(url);
    });
    if (cancel) Interrupt = true;
}

void TAPSSession::OnDownloadResponse(TObject* Sender) {
    auto* request = dynamic_cast<THTTPRequest*>(Sender);
    if (!request) return;
    // The response is copied because the queued call may run after the request has finished with
    // its own. The outer shared pointer makes the lambda copyable, while the inner unique pointer
    // can still be moved on to DownloadFinished.
    auto copy = std::make_shared<std::unique_ptr<THTTPResponse>>(std::make_unique<THTTPResponse>());
    request->GetResponse().AssignTo(**copy);
    // The list of running downloads is keyed by the requested address, so a response without one
    // takes it from the request.
    if ((*copy)->GetUrl().empty()) (*copy)->SetUrl(request->GetUrl());
    const std::shared_ptr<TAPSSession*> self = FSelf;
    TThread::Queue(nullptr, [self, copy] {
        if (*self) (*self)->DownloadFinished(std::move(*copy));
    });
}

// Ends a download on the main thread. Status 200 writes the file, 404 has its own message, and any
// other status is reported as a communication failure.
void TAPSSession::DownloadFinished(std::unique_ptr<THTTPResponse> lResponse) {
    Guarded(this, u"DownloadFinished", [&] {
        const String url = lResponse->GetUrl();
        const auto it = FCurrentDownloadFiles.find(url);
        const int32_t status = lResponse->GetStatusCode();
        if (it == FCurrentDownloadFiles.end()) return; // cancelled
        if (status == 200) {
            const String& file = it->second;
            try {
                // Removed first, so that a read-only file left by an earlier download is replaced too.
                if (FileExists(file)) DeleteFile(file);
                TFileStream out(file, fmCreate);
                const TBytes& body = lResponse->GetContent();
                // An empty body skips the write but still leaves an empty file, as the stream has
                // already created it.
                if (!body.empty()) out.WriteBuffer(body.data(), int64_t(body.size()));
            } catch (const Exception& e) {
                // The user chose the place: say why the file is not there.
                RaiseError(u"Error", u"[" + file + u"] " + e.Message());
            }
        } else if (status == 404) {
            RaiseError(Translated(u"File not found"),
                       Translated(u"This file has been removed from the server and is no longer available for "
                                  u"download."));
        } else {
            RaiseError(Translated(u"File download"),
                       Translated(u"Unable to communicate with server.") + u" " + Translated(u"Please try again."));
        }
    });
    // Also after a failure above: a finished download is never left running, nor its progress shown.
    if (auto it = FCurrentDownloadFiles.find(lResponse->GetUrl()); it != FCurrentDownloadFiles.end()) {
        // Copied before the erase, which destroys the key it is read from.
        const String url = it->first;
        FCurrentDownloadFiles.erase(it);
        bool cancel = false;
        // The entry is already gone when the final 100 percent is shown, and a cancel given here
        // has no effect.
        if (FHooks.DownloadProgress) FHooks.DownloadProgress(url, 100, cancel);
    }
}

// Returns true once the request has been handed over, not when the file is there. The outcome
// arrives later through DownloadFinished.
bool TAPSSession::DownloadFile(const String& lURL, const String& lFileName) {
    return Guarded(this, u"DownloadFile", false, [&] {
        if (lURL.empty()) return false;
        // Entered before the request starts, since a response whose address is not listed counts
        // as cancelled. A second call for the same address replaces the target file.
        FCurrentDownloadFiles[lURL] = lFileName;
        if (FHooks.ShowDownloadProgress) FHooks.ShowDownloadProgress(lURL, lFileName);
        const std::shared_ptr<TAPSSession*> self = FSelf;
        // Both callbacks hold the cell and not this, so one that arrives after the session's end
        // does nothing.
        const THTTPResponseEvent onResponse = [self](TObject* Sender) {
            if (*self) (*self)->OnDownloadResponse(Sender);
        };
        const THTTPProgressEvent onProgress = [self](TObject* Sender, int32_t lPercent, bool& lInterrupt) {
            if (*self) (*self)->OnDownloadProgress(Sender, lPercent, lInterrupt);
        };
        GlobalHTTP().Get(lURL, cDownloadTimeout, onResponse, onProgress);
        return true;
    });
}

// Fetches the address with a full GET and waits for it, then looks at the status alone. A server
// that cannot be reached thus gives false just like a missing file.
bool TAPSSession::DownloadFileExists(const String& lURL) {
    return Guarded(this, u"DownloadFileExists", false, [&] {
        if (lURL.empty()) return false;
        THTTPResponse response;
        GlobalHTTP().Get(lURL, cDownloadExistsTimeout, response);
        return response.GetStatusCode() == 200;
    });
}

// ---------------------------------------------------------------- the global session

void CreateAPSSession(const TAPSSessionErrorEvent& lOnAPSSessionError,
                      const TAPSSessionDisconnectEvent& lOnAPSSessionDisconnect,
                      const TNotifyEvent& lOnUpdateAPSInformation, const TNotifyEvent& lOnShowAsConnected,
                      const THTTPUnauthorizedEvent& lOnHTTPUnauthorized,
                      const TAPSDispatchCommandsEvent& lOnAPSSessonDispatchCommands) {
    GuardedRoutine(u"CreateAPSSession", [&] {
        // The old session goes first, so its late callbacks find an emptied cell before the new
        // session exists.
        SetAPSSession(nullptr);
        auto session = std::make_unique<TAPSSession>();
        session->FOnAPSSessionError = lOnAPSSessionError;
        session->FOnAPSSessionDisconnect = lOnAPSSessionDisconnect;
        session->FOnUpdateAPSInformation = lOnUpdateAPSInformation;
        session->FOnShowAsConnected = lOnShowAsConnected;
        session->FOnHTTPUnauthorized = lOnHTTPUnauthorized;
        session->FOnAPSSessonDispatchCommands = lOnAPSSessonDispatchCommands;
        // Taken before the move, which leaves session empty; the global owner keeps the object
        // alive for the call below.
        TAPSSession* created = session.get();
        SetAPSSession(std::move(session));
        // Runs after the session is in place. Without a settings file the HTTP client keeps its
        // proxy, and lOnHTTPUnauthorized is stored in the session but not installed on the client.
        if (GetLQSettingsFiles().Settings) created->AssignConnectionSettings(lOnHTTPUnauthorized);
    });
}
