// Writer and reader of the extensible-string encoding.
#include "common/vxExtensibleStrings.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "common/vxLog.h"

namespace {

constexpr uint8_t cUtf8Bom[3] = {0xEF, 0xBB, 0xBF};
// Number of index slots added whenever the index is full.
constexpr int32_t cIndexDelta = 10;

// Assembles a little-endian value byte by byte, so neither alignment nor host byte order matters:
// 34 12 gives 0x1234. The caller must have checked that width bytes are present.
uint32_t ReadUnsigned(const uint8_t* p, int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

int32_t ReadSigned(const uint8_t* p, int width) {
    const uint32_t v = ReadUnsigned(p, width);
    // Width must be 1 to 4, as 0 would shift by the full 32 bits. For the single byte 80 the shift
    // is 24: 0x80000000 shifted back gives -128.
    const int shift = 32 - 8 * width;
    return int32_t(v << shift) >> shift; // sign-extends from the top byte of the width
}

bool HasBom(const uint8_t* p, size_t n) {
    // The length test comes first so that memcmp stays inside short values.
    return n >= 3 && std::memcmp(p, cUtf8Bom, 3) == 0;
}

String Utf16LeToString(const uint8_t* p, size_t n) {
    // An odd last byte is dropped, since it cannot form a UTF-16 unit.
    String s(n / 2, u'\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = Char(p[2 * i] | (p[2 * i + 1] << 8));
    return s;
}

} // namespace

// ---------------------------------------------------------------- writer

namespace {

// Largest length that fits the 3-byte length field, 16777215.
constexpr int32_t cMaxValueLength = 0xFFFFFF;

// Bytes that hold the value sign-extended: 0 for 0, else the narrowest of 1 to 4.
int IntegerWidth(int64_t v) {
    // Zero needs no value bytes, so its entry is a bare header that ReadInteger turns back into 0.
    if (v == 0) return 0;
    // The ranges are signed because the reader sign-extends: 200 needs 2 bytes, as the single byte
    // C8 would come back as -56.
    if (v >= -128 && v <= 127) return 1;
    if (v >= -32768 && v <= 32767) return 2;
    if (v >= -8388608 && v <= 8388607) return 3;
    return 4;
}

// Writes the low width bytes, lowest first, and drops the higher ones. A width of 0 writes
// nothing.
void StoreLE(uint8_t* p, uint64_t v, int width) {
    for (int i = 0; i < width; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

} // namespace

void TvxExtensibleStringSetter::WriteTagHeader(int32_t lType, int32_t L) {
    // Raised before anything is appended, so a rejected length leaves no partial entry.
    if (L < 0 || L > cMaxValueLength) throw ERangeError(RtlConsts::SRangeError);
    // Picks the narrowest length field, from none for an empty value up to 3 bytes for more than
    // 65535.
    const int n = L == 0 ? 0 : L <= 255 ? 1 : L <= 65535 ? 2 : 3;
    uint8_t head[5];
    // The type id keeps 13 bits, so ids must lie within 0 to 8191. Type 7620 with L = 300 gives
    // 0x1DC4 | 0x4000 = 0x5DC4, written as C4 5D and followed by the length 2C 01.
    StoreLE(head, uint32_t(lType & 0x1FFF) | uint32_t(n << 13), 2);
    StoreLE(head + 2, uint32_t(L), n);
    AppendBuffer(head, 2 + n);
}

void TvxExtensibleStringSetter::AppendEntry(int32_t lType, const void* lValue, int32_t L) {
    WriteTagHeader(lType, L);
    // With L = 0 the pointer is not used and may be null.
    if (L > 0) AppendBuffer(static_cast<const Byte*>(lValue), L);
}

void TvxExtensibleStringSetter::SetBoolean(int32_t lType, bool lData) {
    uint8_t head[2];
    // The value sits in bit 15 and the width bits stay 0, so no length follows. Type 5 with true
    // is stored as 05 80; with false it equals an empty entry.
    StoreLE(head, uint32_t(lType & 0x1FFF) | (lData ? 0x8000u : 0u), 2);
    AppendBuffer(head, 2);
}

void TvxExtensibleStringSetter::SetInteger(int32_t lType, int32_t lData) {
    uint8_t v[4];
    // Small magnitudes save space: 300 becomes 2C 01, and -1 becomes the single byte FF.
    const int w = IntegerWidth(lData);
    StoreLE(v, uint32_t(lData), w);
    AppendEntry(lType, v, w);
}

void TvxExtensibleStringSetter::SetReal(int32_t lType, double lData) {
    // Negative zero also compares equal to 0, so its sign is not kept.
    if (lData == 0) {
        AppendEntry(lType, nullptr, 0);
        return;
    }
    // The single is taken when it holds the value within the tolerance (and for every tiny value). Beyond the
    // single range the nearest single is the largest one, which may still be within the tolerance.
    const float s = std::fabs(lData) <= double(FLT_MAX) ? float(lData) : (lData < 0 ? -FLT_MAX : FLT_MAX);
    const double sd = s;
    // 0.5 is exact as a single and takes 4 bytes. For 0.1 the single is off by about 1.5E-9, more
    // than 1E-12, so it takes 8. NaN and the infinities fail this test and are stored as doubles.
    if (std::fabs(sd - lData) <= std::max(std::min(std::fabs(sd), std::fabs(lData)) * 1E-12, 1E-12)) {
        SetSingle(lType, s);
        return;
    }
    uint8_t v[8];
    StoreLE(v, std::bit_cast<uint64_t>(lData), 8);
    AppendEntry(lType, v, 8);
}

void TvxExtensibleStringSetter::SetSingle(int32_t lType, float lData) {
    uint8_t v[4];
    StoreLE(v, std::bit_cast<uint32_t>(lData), 4);
    AppendEntry(lType, v, 4);
}

// Writes the full 8 bytes even for zero or a value that a single could hold, because ReadDateTime
// rejects anything shorter.
void TvxExtensibleStringSetter::SetDateTime(int32_t lType, TDateTime lData) {
    uint8_t v[8];
    StoreLE(v, std::bit_cast<uint64_t>(double(lData)), 8);
    AppendEntry(lType, v, 8);
}

void TvxExtensibleStringSetter::SetGUID(int32_t lType, const TGUID& lData) {
    uint8_t v[16];
    // The three integer fields go out little-endian and D4 as plain bytes; ReadGUID relies on this
    // same layout.
    StoreLE(v, lData.D1, 4);
    StoreLE(v + 4, lData.D2, 2);
    StoreLE(v + 6, lData.D3, 2);
    std::memcpy(v + 8, lData.D4, 8);
    AppendEntry(lType, v, 16);
}

void TvxExtensibleStringSetter::SetRect(int32_t lType, const TRect& lData) {
    const int32_t c[4] = {lData.Left, lData.Top, lData.Right, lData.Bottom};
    int64_t largest = 0;
    // Negating in 64 bits keeps the lowest int32 value from overflowing.
    for (int32_t x : c)
        largest = std::max(largest, x < 0 ? -int64_t(x) : int64_t(x));
    // One width serves the four coordinates, since the reader finds it by dividing the size by 4.
    // For 0, 0, 1920, 1080 the largest is 1920, so w is 2 and the value takes 8 bytes.
    const int w = IntegerWidth(largest); // so -128 alone already takes 2 bytes
    uint8_t v[16];
    for (int i = 0; i < 4; ++i)
        StoreLE(v + i * w, uint32_t(c[i]), w);
    AppendEntry(lType, v, 4 * w);
}

void TvxExtensibleStringSetter::SetUnicodeString(int32_t lType, const String& lData) {
    Guarded(this, u"SetUnicodeString", [&] {
        // Without this branch an empty string would be stored as a lone byte-order mark.
        if (lData.empty()) {
            AppendEntry(lType, nullptr, 0);
            return;
        }
        const std::string utf8 = UTF8Encode(lData);
        // Checked on the size_t, before the cast to int32_t could wrap an oversized length into a
        // valid one.
        if (utf8.size() + 3 > size_t(cMaxValueLength)) throw ERangeError(RtlConsts::SRangeError);
        // The length counts the mark, and the two appends below must supply exactly that many
        // bytes, or the reader would take text for the next header.
        WriteTagHeader(lType, int32_t(utf8.size() + 3));
        AppendBuffer(cUtf8Bom, 3);
        AppendBuffer(reinterpret_cast<const Byte*>(utf8.data()), int32_t(utf8.size()));
    });
}

void TvxExtensibleStringSetter::SetWideString(int32_t lType, const String& lData) {
    Guarded(this, u"SetWideString", [&] {
        // Two bytes per character, so at most 8388607 characters. The value has no byte-order
        // mark, and the reader has to ask for wide text by type id.
        if (lData.size() > size_t(cMaxValueLength) / 2) throw ERangeError(RtlConsts::SRangeError);
        TBytes v(lData.size() * 2);
        for (size_t i = 0; i < lData.size(); ++i)
            StoreLE(v.data() + 2 * i, lData[i], 2);
        AppendEntry(lType, v.data(), int32_t(v.size()));
    });
}

void TvxExtensibleStringSetter::SetByteArray(int32_t lType, const TBytes& lData) {
    Guarded(this, u"SetByteArray", [&] {
        if (lData.size() > size_t(cMaxValueLength)) throw ERangeError(RtlConsts::SRangeError);
        AppendEntry(lType, lData.data(), int32_t(lData.size()));
    });
}

void TvxExtensibleStringSetter::SetByteArray(int32_t lType, const void* lData, int32_t lSize) {
    // A null pointer or a size that is not positive still appends an entry, just with an empty
    // value.
    Guarded(this, u"SetByteArray", [&] { AppendEntry(lType, lData, lData && lSize > 0 ? lSize : 0); });
}

// ---------------------------------------------------------------- reader

TvxExtensibleStringGetter::TvxExtensibleStringGetter(const TBytes& lData) {
    // With empty data the getter keeps its initial state: no entries, complete, and FData null.
    // Lookups find nothing, so FData is not dereferenced.
    if (!lData.empty()) Initialize(lData);
}

TvxExtensibleStringGetter::TvxExtensibleStringGetter(std::shared_ptr<const TBytes> lData) {
    if (lData && !lData->empty()) Initialize(std::move(lData));
}

void TvxExtensibleStringGetter::Initialize(std::shared_ptr<const TBytes> lData) {
    if (lData && lData == FData) return;
    // Sharing ownership keeps the bytes alive for as long as the index holds offsets into them.
    // Null becomes an empty array, so BuildIndex has something to read.
    FData = lData ? std::move(lData) : std::make_shared<const TBytes>();
    // Only the count is reset; the slots already allocated are used again.
    FCount = 0;
    BuildIndex();
}

void TvxExtensibleStringGetter::Initialize(const TBytes& lData) {
    Initialize(std::make_shared<const TBytes>(lData));
}

void TvxExtensibleStringGetter::Initialize(TBytes&& lData) {
    Initialize(std::make_shared<const TBytes>(std::move(lData)));
}

void TvxExtensibleStringGetter::BuildIndex() {
    const uint8_t* p = FData->data();
    // Offsets are kept as int32_t, so indexing stops at INT32_MAX bytes. The final comparison uses
    // the full size, so longer data counts as incomplete.
    const size_t size = std::min<size_t>(FData->size(), INT32_MAX);
    size_t off = 0;
    FComplete = false;
    // A truncated header, length field or value ends the index: nothing behind it can be trusted.
    while (size - off >= 2) {
        const uint32_t header = ReadUnsigned(p + off, 2);
        off += 2;
        TvxExtensibleStringGetterIndexEntry e{int32_t(header & 0x1FFF), 0, 0};
        // Masking with 3 removes the Boolean bit. Header 0x5DC4 gives type 7620 and n = 2, so the
        // length is read from the next two bytes.
        const int n = int(header >> 13) & 3;
        if (n > 0) {
            if (size - off < size_t(n)) return; // FComplete stays false
            const uint32_t L = ReadUnsigned(p + off, n);
            off += n;
            // Compared with the bytes left rather than by adding to off, which stays at or below
            // size so that the subtraction cannot wrap. Entries indexed earlier remain usable.
            if (L > size - off) return;
            e.FSize = int32_t(L);
            e.FPos = int32_t(off);
            off += L;
        } else {
            e.FPos = (header & 0x8000) ? -1 : 0;
        }
        if (FCount == FCapacity) {
            FCapacity += cIndexDelta;
            // The vector is sized to the capacity, so slots from FCount on hold no current entry
            // and loops must stop at FCount.
            FIndex.resize(size_t(FCapacity)); // the vector's own growth keeps this amortised
        }
        FIndex[size_t(FCount++)] = e;
    }
    // A single leftover byte is too short for a header and leaves off one short of the size, so
    // the result is false.
    FComplete = off == FData->size();
}

const TvxExtensibleStringGetterIndexEntry* TvxExtensibleStringGetter::Find(int32_t lType, int32_t lIndex) const {
    if (lIndex < 0) return nullptr;
    for (int32_t i = 0; i < FCount; ++i) {
        const auto& e = FIndex[size_t(i)];
        // The index counts down only on entries of the wanted type. With types 5, 7, 5 and lIndex
        // 1, the first 5 lowers it to 0, 7 is passed over and the last entry is returned.
        if (e.FType == lType && lIndex-- == 0) return &e;
    }
    return nullptr;
}

bool TvxExtensibleStringGetter::FindEntry(int32_t lType, int32_t& lSize, int32_t& lPos) const {
    return FindEntry(lType, 0, lSize, lPos);
}

bool TvxExtensibleStringGetter::FindEntry(int32_t lType, int32_t lIndex, int32_t& lSize, int32_t& lPos) const {
    const auto* e = Find(lType, lIndex);
    // The outputs stay untouched when nothing is found.
    if (!e) return false;
    lSize = e->FSize;
    // For a bare header this is the Boolean, possibly -1, so callers must check that lSize is
    // above 0 before using it as an offset.
    lPos = e->FPos;
    return true;
}

String TvxExtensibleStringGetter::DecodeStringValue(const uint8_t* lData, size_t lSize) {
    if (HasBom(lData, lSize)) return UTF8BytesToString(lData + 3, lSize - 3);
    return AnsiDecode(std::string_view(reinterpret_cast<const char*>(lData), lSize));
}

// Every Read* takes the entry or null (missing) and never reads beyond the entry's L bytes.

bool TvxExtensibleStringGetter::ReadBoolean(const TvxExtensibleStringGetterIndexEntry* e) const {
    // A bare header holds the Boolean in FPos; an entry with a length field has FPos >= 2.
    return e && (e->FSize > 0 || e->FPos != 0);
}

int32_t TvxExtensibleStringGetter::ReadInteger(const TvxExtensibleStringGetterIndexEntry* e) const {
    // A missing entry, a bare header and a value over 4 bytes all read as 0; TryGetInteger tells a
    // missing entry from the others.
    if (!e || e->FSize < 1 || e->FSize > 4) return 0;
    return ReadSigned(Value(*e), e->FSize);
}

double TvxExtensibleStringGetter::ReadReal(const TvxExtensibleStringGetterIndexEntry* e) const {
    if (!e) return 0;
    // The stored size shows which form SetReal chose. Sizes other than 4 and 8, including the bare
    // header for zero, give 0.
    if (e->FSize == 4) return ReadSingle(e);
    if (e->FSize == 8) return ReadDateTime(e).Value();
    return 0;
}

float TvxExtensibleStringGetter::ReadSingle(const TvxExtensibleStringGetterIndexEntry* e) const {
    if (!e || e->FSize < 4) return 0;
    return std::bit_cast<float>(ReadUnsigned(Value(*e), 4));
}

TDateTime TvxExtensibleStringGetter::ReadDateTime(const TvxExtensibleStringGetterIndexEntry* e) const {
    if (!e || e->FSize < 8) return TDateTime();
    const uint8_t* p = Value(*e);
    // Joins two little-endian halves, the low one first, into the bits of the double.
    return TDateTime(std::bit_cast<double>(uint64_t(ReadUnsigned(p, 4)) | (uint64_t(ReadUnsigned(p + 4, 4)) << 32)));
}

TGUID TvxExtensibleStringGetter::ReadGUID(const TvxExtensibleStringGetterIndexEntry* e) const {
    TGUID g;
    if (!e || e->FSize < 16) return g;
    const uint8_t* p = Value(*e);
    g.D1 = ReadUnsigned(p, 4);
    g.D2 = uint16_t(ReadUnsigned(p + 4, 2));
    g.D3 = uint16_t(ReadUnsigned(p + 6, 2));
    std::memcpy(g.D4, p + 8, 8);
    return g;
}

TRect TvxExtensibleStringGetter::ReadRect(const TvxExtensibleStringGetterIndexEntry* e) const {
    TRect r;
    if (!e || e->FSize <= 0) return r;
    const int w = e->FSize / 4;
    // Sizes below 4 give w = 0 and sizes from 20 up give more than 4, neither of which ReadSigned
    // can handle.
    if (w < 1 || w > 4) return r;
    const uint8_t* p = Value(*e);
    r.Left = ReadSigned(p, w);
    r.Top = ReadSigned(p + w, w);
    r.Right = ReadSigned(p + 2 * w, w);
    r.Bottom = ReadSigned(p + 3 * w, w);
    return r;
}

String TvxExtensibleStringGetter::ReadUnicodeString(const TvxExtensibleStringGetterIndexEntry* e) const {
    if (!e || e->FSize <= 0) return {};
    return DecodeStringValue(Value(*e), size_t(e->FSize));
}

String TvxExtensibleStringGetter::ReadWideString(const TvxExtensibleStringGetterIndexEntry* e) const {
    if (!e || e->FSize <= 0) return {};
    // Goes straight to UTF-16, so text written by SetUnicodeString would be misread here;
    // GetUnicodeStringOrWideString accepts both forms.
    return Utf16LeToString(Value(*e), size_t(e->FSize));
}

TBytes TvxExtensibleStringGetter::ReadByteArray(const TvxExtensibleStringGetterIndexEntry* e,
                                                int32_t lExtraBytes) const {
    if (!e) return {};
    // Zero bytes are added behind the value: 3 value bytes with lExtraBytes 1 give 4 bytes. A
    // negative count adds none, and a missing entry returns an empty array without padding.
    TBytes out(size_t(e->FSize) + size_t(std::max(lExtraBytes, 0)), 0);
    // A bare header may have FPos -1, so Value must not be used for it.
    if (e->FSize > 0) std::memcpy(out.data(), Value(*e), size_t(e->FSize));
    return out;
}

void TvxExtensibleStringGetter::ReadStream(const TvxExtensibleStringGetterIndexEntry* e, TStream& lStream) const {
    if (!e) return;
    const int64_t start = lStream.GetPosition();
    if (e->FSize > 0) lStream.WriteBuffer(Value(*e), e->FSize);
    // Returns to where writing began, so the caller can read the value at once.
    lStream.SetPosition(start);
}

bool TvxExtensibleStringGetter::GetBoolean(int32_t lType, int32_t lIndex) const {
    // The getters from here on pass the result of Find on unchecked, because the Read methods turn
    // null into the default value.
    return ReadBoolean(Find(lType, lIndex));
}
int32_t TvxExtensibleStringGetter::GetInteger(int32_t lType, int32_t lIndex) const {
    return ReadInteger(Find(lType, lIndex));
}
double TvxExtensibleStringGetter::GetReal(int32_t lType, int32_t lIndex) const {
    return ReadReal(Find(lType, lIndex));
}
float TvxExtensibleStringGetter::GetSingle(int32_t lType, int32_t lIndex) const {
    return ReadSingle(Find(lType, lIndex));
}
TDateTime TvxExtensibleStringGetter::GetDateTime(int32_t lType, int32_t lIndex) const {
    return ReadDateTime(Find(lType, lIndex));
}
TGUID TvxExtensibleStringGetter::GetGUID(int32_t lType, int32_t lIndex) const {
    return ReadGUID(Find(lType, lIndex));
}
TRect TvxExtensibleStringGetter::GetRect(int32_t lType, int32_t lIndex) const {
    return ReadRect(Find(lType, lIndex));
}
String TvxExtensibleStringGetter::GetUnicodeString(int32_t lType, int32_t lIndex) const {
    return ReadUnicodeString(Find(lType, lIndex));
}
String TvxExtensibleStringGetter::GetWideString(int32_t lType, int32_t lIndex) const {
    return ReadWideString(Find(lType, lIndex));
}

String TvxExtensibleStringGetter::GetUnicodeStringOrWideString(int32_t lType) const {
    const auto* e = Find(lType, 0);
    if (!e || e->FSize <= 0) return {};
    const uint8_t* p = Value(*e);
    // The mark separates the two writers' formats. Unlike GetUnicodeString, text without it is
    // taken as UTF-16 and not as ANSI.
    if (HasBom(p, size_t(e->FSize))) return UTF8BytesToString(p + 3, size_t(e->FSize) - 3);
    return Utf16LeToString(p, size_t(e->FSize));
}

TBytes TvxExtensibleStringGetter::GetByteArray(int32_t lType, int32_t lIndex) const {
    return ReadByteArray(Find(lType, lIndex), 0);
}
TBytes TvxExtensibleStringGetter::GetByteArrayEx(int32_t lType, int32_t lExtraBytes) const {
    return ReadByteArray(Find(lType, 0), lExtraBytes);
}
TBytes TvxExtensibleStringGetter::GetByteArrayEx(int32_t lType, int32_t lExtraBytes, int32_t lIndex) const {
    return ReadByteArray(Find(lType, lIndex), lExtraBytes);
}

void TvxExtensibleStringGetter::GetStream(int32_t lType, TStream& lStream) const {
    GetStream(lType, 0, lStream);
}

void TvxExtensibleStringGetter::GetStream(int32_t lType, int32_t lIndex, TStream& lStream) const {
    Guarded(this, u"GetStream", [&] { ReadStream(Find(lType, lIndex), lStream); });
}

std::unique_ptr<TMemoryStream> TvxExtensibleStringGetter::GetStream(int32_t lType, int32_t lIndex) const {
    // A missing entry therefore yields an empty stream, not a null pointer.
    auto stream = std::make_unique<TMemoryStream>();
    GetStream(lType, lIndex, *stream);
    return stream;
}

bool TvxExtensibleStringGetter::TryGetBoolean(int32_t lType, bool& lValue) const {
    const auto* e = Find(lType, 0);
    // The TryGet methods return false only when the type is absent. An entry whose size does not
    // suit the type still returns true, with the reader's default.
    if (!e) return false;
    lValue = ReadBoolean(e);
    return true;
}

bool TvxExtensibleStringGetter::TryGetInteger(int32_t lType, int32_t& lValue) const {
    const auto* e = Find(lType, 0);
    if (!e) return false;
    lValue = ReadInteger(e);
    return true;
}

bool TvxExtensibleStringGetter::TryGetReal(int32_t lType, double& lValue) const {
    const auto* e = Find(lType, 0);
    if (!e) return false;
    // Accepts longer values by their leading bytes, whereas ReadReal wants exactly 4 or 8: a
    // 6-byte value is read as a single here but gives 0 there.
    lValue = e->FSize >= 8 ? ReadDateTime(e).Value() : e->FSize >= 4 ? double(ReadSingle(e)) : 0.0;
    return true;
}

bool TvxExtensibleStringGetter::TryGetSingle(int32_t lType, float& lValue) const {
    const auto* e = Find(lType, 0);
    if (!e) return false;
    lValue = ReadSingle(e);
    return true;
}

bool TvxExtensibleStringGetter::TryGetDateTime(int32_t lType, TDateTime& lValue) const {
    const auto* e = Find(lType, 0);
    if (!e) return false;
    lValue = ReadDateTime(e);
    return true;
}

bool TvxExtensibleStringGetter::TryGetGUID(int32_t lType, TGUID& lValue) const {
    const auto* e = Find(lType, 0);
    if (!e) return false;
    lValue = ReadGUID(e);
    return true;
}

bool TvxExtensibleStringGetter::TryGetUnicodeString(int32_t lType, String& lValue) const {
    // Cleared first, so the caller's old text does not survive a missing entry; the numeric
    // variants leave their output alone.
    lValue.clear();
    const auto* e = Find(lType, 0);
    if (!e) return false;
    lValue = ReadUnicodeString(e);
    return true;
}

bool TvxExtensibleStringGetter::TryGetByteArray(int32_t lType, TBytes& lValue) const {
    lValue.clear();
    const auto* e = Find(lType, 0);
    if (!e) return false;
    lValue = ReadByteArray(e, 0);
    return true;
}

// Gives the bound for lIndex: valid values run from 0 to this count less one.
int32_t TvxExtensibleStringGetter::GetTypeCount(int32_t lType) const {
    int32_t n = 0;
    for (int32_t i = 0; i < FCount; ++i)
        n += FIndex[size_t(i)].FType == lType;
    return n;
}

bool TvxExtensibleStringGetter::GetTypeExist(int32_t lType) const {
    // A bare header counts as present, so a stored false or zero differs from a missing entry.
    return Find(lType, 0) != nullptr;
}
