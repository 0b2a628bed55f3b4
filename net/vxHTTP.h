// The program's HTTP and HTTPS client: TvxHTTP with its one instance GlobalHTTP, the request and result
// record THTTPResponse, the queue of finished asynchronous results and the request log.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

enum TProxyTypes : uint8_t; // net/vxSocketTCP.h

enum THTTPMethod : uint8_t { httpGet, httpPost, httpPut, httpDelete, httpPatch, httpUnknown };
enum THTTPLogLevel : uint8_t { hlNone, hlInfoOnly, hlHeader, hlHeaderBody, hlAll };

// "GET" ... "PATCH"; empty for httpUnknown.
String HTTPMethodVerb(THTTPMethod lMethod);

using THTTPResponseEvent = TDelegate<void(TObject* Sender)>;
using THTTPProgressEvent = TDelegate<void(TObject* Sender, int32_t lPercentDone, bool& Interrupt)>;
using THTTPChunkEvent = TDelegate<void(TObject* Sender, const TBytes& lData, bool lLastChunk, bool& Interrupt)>;
using THTTPUnauthorizedEvent = TDelegate<void(TObject* Sender, bool& lAbort)>;
using THTTPWaitingEvent = TDelegate<void(TObject* Sender, bool& lAbort)>;
using THTTPLogEvent = TDelegate<void(TObject* Sender, const String& lText)>;

// The largest answer a client takes by default: the service's XML and JSON answers and the pictures it gives
// are far smaller. A client that downloads files sets its own limit (SetMaxContentBytes).
inline constexpr int64_t cDefaultMaxHTTPContentBytes = 64 * 1024 * 1024;
// The error of an answer that went past its client's limit: the read ends there and keeps no content.
inline constexpr int32_t cHTTPErrorContentTooLarge = 12152; // ERROR_WINHTTP_INVALID_SERVER_RESPONSE

// A request's options in and its result out.
class THTTPResponse : public TObject {
  public:
    static constexpr int32_t cDefaultLogBodyMax = 32768;
    static constexpr int32_t cDefaultLogBodyMin = 1024;

    THTTPResponse() = default;
    // Every field to its default except the method.
    void Clear();
    void AssignTo(THTTPResponse& lHTTPResponse) const;

    const String& GetUrl() const { return FUrl; }
    void SetUrl(const String& v) { FUrl = v; }
    const String& GetRequestHeader() const { return FRequestHeader; }
    void SetRequestHeader(const String& v) { FRequestHeader = v; }
    const TBytes& GetRequestContent() const { return FRequestContent; }
    void SetRequestContent(const TBytes& v) { FRequestContent = v; }
    const String& GetHeader() const { return FHeader; }
    void SetHeader(const String& v) { FHeader = v; }
    const TBytes& GetContent() const { return FContent; }
    void SetContent(const TBytes& v) { FContent = v; }
    void SetContent(TBytes&& v) { FContent = std::move(v); }
    uint32_t GetContentLength() const { return FContentLength; }
    void SetContentLength(uint32_t v) { FContentLength = v; }
    int32_t GetStatusCode() const { return FStatusCode; }
    void SetStatusCode(int32_t v) { FStatusCode = v; }
    int32_t GetErrorCode() const { return FErrorCode; }
    void SetErrorCode(int32_t v) { FErrorCode = v; }
    const String& GetErrorMsg() const { return FErrorMsg; }
    void SetErrorMsg(const String& v) { FErrorMsg = v; }
    bool GetUseProxy() const { return FUseProxy; }
    void SetUseProxy(bool v) { FUseProxy = v; }
    bool GetAbort() const { return FAbort; }
    void SetAbort(bool v) { FAbort = v; }
    bool GetFollowRedirects() const { return FFollowRedirects; }
    void SetFollowRedirects(bool v) { FFollowRedirects = v; }
    THTTPLogLevel GetReqLogLevel() const { return FReqLogLevel; }
    void SetReqLogLevel(THTTPLogLevel v) { FReqLogLevel = v, FSetReqLogLevel = true; }
    THTTPLogLevel GetResLogLevel() const { return FResLogLevel; }
    void SetResLogLevel(THTTPLogLevel v) { FResLogLevel = v, FSetResLogLevel = true; }
    bool GetSetReqLogLevel() const { return FSetReqLogLevel; }
    bool GetSetResLogLevel() const { return FSetResLogLevel; }
    THTTPLogLevel GetLogLevel() const { return FResLogLevel; }
    void SetLogLevel(THTTPLogLevel v) { SetReqLogLevel(v), SetResLogLevel(v); }
    bool GetLogging() const { return FReqLogLevel != hlNone || FResLogLevel != hlNone; }
    // Writing false turns both levels off.
    void SetLogging(bool v) { SetLogLevel(v ? hlHeaderBody : hlNone); }
    bool GetLogAll() const { return FReqLogLevel == hlAll && FResLogLevel == hlAll; }
    // Writing false goes back to the default level.
    void SetLogAll(bool v) { SetLogLevel(v ? hlAll : hlHeaderBody); }
    int32_t GetLogBodyMax() const { return FLogBodyMax; }
    void SetLogBodyMax(int32_t v) { FLogBodyMax = v; }
    int32_t GetLogBodyMin() const { return FLogBodyMin; }
    void SetLogBodyMin(int32_t v) { FLogBodyMin = v; }
    const THTTPLogEvent& GetOnLog() const { return FOnLog; }
    void SetOnLog(const THTTPLogEvent& v) { FOnLog = v; }
    THTTPMethod GetMethod() const { return FMethod; }
    void SetMethod(THTTPMethod v) { FMethod = v; }

