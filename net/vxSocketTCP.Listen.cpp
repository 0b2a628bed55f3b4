// Listening sessions: the accept loop, and HTTP on accepted connections.
#include "net/vxSocketTCP.Listen.h"

#include <algorithm>
#include <cstring>

#include "common/vxCommonByteUtils.h"
#include "common/vxCommonSysUtils.h"
#include "common/vxLog.h"
#include "net/vxSocketUri.h"

namespace {

constexpr uint8_t cHeaderEnd[4] = {'\r', '\n', '\r', '\n'};

// Offset of the first CR LF CR LF at or after from, or npos.
size_t FindHeaderEnd(const TBytes& b, size_t from) {
    // Fewer than four bytes cannot hold the terminator. The offset from must not exceed the size,
    // because the search starts at begin() + from.
    if (b.size() < 4) return std::string::npos;
    const auto it = std::search(b.begin() + ptrdiff_t(from), b.end(), std::begin(cHeaderEnd), std::end(cHeaderEnd));
    return it == b.end() ? std::string::npos : size_t(it - b.begin());
}

bool IsUtf8(const uint8_t* p, size_t n) {
    return IsValidUtf8(TBytes(p, p + n));
}

// One decimal number without sign; false for anything else or a value above lLimit.
bool ReadLength(const String& lText, size_t lLimit, size_t& lValue) {
    // Twelve digits keep v far below the 64-bit limit, so the comparison with lLimit cannot be
    // fooled by overflow. Leading zeros count towards the twelve.
    if (lText.empty() || lText.size() > 12) return false;
    uint64_t v = 0;
    for (Char c : lText) {
        if (!IsAsciiDigit(c)) return false;
        v = v * 10 + uint64_t(c - u'0');
    }
    if (v > lLimit) return false;
    lValue = size_t(v);
    return true;
}

} // namespace

// ---------------------------------------------------------------- request reader

void THTTPRequestReader::Append(const uint8_t* lData, size_t lCount) {
    // Once a request was bad its end is unknown, so later bytes have no usable start and are
    // dropped.
    if (FBad || lCount == 0) return;
    if (FStart > 0 && FStart == FBuffer.size()) {
        FBuffer.clear();
        FSearchFrom = FStart = 0;
    }
    FBuffer.insert(FBuffer.end(), lData, lData + lCount);
}

// Requests lie back to back in FBuffer, the current one at FStart. Each rrRequest moves FStart
// past one header and body, so the caller repeats the call until it gets another result. The
// output parameters are set only with rrRequest, and rrBadRequest is final for this reader.
THTTPRequestReader::TResult THTTPRequestReader::Next(String& lRequest, TBytes& lContent) {
    if (FBad) return rrBadRequest;
    const size_t end = FindHeaderEnd(FBuffer, std::max(FStart, FSearchFrom));
    if (end == std::string::npos) {
        // Bounds the buffer when the blank line never comes.
        if (GetBufferedBytes() > cMaxHeaderBytes) FBad = true;
        // The terminator may be split between two appends, so the last three bytes are searched
        // again. With 100 bytes ending in CR LF CR, the next search starts at 97 and matches there
        // once the LF arrives. The max keeps it from reaching back into the previous request.
        FSearchFrom = FBuffer.size() >= 3 ? std::max(FStart, FBuffer.size() - 3) : FStart;
        return FBad ? rrBadRequest : rrNeedMore;
    }
    // Header length with its blank line: end 50 and FStart 10 give 44.
    const size_t h = end + 4 - FStart;
    // Points into FBuffer, so it must not be used after the buffer grows or is cleared; the body
    // is copied out below before that happens.
    const uint8_t* p = FBuffer.data() + FStart;
    // The size is tested here too, since an overlong header can arrive complete in one append.
    if (h > cMaxHeaderBytes || !IsUtf8(p, h)) {
        FBad = true;
        return rrBadRequest;
    }
    const String text = UTF8BytesToString(p, h);
    THTTPHeaderFields fields;
    fields.Parse(text);
    // Without a Content-Length the body is empty, and the bytes after the blank line begin the
    // next request.
    size_t length = 0;
    if (const int32_t n = fields.Count(u"Content-Length"); n > 0) {
        // Several values that differ could each frame the body differently: such a request is refused.
        for (int32_t i = 0; i < n; ++i) {
            size_t v = 0;
            // Repeated values are compared as numbers: 5 and 05 agree, 5 and 6 do not.
            if (!ReadLength(fields.GetValue(u"Content-Length", i), cMaxBodyBytes, v) || (i > 0 && v != length)) {
                FBad = true;
                return rrBadRequest;
            }
            length = v;
        }
    }
    if (GetBufferedBytes() < h + length) {
        FSearchFrom = end; // the header is complete; only the body is awaited
        return rrNeedMore;
    }
    lRequest = text;
    lContent.assign(p + h, p + h + length);
    FStart += h + length;
    FSearchFrom = FStart;
    if (FStart == FBuffer.size()) {
        FBuffer.clear();
        FStart = FSearchFrom = 0;
    }
    return rrRequest;
}

