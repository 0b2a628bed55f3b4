// The maker's generic containers: dictionaries and lists with read-only views and optional locking,
// lockable wrappers of an object or a value, object pools, restorable accessors, a box and a byte ring.
// Included through common/vxClasses.h.
//
// Object containers hold raw pointers and free them when they own them: dictionaries name the pointer
// type (TvxObjectDictionary<String, TFoo*>), lists, pools and lockable objects the class (TvxObjectList<TFoo>
// holds TFoo*). Read-only views are abstract classes the container derives from; they are never used to
// free the container.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/vxClasses.h"
#include "platform/rtl/StableSort.h"
#include "platform/rtl/TSet.h"

namespace vxClassesDetail {

[[noreturn]] void RaiseItemNotFound();
[[noreturn]] void RaiseDuplicateItem();
[[noreturn]] void RaiseIndexOutOfRange();
[[noreturn]] void RaiseNotSupported(const char16_t* What);
[[noreturn]] void RaiseClearAcquiredPool();
size_t HashBytes(const void* Data, size_t Count);

template <class K> size_t DefaultHash(const K& Key) {
    if constexpr (requires { std::hash<K>{}(Key); })
        return std::hash<K>{}(Key);
    else if constexpr (std::has_unique_object_representations_v<K>)
        return HashBytes(&Key, sizeof(K));
    else
        RaiseNotSupported(u"hash of this key type (give a comparer)");
}

template <class T> bool DefaultEquals(const T& Left, const T& Right) {
    if constexpr (std::equality_comparable<T>)
        return Left == Right;
    else
        RaiseNotSupported(u"equality of this type");
}

template <class T> int DefaultCompare(const T& Left, const T& Right) {
    if constexpr (requires { std::less<T>{}(Left, Right); }) {
        if (std::less<T>{}(Left, Right)) return -1;
        return std::less<T>{}(Right, Left) ? 1 : 0;
    } else {
        RaiseNotSupported(u"ordering of this type");
    }
}

// Hash and equality of dictionary keys from the creator's comparer. As in the class library, keys whose
// hashes differ are never equal, whatever the comparer's Equals says.
template <class K> struct TKeyHash {
    const IEqualityComparer<K>* Comparer = nullptr;
    size_t operator()(const K& Key) const {
        return Comparer ? size_t(uint32_t(Comparer->GetHashCode(Key))) : DefaultHash(Key);
    }
};

template <class K> struct TKeyEqual {
    const IEqualityComparer<K>* Comparer = nullptr;
    bool operator()(const K& Left, const K& Right) const {
        if (!Comparer) return DefaultEquals(Left, Right);
        return Comparer->GetHashCode(Left) == Comparer->GetHashCode(Right) && Comparer->Equals(Left, Right);
    }
};

template <class T> void FreeOwned(T& Item) {
    if constexpr (std::is_pointer_v<T>) {
        delete Item;
        Item = nullptr;
    }
}

} // namespace vxClassesDetail

// ---------------------------------------------------------------- dictionaries

template <class K, class V> class IvxReadOnlyDictionary {
  public:
    using TMap = std::unordered_map<K, V, vxClassesDetail::TKeyHash<K>, vxClassesDetail::TKeyEqual<K>>;
    using TPair = typename TMap::value_type; // first: key, second: value
    using const_iterator = typename TMap::const_iterator;

    // EListError "Item not found" when the key is missing.
    virtual const V& GetItem(const K& Key) const = 0;
    virtual int GetCount() const = 0;
    virtual std::vector<K> GetKeys() const = 0;
    virtual std::vector<V> GetValues() const = 0;
    virtual bool TryGetValue(const K& Key, V& Value) const = 0;
    virtual bool ContainsKey(const K& Key) const = 0;
    virtual bool ContainsValue(const V& Value) const = 0;
    virtual const_iterator begin() const = 0;
    virtual const_iterator end() const = 0;

  protected:
    virtual ~IvxReadOnlyDictionary() = default;
};

template <class K, class V> class IvxLockableReadOnlyDictionary : public virtual IvxReadOnlyDictionary<K, V> {
  public:
    virtual void Lock() const = 0;
    virtual void Unlock() const = 0;
    virtual bool TryLock() const = 0;
};

