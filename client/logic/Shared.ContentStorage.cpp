/*
 * Talks to a content storage server over HTTP: it creates, patches, copies, fetches and deletes
 * stored files and handles their folders, publications and conference metadata. A client copies
 * its credentials when it is made, from the thread's innermost scope or else from the shared
 * account. Its methods build a path and header lines and hand them to Send, directly or through
 * GetXml; only the event form of GetStorageEntry calls the HTTP object itself. Results are HTTP
 * status codes, with -1 for no answer. Listings come back as raw XML for the caller, and the
 * record types turn elements into fields and fields into request bodies.
 */
#include "client/logic/Shared.ContentStorage.h"

#include <algorithm>

#include "common/vxCommonStrUtils.h"
#include "common/vxLog.h"
#include "common/vxXmlClasses.h"
#include "net/vxSocketCommon.h"
#include "net/vxSocketUri.h"
#include "platform/http/HttpDate.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Header blocks are built by appending whole lines, so each line added must end with this, or the
// next one would run into it.
constexpr char16_t cCRLF[] = u"\r\n";
// A meeting document is sent in many parts, each answered only when the server has stored it.
constexpr int32_t cModifyTimeout = 99999;

// Written by the handler's authorisation (the main thread and listing threads), copied by every storage
// client when it is made, on any thread.
TCriticalSection gCredentialsLock;
// Read and replaced only under the lock, as a whole, so a client never pairs the user name of one
// account with the password of another.
TStorageCredentials gAccount VX_GUARDED_BY(gCredentialsLock);
// The innermost credentials scope of this thread, null outside any.
thread_local const TStorageCredentials* tScopeCredentials = nullptr;

String HostWithoutScheme(const String& lAddress) {
    const size_t sep = lAddress.find(u"://");
    return sep == String::npos ? lAddress : lAddress.substr(sep + 3);
}

// Whether a header block holds an Authorization line.
bool HasAuthorizationLine(const String& lHeaders) {
    // Compared in lower case and only at the start of a line, so "Proxy-Authorization:" or the
    // word inside another header's value does not count.
    static const String cName = u"authorization:";
    const String lower = LowerCase(lHeaders);
    for (size_t at = 0; at < lower.size();) {
        if (lower.compare(at, cName.size(), cName) == 0) return true;
        // Jumps to the character after the next line feed. A last line without one ends the
        // search.
        const size_t end = lower.find(u'\n', at);
        if (end == String::npos) break;
        at = end + 1;
    }
    return false;
}

// The signature of the conference form; this program never gets one, so it stays the null GUID.
const TGUID gSignature{};

// A missing child leaves lValue as it was, as with the three readers below. The FromXml methods
// therefore call Clear before they read.
void ReadString(const TvxXmlElement* lParent, const char16_t* lName, String& lValue) {
    if (const TvxXmlElement* e = lParent->ElementByName(lName)) lValue = e->GetContentAsString();
}
void ReadInteger(const TvxXmlElement* lParent, const char16_t* lName, int32_t& lValue) {
    if (const TvxXmlElement* e = lParent->ElementByName(lName)) lValue = e->GetContentAsInteger();
}
void ReadDateTime(const TvxXmlElement* lParent, const char16_t* lName, TDateTime& lValue) {
    if (const TvxXmlElement* e = lParent->ElementByName(lName)) lValue = e->GetContentAsDateTime();
}
void ReadBoolean(const TvxXmlElement* lParent, const char16_t* lName, bool& lValue) {
    if (const TvxXmlElement* e = lParent->ElementByName(lName)) lValue = e->GetContentAsBoolean();
}

// Builds a document with lRoot as its root element and lets lChildren fill it. lChildren may be
// null, which gives an empty root; the conference metadata deletions rely on that.
TBytes WriteXml(const String& lRoot, const std::function<void(TvxXmlWriter&)>& lChildren) {
    TvxXmlWriter w(false);
    w.SetIndent(true);
    w.SetIndentCount(2);
    w.WriteElement(lRoot, [&](TvxXmlWriter& x) {
        if (lChildren) lChildren(x);
    });
    TBytes xml = w.AsXml();
    // The writer starts an indented document with a line break.
    const auto text = std::find_if(xml.begin(), xml.end(), [](uint8_t c) { return c != '\r' && c != '\n'; });
    xml.erase(xml.begin(), text);
    return xml;
}

// An empty value still writes its element, only without content, so the server receives the field
// as empty and not as absent.
void WriteText(TvxXmlWriter& w, const String& lName, const String& lValue) {
    w.WriteElement(lName, [&](TvxXmlWriter& x) {
        if (!lValue.empty()) x.WriteContent(lValue);
    });
}

