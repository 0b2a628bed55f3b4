// The maker's base classes and the non-generic parts of its containers.
#include "common/vxClasses.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// ---------------------------------------------------------------- unit lock and container errors

TCriticalSection& vxClassesLock() {
    static TCriticalSection* const lock = new TCriticalSection(); // never freed, see the header
    return *lock;
}

namespace vxClassesDetail {

void RaiseItemNotFound() {
    throw EListError(RtlConsts::SGenericItemNotFound);
}
void RaiseDuplicateItem() {
    throw EListError(RtlConsts::SGenericDuplicateItem);
}
void RaiseIndexOutOfRange() {
    throw EArgumentOutOfRangeException(RtlConsts::SArgumentOutOfRange);
}
void RaiseNotSupported(const char16_t* What) {
    throw ENotSupportedException(String(u"Not supported: ") + What);
}
void RaiseClearAcquiredPool() {
    throw Exception(u"Cannot clear an object pool that contains acquired objects.");
}

// Views the raw bytes without copying them, and embedded zeros count. Values that compare equal
// must also have equal bytes, padding included, or they hash apart. std::hash promises the same
// result only within one run, so the value must not be stored.
size_t HashBytes(const void* Data, size_t Count) {
    return std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(Data), Count));
}

} // namespace vxClassesDetail

// ---------------------------------------------------------------- case-insensitive string comparer

std::shared_ptr<TCaseInsensitiveStringComparer> TCaseInsensitiveStringComparer::Default() {
    static const std::shared_ptr<TCaseInsensitiveStringComparer> comparer =
        std::make_shared<TCaseInsensitiveStringComparer>();
    return comparer;
}

bool TCaseInsensitiveStringComparer::Equals(const String& Left, const String& Right) const {
    return AnsiSameText(Left, Right);
}

int32_t TCaseInsensitiveStringComparer::GetHashCode(const String& Value) const {
    // Little-endian UTF-16 bytes of the text with only a..z raised, as the hash of the Windows peers.
    // Dictionaries hash on every lookup, so short keys stay off the heap.
    constexpr size_t cStackChars = 128;
    uint8_t stackBytes[cStackChars * 2];
    std::vector<uint8_t> heapBytes;
    uint8_t* bytes = stackBytes;
    // 128 characters exactly fill the 256 stack bytes; from 129 on the vector supplies the space
    // and must live until the hash is taken.
    if (Value.size() > cStackChars) {
        heapBytes.resize(Value.size() * 2);
        bytes = heapBytes.data();
    }
    for (size_t i = 0; i < Value.size(); ++i) {
        // The letter b becomes 0x0042 and is stored as the bytes 42 00.
        const Char c = AsciiUpper(Value[i]);
        bytes[2 * i] = uint8_t(c & 0xFF);
        bytes[2 * i + 1] = uint8_t(c >> 8);
    }
    return BobJenkinsHash(bytes, int(Value.size() * 2), 0);
}

// ---------------------------------------------------------------- events

TvxInterfacedEvent::TvxInterfacedEvent(bool UseCOMWait) : FEvent(true, false) {}

TvxInterfacedEvent::TvxInterfacedEvent(bool ManualReset, bool InitialState, const String& Name, bool UseCOMWait)
    : FEvent(ManualReset, InitialState) {
    if (!Name.empty()) throw ENotSupportedException(u"Named events are not supported: " + Name);
}

TWaitResult TvxInterfacedEvent::WaitFor(uint32_t Timeout) {
    return FEvent.WaitFor(Timeout);
}

// ---------------------------------------------------------------- ini texts from streams

TvxIniStream::TvxIniStream(TStream& Stream) : TMemIniFile(u""), FStream(Stream) {
    TStringList list;
    list.SetTextStr(DecodeTextBytes(Stream.ReadAllBytes()));
    SetStrings(list);
}

// A second call without moving the stream puts another copy behind the first.
void TvxIniStream::UpdateFile() {
    TStringList list;
    GetStrings(list);
    list.SetWriteBOM(false);
    list.SaveToStream(FStream);
}

// ---------------------------------------------------------------- ticker

namespace {
// CLOCK_MONOTONIC in nanoseconds: the performance counter and its frequency.
constexpr int64_t cTickerFrequency = 1000000000;
} // namespace

int64_t TvxTicker::Frequency() {
    return cTickerFrequency;
}

int64_t TvxTicker::Counter() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Widening before the multiplication keeps it in 64 bits whatever the size of tv_sec.
    return int64_t(ts.tv_sec) * cTickerFrequency + ts.tv_nsec;
}

void TvxTicker::UpdateRate(int32_t lRate) {
    if (lRate == 0) throw EDivByZero(RtlConsts::SDivByZero);
    // Adding half the rate rounds a positive rate to the nearest tick: 60 per second gives
    // 16666667, not 16666666. FNextTicks is untouched, so a new rate takes effect after the period
    // already pending.
    FInterval = (cTickerFrequency + lRate / 2) / lRate;
}

void TvxTicker::UpdateRate(double lRate) {
    const double interval = std::nearbyint(double(cTickerFrequency) / lRate); // ties to even
    // A rate of zero gives an infinite interval and is caught here, as is NaN. The bound lies
    // below the int64_t maximum of about 9.22e18, so the cast cannot overflow.
    if (!std::isfinite(interval) || std::fabs(interval) > 9.0e18) throw EInvalidOp(RtlConsts::SInvalidOp);
    FInterval = int64_t(interval);
}