template <class K, class V> class TvxDictionary : public TvxObject, public virtual IvxReadOnlyDictionary<K, V> {
  public:
    using TMap = typename IvxReadOnlyDictionary<K, V>::TMap;
    using TPair = typename IvxReadOnlyDictionary<K, V>::TPair;
    using const_iterator = typename IvxReadOnlyDictionary<K, V>::const_iterator;
    using TComparerRef = std::shared_ptr<const IEqualityComparer<K>>;

    // Without a comparer keys are compared exactly.
    explicit TvxDictionary(TComparerRef AComparer = nullptr)
        : FComparer(std::move(AComparer)),
          FItems(0, vxClassesDetail::TKeyHash<K>{FComparer.get()}, vxClassesDetail::TKeyEqual<K>{FComparer.get()}) {}
    TvxDictionary(const TvxDictionary&) = delete;
    TvxDictionary& operator=(const TvxDictionary&) = delete;
    ~TvxDictionary() override = default;

    // EListError "Duplicates not allowed" when the key is present.
    void Add(const K& Key, const V& Value) {
        if (!FItems.emplace(Key, Value).second) vxClassesDetail::RaiseDuplicateItem();
    }
    bool TryAdd(const K& Key, const V& Value) { return FItems.emplace(Key, Value).second; }
    void AddOrSetValue(const K& Key, const V& Value) {
        auto it = FItems.find(Key);
        if (it == FItems.end())
            FItems.emplace(Key, Value);
        else
            Replace(it, Value);
    }
    // EListError "Item not found" when the key is missing.
    void SetItem(const K& Key, const V& Value) {
        auto it = FItems.find(Key);
        if (it == FItems.end()) vxClassesDetail::RaiseItemNotFound();
        Replace(it, Value);
    }
    void Remove(const K& Key) {
        auto node = FItems.extract(Key);
        if (node.empty()) return;
        KeyRemoved(node.key());
        ValueRemoved(node.mapped());
    }
    // Removes the entry without freeing it; a missing key gives the key and the default value.
    std::pair<K, V> ExtractPair(const K& Key) {
        auto node = FItems.extract(Key);
        if (node.empty()) return {Key, V{}};
        return {std::move(node.key()), std::move(node.mapped())};
    }
    void Clear() {
        TMap old(0, FItems.hash_function(), FItems.key_eq());
        old.swap(FItems);
        for (auto it = old.begin(); it != old.end();) {
            auto node = old.extract(it++);
            KeyRemoved(node.key());
            ValueRemoved(node.mapped());
        }
    }
    std::vector<TPair> ToArray() const { return std::vector<TPair>(FItems.begin(), FItems.end()); }

    const V& GetItem(const K& Key) const override {
        auto it = FItems.find(Key);
        if (it == FItems.end()) vxClassesDetail::RaiseItemNotFound();
        return it->second;
    }
    int GetCount() const override { return int(FItems.size()); }
    std::vector<K> GetKeys() const override {
        std::vector<K> r;
        r.reserve(FItems.size());
        for (const auto& p : FItems)
            r.push_back(p.first);
        return r;
    }
    std::vector<V> GetValues() const override {
        std::vector<V> r;
        r.reserve(FItems.size());
        for (const auto& p : FItems)
            r.push_back(p.second);
        return r;
    }
    bool TryGetValue(const K& Key, V& Value) const override {
        auto it = FItems.find(Key);
        if (it == FItems.end()) {
            Value = V{};
            return false;
        }
        Value = it->second;
        return true;
    }
    bool ContainsKey(const K& Key) const override { return FItems.find(Key) != FItems.end(); }
    bool ContainsValue(const V& Value) const override {
        for (const auto& p : FItems)
            if (vxClassesDetail::DefaultEquals(p.second, Value)) return true;
        return false;
    }
    const_iterator begin() const override { return FItems.begin(); }
    const_iterator end() const override { return FItems.end(); }

    // Key persistence, for keys that are plain values: a 32-bit little-endian count, then each key's raw
    // bytes in enumeration order; values are not written and load as their default.
    void SaveToStream(TStream& Stream) const {
        CheckPlainKey();
        const int32_t count = int32_t(FItems.size());
        Stream.WriteBuffer(&count, sizeof count);
        for (const auto& p : FItems)
            Stream.WriteBuffer(&p.first, sizeof(K));
    }
    void LoadFromStream(TStream& Stream) {
        CheckPlainKey();
        Clear();
        int32_t count = 0;
        Stream.ReadBuffer(&count, sizeof count);
        // Each key is read before it is stored, so a false count ends in EReadError, not a huge allocation.
        for (int32_t i = 0; i < count; ++i) {
            K key{};
            Stream.ReadBuffer(&key, sizeof(K));
            AddOrSetValue(key, V{});
        }
    }
    void SaveToFile(const String& FileName) const {
        TFileStream f(FileName, fmCreate);
        SaveToStream(f);
    }
    void LoadFromFile(const String& FileName) {
        TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
        LoadFromStream(f);
    }

  protected:
    // Called after an entry left the dictionary by Remove, Clear or a replaced value (not by ExtractPair).
    virtual void KeyRemoved(K& Key) {}
    virtual void ValueRemoved(V& Value) {}

  private:
    void Replace(typename TMap::iterator it, const V& Value) {
        V old = std::move(it->second);
        it->second = Value;
        // Setting an owned object again must not free it.
        if constexpr (std::is_pointer_v<V>)
            if (old == Value) return;
        ValueRemoved(old);
    }
    static void CheckPlainKey() {
        // Raw bytes of pointers, strings or objects would be meaningless (and unsafe) when read back.
        if constexpr (!std::is_trivially_copyable_v<K> || std::is_pointer_v<K>)
            vxClassesDetail::RaiseNotSupported(u"persistence of this key type");
    }

    TComparerRef FComparer; // before FItems, whose hash and equality point into it
    TMap FItems;
};