// Returns 0 to 15 for a hexadecimal digit in either case and -1 for anything else, so callers also
// use it to test whether a character is a digit.
int32_t HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// "%XX" sequences as UTF-8 bytes; everything else as it stands.
String PercentDecodeUTF8(const String& lText) {
    // Collected as bytes and decoded once at the end, because one character may span several
    // sequences: "%C3%A9" gives the bytes C3 and A9, which only together decode to "é".
    std::string bytes;
    for (size_t i = 0; i < lText.size(); ++i) {
        // Both digits must exist and be valid, otherwise the percent sign is kept as text. "50%"
        // and "%zz" come out unchanged.
        if (lText[i] == u'%' && i + 2 < lText.size() && HexValue(lText[i + 1]) >= 0 && HexValue(lText[i + 2]) >= 0) {
            bytes += char(HexValue(lText[i + 1]) * 16 + HexValue(lText[i + 2]));
            // Skips the two digits; the loop's own increment steps past the percent sign.
            i += 2;
        } else {
            bytes += UTF8Encode(String(1, lText[i]));
        }
    }
    return UTF8Decode(bytes);
}

String HeaderValue(const THTTPResponse& r, const char16_t* lName) {
    return vxHTTPHeaderValue(r.GetHeader(), lName);
}

} // namespace

// ---------------------------------------------------------------- records

void TStorageEntry::Clear() {
    FData.clear();
    FId.clear();
    FContentId.clear();
    FFolderId.clear();
    FFilename.clear();
    FContentType.clear();
    FSize = 0;
    FComplete = false;
    FAccountId.clear();
    FAccountCN.clear();
    FGroupId.clear();
    FGroupName.clear();
    FConferenceId.clear();
    FConferenceDN.clear();
    FConferenceCN.clear();
    FETag.clear();
}

// Resets the text fields, size and completion flag first, so a record that is reused does not keep
// them from an earlier element. A null element leaves the record in that cleared state.
void TStorageEntry::FromXml(const TvxXmlElement* lElement) {
    Clear();
    if (!lElement) return;
    ReadString(lElement, u"id", FId);
    ReadString(lElement, u"contentId", FContentId);
    ReadString(lElement, u"folderId", FFolderId);
    ReadString(lElement, u"filename", FFilename);
    ReadString(lElement, u"contentType", FContentType);
    ReadInteger(lElement, u"size", FSize);
    ReadDateTime(lElement, u"modified", FModified);
    ReadDateTime(lElement, u"created", FCreated);
    ReadBoolean(lElement, u"complete", FComplete);
    ReadString(lElement, u"accountId", FAccountId);
    ReadString(lElement, u"accountCn", FAccountCN);
    ReadString(lElement, u"groupId", FGroupId);
    ReadString(lElement, u"groupName", FGroupName);
    ReadString(lElement, u"conferenceId", FConferenceId);
    ReadString(lElement, u"conferenceDn", FConferenceDN);
    ReadString(lElement, u"conferenceCn", FConferenceCN);
    ReadInteger(lElement, u"sharedCount", FSharedCount);
}

// Holds only the three fields that UpdateMetadata sends. All three are written even when empty, so
// fill in the ones that should keep their value before sending.
TBytes TStorageEntry::ToXml_Metadata() const {
    return WriteXml(u"metadata", [&](TvxXmlWriter& w) {
        WriteText(w, u"filename", FFilename);
        WriteText(w, u"contentType", FContentType);
        WriteText(w, u"folderId", FFolderId);
    });
}

void TStorageFolder::Clear() {
    FId.clear();
    FName.clear();
    FParentId.clear();
}

void TStorageFolder::FromXml(const TvxXmlElement* lElement) {
    Clear();
    if (!lElement) return;
    ReadString(lElement, u"id", FId);
    ReadString(lElement, u"name", FName);
    ReadString(lElement, u"parentId", FParentId);
    ReadDateTime(lElement, u"created", FCreated);
    ReadBoolean(lElement, u"hasSubfolders", FHasSubfolders);
}

// Used both to create and to update a folder. The ID is left out of the body: on an update it
// travels in the path, and on creation the server assigns it.
TBytes TStorageFolder::ToXml() const {
    return WriteXml(u"folder", [&](TvxXmlWriter& w) {
        WriteText(w, u"name", FName);
        WriteText(w, u"parentId", FParentId);
    });
}

void TPublication::Clear() {
    FId.clear();
    FContentId.clear();
    FAlias.clear();
    FPassword.clear();
}

