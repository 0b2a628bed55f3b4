// Listening sessions: the HTTP side of an accepted connection. Its first data tells HTTP from the framed
// protocol; HTTP requests are cut from the stream, handed to the owner's handlers and answered on the
// reader thread.
#pragma once

#include <cstdint>

#include "net/vxSocketTCP.h"

// Cuts HTTP requests (header and body) from a byte stream. A pure codec, bounded: the buffered bytes never
// exceed one header and one body of the limits below plus the bytes of one read.
class THTTPRequestReader {
  public:
    // Larger headers are refused (the common servers' limits lie between 8 and 64 KiB).
    static constexpr size_t cMaxHeaderBytes = 32 * 1024;
    // Bodies reach the owner's handlers in memory, whole.
    static constexpr size_t cMaxBodyBytes = size_t(16) << 20;

    enum TResult : uint8_t { rrNeedMore, rrRequest, rrBadRequest };

    void Append(const uint8_t* lData, size_t lCount);
    // The next complete request, its text up to and including the empty line and its body.
    // rrBadRequest (for good) on a header that is too large or not UTF-8, and on a Content-Length that is
    // not one decimal number within the body limit.
    TResult Next(String& lRequest, TBytes& lContent);
    size_t GetBufferedBytes() const { return FBuffer.size() - FStart; }

  private:
    TBytes FBuffer;
    size_t FStart = 0;      // bytes before this offset belong to answered requests
    size_t FSearchFrom = 0; // no header end starts before this offset
    bool FBad = false;
};

// The reader's HTTP state of an accepted session (reader thread only).
class TTCPHTTPIn {
  public:
    TTCPHTTPIn(TvxTCPSession& lSession, TTCPIn& lReader, TvxTCPBlockSocket& lSocket);
    // Takes the bytes of one read: true when they were HTTP, false when the session speaks the framed
    // protocol and the frame reader must take them.
    bool Received(const uint8_t* lData, size_t lCount);
    // The first line ends in "HTTP/1.1" or "HTTP/1.0" (any case), and a line break follows it.
    static bool IsHTTPRequest(const String& lText);

  private:
    enum TState : uint8_t { hsUndecided, hsHTTP, hsFramed, hsClosed };
    bool DoHTTPCheck(const uint8_t* lData, size_t lCount);
    void DoHTTPParsing(const uint8_t* lData, size_t lCount);
    void DoHTTPRequest(const String& lRequest, const TBytes& lContent);
    // Answers 400 and ends the connection; nothing more is read from it.
    void Reject();
    void Send(const TBytes& lResponse);

    TvxTCPSession& FSession;
    TTCPIn& FReader;
    TvxTCPBlockSocket& FSocket;
    TState FState = hsUndecided;
    String FRemoteHost;
    bool FSSL = false;
    THTTPRequestReader FRequests;
};