enum TDictionaryOwnership : uint8_t { doOwnsKeys, doOwnsValues };
using TDictionaryOwnerships = TSet<TDictionaryOwnership>;

// Frees the keys, the values or both (pointer types) when they leave it, as its creator says.
template <class K, class V> class TvxObjectDictionary : public TvxDictionary<K, V> {
  public:
    explicit TvxObjectDictionary(TDictionaryOwnerships AOwnerships,
                                 typename TvxDictionary<K, V>::TComparerRef AComparer = nullptr)
        : TvxDictionary<K, V>(std::move(AComparer)), FOwnerships(AOwnerships) {}
    ~TvxObjectDictionary() override { this->Clear(); }
    TDictionaryOwnerships GetOwnerships() const { return FOwnerships; }

  protected:
    void KeyRemoved(K& Key) override {
        if (FOwnerships.Contains(doOwnsKeys)) vxClassesDetail::FreeOwned(Key);
    }
    void ValueRemoved(V& Value) override {
        if (FOwnerships.Contains(doOwnsValues)) vxClassesDetail::FreeOwned(Value);
    }

  private:
    const TDictionaryOwnerships FOwnerships;
};

template <class K, class V>
class TvxLockableDictionary : public TvxLockableContainer<TvxDictionary<K, V>, IvxLockableReadOnlyDictionary<K, V>> {
  public:
    using TvxLockableContainer<TvxDictionary<K, V>, IvxLockableReadOnlyDictionary<K, V>>::TvxLockableContainer;
};

template <class K, class V>
class TvxLockableObjectDictionary
    : public TvxLockableContainer<TvxObjectDictionary<K, V>, IvxLockableReadOnlyDictionary<K, V>> {
  public:
    using TvxLockableContainer<TvxObjectDictionary<K, V>, IvxLockableReadOnlyDictionary<K, V>>::TvxLockableContainer;
};

// ---------------------------------------------------------------- lists

template <class T> class IvxReadOnlyList {
  public:
    static_assert(!std::is_same_v<T, bool>, "a list of Boolean values cannot hand out references");
    using const_iterator = typename std::vector<T>::const_iterator;

    virtual int GetCapacity() const = 0;
    virtual int GetCount() const = 0;
    // EArgumentOutOfRangeException "Argument out of range" outside 0..Count-1 (also First/Last of an empty list).
    virtual const T& GetItem(int Index) const = 0;
    virtual const T& First() const = 0;
    virtual const T& Last() const = 0;
    virtual bool Contains(const T& Value) const = 0;
    virtual int IndexOf(const T& Value) const = 0;
    virtual int LastIndexOf(const T& Value) const = 0;
    // Of a sorted list: true and the first matching index, or false and where Item would be inserted.
    virtual bool BinarySearch(const T& Item, int& Index) const = 0;
    virtual bool BinarySearch(const T& Item, int& Index, const TComparison<T>& Comparer) const = 0;
    virtual const_iterator begin() const = 0;
    virtual const_iterator end() const = 0;

  protected:
    virtual ~IvxReadOnlyList() = default;
};