void TvxTicker::Initialize(int32_t lRate) {
    UpdateRate(lRate);
    // With the due time set to now, the first Expired returns true at once instead of waiting a
    // period.
    FStartTicks = FNextTicks = FLastTicks = Counter();
}

void TvxTicker::Initialize(double lRate) {
    UpdateRate(lRate);
    FStartTicks = FNextTicks = FLastTicks = Counter();
}

double TvxTicker::TotalSecondsPassed() const {
    return double(TotalTicksPassed()) / double(cTickerFrequency);
}

bool TvxTicker::ExpiredAt(int64_t lCounter) {
    // A counter that went backwards counts as due, so a pacing loop never stalls on it.
    const bool result = lCounter >= FNextTicks || lCounter < FLastTicks;
    // Must follow the comparison above, which needs the previous reading.
    FLastTicks = lCounter;
    // Steps from the due time, not from lCounter, so late checks do not shift the schedule and
    // missed periods are caught up. With interval 100 and 100 due, checks at 350 return true three
    // times, until 400 is due.
    if (result) FNextTicks += FInterval;
    return result;
}

int64_t TvxTicker::TicksToGoAt(int64_t lCounter) const {
    // Agrees with ExpiredAt, which treats a counter behind the latest reading as due.
    if (lCounter < FLastTicks) return 0;
    // An overdue period gives 0, and the wait is held to one interval even if the due time has run
    // further ahead.
    return std::clamp<int64_t>(FNextTicks - lCounter, 0, FInterval);
}

int64_t TvxTicker::MillisecondsToGoAt(int64_t lCounter) const {
    // Rounds down: 1999999 ticks give 1, and anything below 1000000 gives 0, so 0 does not prove
    // that the period is due.
    return TicksToGoAt(lCounter) * 1000 / cTickerFrequency;
}

// ---------------------------------------------------------------- byte ring

TvxCircularBuffer::TvxCircularBuffer(int ABufferSize) : FBufferSize(ABufferSize) {
    // Checked before the resize, where a negative size would turn into a huge size_t.
    if (ABufferSize < 0) throw EArgumentOutOfRangeException(RtlConsts::SArgumentOutOfRange);
    FBuffer.resize(size_t(ABufferSize));
}

// Stores only what fits and returns that number, so the caller must handle a short write. In a
// ring of 8 with the write offset at 6, 5 bytes go in as 2 at the end and 3 at the front, leaving
// the offset at 3.
int TvxCircularBuffer::Write(const void* Source, int Count) {
    const int n = std::min(Count, GetAvailable());
    if (n <= 0) return 0;
    // A write that ends exactly at the buffer's end leaves the offset at FBufferSize; it wraps
    // only here, on the next write.
    if (FWriteOffset >= FBufferSize) FWriteOffset = 0;
    const int first = std::min(n, FBufferSize - FWriteOffset);
    std::memcpy(FBuffer.data() + FWriteOffset, Source, size_t(first));
    if (n > first) {
        std::memcpy(FBuffer.data(), static_cast<const uint8_t*>(Source) + first, size_t(n - first));
        FWriteOffset = n - first;
    } else {
        FWriteOffset += first;
    }
    FCount += n;
    return n;
}

int TvxCircularBuffer::Read(void* Dest, int Count) {
    const int n = std::min(Count, FCount);
    if (n <= 0) return 0;
    if (FReadOffset >= FBufferSize) FReadOffset = 0;
    const int first = std::min(n, FBufferSize - FReadOffset);
    std::memcpy(Dest, FBuffer.data() + FReadOffset, size_t(first));
    if (n > first) {
        std::memcpy(static_cast<uint8_t*>(Dest) + first, FBuffer.data(), size_t(n - first));
        FReadOffset = n - first;
    } else {
        FReadOffset += first;
    }
    FCount -= n;
    return n;
}

// Runs a real Read, then the destructor of restore puts offset and count back once the result is
// formed. The members do change meanwhile, so a Peek needs the same exclusion from other threads
// as a Read.
int TvxCircularBuffer::Peek(void* Dest, int Count) {
    struct TRestore {
        TvxCircularBuffer& Ring;
        const int ReadOffset, Count;
        ~TRestore() {
            Ring.FReadOffset = ReadOffset;
            Ring.FCount = Count;
        }
    } restore{*this, FReadOffset, FCount};
    return Read(Dest, Count);
}

int TvxCircularBuffer::Skip(int Count) {
    const int n = std::min(Count, FCount);
    if (n <= 0) return 0;
    FReadOffset += n;
    // One subtraction is enough, since neither the old offset nor n exceeds FBufferSize: in a ring
    // of 8, offset 6 plus 5 is 11, which becomes 3.
    if (FReadOffset >= FBufferSize) FReadOffset -= FBufferSize;
    FCount -= n;
    return n;
}

// The result counts from the read position, not from the start of FBuffer, so passing it to Skip
// drops just the bytes before the match. An empty pattern gives -1.
int TvxCircularBuffer::Find(const TBytes& Pattern) const {
    const int len = int(Pattern.size());
    if (len == 0 || len >= FCount) return -1;
    // The modulo carries a match across the buffer's end and also copes with a read offset resting
    // at FBufferSize.
    const auto at = [&](int i) { return FBuffer[size_t((FReadOffset + i) % FBufferSize)]; };
    for (int start = 0; start + len <= FCount; ++start) {
        int j = 0;
        while (j < len && at(start + j) == Pattern[size_t(j)])
            ++j;
        if (j == len) return start;
    }
    return -1;
}
