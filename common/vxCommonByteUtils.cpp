// Byte arrays: builders, routines and the log text of byte ranges.
#include "common/vxCommonByteUtils.h"

#include <sys/stat.h>

#include "common/vxLog.h"
#include "platform/rtl/Classes.h"

namespace vxByteUtilsDetail {
void RaiseListIndexError(int32_t Index) {
    throw ERangeError(Format(RtlConsts::SListIndexError, {Index}));
}
void RaiseCapacityOverflow() {
    throw EOutOfMemory(u"Builder capacity exceeds the largest array");
}
} // namespace vxByteUtilsDetail

namespace {

// A half-open range of positions; the default value is empty, so ClampRange can return {} for a
// range that misses the array.
struct TRange {
    size_t First = 0;
    size_t Last = 0; // one behind
    bool Empty() const { return First >= Last; }
};

// Index below 0 counts as 0; the end is the smaller of Index + Count and the size, without overflow.
TRange ClampRange(size_t Size, int32_t Index, int32_t Count) {
    // The sum is made in 64 bits, so a huge Count cannot wrap round. A negative Index still
    // shortens the range: size 10, Index -2 and Count 5 give positions 0 to 2, not 0 to 4.
    const int64_t first = std::max<int64_t>(Index, 0);
    const int64_t last = std::min<int64_t>(int64_t(Index) + std::max<int64_t>(Count, 0), int64_t(Size));
    if (first >= last) return {};
    return {size_t(first), size_t(last)};
}

int32_t SearchRange(const Byte* Pattern, size_t PatternLength, const TBytes& A, int32_t Start, int32_t Count) {
    // An empty pattern counts as not found, and a negative Start is refused here instead of being
    // raised to 0 by ClampRange.
    if (PatternLength == 0 || Start < 0) return -1;
    const TRange r = ClampRange(A.size(), Start, Count);
    // The whole pattern must lie inside the range: with Start 2 and Count 3, a two-byte pattern
    // can match at 2 or 3 but not at 4.
    if (r.Last - r.First < PatternLength) return -1;
    const auto first = A.begin() + ptrdiff_t(r.First);
    const auto last = A.begin() + ptrdiff_t(r.Last);
    const auto found = std::search(first, last, Pattern, Pattern + PatternLength);
    // The position counts from the beginning of A, not from Start.
    return found == last ? -1 : int32_t(found - A.begin());
}

// Length of the sequence starting at Data[0] (Available bytes remain), or 0 when it is not well formed.
size_t Utf8SequenceLength(const Byte* Data, size_t Available) {
    const Byte lead = Data[0];
    if (lead < 0x80) return 1;
    size_t length = 0;
    bool notOverlong = false;
    // Reads as 0 when the lead byte is the last one; the length test below then rejects the
    // sequence before the value matters.
    const Byte second = Available > 1 ? Data[1] : 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        // An overlong form spends more bytes than its value needs. For two bytes that means leads
        // C0 and C1, whose values stay below 0x80; the longer forms also need the upper payload
        // bits of the second byte, so E0 80 80 fails while E0 A0 80 passes.
        notOverlong = (lead & 0x1E) != 0;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        notOverlong = (lead & 0x0F) != 0 || (second & 0x20) != 0;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        notOverlong = (lead & 0x07) != 0 || (second & 0x30) != 0;
    } else if ((lead & 0xFC) == 0xF8) {
        length = 5;
        notOverlong = (lead & 0x03) != 0 || (second & 0x38) != 0;
    } else if ((lead & 0xFE) == 0xFC) {
        length = 6;
        notOverlong = (lead & 0x01) != 0 || (second & 0x3C) != 0;
    } else {
        return 0;
    }
    // Must come before the loop, which would otherwise read behind the available bytes.
    if (length > Available) return 0;
    for (size_t k = 1; k < length; ++k)
        if ((Data[k] & 0xC0) != 0x80) return 0;
    return notOverlong ? length : 0;
}

