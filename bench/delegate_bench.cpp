// Copying and calling method delegates: the session copies several per command, so a copy must not
// allocate. A lambda delegate and a plain std::function are measured beside them for scale.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "platform/rtl/Delegates.h"

namespace {

class TTarget {
  public:
    void OnData(int id, const void* data) { FSum += unsigned(id) + (data != nullptr); }
    unsigned FSum = 0;
};

using THandler = TDelegate<void(int, const void*)>;

void BM_MethodDelegateCopy(benchmark::State& state) {
    TTarget target;
    const THandler handler = MakeMethod(&target, &TTarget::OnData);
    for (auto _ : state) {
        THandler copy = handler;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_MethodDelegateCopy);

void BM_MethodDelegateCall(benchmark::State& state) {
    TTarget target;
    const THandler handler = MakeMethod(&target, &TTarget::OnData);
    int i = 0;
    for (auto _ : state)
        handler(++i, &target);
    benchmark::DoNotOptimize(target.FSum);
}
BENCHMARK(BM_MethodDelegateCall);

// What a command costs the session in delegates: four handlers copied out of the guarded fields, one called.
void BM_MethodDelegateCopyFourCallOne(benchmark::State& state) {
    TTarget target;
    const std::vector<THandler> handlers(4, MakeMethod(&target, &TTarget::OnData));
    int i = 0;
    for (auto _ : state) {
        std::vector<THandler> copies = handlers;
        copies[0](++i, nullptr);
    }
    benchmark::DoNotOptimize(target.FSum);
}
BENCHMARK(BM_MethodDelegateCopyFourCallOne);

void BM_MethodDelegateCompare(benchmark::State& state) {
    TTarget a, b;
    const THandler x = MakeMethod(&a, &TTarget::OnData), y = MakeMethod(&b, &TTarget::OnData);
    for (auto _ : state)
        benchmark::DoNotOptimize(x == y);
}
BENCHMARK(BM_MethodDelegateCompare);

void BM_LambdaDelegateCopy(benchmark::State& state) {
    TTarget target;
    const THandler handler = [&target](int id, const void* data) { target.OnData(id, data); };
    for (auto _ : state) {
        THandler copy = handler;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_LambdaDelegateCopy);

void BM_StdFunctionCopy(benchmark::State& state) {
    TTarget target;
    const std::function<void(int, const void*)> fn = [&target, extra = 0L](int id, const void* data) {
        target.OnData(id + int(extra), data);
    };
    for (auto _ : state) {
        auto copy = fn;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_StdFunctionCopy);

} // namespace

BENCHMARK_MAIN();
