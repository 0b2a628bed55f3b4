// The built-in HTTP answers. Served files are kept as ready-made content blocks for a few minutes after
// their last use, so that repeated requests neither read nor hash the file again.
#include "net/vxSocketCommon.Response.h"

#include <map>
#include <mutex>
#include <typeinfo>

#include "common/vxCommonSysUtils.h"
#include "common/vxCommonSystem.h"
#include "common/vxCommonTimeZone.h"
#include "common/vxLog.h"
#include "common/vxMD5.h"
#include "net/vxSocketUri.h"
#include "platform/rtl/DateUtils.h"
#include "platform/socket/BlockSocket.h"

namespace {

// Builds HTTP responses as bytes, either from content the caller passes in or from a static file
// chosen by path. For a request, ParseRequest must run first, because BuildResponse takes the HTTP
// version and If-None-Match from the fields it fills. BuildResponse then finds the file, takes its
// blocks from the process-wide cache or reads and hashes it, and hands header and blocks to
// Response, which sends or returns them. HeaderLines writes the header for both routes, and
// ChunkedFor alone decides on chunking, so header and body framing agree. The cache and the frame
// option text are shared between threads, each under its own mutex.
constexpr int64_t cCacheLifetimeMs = 6 * 60 * 1000; // an item unused for 6 whole minutes is read again
const String cRobotsText = u"User-agent: *\r\nDisallow: /\r\n";

struct TMimeType {
    const char16_t* Extension;
    const char16_t* Type;
};
// Extensions stand here in lower case and without the dot, because GetMimeType lowers the name's
// extension before it compares.
constexpr TMimeType cMimeTypes[] = {
    {u"htm", u"text/html"},
    {u"html", u"text/html"},
    {u"txt", u"text/plain"},
    {u"css", u"text/css"},
    {u"xml", u"text/xml"},
    {u"wsdl", u"text/xml"},
    {u"rtf", u"text/richtext"},
    {u"rtx", u"text/richtext"},
    {u"jpg", u"image/jpeg"},
    {u"jpe", u"image/jpeg"},
    {u"jpeg", u"image/jpeg"},
    {u"gif", u"image/gif"},
    {u"bmp", u"image/bmp"},
    {u"ico", u"image/vnd.microsoft.icon"},
    {u"png", u"image/png"},
    {u"tif", u"image/tiff"},
    {u"tiff", u"image/tiff"},
    {u"exe", u"application/octet-stream"},
    {u"cab", u"application/vnd.ms-cab-compressed"},
    {u"pdf", u"application/pdf"},
    {u"xpi", u"application/x-xpinstall"},
    {u"crx", u"application/x-chrome-extension"},
    {u"chm", u"application/mshelp"},
    {u"js", u"application/x-javascript"},
    {u"au", u"audio/basic"},
    {u"wav", u"audio/x-wav"},
    {u"mid", u"audio/x-midi"},
    {u"swf", u"application/x-shockwave-flash"},
    {u"application", u"application/x-ms-application"},
    {u"manifest", u"application/x-ms-manifest"},
    {u"deploy", u"application/octet-stream"},
    {u"m3u8", u"application/x-mpegURL"},
    {u"ts", u"video/MP2T"},
    {u"dmg", u"application/x-apple-diskimage"},
    {u"jar", u"application/java-archive"},
    {u"jnlp", u"application/x-java-jnlp-file"},
};

struct TReason {
    int32_t Code;
    const char16_t* Phrase;
};
constexpr TReason cReasons[] = {
    {100, u"Continue"},
    {101, u"Switching Protocols"},
    {102, u"Processing"},
    {200, u"OK"},
    {201, u"Created"},
    {202, u"Accepted"},
    {203, u"Non-Authoritative Information"},
    {204, u"No Content"},
    {205, u"Reset Content"},
    {206, u"Partial Content"},
    {207, u"Multi-Status"},
    {208, u"Already Reported"},
    {226, u"IM Used"},
    {300, u"Multiple Choices"},
    {301, u"Moved Permanently"},
    {302, u"Found"},
    {303, u"See Other"},
    {304, u"Not Modified"},
    {305, u"Use Proxy"},
    {307, u"Temporary Redirect"},
    {308, u"Permanent Redirect"},
    {400, u"Bad Request"},
    {401, u"Unauthorized"},
    {402, u"Payment Required"},
    {403, u"Forbidden"},
    {404, u"Not Found"},
    {405, u"Method Not Allowed"},
    {406, u"Not Acceptable"},
    {407, u"Proxy Authentication Required"},
    {408, u"Request Timeout"},
    {409, u"Conflict"},
    {410, u"Gone"},
    {411, u"Length Required"},
    {412, u"Precondition Failed"},
    {413, u"Request Entity Too Large"},
    {414, u"Request-URI Too Long"},
    {415, u"Unsupported Media Type"},
    {416, u"Requested Range Not Satisfiable"},
    {417, u"Expectation Failed"},
    {418, u"I'm a teapot"},
    {422, u"Unprocessable Entity"},
    {423, u"Locked"},
    {424, u"Failed Dependency"},
    {426, u"Upgrade Required"},
    {428, u"Precondition Required"},
    {429, u"Too Many Requests"},
    {431, u"Request Header Fields Too Large"},
    {451, u"Unavailable For Legal Reasons"},
    {500, u"Internal Server Error"},
    {501, u"Not Implemented"},
    {502, u"Bad Gateway"},
    {503, u"Service Unavailable"},
    {504, u"Gateway Timeout"},
    {505, u"HTTP Version Not Supported"},
    {506, u"Variant Also Negotiates"},
    {507, u"Insufficient Storage"},
    {508, u"Loop Detected"},
    {510, u"Not Extended"},
    {511, u"Network Authentication Required"},
};

// One file's ready-made body. LastWriteTime and FileSize are compared with the file on disk at
// each request, and IsChunked records which framing the blocks already contain.
struct TContentCacheItem {
    std::shared_ptr<const std::vector<TBytes>>
        ContentArray; // shared with the responses being sent: a hit copies no bytes
    bool IsChunked = false;
    String ETag;
    TDateTime LastAccessTime{};
    uint64_t LastWriteTime = 0; // Windows file time
    uint64_t FileSize = 0;
};

// The process-wide state. Keys are file paths as given: on this system two names that differ in case
// are two files.
struct TContentCache {
    std::mutex Lock;
    std::map<String, TContentCacheItem> Items; // guarded by Lock
};

// Created on first use; C++ guarantees that concurrent first calls initialise the local static
// only once.
TContentCache& ContentCache() {
    static TContentCache cache;
    return cache;
}

// Written by SetFrameOptions (at start-up, by convention), read by every response.
std::mutex gFrameOptionsLock;
String gFrameOptions = u"SAMEORIGIN"; // guarded by gFrameOptionsLock

// Returns a copy made under the lock, so the caller can go on using the text while SetFrameOptions
// replaces it.
String FrameOptions() {
    std::lock_guard<std::mutex> g(gFrameOptionsLock);
    return gFrameOptions;
}

bool IsTokenChar(Char c) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || (c < 0x80 && String(u"!#$%&'*+-.^_`|~").find(c) != String::npos);
}