template <class T> class IvxLockableReadOnlyList : public virtual IvxReadOnlyList<T> {
  public:
    virtual void Lock() const = 0;
    virtual void Unlock() const = 0;
    virtual bool TryLock() const = 0;
};

template <class T> class TvxList : public TvxObject, public virtual IvxReadOnlyList<T> {
  public:
    using const_iterator = typename IvxReadOnlyList<T>::const_iterator;

    TvxList() = default;
    TvxList(const TvxList&) = delete;
    TvxList& operator=(const TvxList&) = delete;
    ~TvxList() override = default;

    int Add(const T& Value) {
        FItems.push_back(Value);
        return int(FItems.size()) - 1;
    }
    void AddRange(const std::vector<T>& Values) { FItems.insert(FItems.end(), Values.begin(), Values.end()); }
    void Insert(int Index, const T& Value) {
        if (Index < 0 || Index > GetCount()) vxClassesDetail::RaiseIndexOutOfRange();
        FItems.insert(FItems.begin() + Index, Value);
    }
    void Delete(int Index) {
        CheckIndex(Index);
        T item = std::move(FItems[size_t(Index)]);
        FItems.erase(FItems.begin() + Index);
        ItemRemoved(item);
    }
    void DeleteRange(int Index, int Count) {
        if (Index < 0 || Count < 0 || Index + Count > GetCount()) vxClassesDetail::RaiseIndexOutOfRange();
        std::vector<T> removed(std::make_move_iterator(FItems.begin() + Index),
                               std::make_move_iterator(FItems.begin() + Index + Count));
        FItems.erase(FItems.begin() + Index, FItems.begin() + Index + Count);
        for (T& item : removed)
            ItemRemoved(item);
    }
    // Removes the first equal item; answers its former index or -1.
    int Remove(const T& Value) {
        const int i = IndexOf(Value);
        if (i >= 0) Delete(i);
        return i;
    }
    // Removes the first equal item without freeing it; the default value when absent.
    T Extract(const T& Value) {
        const int i = IndexOf(Value);
        if (i < 0) return T{};
        T item = std::move(FItems[size_t(i)]);
        FItems.erase(FItems.begin() + i);
        return item;
    }
    void Clear() {
        std::vector<T> old;
        old.swap(FItems);
        for (T& item : old)
            ItemRemoved(item);
    }
    void SetItem(int Index, const T& Value) {
        CheckIndex(Index);
        T old = std::move(FItems[size_t(Index)]);
        FItems[size_t(Index)] = Value;
        if constexpr (std::is_pointer_v<T>)
            if (old == Value) return; // an owned object set again stays alive
        ItemRemoved(old);
    }
    void SetCapacity(int Value) { FItems.reserve(size_t(std::max(Value, GetCount()))); }
    void Exchange(int Index1, int Index2) {
        CheckIndex(Index1);
        CheckIndex(Index2);
        std::swap(FItems[size_t(Index1)], FItems[size_t(Index2)]);
    }
    void Move(int CurIndex, int NewIndex) {
        CheckIndex(CurIndex);
        CheckIndex(NewIndex);
        T item = std::move(FItems[size_t(CurIndex)]);
        FItems.erase(FItems.begin() + CurIndex);
        FItems.insert(FItems.begin() + NewIndex, std::move(item));
    }
    void Reverse() { std::reverse(FItems.begin(), FItems.end()); }
    void Sort() { Sort(vxClassesDetail::DefaultCompare<T>); }
    // Stable, and bounded: a comparer that is not a strict order cannot lead the sort outside the list.
    void Sort(const TComparison<T>& Comparer) {
        BoundedStableSort(FItems, [&](const T& a, const T& b) { return Comparer(a, b) < 0; });
    }
    std::vector<T> ToArray() const { return FItems; }

    int GetCapacity() const override { return int(FItems.capacity()); }
    int GetCount() const override { return int(FItems.size()); }
    const T& GetItem(int Index) const override {
        CheckIndex(Index);
        return FItems[size_t(Index)];
    }
    const T& First() const override { return GetItem(0); }
    const T& Last() const override { return GetItem(GetCount() - 1); }
    bool Contains(const T& Value) const override { return IndexOf(Value) >= 0; }
    int IndexOf(const T& Value) const override {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (vxClassesDetail::DefaultEquals(FItems[i], Value)) return int(i);
        return -1;
    }
    int LastIndexOf(const T& Value) const override {
        for (size_t i = FItems.size(); i-- > 0;)
            if (vxClassesDetail::DefaultEquals(FItems[i], Value)) return int(i);
        return -1;
    }
    bool BinarySearch(const T& Item, int& Index) const override {
        return BinarySearch(Item, Index, vxClassesDetail::DefaultCompare<T>);
    }
    bool BinarySearch(const T& Item, int& Index, const TComparison<T>& Comparer) const override {
        auto it = std::lower_bound(FItems.begin(), FItems.end(), Item,
                                   [&](const T& a, const T& b) { return Comparer(a, b) < 0; });
        Index = int(it - FItems.begin());
        return it != FItems.end() && Comparer(*it, Item) == 0;
    }
    const_iterator begin() const override { return FItems.begin(); }
    const_iterator end() const override { return FItems.end(); }

  protected:
    // Called after an item left the list by Delete, Remove, Clear or SetItem (not by Extract).
    virtual void ItemRemoved(T& Item) {}

  private:
    void CheckIndex(int Index) const {
        if (Index < 0 || Index >= GetCount()) vxClassesDetail::RaiseIndexOutOfRange();
    }
    std::vector<T> FItems;
};

