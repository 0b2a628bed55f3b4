#!/usr/bin/env bash
# The test command (CI runs it too): checks the layering and the formatting, builds with clang under
# AddressSanitizer, UndefinedBehaviorSanitizer and the thread-safety analysis with warnings as errors, runs
# every test, and builds the thread-heavy test binaries under ThreadSanitizer (beside those tests, at the lowest
# priority) and runs them with the fuzz targets beside them (those at the lowest priority).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=${VX_BUILD_DIR:-build/ci}
jobs=${VX_JOBS:-$(nproc)}
# The binaries whose tests run many threads: the runtime's threads and queues, pipes and logs, sessions, the
# engine with its dispatch, upload and worker threads, the client's logic, and sound with the sound server's
# notice thread.
tsan_tests=(vx_platform_rtl_test vx_common_test vx_net_test vx_conference_test hx_logic_test vx_audio_test vx_mediafiles_test vx_live_test vx_capture_test)

step() { printf '\n=== %s (%d s)\n' "$1" "$SECONDS"; }
# The ThreadSanitizer tests spend their time waiting on their peers and timers, well under a processor each:
# VX_TESTS_PER_JOB runs that many times as many of them at once as there are jobs (three a job took that step
# from 611 s to 273 s on two cores). Three is the default: a closed session waits for its threads however long
# a crowded run makes them take. The tests of the whole sanitizer tree run VX_SANITIZER_TESTS_PER_JOB times as
# many at once as there are jobs (by default two up to four jobs, one above). One a job kept 1.45 of two cores busy once the ThreadSanitizer
# build beside them was done (380 processor-seconds idle) while the program tests waited on their windows; two a
# job took that step from 1,110 s to 823 s on two cores (the tests' summed times grew from 2,212 s to 3,169 s).
# The program tests slow down past their waits when many run at once, and each claims a window slot
# (VX_WINDOW_PROGRAM_TEST_PROPERTIES in CMakeLists.txt); a test that keeps a processor busy the whole time claims
# a processor (VX_BUSY_TEST_PROPERTIES). The resource spec below has one of each per job, so no more of either
# kind run at once than there are jobs, and the other tests fill what they leave. The window slots bound the
# step: two at a time, the program tests alone took 570 s of those 823 s. Above four jobs one a job is the
# schedule the many-core runs were checked with, and two were no faster there (whole runs on fifteen cores:
# 410 s and 404 s at one a job, 498 s at two).
tests_per_job=${VX_TESTS_PER_JOB:-3}
test_jobs=$((jobs * tests_per_job))
sanitizer_test_jobs=$((jobs * ${VX_SANITIZER_TESTS_PER_JOB:-$((jobs <= 4 ? 2 : 1))}))
resource_spec() { # <file>: an absolute path (ctest reads it from the build folder)
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"processors": [{"id": "all", "slots": %d}], "windows": [{"id": "all", "slots": %d}]}]}\n' \
        "$jobs" "$jobs" >"$1"
}
# ctest starts the tests it has timed before from the slowest down, but CI keeps no times between runs: without
# them the tests that take minutes may start last and run alone at the end. The times of a full run, kept in
# scripts/ctest-costs.txt (ctest's own record of a two-core run of this script, Testing/Temporary/
# CTestCostData.txt, one run's times), stand in where the build folder has none; a test missing there only
# starts later.
seed_test_times() { # <build dir>
    local record=$1/Testing/Temporary/CTestCostData.txt
    if [ -s "$record" ]; then return; fi
    mkdir -p "$(dirname "$record")"
    cp scripts/ctest-costs.txt "$record"
}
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

# The same tree holds the fuzz programs: its libraries carry libFuzzer's coverage as well, so the fuzz
# programs link from the objects the tests use instead of a second tree.
step "AddressSanitizer and UndefinedBehaviorSanitizer: build, with the fuzz targets"
configure "$build/asan" -DVX_SANITIZE=ON -DVX_FUZZ=ON
cmake --build "$build/asan" -j "$jobs"

# The lowest priority for the calling shell and what it starts. setsid starts a session, and where the kernel
# groups processes by session (autogroup) a session takes as much of the processors as any other, whatever its
# processes' nice values: the group's own nice value is set as well (on two cores, with nice values only the
# fuzz targets below made the tests beside them 40 s longer, of 208 s; with the group's value too, 18 s).
lowest_priority() {
    renice -n 19 -p $$ >/dev/null
    if [ -w /proc/self/autogroup ]; then echo 19 >/proc/self/autogroup; fi
}
# The ThreadSanitizer build runs beside the tests below at the lowest priority: they spend much of their time
# waiting on their peers, windows and timers, and the build takes only the processor they leave; once they
# are done it has the machine to itself. In a process group of its own, so that a failing step ends it too.
step "ThreadSanitizer: build ${tsan_tests[*]}, beside the tests"
tsan_log=$(mktemp)
background=""
cleanup() {
    if [ -n "$background" ]; then kill -- "-$background" 2>/dev/null || true; fi
    rm -rf "$tsan_log" "${fuzz_home:-}"
}
trap cleanup EXIT
# shellcheck disable=SC2016 # expanded by the inner shell
setsid -w bash -c "set -euo pipefail; $(declare -f configure lowest_priority)"'
    lowest_priority
    configure "$1/tsan" -DVX_TSAN=ON
    cmake --build "$1/tsan" -j "$2" --target "${@:3}"' tsan "$build" "$jobs" "${tsan_tests[@]}" >"$tsan_log" 2>&1 &