// Compares as text: "1.0" sorts below "1.1", and so does the empty version left by a request line
// without one. Such peers get neither a Date line nor chunking.
bool AtLeast11(const String& lVersion) {
    return CompareStr(lVersion, u"1.1") >= 0;
}

bool IsExe(const String& lFilename) {
    return UpperCase(ExtractFileExt(lFilename)) == u".EXE";
}

String Unquote(const String& s) {
    // The size test keeps a lone quote character from being taken as both the opening and the
    // closing one.
    return s.size() >= 2 && s.front() == u'"' && s.back() == u'"' ? s.substr(1, s.size() - 2) : s;
}

// Quotes on either side make no difference, since the stored tag has none while the header
// normally does. An absent or empty If-None-Match never matches, so the full content is sent.
bool ETagMatches(const String& lIfNoneMatch, const String& lETag) {
    const String a = Unquote(lIfNoneMatch);
    return !a.empty() && a == Unquote(lETag);
}

// Printable ASCII goes into a quoted string; a value with any other character, control characters
// included, takes the percent-encoded UTF-8 form with "*=".
String HeaderParameter(const String& lName, const String& lValue) {
    bool printable = true;
    for (Char c : lValue)
        printable = printable && c >= 0x20 && c <= 0x7E;
    if (!printable) return lName + u"*=UTF-8''" + TUri::EscapeDataString(lValue, RFC3986);
    String quoted;
    for (Char c : lValue) {
        if (c == u' ' || c == u'"' || c == u'\\') quoted += u'\\';
        quoted += c;
    }
    return lName + u"=\"" + quoted + u"\"";
}

