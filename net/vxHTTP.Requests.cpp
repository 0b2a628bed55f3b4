// Request threads: loading, waking, waiting, delivery, the exchange on the thread's HTTP session, and the pool.
#include "net/vxHTTP.Requests.h"

#include <cmath>

#include "common/vxCommonByteUtils.h"
#include "common/vxCommonSysUtils.h"
#include "common/vxLog.h"
#include "net/vxSocketCommon.h"
#include "net/vxSocketTCP.h"
#include "net/vxSocketUri.h"
#include "platform/http/HttpTransfer.h"
#include "platform/rtl/DateUtils.h"

namespace {

const String cUserAgent = u"Tobrel";
const String cCRLF = u"\r\n";
constexpr int32_t cBodyBufferStep = 65535;
constexpr uint32_t cThreadWaitMs = 1000;
constexpr int64_t cWaitingIntervalMs = 250;

struct THttpUrlParts {
    bool Secure = false;
    String Host;
    int32_t Port = 0;
};

// The host and port of an absolute URI (the scheme's default port when none is written).
bool SplitHttpUrl(const String& lUrl, THttpUrlParts& lParts) {
    std::unique_ptr<TUri> uri;
    if (!TUri::TryCreate(lUrl, TUriKind::Absolute, uri) || !uri || !uri->GetIsAbsoluteUri()) return false;
    lParts.Secure = SameText(uri->GetScheme(), u"https");
    lParts.Host = uri->GetHost();
    lParts.Port = uri->GetPort();
    return true;
}

bool MethodHasBody(THTTPMethod lMethod) {
    return lMethod == httpPost || lMethod == httpPut || lMethod == httpPatch;
}

// bytes ÷ length × 100, rounded to the nearest with halves to even
int32_t PercentDone(int64_t lBytes, uint32_t lContentLength) {
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(lBytes) / lContentLength * 100.0));
}

} // namespace

String HTTPTarget(const String& lUrl) {
    THttpUrlParts parts;
    if (!SplitHttpUrl(lUrl, parts)) return {};
    return parts.Host + u":" + IntToStr(parts.Port);
}

// ---------------------------------------------------------------- THTTPRequest

THTTPRequest::THTTPRequest(TvxHTTP& lHTTP) : FHTTP(lHTTP), FWorking(std::make_unique<THTTPResponse>()) {
    Start();
}

THTTPRequest::~THTTPRequest() {
    Terminate();
    WaitFor();
}

void THTTPRequest::TerminatedSet() {
    FAbort = true;
    FEvent.SetEvent();
    FBlockingEvent.SetEvent();
}

void THTTPRequest::Init(THTTPMethod lMethod, const String& lUrl, const TBytes& lUserData, const TBytes& lRequestContent,
                        const THTTPChunkEvent& lChunkEvent, const THTTPProgressEvent& lProgressEvent,
                        const THTTPResponseEvent& lResponseEvent, THTTPResponse* lHTTPResponse, int32_t lTimeout) {
    FUserData = lUserData;
    FHTTPResponse = lHTTPResponse;
    THTTPResponse& w = *FWorking;
    w.Clear();
    w.SetUrl(lUrl);
    w.SetRequestContent(lRequestContent);
    w.SetMethod(lMethod);
    if (lHTTPResponse) {
        const THTTPResponse& c = *lHTTPResponse;
        w.SetUseProxy(c.GetUseProxy());
        w.SetAbort(c.GetAbort());
        w.SetFollowRedirects(c.GetFollowRedirects());
        if (c.GetSetReqLogLevel()) w.SetReqLogLevel(c.GetReqLogLevel());
        if (c.GetSetResLogLevel()) w.SetResLogLevel(c.GetResLogLevel());
        w.SetLogBodyMax(c.GetLogBodyMax());
        w.SetLogBodyMin(c.GetLogBodyMin());
        w.SetOnLog(c.GetOnLog());
    }
    FHTTPChunkEvent = lChunkEvent;
    FHTTPProgressEvent = lProgressEvent;
    FHTTPResponseEvent = lResponseEvent;
    FTimeout = lTimeout;
    FContentType.clear();
    FRequestHeaders.clear();
    FAbort = Terminated();
}

