// Reads an arbitrary payload with every getter: nothing may read outside it, and what the index
// reports must lie inside the payload.
#include <cstdint>
#include <cstdlib>

#include "common/vxExtensibleStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TvxExtensibleStringGetter r(TBytes(data, data + size));
    // ids worth asking for: the ones the headers at the first offsets name, and a few fixed ones
    int32_t ids[12] = {0, 1, 5, 10, 100, 8191};
    for (size_t i = 0; i < 6; ++i)
        ids[6 + i] = 2 * i + 1 < size ? int32_t((data[2 * i] | data[2 * i + 1] << 8) & 0x1FFF) : 7;
    for (int32_t id : ids) {
        const int32_t count = r.GetTypeCount(id);
        for (int32_t k = 0; k <= count && k < 4; ++k) {
            int32_t L = 0, pos = 0;
            if (r.FindEntry(id, k, L, pos) && L > 0 && (pos < 0 || size_t(pos) + size_t(L) > size)) abort();
            (void)r.GetBoolean(id, k);
            (void)r.GetInteger(id, k);
            (void)r.GetReal(id, k);
            (void)r.GetSingle(id, k);
            (void)r.GetDateTime(id, k);
            (void)r.GetGUID(id, k);
            (void)r.GetRect(id, k);
            (void)r.GetUnicodeString(id, k);
            (void)r.GetWideString(id, k);
            const TBytes b = r.GetByteArrayEx(id, 3, k);
            if (count > k && b.size() != size_t(L) + 3) abort();
            (void)r.GetStream(id, k);
        }
        (void)r.GetUnicodeStringOrWideString(id);
        bool bo;
        int32_t in;
        double d;
        float f;
        TGUID g;
        String s;
        TBytes by;
        (void)r.TryGetBoolean(id, bo);
        (void)r.TryGetInteger(id, in);
        (void)r.TryGetReal(id, d);
        (void)r.TryGetSingle(id, f);
        TDateTime dt;
        (void)r.TryGetDateTime(id, dt);
        (void)r.TryGetGUID(id, g);
        (void)r.TryGetUnicodeString(id, s);
        (void)r.TryGetByteArray(id, by);
    }
    return 0;
}
