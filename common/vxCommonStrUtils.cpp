// Text helpers: pooled string builder, Base64, byte sizes, version pairs, splitting and file names.
#include "common/vxCommonStrUtils.h"

#include "common/vxLog.h"

int32_t TextToIntDef(const String &Text, int32_t Default) {
    return StrToIntDef(Text, Default);
}

const TBytes &Utf8BomBytes() {
    static const TBytes bytes{0xEF, 0xBB, 0xBF};
    return bytes;
}

// ---------------------------------------------------------------- Base64

namespace {

const char cBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(Byte c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

TBytes Base64EncodeBytes(const TBytes &Bytes) {
    TBytes out;
    out.reserve((Bytes.size() + 2) / 3 * 4);
    size_t k = 0;
    for (; k + 3 <= Bytes.size(); k += 3) {
        const uint32_t v = uint32_t(Bytes[k]) << 16 | uint32_t(Bytes[k + 1]) << 8 | Bytes[k + 2];
        for (int shift : {18, 12, 6, 0})
            out.push_back(Byte(cBase64Alphabet[(v >> shift) & 0x3F]));
    }
    const size_t rest = Bytes.size() - k;
    if (rest > 0) {
        const uint32_t v = uint32_t(Bytes[k]) << 16 | (rest == 2 ? uint32_t(Bytes[k + 1]) << 8 : 0);
        out.push_back(Byte(cBase64Alphabet[(v >> 18) & 0x3F]));
        out.push_back(Byte(cBase64Alphabet[(v >> 12) & 0x3F]));
        out.push_back(rest == 2 ? Byte(cBase64Alphabet[(v >> 6) & 0x3F]) : Byte('='));
        out.push_back(Byte('='));
    }
    return out;
}

TBytes Base64DecodeBytes(const TBytes &Bytes) {
    TBytes out;
    out.reserve(Bytes.size() / 4 * 3 + 2);
    for (size_t k = 0; k < Bytes.size(); k += 4) {
        uint32_t v = 0;
        int valid = 0;
        while (valid < 4 && k + size_t(valid) < Bytes.size()) {
            const int d = Base64Value(Bytes[k + size_t(valid)]);
            if (d < 0) break;
            v = v << 6 | uint32_t(d);
            ++valid;
        }
        // A group cut by a foreign character (or the end) gives the whole bytes it holds, then decoding stops.
        v <<= 6 * (4 - valid);
        if (valid >= 2) out.push_back(Byte(v >> 16));
        if (valid >= 3) out.push_back(Byte(v >> 8));
        if (valid == 4) out.push_back(Byte(v));
        if (valid < 4) break;
    }
    return out;
}