// A list of objects (T*) that frees them when they leave it, unless created with AOwnsObjects false.
template <class T> class TvxObjectList : public TvxList<T*> {
  public:
    explicit TvxObjectList(bool AOwnsObjects = true) : FOwnsObjects(AOwnsObjects) {}
    ~TvxObjectList() override { this->Clear(); }
    bool GetOwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

  protected:
    void ItemRemoved(T*& Item) override {
        if (FOwnsObjects) vxClassesDetail::FreeOwned(Item);
    }

  private:
    bool FOwnsObjects;
};

template <class T> class TvxLockableList : public TvxLockableContainer<TvxList<T>, IvxLockableReadOnlyList<T>> {
  public:
    using TvxLockableContainer<TvxList<T>, IvxLockableReadOnlyList<T>>::TvxLockableContainer;
};

template <class T>
class TvxLockableObjectList : public TvxLockableContainer<TvxObjectList<T>, IvxLockableReadOnlyList<T*>> {
  public:
    using TvxLockableContainer<TvxObjectList<T>, IvxLockableReadOnlyList<T*>>::TvxLockableContainer;
};

// ---------------------------------------------------------------- lockable object and variable

// An object behind a critical section; held by std::shared_ptr. Lock answers false when it holds no object.
template <class T> class IvxLockableObject {
  public:
    virtual ~IvxLockableObject() = default;
    virtual T* GetObject() const = 0;
    // True: the caller holds the lock and the object exists, and must call Unlock. False: nothing is held.
    virtual bool Lock() = 0;
    virtual void Unlock() = 0;
    // Frees the object (whatever OwnObject says); later Lock calls answer false.
    virtual void FreeObject() = 0;
};

