// Feeds an arbitrary byte stream to the HTTP request reader of listening sessions in reads of varying size,
// and answers every request it cuts with the default responder, as an accepted session does. The reader
// must stay within its bounds and every answer must be complete.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/vxSocketTCP.Listen.h"
#include "net/vxSocketUri.h"

namespace {

void Answer(const String& request) {
    THTTPResponseHelper helper;
    helper.ParseRequest(request);
    (void)TTCPHTTPIn::IsHTTPRequest(request);
    std::unique_ptr<TUri> uri;
    const String& target = helper.GetURI();
    if (!TUri::TryCreate(u"http://hostname" + target, TUriKind::Absolute, uri)) return;
    try {
        const TUri parsed(u"http://hostname" + target);
        const std::vector<TBytes> blocks = helper.Response(parsed.GetAbsolutePath(), nullptr);
        if (blocks.empty()) abort(); // every request gets at least a header
        const TBytes& h = blocks[0];
        if (h.size() < 4 || h[h.size() - 4] != '\r' || h[h.size() - 1] != '\n') abort();
    } catch (const EUriFormatException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    THTTPRequestReader reader;
    size_t step = size > 0 ? size_t(data[0]) * 13 + 1 : 1;
    String request;
    TBytes content;
    for (size_t pos = 0; pos < size;) {
        const size_t n = std::min(step, size - pos);
        reader.Append(data + pos, n);
        pos += n;
        step = step * 7 % 4093 + 1;
        for (;;) {
            const THTTPRequestReader::TResult r = reader.Next(request, content);
            if (r == THTTPRequestReader::rrBadRequest) return 0; // the session answers 400 and closes
            if (r == THTTPRequestReader::rrNeedMore) break;
            if (content.size() > THTTPRequestReader::cMaxBodyBytes) abort();
            Answer(request);
        }
        if (reader.GetBufferedBytes() >
            THTTPRequestReader::cMaxHeaderBytes + THTTPRequestReader::cMaxBodyBytes + 4096 + 4)
            abort();
    }
    return 0;
}