  private:
    String FUrl;
    String FRequestHeader;
    TBytes FRequestContent;
    String FHeader;
    TBytes FContent;
    uint32_t FContentLength = 0;
    int32_t FStatusCode = 0;
    int32_t FErrorCode = 0;
    String FErrorMsg;
    bool FUseProxy = true;
    bool FAbort = false;
    bool FFollowRedirects = true;
    THTTPLogLevel FReqLogLevel = hlHeaderBody;
    THTTPLogLevel FResLogLevel = hlHeaderBody;
    bool FSetReqLogLevel = false;
    bool FSetResLogLevel = false;
    int32_t FLogBodyMax = cDefaultLogBodyMax;
    int32_t FLogBodyMin = cDefaultLogBodyMin;
    THTTPLogEvent FOnLog;
    THTTPMethod FMethod = httpGet;
};

// Finished asynchronous responses, oldest first. Nobody may read them (the conference client never does),
// so the queue keeps only the newest cMaxQueued and drops older ones.
class THTTPResponses : public TObject {
  public:
    static constexpr int32_t cMaxQueued = 256;

    void Add(std::unique_ptr<THTTPResponse> lHTTPResponse);
    int32_t GetCount() const;
    // The oldest record, removed; null when the queue is empty.
    std::unique_ptr<THTTPResponse> Read();
    // A copy of the record at lIndex (0 = oldest); null when lIndex is not below the count.
    std::unique_ptr<THTTPResponse> GetItem(int32_t lIndex) const;

  private:
    // Request threads add, any thread reads.
    mutable TCriticalSection FHTTPResponsesLock;
    std::deque<std::unique_ptr<THTTPResponse>> FHTTPResponses VX_GUARDED_BY(FHTTPResponsesLock);
};

class THTTPRequests;
class TProxySettings;

class TvxHTTP : public TObject {
  public:
    TvxHTTP();
    ~TvxHTTP() override;
    TvxHTTP(const TvxHTTP&) = delete;
    TvxHTTP& operator=(const TvxHTTP&) = delete;