void TPublication::FromXml(const TvxXmlElement* lElement) {
    Clear();
    if (!lElement) return;
    ReadString(lElement, u"id", FId);
    ReadString(lElement, u"contentId", FContentId);
    ReadString(lElement, u"alias", FAlias);
    ReadString(lElement, u"password", FPassword);
    ReadBoolean(lElement, u"sendEmail", FSendEmail);
}

// The body for both creating and updating. FId is not part of it; UpdatePublication puts it in the
// path.
TBytes TPublication::ToXml() const {
    return WriteXml(u"publication", [&](TvxXmlWriter& w) {
        WriteText(w, u"contentId", FContentId);
        WriteText(w, u"alias", FAlias);
        WriteText(w, u"password", FPassword);
        WriteText(w, u"sendEmail", TvxXmlWriter::XmlEncodeBoolean(FSendEmail));
    });
}

void TPublication::Assign(const TPublication& lSource) {
    FId = lSource.FId;
    FContentId = lSource.FContentId;
    FAlias = lSource.FAlias;
    FPassword = lSource.FPassword;
    FSendEmail = lSource.FSendEmail;
}

// ---------------------------------------------------------------- helpers

void SetStorageAccountCredentials(const String& lHostName, const String& lUserName, const String& lPassword) {
    TLockGuard g(gCredentialsLock);
    gAccount = {HostWithoutScheme(lHostName), lUserName, lPassword};
}

// Returns a copy made under the lock, so the caller can use it while another thread sets new
// credentials.
String GetStorageAccountUserName() {
    TLockGuard g(gCredentialsLock);
    return gAccount.UserName;
}

// Makes these credentials the ones that clients created on this thread will copy, until the scope
// ends. FOuter is initialised from the thread's pointer before the body overwrites it, which is
// what lets scopes nest.
TStorageCredentialsScope::TStorageCredentialsScope(const TStorageCredentials& lCredentials)
    : FCredentials{HostWithoutScheme(lCredentials.Host), lCredentials.UserName, lCredentials.Password},
      FOuter(tScopeCredentials) {
    // Points into this object, so it must stay at its address and be destroyed on the thread that
    // made it.
    tScopeCredentials = &FCredentials;
}

TStorageCredentialsScope::~TStorageCredentialsScope() {
    // Brings back the enclosing scope, or null. Scopes must end in the reverse order of their
    // creation, or the pointer would be left on one that is gone.
    tScopeCredentials = FOuter;
}

// Reduces a GUID to its lower-case hexadecimal digits, without braces and hyphens, the form used
// in the conference paths and the conference authorisation line.
String StorageGuidDigits(const TGUID& lGuid) {
    String s = LowerCase(GUIDToString(lGuid));
    String out;
    for (char16_t c : s)
        if (HexValue(c) >= 0) out += c;
    return out;
}

// Splits at each slash and returns the trimmed piece at a zero-based index, or an empty string if
// there are too few. The leading slash yields an empty piece 0, so "/content/abc" has "abc" at
// index 2 and "/csutils/pub/17" has "17" at index 3. lIndex must not be negative.
String StorageLocationPiece(const String& lLocation, int32_t lIndex) {
    std::vector<String> pieces;
    size_t pos = 0;
    while (true) {
        const size_t slash = lLocation.find(u'/', pos);
        pieces.push_back(lLocation.substr(pos, slash == String::npos ? String::npos : slash - pos));
        if (slash == String::npos) break;
        pos = slash + 1;
    }
    return int32_t(pieces.size()) > lIndex ? Trim(pieces[lIndex]) : String();
}

// Reduces a name to its last path component. A quoted "C:\docs\plan.pdf" first loses its quotes,
// then everything up to the last separator, leaving plan.pdf. The result can be empty, for
// instance for "..", or for a name that ends in a slash.
String StoragePlainFileName(const String& lName) {
    String name = Trim(lName);
    if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') name = name.substr(1, name.size() - 2);
    // Both kinds of slash count on every platform, since the name may have been written on another
    // system.
    const size_t sep = name.find_last_of(u"/\\");
    if (sep != String::npos) name = name.substr(sep + 1);
    if (name == u"." || name == u"..") name.clear();
    String out;
    for (char16_t c : name)
        if (c >= 0x20 && c != 0x7F) out += c;
    return out;
}

