// The maker's base classes: plain and reference-counted roots, string lists with read-only views, the
// case-insensitive string comparer, wake events, ini texts read from streams and the performance ticker.
// The generic containers live in vxClassesGenerics.h, which this header includes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/GenericsDefaults.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

// ---------------------------------------------------------------- roots

// Root of the maker's plain classes.
class TvxObject : public TObject {};

// Root of the maker's reference-counted classes: always held by std::shared_ptr (make them with
// std::make_shared), so that an operation can keep its own object alive while it waits.
class TvxInterfacedObject : public TObject, public std::enable_shared_from_this<TvxInterfacedObject> {};

// Offers interfaces whose reference counting does nothing: the owner frees the object, and an interface
// taken from it must not outlive it. Interfaces are abstract classes the object derives from.
class TNonRefCountedObject : public TObject {
  public:
    static constexpr int32_t cNoInterface = int32_t(0x80004002); // E_NOINTERFACE

    // 0 and the interface when the object offers I, E_NOINTERFACE and null otherwise.
    template <class I> int32_t QueryInterface(I*& Obj) {
        Obj = dynamic_cast<I*>(this);
        return Obj ? 0 : cNoInterface;
    }
    int32_t _AddRef() { return -1; }
    int32_t _Release() { return -1; }
};

// The unit's global lock; the process-wide object pools are created under it. It is never destroyed, so
// that pools released while the program ends can still take it.
TCriticalSection& vxClassesLock();

// ---------------------------------------------------------------- string lists

// Read-only view of a string list; not reference counted (the list's owner frees the list).
class IvxReadOnlyStringList {
  public:
    class TEnumerator {
      public:
        TEnumerator(const IvxReadOnlyStringList& AList, int AIndex) : FList(&AList), FIndex(AIndex) {}
        String operator*() const { return FList->Get(FIndex); }
        TEnumerator& operator++() {
            ++FIndex;
            return *this;
        }
        bool operator==(const TEnumerator& o) const { return FIndex == o.FIndex; }

      private:
        const IvxReadOnlyStringList* FList;
        int FIndex;
    };

    virtual int GetCapacity() const = 0;
    virtual String GetCommaText() const = 0;
    virtual int GetCount() const = 0;
    virtual Char GetDelimiter() const = 0;
    virtual String GetDelimitedText() const = 0;
    virtual String GetLineBreak() const = 0;
    virtual String GetName(int Index) const = 0;
    virtual TObject* GetObject(int Index) const = 0;
    virtual Char GetQuoteChar() const = 0;
    virtual String GetValue(const String& Name) const = 0;
    virtual String GetValueFromIndex(int Index) const = 0;
    virtual Char GetNameValueSeparator() const = 0;
    virtual bool GetStrictDelimiter() const = 0;
    virtual String Get(int Index) const = 0;
    virtual String GetTextStr() const = 0;
    virtual TDuplicates GetDuplicates() const = 0;
    virtual bool GetSorted() const = 0;
    virtual bool GetCaseSensitive() const = 0;
    virtual bool Equals(const TStrings& Strings) const = 0;
    TEnumerator begin() const { return TEnumerator(*this, 0); }
    TEnumerator end() const { return TEnumerator(*this, GetCount()); }
    virtual String GetText() const = 0;
    virtual bool Find(const String& S, int& Index) const = 0;
    virtual int IndexOf(const String& S) const = 0;
    virtual int IndexOfName(const String& Name) const = 0;
    virtual int IndexOfObject(const TObject* Obj) const = 0;
    virtual void SaveToFile(const String& FileName) const = 0;
    virtual void SaveToStream(TStream& Stream) const = 0;
    virtual TStringDynArray ToStringArray() const = 0;

  protected:
    virtual ~IvxReadOnlyStringList() = default;
};

class IvxLockableReadOnlyStringList : public virtual IvxReadOnlyStringList {
  public:
    virtual void Lock() const = 0;
    virtual void Unlock() const = 0;
    virtual bool TryLock() const = 0;
};

class TvxStringList : public TStringList, public virtual IvxReadOnlyStringList {
  public:
    using TStringList::TStringList;

    int GetCapacity() const override { return TStringList::GetCapacity(); }
    String GetCommaText() const override { return TStringList::GetCommaText(); }
    int GetCount() const override { return TStringList::GetCount(); }
    Char GetDelimiter() const override { return TStringList::GetDelimiter(); }
    String GetDelimitedText() const override { return TStringList::GetDelimitedText(); }
    String GetLineBreak() const override { return TStringList::GetLineBreak(); }
    String GetName(int Index) const override { return TStringList::GetName(Index); }
    TObject* GetObject(int Index) const override { return TStringList::GetObject(Index); }
    Char GetQuoteChar() const override { return TStringList::GetQuoteChar(); }
    String GetValue(const String& Name) const override { return TStringList::GetValue(Name); }
    String GetValueFromIndex(int Index) const override { return TStringList::GetValueFromIndex(Index); }
    Char GetNameValueSeparator() const override { return TStringList::GetNameValueSeparator(); }
    bool GetStrictDelimiter() const override { return TStringList::GetStrictDelimiter(); }
    String Get(int Index) const override { return TStringList::Get(Index); }
    String GetTextStr() const override { return TStringList::GetTextStr(); }
    TDuplicates GetDuplicates() const override { return TStringList::GetDuplicates(); }
    bool GetSorted() const override { return TStringList::GetSorted(); }
    bool GetCaseSensitive() const override { return TStringList::GetCaseSensitive(); }
    bool Equals(const TStrings& Strings) const override { return TStringList::Equals(Strings); }
    String GetText() const override { return TStringList::GetText(); }
    bool Find(const String& S, int& Index) const override { return TStringList::Find(S, Index); }
    int IndexOf(const String& S) const override { return TStringList::IndexOf(S); }
    int IndexOfName(const String& Name) const override { return TStringList::IndexOfName(Name); }
    int IndexOfObject(const TObject* Obj) const override { return TStringList::IndexOfObject(Obj); }
    void SaveToFile(const String& FileName) const override { TStringList::SaveToFile(FileName); }
    void SaveToStream(TStream& Stream) const override { TStringList::SaveToStream(Stream); }
    TStringDynArray ToStringArray() const override { return TStringList::ToStringArray(); }
    using IvxReadOnlyStringList::begin;
    using IvxReadOnlyStringList::end;
};