size_t Utf8ValidPrefix(const Byte* Data, size_t Size) {
    size_t pos = 0;
    while (pos < Size) {
        const size_t n = Utf8SequenceLength(Data + pos, Size - pos);
        // Stops at the first malformed or cut-off sequence. Every other length is at least 1, so
        // the loop moves on.
        if (n == 0) break;
        pos += n;
    }
    return pos;
}

// Decodes well-formed UTF-8 strictly: code points that UTF-16 cannot carry (surrogates, above U+10FFFF,
// five- and six-byte forms) fail as a strict decoder fails.
String DecodeUtf8Strict(const Byte* Data, size_t Size) {
    // Data must already have passed Utf8ValidPrefix: a malformed sequence has length 0 and pos
    // would stay where it is.
    size_t pos = 0;
    while (pos < Size) {
        const size_t n = Utf8SequenceLength(Data + pos, Size - pos);
        if (n >= 5) throw EEncodingError(RtlConsts::SNoMappingForUnicodeCharacter);
        // One- and two-byte forms end at U+07FF, below the surrogates, so they need no check.
        if (n >= 3) {
            // The mask keeps the payload bits of the lead, 0x0F for three bytes and 0x07 for four.
            // E2 82 AC gives 2, then 0x82, then 0x20AC.
            uint32_t cp = Data[pos] & (0xFF >> (n + 1));
            for (size_t k = 1; k < n; ++k)
                cp = (cp << 6) | (Data[pos + k] & 0x3F);
            if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
                throw EEncodingError(RtlConsts::SNoMappingForUnicodeCharacter);
        }
        pos += n;
    }
    return UTF8BytesToString(Data, Size);
}

const int cDumpRowBytes = 16;

String HexDump(const Byte* Data, size_t Size, const String& Header, const String& Footer) {
    static const char16_t cHex[] = u"0123456789ABCDEF";
    String out = Header;
    // A full row takes 47 characters of hexadecimal text, the bar, 16 characters and a line break,
    // 66 in all, so the 67 reserved per row are enough.
    out.reserve(Header.size() + Footer.size() + (Size / cDumpRowBytes + 1) * (cDumpRowBytes * 4 + 3));
    for (size_t row = 0; row < Size; row += cDumpRowBytes) {
        const size_t n = std::min<size_t>(cDumpRowBytes, Size - row);
        for (size_t k = 0; k < n; ++k) {
            if (k > 0) out.push_back(u' ');
            out.push_back(cHex[Data[row + k] >> 4]);
            out.push_back(cHex[Data[row + k] & 0x0F]);
        }
        // Each absent byte would have taken two digits and a space, so the bar stands in the same
        // column in a short last row: 5 bytes fill 14 characters and 33 spaces make 47.
        out.append(3 * (cDumpRowBytes - n), u' ');
        out.push_back(u'|');
        for (size_t k = 0; k < n; ++k) {
            const Byte b = Data[row + k];
            // Bytes outside printable ASCII show as a dot, so line breaks in the data cannot break
            // up the row.
            out.push_back(b >= 32 && b <= 126 ? Char(b) : u'.');
        }
        out.append(u"\r\n");
    }
    out.append(Footer);
    return out;
}

} // namespace

// ---------------------------------------------------------------- TvxByteArrayBuilder

TBytes TvxByteArrayBuilder::ToByteArray() const {
    return ToArray();
}

String TvxByteArrayBuilder::ToString() const {
    throw EInvalidOperation(u"Use TvxByteArrayBuilder.ToByteArray instead of ToString");
}

TvxByteArrayBuilder& TvxByteArrayBuilder::Append(const TBytes& Bytes) {
    AppendBuffer(Bytes.data(), int32_t(Bytes.size()));
    return *this;
}

