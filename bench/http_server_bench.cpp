// The per-request work of the built-in HTTP server without the network: URI parsing, cutting pipelined
// requests from the stream, and building the answer from the content cache.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "net/vxSocketTCP.Listen.h"
#include "net/vxSocketUri.h"
#include "platform/rtl/SysUtils.h"

namespace {

void BM_UriParse(benchmark::State& state) {
    // The path holds "." and ".." segments, so there is normalizing to do: by the RFC 3986 rules
    // /join/./room/../meeting reduces to /join/meeting.
    const String text = u"http://User@Conference.Example.com:8443/join/./room/../meeting?id=12345&pw=a%20b#top";
    for (auto _ : state) {
        TUri u(text);
        benchmark::DoNotOptimize(u.GetAbsolutePath());
    }
}
BENCHMARK(BM_UriParse);

void BM_UriResolve(benchmark::State& state) {
    const TUri base(u"http://h/a/b/c/d/e");
    for (auto _ : state) {
        // Merged with the base's directory /a/b/c/d/, the two leading ".." climb to /a/b/, and
        // "./y/../z" leaves z: the path comes to /a/b/x/z.
        TUri u(&base, u"../../x/./y/../z?q=1");
        benchmark::DoNotOptimize(u.GetAbsolutePath());
    }
}
BENCHMARK(BM_UriResolve);

// 100 pipelined requests per stream, fed in reads of 1,460 bytes (one Ethernet segment).
void BM_RequestReader(benchmark::State& state) {
    std::string stream;
    for (int i = 0; i < 100; ++i)
        stream += "GET /static/file" + std::to_string(i) +
                  ".js HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nUser-Agent: bench\r\nAccept: */*\r\n"
                  "Accept-Language: de-CH, de;q=0.9, en;q=0.5\r\nIf-None-Match: \"0123456789abcdef\"\r\n\r\n";
    const auto* data = reinterpret_cast<const uint8_t*>(stream.data());
    for (auto _ : state) {
        THTTPRequestReader reader;
        String request;
        TBytes content;
        int n = 0;
        // A request is 166 or 167 bytes, so the 16,690-byte stream takes 12 reads, the last of 630
        // bytes. A full read holds between eight and nine requests, so a request is usually cut at
        // its end and completed by the next Append.
        for (size_t pos = 0; pos < stream.size(); pos += 1460) {
            reader.Append(data + pos, std::min<size_t>(1460, stream.size() - pos));
            // Drains what the read completed before more is appended; any other result ends the
            // loop, such as a request still partial.
            while (reader.Next(request, content) == THTTPRequestReader::rrRequest)
                ++n;
        }
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
    // The 100 must match the number of requests built into the stream above.
    state.SetItemsProcessed(int64_t(state.iterations()) * 100);
}
BENCHMARK(BM_RequestReader);

// A cached 40,000-byte file answered to an HTTP/1.1 request (chunked).
void BM_CachedFileResponse(benchmark::State& state) {
    std::string dir = (std::filesystem::temp_directory_path() / "vxbench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so dir holds the real name only after this call.
    if (!mkdtemp(dir.data())) return;
    const std::string path = dir + "/movie.ts";
    {
        // The inner block closes the stream, so all 40,000 bytes are written out before the first
        // response.
        std::ofstream f(path, std::ios::binary);
        f << std::string(40000, 'x');
    }
    for (auto _ : state) {
        THTTPResponseHelper h;
        h.ParseRequest(u"GET /movie.ts HTTP/1.1\r\nHost: x\r\n\r\n");
        // Whatever the URL, the handler names the temporary file, so no document root is needed.
        h.SetOnStaticContent(
            [&](THTTPResponseHelper*, const String&, String& lFilePath, String&) { lFilePath = UTF8Decode(path); });
        benchmark::DoNotOptimize(h.Response(u"/movie.ts", nullptr));
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CachedFileResponse);

} // namespace

BENCHMARK_MAIN();
