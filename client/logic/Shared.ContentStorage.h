// The client of the storage server's REST interface: stored files and meeting documents, folders, their
// metadata and public links (publications). One call per method; each answers the HTTP status, or -1 when
// no status was obtained.
#pragma once

#include <cstdint>

#include "net/vxHTTP.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

class TvxXmlElement;
class TvxXmlWriter;

// One stored file or meeting document.
class TStorageEntry : public TObject {
  public:
    // Empties the strings, the data, the size and the complete flag; the dates and the shared count stay.
    void Clear();
    void FromXml(const TvxXmlElement* lElement);
    // "metadata" with the file name, content type and folder id.
    TBytes ToXml_Metadata() const;

    TBytes FData;
    String FId;
    String FContentId;
    String FFolderId;
    String FFilename;
    String FContentType;
    int32_t FSize = 0;
    TDateTime FModified;
    TDateTime FCreated;
    bool FComplete = false;
    String FAccountId, FAccountCN;
    String FGroupId, FGroupName;
    String FConferenceId, FConferenceDN, FConferenceCN;
    int32_t FSharedCount = 0;
    String FETag; // of the last response
};

class TStorageFolder : public TObject {
  public:
    void Clear(); // the three strings
    void FromXml(const TvxXmlElement* lElement);
    TBytes ToXml() const;

    String FId;
    String FName;
    String FParentId;
    TDateTime FCreated;
    bool FHasSubfolders = false;
};

// A public link to a stored content; FPassword is the link's own password chosen by the user.
class TPublication : public TObject {
  public:
    void Clear(); // the four strings, not FSendEmail
    void FromXml(const TvxXmlElement* lElement);
    TBytes ToXml() const;
    void Assign(const TPublication& lSource);

    String FId;
    String FContentId;
    String FAlias;
    String FPassword;
    bool FSendEmail = false;
};

// Account credentials of the account form and the storage host ("host[:port]") they were given for; empty:
// the host of the client that sends them.
struct TStorageCredentials {
    String Host;
    String UserName;
    String Password;
};

// The process's account credentials, set by the storage handler's authorisation for the later storage calls;
// they are sent only to the storage host they were given for. lHostName may carry a scheme.
void SetStorageAccountCredentials(const String& lHostName, const String& lUserName, const String& lPassword);
String GetStorageAccountUserName();

// While it lives, the storage clients made on this thread take these credentials instead of the process's:
// a listing's requests carry the credentials it was started with, whatever another thread stores meanwhile.
// Scopes nest; the innermost holds.
class TStorageCredentialsScope {
  public:
    explicit TStorageCredentialsScope(const TStorageCredentials& lCredentials);
    ~TStorageCredentialsScope();
    TStorageCredentialsScope(const TStorageCredentialsScope&) = delete;
    TStorageCredentialsScope& operator=(const TStorageCredentialsScope&) = delete;

  private:
    TStorageCredentials FCredentials;
    const TStorageCredentials* FOuter;
};

// A conference id in paths: the GUID's 32 lower-case hexadecimal digits.
String StorageGuidDigits(const TGUID& lGuid);
// The id in a "Location:" value split at "/": the piece at lIndex when there are more than lIndex pieces,
// else empty.
String StorageLocationPiece(const String& lLocation, int32_t lIndex);
// A name from the server as a plain file name: no folder part, no "." or "..", no control characters.
String StoragePlainFileName(const String& lName);
// The file name of a "Content-Disposition" value: the plain "filename=" parameter verbatim, else the
// extended "filename*=" one percent-decoded as UTF-8; empty when it has neither. Either is made a plain
// file name, so that a download never lands outside its folder.
String StorageDispositionFilename(const String& lDisposition);

class TContentStorage : public TObject {
  public:
    // lZrtAddress: "host[:port]" or "scheme://host[:port]"; the scheme is https unless given. The client
    // keeps the account credentials of its thread's scope, else the process's, as they are now.
    explicit TContentStorage(const String& lZrtAddress);

    // The header text of a call: empty for the account form (the null GUID), the conference form's Host and
    // Authorization lines otherwise.
    void InitHeader(const TGUID& lConferenceId, String& lHeader);
    // The account credentials that every request of this client without an Authorization line of its own
    // carries (Basic, from the first attempt), when they were given for its host. Each client sends its own:
    // what another thread stores meanwhile changes no request of this one.
    const TStorageCredentials& GetAccountCredentials() const { return FCredentials; }
    void SetAccountCredentials(const TStorageCredentials& lCredentials);