TvxByteArrayBuilder& TvxByteArrayBuilder::Append(const TBytes& Bytes, int32_t Index, int32_t Length) {
    // A slice that fails the check adds nothing at all; it is not cut to fit, unlike in
    // AppendBytesRange.
    if (IsWholeSlice(int64_t(Bytes.size()), Index, Length)) AppendBuffer(Bytes.data() + Index, Length);
    return *this;
}

TvxByteArrayBuilder& TvxByteArrayBuilder::Append(std::initializer_list<Byte> Bytes) {
    AppendBuffer(Bytes.begin(), int32_t(Bytes.size()));
    return *this;
}

TvxByteArrayBuilder& TvxByteArrayBuilder::Append(Byte Value) {
    AppendBuffer(&Value, 1);
    return *this;
}

TvxByteArrayBuilder& TvxByteArrayBuilder::Append(const String& Text) {
    if (Text.empty()) return *this;
    // The text goes in as ANSI bytes, not as UTF-16 or UTF-8.
    const std::string ansi = AnsiEncode(Text);
    AppendBuffer(reinterpret_cast<const Byte*>(ansi.data()), int32_t(ansi.size()));
    return *this;
}

TvxByteArrayBuilder& TvxByteArrayBuilder::Append(Char Value) {
    // Takes the low byte without the code page, so it can differ from appending the same character
    // as a String: the euro sign U+20AC adds AC here, but 80 in Windows-1252.
    return Append(Byte(Value & 0xFF));
}

TvxByteArrayBuilder& TvxByteArrayBuilder::AppendFormat(const String& Fmt, TFormatArgs Args) {
    try {
        // Format finishes before anything is appended, so a bad format leaves the builder as it
        // was. The error is logged and the chain goes on; AppendFormatLn then still adds its line
        // break.
        Append(Format(Fmt, Args));
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"AppendFormat");
    }
    return *this;
}

TvxByteArrayBuilder& TvxByteArrayBuilder::AppendFormatLn(const String& Fmt, TFormatArgs Args) {
    return AppendFormat(Fmt, Args).AppendLn();
}

TvxByteArrayBuilder& TvxByteArrayBuilder::AppendLn() {
    switch (FLineBreak) {
    case lbCR:
        return Append(CRBytes());
    case lbLF:
        return Append(LFBytes());
    case lbCRLF:
        // Leaves the switch for the CRLF return below, which also covers a value outside the three
        // cases.
        break;
    }
    return Append(CRLFBytes());
}

TvxByteArrayBuilder& TvxByteArrayBuilder::AppendLn(Byte Value) {
    return Append(Value).AppendLn();
}
TvxByteArrayBuilder& TvxByteArrayBuilder::AppendLn(const TBytes& Bytes) {
    return Append(Bytes).AppendLn();
}
TvxByteArrayBuilder& TvxByteArrayBuilder::AppendLn(const String& Text) {
    return Append(Text).AppendLn();
}
TvxByteArrayBuilder& TvxByteArrayBuilder::AppendLn(std::initializer_list<Byte> Bytes) {
    return Append(Bytes).AppendLn();
}

// ---------------------------------------------------------------- byte-array routines

TBytes ConcatBytes(const TBytes& A, const TBytes& B) {
    TBytes out;
    out.reserve(A.size() + B.size());
    out.insert(out.end(), A.begin(), A.end());
    out.insert(out.end(), B.begin(), B.end());
    return out;
}

TBytes ConcatByteArrays(const std::vector<TBytes>& Arrays) {
    // The sizes are summed first so that the result is allocated once, however many arrays follow.
    size_t total = 0;
    for (const TBytes& a : Arrays)
        total += a.size();
    TBytes out;
    out.reserve(total);
    for (const TBytes& a : Arrays)
        out.insert(out.end(), a.begin(), a.end());
    return out;
}

