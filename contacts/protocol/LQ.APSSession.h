// The contact-list program's one command session with the presence server: sign-in, sign-out, the own
// presence, attachments, and the events through which the session reaches the controller.
#pragma once

#include <map>

#include "common/vxConferenceTypes.h"
#include "contacts/protocol/LQ.Commands.h"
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

enum TQueryType : uint8_t { qtAccount, qtGroup };

class TLQConferenceData;
class TConferenceList;
class TMessageTemplateList;
class TMessageTemplate;
class TvxDateTime;

using TConferenceErrorEvent =
    TDelegate<void(TObject* Sender, const String& Header, const String& Content, const String& Info)>;
using TRefreshConferenceTreeListEvent = TDelegate<void(TObject* Sender, bool lClear)>;
using TSetConferenceTemplateNameEvent = TDelegate<bool(TObject* Sender, String& TemplateName)>;

struct TRegion {
    String Name;
    int32_t RegionID = 0;
};

// A sales office of the service, with the resources (help feed, terms, privacy, tutorials) it names.
struct TSalesOfficeInfo {
    String Name, HomePage, EmailSignature, AllowedCountries;
    bool HandlePasswordChangeRequest = false, HandlePasswordChangeConfirmation = false;
    TGUID HelpRssResourceId, ToSResourceId, PPResourceId, TutorialInvitationsResourceID, TutorialSettingsResourceId,
        TutorialSharingResourceId, TutorialPrivilegesResourceId;
};

// One resource's text in a locale.
struct TResourceTranslation {
    String Locale, Version;
    TDateTime Modified;
    String Title, Content;
};

class TConferenceUserData;
// The regions the server offers, read after the account details arrived.
std::vector<TRegion>& GetLQRegions();

// A chat line's font, sent with the line when given.
struct TChatFontSettings {
    double Size = 0;
    int32_t Color = 0; // RGB
    bool Bold = false, Italic = false, Underline = false, Strikeout = false;
};

// A stored (pop-up) message as it is sent: recipients with their kinds, the attachments' URLs, the
// recipients' offline accounts (the contact model collects them), the text and the rich-text body.
struct TPopupMessageRequest {
    TOidList Recipients;
    std::vector<String> AttachmentURLs;
    std::vector<TGUID> OfflineOids;
    String Text;
    TBytes RTEContent;
    String Subject;
};

// "m", "f", else "n"; and back (exactly "m" or "f", else gNone).
String GenderToTobrelGender(TGender lGender);
TGender TobrelGenderToGender(const String& lLetter);

// What polling asks of the controller and the client logic; each member may be empty (then: not connected,
// not disconnecting, no own record, nothing applied, chat lines and pop-ups not read).
struct TAPSPollHooks {
    std::function<bool()> Connected;
    std::function<bool()> Disconnecting;
    std::function<TGUID()> SelfOid; // the contact model's own id
    std::function<void(const TvxXmlElement* lNode)> SetPresence;
    std::function<void(const std::vector<const TvxXmlElement*>& lNodes)> ApplyPresenceXMLNodes;
    // The answer's MinVersion, CurrentVersion and poll interval in milliseconds.
    std::function<void(int32_t lMinVersion, int32_t lCurrentVersion, int32_t lPollInterval)> UpdateVersions;
    // The records of chat lines and pop-up messages, which the client logic defines.
    std::function<std::unique_ptr<TAPSCommandRecord>()> NewChatInfo;
    std::function<std::unique_ptr<TAPSCommandRecord>()> NewPopupInfo;
    // The controller's clock for the wait for the own presence; empty: the system's tick count.
    std::function<uint32_t()> TickCount;
};

