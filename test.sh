#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test through CTest. Then builds what lies
# below the window (text, settings, web, checks, the command-line checker, the run link) twice more,
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and with ThreadSanitizer in
# build-tsan/, and runs those tests again there; last, builds the fuzz targets with clang in
# build-fuzz/ and runs each for a fixed number of runs (tools/fuzz.sh --check). Exits non-zero on any
# failure.
#
# Once the first build is done, the other three are built one after another in the background while
# the tests of the builds before them run: tests spend much of their time waiting (a stalled server's
# time-out, an engine's pace), and the builds use what they leave. A background build's output is in
# build/logs/build-NAME.log, shown when it fails.
set -euo pipefail
cd "$(dirname "$0")"

./tools/setup.sh
jobs=$(nproc)
# Twice as many tests at once as there are cores, for the same reason.
test_jobs=$((jobs * 2))

phase() {
    echo "test.sh: $1 after $SECONDS s"
}

# Precompiled headers: a build from scratch parses gtest, cpp-httplib, nlohmann/json and Qt's
# widgets once per executable or library instead of once per file. The test builds keep line tables
# only (-g1): enough for backtraces and sanitizer reports, and a quarter less compile time than full
# debug information.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DORIGINALITY_PCH=ON >/dev/null
cmake --build build -j "$jobs"
phase "build/ built"

logs=build/logs
mkdir -p "$logs"
build_asan() {
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DORIGINALITY_SANITIZE=ON \
        -DORIGINALITY_CORE_ONLY=ON -DORIGINALITY_BENCH=OFF -DORIGINALITY_PCH=ON &&
        cmake --build build-asan -j "$jobs"
}
# ThreadSanitizer: the tests that run checks, transfers and the run link on threads (only those are
# built there).
build_tsan() {
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DORIGINALITY_TSAN=ON \
        -DORIGINALITY_CORE_ONLY=ON -DORIGINALITY_BENCH=OFF -DORIGINALITY_PCH=ON &&
        cmake --build build-tsan -j "$jobs"
}
# Each build leaves build-NAME.done or build-NAME.failed beside its log; the lane stops at the first
# failure. Its own process group (job control on while it starts), so that it can be stopped whole.
rm -f "$logs"/*.done "$logs"/*.failed
set -m
(
    for name in asan tsan fuzz; do
        if [ "$name" = fuzz ]; then
            step=(./tools/fuzz.sh --build)
        else
            step=("build_$name")
        fi
        if "${step[@]}" >"$logs/build-$name.log" 2>&1; then
            touch "$logs/build-$name.done"
        else
            touch "$logs/build-$name.failed"
            exit 1
        fi
    done
) &
builds=$!
set +m
# Waits for a background build; on its failure shows the end of its log and stops.
await_build() {
    while [ ! -e "$logs/build-$1.done" ] && [ ! -e "$logs/build-$1.failed" ]; do
        if ! kill -0 "$builds" 2>/dev/null; then
            break
        fi
        sleep 2
    done
    if [ ! -e "$logs/build-$1.done" ]; then
        echo "test.sh: the $1 build failed; the end of $logs/build-$1.log:"
        tail -n 60 "$logs/build-$1.log"
        exit 1
    fi
    phase "build-$1/ built"
}
trap 'kill -- -"$builds" 2>/dev/null || true' EXIT

if [ "$(id -u)" -eq 0 ]; then
    # The web engine refuses to start as root with its sandbox on.
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
ctest --test-dir build --output-on-failure -j "$test_jobs" --timeout 300
phase "build/ tests passed"

# Any sanitizer report fails the test that caused it.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp"

await_build asan
ctest --test-dir build-asan --output-on-failure -j "$test_jobs" --timeout 600
phase "build-asan/ tests passed"

await_build tsan
ctest --test-dir build-tsan --output-on-failure -j "$test_jobs" --timeout 900 -L threads
phase "build-tsan/ tests passed"

# The fuzz targets: a clang build in build-fuzz/, each target run for a fixed number of runs from its
# seed corpus; any crash, leak, undefined behaviour or broken property fails.
await_build fuzz
./tools/fuzz.sh --check
phase "fuzz runs passed"
echo "test.sh: all tests passed"