TBytes AppendBytesRange(const TBytes& A, const TBytes& B, int32_t Index, int32_t Count) {
    // Working on a copy leaves A unchanged and lets A and B be the same array.
    TBytes out = A;
    // An Index outside B adds nothing; a negative one is not moved up to 0. A Count that reaches
    // too far is cut at the end of B.
    if (Index < 0 || size_t(Index) >= B.size()) return out;
    const TRange r = ClampRange(B.size(), Index, Count);
    out.insert(out.end(), B.begin() + ptrdiff_t(r.First), B.begin() + ptrdiff_t(r.Last));
    return out;
}

TBytes PrependByte(Byte Value, const TBytes& A) {
    TBytes out;
    out.reserve(A.size() + 1);
    out.push_back(Value);
    out.insert(out.end(), A.begin(), A.end());
    return out;
}

TBytes AppendByte(const TBytes& A, Byte Value) {
    TBytes out;
    out.reserve(A.size() + 1);
    out.insert(out.end(), A.begin(), A.end());
    out.push_back(Value);
    return out;
}

TBytes ByteToBytes(Byte Value) {
    return TBytes{Value};
}

TBytes ArrayToBytes(std::initializer_list<Byte> Bytes) {
    return TBytes(Bytes);
}

TBytes AppendBuffer(const TBytes& A, const void* Buffer, int32_t Count) {
    TBytes out = A;
    if (Count <= 0) return out;
    // A null Buffer with a positive Count adds that many zero bytes, so BufferToBytes(nullptr, 4)
    // gives four zeros.
    if (!Buffer) {
        out.resize(out.size() + size_t(Count), 0);
        return out;
    }
    const Byte* p = static_cast<const Byte*>(Buffer);
    out.insert(out.end(), p, p + Count);
    return out;
}

TBytes BufferToBytes(const void* Buffer, int32_t Count) {
    return AppendBuffer(TBytes(), Buffer, Count);
}

TBytes CopyBytes(const TBytes& A, int32_t Index, int32_t Count) {
    // A negative Index gives an empty array, whereas too large a Count is cut: Index 2 and Count
    // 10 on {1, 2, 3, 4} give {3, 4}.
    if (Index < 0) return {};
    const TRange r = ClampRange(A.size(), Index, Count);
    if (r.Empty()) return {};
    return TBytes(A.begin() + ptrdiff_t(r.First), A.begin() + ptrdiff_t(r.Last));
}

void DeleteBytes(TBytes& A, int32_t Index, int32_t Count) {
    // Nothing is deleted for a negative Index, even if the range would reach into the array. Index
    // 1 and Count 2 turn {1, 2, 3, 4} into {1, 4}.
    if (Index < 0 || Count <= 0) return;
    const TRange r = ClampRange(A.size(), Index, Count);
    if (r.Empty()) return;
    A.erase(A.begin() + ptrdiff_t(r.First), A.begin() + ptrdiff_t(r.Last));
}

void ClearBytes(TBytes& A) {
    A.clear();
    // Clearing alone keeps the capacity; this asks for the memory to be given back.
    A.shrink_to_fit();
}

bool BytesEqual(const TBytes& A, const TBytes& B) {
    return A == B;
}

int32_t CompareBytes(const TBytes& A, const TBytes& B) {
    const size_t n = std::min(A.size(), B.size());
    // The first differing byte decides, as unsigned values, and the lengths count only when one
    // array begins with the other. {1, 5} against {1, 2, 9} gives 3; {1} against {1, 2} gives -1.
    for (size_t k = 0; k < n; ++k)
        if (A[k] != B[k]) return int32_t(A[k]) - int32_t(B[k]);
    return int32_t(int64_t(A.size()) - int64_t(B.size()));
}

int32_t IndexOfBytes(const TBytes& Pattern, const TBytes& A, int32_t Start, int32_t Count) {
    return SearchRange(Pattern.data(), Pattern.size(), A, Start, Count);
}

int32_t IndexOfBuffer(std::initializer_list<Byte> Pattern, const TBytes& A, int32_t Start, int32_t Count) {
    return SearchRange(Pattern.begin(), Pattern.size(), A, Start, Count);
}