void THTTPRequest::Request(THTTPMethod lMethod, const String& lUrl, const TBytes& lUserData,
                           const TBytes& lRequestContent, const THTTPChunkEvent& lChunkEvent,
                           const THTTPProgressEvent& lProgressEvent, const THTTPResponseEvent& lResponseEvent,
                           THTTPResponse* lHTTPResponse, int32_t lTimeout, const String& lContentType,
                           const String& lRequestHeaders, int64_t lMaxContentBytes) {
    static const char16_t* const cNames[] = {u"Get", u"Post", u"Put", u"Delete", u"Patch", u"Request"};
    Guarded(this, cNames[lMethod <= httpUnknown ? lMethod : httpUnknown], [&] {
        // GET alone carries a chunk event and user data; GET and DELETE send no body.
        const bool isGet = lMethod == httpGet;
        Init(lMethod, lUrl, isGet ? lUserData : TBytes(), MethodHasBody(lMethod) ? lRequestContent : TBytes(),
             isGet ? lChunkEvent : THTTPChunkEvent(), lProgressEvent, lResponseEvent, lHTTPResponse, lTimeout);
        if (lMethod != httpDelete) FContentType = lContentType;
        FRequestHeaders = lRequestHeaders;
        FMaxContentBytes = lMaxContentBytes;
        Send();
    });
}

void THTTPRequest::StartSending() {
    FBlockingEvent.ResetEvent();
    FState = rsSending;
    FEvent.SetEvent();
}

void THTTPRequest::Send() {
    Guarded(this, u"Send", [&] {
        if (!FHTTPResponse) {
            StartSending();
            return;
        }
        for (;;) {
            StartSending();
            auto stopwatch = std::chrono::steady_clock::now();
            const auto elapsedMs = [&] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                             stopwatch)
                    .count();
            };
            // A thread that has ended (terminated by the pool, or after a failure) never answers.
            while (FState == rsSending && !FAbort && !Finished()) {
                const THTTPWaitingEvent waiting = FHTTP.GetOnHTTPWaiting();
                const int64_t waitMs = waiting ? cWaitingIntervalMs - elapsedMs() : cThreadWaitMs;
                if (waitMs > 0) {
                    FBlockingEvent.WaitFor(static_cast<uint32_t>(waitMs));
                    FBlockingEvent.ResetEvent();
                }
                if (waiting && elapsedMs() > cWaitingIntervalMs) {
                    stopwatch = std::chrono::steady_clock::now();
                    bool abort = FAbort;
                    waiting(this, abort);
                    if (abort) FAbort = true;
                }
            }
            if (FState == rsSending) {
                // Stopped waiting while the exchange runs on: its result goes nowhere, the working record is
                // not touched, and the caller sees no status.
                FHTTPResponse->SetStatusCode(0);
                break;
            }
            if (!HandleResponse()) break;
        }
        FLocked = false;
    });
}

bool THTTPRequest::HandleResponse() {
    return Guarded(this, u"HandleResponse", false, [&] {
        FAbort = true;
        THTTPResponse& w = *FWorking;
        const THTTPUnauthorizedEvent unauthorized = FHTTP.GetOnHTTPUnauthorized();
        if (w.GetStatusCode() == 407 && unauthorized) {
            FAbort = false;
            bool abort = false;
            if (FHTTPResponse) {
                unauthorized(this, abort);
                w.AssignTo(*FHTTPResponse);
                FHTTPResponse->SetAbort(abort);
            } else {
                Synchronize([&] { unauthorized(this, abort); });
            }
            FAbort = abort;
            if (abort) return false; // an aborted asynchronous request delivers nothing
            // The answer is for the proxy that asked.
            if (FSessionProxied) FHTTP.SetProxyCredentialsHost(FSessionProxyHost);
            if (!FHTTPResponse) Send();
            return true;
        }
        if (FHTTPResponse) {
            w.AssignTo(*FHTTPResponse);
            return false;
        }
        auto copy = std::make_unique<THTTPResponse>();
        w.AssignTo(*copy);
        FHTTP.GetResponses().Add(std::move(copy));
        const THTTPResponseEvent event = FHTTPResponseEvent ? FHTTPResponseEvent : FHTTP.GetOnHTTPResponse();
        if (event) event(this);
        return false;
    });
}