bool IsTextType(const String& t) {
    for (const char16_t* k : {u"text", u"html", u"javascript", u"json", u"xml"})
        if (ContainsText(t, k)) return true;
    return false;
}

// Writes the whole header including the empty line that ends it. lContentLength is the length of
// the plain content, without chunk framing, and several lines depend on whether it is above zero.
// The caller must pass the same lChunked that it uses to frame the body.
String HeaderLines(int32_t lStatusCode, const String& lVersion, int64_t lContentLength, const String& lContentType,
                   const String& lFilename, const String& lETag, const TStringDynArray& lAdditionalHeaders,
                   bool lChunked) {
    String h = u"HTTP/" + lVersion + u" " + IntToStr(lStatusCode) + u" " +
               THTTPResponseHelper::GetReasonPhrase(lStatusCode) + u"\r\n";
    if (AtLeast11(lVersion)) {
        TvxDateTime now;
        now.SetUTCDateTime(NowUTC());
        h += u"Date: " + now.GetHTTPDate() + u"\r\n";
    }
    if (lContentLength > 0 && !lContentType.empty()) h += u"Content-Type: " + lContentType + u"\r\n";
    // A 304 has no body and so gets neither line. Otherwise exactly one of them is written, since
    // a chunked body carries its own lengths.
    if (lStatusCode != 304)
        h += lChunked ? String(u"Transfer-Encoding: chunked\r\n")
                      : u"Content-Length: " + IntToStr(lContentLength) + u"\r\n";
    if (IsExe(lFilename))
        h += u"Content-Disposition: attachment; " + HeaderParameter(u"filename", lFilename) +
             u"\r\nContent-Transfer-Encoding: binary\r\n";
    if (lStatusCode < 300 || lContentLength > 0) {
        if (const String fo = FrameOptions(); !fo.empty()) h += u"X-Frame-Options: " + fo + u"\r\n";
        h += u"X-Content-Type-Options: nosniff\r\nX-XSS-Protection: 1; mode=block\r\n";
    }
    const bool success = lStatusCode >= 200 && lStatusCode <= 299;
    // A redirect from 300 to 303 without content gets no caching lines at all.
    if (success || lStatusCode >= 304 || lContentLength > 0) {
        // Images come first because a type such as image/svg+xml would otherwise count as text
        // through "xml". Scripts are the exception among text types: application/x-javascript may
        // be cached, text/html may not.
        const bool cacheableType = StartsText(u"image/", lContentType) || !IsTextType(lContentType) ||
                                   ContainsText(lContentType, u"javascript");
        // Without a file name nothing is marked cacheable, so generated answers go out with
        // no-store. An ETag line is written only together with the public form.
        const bool cacheable =
            !lFilename.empty() && ((success && lContentLength > 0) || lStatusCode >= 304) && cacheableType;
        if (cacheable) {
            h += u"Cache-Control: public, max-age=600\r\n";
            if (!lETag.empty()) h += u"ETag: \"" + lETag + u"\"\r\n";
        } else {
            h += u"Cache-Control: no-cache, no-store, must-revalidate, private\r\nPragma: no-cache\r\n";
        }
    }
    // The list alternates name and value. Testing i + 1 skips a last name without a value and also
    // works for an empty list, where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < lAdditionalHeaders.size(); i += 2)
        h += lAdditionalHeaders[i] + u": " + lAdditionalHeaders[i + 1] + u"\r\n";
    return h + u"\r\n";
}

// Flattens the fields into the alternating name and value list that HeaderLines reads in steps of
// two.
TStringDynArray NameValues(const THTTPHeaderFields& lFields) {
    TStringDynArray a;
    for (const auto& [name, value] : lFields.Lines) {
        a.push_back(name);
        a.push_back(value);
    }
    return a;
}

