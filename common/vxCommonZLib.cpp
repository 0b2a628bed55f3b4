// zlib compression of byte-array values.
#include "common/vxCommonZLib.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

// Prefers the stream's own message, which names the exact fault, and falls back to zlib's general
// text for the code, since msg is null when zlib has nothing more specific.
String ZErrorText(int code, const z_stream& z) {
    return StrFromAscii(z.msg ? z.msg : zError(code));
}

} // namespace

TBytes CompressBytes(const TBytes& lData) {
    if (lData.empty()) return {};
    // avail_in is an unsigned int, so a longer input could not be handed over in one piece.
    if (lData.size() > UINT_MAX) throw EZCompressionError(u"input too large");
    z_stream z{};
    int rc = deflateInit(&z, Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK) throw EZCompressionError(ZErrorText(rc, z));
    TBytes out(deflateBound(&z, uLong(lData.size())));
    z.next_in = const_cast<Bytef*>(lData.data());
    z.avail_in = uInt(lData.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    rc = deflate(&z, Z_FINISH); // the bound guarantees a single call finishes
    // The text is taken while the stream is still open, because deflateEnd has to run before the
    // throw.
    const String err = rc == Z_STREAM_END ? String() : ZErrorText(rc, z);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw EZCompressionError(err);
    return out;
}

TBytes DecompressBytes(const TBytes& lData, size_t lMaxSize) {
    if (lData.empty()) return {};
    if (lData.size() > UINT_MAX) throw EZDecompressionError(u"input too large");
    z_stream z{};
    int rc = inflateInit(&z);
    if (rc != Z_OK) throw EZDecompressionError(ZErrorText(rc, z));
    z.next_in = const_cast<Bytef*>(lData.data());
    z.avail_in = uInt(lData.size());
    // Grow as the output needs it, never beyond the bound: the announced sizes of a bomb are not trusted.
    TBytes out(std::min(lMaxSize, std::max<size_t>(lData.size() * 4, 4096)));
    // Counts the bytes written so far; out is usually larger and is cut to this length at the end.
    size_t done = 0;
    for (;;) {
        // A full buffer doubles up to lMaxSize: 1000 input bytes start at 4096, then 8192, 16384
        // and so on. Output of exactly lMaxSize bytes still succeeds when the call that fills the
        // buffer also reports the stream's end.
        if (done == out.size()) {
            if (out.size() >= lMaxSize) {
                inflateEnd(&z);
                throw EZDecompressionError(Format(u"inflated data exceeds %d bytes", {int64_t(lMaxSize)}));
            }
            out.resize(std::min(lMaxSize, out.size() * 2));
        }
        const size_t room = std::min<size_t>(out.size() - done, UINT_MAX);
        z.next_out = out.data() + done;
        z.avail_out = uInt(room);
        rc = inflate(&z, Z_NO_FLUSH);
        done += room - z.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc == Z_OK) continue;
        // Z_BUF_ERROR with output room left means the input ended before the stream did.
        if (rc == Z_BUF_ERROR && z.avail_out == 0) continue;
        // Damaged data, a truncated stream and a request for a preset dictionary all arrive here.
        const String err = ZErrorText(rc, z);
        inflateEnd(&z);
        throw EZDecompressionError(err);
    }
    inflateEnd(&z);
    out.resize(done);
    return out;
}