    // Asynchronous calls return at once; their result goes to Responses and to the response event (or
    // OnHTTPResponse) on the request thread. Synchronous calls fill lHTTPResponse and return at the end.
    void Get(const String& lUrl, int32_t lTimeout);
    void Get(const String& lUrl, int32_t lTimeout, THTTPResponse& lHTTPResponse,
             const THTTPProgressEvent& lHTTPProgressEvent, const String& lRequestHeaders = {});
    // lMaxContentBytes: this answer's own limit (a file of a known size), 0 for the client's.
    void Get(const String& lUrl, int32_t lTimeout, const THTTPResponseEvent& lHTTPResponseEvent,
             const THTTPProgressEvent& lHTTPProgressEvent, const THTTPChunkEvent& lHTTPChunkEvent,
             const String& lRequestHeaders, const TBytes& lUserData, int64_t lMaxContentBytes = 0);
    void Get(const String& lUrl, int32_t lTimeout, const THTTPResponseEvent& lHTTPResponseEvent,
             const THTTPProgressEvent& lHTTPProgressEvent, const String& lRequestHeaders = {});
    void Get(const String& lUrl, int32_t lTimeout, THTTPResponse& lHTTPResponse, const String& lRequestHeaders = {});
    void Post(const String& lUrl, int32_t lTimeout, THTTPResponse& lHTTPResponse,
              const THTTPProgressEvent& lHTTPProgressEvent, const String& lContentType, const TBytes& lRequestContent,
              const String& lRequestHeaders = {});
    void Post(const String& lUrl, int32_t lTimeout, const THTTPResponseEvent& lHTTPResponseEvent,
              const THTTPProgressEvent& lHTTPProgressEvent, const String& lContentType, const TBytes& lRequestContent,
              const String& lRequestHeaders = {});
    void Post(const String& lUrl, int32_t lTimeout, THTTPResponse& lHTTPResponse, const String& lContentType,
              const TBytes& lRequestContent, const String& lRequestHeaders = {});
    void Put(const String& lUrl, int32_t lTimeout, const THTTPResponseEvent& lHTTPResponseEvent,
             const THTTPProgressEvent& lHTTPProgressEvent, const String& lContentType, const TBytes& lRequestContent,
             const String& lRequestHeaders = {});
    void Put(const String& lUrl, int32_t lTimeout, THTTPResponse& lHTTPResponse, const String& lContentType,
             const TBytes& lRequestContent, const String& lRequestHeaders = {});
    void Delete(const String& lUrl, int32_t lTimeout, const THTTPResponseEvent& lHTTPResponseEvent,
                const THTTPProgressEvent& lHTTPProgressEvent, const String& lRequestHeaders = {});
    void Delete(const String& lUrl, int32_t lTimeout, THTTPResponse& lHTTPResponse, const String& lRequestHeaders = {});
    void Patch(const String& lUrl, int32_t lTimeout, const THTTPResponseEvent& lHTTPResponseEvent,
               const THTTPProgressEvent& lHTTPProgressEvent, const String& lContentType, const TBytes& lRequestContent,
               const String& lRequestHeaders = {});
    void Patch(const String& lUrl, int32_t lTimeout, THTTPResponse& lHTTPResponse, const String& lContentType,
               const TBytes& lRequestContent, const String& lRequestHeaders = {});

    THTTPResponses& GetResponses() { return *FHTTPResponses; }
    THTTPRequests& GetRequests() { return *FHTTPRequests; }

    bool GetAutoProxy() const;
    void SetAutoProxy(bool v);
    TProxyTypes GetProxyType() const;
    void SetProxyType(TProxyTypes v);
    String GetProxyAddress() const;
    void SetProxyAddress(const String& v);
    int32_t GetProxyPort() const;
    void SetProxyPort(int32_t v);
    String GetProxyAddressSSL() const;
    int32_t GetProxyPortSSL() const;
    String GetProxyAutoConfigUrl() const;
    void SetProxyAutoConfigUrl(const String& v);
    String GetProxyUser() const;
    void SetProxyUser(const String& v);
    String GetProxyPassword() const;
    void SetProxyPassword(const String& v);
    // The proxy host ProxyUser and ProxyPassword were given for: the one whose refusal the user answered
    // (OnHTTPUnauthorized without abort); empty: the configured proxy. No other proxy gets them.
    String GetProxyCredentialsHost() const;
    void SetProxyCredentialsHost(const String& v);
    bool CredentialsBelongTo(const String& lProxyHost) const;
    String GetUsername() const;
    void SetUsername(const String& v);
    String GetPassword() const;
    void SetPassword(const String& v);
    // The server ("host" or "host:port") Username and Password were given for; no other server gets them.
    // Empty: every server.
    String GetServerCredentialsHost() const;
    void SetServerCredentialsHost(const String& v);
    bool ServerCredentialsBelongTo(const String& lHost, int32_t lPort) const;
    // The most bytes of an answer's body a request of this client keeps (see cDefaultMaxHTTPContentBytes).
    int64_t GetMaxContentBytes() const;
    void SetMaxContentBytes(const int64_t& v);
    THTTPResponseEvent GetOnHTTPResponse() const;
    void SetOnHTTPResponse(const THTTPResponseEvent& v);
    THTTPUnauthorizedEvent GetOnHTTPUnauthorized() const;
    void SetOnHTTPUnauthorized(const THTTPUnauthorizedEvent& v);
    THTTPWaitingEvent GetOnHTTPWaiting() const;
    void SetOnHTTPWaiting(const THTTPWaitingEvent& v);