// Takes the file name out of a Content-Disposition value. The plain parameter wins when both forms
// are present, and the result is empty when there is neither.
String StorageDispositionFilename(const String& lDisposition) {
    const auto upTo = [&](size_t from) {
        const size_t end = lDisposition.find(u';', from);
        return lDisposition.substr(from, end == String::npos ? String::npos : end - from);
    };
    // Used only to find the parameter names whatever their case; the value itself is cut from the
    // original text so that its case survives.
    const String lower = LowerCase(lDisposition);
    // The search text is 9 characters long, so p + 9 is where the value starts. "filename*=" does
    // not match here because of its asterisk.
    if (const size_t p = lower.find(u"filename="); p != String::npos) return StoragePlainFileName(upTo(p + 9));
    if (const size_t p = lower.find(u"filename*="); p != String::npos) {
        // The extended form reads charset'language'value. Only an empty language is recognised, as
        // in UTF-8''plan.pdf, where the two quotes are adjacent; the value starts 2 characters
        // after them.
        const size_t quotes = lDisposition.find(u"''", p);
        if (quotes == String::npos) return {};
        // Decoded before the path is stripped, so that a separator written as %2F is seen as one.
        return StoragePlainFileName(PercentDecodeUTF8(upTo(quotes + 2)));
    }
    return {};
}

// ---------------------------------------------------------------- the client

TContentStorage::TContentStorage(const String& lZrtAddress) {
    const size_t sep = lZrtAddress.find(u"://");
    if (sep == String::npos) {
        FZrtScheme = u"https";
        FZrtHostName = lZrtAddress;
    } else {
        FZrtScheme = lZrtAddress.substr(0, sep);
        FZrtHostName = lZrtAddress.substr(sep + 3);
    }
    // The scope belongs to this thread and needs no lock; the shared account does. Either way the
    // client holds its own copy, so it may outlive the scope it was made in.
    if (tScopeCredentials) {
        FCredentials = *tScopeCredentials;
    } else {
        TLockGuard g(gCredentialsLock);
        FCredentials = gAccount;
    }
}

// Replaces this client's own copy and leaves the shared account alone. No lock is taken, so do not
// call it while another thread is sending through the same client.
void TContentStorage::SetAccountCredentials(const TStorageCredentials& lCredentials) {
    FCredentials = {HostWithoutScheme(lCredentials.Host), lCredentials.UserName, lCredentials.Password};
}

// Adds a Basic authorisation line to lHeaders, or returns them unchanged if the user name or
// password is empty, the credentials name another host, or the block already has such a line. An
// empty Host fits any server. lHeaders must be empty or end with a line break, because the new
// line is appended directly.
String TContentStorage::WithAccountAuthorization(const String& lHeaders) const {
    const TStorageCredentials& c = FCredentials;
    // The account's credentials are for the storage host they were given for, no other.
    if (c.UserName.empty() || c.Password.empty() || (!c.Host.empty() && !SameText(c.Host, FZrtHostName)) ||
        HasAuthorizationLine(lHeaders))
        return lHeaders;
    // Basic authentication encodes the name and password joined by a colon: "user:pass" becomes
    // "dXNlcjpwYXNz". The text is turned into UTF-8 first, so other alphabets survive.
    const std::string pair = UTF8Encode(c.UserName + u":" + c.Password);
    const TBytes encoded = Base64EncodeBytes(TBytes(pair.begin(), pair.end()));
    return lHeaders + u"Authorization: Basic " + String(encoded.begin(), encoded.end()) + cCRLF;
}

// A null conference ID gives an empty block. Any other ID gives Host and Authorization lines, and
// that Authorization line is what stops WithAccountAuthorization from adding the account's
// credentials, so a request never carries both.
void TContentStorage::InitHeader(const TGUID& lConferenceId, String& lHeader) {
    lHeader.clear();
    // The account form's credentials are this client's own, added to each of its requests by Send.
    if (lConferenceId.IsEmpty()) return;
    lHeader = u"Host: " + FZrtHostName + cCRLF + u"Authorization: X-QV-VCS cid=" + StorageGuidDigits(lConferenceId) +
              u", sign=" + StorageGuidDigits(gSignature) + cCRLF;
}

// lPath must begin with a slash, since nothing is put between it and the host.
String TContentStorage::Url(const String& lPath) const {
    return FZrtScheme + u"://" + FZrtHostName + lPath;
}