    int32_t CreateStorageEntry(const TGUID& lConferenceId, TStorageEntry& lStorageEntry, bool lMultiStep);
    int32_t ModifyStorageEntry(const TGUID& lConferenceId, TStorageEntry& lStorageEntry, bool lLastModify);
    // Without a response event: synchronous, filling the entry on 200. With one: asynchronous, answering -1 at
    // once; the events run on a request thread.
    int32_t GetStorageEntry(const TGUID& lConferenceId, TStorageEntry& lStorageEntry,
                            const THTTPResponseEvent& lResponseEvent, const THTTPChunkEvent& lChunkEvent,
                            const TBytes& lUserData);
    int32_t DeleteStorageEntry(const TGUID& lConferenceId, const String& lId);
    int32_t CopyStorageEntry(const TGUID& lConferenceId, TStorageEntry& lStorageEntry, const String& lCopyFromId);
    int32_t CreateFolder(const TGUID& lConferenceId, TStorageFolder& lStorageFolder);
    int32_t DeleteFolder(const TGUID& lConferenceId, const String& lId);
    int32_t GetFolder(const TGUID& lConferenceId, const String& lId, TBytes& lXml);
    int32_t UpdateFolder(const TGUID& lConferenceId, const String& lId, const String& lParentId, const String& lName);
    int32_t GetPersonalFiles(const TGUID& lConferenceId, const String& lId, TBytes& lXml);
    int32_t GetMetadata(const TGUID& lConferenceId, const String& lId, TBytes& lXml);
    int32_t UpdateMetadata(const TGUID& lConferenceId, const String& lId, const TStorageEntry& lStorageEntry);
    int32_t GetListContentPublication(const TGUID& lConferenceid, const String& lId, TBytes& lXml);
    int32_t GetStorageUsage(const TGUID& lConferenceId, TBytes& lXml);
    int32_t GetGroups(const TGUID& lConferenceId, TBytes& lXml);
    int32_t CreatePublication(const TGUID& lConferenceId, TPublication& lPublication);
    int32_t GetPublication(const TGUID& lConferenceId, const String& lId, TBytes& lXml);
    int32_t UpdatePublication(const TGUID& lConferenceId, const TPublication& lPublication);
    int32_t DeletePublication(const TGUID& lConferenceId, const String& lId);
    int32_t GetCSConferences(const TGUID& lConferenceId, TBytes& lXml);
    int32_t SetConferenceStorageMetadata(const TGUID& lConferenceId, const TBytes& lXml);
    int32_t GetConferenceStorageMetadata(const TGUID& lConferenceId, TBytes& lXml);
    int32_t SetConferenceStorageMetaItem(const TGUID& lConferenceId, const TStorageEntry& lStorageEntry,
                                         const TBytes& lXml);
    int32_t SetIndividualConferenceStorageMetaItem(const TGUID& lConferenceId, const String& lContentId,
                                                   const TBytes& lXml);
    int32_t DeleteConferenceStorageMetaItem(const TGUID& lConferenceId, const String& lId);
    int32_t DeleteIndivicualConferenceStorageMetaItem(const TGUID& lConferenceId, const String& lContentId);
    int32_t RemoveAllConferenceStorageMetaItem(const TGUID& lConferenceId, const String& lContentId);
    int32_t GetConferenceStorageEntries(TBytes& lXml);
    int32_t GetGroupSharedStorageEntries(TBytes& lXml);
    int32_t GetAccountSharedStorageEntries(TBytes& lXml);

    int32_t GetTimeout() const { return FTimeout; }
    void SetTimeout(int32_t v) { FTimeout = v; }
    const String& GetZrtHostName() const { return FZrtHostName; }
    const String& GetZrtScheme() const { return FZrtScheme; }

  private:
    String Url(const String& lPath) const;
    // One synchronous exchange; lName names the call in the log when it fails before a status.
    int32_t Send(const char16_t* lName, THTTPMethod lMethod, const String& lPath, const String& lHeaders,
                 const String& lContentType, const TBytes& lBody, bool lFollowRedirects, THTTPResponse& lResponse,
                 int32_t lTimeout = -1);
    // A GET whose body is the answer on 200 (lXml cleared first).
    int32_t GetXml(const char16_t* lName, const String& lPath, const String& lHeaders, bool lFollowRedirects,
                   TBytes& lXml);
    String DispositionLine(const String& lFilename) const;
    // lHeaders with the account's Authorization line added when it carries none and the credentials apply.
    String WithAccountAuthorization(const String& lHeaders) const;

    int32_t FTimeout = 30;
    TStorageCredentials FCredentials;
    String FZrtHostName;
    String FZrtScheme;
};
