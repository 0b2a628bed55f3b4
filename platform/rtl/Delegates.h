// Comparable delegates: the class library's "procedure of object" event types.
// A delegate made with MakeMethod(obj, &TFoo::Bar) equals another made from the same object and method,
// so handlers can be compared and removed; one made from a lambda compares equal only to itself.
#pragma once

#include <atomic>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>

template <class Signature> class TDelegate;

// A method delegate holds its object, its member pointer and a call stub inline, so copying one (the
// session copies several per command) never allocates. Lambdas live in a std::function: nothing compares
// them by content, and they are rarer on hot paths.
template <class R, class... A> class TDelegate<R(A...)> {
  public:
    TDelegate() = default;
    TDelegate(std::nullptr_t) {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TDelegate> &&
                                                std::is_invocable_r_v<R, F&, A...>>>
    TDelegate(F f) : FInvoke(&CallFunction), FFn(std::move(f)), FId(NextLambdaId()) {
        if (!FFn) FInvoke = nullptr; // an empty std::function or a null function pointer
    }

    template <class C, class M> static TDelegate FromMethod(C* obj, M method) {
        static_assert(sizeof(M) <= sizeof(TDelegate::FMethod), "member pointer too large");
        static_assert(std::is_trivially_copyable_v<M>);
        TDelegate d;
        d.FInvoke = &CallMethod<C, M>;
        d.FObj = obj;
        std::memcpy(d.FMethod, &method, sizeof(M));
        return d;
    }

    explicit operator bool() const { return FInvoke != nullptr; }
    R operator()(A... args) const {
        if (!FInvoke) throw std::bad_function_call();
        return FInvoke(*this, std::forward<A>(args)...);
    }
    bool operator==(const TDelegate& o) const {
        if (!FInvoke || !o.FInvoke) return !FInvoke && !o.FInvoke;
        if (FId || o.FId) return FId == o.FId;
        return FObj == o.FObj && std::memcmp(FMethod, o.FMethod, sizeof FMethod) == 0;
    }
    bool operator==(std::nullptr_t) const { return !FInvoke; }
    // The object a method delegate is bound to (null for lambdas).
    const void* Data() const { return FObj; }

  private:
    using TInvoke = R (*)(const TDelegate&, A...);

    template <class C, class M> static R CallMethod(const TDelegate& d, A... args) {
        M method;
        std::memcpy(&method, d.FMethod, sizeof(M));
        return (static_cast<C*>(const_cast<void*>(d.FObj))->*method)(std::forward<A>(args)...);
    }
    static R CallFunction(const TDelegate& d, A... args) { return d.FFn(std::forward<A>(args)...); }
    static unsigned long long NextLambdaId() {
        static std::atomic<unsigned long long> counter{0};
        return ++counter;
    }

    TInvoke FInvoke = nullptr;
    const void* FObj = nullptr;
    unsigned char FMethod[2 * sizeof(void*)] = {};
    std::function<R(A...)> FFn; // lambdas only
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
