// Tests of the base classes and the generic containers.
#include "common/vxClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>

namespace {

// Runs F and checks that it raises E with the message Text.
template <class E, class F> void ExpectRaises(F&& f, const char* Text) {
    // Catching by reference also accepts classes derived from E, so a test that names Exception
    // relies on the text to tell errors apart. An exception of an unrelated type passes through
    // and gtest reports it as the test's failure.
    try {
        f();
        ADD_FAILURE() << "nothing raised, expected: " << Text;
    } catch (const E& e) {
        EXPECT_EQ(UTF8Encode(e.Message()), Text);
    }
}

// Counts live instances, so tests see what a container freed.
struct TTracked : TObject {
    // A plain int, so instances must not be made or freed by two threads at once. Tests note the
    // count at their start and compare against that, as objects of other scopes may still be
    // alive.
    static inline int Alive = 0;
    int Tag = 0;
    TTracked() { ++Alive; }
    explicit TTracked(int ATag) : Tag(ATag) { ++Alive; }
    ~TTracked() override { --Alive; }
};

// ---------------------------------------------------------------- object pool

TEST(ObjectPool, AcquireReleaseReusesAndNeverShrinks) {
    TvxObjectPool<TTracked> pool;
    TTracked* a = pool.AcquireObject();
    TTracked* b = pool.AcquireObject();
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.GetTotalCount(), 2);
    EXPECT_EQ(pool.GetAcquiredCount(), 2);

    a->Tag = 7; // a released object is not reset
    pool.ReleaseObject(a);
    EXPECT_EQ(pool.GetAcquiredCount(), 1);
    // The flag of b is still true, so a is the one free entry and must come back whatever the hash
    // order of the dictionary is.
    TTracked* c = pool.AcquireObject();
    EXPECT_EQ(c, a);
    EXPECT_EQ(c->Tag, 7);
    EXPECT_EQ(pool.GetTotalCount(), 2);
}

TEST(ObjectPool, ErrorsOfReleaseAndClear) {
    const int before = TTracked::Alive;
    {
        // The inner block makes the pool's destructor run before the last count. Its dictionary
        // owns the keys, so both objects go, although one was never released.
        TvxObjectPool<TTracked> pool;
        TTracked* a = pool.AcquireObject();
        pool.AcquireObject();
        TTracked stranger;
        // ReleaseObject looks the address up with SetItem, which raises before anything is stored.
        // Were the stranger entered instead, the pool would later delete an object on the stack.
        ExpectRaises<EListError>([&] { pool.ReleaseObject(&stranger); }, "Item not found");

        ExpectRaises<Exception>([&] { pool.ClearObjects(); },
                                "Cannot clear an object pool that contains acquired objects.");
        EXPECT_EQ(pool.GetTotalCount(), 2);
        // Two objects in the pool plus the stranger make three. The refused clear tests for
        // acquired entries before it removes any, so nothing was freed.
        EXPECT_EQ(TTracked::Alive, before + 3);

        pool.ReleaseObject(a); // the other one is still out
        ExpectRaises<Exception>([&] { pool.ClearObjects(); },
                                "Cannot clear an object pool that contains acquired objects.");
    }
    EXPECT_EQ(TTracked::Alive, before); // the pool frees its objects, acquired or not
}

TEST(ObjectPool, ClearFreesWhenNothingIsAcquired) {
    const int before = TTracked::Alive;
    TvxObjectPool<TTracked> pool;
    TTracked* a = pool.AcquireObject();
    TTracked* b = pool.AcquireObject();
    pool.ReleaseObject(a);
    pool.ReleaseObject(b);
    // Both flags are false now, so the check for acquired entries passes and the dictionary
    // deletes its keys, the objects themselves. Neither a nor b may be used after this.
    pool.ClearObjects();
    EXPECT_EQ(pool.GetTotalCount(), 0);
    EXPECT_EQ(TTracked::Alive, before);
}

// The static pool exists once per class T. A type used by this one test gives it a pool no other
// test has created or filled.
struct TPooledOnce {
    int Value = 0;
};

TEST(ObjectPool, ProcessWidePoolIsMadeByAcquireOnly) {
    // Before the first Acquire the class operations do nothing. The pool then lives until the process ends,
    // so a repeated run (--gtest_repeat) finds it made and empty.
    static bool firstRun = true;
    EXPECT_EQ(TvxObjectPool<TPooledOnce>::TotalCount(), 0);
    EXPECT_EQ(TvxObjectPool<TPooledOnce>::AcquiredCount(), 0);
    TPooledOnce stranger;
    // With no pool yet, Release ignores the object. On a repeated run the pool exists and the same
    // call would raise EListError, hence the guard.
    if (firstRun) TvxObjectPool<TPooledOnce>::Release(&stranger);
    TvxObjectPool<TPooledOnce>::Clear();
    firstRun = false;

    TPooledOnce* a = TvxObjectPool<TPooledOnce>::Acquire();
    EXPECT_EQ(TvxObjectPool<TPooledOnce>::TotalCount(), 1);
    EXPECT_EQ(TvxObjectPool<TPooledOnce>::AcquiredCount(), 1);
    ExpectRaises<EListError>([&] { TvxObjectPool<TPooledOnce>::Release(&stranger); }, "Item not found");
    ExpectRaises<Exception>([] { TvxObjectPool<TPooledOnce>::Clear(); },
                            "Cannot clear an object pool that contains acquired objects.");
    TvxObjectPool<TPooledOnce>::Release(a);
    // The pool holds a single object and it is free, so Acquire must hand out the same address
    // instead of making a second one.
    EXPECT_EQ(TvxObjectPool<TPooledOnce>::Acquire(), a);
    TvxObjectPool<TPooledOnce>::Release(a);
    // Leaves the pool empty, which the zero counts at the top of this test need on a repeated run.
    TvxObjectPool<TPooledOnce>::Clear();
    EXPECT_EQ(TvxObjectPool<TPooledOnce>::TotalCount(), 0);
}