background=$!

# Only a test that failed because LeakSanitizer's tracer crashed after it passed (at the exit of a window test on
# a loaded machine, while Qt's display thread was ending) runs once more; both runs stay in the log.
step "AddressSanitizer and UndefinedBehaviorSanitizer: every test, $sanitizer_test_jobs at once"
seed_test_times "$build/asan"
asan_spec=$(realpath "$build/asan")/processors.json
resource_spec "$asan_spec"
ASAN_OPTIONS=detect_stack_use_after_return=1:detect_leaks=1:strict_init_order=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    scripts/ctest-leak-tracer-retry.py "$build/asan" --output-on-failure -j "$sanitizer_test_jobs" --timeout 600 \
    --resource-spec-file "$asan_spec"

# The ThreadSanitizer tests leave about a fifth of the processors idle while they wait on their peers and timers,
# and the fuzz targets run for a fixed time each: they run beside those tests at the lowest priority, taking what
# the tests leave (two cores: 100 s and 208 s one after the other, 226 s side by side, with about a fifth of the
# fuzz runs; VX_FUZZ_SECONDS buys more). The ThreadSanitizer build ends first: it has been building beside the
# tests above.
step "ThreadSanitizer: the end of the build"
status=0
wait "$background" || status=$?
background=""
cat "$tsan_log"
if [ "$status" != 0 ]; then
    echo "the ThreadSanitizer build failed ($status)"
    exit 1
fi

# Every fuzz target a few seconds on its corpus (its corpus also runs under the sanitizers as a test above), as
# many at once as there are jobs; new inputs go to a folder of the run, a crashing one to the build folder. Each
# target's log and exit status go to files, read once the ThreadSanitizer tests are done.
fuzz_targets=($(ls fuzz/*_fuzz.cpp | xargs -n1 basename | sed 's/\.cpp$//'))
: "${VX_FUZZ_SECONDS:=3}"
fuzz_home=$(mktemp -d)
mkdir -m 700 "$fuzz_home/run"
mkdir -p "$build/fuzz/artifacts"
fuzz() { # <target>: its log in $fuzz_home/<name>.log, its exit status in <name>.status
    local name=${1%_fuzz} status=0
    mkdir -p "$fuzz_home/new/$name"
    HOME=$fuzz_home XDG_RUNTIME_DIR=$fuzz_home/run TMPDIR=$fuzz_home \
        "$build/asan/fuzz/$1" -max_total_time="$VX_FUZZ_SECONDS" -timeout=20 -rss_limit_mb=3072 \
        -print_final_stats=1 -artifact_prefix="$build/fuzz/artifacts/$name-" "$fuzz_home/new/$name" \
        "fuzz/corpus/$name" >"$fuzz_home/$name.log" 2>&1 || status=$?
    echo "$status" >"$fuzz_home/$name.status"
}
lane() { # <first>: every jobs-th target from the first on, one after the other
    local i
    for ((i = $1; i < ${#fuzz_targets[@]}; i += jobs)); do fuzz "${fuzz_targets[$i]}"; done
}
lanes() { # one lane a job
    local l pids=()
    for ((l = 0; l < jobs; l++)); do
        lane "$l" &
        pids+=($!)
    done
    for l in "${pids[@]}"; do wait "$l"; done
}
# In a process group of its own like the build above, so that a failing step ends the fuzz programs too.
step "fuzz targets: ${VX_FUZZ_SECONDS} s each, beside the ThreadSanitizer tests"
# shellcheck disable=SC2016 # expanded by the inner shell
setsid -w bash -c "set -euo pipefail; $(declare -p build jobs fuzz_home fuzz_targets VX_FUZZ_SECONDS)
    $(declare -f fuzz lane lanes lowest_priority)"'
    lowest_priority
    lanes
    echo "$SECONDS" >"$fuzz_home/seconds"' fuzz &
background=$!

step "ThreadSanitizer: their tests, $test_jobs at once"
seed_test_times "$build/tsan"
tsan_spec=$(realpath "$build/tsan")/processors.json
resource_spec "$tsan_spec"
labels=$(IFS='|'; echo "^(${tsan_tests[*]})\$")
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    ctest --test-dir "$build/tsan" --output-on-failure -j "$test_jobs" --timeout 600 -L "$labels" \
    --resource-spec-file "$tsan_spec"

step "fuzz targets: their runs"
wait "$background"
background=""
echo "the fuzz targets took $(cat "$fuzz_home/seconds") s"
for target in "${fuzz_targets[@]}"; do
    name=${target%_fuzz}
    log=$fuzz_home/$name.log
    if [ "$(cat "$fuzz_home/$name.status")" != 0 ]; then
        tail -n 60 "$log"
        echo "fuzz target $target failed; the input is in $build/fuzz/artifacts"
        exit 1
    fi
    printf '%s: %s runs\n' "$name" "$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
done

step "done"
