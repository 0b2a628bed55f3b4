// The built-in HTTP answers of listening sessions: the parsed request, static files from a small
// process-wide cache with entity tags, the fixed robots.txt, 404, and whole responses built for handlers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "net/vxSocketCommon.h"
#include "platform/rtl/Delegates.h"

class TTCPBlockSocket;
class THTTPResponseHelper;

using THTTPResponseStaticContentEvent =
    TDelegate<void(THTTPResponseHelper* Sender, const String& lPath, String& lFilePath, String& lMimeType)>;

// The handlers of HTTP requests to a listening session; Sender is the accepted session's reader. A handler
// that fills lResponse answers the request itself.
using THTTPRequestExEvent =
    TDelegate<void(TObject* Sender, const String& lRequest, const TBytes& lContent,
                   THTTPResponseHelper* lHTTPResponseHelper, const String& lRemoteHost, bool lSSL, TBytes& lResponse)>;
using THTTPRequestEvent = TDelegate<void(TObject* Sender, const String& lRequest, const TBytes& lContent,
                                         const String& lMethod, const String& lURI, const String& lVersion,
                                         const String& lRemoteHost, bool lSSL, TBytes& lResponse)>;

class THTTPResponseHelper : public TObject {
  public:
    enum TFrameOptionsType : uint8_t { foNone, foDeny, foSameOrigin, foAllowFrom };

    // The request text up to and including the empty line.
    void ParseRequest(const String& lRequest);
    // The default answer for a request path (absolute path, still percent-encoded). With a socket it is
    // sent and nothing is returned; without one the header block and the content blocks are returned.
    std::vector<TBytes> Response(const String& lPath, TTCPBlockSocket* lTCPBlockSocket);
    // The first language folder below lPath that the request's Accept-Language selects, with a trailing
    // delimiter; empty when none exists.
    String GetLanguageSubfolder(const String& lPath);

    static void SetFrameOptions(TFrameOptionsType lFrameOptionsType, const String& lURI = {});
    // By the extension at the very end of lFilename; empty when it is unknown.
    static String GetMimeType(const String& lFilename);
    static String GetReasonPhrase(int32_t lStatusCode);
    // Header and body in one array; the forms without content send none, as "text/html".
    static TBytes CreateHTTPResponse(int32_t lStatusCode, const String& lVersion,
                                     const THTTPHeaderFields& lAdditionalHeaders);
    static TBytes CreateHTTPResponse(int32_t lStatusCode, const String& lVersion,
                                     const TStringDynArray& lAdditionalHeaders);
    static TBytes CreateHTTPResponse(int32_t lStatusCode, const String& lVersion, const TBytes& lContent,
                                     const String& lContentType, const String& lFilename);
    static TBytes CreateHTTPResponse(int32_t lStatusCode, const String& lVersion, const TBytes& lContent,
                                     const String& lContentType, const String& lFilename,
                                     const TStringDynArray& lAdditionalHeaders);
    static TBytes CreateHTTPResponse(int32_t lStatusCode, const String& lVersion, const TBytes& lContent,
                                     const String& lContentType, const String& lFilename,
                                     const THTTPHeaderFields& lAdditionalHeaders);
    // lAdditionalHeaders holds name, value, name, value, ...
    static TBytes CreateHTTPResponseHeader(int32_t lStatusCode, const String& lVersion, int64_t lContentLength,
                                           const String& lContentType, const String& lFilename, const String& lETag,
                                           const TStringDynArray& lAdditionalHeaders, bool& lIsChunked);
    static std::vector<TBytes> CreateHTTPResponseContentArray(const TBytes& lContent, bool lIsChunked);
    // Bodies from this size on go chunked to HTTP/1.1 peers, in pieces of at most cMaxChunkPiece bytes.
    static constexpr int64_t cChunkedFrom = 32768;
    static constexpr size_t cMaxChunkPiece = 32767;

    const THTTPHeaderFields& GetRequestHeaders() const { return FHeaders; }
    const String& GetRequestLine() const { return FHeaders.StatusLine; }
    const String& GetMethod() const { return FMethod; }
    const String& GetURI() const { return FURI; }
    const String& GetVersion() const { return FVersion; }
    int64_t GetContentLength() const { return FContentLength; }
    int32_t GetStatusCode() const { return FStatusCode; }
    const THTTPResponseStaticContentEvent& GetOnStaticContent() const { return FOnStaticContent; }
    void SetOnStaticContent(const THTTPResponseStaticContentEvent& v) { FOnStaticContent = v; }

  private:
    using TContentBlocks = std::shared_ptr<const std::vector<TBytes>>;
    struct TBuiltResponse {
        TBytes Header; // empty when nothing could be built
        TContentBlocks Content;
    };
    // Runs under the content cache's lock; the sending happens after it.
    TBuiltResponse BuildResponse(const String& lPath);

    THTTPHeaderFields FHeaders;
    String FMethod;
    String FURI;
    String FVersion;
    int64_t FContentLength = 0;
    int32_t FStatusCode = 0;
    String FAcceptLanguage;
    THTTPResponseStaticContentEvent FOnStaticContent;
};

// Writes all of lData (several sends when the socket takes less at a time); false when the connection fails.
bool SendAllBytes(TTCPBlockSocket& lSocket, const uint8_t* lData, size_t lSize);