// ---------------------------------------------------------------- HTTP on an accepted session

TTCPHTTPIn::TTCPHTTPIn(TvxTCPSession& lSession, TTCPIn& lReader, TvxTCPBlockSocket& lSocket)
    : FSession(lSession), FReader(lReader), FSocket(lSocket), FRemoteHost(lSession.GetRemoteIP()),
      FSSL(lSession.GetSSL()) {}

bool TTCPHTTPIn::IsHTTPRequest(const String& lText) {
    const size_t eol = lText.find(u"\r\n");
    if (eol == String::npos) return false;
    const String line = UpperCase(lText.substr(0, eol));
    // The version ends the line: a path may itself contain "HTTP/".
    const size_t v = line.rfind(u"HTTP/");
    if (v == String::npos) return false;
    const String version = line.substr(v);
    return version == u"HTTP/1.1" || version == u"HTTP/1.0";
}

// The first bytes settle the protocol for the whole connection: the state leaves hsUndecided once
// and never returns to it. True means the bytes were dealt with here, false that they belong to
// the framed protocol.
bool TTCPHTTPIn::Received(const uint8_t* lData, size_t lCount) {
    switch (FState) {
    case hsFramed:
        return false;
    case hsClosed:
        return true; // a refused or closing connection: what follows is dropped
    case hsUndecided:
        if (!DoHTTPCheck(lData, lCount)) {
            FState = hsFramed;
            FSession.StartFramed();
            return false;
        }
        FState = hsHTTP;
        // The bytes that settled the choice are also the start of the first request, so they must
        // be parsed as well.
        [[fallthrough]];
    case hsHTTP:
        DoHTTPParsing(lData, lCount);
        return true;
    }
    return true;
}

bool TTCPHTTPIn::DoHTTPCheck(const uint8_t* lData, size_t lCount) {
    return Guarded(&FReader, u"DoHTTPCheck", false, [&] {
        const uint8_t* end = std::search(lData, lData + lCount, std::begin(cHeaderEnd), std::end(cHeaderEnd));
        // Only the header must be UTF-8; a body in the same chunk may hold arbitrary bytes.
        const size_t n = end == lData + lCount ? lCount : size_t(end - lData) + 4;
        return IsUtf8(lData, n) && IsHTTPRequest(UTF8BytesToString(lData, n));
    });
}

void TTCPHTTPIn::DoHTTPParsing(const uint8_t* lData, size_t lCount) {
    Guarded(&FReader, u"DoHTTPParsing", [&] {
        FRequests.Append(lData, lCount);
        String request;
        TBytes content;
        // One chunk can complete several requests. The state is tested each time because answering
        // one may close the session, and the requests behind it then stay unanswered.
        while (FState == hsHTTP) {
            const THTTPRequestReader::TResult r = FRequests.Next(request, content);
            if (r == THTTPRequestReader::rrNeedMore) break;
            if (r == THTTPRequestReader::rrBadRequest) {
                Reject();
                break;
            }
            DoHTTPRequest(request, content);
        }
    });
}

void TTCPHTTPIn::Send(const TBytes& lResponse) {
    if (!lResponse.empty()) SendAllBytes(FSocket, lResponse.data(), lResponse.size());
}

void TTCPHTTPIn::Reject() {
    // Set first, so that the parsing loop stops and later bytes are dropped. The answer must go
    // out before the disconnect.
    FState = hsClosed;
    Send(THTTPResponseHelper::CreateHTTPResponse(400, u"1.1", THTTPHeaderFields::Create(u"Connection", u"close")));
    FSession.SetLastSend(NowUTC());
    FSession.Disconnect();
}