void THTTPRequest::Execute() {
    Guarded(this, u"Execute", [&] {
        NameThreadForDebugging(u"HTTP Request Thread");
        for (;;) {
            if (FState == rsSending) {
                SendHTTP();
                const String logText = BuildHTTPLogText(*FWorking);
                const THTTPLogEvent onLog = FWorking->GetOnLog();
                const bool async = FHTTPResponse == nullptr;
                // With nothing left for the thread to deliver, a synchronous request's thread is idle at once
                // (its caller still holds it), so that the caller's next request to the server reuses it.
                FState = async || !logText.empty() ? rsDelivering : rsIdle;
                FBlockingEvent.SetEvent();
                // A synchronous caller may already load the next exchange (a 407 repeat): only copies of the
                // working record are used from here on.
                if (async) {
                    HandleResponse();
                    FLocked = false;
                }
                if (!logText.empty() && onLog) onLog(this, logText);
                THTTPRequestState delivering = rsDelivering;
                FState.compare_exchange_strong(delivering, rsIdle);
                continue; // a repeat may be pending
            }
            if (Terminated()) break;
            // A request and the end set the event after the state: an idle thread sleeps until then.
            if (FEvent.WaitFor(INFINITE) >= wrAbandoned) ::Sleep(10);
            FEvent.ResetEvent();
        }
    });
}

void THTTPRequest::SendHTTP() {
    Guarded(this, u"SendHTTP", [&] {
        THTTPResponse& w = *FWorking;
        w.SetErrorCode(0);
        w.SetErrorMsg({});
        String header = FRequestHeaders;
        if (MethodHasBody(w.GetMethod())) header += u"Content-Type: " + FContentType + cCRLF;
        w.SetRequestHeader(header);
        int32_t status = 0, errorCode = 0;
        TBytes content;
        uint32_t contentLength = 0;
        String responseHeader, errorMsg;
        const bool ok =
            RequestWinHTTP(w.GetUrl(), w.GetMethod(), cUserAgent, w.GetRequestContent(), header, w.GetFollowRedirects(),
                           status, content, contentLength, responseHeader, errorCode, errorMsg);
        w.SetContent(std::move(content));
        w.SetContentLength(contentLength);
        w.SetHeader(responseHeader);
        w.SetErrorCode(errorCode);
        w.SetErrorMsg(errorMsg);
        // The status counts only once the body could be read.
        if (ok) w.SetStatusCode(status);
    });
}

