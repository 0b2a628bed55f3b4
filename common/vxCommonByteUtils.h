// Byte arrays: the growable array builder, its byte form, the byte-array routines and the log text of byte ranges.
#pragma once

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace vxByteUtilsDetail {
[[noreturn]] void RaiseListIndexError(int32_t Index);
[[noreturn]] void RaiseCapacityOverflow();
} // namespace vxByteUtilsDetail

// An array that grows in whole steps of Delta elements; Reset keeps the buffer for reuse without allocating.
template <typename T> class TvxCustomBuilder : public TObject {
  public:
    TvxCustomBuilder() : TvxCustomBuilder(256, 256) {}
    TvxCustomBuilder(int32_t Capacity, int32_t Delta)
        : FCapacity(std::max(Capacity, 0)), FInitialCapacity(FCapacity), FDelta(Delta > 0 ? Delta : 1) {
        FBuffer.resize(size_t(FCapacity));
    }

    // Grows by the smallest whole number of steps that makes room for Count more elements.
    virtual void Grow(int32_t Count) {
        const int64_t needed = int64_t(Count) + FLength - FCapacity;
        if (needed <= 0) return;
        const int64_t steps = (needed + FDelta - 1) / FDelta;
        const int64_t capacity = FCapacity + int64_t(FDelta) * steps;
        if (capacity > INT32_MAX) vxByteUtilsDetail::RaiseCapacityOverflow();
        FCapacity = int32_t(capacity);
        FBuffer.resize(size_t(FCapacity));
    }
    virtual void AppendBuffer(const T* Source, int32_t Count) {
        if (Count <= 0) return;
        if (int64_t(FCapacity) < int64_t(FLength) + Count) {
            // Appending part of the builder's own content: the buffer may move while growing.
            const std::less<const T*> before;
            const T* const data = FBuffer.data();
            const bool own = !before(Source, data) && before(Source, data + FCapacity);
            const ptrdiff_t offset = Source - (own ? data : Source);
            Grow(Count);
            if (own) Source = FBuffer.data() + offset;
        }
        std::copy(Source, Source + Count, FBuffer.begin() + FLength);
        FLength += Count;
    }

    TvxCustomBuilder& Append(const std::vector<T>& A) {
        AppendBuffer(A.data(), int32_t(A.size()));
        return *this;
    }
    TvxCustomBuilder& Append(std::initializer_list<T> A) {
        AppendBuffer(A.begin(), int32_t(A.size()));
        return *this;
    }
    // A slice that does not lie wholly inside A appends nothing.
    TvxCustomBuilder& Append(const std::vector<T>& A, int32_t Index, int32_t Length) {
        if (IsWholeSlice(int64_t(A.size()), Index, Length)) AppendBuffer(A.data() + Index, Length);
        return *this;
    }
    TvxCustomBuilder& Append(const T& Element) {
        AppendBuffer(&Element, 1);
        return *this;
    }

    T GetElements(int32_t Index) const {
        CheckIndex(Index);
        return FBuffer[size_t(Index)];
    }
    void SetElements(int32_t Index, const T& Value) {
        CheckIndex(Index);
        FBuffer[size_t(Index)] = Value;
    }
    int32_t GetLength() const { return FLength; }
    int32_t GetCapacity() const { return FCapacity; }
    const T* GetBuffer() const { return FBuffer.data(); }

    void Reset() { FLength = 0; }
    void Clear() {
        FLength = 0;
        FCapacity = FInitialCapacity;
        FBuffer.resize(size_t(FCapacity));
        FBuffer.shrink_to_fit();
    }
    void Delete(int32_t Index, int32_t Count) {
        if (Count <= 0 || Index < 0 || Index >= FLength) return;
        if (Index == 0 && Count == FLength) {
            Clear();
            return;
        }
        Count = std::min(Count, FLength - Index);
        std::copy(FBuffer.begin() + Index + Count, FBuffer.begin() + FLength, FBuffer.begin() + Index);
        FLength -= Count;
    }
    std::vector<T> ToArray() const { return std::vector<T>(FBuffer.begin(), FBuffer.begin() + FLength); }

  protected:
    static bool IsWholeSlice(int64_t Size, int32_t Index, int32_t Length) {
        return Length > 0 && Index >= 0 && Index < Size && int64_t(Index) + Length <= Size;
    }
    void CheckIndex(int32_t Index) const {
        if (Index < 0 || Index >= FLength) vxByteUtilsDetail::RaiseListIndexError(Index);
    }

    std::vector<T> FBuffer;
    int32_t FLength = 0;
    int32_t FCapacity = 0;
    int32_t FInitialCapacity = 0;
    int32_t FDelta = 1;
};

enum TLineBreak : uint8_t { lbCRLF, lbCR, lbLF };