    // The proxy a new request thread's session takes for lUrl: the PAC script's answer (the browser's script
    // with AutoProxy, else ProxyAutoConfigUrl), else the configured proxy (the HTTPS proxy for https when one
    // is known). Answers false for none.
    bool ChooseProxy(const String& lUrl, TProxyTypes& lType, String& lHost, int32_t& lPort) const;
    // The browser's settings, found when AutoProxy was switched on; null before.
    TProxySettings* GetProxySettings() const;

  private:
    void Request(THTTPMethod lMethod, const char16_t* lName, const String& lUrl, int32_t lTimeout,
                 THTTPResponse* lHTTPResponse, const THTTPResponseEvent& lHTTPResponseEvent,
                 const THTTPProgressEvent& lHTTPProgressEvent, const THTTPChunkEvent& lHTTPChunkEvent,
                 const String& lContentType, const TBytes& lRequestContent, const String& lRequestHeaders,
                 const TBytes& lUserData, int64_t lMaxContentBytes = 0);

    std::unique_ptr<THTTPRequests> FHTTPRequests;
    std::unique_ptr<THTTPResponses> FHTTPResponses;
    // Written by the application's settings code and the proxy-credentials handler, read by request threads.
    mutable TCriticalSection FSettingsLock;
    bool FAutoProxy VX_GUARDED_BY(FSettingsLock) = false;
    std::unique_ptr<TProxySettings> FProxySettings VX_GUARDED_BY(FSettingsLock);
    TProxyTypes FProxyType VX_GUARDED_BY(FSettingsLock){};
    String FProxyUser VX_GUARDED_BY(FSettingsLock);
    String FProxyPassword VX_GUARDED_BY(FSettingsLock);
    String FProxyCredentialsHost VX_GUARDED_BY(FSettingsLock);
    String FProxyAddress VX_GUARDED_BY(FSettingsLock);
    int32_t FProxyPort VX_GUARDED_BY(FSettingsLock) = 0;
    String FProxyAddressSSL VX_GUARDED_BY(FSettingsLock);
    int32_t FProxyPortSSL VX_GUARDED_BY(FSettingsLock) = 0;
    String FProxyAutoConfigUrl VX_GUARDED_BY(FSettingsLock);
    String FUsername VX_GUARDED_BY(FSettingsLock);
    String FServerCredentialsHost VX_GUARDED_BY(FSettingsLock);
    String FPassword VX_GUARDED_BY(FSettingsLock);
    int64_t FMaxContentBytes VX_GUARDED_BY(FSettingsLock) = cDefaultMaxHTTPContentBytes;
    THTTPResponseEvent FOnHTTPResponse VX_GUARDED_BY(FSettingsLock);
    THTTPUnauthorizedEvent FOnHTTPUnauthorized VX_GUARDED_BY(FSettingsLock);
    THTTPWaitingEvent FOnHTTPWaiting VX_GUARDED_BY(FSettingsLock);
};

// The process's client, made on first use.
TvxHTTP& GlobalHTTP();

// ---------------------------------------------------------------- the request log

// The log text of one finished exchange (empty when the record has no receiver or logs nothing).
// Credentials never reach it: the values of Authorization, Proxy-Authorization, Cookie and Set-Cookie lines
// and of password-like query parameters are left out.
String BuildHTTPLogText(const THTTPResponse& lResponse);
String CreateBodyStringForLog(const TBytes& lBody, const String& lHeader, int32_t lLogBodyMin, int32_t lLogBodyMax,
                              THTTPLogLevel lLevel);
bool IsBinaryContentType(const String& lContentType);
// lUrl with the password of its user information and the values of password-like query keys replaced.
String RedactUrlForLog(const String& lUrl);
// lText with RedactUrlForLog applied to every URL in it ("scheme://" up to the next blank or quote).
String RedactUrlsInText(const String& lText);