template <class T> class TvxLockableObject : public TvxInterfacedObject, public IvxLockableObject<T> {
  public:
    TvxLockableObject(T* AObject, bool AOwnObject) : FObject(AObject), FOwnObject(AOwnObject) {}
    ~TvxLockableObject() override {
        FLock.Enter();
        T* obj = FObject.exchange(nullptr);
        if (FOwnObject) delete obj;
        FLock.Leave();
        // Gives a thread that has just left the lock time to return from Unlock before the lock goes.
        Sleep(1);
    }
    T* GetObject() const override { return FObject.load(); }
    bool Lock() override VX_TRY_ACQUIRE(true, FLock) {
        const auto self = weak_from_this().lock();
        if (!FObject.load()) return false;
        FLock.Enter();
        if (FObject.load()) return true;
        FLock.Leave(); // freed while we waited
        return false;
    }
    void Unlock() override VX_RELEASE(FLock) { FLock.Leave(); }
    void FreeObject() override {
        const auto self = weak_from_this().lock();
        if (!FObject.load()) return;
        std::lock_guard<TCriticalSection> guard(FLock);
        delete FObject.exchange(nullptr); // a second caller finds null and frees nothing
    }

  private:
    std::atomic<T*> FObject;
    const bool FOwnObject;
    TCriticalSection FLock;
};

// A value behind a critical section; held by std::shared_ptr. Get/SetVariable do not lock: callers that
// share the value bracket them with Lock/Unlock.
template <class T> class IvxLockableVariable {
  public:
    virtual ~IvxLockableVariable() = default;
    virtual T& GetVariable() = 0;
    virtual void SetVariable(const T& Value) = 0;
    virtual bool Lock() = 0;
    virtual void Unlock() = 0;
};

template <class T> class TvxLockableVariable : public TvxInterfacedObject, public IvxLockableVariable<T> {
  public:
    TvxLockableVariable() : FValue{} {}
    explicit TvxLockableVariable(const T& DefaultValue) : FValue(DefaultValue) {}
    T& GetVariable() override { return FValue; }
    void SetVariable(const T& Value) override { FValue = Value; }
    bool Lock() override VX_TRY_ACQUIRE(true, FLock) {
        const auto self = weak_from_this().lock();
        FLock.Enter();
        return true;
    }
    void Unlock() override VX_RELEASE(FLock) { FLock.Leave(); }

  private:
    T FValue;
    TCriticalSection FLock;
};

// ---------------------------------------------------------------- object pool

class IPoolReference {
  public:
    virtual ~IPoolReference() = default;
};

// Reusable objects of class T (constructed without arguments). The pool keeps every object it made, never
// bounds their number, never frees one on its own and does not reset a released object.
// The static operations work on one process-wide pool of T, made by the first Acquire and freed with its
// objects when the program ends; before that they do nothing and answer 0.
template <class T> class TvxObjectPool : public TvxObject {
  public:
    TvxObjectPool() : FObjects(TDictionaryOwnerships{doOwnsKeys}) {}
    TvxObjectPool(const TvxObjectPool&) = delete;
    TvxObjectPool& operator=(const TvxObjectPool&) = delete;

    // The first free object in the dictionary's order, or a new one.
    T* AcquireObject() {
        std::lock_guard<TCriticalSection> guard(FLock);
        for (const auto& p : FObjects)
            if (!p.second) {
                FObjects.SetItem(p.first, true);
                return p.first;
            }
        auto obj = std::make_unique<T>();
        FObjects.Add(obj.get(), true);
        return obj.release();
    }
    // EListError "Item not found" for an object this pool did not make.
    void ReleaseObject(T* Obj) {
        std::lock_guard<TCriticalSection> guard(FLock);
        FObjects.SetItem(Obj, false);
    }
    // Frees every object; fails, keeping them all, while one is acquired.
    void ClearObjects() {
        std::lock_guard<TCriticalSection> guard(FLock);
        if (FObjects.ContainsValue(true)) vxClassesDetail::RaiseClearAcquiredPool();
        FObjects.Clear();
    }
    int GetTotalCount() const {
        std::lock_guard<TCriticalSection> guard(FLock);
        return FObjects.GetCount();
    }
    int GetAcquiredCount() const {
        std::lock_guard<TCriticalSection> guard(FLock);
        int n = 0;
        for (const auto& p : FObjects)
            n += p.second ? 1 : 0;
        return n;
    }

    static T* Acquire() {
        std::lock_guard<TCriticalSection> guard(vxClassesLock());
        if (!GPool) {
            auto ref = std::make_shared<TPoolReference>();
            GPool = ref->FPool.get();
            GPoolReference = std::move(ref);
        }
        return GPool->AcquireObject();
    }
    static void Release(T* Obj) {
        std::lock_guard<TCriticalSection> guard(vxClassesLock());
        if (GPool) GPool->ReleaseObject(Obj);
    }
    static void Clear() {
        std::lock_guard<TCriticalSection> guard(vxClassesLock());
        if (GPool) GPool->ClearObjects();
    }
    static int TotalCount() {
        std::lock_guard<TCriticalSection> guard(vxClassesLock());
        return GPool ? GPool->GetTotalCount() : 0;
    }
    static int AcquiredCount() {
        std::lock_guard<TCriticalSection> guard(vxClassesLock());
        return GPool ? GPool->GetAcquiredCount() : 0;
    }

    // Frees the process-wide pool when the last reference goes (at program end).
    class TPoolReference : public TvxInterfacedObject, public IPoolReference {
      public:
        TPoolReference() : FPool(std::make_unique<TvxObjectPool>()) {}
        ~TPoolReference() override {
            std::lock_guard<TCriticalSection> guard(vxClassesLock());
            if (GPool == FPool.get()) GPool = nullptr;
        }
        std::unique_ptr<TvxObjectPool> FPool;
    };

  private:
    TvxObjectDictionary<T*, bool> FObjects;
    mutable TCriticalSection FLock;
    inline static TvxObjectPool* GPool = nullptr;
    inline static std::shared_ptr<IPoolReference> GPoolReference;
};