class TvxByteArrayBuilder : public TvxCustomBuilder<Byte> {
  public:
    TvxByteArrayBuilder() = default;
    TvxByteArrayBuilder(int32_t Capacity, int32_t Delta) : TvxCustomBuilder<Byte>(Capacity, Delta) {}

    virtual TBytes ToByteArray() const;
    // Always fails: the content is bytes, not text.
    [[noreturn]] String ToString() const;

    TLineBreak GetLineBreak() const { return FLineBreak; }
    void SetLineBreak(TLineBreak Value) { FLineBreak = Value; }

    TvxByteArrayBuilder& Append(const TBytes& Bytes);
    TvxByteArrayBuilder& Append(const TBytes& Bytes, int32_t Index, int32_t Length);
    TvxByteArrayBuilder& Append(std::initializer_list<Byte> Bytes);
    TvxByteArrayBuilder& Append(Byte Value);
    // The text in the ANSI code page (Windows-1252), not UTF-8.
    TvxByteArrayBuilder& Append(const String& Text);
    TvxByteArrayBuilder& Append(const Char* Text) { return Append(String(Text ? Text : u"")); }
    // The low 8 bits of the character's code.
    TvxByteArrayBuilder& Append(Char Value);
    TvxByteArrayBuilder& AppendFormat(const String& Fmt, TFormatArgs Args);
    TvxByteArrayBuilder& AppendFormatLn(const String& Fmt, TFormatArgs Args);
    TvxByteArrayBuilder& AppendLn();
    TvxByteArrayBuilder& AppendLn(Byte Value);
    TvxByteArrayBuilder& AppendLn(const TBytes& Bytes);
    TvxByteArrayBuilder& AppendLn(const String& Text);
    TvxByteArrayBuilder& AppendLn(const Char* Text) { return AppendLn(String(Text ? Text : u"")); }
    TvxByteArrayBuilder& AppendLn(std::initializer_list<Byte> Bytes);

  private:
    TLineBreak FLineBreak = lbCRLF;
};

// ---------------------------------------------------------------- byte-array routines

inline constexpr int32_t cAllBytes = INT32_MAX;

TBytes ConcatBytes(const TBytes& A, const TBytes& B);
TBytes ConcatByteArrays(const std::vector<TBytes>& Arrays);
// A followed by up to Count bytes of B from Index; a copy of A when Index lies outside B.
TBytes AppendBytesRange(const TBytes& A, const TBytes& B, int32_t Index, int32_t Count);
TBytes PrependByte(Byte Value, const TBytes& A);
TBytes AppendByte(const TBytes& A, Byte Value);
TBytes ByteToBytes(Byte Value);
TBytes ArrayToBytes(std::initializer_list<Byte> Bytes);
// Count zero bytes when Buffer is null.
TBytes AppendBuffer(const TBytes& A, const void* Buffer, int32_t Count);
TBytes BufferToBytes(const void* Buffer, int32_t Count);
TBytes CopyBytes(const TBytes& A, int32_t Index, int32_t Count);
void DeleteBytes(TBytes& A, int32_t Index, int32_t Count);
void ClearBytes(TBytes& A);
bool BytesEqual(const TBytes& A, const TBytes& B);
int32_t CompareBytes(const TBytes& A, const TBytes& B);
// Positions are absolute in A; the pattern must lie wholly within Count bytes from Start; -1 when absent.
int32_t IndexOfBytes(const TBytes& Pattern, const TBytes& A, int32_t Start = 0, int32_t Count = cAllBytes);
int32_t IndexOfBuffer(std::initializer_list<Byte> Pattern, const TBytes& A, int32_t Start = 0,
                      int32_t Count = cAllBytes);
int32_t IndexOfByte(Byte Value, const TBytes& A, int32_t Start = 0, int32_t Count = cAllBytes);

const TBytes& CRLFBytes();
const TBytes& CRBytes();
const TBytes& LFBytes();

// Replaces the file with A; false (logged) when it cannot be written.
bool WriteBytesToFile(const String& FileName, const TBytes& A);

bool IsValidUtf8(const TBytes& A, int32_t Index = 0, int32_t Count = cAllBytes);
// Length of the longest well-formed UTF-8 prefix of the range (overlong forms rejected).
int32_t Utf8ValidLength(const TBytes& A, int32_t Index = 0, int32_t Count = cAllBytes);

inline constexpr const char16_t* cBinaryDataHeader = u"== Binary Data ==\r\n";
inline constexpr const char16_t* cBinaryDataFooter = u"====\r\n";

// Text of a byte range for logs: the decoded text when it is UTF-8 (unless ForceDump), else a hex dump.
String BytesToLogText(const TBytes& A, int32_t Index, int32_t Count, bool ForceDump = false,
                      const String& Header = cBinaryDataHeader, const String& Footer = cBinaryDataFooter);
String BytesToLogTextAll(const TBytes& A, bool ForceDump = false, const String& Header = cBinaryDataHeader,
                         const String& Footer = cBinaryDataFooter);
