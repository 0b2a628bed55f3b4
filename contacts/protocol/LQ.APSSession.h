// The contact-list program's one command session with the presence server: sign-in, sign-out, the own
// presence, attachments, and the events through which the session reaches the controller.
#pragma once

#include <map>

#include "contacts/protocol/LQ.XMLSession.h"

using TAPSSessionErrorEvent =
    TDelegate<void(TObject* Sender, const String& Header, const String& Content, const String& Info)>;
using TAPSSessionDisconnectEvent = TDelegate<void(TObject* Sender, bool Retry, int32_t SleepDuration)>;

// The word a state travels as; empty for csDefault, which sends no state.
String StatusTypeToInternalStatusStr(TPresenceState lState);

// What the connect answer tells the program.
struct TAPSConnectAnswer {
    int32_t RetryInterval = 0;
    TGUID Oid;
    int32_t MaxMessageSize = 0;
    int32_t PollingInterval = 0;
    String SettingDefinitions;
    String ClientSettings;
    int32_t ScreenNameSource = 0;
    String ContactUsURL;
    int32_t UpdateMode = 0;
    String HostName;
    String CurrentVersion;
    String MinVersion;
    String SessionID;
};

// What the session asks of the rest of the program; each member may be empty.
struct TAPSSessionHooks {
    // The own display name and personal message held in the contact model; false: no own record yet.
    std::function<bool(String& lCN, String& lPersonalMessage)> OwnPresence;
    // The main window's cursor during an upload: -11 the hourglass, 0 the default.
    std::function<void(int32_t lCursor)> SetMainFormCursor;
    // The notification logic's progress window of a download, and its progress (cancel to drop it).
    std::function<void(const String& lURL, const String& lFileName)> ShowDownloadProgress;
    std::function<void(const String& lURL, int32_t lPercent, bool& lCancel)> DownloadProgress;
};

class TAPSSession : public TvxXmlSession {
  public:
    static constexpr const char16_t* cNullSender = u"00000000-0000-0000-0000-000000000000";
    static constexpr int32_t cUploadTimeout = 15;
    static constexpr int32_t cDownloadTimeout = 60;
    static constexpr int32_t cDownloadExistsTimeout = 30;
    static constexpr int32_t cDefaultSleepDuration = 5;
    static constexpr int32_t cWaitCursor = -11;

    TAPSSession();
    ~TAPSSession() override;

    const String& GetURL() const { return FURL; }
    void SetURL(const String& v) { FURL = v; }
    void SetHooks(const TAPSSessionHooks& v) { FHooks = v; }

    // Copies the active common connection settings into the HTTP client and gives it the handler of a
    // proxy's 407.
    void AssignConnectionSettings(const THTTPUnauthorizedEvent& lOnHTTPUnauthorized);

    int32_t Connect(const String& lUserID, const String& lPassword, int32_t lCurrVer, TPresenceState lState,
                    TAPSConnectAnswer& lAnswer);
    int32_t ReConnect();
    int32_t Disconnect();
    int32_t SetPresence(const String& lCN, const String& lPersonalMessage, const TBytes* lPicture,
                        TPresenceState lState);

    int32_t SetFile(String& lUploadURL);
    void UploadFile(const String& lUploadURL, const String& lFileName, String& lFileURL, bool& lError);
    bool DownloadFile(const String& lURL, const String& lFileName);
    bool DownloadFileExists(const String& lURL);
    // Running downloads, URL -> local file (main thread).
    const std::map<String, String>& GetCurrentDownloadFiles() const { return FCurrentDownloadFiles; }
    const String& GetCurrentUploadingFile() const { return FCurrentUploadingFile; }

    const String& GetUserID() const { return FUserID; }
    TGUID GetSelfOid() const { return FSelfOid; }
    TPresenceState GetStatus() const { return FStatus; }
    uint32_t GetWaitingForPresence() const { return FWaitingForPresence; }
    void SetWaitingForPresence(uint32_t v) { FWaitingForPresence = v; }
    const THTTPResponse& GetLastResponse() const { return *FLastResponse; }

    TAPSSessionErrorEvent FOnAPSSessionError;
    TAPSSessionDisconnectEvent FOnAPSSessionDisconnect;
    TNotifyEvent FOnUpdateAPSInformation;
    TNotifyEvent FOnShowAsConnected;
    THTTPUnauthorizedEvent FOnHTTPUnauthorized;

  private:
    // The connect request itself, from the kept credentials; the answer's values go to lAnswer.
    int32_t SendConnect(const String& lUserID, const String& lPassword, int32_t lCurrVer, TPresenceState lState,
                        TAPSConnectAnswer& lAnswer);
    void RaiseError(const String& lHeader, const String& lContent);
    void OnUploadProgress(TObject* Sender, int32_t lPercentDone, bool& Interrupt);
    // Request threads: hand the download's progress and end to the main thread.
    void OnDownloadProgress(TObject* Sender, int32_t lPercentDone, bool& Interrupt);
    void OnDownloadResponse(TObject* Sender);
    void DownloadFinished(std::unique_ptr<THTTPResponse> lResponse);

    // Main thread only, except where a field says otherwise.
    String FURL;
    std::map<String, String> FCurrentDownloadFiles;
    String FCurrentUploadingFile;
    bool FProgressAborted = false;
    String FUserID;
    String FPassword;
    int32_t FCurrVer = 0;
    TGUID FSelfOid;
    TPresenceState FStatus = csDefault;
    uint32_t FWaitingForPresence = 0;
    std::unique_ptr<THTTPResponse> FLastResponse;
    TAPSSessionHooks FHooks;
    // Shared with the request threads' handlers, which only post to the main thread while it is alive.
    std::shared_ptr<TAPSSession*> FSelf;
};

// Frees the global session and makes a new one with these handlers; the settings store, when loaded, gives
// it the connection settings.
void CreateAPSSession(const TAPSSessionErrorEvent& lOnAPSSessionError,
                      const TAPSSessionDisconnectEvent& lOnAPSSessionDisconnect,
                      const TNotifyEvent& lOnUpdateAPSInformation, const TNotifyEvent& lOnShowAsConnected,
                      const THTTPUnauthorizedEvent& lOnHTTPUnauthorized);