struct TPooledShared {
    int Value = 0;
};

// Four threads take and return objects of one pool 200 times each. The test shows that no object
// is handed to two threads at once and that the pool makes no more objects than there are
// simultaneous users.
TEST(ObjectPool, ProcessWidePoolFromManyThreads) {
    constexpr int cThreads = 4, cRounds = 200;
    std::vector<std::thread> threads;
    std::atomic<bool> shared{false};
    for (int t = 0; t < cThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < cRounds; ++i) {
                TPooledShared* o = TvxObjectPool<TPooledShared>::Acquire();
                // Value can be a plain int because an object passes from one thread to the next
                // through Release and Acquire, which take the same lock. Each holder sets it back
                // to 0 before releasing, so a 1 here means a second holder.
                if (o->Value != 0) shared = true; // another thread holds it too
                o->Value = 1;
                o->Value = 0;
                TvxObjectPool<TPooledShared>::Release(o);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(shared);
    EXPECT_EQ(TvxObjectPool<TPooledShared>::AcquiredCount(), 0);
    // A new object is made when all existing ones are out. Each thread holds at most one, so the
    // total cannot pass 4; it is lower when the threads happen not to overlap.
    EXPECT_LE(TvxObjectPool<TPooledShared>::TotalCount(), cThreads);
}

// ---------------------------------------------------------------- dictionaries

TEST(Dictionary, ErrorTexts) {
    TvxDictionary<int, String> d;
    d.Add(1, u"one");
    // The failed Add leaves the first value in place, as the later lookup of key 1 still gives
    // "one".
    ExpectRaises<EListError>([&] { d.Add(1, u"again"); }, "Duplicates not allowed");
    ExpectRaises<EListError>([&] { d.GetItem(2); }, "Item not found");
    ExpectRaises<EListError>([&] { d.SetItem(2, u"two"); }, "Item not found");
    const IvxReadOnlyDictionary<int, String>& ro = d;
    ExpectRaises<EListError>([&] { ro.GetItem(3); }, "Item not found");
    // Starts with a non-empty text to show that a failed TryGetValue overwrites the caller's
    // variable with the default value and does not leave it alone.
    String v = u"x";
    EXPECT_FALSE(ro.TryGetValue(3, v));
    EXPECT_EQ(v, u"");
    EXPECT_TRUE(ro.TryGetValue(1, v));
    EXPECT_EQ(v, u"one");
    EXPECT_TRUE(ro.ContainsValue(u"one"));
    EXPECT_FALSE(ro.ContainsKey(2));

    struct TRecord {
        int A = 0;
    };
    TvxDictionary<int, TRecord> records; // values without equality still make a dictionary
    records.Add(1, TRecord{2});
    EXPECT_EQ(records.GetItem(1).A, 2);
    // The missing equality shows at run time, when the first entry is compared. The record added
    // above is needed: on an empty dictionary the loop compares nothing and the answer would be
    // false.
    EXPECT_THROW(records.ContainsValue(TRecord{}), ENotSupportedException);
}

// Follows the count of live objects through each way an entry can leave an owning dictionary:
// removal, replacement, extraction, clearing and destruction.
TEST(Dictionary, ObjectDictionaryFreesWhatItOwns) {
    const int before = TTracked::Alive;
    {
        TvxObjectDictionary<String, TTracked*> d(TDictionaryOwnerships{doOwnsValues});
        d.Add(u"a", new TTracked(1));
        d.Add(u"b", new TTracked(2));
        d.Add(u"c", new TTracked(3));
        d.Remove(u"a");
        EXPECT_EQ(TTracked::Alive, before + 2);
        // Alive goes from 2 to 3 with the new object and back to 2 when Replace hands the old one,
        // tag 2, to ValueRemoved.
        d.AddOrSetValue(u"b", new TTracked(4)); // the replaced value is freed
        EXPECT_EQ(TTracked::Alive, before + 2);
        TTracked* same = d.GetItem(u"b");
        // Replace compares the old and new pointers and returns early when they match. Without
        // that the entry would point to a freed object.
        d.SetItem(u"b", same); // setting the same object again keeps it
        EXPECT_EQ(d.GetItem(u"b")->Tag, 4);
        auto pair = d.ExtractPair(u"c"); // extracted, not freed
        // ExtractPair does not call ValueRemoved, so ownership passes to the caller and the smart
        // pointer must free the object.
        std::unique_ptr<TTracked> extracted(pair.second);
        EXPECT_EQ(extracted->Tag, 3);
        EXPECT_EQ(d.GetCount(), 1);
    }
    EXPECT_EQ(TTracked::Alive, before);

    {
        TvxObjectDictionary<TTracked*, bool> keys(TDictionaryOwnerships{doOwnsKeys});
        keys.Add(new TTracked, true);
        keys.Add(new TTracked, false);
        keys.Clear();
        EXPECT_EQ(TTracked::Alive, before);
        // Left in the dictionary on purpose, so the destructor has something to free.
        // TvxObjectDictionary clears in its own destructor because by the time the base destructor
        // runs, its KeyRemoved and ValueRemoved overrides are no longer reached.
        keys.Add(new TTracked, true);
    }
    EXPECT_EQ(TTracked::Alive, before);

    TTracked kept;
    {
        TvxObjectDictionary<int, TTracked*> notOwning(TDictionaryOwnerships{});
        // A stack object: were it deleted by the dictionary, the program would break. The count of
        // one more than before is this object itself.
        notOwning.Add(1, &kept);
    }
    EXPECT_EQ(TTracked::Alive, before + 1);
}

TEST(Dictionary, CaseInsensitiveKeys) {
    TvxDictionary<String, int> d(TCaseInsensitiveStringComparer::Default());
    d.Add(u"cn=Alice,o=Example", 1);
    EXPECT_TRUE(d.ContainsKey(u"CN=ALICE,O=EXAMPLE"));
    ExpectRaises<EListError>([&] { d.Add(u"CN=alice,O=example", 2); }, "Duplicates not allowed");

    // Equal under the locale, but the hash raises only a..z: two keys.
    const auto& c = *TCaseInsensitiveStringComparer::Default();
    EXPECT_TRUE(c.Equals(u"\u00e9t\u00e9", u"\u00c9T\u00c9"));
    // TKeyEqual asks for equal hashes as well as Equals, so these two texts are different keys
    // although the comparer calls them equal.
    EXPECT_NE(c.GetHashCode(u"\u00e9t\u00e9"), c.GetHashCode(u"\u00c9T\u00c9"));
    d.Add(u"\u00e9t\u00e9", 3);
    EXPECT_FALSE(d.ContainsKey(u"\u00c9T\u00c9"));
    // This spelling differs from the stored key in the ASCII letter t alone, which the hash
    // raises, so it is found.
    EXPECT_TRUE(d.ContainsKey(u"\u00e9T\u00e9"));
}

// Pins the hash values themselves, not just that equal texts hash alike: the text is upper-cased,
// taken as little-endian UTF-16 bytes and hashed with a start value of 0.
TEST(Dictionary, ComparerHashIsLookup3OfUpperCasedUtf16) {
    const uint8_t abc[] = {'A', 0, 'B', 0, 'C', 0};
    EXPECT_EQ(TCaseInsensitiveStringComparer::Default()->GetHashCode(u"aBc"), BobJenkinsHash(abc, 6, 0));
    EXPECT_EQ(TCaseInsensitiveStringComparer::Default()->GetHashCode(u""), int32_t(0xDEADBEEF));
    const String longText(300, u'q');
    const TBytes longBytes = [&] {
        TBytes b;
        // Each q becomes the two bytes of an upper-case Q, so the 300 characters give 600 bytes to
        // compare with.
        for (size_t i = 0; i < longText.size(); ++i)
            b.insert(b.end(), {'Q', 0});
        return b;
    }();
    EXPECT_EQ(TCaseInsensitiveStringComparer::Default()->GetHashCode(longText),
              BobJenkinsHash(longBytes.data(), int(longBytes.size()), 0));
    // Compares addresses: Default hands out one shared comparer, not a new one per call.
    EXPECT_EQ(TCaseInsensitiveStringComparer::Default().get(), TCaseInsensitiveStringComparer::Default().get());
}

TEST(Dictionary, KeyPersistence) {
    TvxDictionary<int32_t, String> d;
    d.Add(0x01020304, u"not written");
    TBytesStream s;
    d.SaveToStream(s);
    // The count 1 takes four bytes, low byte first, then the key 0x01020304 follows as 4, 3, 2, 1.
    // The text value leaves no trace in the stream.
    EXPECT_EQ(s.Bytes(), (TBytes{1, 0, 0, 0, 4, 3, 2, 1}));

    // Saving leaves the position at the end, so it must be set back before the same stream is
    // read.
    s.SetPosition(0);
    TvxDictionary<int32_t, String> loaded;
    loaded.Add(9, u"dropped");
    loaded.LoadFromStream(s);
    // Key 9 is gone because LoadFromStream clears the dictionary before it reads the count.
    EXPECT_EQ(loaded.GetKeys(), std::vector<int32_t>{0x01020304});
    EXPECT_EQ(loaded.GetItem(0x01020304), u"");

    TvxDictionary<TGUID, int> guids;
    const TGUID g = TGUID::NewGuid();
    guids.Add(g, 5);
    TBytesStream gs;
    guids.SaveToStream(gs);
    EXPECT_EQ(gs.GetSize(), 4 + 16);
    gs.SetPosition(0);
    TvxDictionary<TGUID, int> guidsLoaded;
    guidsLoaded.LoadFromStream(gs);
    EXPECT_TRUE(guidsLoaded.ContainsKey(g));

    // A count larger than the data ends in a read error, not a huge allocation.
    TBytesStream bad(TBytes{0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0});
    // The count reads as 0x7FFFFFFF, but the data holds one key. That key is stored and the second
    // read fails, so a dictionary whose load raised is left with partial content and without its
    // former entries.
    EXPECT_THROW(loaded.LoadFromStream(bad), EReadError);

    TvxDictionary<String, int> texts;
    // The key type is checked before the first write, so even an empty dictionary raises and the
    // stream gets no bytes.
    EXPECT_THROW(texts.SaveToStream(s), ENotSupportedException);
}

// ---------------------------------------------------------------- lists

TEST(List, ErrorTextsAndSearch) {
    TvxList<int> l;
    const IvxReadOnlyList<int>& ro = l;
    ExpectRaises<EArgumentOutOfRangeException>([&] { ro.First(); }, "Argument out of range");
    ExpectRaises<EArgumentOutOfRangeException>([&] { ro.GetItem(0); }, "Argument out of range");
    ExpectRaises<EArgumentOutOfRangeException>([&] { l.Delete(-1); }, "Argument out of range");
    for (int v : {5, 1, 3, 3, 9})
        l.Add(v);
    l.Sort();
    EXPECT_EQ(l.ToArray(), (std::vector<int>{1, 3, 3, 5, 9}));
    int index = -1;
    // BinarySearch needs the sorted order made above. Of the two 3s, at indexes 1 and 2, it gives
    // the first.
    EXPECT_TRUE(ro.BinarySearch(3, index));
    EXPECT_EQ(index, 1);
    // No 4 is present; the first item not less than 4 is the 5 at index 3, which is where a 4
    // would have to be inserted.
    EXPECT_FALSE(ro.BinarySearch(4, index));
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(ro.BinarySearch(9, index, [](const int& a, const int& b) { return a - b; }));
    EXPECT_EQ(index, 4);
    EXPECT_EQ(ro.IndexOf(3), 1);
    EXPECT_EQ(ro.LastIndexOf(3), 2);
    EXPECT_EQ(ro.Last(), 9);
    int sum = 0;
    for (int v : ro)
        sum += v;
    EXPECT_EQ(sum, 21);
}

// A comparer that contradicts itself must neither lose items nor lead the sort outside the list (AddressSanitizer
// sees a read before its start); a consistent one keeps equal items in their order.
TEST(List, SortIsStableAndBoundedForAnyComparer) {
    TvxList<std::pair<int, int>> stable;
    // The first number is the sort key and cycles through 0, 2, 4, 1, 3, so each key occurs 20
    // times. The second records the original position, which must still rise among equal keys
    // after the sort.
    for (int i = 0; i < 100; ++i)
        stable.Add({(i * 7) % 5, i});
    stable.Sort([](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first - b.first; });
    for (int i = 1; i < stable.GetCount(); ++i) {
        const auto &a = stable.GetItem(i - 1), &b = stable.GetItem(i);
        EXPECT_TRUE(a.first < b.first || (a.first == b.first && a.second < b.second)) << i;
    }

    // Shared by two of the comparers below, so their answer for the same pair changes from call to
    // call.
    int calls = 0;
    const std::pair<const char*, TComparison<int>> inconsistent[] = {
        {"alternating", [&](const int&, const int&) { return ++calls % 2 ? 1 : -1; }},
        {"always less", [](const int&, const int&) { return -1; }},
        {"always greater", [](const int&, const int&) { return 1; }},
        {"scrambled", [&](const int& a, const int& b) { return (a * 31 + b * 17 + ++calls) % 3 - 1; }},
    };
    std::vector<int> values;
    // The values repeat after 101 steps, so the 200 items contain many equal pairs as well as
    // distinct ones.
    for (int i = 0; i < 200; ++i)
        values.push_back((i * 37) % 101);
    for (const auto& entry : inconsistent) {
        const char* name = entry.first;
        const TComparison<int>& comparer = entry.second;
        TvxList<int> l;
        for (int v : values)
            l.Add(v);
        l.Sort(comparer);
        // With such comparers no particular order can be expected. Sorting both copies checks that
        // the result holds the same items, duplicates included, with none lost or doubled.
        std::vector<int> got = l.ToArray(), want = values;
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << name;

        TStringList strings;
        for (int v : values)
            strings.Add(IntToStr(v));
        // The comparer of CustomSort gets two integers, not the strings, and passes them straight
        // on. The outcome is therefore checked by count alone.
        strings.CustomSort([&](TStringList&, int a, int b) { return comparer(a, b); });
        EXPECT_EQ(strings.GetCount(), int(values.size())) << name;
    }
}

// Two threads freeing the same object at once free it once.
TEST(LockableObject, ConcurrentFreeObjectFreesOnce) {
    struct TCounted {
        // Atomic because either thread may run the destructor. The counter is declared before the
        // wrapper in each round, so it outlives the object that points to it.
        std::atomic<int>* Frees;
        ~TCounted() { ++*Frees; }
    };
    for (int round = 0; round < 50; ++round) {
        std::atomic<int> frees{0};
        auto obj = std::make_shared<TvxLockableObject<TCounted>>(new TCounted{&frees}, true);
        std::atomic<int> ready{0};
        auto freeIt = [&] {
            // Each thread reports itself and spins until both have, so the two FreeObject calls
            // start as close together as possible. The overlap is still a matter of timing, hence
            // the 50 rounds.
            ++ready;
            while (ready.load() < 2) {
            }
            obj->FreeObject();
        };
        std::thread a(freeIt), b(freeIt);
        a.join();
        b.join();
        // The wrapper owns its object, so its destructor deletes too. Destroying it before the
        // check shows that it finds null and adds no second free.
        obj.reset();
        ASSERT_EQ(frees.load(), 1) << "round " << round;
    }
}

TEST(List, ObjectListFreesWhatLeavesIt) {
    const int before = TTracked::Alive;
    {
        TvxObjectList<TTracked> l;
        for (int i = 0; i < 5; ++i)
            l.Add(new TTracked(i));
        l.Delete(0);
        // The argument is a reference into the list's own storage. Remove uses it to find the
        // index before it erases anything, so this is allowed.
        l.Remove(l.GetItem(0));
        l.SetItem(0, new TTracked(10));
        // Tags 0 and 1 were removed and tag 2 was replaced by tag 10, which leaves 10, 3 and 4.
        EXPECT_EQ(TTracked::Alive, before + 3);
        std::unique_ptr<TTracked> extracted(l.Extract(l.Last()));
        EXPECT_EQ(extracted->Tag, 4);
        EXPECT_EQ(l.GetCount(), 2);
    }
    EXPECT_EQ(TTracked::Alive, before);

    TTracked kept;
    {
        TvxObjectList<TTracked> l(false);
        l.Add(&kept);
        l.Clear();
    }
    EXPECT_EQ(TTracked::Alive, before + 1);
}

// ---------------------------------------------------------------- lockable containers

// Whether another thread gets the container's lock at once.
template <class L> bool TryLockElsewhere(const L& Lockable) {
    bool got = false;
    // A separate thread is needed because the lock lets its holder enter again; a TryLock on the
    // calling thread would succeed even while the lock is held.
    std::thread t([&] {
        got = Lockable.TryLock();
        if (got) Lockable.Unlock();
    });
    t.join();
    return got;
}

// Checks that the lock keeps other threads out and counts entries: after Lock and TryLock by the
// same thread, one Unlock is not enough and the second one frees it.
template <class L> void CheckLockable(const L& Lockable) {
    EXPECT_TRUE(TryLockElsewhere(Lockable));
    Lockable.Lock();
    EXPECT_FALSE(TryLockElsewhere(Lockable));
    EXPECT_TRUE(Lockable.TryLock()); // the holder enters again
    Lockable.Unlock();
    EXPECT_FALSE(TryLockElsewhere(Lockable));
    Lockable.Unlock();
    EXPECT_TRUE(TryLockElsewhere(Lockable));
}

TEST(Lockable, TryLockFromAnotherThread) {
    TvxLockableStringList strings;
    // The template argument is given explicitly so that the calls go through the const read-only
    // interface, which shows that a reader with just the view can lock the container.
    CheckLockable<IvxLockableReadOnlyStringList>(strings);
    TvxLockableDictionary<String, int> dict;
    CheckLockable<IvxLockableReadOnlyDictionary<String, int>>(dict);
    TvxLockableObjectDictionary<String, TTracked*> objDict(TDictionaryOwnerships{doOwnsValues});
    CheckLockable<IvxLockableReadOnlyDictionary<String, TTracked*>>(objDict);
    TvxLockableList<int> list;
    CheckLockable<IvxLockableReadOnlyList<int>>(list);
    TvxLockableObjectList<TTracked> objList;
    // The list is named by its class TTracked but holds pointers, so its view is the one of
    // TTracked*.
    CheckLockable<IvxLockableReadOnlyList<TTracked*>>(objList);
}

TEST(Lockable, DestructionFreesOwnedContent) {
    const int before = TTracked::Alive;
    {
        TvxLockableObjectDictionary<String, TTracked*> d(TDictionaryOwnerships{doOwnsValues},
                                                         TCaseInsensitiveStringComparer::Default());
        d.Add(u"A", new TTracked);
        // Finding the lower-case key proves that the comparer, not just the ownerships, passed
        // through the lockable wrapper's constructor.
        EXPECT_TRUE(d.ContainsKey(u"a"));
        TvxLockableObjectList<TTracked> l;
        l.Add(new TTracked);
        TvxLockableStringList s;
        s.SetOwnsObjects(true);
        s.AddObject(u"x", new TTracked);
        EXPECT_EQ(TTracked::Alive, before + 3);
    }
    EXPECT_EQ(TTracked::Alive, before);
}

TEST(LockableObject, AnswersFalseWhenEmpty) {
    auto empty = std::make_shared<TvxLockableObject<TTracked>>(nullptr, true);
    // A false answer means the lock is not held, so no Unlock may follow.
    EXPECT_FALSE(empty->Lock());

    const int before = TTracked::Alive;
    std::shared_ptr<IvxLockableObject<TTracked>> obj =
        std::make_shared<TvxLockableObject<TTracked>>(new TTracked(3), false);
    ASSERT_TRUE(obj->Lock());
    EXPECT_EQ(obj->GetObject()->Tag, 3);
    // Another thread waits in Lock while this one frees the object; it then answers false.
    bool otherGot = true;
    std::thread t([&] {
        otherGot = obj->Lock();
        if (otherGot) obj->Unlock();
    });
    // FreeObject enters the lock this thread already holds, which works because the lock is
    // re-entrant. The thread may get to Lock before or after this call; it answers false either
    // way, as Lock tests the object again once it has entered.
    obj->FreeObject(); // frees even without OwnObject
    // Still owed after the object is gone: the earlier Lock succeeded, and the other thread may be
    // waiting for it.
    obj->Unlock();
    t.join();
    EXPECT_FALSE(otherGot);
    EXPECT_EQ(TTracked::Alive, before);
    EXPECT_EQ(obj->GetObject(), nullptr);
    EXPECT_FALSE(obj->Lock());
    obj->FreeObject();

    {
        TTracked kept;
        { auto notOwning = std::make_shared<TvxLockableObject<TTracked>>(&kept, false); }
        { auto owning = std::make_shared<TvxLockableObject<TTracked>>(new TTracked, true); }
        // Both wrappers ended with their blocks. The owning one deleted its object and the other
        // left kept alone, so kept is the one extra instance.
        EXPECT_EQ(TTracked::Alive, before + 1);
    }
}

TEST(LockableVariable, LocksAndHoldsItsValue) {
    std::shared_ptr<IvxLockableVariable<int>> v = std::make_shared<TvxLockableVariable<int>>(4);
    EXPECT_EQ(v->GetVariable(), 4);
    ASSERT_TRUE(v->Lock());
    v->SetVariable(5);
    // GetVariable returns a reference to the stored value, so this changes it in place from 5 to
    // 6. Neither access locks by itself; the Lock and Unlock around them do.
    ++v->GetVariable();
    v->Unlock();
    EXPECT_EQ(v->GetVariable(), 6);
    EXPECT_EQ(TvxLockableVariable<String>().GetVariable(), u"");
}

// ---------------------------------------------------------------- string lists

TEST(StringList, ReadOnlyViewForwards) {
    TvxStringList l;
    const IvxReadOnlyStringList& ro = l;
    EXPECT_TRUE(ro.ToStringArray().empty());
    l.Add(u"b=2");
    l.Add(u"a=1");
    EXPECT_EQ(ro.GetCount(), 2);
    EXPECT_EQ(ro.GetValue(u"a"), u"1");
    EXPECT_EQ(ro.GetName(0), u"b");
    EXPECT_EQ(ro.IndexOf(u"A=1"), 1);
    EXPECT_EQ(ro.GetCommaText(), u"b=2,a=1");
    EXPECT_EQ(ro.GetText(), u"b=2\r\na=1\r\n");
    EXPECT_EQ(ro.ToStringArray(), (TStringDynArray{u"b=2", u"a=1"}));
    l.SetSorted(true);
    int index = -1;
    // Find relies on the sorted order set just before, in which b=2 has moved from index 0 to 1.
    EXPECT_TRUE(ro.Find(u"b=2", index));
    EXPECT_EQ(index, 1);
    String joined;
    for (const String& s : ro)
        joined += s;
    EXPECT_EQ(joined, u"a=1b=2");

    TNonRefCountedObject plain;
    IvxReadOnlyStringList* none = nullptr;
    EXPECT_EQ(plain.QueryInterface(none), TNonRefCountedObject::cNoInterface);
    EXPECT_EQ(plain._AddRef(), -1);
}

// ---------------------------------------------------------------- events

TEST(InterfacedEvent, ManualResetAcrossThreads) {
    std::shared_ptr<IvxEvent> e = std::make_shared<TvxInterfacedEvent>();
    EXPECT_EQ(e->WaitFor(0), wrTimeout);
    // The thread captures its own copy of the shared pointer, so the event cannot go away while
    // SetEvent runs.
    std::thread t([e] { e->SetEvent(); });
    EXPECT_EQ(e->WaitFor(10000), wrSignaled);
    t.join();
    EXPECT_EQ(e->WaitFor(0), wrSignaled); // stays set until reset
    e->ResetEvent();
    EXPECT_EQ(e->WaitFor(0), wrTimeout);
    EXPECT_EQ(e->GetLastError(), 0);

    TvxInterfacedEvent autoReset(false, true, u"");
    // Made with manual reset off and already set: the first wait consumes the signal, so the
    // second one times out.
    EXPECT_EQ(autoReset.WaitFor(0), wrSignaled);
    EXPECT_EQ(autoReset.WaitFor(0), wrTimeout);
    EXPECT_THROW(TvxInterfacedEvent(true, false, u"Global\\Name"), ENotSupportedException);
}

// ---------------------------------------------------------------- ini streams

TEST(IniStream, ReadsFromPositionAndWritesAtPosition) {
    const std::string text = "skip\xEF\xBB\xBF; comment\r\n[Pointer]\r\n  Size = 12 \r\nColor=\xC3\xA9\r\nFlag=1\r\n";
    TBytesStream s(TBytes(text.begin(), text.end()));
    // Skips the four letters, so reading begins at the byte order mark. The reader must accept
    // that mark in the middle of the stream.
    s.SetPosition(4);
    TvxIniStream ini(s);
    // Section and key are found without regard to case, and the spaces around the name and the
    // value are dropped.
    EXPECT_EQ(ini.ReadInteger(u"pointer", u"SIZE", 0), 12);
    EXPECT_EQ(ini.ReadString(u"Pointer", u"Color", u""), u"\u00e9");
    EXPECT_TRUE(ini.ReadBool(u"Pointer", u"Flag", false));
    EXPECT_EQ(ini.ReadString(u"Pointer", u"Missing", u"def"), u"def");
    EXPECT_EQ(s.GetPosition(), s.GetSize());

    ini.WriteString(u"Pointer", u"Size", u"14");
    // Reading left the position at the end, and UpdateFile writes from there. The position is kept
    // so that the second reader starts at the new text and not at the old one.
    const int64_t end = s.GetPosition();
    ini.UpdateFile();
    s.SetPosition(end);
    TvxIniStream again(s);
    EXPECT_EQ(again.ReadInteger(u"Pointer", u"Size", 0), 14);
    EXPECT_EQ(UTF8Encode(UTF8BytesToString(s.Bytes())).substr(0, 4), "skip"); // nothing before was touched
}

// ---------------------------------------------------------------- ticker

TEST(Ticker, RatesAndExpiry) {
    TvxTicker t;
    t.UpdateRate(50);
    EXPECT_EQ(t.FInterval, TvxTicker::Frequency() / 50);
    t.UpdateRate(3);
    // The interval is rounded to the nearest tick. For a divisor of 3, adding 1 before the integer
    // division rounds a remainder of 2 up and a remainder of 1 down.
    EXPECT_EQ(t.FInterval, (TvxTicker::Frequency() + 1) / 3);
    t.UpdateRate(2.5);
    EXPECT_EQ(t.FInterval, 400000000);
    t.UpdateRate(4.0e8); // 2.5 ticks: ties to even
    EXPECT_EQ(t.FInterval, 2);
    EXPECT_THROW(t.UpdateRate(0), EDivByZero);

    // Right after Initialize the first period is due; then one period is left.
    t.Initialize(50);
    const int64_t now = t.FStartTicks;
    EXPECT_TRUE(t.ExpiredAt(now));
    EXPECT_EQ(t.MillisecondsToGoAt(now), 20);
    t.Initialize(50);
    EXPECT_TRUE(t.Expired());
    EXPECT_LE(t.MillisecondsToGo(), 20);
    EXPECT_GE(t.TotalSecondsPassed(), 0.0);

    const int64_t i = 1000;
    t.FInterval = i;
    // Fixed tick values replace the clock here, so the results are exact: the first period is due
    // at 1000.
    t.FStartTicks = t.FLastTicks = 0;
    t.FNextTicks = i;
    EXPECT_FALSE(t.ExpiredAt(i - 1));
    EXPECT_EQ(t.TicksToGoAt(i - 1), 1);
    EXPECT_TRUE(t.ExpiredAt(i));
    EXPECT_FALSE(t.ExpiredAt(i + 1)); // twice in one interval
    // A stall of three intervals: three successive true answers, then caught up.
    const int64_t late = 4 * i + 10;
    // At 4010 the periods due at 2000, 3000 and 4000 are outstanding. Each true answer uses up one
    // of them, and the next is then due at 5000, 990 ticks away.
    EXPECT_TRUE(t.ExpiredAt(late));
    EXPECT_TRUE(t.ExpiredAt(late));
    EXPECT_TRUE(t.ExpiredAt(late));
    EXPECT_FALSE(t.ExpiredAt(late));
    EXPECT_EQ(t.TicksToGoAt(late), 5 * i - late);
    // A counter below the last reading: due, and nothing to wait for.
    EXPECT_EQ(t.MillisecondsToGoAt(late - 1), 0);
    EXPECT_TRUE(t.ExpiredAt(late - 1));
    EXPECT_EQ(t.TicksToGoAt(0), 0);
    // Far past the due time the answer is 0 and not a negative number.
    EXPECT_EQ(t.TicksToGoAt(late + 100 * i), 0);
}

// ---------------------------------------------------------------- restorable accessors and box

class TFlagAccessor : public TvxRestorableAccessorWithPriority<bool> {
  public:
    bool Flag = false;
    // Counts applied writes, so a test can tell a skipped write from one that set the same value
    // again.
    int Applied = 0;
    bool GetValue() override { return Flag; }

  protected:
    void ApplyValue(const bool& Value) override {
        Flag = Value;
        ++Applied;
    }
};

TEST(RestorableAccessor, StoreOnceRestoreOnceAndPriority) {
    TFlagAccessor a;
    a.Store();
    a.SetValue(true);
    a.Store(); // keeps the first value
    a.Restore();
    EXPECT_FALSE(a.Flag);
    a.SetValue(true);
    a.Restore(); // nothing stored
    EXPECT_TRUE(a.Flag);

    a.Store();
    // A high-priority write also replaces the stored value, here true by false, and from now on
    // normal writes are dropped.
    a.SetValue(false, true);
    EXPECT_FALSE(a.Flag);
    const int applied = a.Applied;
    a.SetValue(true);
    a.Restore(); // restores through SetValue, which no longer applies
    EXPECT_FALSE(a.Flag);
    EXPECT_EQ(a.Applied, applied);
    a.SetValue(true, true);
    EXPECT_TRUE(a.Flag);

    TvxBox<String> box(u"v");
    EXPECT_EQ(box.GetValue(), u"v");
}

// ---------------------------------------------------------------- byte ring

TBytes ReadAll(TvxCircularBuffer& Ring, int Count) {
    // A negative count must not reach the size conversion, where it would become a huge number.
    // The result is then cut to what Read delivered.
    TBytes b(size_t(std::max(Count, 0)));
    b.resize(size_t(Ring.Read(b.data(), Count)));
    return b;
}

TEST(CircularBuffer, WrapsWithoutOverwriting) {
    TvxCircularBuffer r(8);
    const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_EQ(r.Write(data, 5), 5);
    // Empties the ring but leaves its offsets at 5, so the next 6 bytes fill offsets 5 to 7 and go
    // on at 0 to 2.
    ASSERT_EQ(ReadAll(r, 5).size(), 5u);
    ASSERT_EQ(r.Write(data, 6), 6); // 6 bytes from offset 5
    // Two of the 8 places are free, so 7 and 8 are taken and 9 and 10 are refused.
    EXPECT_EQ(r.Write(data + 6, 4), 2);
    EXPECT_EQ(r.GetAvailable(), 0);
    EXPECT_EQ(r.Write(data, 1), 0);
    EXPECT_EQ(ReadAll(r, 10), (TBytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(r.GetCount(), 0);
    EXPECT_EQ(ReadAll(r, 1), TBytes{});
    EXPECT_EQ(r.Write(data, 0), 0);
    EXPECT_EQ(r.Write(data, -1), 0);
}

TEST(CircularBuffer, PeekSkipAndFindAcrossTheWrap) {
    TvxCircularBuffer r(8);
    const uint8_t pad[6] = {};
    r.Write(pad, 6);
    // Moves the read offset to 6 without copying, so that the next write has to wrap.
    r.Skip(6);
    const uint8_t data[] = {0xA, 0xB, 0xC, 0xD};
    r.Write(data, 3);                             // 0A 0B at offsets 6, 7; 0C at 0
    EXPECT_EQ(r.Find(TBytes{0xA, 0xB, 0xC}), -1); // as long as the held data: never found
    r.Write(data + 3, 1);
    // With a fourth byte held the pattern is shorter than the data and is found, although it spans
    // the end of the buffer.
    EXPECT_EQ(r.Find(TBytes{0xA, 0xB, 0xC}), 0);
    EXPECT_EQ(r.Find(TBytes{0xB, 0xC}), 1);
    EXPECT_EQ(r.Find(TBytes{0xC, 0xB}), -1);
    EXPECT_EQ(r.Find(TBytes{}), -1);

    uint8_t peeked[4] = {};
    EXPECT_EQ(r.Peek(peeked, 4), 4);
    EXPECT_EQ(r.GetCount(), 4);
    // Reading after Peek gives the same four bytes, which shows that Peek moved no offset.
    EXPECT_EQ(ReadAll(r, 4), TBytes(peeked, peeked + 4));

    r.Write(data, 4);
    EXPECT_EQ(r.Skip(3), 3);
    // One byte is left after the first Skip, so of the 5 asked for just 1 is dropped.
    EXPECT_EQ(r.Skip(5), 1);
    EXPECT_EQ(r.GetCount(), 0);
    EXPECT_THROW(TvxCircularBuffer(-1), EArgumentOutOfRangeException);
}

} // namespace
