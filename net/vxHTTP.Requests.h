// The request threads of the HTTP client and their pool: one thread per concurrent request and host:port,
// each keeping its own HTTP session, retired after ten minutes without use.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "net/vxHTTP.h"

class THttpSession;

// What a request thread is doing; the pool hands out only an idle thread that nobody holds.
enum THTTPRequestState : uint8_t {
    rsIdle,      // waiting for a request
    rsSending,   // a request is loaded and pending or running
    rsDelivering // the exchange ended; the result and the log are being delivered
};

class THTTPRequest : public TThread {
  public:
    explicit THTTPRequest(TvxHTTP& lHTTP); // starts at once
    ~THTTPRequest() override;

    // Loads a request (the caller holds the thread, which is idle) and sends it. lHTTPResponse is the
    // caller's record of a synchronous request (the call returns when it has ended), null for an
    // asynchronous one.
    void Request(THTTPMethod lMethod, const String& lUrl, const TBytes& lUserData, const TBytes& lRequestContent,
                 const THTTPChunkEvent& lChunkEvent, const THTTPProgressEvent& lProgressEvent,
                 const THTTPResponseEvent& lResponseEvent, THTTPResponse* lHTTPResponse, int32_t lTimeout,
                 const String& lContentType, const String& lRequestHeaders, int64_t lMaxContentBytes = 0);

    // The working record of the current (or last) request: read it from the request's events.
    THTTPResponse& GetResponse() { return *FWorking; }
    const TBytes& GetUserData() const { return FUserData; }
    bool GetAbort() const { return FAbort.load(); }
    bool GetSending() const { return FState.load() == rsSending; }
    THTTPRequestState GetState() const { return FState.load(); }
    bool GetLocked() const { return FLocked.load(); }
    void SetLocked(bool v) { FLocked.store(v); }
    TDateTime GetLastLocked() const { return FLastLocked; }
    void SetLastLocked(TDateTime v) { FLastLocked = v; }
    const String& GetUrl() const { return FUrl; }
    void SetUrl(const String& v) { FUrl = v; }
    // The session's proxy was fixed by the first exchange (for tests: whether one was chosen).
    bool GetSessionProxied() const { return FSessionProxied; }

  protected:
    void Execute() override;
    void TerminatedSet() override;

  private:
    void Init(THTTPMethod lMethod, const String& lUrl, const TBytes& lUserData, const TBytes& lRequestContent,
              const THTTPChunkEvent& lChunkEvent, const THTTPProgressEvent& lProgressEvent,
              const THTTPResponseEvent& lResponseEvent, THTTPResponse* lHTTPResponse, int32_t lTimeout);
    void Send();
    void StartSending();
    // The delivery rules; answers true when the request is to be sent again (407 and a handler that went on).
    bool HandleResponse();
    void SendHTTP();
    bool RequestWinHTTP(const String& lUrl, THTTPMethod lMethod, const String& lUserAgent, const TBytes& lBody,
                        const String& lHeaders, bool lFollowRedirects, int32_t& lStatusCode, TBytes& lContent,
                        uint32_t& lContentLength, String& lHeader, int32_t& lErrorCode, String& lErrorMsg);

    TvxHTTP& FHTTP;
    // Loaded by the caller that holds the thread while it is idle, then read by the thread while sending:
    // the store of rsSending into FState hands them over.
    int32_t FTimeout = 0;
    int64_t FMaxContentBytes = 0; // 0: the client's limit
    String FContentType;
    String FRequestHeaders;
    THTTPResponse* FHTTPResponse = nullptr;
    const std::unique_ptr<THTTPResponse> FWorking;
    THTTPResponseEvent FHTTPResponseEvent;
    THTTPProgressEvent FHTTPProgressEvent;
    THTTPChunkEvent FHTTPChunkEvent;
    TBytes FUserData;
    // Shared between the caller and the thread.
    std::atomic<bool> FAbort{false};
    std::atomic<THTTPRequestState> FState{rsIdle};
    std::atomic<bool> FLocked{false};
    // Written and read by the pool under its lock.
    TDateTime FLastLocked{0.0};
    String FUrl;
    TEvent FEvent{true, false};         // caller to thread
    TEvent FBlockingEvent{true, false}; // thread to caller
    // The request thread's own.
    std::unique_ptr<THttpSession> FSession;
    bool FSessionProxied = false;
    String FSessionProxyHost;
};

using THTTPRequestRef = std::shared_ptr<THTTPRequest>;

class THTTPRequests : public TObject {
  public:
    static constexpr int64_t cRetireAfterSeconds = 599; // retired when more whole seconds lie since its last use

    explicit THTTPRequests(TvxHTTP& lHTTP);
    ~THTTPRequests() override;

    // A thread for a request to lUrl, already held for the caller (who keeps the reference until the
    // request has been sent); null on failure.
    THTTPRequestRef Find(const String& lUrl);
    // Ends and frees every thread (a caller still holding one keeps the object until it lets go).
    void Clear();
    int32_t GetCount() const;
    THTTPRequestRef GetItem(int32_t lIndex) const;
    // The clock of handing out and retiring (UTC); tests set their own.
    void SetClock(std::function<TDateTime()> lNow);

  private:
    TvxHTTP& FHTTP;
    mutable TCriticalSection FHTTPRequestsLock;
    std::vector<THTTPRequestRef> FHTTPRequests VX_GUARDED_BY(FHTTPRequestsLock);
    std::function<TDateTime()> FNow VX_GUARDED_BY(FHTTPRequestsLock);
};

// Ends retired request threads away from the caller, so that handing out a thread never waits for one.
class TThreadDestructorHTTPRequest : public TThread {
  public:
    explicit TThreadDestructorHTTPRequest(std::vector<THTTPRequestRef> lRequests); // starts, frees itself

  protected:
    void Execute() override;

  private:
    std::vector<THTTPRequestRef> FRequests;
};

// "host:port" of an absolute URI as TUri gives them (the scheme's port when none is written); empty when the
// text is not one. The pool key of a request thread.
String HTTPTarget(const String& lUrl);
