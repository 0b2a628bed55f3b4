// The built-in HTTP answers without a socket: request parsing, header rules, files and the content cache.
#include "net/vxSocketCommon.Response.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/TestSupport.h"

namespace {

// Copies byte for byte, so a zero byte does not end the text and offsets in the string equal
// offsets in the response.
std::string Text(const TBytes& b) {
    return std::string(b.begin(), b.end());
}

// Keeps the order of the blocks, header first, so chunk framing that spans two blocks can be
// checked as one string.
std::string Joined(const std::vector<TBytes>& blocks) {
    std::string s;
    for (const TBytes& b : blocks)
        s += Text(b);
    return s;
}

// Includes the closing empty line, so the size of the result is also the offset of the first body
// byte. That line must be present: without it find gives npos, adding 4 wraps around to 3, and
// only three characters come back.
std::string HeaderOf(const std::string& response) {
    return response.substr(0, response.find("\r\n\r\n") + 4);
}

// Fills the file with a to z over and over, so the start of a body is recognisable. Opening it for
// output empties an existing file first, which lets a test shrink a file under the same path.
void WriteFile(const std::string& path, size_t size) {
    std::ofstream f(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i)
        f.put(char('a' + i % 26));
}

// A helper that serves every request path from one file.
struct TServedFile {
    std::string Path;
    THTTPResponseHelper Helper;
    // The request is parsed once, so its HTTP version governs every later Get. The handler
    // captures this, so the object must stay where it was created; a copy's handler would still
    // read the Path of the first one.
    TServedFile(const std::string& path, const String& request) : Path(path) {
        Helper.ParseRequest(request);
        // Only the file path is set and lMimeType stays as it came, so the content type has to
        // follow from the extension. The 404 expected for data.unknownext rests on that.
        Helper.SetOnStaticContent(
            [this](THTTPResponseHelper*, const String&, String& lFilePath, String&) { lFilePath = UTF8Decode(Path); });
    }
    // The null socket makes Response hand back the blocks instead of sending them.
    std::string Get(const String& path) { return Joined(Helper.Response(path, nullptr)); }
};

} // namespace

TEST(HTTPResponse, ParseRequestLine) {
    // The rows fix these rules: runs of spaces between the parts are skipped, percent-encoding
    // stays, a lower-case "http/" yields no version, and text after the version number is ignored.
    // With no version part, as in "GET /x", the method is kept but the URI stays empty; a leading
    // space leaves all three empty.
    const struct {
        String Request, Method, URI, Version;
    } cases[] = {
        {u"GET /a%20b HTTP/1.1\r\nHost: x\r\n\r\n", u"GET", u"/a%20b", u"1.1"},
        {u"GET /x\r\n\r\n", u"GET", u"", u""},
        {u"POST  /p   HTTP/2\r\n\r\n", u"POST", u"/p", u"2"},
        {u"GET /p http/1.1\r\n\r\n", u"GET", u"/p", u""},
        {u"GET /p HTTP/1.1junk\r\n\r\n", u"GET", u"/p", u"1.1"},
        {u" GET /p HTTP/1.1\r\n\r\n", u"", u"", u""},
        {u"\r\n\r\n", u"", u"", u""},
    };
    for (const auto& c : cases) {
        THTTPResponseHelper h;
        h.ParseRequest(c.Request);
        // All rows fail at the same source line, so the request is printed to tell them apart.
        EXPECT_EQ(h.GetMethod(), c.Method) << UTF8Encode(c.Request);
        EXPECT_EQ(h.GetURI(), c.URI) << UTF8Encode(c.Request);
        EXPECT_EQ(h.GetVersion(), c.Version) << UTF8Encode(c.Request);
    }
}