// ---------------------------------------------------------------- restorable accessors

// A value whose reading and applying the subclass supplies, which can be stored once and restored once.
template <class T> class TvxRestorableAccessor : public TvxObject {
  public:
    virtual void SetValue(const T& Value) { ApplyValue(Value); }
    virtual T GetValue() = 0;
    // Remembers the current value, unless one is stored already.
    void Store() {
        if (FIsStored) return;
        FStoredValue = GetValue();
        FIsStored = true;
    }
    // Sets the stored value back through SetValue and forgets it; nothing when none is stored.
    void Restore() {
        if (!FIsStored) return;
        FIsStored = false;
        SetValue(FStoredValue);
    }
    bool GetIsStored() const { return FIsStored; }

  protected:
    virtual void ApplyValue(const T& Value) = 0;
    T FStoredValue{};
    bool FIsStored = false;
};

// Once a high-priority value was set, later normal writes and restores are no longer applied.
template <class T> class TvxRestorableAccessorWithPriority : public TvxRestorableAccessor<T> {
  public:
    void SetValue(const T& Value) override { SetValue(Value, false); }
    void SetValue(const T& Value, bool HighPriority) {
        if (HighPriority) {
            this->FStoredValue = Value;
            FIsStoredWithHighPriority = true;
        }
        if (HighPriority || !FIsStoredWithHighPriority) this->ApplyValue(Value);
    }
    bool GetIsStoredWithHighPriority() const { return FIsStoredWithHighPriority; }

  protected:
    bool FIsStoredWithHighPriority = false;
};

// ---------------------------------------------------------------- box

template <class T> class TvxBox : public TvxObject {
  public:
    explicit TvxBox(const T& AValue) : FValue(AValue) {}
    const T& GetValue() const { return FValue; }

  private:
    const T FValue;
};

// ---------------------------------------------------------------- byte ring

// A byte ring of fixed capacity; nothing is ever overwritten. Not locked: its users guard it.
class TvxCircularBuffer : public TvxObject {
  public:
    explicit TvxCircularBuffer(int ABufferSize);
    int GetBufferSize() const { return FBufferSize; }
    virtual int GetCount() const { return FCount; }
    virtual int GetAvailable() const { return FBufferSize - FCount; }
    // Writes what fits of Count bytes and answers how many.
    virtual int Write(const void* Source, int Count);
    // Copies and removes up to Count bytes and answers how many.
    virtual int Read(void* Dest, int Count);
    // As Read, leaving the bytes in the ring.
    int Peek(void* Dest, int Count);
    // Drops up to Count bytes and answers how many.
    int Skip(int Count);
    // Distance from the read offset to the first occurrence of Pattern, or -1. A pattern as long as the
    // held data, or longer, is never found.
    int Find(const TBytes& Pattern) const;

  private:
    TBytes FBuffer;
    int FBufferSize;
    int FReadOffset = 0;
    int FWriteOffset = 0;
    int FCount = 0;
};