// Carries out one blocking request and returns its HTTP status, or -1 if there was none. Error
// statuses such as 404 are returned like any other, so callers must compare with the code they
// expect.
int32_t TContentStorage::Send(const char16_t* lName, THTTPMethod lMethod, const String& lPath, const String& lHeaders,
                              const String& lContentType, const TBytes& lBody, bool lFollowRedirects,
                              THTTPResponse& lResponse, int32_t lTimeout) {
    return Guarded(this, lName, -1, [&] {
        lResponse.SetFollowRedirects(lFollowRedirects);
        // Only a negative value selects the client's general timeout; zero is passed on as given.
        const int32_t timeout = lTimeout < 0 ? FTimeout : lTimeout;
        TvxHTTP& http = GlobalHTTP();
        const String url = Url(lPath);
        const String headers = WithAccountAuthorization(lHeaders);
        switch (lMethod) {
        case httpGet:
            http.Get(url, timeout, lResponse, headers);
            break;
        case httpPost:
            http.Post(url, timeout, lResponse, lContentType, lBody, headers);
            break;
        case httpPut:
            http.Put(url, timeout, lResponse, lContentType, lBody, headers);
            break;
        case httpDelete:
            http.Delete(url, timeout, lResponse, headers);
            break;
        case httpPatch:
            http.Patch(url, timeout, lResponse, lContentType, lBody, headers);
            break;
        default:
            // A method not listed above is refused before anything is sent.
            return -1;
        }
        const int32_t status = lResponse.GetStatusCode();
        // A status of zero or less means that no HTTP answer arrived. The reason is logged here,
        // because callers see only -1.
        if (status <= 0) {
            WriteLogLine(String(lName) + u": no answer from the storage server (" + lResponse.GetErrorMsg() + u")");
            return -1;
        }
        return status;
    });
}

int32_t TContentStorage::GetXml(const char16_t* lName, const String& lPath, const String& lHeaders,
                                bool lFollowRedirects, TBytes& lXml) {
    // Cleared before the request, so a failed call cannot leave an earlier listing behind. The
    // body is stored only for status 200; for another status lXml stays empty and the return value
    // tells why.
    lXml.clear();
    THTTPResponse r;
    const int32_t status = Send(lName, httpGet, lPath, lHeaders, {}, {}, lFollowRedirects, r);
    if (status == 200) lXml = r.GetContent();
    return status;
}

String TContentStorage::DispositionLine(const String& lFilename) const {
    // The file name is percent-encoded UTF-8 with an empty language tag, so "é.txt" is sent as
    // UTF-8''%C3%A9.txt. StorageDispositionFilename reads the same form back.
    return u"Content-Disposition: attachment;filename*= UTF-8''" + TUri::EscapeDataString(lFilename, RFC5987) + cCRLF;
}

// Uploads FData as a new entry. For a file sent in parts, call this first with lMultiStep set and
// then ModifyStorageEntry for each further part: the content ID and ETag stored here are what
// those calls need.
int32_t TContentStorage::CreateStorageEntry(const TGUID& lConferenceId, TStorageEntry& lStorageEntry, bool lMultiStep) {
    String header;
    InitHeader(lConferenceId, header);
    header += DispositionLine(lStorageEntry.FFilename) + u"Content-Length: " +
              IntToStr(int64_t(lStorageEntry.FData.size())) + cCRLF;
    // Tells the server that more parts follow. ModifyStorageEntry sends the same line until its
    // last part.
    if (lMultiStep) header += String(u"Cache-Control: x-zrt-no-flush") + cCRLF;
    THTTPResponse r;
    const int32_t status = Send(u"CreateStorageEntry", httpPost, u"/content/", header, lStorageEntry.FContentType,
                                lStorageEntry.FData, false, r);
    if (status == 201) {
        const String id = StorageLocationPiece(HeaderValue(r, u"Location"), 2);
        // The entry keeps its old ID if the server's Location has no usable one.
        if (!id.empty()) lStorageEntry.FContentId = id;
        lStorageEntry.FETag = HeaderValue(r, u"Etag");
    }
    return status;
}

// Sends FData as the next part of an existing entry. FContentId and FETag must come from the
// creation or the previous part, so parts have to go one after another, each waiting for its
// answer. lLastModify must be true on the final part, which leaves out the no-flush line.
int32_t TContentStorage::ModifyStorageEntry(const TGUID& lConferenceId, TStorageEntry& lStorageEntry,
                                            bool lLastModify) {
    String header;
    InitHeader(lConferenceId, header);
    // If-Match makes the server apply the part only if the entry still has the ETag seen last.
    header += u"Content-Length: " + IntToStr(int64_t(lStorageEntry.FData.size())) + cCRLF + u"If-Match: " +
              lStorageEntry.FETag + cCRLF;
    if (!lLastModify) header += String(u"Cache-Control: x-zrt-no-flush") + cCRLF;
    THTTPResponse r;
    const int32_t status = Send(u"ModifyStorageEntry", httpPatch, u"/content/" + lStorageEntry.FContentId, header,
                                lStorageEntry.FContentType, lStorageEntry.FData, false, r, cModifyTimeout);
    // Each stored part changes the ETag, and the next If-Match needs the new one. On any other
    // status the old ETag stays.
    if (status == 204) lStorageEntry.FETag = HeaderValue(r, u"Etag");
    return status;
}