// Chunking needs content of at least cChunkedFrom bytes, a peer of version 1.1 or later, and a
// file that is not an .exe. BuildResponse also calls this to check whether cached blocks suit the
// current peer.
bool ChunkedFor(int64_t lLength, const String& lVersion, const String& lFilename) {
    return lLength >= THTTPResponseHelper::cChunkedFrom && AtLeast11(lVersion) && !IsExe(lFilename);
}

String LowerHex(const TBytes& b) {
    static const char cDigits[] = "0123456789abcdef";
    String s;
    for (uint8_t x : b) {
        s += Char(cDigits[x >> 4]);
        s += Char(cDigits[x & 15]);
    }
    return s;
}

void Append(TBytes& to, const TBytes& from) {
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

// Loops because SendBuffer may take only part of the data. Each call is capped at 1 << 20 bytes,
// which also keeps the size within int. On failure the part already sent stays sent, so the peer
// may hold an incomplete response.
bool SendAllBytes(TTCPBlockSocket& lSocket, const uint8_t* lData, size_t lSize) {
    while (lSize > 0) {
        const int n = lSocket.SendBuffer(lData, int(std::min<size_t>(lSize, 1 << 20)));
        if (n <= 0) return false;
        lData += n;
        lSize -= size_t(n);
    }
    return true;
}

// ---------------------------------------------------------------- class functions

void THTTPResponseHelper::SetFrameOptions(TFrameOptionsType lFrameOptionsType, const String& lURI) {
    static const String cTexts[] = {u"", u"DENY", u"SAMEORIGIN", u"ALLOW-FROM"};
    // The enum value is the index into cTexts, so the table must keep the enum's order. A value
    // above foAllowFrom gives an empty text, and HeaderLines then leaves out X-Frame-Options.
    String text = lFrameOptionsType <= foAllowFrom ? cTexts[lFrameOptionsType] : String();
    if (lFrameOptionsType == foAllowFrom) text += u" " + lURI;
    std::lock_guard<std::mutex> g(gFrameOptionsLock);
    gFrameOptions = text;
}

// Walks back from the end over letters, digits and underscores and accepts the run only if a dot
// stands before it. "/img/Logo.PNG" gives "PNG", then "png" and image/png. A name without a dot,
// one ending in a dot and an unlisted extension all give an empty text, which BuildResponse treats
// as type unknown.
String THTTPResponseHelper::GetMimeType(const String& lFilename) {
    size_t i = lFilename.size();
    while (i > 0 && (IsAsciiLetter(lFilename[i - 1]) || IsAsciiDigit(lFilename[i - 1]) || lFilename[i - 1] == u'_'))
        --i;
    if (i == lFilename.size() || i == 0 || lFilename[i - 1] != u'.') return {};
    const String ext = LowerCase(lFilename.substr(i));
    for (const TMimeType& m : cMimeTypes)
        if (ext == m.Extension) return m.Type;
    return {};
}

String THTTPResponseHelper::GetReasonPhrase(int32_t lStatusCode) {
    for (const TReason& r : cReasons)
        if (r.Code == lStatusCode) return r.Phrase;
    // An unlisted code gets an empty phrase; the status line is still written, with nothing after
    // the space.
    return {};
}

// lIsChunked tells the caller how to frame the body that follows, as the header has already
// announced it. An exception is logged and gives an empty result, which Response takes as nothing
// to send.
TBytes THTTPResponseHelper::CreateHTTPResponseHeader(int32_t lStatusCode, const String& lVersion,
                                                     int64_t lContentLength, const String& lContentType,
                                                     const String& lFilename, const String& lETag,
                                                     const TStringDynArray& lAdditionalHeaders, bool& lIsChunked) {
    lIsChunked = false;
    try {
        lIsChunked = ChunkedFor(lContentLength, lVersion, lFilename);
        return UTF8Bytes(HeaderLines(lStatusCode, lVersion, lContentLength, lContentType, lFilename, lETag,
                                     lAdditionalHeaders, lIsChunked));
    } catch (const std::exception& E) {
        LogClassMethodException(&typeid(THTTPResponseHelper), E, u"CreateHTTPResponseHeader");
        return {};
    }
}

// Plain content becomes one block, or none when empty. Chunked content is cut into pieces of at
// most cMaxChunkPiece bytes, each with its hexadecimal length line and a closing line break. Five
// bytes give the single block "0005", CRLF, the bytes, CRLF, then the end marker.
std::vector<TBytes> THTTPResponseHelper::CreateHTTPResponseContentArray(const TBytes& lContent, bool lIsChunked) {
    std::vector<TBytes> blocks;
    if (!lIsChunked) {
        if (!lContent.empty()) blocks.push_back(lContent);
        return blocks;
    }
    for (size_t pos = 0; pos < lContent.size(); pos += cMaxChunkPiece) {
        const size_t n = std::min(cMaxChunkPiece, lContent.size() - pos);
        TBytes b = UTF8Bytes(IntToHex(n, 4) + u"\r\n");
        b.insert(b.end(), lContent.begin() + ptrdiff_t(pos), lContent.begin() + ptrdiff_t(pos + n));
        b.push_back('\r');
        b.push_back('\n');
        blocks.push_back(std::move(b));
    }
    // Empty chunked content still needs the end marker, so an empty block is added to hold it;
    // back() on an empty vector would be undefined.
    if (blocks.empty()) blocks.emplace_back();
    Append(blocks.back(), UTF8Bytes(u"0\r\n\r\n"));
    return blocks;
}

TBytes THTTPResponseHelper::CreateHTTPResponse(int32_t lStatusCode, const String& lVersion, const TBytes& lContent,
                                               const String& lContentType, const String& lFilename,
                                               const TStringDynArray& lAdditionalHeaders) {
    try {
        // Decided once and used for both header and blocks, so the announced form and the framing
        // cannot differ.
        const bool chunked = ChunkedFor(int64_t(lContent.size()), lVersion, lFilename);
        TBytes r = UTF8Bytes(HeaderLines(lStatusCode, lVersion, int64_t(lContent.size()), lContentType, lFilename,
                                         String(), lAdditionalHeaders, chunked));
        for (const TBytes& b : CreateHTTPResponseContentArray(lContent, chunked))
            Append(r, b);
        return r;
    } catch (const std::exception& E) {
        LogClassMethodException(&typeid(THTTPResponseHelper), E, u"CreateHTTPResponse");
        return {};
    }
}

TBytes THTTPResponseHelper::CreateHTTPResponse(int32_t lStatusCode, const String& lVersion, const TBytes& lContent,
                                               const String& lContentType, const String& lFilename,
                                               const THTTPHeaderFields& lAdditionalHeaders) {
    return CreateHTTPResponse(lStatusCode, lVersion, lContent, lContentType, lFilename, NameValues(lAdditionalHeaders));
}

TBytes THTTPResponseHelper::CreateHTTPResponse(int32_t lStatusCode, const String& lVersion, const TBytes& lContent,
                                               const String& lContentType, const String& lFilename) {
    return CreateHTTPResponse(lStatusCode, lVersion, lContent, lContentType, lFilename, TStringDynArray{});
}

TBytes THTTPResponseHelper::CreateHTTPResponse(int32_t lStatusCode, const String& lVersion,
                                               const THTTPHeaderFields& lAdditionalHeaders) {
    // The content is empty, so HeaderLines does not write the text/html type passed here.
    return CreateHTTPResponse(lStatusCode, lVersion, TBytes{}, u"text/html", String(), NameValues(lAdditionalHeaders));
}

TBytes THTTPResponseHelper::CreateHTTPResponse(int32_t lStatusCode, const String& lVersion,
                                               const TStringDynArray& lAdditionalHeaders) {
    return CreateHTTPResponse(lStatusCode, lVersion, TBytes{}, u"text/html", String(), lAdditionalHeaders);
}

// ---------------------------------------------------------------- one request

void THTTPResponseHelper::ParseRequest(const String& lRequest) {
    Guarded(this, u"ParseRequest", [&] {
        FHeaders.Parse(lRequest);
        // Cleared before parsing, so a malformed line cannot leave values from the previous
        // request behind. Parts that are not found stay empty.
        FMethod.clear();
        FURI.clear();
        FVersion.clear();
        const String& line = FHeaders.StatusLine;
        size_t i = 0;
        while (i < line.size() && IsTokenChar(line[i]))
            ++i;
        FMethod = line.substr(0, i);
        // Takes the request line apart. For "GET /a.txt HTTP/1.1" the method ends at 3, the
        // address runs from 4 to the space at 10, and the version digits from 16 to 18 give "1.1".
        // Without a second space both FURI and FVersion stay empty.
        const size_t space = FMethod.empty() ? String::npos : line.find(u' ', i);
        if (space != String::npos) {
            size_t t = space;
            while (t < line.size() && line[t] < 0x21)
                ++t;
            const size_t te = line.find(u' ', t);
            if (te != String::npos) {
                FURI = line.substr(t, te - t);
                size_t v = te;
                while (v < line.size() && line[v] == u' ')
                    ++v;
                // v is at most the line's length, where compare is still allowed and simply finds
                // no match, so trailing spaces do no harm.
                if (line.compare(v, 5, u"HTTP/") == 0) {
                    size_t e = v + 5;
                    while (e < line.size() && IsAsciiDigit(line[e]))
                        ++e;
                    if (e < line.size() && line[e] == u'.') ++e;
                    while (e < line.size() && IsAsciiDigit(line[e]))
                        ++e;
                    FVersion = line.substr(v + 5, e - v - 5);
                }
            }
        }
        FAcceptLanguage = FHeaders.GetValue(u"Accept-Language");
    });
}

// Picks the first existing folder below lPath in the order of the client's languages, with "en" as
// the last resort. Returns an empty text when none exists, otherwise the path with its trailing
// delimiter. ParseRequest must have filled FAcceptLanguage.
String THTTPResponseHelper::GetLanguageSubfolder(const String& lPath) {
    return Guarded(this, u"GetLanguageSubfolder", String(), [&] {
        const String base = IncludeTrailingPathDelimiter(lPath);
        const TStringDynArray languages = vxHTTPLanguages(FAcceptLanguage);
        auto isRequested = [&](const String& s) {
            for (const String& l : languages)
                if (SameText(l, s)) return true;
            return false;
        };
        TStringDynArray candidates;
        for (const String& l : languages) {
            candidates.push_back(l);
            // The bare language follows its regional form unless the client lists it separately,
            // in which case it keeps its own rank. The languages de-AT, fr give de-AT, de, fr, en;
            // but de-AT, fr, de give de-AT, fr, de, en.
            if (const size_t dash = l.find(u'-'); dash != String::npos && !isRequested(l.substr(0, dash)))
                candidates.push_back(l.substr(0, dash));
        }
        if (std::none_of(candidates.begin(), candidates.end(), [](const String& c) { return c == u"en"; }))
            candidates.push_back(u"en");
        for (const String& c : candidates)
            if (DirectoryExists(base + c)) return base + c + PathDelim;
        return String();
    });
}

// Without a socket the result is the header followed by the content blocks. With a socket
// everything is sent from here and the result stays empty, whether or not sending succeeded.
// BuildResponse has released the cache lock by then, so a slow peer does not hold up other
// requests.
std::vector<TBytes> THTTPResponseHelper::Response(const String& lPath, TTCPBlockSocket* lTCPBlockSocket) {
    return Guarded(this, u"Response", std::vector<TBytes>{}, [&] {
        const TBuiltResponse r = BuildResponse(lPath);
        std::vector<TBytes> blocks;
        if (r.Header.empty()) return blocks;
        if (!lTCPBlockSocket) {
            blocks.push_back(r.Header);
            if (r.Content) blocks.insert(blocks.end(), r.Content->begin(), r.Content->end());
            return blocks;
        }
        // Content is null for a 304 and a 404, and then the header is the whole response.
        if (!SendAllBytes(*lTCPBlockSocket, r.Header.data(), r.Header.size()) || !r.Content) return blocks;
        for (const TBytes& b : *r.Content)
            if (!b.empty() && !SendAllBytes(*lTCPBlockSocket, b.data(), b.size())) break;
        return blocks;
    });
}

THTTPResponseHelper::TBuiltResponse THTTPResponseHelper::BuildResponse(const String& lPath) {
    FStatusCode = 0;
    FContentLength = 0;
    TBytes header, body;
    TContentBlocks content;
    bool chunked = false;
    String etag, filePath, fileName;
    String contentType = GetMimeType(lPath);
    // The handler maps the requested path to a file; if filePath stays empty, only the built-in
    // robots text can still give content.
    if (FOnStaticContent) FOnStaticContent(this, lPath, filePath, contentType);
    int64_t size = 0, lastWrite = 0;
    bool exists = false;
    if (!filePath.empty()) {
        fileName = ExtractFileName(filePath);
        if (contentType.empty()) contentType = GetMimeType(fileName);
        exists = GetFileTimes(filePath, size, lastWrite);
    }
    // Used only when no such file exists. Clearing both names keeps the text out of the cache
    // lookup and makes HeaderLines forbid caching it.
    if (!exists && LowerCase(lPath) == u"/robots.txt") {
        body = UTF8Bytes(cRobotsText);
        contentType = u"text/plain";
        filePath.clear();
        fileName.clear();
    }
    const String ifNoneMatch = FHeaders.GetValue(u"If-None-Match");
    TContentCache& cache = ContentCache();
    // Held until the function returns, through reading and hashing too, so two requests for one
    // new file do not both read it, and the item reference below stays valid.
    std::lock_guard<std::mutex> g(cache.Lock);
    bool cached = false;
    if (!filePath.empty()) {
        const auto it = cache.Items.find(filePath);
        if (it != cache.Items.end()) {
            TContentCacheItem& item = it->second;
            // The blocks are ready-made for one transfer form; a peer of the other HTTP version gets the
            // file read again (and the item replaced), never chunk framing it did not ask for.
            const bool fresh = MilliSecondsBetween(NowUTC(), item.LastAccessTime) < cCacheLifetimeMs && exists &&
                               item.LastWriteTime == uint64_t(lastWrite) && item.FileSize == uint64_t(size) &&
                               item.IsChunked == ChunkedFor(int64_t(item.FileSize), FVersion, fileName);
            if (fresh) {
                FStatusCode = 200;
                FContentLength = int64_t(item.FileSize);
                content = item.ContentArray;
                chunked = item.IsChunked;
                etag = item.ETag;
                // Each hit starts the lifetime anew, so a file in steady use stays cached until it
                // changes.
                item.LastAccessTime = NowUTC();
                cached = true;
            } else {
                cache.Items.erase(it);
            }
        }
    }
    if (cached) {
        if (ETagMatches(ifNoneMatch, etag)) {
            FStatusCode = 304;
            // Drops only this response's reference; the cached item keeps the blocks for later
            // requests.
            content.reset();
        }
        header =
            CreateHTTPResponseHeader(FStatusCode, FVersion, FContentLength, contentType, fileName, etag, {}, chunked);
    } else {
        // The robots text has already filled body and is not overwritten. A file whose type is
        // still unknown is not read and ends in the 404 below.
        if (body.empty() && exists && !contentType.empty()) body = ReadFileBytes(filePath);
        if (!body.empty() && !contentType.empty()) {
            FStatusCode = 200;
            FContentLength = int64_t(body.size());
            etag = LowerHex(MD5Bytes(body));
            // FContentLength keeps the full size even for a 304, although HeaderLines then writes
            // no length line.
            if (ETagMatches(ifNoneMatch, etag)) FStatusCode = 304;
            header = CreateHTTPResponseHeader(FStatusCode, FVersion, FContentLength, contentType, fileName, etag, {},
                                              chunked);
            // Must follow the header call, which sets chunked. The blocks are built even for a
            // 304, so that the file just read can still be cached.
            if (chunked || !body.empty())
                content = std::make_shared<const std::vector<TBytes>>(CreateHTTPResponseContentArray(body, chunked));
        } else {
            FStatusCode = 404;
            header = CreateHTTPResponseHeader(404, FVersion, 0, String(), String(), String(), {}, chunked);
        }
        // The exists test keeps the robots text out, as its file path is empty. The item shares
        // the blocks with this response instead of copying them.
        if (exists && FContentLength > 0 && content && !content->empty()) {
            TContentCacheItem item;
            item.ContentArray = content;
            item.IsChunked = chunked;
            item.ETag = etag;
            item.LastAccessTime = NowUTC();
            // Time and size were taken before the file was read. If it is written in between and
            // either value changes, the next request finds a difference and reads it again.
            item.LastWriteTime = uint64_t(lastWrite);
            item.FileSize = uint64_t(size);
            cache.Items[filePath] = std::move(item);
        }
        // Has to come after the item is stored; clearing the content earlier would leave the cache
        // without the file.
        if (FStatusCode == 304) content.reset();
    }
    return {std::move(header), std::move(content)};
}