int32_t IndexOfByte(Byte Value, const TBytes& A, int32_t Start, int32_t Count) {
    // A negative Start is raised to 0 here, while IndexOfBytes and IndexOfBuffer return -1 for it.
    const TRange r = ClampRange(A.size(), Start, Count);
    for (size_t k = r.First; k < r.Last; ++k)
        if (A[k] == Value) return int32_t(k);
    return -1;
}

// Never freed: settings and other files may still be written while the program's statics go.
const TBytes& CRLFBytes() {
    static const TBytes* bytes = new TBytes{13, 10};
    return *bytes;
}

const TBytes& CRBytes() {
    static const TBytes* bytes = new TBytes{13};
    return *bytes;
}

const TBytes& LFBytes() {
    static const TBytes* bytes = new TBytes{10};
    return *bytes;
}

bool WriteBytesToFile(const String& FileName, const TBytes& A) {
    try {
        if (FileExists(FileName)) {
            // The file's read-only mark is cleared first; a file we may not change is left in place.
            const std::string path = ToNativePath(FileName);
            struct stat st {};
            // The mask keeps the permission bits of st_mode without the file type, and the owner's
            // write bit is added. The file is deleted only if both calls succeed; otherwise the
            // stream below opens the existing one.
            if (::stat(path.c_str(), &st) == 0 && ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0)
                DeleteFile(FileName);
        }
        TFileStream stream(FileName, fmCreate | fmShareExclusive);
        stream.WriteBytes(A);
        return true;
    } catch (const std::exception& E) {
        LogRoutineException(E, u"WriteBytesToFile");
        return false;
    }
}

int32_t Utf8ValidLength(const TBytes& A, int32_t Index, int32_t Count) {
    const TRange r = ClampRange(A.size(), Index, Count);
    if (r.Empty()) return 0;
    // A length counted from the start of the clamped range, not a position in A. A sequence cut
    // off at the end is left out: 41 E2 82 gives 1, so the last two bytes can wait for more data.
    return int32_t(Utf8ValidPrefix(A.data() + r.First, r.Last - r.First));
}

bool IsValidUtf8(const TBytes& A, int32_t Index, int32_t Count) {
    const TRange r = ClampRange(A.size(), Index, Count);
    // An empty range counts as valid. Surrogates and five- or six-byte forms pass too, since only
    // the form of the sequences is tested, so a strict decoder may still refuse the bytes.
    if (r.Empty()) return true;
    return Utf8ValidPrefix(A.data() + r.First, r.Last - r.First) == r.Last - r.First;
}

String BytesToLogText(const TBytes& A, int32_t Index, int32_t Count, bool ForceDump, const String& Header,
                      const String& Footer) {
    try {
        const TRange r = ClampRange(A.size(), Index, Count);
        if (r.Empty()) return {};
        const Byte* data = A.data() + r.First;
        const size_t size = r.Last - r.First;
        // The text is decoded only if the whole range is well formed; one bad byte sends all of it
        // to the dump. Header and Footer appear only around a dump.
        if (!ForceDump && Utf8ValidPrefix(data, size) == size) {
            try {
                return DecodeUtf8Strict(data, size);
            } catch (const Exception& E) {
                // Reached by bytes that are well formed but have no UTF-16 text, such as ED A0 80,
                // which decodes to the surrogate D800. The inner handler keeps the bytes in the
                // log; the outer one would return an empty text.
                return u"== Encoding Error: " + E.Message() + u" ==\r\n" + HexDump(data, size, Header, Footer);
            }
        }
        return HexDump(data, size, Header, Footer);
    } catch (const std::exception& E) {
        LogRoutineException(E, u"BytesToLogText");
        return {};
    }
}

String BytesToLogTextAll(const TBytes& A, bool ForceDump, const String& Header, const String& Footer) {
    return BytesToLogText(A, 0, cAllBytes, ForceDump, Header, Footer);
}
