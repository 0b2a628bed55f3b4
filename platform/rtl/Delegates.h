// Comparable delegates: the class library's "procedure of object" event types.
// A delegate made with MakeMethod(obj, &TFoo::Bar) equals another made from the same object and method,
// so handlers can be compared and removed; one made from a lambda compares equal only to itself.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <utility>

template <class Signature> class TDelegate;

template <class R, class... A> class TDelegate<R(A...)> {
  public:
    TDelegate() = default;
    TDelegate(std::nullptr_t) {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TDelegate> &&
                                                std::is_invocable_r_v<R, F&, A...>>>
    TDelegate(F f) : FFn(std::move(f)), FId(NextLambdaId()) {}

    template <class C, class M> static TDelegate FromMethod(C* obj, M method) {
        TDelegate d;
        d.FFn = [obj, method](A... args) -> R { return (obj->*method)(std::forward<A>(args)...); };
        d.FObj = obj;
        static_assert(sizeof(M) <= sizeof(d.FMethod), "member pointer too large");
        std::memcpy(d.FMethod, &method, sizeof(M));
        return d;
    }

    explicit operator bool() const { return static_cast<bool>(FFn); }
    R operator()(A... args) const { return FFn(std::forward<A>(args)...); }
    bool operator==(const TDelegate& o) const {
        if (!FFn || !o.FFn) return !FFn && !o.FFn;
        if (FId || o.FId) return FId == o.FId;
        return FObj == o.FObj && std::memcmp(FMethod, o.FMethod, sizeof FMethod) == 0;
    }
    bool operator==(std::nullptr_t) const { return !FFn; }
    // The object a method delegate is bound to (null for lambdas).
    const void* Data() const { return FObj; }

  private:
    static unsigned long long NextLambdaId() {
        static std::atomic<unsigned long long> counter{0};
        return ++counter;
    }
    std::function<R(A...)> FFn;
    const void* FObj = nullptr;
    unsigned char FMethod[2 * sizeof(void*)] = {};
    unsigned long long FId = 0; // non-zero for lambdas
};

// MakeMethod(this, &TFoo::Bar): a delegate of Bar's own signature.
template <class C, class R, class... A> TDelegate<R(A...)> MakeMethod(C* obj, R (C::*method)(A...)) {
    return TDelegate<R(A...)>::FromMethod(obj, method);
}
template <class C, class R, class... A> TDelegate<R(A...)> MakeMethod(const C* obj, R (C::*method)(A...) const) {
    return TDelegate<R(A...)>::FromMethod(obj, method);
}
// For a base-class method bound to a derived object, or a signature that must be named.
template <class Signature, class C, class M> TDelegate<Signature> MakeMethodAs(C* obj, M method) {
    return TDelegate<Signature>::FromMethod(obj, method);
}

class TObject;
using TNotifyEvent = TDelegate<void(TObject* Sender)>;
using TProc = std::function<void()>;
using TThreadMethod = TDelegate<void()>;
