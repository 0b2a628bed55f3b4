// Tests of the base classes and the generic containers.
#include "common/vxClasses.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

// Runs F and checks that it raises E with the message Text.
template <class E, class F>
void ExpectRaises(F&& f, const char* Text) {
    try {
        f();
        ADD_FAILURE() << "nothing raised, expected: " << Text;
    } catch (const E& e) {
        EXPECT_EQ(UTF8Encode(e.Message()), Text);
    }
}

// Counts live instances, so tests see what a container freed.
struct TTracked : TObject {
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

    a->Tag = 7;  // a released object is not reset
    pool.ReleaseObject(a);
    EXPECT_EQ(pool.GetAcquiredCount(), 1);
    TTracked* c = pool.AcquireObject();
    EXPECT_EQ(c, a);
    EXPECT_EQ(c->Tag, 7);
    EXPECT_EQ(pool.GetTotalCount(), 2);
}

TEST(ObjectPool, ErrorsOfReleaseAndClear) {
    const int before = TTracked::Alive;
    {
        TvxObjectPool<TTracked> pool;
        TTracked* a = pool.AcquireObject();
        pool.AcquireObject();
        TTracked stranger;
        ExpectRaises<EListError>([&] { pool.ReleaseObject(&stranger); }, "Item not found");

        ExpectRaises<Exception>([&] { pool.ClearObjects(); },
                                "Cannot clear an object pool that contains acquired objects.");
        EXPECT_EQ(pool.GetTotalCount(), 2);
        EXPECT_EQ(TTracked::Alive, before + 3);

        pool.ReleaseObject(a);  // the other one is still out
        ExpectRaises<Exception>([&] { pool.ClearObjects(); },
                                "Cannot clear an object pool that contains acquired objects.");
    }
    EXPECT_EQ(TTracked::Alive, before);  // the pool frees its objects, acquired or not
}

TEST(ObjectPool, ClearFreesWhenNothingIsAcquired) {
    const int before = TTracked::Alive;
    TvxObjectPool<TTracked> pool;
    TTracked* a = pool.AcquireObject();
    TTracked* b = pool.AcquireObject();
    pool.ReleaseObject(a);
    pool.ReleaseObject(b);
    pool.ClearObjects();
    EXPECT_EQ(pool.GetTotalCount(), 0);
    EXPECT_EQ(TTracked::Alive, before);
}

struct TPooledOnce {
    int Value = 0;
};

TEST(ObjectPool, ProcessWidePoolIsMadeByAcquireOnly) {
    // Before the first Acquire the class operations do nothing.
    EXPECT_EQ(TvxObjectPool<TPooledOnce>::TotalCount(), 0);
    EXPECT_EQ(TvxObjectPool<TPooledOnce>::AcquiredCount(), 0);
    TPooledOnce stranger;
    TvxObjectPool<TPooledOnce>::Release(&stranger);
    TvxObjectPool<TPooledOnce>::Clear();

    TPooledOnce* a = TvxObjectPool<TPooledOnce>::Acquire();
    EXPECT_EQ(TvxObjectPool<TPooledOnce>::TotalCount(), 1);
    EXPECT_EQ(TvxObjectPool<TPooledOnce>::AcquiredCount(), 1);
    ExpectRaises<EListError>([&] { TvxObjectPool<TPooledOnce>::Release(&stranger); }, "Item not found");
    ExpectRaises<Exception>([] { TvxObjectPool<TPooledOnce>::Clear(); },
                            "Cannot clear an object pool that contains acquired objects.");
    TvxObjectPool<TPooledOnce>::Release(a);
    EXPECT_EQ(TvxObjectPool<TPooledOnce>::Acquire(), a);
    TvxObjectPool<TPooledOnce>::Release(a);
    TvxObjectPool<TPooledOnce>::Clear();
    EXPECT_EQ(TvxObjectPool<TPooledOnce>::TotalCount(), 0);
}

struct TPooledShared {
    int Value = 0;
};

TEST(ObjectPool, ProcessWidePoolFromManyThreads) {
    constexpr int cThreads = 4, cRounds = 200;
    std::vector<std::thread> threads;
    std::atomic<bool> shared{false};
    for (int t = 0; t < cThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < cRounds; ++i) {
                TPooledShared* o = TvxObjectPool<TPooledShared>::Acquire();
                if (o->Value != 0) shared = true;  // another thread holds it too
                o->Value = 1;
                o->Value = 0;
                TvxObjectPool<TPooledShared>::Release(o);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(shared);
    EXPECT_EQ(TvxObjectPool<TPooledShared>::AcquiredCount(), 0);
    EXPECT_LE(TvxObjectPool<TPooledShared>::TotalCount(), cThreads);
}

}  // namespace