// An answer comes from the first source that gives one: OnHTTPRequestEx, then OnHTTPRequest, then
// the helper's own response for the path.
void TTCPHTTPIn::DoHTTPRequest(const String& lRequest, const TBytes& lContent) {
    Guarded(&FReader, u"DoHTTPRequest", [&] {
        THTTPResponseHelper helper;
        helper.ParseRequest(lRequest);
        if (helper.GetMethod().empty() || helper.GetURI().empty() || helper.GetVersion().empty()) return Reject();
        TBytes response;
        if (FSession.GetDispatch() &&
            (FSession.HasHandler(FSession.OnHTTPRequestEx) || FSession.HasHandler(FSession.OnHTTPRequest))) {
            FSession.FDispatching = true;
            // The handlers fill the local response by reference and it is read right afterwards,
            // so this call must not return before they have finished.
            FSession.DoSynchronize([&] {
                FSession.CallHandler(FSession.OnHTTPRequestEx, &FReader, lRequest, lContent, &helper, FRemoteHost, FSSL,
                                     response);
                if (response.empty())
                    FSession.CallHandler(FSession.OnHTTPRequest, &FReader, lRequest, lContent, helper.GetMethod(),
                                         helper.GetURI(), helper.GetVersion(), FRemoteHost, FSSL, response);
            });
            FSession.FDispatching = false;
        }
        if (!response.empty()) {
            Send(response);
        } else {
            // The origin form gets a host of its own; only a target that is itself an absolute URI is taken as it is.
            const String& target = helper.GetURI();
            const bool absolute = StartsText(u"http://", target) || StartsText(u"https://", target);
            std::unique_ptr<TUri> uri;
            try {
                uri = std::make_unique<TUri>(absolute ? target : u"http://hostname" + target);
            } catch (const EUriFormatException&) {
                return Reject();
            }
            helper.Response(uri->GetAbsolutePath(), &FSocket);
        }
        FSession.SetLastSend(NowUTC());
        // Version 1.0 sorts before 1.1 and so closes after one answer; 1.1 stays open unless the
        // client asks for close.
        if (CompareStr(helper.GetVersion(), u"1.1") < 0 ||
            SameText(helper.GetRequestHeaders().GetValue(u"Connection"), u"close")) {
            FState = hsClosed;
            FSession.Disconnect();
        }
    });
}

// ---------------------------------------------------------------- the listener

int TvxTCPSession::Listen(const String& lLocalHost, int lLocalPort) {
    return Guarded(this, u"Listen", WSAEINVAL, [&] {
        FLocalHost = lLocalHost;
        FLocalPort = lLocalPort;
        // RunListener accepts only while this is set, so it stays false until bind and listen have
        // both succeeded.
        FListening = false;
        FServer = true;
        FSocket->Bind(lLocalHost, IntToStr(lLocalPort));
        int error = FSocket->GetLastError();
        if (error == 0) {
            FSocket->Listen();
            error = FSocket->GetLastError();
        }
        if (error != 0)
            RaiseError(error);
        else
            FListening = true;
        // Started even after an error: the loop then waits on the event, and a later successful
        // call can put it to work.
        if (!Started()) Start();
        // Must follow the change of FListening, or a woken loop would find it still false and wait
        // again.
        FWakeEvent.SetEvent();
        return error;
    });
}

// Each turn accepts at most one connection and then tests both flags again, so a change takes
// effect once a pending accept returns.
void TvxTCPSession::RunListener() {
    while (!Terminated()) {
        if (FListening)
            DoAccept();
        else
            WaitWakeEvent(FWakeEvent, INFINITE); // Listen and the end set the event
    }
}

void TvxTCPSession::DoAccept() {
    Guarded(this, u"DoAccept", [&] {
        if (FSocket->GetSocket() < 0) {
            Terminate();
            return;
        }
        const int handle = FSocket->Accept();
        if (handle < 0) {
            // Closing the listener ends a pending accept too: that is no error to report.
            if (Terminated() || FSocket->GetSocket() < 0) return;
            const int error = FSocket->GetLastError();
            // Keeps an accept that fails repeatedly from spinning: at most about 200 tries a
            // second.
            Sleep(5);
            RaiseError(error);
            return;
        }
        // Accept can block for long, so the listener may have been stopped since the loop last
        // looked.
        if (Terminated() || !FListening) {
            TTCPBlockSocket late;
            late.SetSocket(handle); // closed with it, at once
            return;
        }
        auto* s = new TvxTCPSession(tcpData); // its owner closes it, typically from OnTCPDisconnect
        {
            // Held across all the copies, so that the new session gets one consistent set of
            // handlers.
            TLockGuard g(FHandlerLock);
            s->OnTCPConnect = OnTCPConnect;
            s->OnTCPDisconnect = OnTCPDisconnect;
            s->OnTCPError = OnTCPError;
            s->OnTCPDataCorrupt = OnTCPDataCorrupt;
            s->OnTCPDispatch = OnTCPDispatch;
            s->OnTCPSynchronizedDispatch = OnTCPSynchronizedDispatch;
            s->OnHTTPRequest = OnHTTPRequest;
            s->OnHTTPRequestEx = OnHTTPRequestEx;
        }
        s->FLocalHost = FLocalHost;
        s->FLocalPort = FLocalPort;
        s->SetSSL(FSSL);
        s->SetStartTLSAvailable(FStartTLSAvailable);
        s->SetCipherLevel(FCipherLevel);
        s->SetCertificate(FCertificate);
        s->SetPrivateKey(FPrivateKey);
        s->SetCACertificate(FCACertificate);
        s->SetSynchronization(FSynchronization);
        // Comes last because the session starts working here; handlers, TLS settings and
        // synchronization must already be in place.
        s->StartAccepted(handle);
    });
}
