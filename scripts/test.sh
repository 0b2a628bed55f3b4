#!/usr/bin/env bash
# The test command (CI runs it too): checks the layering and the formatting, builds with clang under
# AddressSanitizer, UndefinedBehaviorSanitizer and the thread-safety analysis with warnings as errors, runs
# every test, then builds the thread-heavy test binaries under ThreadSanitizer and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=${VX_BUILD_DIR:-build/ci}
jobs=${VX_JOBS:-$(nproc)}
# The binaries whose tests run many threads: the runtime's threads and queues, pipes and logs, sessions, the
# engine with its dispatch, upload and worker threads, the client's logic, and sound with the sound server's
# notice thread.
tsan_tests=(vx_platform_rtl_test vx_common_test vx_net_test vx_conference_test hx_logic_test vx_audio_test)

step() { printf '\n=== %s (%d s)\n' "$1" "$SECONDS"; }
# Line tables are all the sanitizers' reports need, and much cheaper to build than full debug information.
configure() { # <dir> <options...>
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_WERROR=ON \
        -DCMAKE_CXX_FLAGS=-Wthread-safety -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
        -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only "${@:2}"
}

step "only platform/ includes the wrapped libraries"
scripts/check-includes.py

step "formatting (clang-format 14)"
git ls-files -z -- '*.c' '*.cpp' '*.h' '*.hpp' | xargs -0 clang-format-14 --dry-run -Werror

step "AddressSanitizer and UndefinedBehaviorSanitizer: build"
configure "$build/asan" -DVX_SANITIZE=ON
cmake --build "$build/asan" -j "$jobs"

# Only a test that failed because LeakSanitizer's tracer crashed after it passed (at the exit of a window test on
# a loaded machine, while Qt's display thread was ending) runs once more; both runs stay in the log.
step "AddressSanitizer and UndefinedBehaviorSanitizer: every test"
ASAN_OPTIONS=detect_stack_use_after_return=1:detect_leaks=1:strict_init_order=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    scripts/ctest-leak-tracer-retry.py "$build/asan" --output-on-failure -j "$jobs" --timeout 600

# Every fuzz target a few seconds on its corpus (its corpus also runs under the sanitizers as a test above);
# new inputs go to a folder of the run, a crashing one to the build folder.
step "fuzz targets: build"
fuzz_targets=($(ls fuzz/*_fuzz.cpp | xargs -n1 basename | sed 's/\.cpp$//'))
configure "$build/fuzz" -DVX_FUZZ=ON -DBUILD_TESTING=OFF
cmake --build "$build/fuzz" -j "$jobs" --target "${fuzz_targets[@]}"

step "fuzz targets: ${VX_FUZZ_SECONDS:=3} s each"
fuzz_home=$(mktemp -d)
trap 'rm -rf "$fuzz_home"' EXIT
mkdir -m 700 "$fuzz_home/run"
for target in "${fuzz_targets[@]}"; do
    name=${target%_fuzz}
    log=$fuzz_home/$name.log
    mkdir -p "$fuzz_home/new/$name" "$build/fuzz/artifacts"
    if ! HOME=$fuzz_home XDG_RUNTIME_DIR=$fuzz_home/run TMPDIR=$fuzz_home \
        "$build/fuzz/fuzz/$target" -max_total_time="$VX_FUZZ_SECONDS" -timeout=20 -rss_limit_mb=3072 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz/artifacts/$name-" "$fuzz_home/new/$name" \
        "fuzz/corpus/$name" >"$log" 2>&1; then
        tail -n 60 "$log"
        echo "fuzz target $target failed; the input is in $build/fuzz/artifacts"
        exit 1
    fi
    printf '%s: %s runs\n' "$name" "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
done

step "ThreadSanitizer: build ${tsan_tests[*]}"
configure "$build/tsan" -DVX_TSAN=ON
cmake --build "$build/tsan" -j "$jobs" --target "${tsan_tests[@]}"

step "ThreadSanitizer: their tests"
labels=$(IFS='|'; echo "^(${tsan_tests[*]})\$")
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir "$build/tsan" --output-on-failure -j "$jobs" --timeout 600 -L "$labels"

step "done"