// A container paired with a critical section. The container's own operations never lock: callers bracket
// every access with Lock/Unlock. Destruction takes the lock while it frees the content.
template <class TBase, class TLockIntf> class TvxLockableContainer : public TBase, public virtual TLockIntf {
  public:
    using TBase::TBase;
    ~TvxLockableContainer() override {
        FLock.Enter();
        TBase::Clear();
        FLock.Leave();
    }
    void Lock() const override VX_ACQUIRE(FLock) { FLock.Enter(); }
    void Unlock() const override VX_RELEASE(FLock) { FLock.Leave(); }
    bool TryLock() const override VX_TRY_ACQUIRE(true, FLock) { return FLock.TryEnter(); }

  private:
    mutable TCriticalSection FLock;
};

class TvxLockableStringList : public TvxLockableContainer<TvxStringList, IvxLockableReadOnlyStringList> {
  public:
    using TvxLockableContainer::TvxLockableContainer;
};

// ---------------------------------------------------------------- case-insensitive string comparer

// Equal under the locale's case-insensitive comparison; the hash folds only a..z, so two texts that differ
// in the case of other letters may be equal yet hash apart, and a dictionary then keeps them as two keys.
class TCaseInsensitiveStringComparer : public TvxInterfacedObject, public IEqualityComparer<String> {
  public:
    // The process-wide comparer, made on first use.
    static std::shared_ptr<TCaseInsensitiveStringComparer> Default();
    bool Equals(const String& Left, const String& Right) const override;
    int32_t GetHashCode(const String& Value) const override;
};

// ---------------------------------------------------------------- events

// A reference-counted wake event that any thread may set, reset and wait on.
class IvxEvent {
  public:
    virtual ~IvxEvent() = default;
    virtual void SetEvent() = 0;
    virtual void ResetEvent() = 0;
    virtual TWaitResult WaitFor(uint32_t Timeout = INFINITE) = 0;
    virtual int32_t GetLastError() const = 0;
    virtual TEvent& GetHandle() = 0;
};

class TvxInterfacedEvent : public TvxInterfacedObject, public IvxEvent {
  public:
    // An unnamed event, reset manually, not signalled.
    explicit TvxInterfacedEvent(bool UseCOMWait = false);
    // Events are private to the process here: a name raises ENotSupportedException.
    TvxInterfacedEvent(bool ManualReset, bool InitialState, const String& Name, bool UseCOMWait = false);

    void SetEvent() override { FEvent.SetEvent(); }
    void ResetEvent() override { FEvent.ResetEvent(); }
    TWaitResult WaitFor(uint32_t Timeout = INFINITE) override;
    int32_t GetLastError() const override { return FLastError; }
    TEvent& GetHandle() override { return FEvent; }

  private:
    TEvent FEvent;
    std::atomic<int32_t> FLastError{0};
};

// ---------------------------------------------------------------- ini texts from streams

// An in-memory ini file read from a stream; the stream stays the caller's and must outlive the object.
class TvxIniStream : public TMemIniFile {
  public:
    // Reads the stream from its current position to its end.
    explicit TvxIniStream(TStream& Stream);
    // Writes the content at the stream's current position, without rewinding or truncating.
    void UpdateFile() override;

  private:
    TStream& FStream;
};

// ---------------------------------------------------------------- ticker

// Paces a loop on the monotonic counter in raw ticks, so that a check needs no floating point.
// Belongs to one thread at a time. The ...At forms take the counter value instead of reading it.
struct TvxTicker {
    int64_t FInterval = 0;   // ticks per period
    int64_t FStartTicks = 0; // counter when initialised
    int64_t FNextTicks = 0;  // counter at which the next period is due
    int64_t FLastTicks = 0;  // counter read by the latest Expired

    static int64_t Frequency(); // ticks per second
    static int64_t Counter();

    void UpdateRate(int32_t lRate);
    void UpdateRate(double lRate);
    void Initialize(int32_t lRate);
    void Initialize(double lRate);
    bool Expired() { return ExpiredAt(Counter()); }
    int64_t TicksToGo() const { return TicksToGoAt(Counter()); }
    int64_t MillisecondsToGo() const { return MillisecondsToGoAt(Counter()); }
    int64_t TotalTicksPassed() const { return Counter() - FStartTicks; }
    double TotalSecondsPassed() const;

    bool ExpiredAt(int64_t lCounter);
    int64_t TicksToGoAt(int64_t lCounter) const;
    int64_t MillisecondsToGoAt(int64_t lCounter) const;
};

#include "common/vxClassesGenerics.h"