bool THTTPRequest::RequestWinHTTP(const String& lUrl, THTTPMethod lMethod, const String& lUserAgent,
                                  const TBytes& lBody, const String& lHeaders, bool lFollowRedirects,
                                  int32_t& lStatusCode, TBytes& lContent, uint32_t& lContentLength, String& lHeader,
                                  int32_t& lErrorCode, String& lErrorMsg) {
    bool result = false;
    // The URL may carry a meeting password: the log names it without.
    const String name = u"RequestWinHTTP (" + RedactUrlForLog(lUrl) + u")";
    try {
        lContent.clear();
        THttpUrlParts parts;
        if (!SplitHttpUrl(lUrl, parts)) return false;

        // The session and its proxy are fixed by the thread's first exchange.
        if (!FSession) {
            THttpSessionOptions options;
            options.UserAgent = lUserAgent;
            TProxyTypes type = ptNone;
            String host;
            int32_t port = 0;
            if (FWorking->GetUseProxy() && FHTTP.ChooseProxy(lUrl, type, host, port) && type != ptNone) {
                options.Access = type == ptSOCKS4   ? THttpProxyAccess::Socks4
                                 : type == ptSOCKS5 ? THttpProxyAccess::Socks5
                                                    : THttpProxyAccess::Named;
                options.ProxyHost = host;
                options.ProxyPort = port;
                FSessionProxied = true;
                FSessionProxyHost = host;
            }
            FSession = std::make_unique<THttpSession>(options);
        }

        THttpExchange x;
        x.Url = lUrl;
        x.Verb = HTTPMethodVerb(lMethod);
        if (MethodHasBody(lMethod)) x.Body = &lBody;
        x.HeaderLines = lHeaders;
        x.FollowRedirects = lFollowRedirects;
        x.TimeoutSeconds = FTimeout;
        if (FSessionProxied && FHTTP.CredentialsBelongTo(FSessionProxyHost)) {
            x.ProxyUser = FHTTP.GetProxyUser();
            x.ProxyPassword = FHTTP.GetProxyPassword();
        }
        if (FHTTP.ServerCredentialsBelongTo(parts.Host, parts.Port)) {
            x.ServerUser = FHTTP.GetUsername();
            x.ServerPassword = FHTTP.GetPassword();
        }

        TvxByteArrayBuilder body(cBodyBufferStep, cBodyBufferStep);
        uint32_t contentLength = 0;
        int64_t total = 0;
        bool interrupted = false, tooLarge = false;
        const int64_t maxContent = FMaxContentBytes > 0 ? FMaxContentBytes : FHTTP.GetMaxContentBytes();
        // One read of the body: progress, then the chunk; either may end the read.
        const auto onRead = [&](const TBytes& lData, bool lLast) {
            if (contentLength > 0 && FHTTPProgressEvent) {
                FHTTPProgressEvent(this, PercentDone(total, contentLength), interrupted);
                if (interrupted) return false;
            }
            if (FHTTPChunkEvent) {
                FHTTPChunkEvent(this, lData, lLast, interrupted);
                if (interrupted) return false;
            }
            return true;
        };
        x.OnHeader = [&](const String& lBlock) {
            contentLength = static_cast<uint32_t>(
                std::max<int64_t>(0, StrToInt64Def(vxHTTPHeaderValue(UpperCase(lBlock), u"CONTENT-LENGTH"), 0)));
        };
        x.OnData = [&](const uint8_t* lData, size_t lLength) {
            // An answer past the limit (an endless chunked one too) ends here, before it is kept whole.
            if (total + static_cast<int64_t>(lLength) > maxContent) {
                tooLarge = true;
                return false;
            }
            TBytes piece(lData, lData + lLength);
            body.Append(piece);
            total += static_cast<int64_t>(lLength);
            return onRead(piece, false);
        };
        x.Cancelled = [&] { return Terminated(); };

        const THttpExchangeResult r = FSession->Perform(x);
        lStatusCode = r.StatusCode;
        lHeader = r.Header;
        lContentLength = contentLength;
        if (r.BodyRead && !r.Interrupted && r.ErrorCode == 0 && !interrupted)
            onRead(TBytes(), true); // the empty last read
        // A body that failed before its first read leaves no status and no error; a failure after some reads
        // keeps the bytes and the status and is reported, so a cut-off body is never taken for a whole one.
        if (r.ErrorCode != 0 && (r.BodyRead || r.StatusCode == 0)) {
            lErrorCode = r.ErrorCode;
            lErrorMsg = WinHttpErrorName(r.ErrorCode);
        }
        if (tooLarge) {
            lErrorCode = cHTTPErrorContentTooLarge;
            lErrorMsg = Format(u"The answer is larger than the %d bytes this client takes", {maxContent});
            return false;
        }
        result = r.BodyRead;
        lContent = body.ToByteArray();
    } catch (const std::exception& E) {
        LogMethodException(this, E, name);
    }
    return result;
}