// Works in two ways. Without lResponseEvent it blocks and fills lStorageEntry on status 200. With
// it, the request goes straight to the HTTP object, the outcome is reported through the events,
// and lStorageEntry is not filled.
int32_t TContentStorage::GetStorageEntry(const TGUID& lConferenceId, TStorageEntry& lStorageEntry,
                                         const THTTPResponseEvent& lResponseEvent, const THTTPChunkEvent& lChunkEvent,
                                         const TBytes& lUserData) {
    String header;
    InitHeader(lConferenceId, header);
    const String path = u"/content/" + lStorageEntry.FContentId;
    if (lResponseEvent) {
        Guarded(this, u"GetStorageEntry", [&] {
            // A file of a listed size is taken up to that size, whatever the client's general limit.
            GlobalHTTP().Get(Url(path), FTimeout, lResponseEvent, {}, lChunkEvent, WithAccountAuthorization(header),
                             lUserData, lStorageEntry.FSize > 0 ? lStorageEntry.FSize : 0);
        });
        // Returned however the request goes, as there is no status yet; in this form it does not
        // signal a failure.
        return -1;
    }
    THTTPResponse r;
    const int32_t status = Send(u"GetStorageEntry", httpGet, path, header, {}, {}, false, r);
    if (status == 200) {
        lStorageEntry.FContentType = HeaderValue(r, u"Content-Type");
        lStorageEntry.FData = r.GetContent();
        lStorageEntry.FETag = HeaderValue(r, u"Etag");
        TDateTime utc;
        // A missing or unreadable date leaves FModified as it was, whereas the fields around it
        // are overwritten even by an empty header.
        if (TryDecodeHttpDate(HeaderValue(r, u"Last-Modified"), utc)) lStorageEntry.FModified = utc;
        lStorageEntry.FFilename = StorageDispositionFilename(HeaderValue(r, u"Content-Disposition"));
    }
    return status;
}

int32_t TContentStorage::DeleteStorageEntry(const TGUID& lConferenceId, const String& lId) {
    String header;
    InitHeader(lConferenceId, header);
    THTTPResponse r;
    return Send(u"DeleteStorageEntry", httpDelete, u"/content/" + lId, header, {}, {}, false, r);
}

// Creates a new entry from a stored one: Content-Location names the source and the declared length
// is zero. On 201 lStorageEntry takes the ID and ETag of the copy, not those of the source.
int32_t TContentStorage::CopyStorageEntry(const TGUID& lConferenceId, TStorageEntry& lStorageEntry,
                                          const String& lCopyFromId) {
    String header;
    InitHeader(lConferenceId, header);
    header += DispositionLine(lStorageEntry.FFilename) + u"Content-Location: /content/" + lCopyFromId + cCRLF +
              u"Content-Length: 0" + cCRLF;
    THTTPResponse r;
    const int32_t status = Send(u"CopyStorageEntry", httpPost, u"/content/", header, lStorageEntry.FContentType,
                                lStorageEntry.FData, false, r);
    if (status == 201) {
        const String id = StorageLocationPiece(HeaderValue(r, u"Location"), 2);
        if (!id.empty()) lStorageEntry.FContentId = id;
        lStorageEntry.FETag = HeaderValue(r, u"Etag");
    }
    return status;
}

int32_t TContentStorage::CreateFolder(const TGUID& lConferenceId, TStorageFolder& lStorageFolder) {
    String header;
    InitHeader(lConferenceId, header);
    THTTPResponse r;
    const int32_t status =
        Send(u"CreateFolder", httpPost, u"/csutils/folders/", {}, u"text/xml", lStorageFolder.ToXml(), false, r);
    if (status == 201) {
        // Index 3, not 2 as for content, because the folder path has one more level:
        // "/csutils/folders/17".
        const String id = StorageLocationPiece(HeaderValue(r, u"Location"), 3);
        if (!id.empty()) lStorageFolder.FId = id;
    }
    return status;
}

int32_t TContentStorage::DeleteFolder(const TGUID& lConferenceId, const String& lId) {
    String header;
    InitHeader(lConferenceId, header);
    THTTPResponse r;
    return Send(u"DeleteFolder", httpDelete, u"/csutils/folders/" + lId, {}, {}, {}, false, r);
}

int32_t TContentStorage::GetFolder(const TGUID& lConferenceId, const String& lId, TBytes& lXml) {
    String header;
    InitHeader(lConferenceId, header);
    return GetXml(u"GetMetadata", u"/csutils/folders/" + lId, header, false, lXml);
}