// One batch of a poll answer. The handler may take records out of the batch (the pop-up store keeps its
// pop-ups); what stays in it is freed after the event.
using TAPSDispatchCommandsEvent = TDelegate<void(TObject* Sender, TCommandType lType, TAPSCommandBatch& lBatch)>;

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

    // Sends the poll (a GET of "u/getcommands?sid=…", "&settings" when asked) to the HTTP client's request
    // threads; the answer waits in its queue. Nothing is sent without a server address. Answers 0.
    int32_t GetCommands(bool lSettings);
    // Reads one poll answer and raises the events it calls for. Answers 0, also for an unreadable one.
    int32_t DeserializeCommands(const TBytes& lContent);
    void SetPollHooks(const TAPSPollHooks& v) { FPollHooks = v; }

    // Account, directory, contacts, chats and messages. Every command answers the transport's codes, -1
    // without a request address.
    int32_t GetAccount(const String& lAccountID, TAccountData& lAccount, const String& lIfModifiedSince = {});
    int32_t SetAccount(const TAccountData& lAccount);
    int32_t SetAccountPersonalMessage(const String& lText);
    int32_t SetAccountPicture(const TBytes& lPicture);
    int32_t SetAccountStatus(const String& lStatus);
    int32_t SetAccountCN(const String& lCN);
    // The result dictionary is replaced only on success; it owns its records.
    int32_t Query(const String& lText, TQueryType lQueryType, int32_t lMaxResults,
                  TGuidMap<std::unique_ptr<TAccountData>>& lResult);
    int32_t Subscribe(const String& lContactID, const String& lPassword, bool lInvisible, const String& lCN,
                      const String& lIntro);
    int32_t ConfirmSubscription(const String& lRequesterID, bool lAccept, const String& lCN, bool lAddBack);
    int32_t Unsubscribe(const String& lContactID);
    int32_t AddChat(TGUID& lChatID);
    int32_t SetOidsToChat(const TGUID& lChatID, const TOidList& lMembers, TSetChatActionType lAction);
    int32_t SetChatMessage(const String& lChatID, const TChatFontSettings* lFont, const std::vector<TGUID>* lNudgeList,
                           bool& lSizeExceeded, int32_t lMaxSize, const String& lText, TChatMessageType lType);
    int32_t SetMessage(const std::vector<TGUID>& lMembers, TMessageType lType, const String& lText);
    int32_t SetPopupMessage(const TPopupMessageRequest& lMessage, int32_t lMaxSize, bool& lSizeExceeded);
    int32_t GetWebAccessToken(bool lSingleSignOn, String& lToken);
    int32_t AddAccountGroup(const String& lDN, const String& lCN, TGUID& lGroupID, bool lInvisible,
                            const String& lPassword);
    int32_t SetGroupName(const TGUID& lGroupID, const String& lName);
    int32_t SetGroupPassword(const TGUID& lGroupID, const String& lPassword);
    int32_t DeleteGroup(const TGUID& lGroupID);
    int32_t SetGroupOwner(const TGUID& lGroupID, const TGUID& lAccountID);
    int32_t SetGroupSubscriber(const TGUID& lGroupID, const TGUID& lAccountID, bool lInvisible);
    int32_t ExpelGroupSubscriber(const TGUID& lGroupID, const TGUID& lAccountID);
    int32_t BlockUser(const String& lAccountID);
    // Account administration. AddAccount goes out before signing in (the all-zero sender) and gives its
    // result also as decimal text; ResetAccountPassword goes without a sender.
    int32_t AddAccount(const TAccountData& lAccount, String& lResult);
    int32_t DeleteAccount(const String& lPassword);
    int32_t SetAccountPassword(const String& lNewPassword);
    int32_t ResetAccountPassword(const String& lDN);
    // The accounts that match the pattern's non-empty fields; the result is replaced only on success.
    int32_t AdvancedQuery(const TAccountData& lPattern, TGuidMap<std::unique_ptr<TAccountData>>& lResult,
                          int32_t lMaxResults);
    int32_t SendLead(const String& lFirstName, const String& lLastName, const String& lCompany, const String& lEMail,
                     const String& lPhone, const String& lCountry, const String& lDescription,
                     const String& lLeadSource, const String& lLeadSourceDetail);

    // Meetings, invitations and templates. On a result other than 0 records and lists stay as they were.
    int32_t GetConference(const String& lDN, TLQConferenceData& lConference, bool lWithTemplate);
    // The server's code: 2 while another meeting holds the DN.
    int32_t SetConference(TLQConferenceData& lConference);
    int32_t DeleteConference(const String& lDN);
    // With a list: read at once into it; without: sent to the request threads, the answer queued.
    int32_t GetConferenceList(TConferenceList* lList);
    // A queued getconferencelist answer; the result is cleared first.
    int32_t DeserializeConferenceList(const TBytes& lContent, std::vector<std::unique_ptr<TLQConferenceData>>& lResult);
    int32_t QueryVirtualConference(const String& lDN, String& lAddress, bool& lSSL, bool& lOldServer,
                                   String& lAlternateAddress);
    // lContentType 0 or 1 is sent, any other value is left out.
    int32_t SendInvites(const TGUID& lConferenceID, const TGUID& lTemplateID, bool lSendICal, bool lEmailToSelf,
                        const String& lEmails, int32_t lContentType, const String& lReplyTo, const String& lSubject,
                        const String& lMessage);
    int32_t GetMessageTemplates(TMessageTemplateList& lList);
    int32_t GetMergedMessageTemplate(const TGUID& lConferenceID, const TGUID& lTemplateID, TMessageTemplate& lTemplate,
                                     TConferenceMessageType lType);
    int32_t GetRegions(std::vector<TRegion>& lRegions);
    // A meeting's registered users, keyed by user id; the dictionary is replaced only on success.
    int32_t GetConferenceUsers(const TGUID& lConferenceID, TGuidMap<std::unique_ptr<TConferenceUserData>>& lUsers,
                               const String& lTimeZone);
    int32_t SetConferenceUser(const TConferenceUserData& lUser);
    int32_t DeleteConferenceUser(const TGUID& lConferenceID, const TGUID& lUserID);
    // The addresses go trimmed and joined by ",".
    int32_t SendEmails(const String& lTemplateID, const std::vector<String>& lEmails, bool lSendICal,
                       bool lEmailToSelf);
    int32_t GetMessageTemplate(const TGUID& lTemplateID, TMessageTemplate& lTemplate);
    // True when the command succeeded and named at least one mode; the dictionary is replaced only then.
    bool GetConferenceModes(std::map<int32_t, String>* lModes);
    // The mode's preset values become the meeting's values; false when the command failed.
    bool GetConferenceMode(int32_t lModeID, TLQConferenceData& lConference);
    // Both leave the session without a sender afterwards.
    int32_t GetSalesOfficeInfo(const TGUID& lAccountID, int32_t lOfficeID, TSalesOfficeInfo& lInfo);
    int32_t GetResourceTranslation(const TGUID& lAccountID, const TGUID& lResourceID,
                                   TResourceTranslation& lTranslation, const String& lLocale);
    // A problem report: the crash report's text (compressed) and the system information; the GUIDs are left
    // out when null.
    int32_t SetProblem(const TGUID& lFingerPrint, const TGUID& lUserID, const TBytes& lExceptionLog,
                       const TBytes& lSysInfo, const String& lDetails, int32_t lStep, const String& lFailed,
                       const String& lIP, const String& lCN);
    // Given to the meeting definitions that lists create.
    TSetConferenceTemplateNameEvent FConferenceTemplateNameHandler;
    TConferenceErrorEvent FConferenceErrorHandler;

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
    TAPSDispatchCommandsEvent FOnAPSSessonDispatchCommands;

  private:
    // A new command from the session (sender the session id, receiver lReceiver) and its sending.
    void StartCommand(const String& lWord, const String& lReceiver = {});
    int32_t SendCommand(int32_t lMaxSize = 0);
    // The connect request itself, from the kept credentials; the answer's values go to lAnswer.
    int32_t SendConnect(const String& lUserID, const String& lPassword, int32_t lCurrVer, TPresenceState lState,
                        TAPSConnectAnswer& lAnswer);
    void RaiseError(const String& lHeader, const String& lContent);
    bool Present(const TvxXmlElement* lParent, const String& lName);
    void ReadDate(const TvxXmlElement* lParent, const String& lName, TvxDateTime* lTarget);
    void ReadConferenceEntry(const TvxXmlElement* lEntry, const TvxXmlElement* lRoot, TLQConferenceData& lConference,
                             bool lWithPassword);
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
    TAPSPollHooks FPollHooks;
    // Shared with the request threads' handlers, which only post to the main thread while it is alive.
    std::shared_ptr<TAPSSession*> FSelf;
};

// Frees the global session and makes a new one with these handlers; the settings store, when loaded, gives
// it the connection settings.
void CreateAPSSession(const TAPSSessionErrorEvent& lOnAPSSessionError,
                      const TAPSSessionDisconnectEvent& lOnAPSSessionDisconnect,
                      const TNotifyEvent& lOnUpdateAPSInformation, const TNotifyEvent& lOnShowAsConnected,
                      const THTTPUnauthorizedEvent& lOnHTTPUnauthorized,
                      const TAPSDispatchCommandsEvent& lOnAPSSessonDispatchCommands = {});