// ---------------------------------------------------------------- THTTPRequests

THTTPRequests::THTTPRequests(TvxHTTP& lHTTP) : FHTTP(lHTTP), FNow(&NowUTC) {}

THTTPRequests::~THTTPRequests() {
    Clear();
}

void THTTPRequests::SetClock(std::function<TDateTime()> lNow) {
    TLockGuard g(FHTTPRequestsLock);
    FNow = lNow ? std::move(lNow) : std::function<TDateTime()>(&NowUTC);
}

int32_t THTTPRequests::GetCount() const {
    TLockGuard g(FHTTPRequestsLock);
    return static_cast<int32_t>(FHTTPRequests.size());
}

THTTPRequestRef THTTPRequests::GetItem(int32_t lIndex) const {
    TLockGuard g(FHTTPRequestsLock);
    if (lIndex < 0 || static_cast<size_t>(lIndex) >= FHTTPRequests.size()) return nullptr;
    return FHTTPRequests[lIndex];
}

THTTPRequestRef THTTPRequests::Find(const String& lUrl) {
    return Guarded(this, u"Find", THTTPRequestRef(), [&] {
        THTTPRequestRef found;
        std::vector<THTTPRequestRef> retired;
        const String target = HTTPTarget(lUrl);
        {
            TLockGuard g(FHTTPRequestsLock);
            const TDateTime now = FNow();
            for (const THTTPRequestRef& r : FHTTPRequests) {
                // Only an idle thread that nobody holds, and that still runs, takes a new request.
                if (r->GetLocked() || r->GetState() != rsIdle || r->Finished()) continue;
                if (HTTPTarget(r->GetUrl()) != target) continue;
                found = r;
                break;
            }
            if (!found) {
                found = std::make_shared<THTTPRequest>(FHTTP);
                FHTTPRequests.push_back(found);
            }
            found->SetUrl(lUrl);
            found->SetLocked(true);
            found->SetLastLocked(now);

            for (size_t i = FHTTPRequests.size(); i-- > 0;) {
                const THTTPRequestRef& r = FHTTPRequests[i];
                const bool expired = !r->GetLocked() && r->GetLastLocked().Value() != 0 &&
                                     SecondsBetween(now, r->GetLastLocked()) > cRetireAfterSeconds;
                // a thread whose body ended after a failure would never answer: dropped at once
                const bool dead = r->Finished() && !r->GetLocked();
                if (expired || dead) {
                    retired.push_back(r);
                    FHTTPRequests.erase(FHTTPRequests.begin() + static_cast<std::ptrdiff_t>(i));
                }
            }
        }
        if (!retired.empty()) new TThreadDestructorHTTPRequest(std::move(retired));
        return found;
    });
}

void THTTPRequests::Clear() {
    Guarded(this, u"Clear", [&] {
        std::vector<THTTPRequestRef> own;
        {
            TLockGuard g(FHTTPRequestsLock);
            while (!FHTTPRequests.empty()) {
                THTTPRequestRef r = FHTTPRequests.back();
                FHTTPRequests.pop_back();
                // A handler on a request thread that changes the proxy cannot wait for its own thread.
                if (r->GetThreadID() == std::this_thread::get_id()) {
                    own.push_back(r);
                    continue;
                }
                r->Terminate();
                r->WaitFor();
            }
        }
        if (!own.empty()) new TThreadDestructorHTTPRequest(std::move(own));
    });
}

// ---------------------------------------------------------------- TThreadDestructorHTTPRequest

TThreadDestructorHTTPRequest::TThreadDestructorHTTPRequest(std::vector<THTTPRequestRef> lRequests)
    : FRequests(std::move(lRequests)) {
    SetFreeOnTerminate(true);
    Start();
}

void TThreadDestructorHTTPRequest::Execute() {
    for (const THTTPRequestRef& r : FRequests)
        r->Terminate();
    for (const THTTPRequestRef& r : FRequests)
        r->WaitFor();
    FRequests.clear(); // frees those that nobody holds any more
}