TEST(HTTPResponse, MimeTypesAndReasons) {
    // Case is ignored, but the extension has to end the name: a query must be cut off first, as
    // "b.jpg?x" finds nothing. A name that is nothing but an extension still counts.
    const std::pair<String, String> cases[] = {
        {u"/a/b.JPG", u"image/jpeg"},
        {u"/a/b.jpg?x", u""},
        {u"movie.ts", u"video/MP2T"},
        {u"x.m3u8", u"application/x-mpegURL"},
        {u"noext", u""},
        {u"/a.", u""},
        {u"setup.exe", u"application/octet-stream"},
        {u".html", u"text/html"},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(THTTPResponseHelper::GetMimeType(name), type) << UTF8Encode(name);
    EXPECT_EQ(THTTPResponseHelper::GetReasonPhrase(418), u"I'm a teapot");
    EXPECT_EQ(THTTPResponseHelper::GetReasonPhrase(299), u"");
    const std::string r = Text(THTTPResponseHelper::CreateHTTPResponse(299, u"1.0", TStringDynArray{}));
    EXPECT_EQ(r.substr(0, r.find("\r\n") + 2), "HTTP/1.0 299 \r\n"); // an unknown code leaves the phrase empty
}

TEST(HTTPResponse, WholeResponsesForHandlers) {
    // 40000 bytes lie above cChunkedFrom (32768), so the size alone would allow chunking, and
    // above cMaxChunkPiece (32767), so a chunked body needs two pieces.
    const TBytes content(40000, 'x');
    // An executable never goes chunked and is offered as a download.
    std::string r =
        Text(THTTPResponseHelper::CreateHTTPResponse(200, u"1.1", content, u"application/octet-stream", u"setup.exe"));
    std::string h = HeaderOf(r);
    EXPECT_NE(h.find("Content-Length: 40000\r\n"), std::string::npos) << h;
    EXPECT_NE(h.find("Content-Disposition: attachment; filename=\"setup.exe\"\r\n"), std::string::npos) << h;
    EXPECT_NE(h.find("Content-Transfer-Encoding: binary\r\n"), std::string::npos);
    EXPECT_NE(h.find("Cache-Control: public, max-age=600\r\n"), std::string::npos);
    EXPECT_EQ(r.size(), h.size() + content.size());
    // A name with a character outside ASCII goes out as percent-encoded UTF-8: U+00FC becomes the
    // two bytes C3 BC.
    r = Text(
        THTTPResponseHelper::CreateHTTPResponse(200, u"1.1", TBytes{1}, u"application/octet-stream", u"\u00FCber.exe"));
    EXPECT_NE(r.find("filename*=UTF-8''%C3%BCber.exe\r\n"), std::string::npos) << r;
    // Inside the quoted file name a space, a quote and a backslash each get a backslash in front.
    // The literals here double them once more for C++.
    r = Text(THTTPResponseHelper::CreateHTTPResponse(200, u"1.1", TBytes{1}, u"application/octet-stream",
                                                     u"my \"set\\up\".exe"));
    EXPECT_NE(r.find("filename=\"my\\ \\\"set\\\\up\\\".exe\"\r\n"), std::string::npos) << r;
    // The same body under another name and HTTP/1.1 goes chunked; HTTP/1.0 never, and without a Date line.
    r = Text(THTTPResponseHelper::CreateHTTPResponse(200, u"1.1", content, u"video/MP2T", u"movie.ts"));
    h = HeaderOf(r);
    EXPECT_NE(h.find("Transfer-Encoding: chunked\r\n"), std::string::npos);
    EXPECT_NE(h.find("Date: "), std::string::npos);
    EXPECT_EQ(h.find("Content-Length"), std::string::npos);
    // 7FFF is 32767 in hexadecimal, the largest piece allowed.
    EXPECT_EQ(r.substr(h.size(), 6), "7FFF\r\n");
    // The offset skips the six characters of the size line and the whole first piece. What remains
    // is 40000 - 32767 = 7233 bytes, which is 1C41 in hexadecimal.
    EXPECT_EQ(r.substr(h.size() + 6 + 32767, 8), "\r\n1C41\r\n");
    // The first CR LF closes the second piece; the chunk of size zero and an empty line then end
    // the body.
    EXPECT_EQ(r.substr(r.size() - 7), "\r\n0\r\n\r\n");
    r = Text(THTTPResponseHelper::CreateHTTPResponse(200, u"1.0", content, u"video/MP2T", u"movie.ts"));
    h = HeaderOf(r);
    EXPECT_EQ(h.find("Date: "), std::string::npos);
    EXPECT_NE(h.find("Content-Length: 40000\r\n"), std::string::npos);
    // Handlers' extra headers come last; text types are never cached by the peer.
    r = Text(THTTPResponseHelper::CreateHTTPResponse(200, u"1.1", TBytes{'<', '>'}, u"text/html", u"a.html",
                                                     THTTPHeaderFields::Create(u"X-A", u"1")));
    h = HeaderOf(r);
    // Searching for one joined string checks the order too: the handler's header must stand
    // directly before the empty line.
    EXPECT_NE(
        h.find("Cache-Control: no-cache, no-store, must-revalidate, private\r\nPragma: no-cache\r\nX-A: 1\r\n\r\n"),
        std::string::npos)
        << h;
    // Nothing in the call asks for this line; it comes from the process-wide frame option.
    EXPECT_NE(h.find("X-Frame-Options: SAMEORIGIN\r\n"), std::string::npos);
}

TEST(HTTPResponse, FrameOptions) {
    // The setter is static, so the choice applies to all later responses of the process, not to
    // one helper.
    THTTPResponseHelper::SetFrameOptions(THTTPResponseHelper::foAllowFrom, u"https://a.example");
    std::string r = Text(THTTPResponseHelper::CreateHTTPResponse(200, u"1.1", TStringDynArray{}));
    EXPECT_NE(r.find("X-Frame-Options: ALLOW-FROM https://a.example\r\n"), std::string::npos);
    THTTPResponseHelper::SetFrameOptions(THTTPResponseHelper::foNone);
    r = Text(THTTPResponseHelper::CreateHTTPResponse(200, u"1.1", TStringDynArray{}));
    EXPECT_EQ(r.find("X-Frame-Options"), std::string::npos);
    // Puts back the value that WholeResponsesForHandlers expects; left at foNone, that test would
    // fail when run later in the same process.
    THTTPResponseHelper::SetFrameOptions(THTTPResponseHelper::foSameOrigin);
}

// The cached blocks of a file are chunk-framed for HTTP/1.1 peers; an HTTP/1.0 peer after them must still
// get the plain bytes its Content-Length announces.
TEST(HTTPResponse, CachedFileKeepsTransferFormPerVersion) {
    vxtest::TempDir dir;
    const std::string file = dir.File("movie.ts");
    WriteFile(file, 40000);
    // The HTTP/1.1 request has to come first, as it fills the cache with chunk-framed blocks. In
    // the other order the HTTP/1.0 request would not meet them.
    TServedFile v11(file, u"GET /m HTTP/1.1\r\n\r\n");
    std::string r = v11.Get(u"/m");
    EXPECT_NE(HeaderOf(r).find("Transfer-Encoding: chunked"), std::string::npos);
    EXPECT_EQ(v11.Helper.GetStatusCode(), 200);
    TServedFile v10(file, u"GET /m HTTP/1.0\r\n\r\n");
    r = v10.Get(u"/m");
    const std::string h = HeaderOf(r);
    EXPECT_NE(h.find("Content-Length: 40000\r\n"), std::string::npos) << h;
    // Any chunk framing left in the body, such as size lines or CR LF pairs, would push the count
    // above 40000.
    EXPECT_EQ(r.size() - h.size(), 40000u);
    EXPECT_EQ(r.substr(h.size(), 4), "abcd");
    // A changed file is read again, not served from the cache.
    WriteFile(file, 100);
    // HTTP/1.0 again, because its body carries no framing and its size must equal the new file
    // size exactly.
    TServedFile again(file, u"GET /m HTTP/1.0\r\n\r\n");
    r = again.Get(u"/m");
    EXPECT_EQ(r.size() - HeaderOf(r).size(), 100u);
    // A file without a known content type, and a missing file, give 404.
    WriteFile(dir.File("data.unknownext"), 10);
    TServedFile unknown(dir.File("data.unknownext"), u"GET /x HTTP/1.1\r\n\r\n");
    EXPECT_EQ(unknown.Get(u"/x").substr(0, 22), "HTTP/1.1 404 Not Found");
    TServedFile missing(dir.File("none.html"), u"GET /x HTTP/1.1\r\n\r\n");
    EXPECT_EQ(missing.Get(u"/x").substr(0, 22), "HTTP/1.1 404 Not Found");
}

TEST(HTTPResponse, LanguageSubfolder) {
    vxtest::TempDir dir;
    // Only "de" and "en" exist, so each row shows which of the two is reached once the languages
    // without a folder are passed over.
    ASSERT_TRUE(ForceDirectories(dir.UPath() + u"de"));
    ASSERT_TRUE(ForceDirectories(dir.UPath() + u"en"));
    const std::pair<String, String> cases[] = {
        {u"fr, de-CH;q=0.8", u"de/"}, // the main language after a regional one
        {u"fr", u"en/"},              // English last
        {u"de-CH, de;q=0.1", u"de/"},
    };
    for (const auto& [languages, folder] : cases) {
        THTTPResponseHelper h;
        h.ParseRequest(u"GET / HTTP/1.1\r\nAccept-Language: " + languages + u"\r\n\r\n");
        EXPECT_EQ(h.GetLanguageSubfolder(UTF8Decode(dir.Path())), dir.UPath() + folder) << UTF8Encode(languages);
    }
    THTTPResponseHelper h;
    h.ParseRequest(u"GET / HTTP/1.1\r\n\r\n");
    // With neither a requested language nor an "en" folder the answer is empty, not the path
    // itself.
    vxtest::TempDir empty;
    EXPECT_EQ(h.GetLanguageSubfolder(empty.UPath()), u"");
}