// Sends name and parent together, and an empty argument goes out as an empty element. To rename a
// folder, pass its present parent too; to move it, its present name.
int32_t TContentStorage::UpdateFolder(const TGUID& lConferenceId, const String& lId, const String& lParentId,
                                      const String& lName) {
    String header;
    InitHeader(lConferenceId, header);
    TStorageFolder f;
    f.FName = lName;
    f.FParentId = lParentId;
    THTTPResponse r;
    return Send(u"UpdateFolder", httpPut, u"/csutils/folders/" + lId, {}, u"text/xml", f.ToXml(), false, r);
}

int32_t TContentStorage::GetPersonalFiles(const TGUID& lConferenceId, const String& lId, TBytes& lXml) {
    String header;
    InitHeader(lConferenceId, header);
    return GetXml(u"GetPersonalFiles", u"/csutils/dir/" + lId + u"/", {}, false, lXml);
}

int32_t TContentStorage::GetMetadata(const TGUID& lConferenceId, const String& lId, TBytes& lXml) {
    String header;
    InitHeader(lConferenceId, header);
    return GetXml(u"GetMetadata", u"/csutils/meta/" + lId, header, false, lXml);
}

int32_t TContentStorage::UpdateMetadata(const TGUID& lConferenceId, const String& lId,
                                        const TStorageEntry& lStorageEntry) {
    String header;
    InitHeader(lConferenceId, header);
    THTTPResponse r;
    return Send(u"UpdateMetadata", httpPut, u"/csutils/meta/" + lId, {}, u"text/xml", lStorageEntry.ToXml_Metadata(),
                false, r);
}

// Differs from GetMetadata in the path only by the closing slash, which selects the list of
// publications instead of the entry's metadata. Keep it.
int32_t TContentStorage::GetListContentPublication(const TGUID& lConferenceid, const String& lId, TBytes& lXml) {
    String header;
    InitHeader(TGUID{}, header); // the account's credentials, whatever the form
    (void)lConferenceid;
    return GetXml(u"GetListContentPublication", u"/csutils/meta/" + lId + u"/", {}, false, lXml);
}

int32_t TContentStorage::GetStorageUsage(const TGUID& lConferenceId, TBytes& lXml) {
    String header;
    InitHeader(lConferenceId, header);
    return GetXml(u"GetStorageUsage", u"/csutils/usage2", header, false, lXml);
}

int32_t TContentStorage::GetGroups(const TGUID& lConferenceId, TBytes& lXml) {
    String header;
    InitHeader(lConferenceId, header);
    return GetXml(u"GetGroups", u"/contacts/groups/", {}, false, lXml);
}

int32_t TContentStorage::CreatePublication(const TGUID& lConferenceId, TPublication& lPublication) {
    String header;
    InitHeader(lConferenceId, header);
    THTTPResponse r;
    const int32_t status =
        Send(u"CreatePublication", httpPost, u"/csutils/pub/", header, u"text/xml", lPublication.ToXml(), false, r);
    if (status == 201) {
        // The ID is the fourth piece of "/csutils/pub/17". UpdatePublication needs it in FId
        // later.
        const String id = StorageLocationPiece(HeaderValue(r, u"Location"), 3);
        if (!id.empty()) lPublication.FId = id;
    }
    return status;
}

int32_t TContentStorage::GetPublication(const TGUID& lConferenceId, const String& lId, TBytes& lXml) {
    String header;
    InitHeader(lConferenceId, header);
    return GetXml(u"GetPublication", u"/csutils/pub/" + lId, header, false, lXml);
}

// FId must be set, by CreatePublication or FromXml, because it completes the path. The body
// replaces alias, password and the e-mail flag together.
int32_t TContentStorage::UpdatePublication(const TGUID& lConferenceId, const TPublication& lPublication) {
    String header;
    InitHeader(lConferenceId, header);
    THTTPResponse r;
    return Send(u"UpdatePublication", httpPut, u"/csutils/pub/" + lPublication.FId, header, u"text/xml",
                lPublication.ToXml(), false, r);
}

int32_t TContentStorage::DeletePublication(const TGUID& lConferenceId, const String& lId) {
    String header;
    InitHeader(lConferenceId, header);
    THTTPResponse r;
    return Send(u"DeletePublication", httpDelete, u"/csutils/pub/" + lId, {}, {}, {}, false, r);
}

int32_t TContentStorage::GetCSConferences(const TGUID& lConferenceId, TBytes& lXml) {
    String header;
    InitHeader(lConferenceId, header);
    return GetXml(u"GetPublication", u"/csutils/conferences/", header, false, lXml);
}

// Writes the metadata of the whole conference. The conference calls on this path let redirects be
// followed, unlike the content, folder and publication calls.
int32_t TContentStorage::SetConferenceStorageMetadata(const TGUID& lConferenceId, const TBytes& lXml) {
    String header;
    InitHeader(lConferenceId, header);
    THTTPResponse r;
    return Send(u"SetConferenceStorageMetadata", httpPut, u"/csutils/conf2/" + StorageGuidDigits(lConferenceId) + u"/",
                header, u"text/xml", lXml, true, r);
}

int32_t TContentStorage::GetConferenceStorageMetadata(const TGUID& lConferenceId, TBytes& lXml) {
    String header;
    InitHeader(lConferenceId, header);
    return GetXml(u"GetStorageConferenceMetadata", u"/csutils/conf2/" + StorageGuidDigits(lConferenceId) + u"/", header,
                  true, lXml);
}

// Writes the metadata of a single entry: the same path as for the whole conference, with the
// content ID added. Only FContentId is used from lStorageEntry; the body is lXml as given.
int32_t TContentStorage::SetConferenceStorageMetaItem(const TGUID& lConferenceId, const TStorageEntry& lStorageEntry,
                                                      const TBytes& lXml) {
    String header;
    InitHeader(lConferenceId, header);
    THTTPResponse r;
    return Send(u"SetConferenceStorageMetaItem", httpPut,
                u"/csutils/conf2/" + StorageGuidDigits(lConferenceId) + u"/" + lStorageEntry.FContentId, header,
                u"text/xml", lXml, true, r);
}

int32_t TContentStorage::SetIndividualConferenceStorageMetaItem(const TGUID& lConferenceId, const String& lContentId,
                                                                const TBytes& lXml) {
    String header;
    // The null ID leaves the header empty, so Send adds the account's credentials. The conference
    // is named only in the path, which is the difference from SetConferenceStorageMetaItem.
    InitHeader(TGUID{}, header);
    THTTPResponse r;
    return Send(u"SetIndividualConferenceStorageMetaItem", httpPut,
                u"/csutils/conf2/" + StorageGuidDigits(lConferenceId) + u"/" + lContentId, header, u"text/xml", lXml,
                true, r);
}

// Removes an item by overwriting it with an empty "data" element through PUT; no DELETE request is
// involved.
int32_t TContentStorage::DeleteConferenceStorageMetaItem(const TGUID& lConferenceId, const String& lId) {
    String header;
    InitHeader(lConferenceId, header);
    THTTPResponse r;
    return Send(u"DeleteConferenceStorageMetaItem", httpPut,
                u"/csutils/conf2/" + StorageGuidDigits(lConferenceId) + u"/" + lId, header, u"text/xml",
                WriteXml(u"data", nullptr), true, r);
}

// The same overwrite with an empty element as above, but sent with the account's credentials in
// place of the conference authorisation.
int32_t TContentStorage::DeleteIndivicualConferenceStorageMetaItem(const TGUID& lConferenceId,
                                                                   const String& lContentId) {
    String header;
    InitHeader(TGUID{}, header);
    THTTPResponse r;
    return Send(u"DeleteConferenceStorageMetaItem", httpPut,
                u"/csutils/conf2/" + StorageGuidDigits(lConferenceId) + u"/" + lContentId, header, u"text/xml",
                WriteXml(u"data", nullptr), true, r);
}

// Drops the links between one content entry and its conferences in a single DELETE. The path holds
// the content ID and no conference ID, so the request is not limited to lConferenceId.
int32_t TContentStorage::RemoveAllConferenceStorageMetaItem(const TGUID& lConferenceId, const String& lContentId) {
    String header;
    InitHeader(lConferenceId, header);
    THTTPResponse r;
    return Send(u"SetConferenceStorageMetaItem", httpDelete, u"/csutils/links/" + lContentId + u"/conferences/", {}, {},
                {}, true, r);
}

// Takes no conference ID, like the two listings below: the request goes out with the account's
// credentials, and the path alone selects which shared entries are listed.
int32_t TContentStorage::GetConferenceStorageEntries(TBytes& lXml) {
    String header;
    InitHeader(TGUID{}, header);
    return GetXml(u"GetConferenceStorageEntries", u"/csutils/dir/conferences/", {}, true, lXml);
}

int32_t TContentStorage::GetGroupSharedStorageEntries(TBytes& lXml) {
    String header;
    InitHeader(TGUID{}, header);
    return GetXml(u"GetGroupSharedStorageEntries", u"/csutils/dir/groups/", {}, true, lXml);
}

int32_t TContentStorage::GetAccountSharedStorageEntries(TBytes& lXml) {
    String header;
    InitHeader(TGUID{}, header);
    return GetXml(u"GetAccountSharedStorageEntries", u"/csutils/dir/accounts/", {}, true, lXml);
}
