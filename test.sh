#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test through CTest. Then builds what lies
# below the window (text, settings, web, checks, the command-line checker, the run link) twice more,
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and with ThreadSanitizer in
# build-tsan/, and runs those tests again there; last, builds the fuzz targets with clang in
# build-fuzz/ and runs each for a fixed number of runs (tools/fuzz.sh --check). Exits non-zero on any
# failure.
set -euo pipefail
cd "$(dirname "$0")"

./tools/setup.sh
jobs=$(nproc)

# Precompiled headers for the test executables: a build from scratch parses gtest, cpp-httplib and
# nlohmann/json once per executable instead of once per file.
# The test builds keep line tables only (-g1): enough for backtraces and sanitizer reports, and a
# quarter less compile time than full debug information.
phase_start=$SECONDS
phase() {
    echo "test.sh: $1 took $((SECONDS - phase_start)) s"
    phase_start=$SECONDS
}
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DORIGINALITY_PCH=ON >/dev/null
cmake --build build -j "$jobs"
phase "build/"
if [ "$(id -u)" -eq 0 ]; then
    # The web engine refuses to start as root with its sandbox on.
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
phase "build/ tests"

# Any sanitizer report fails the test that caused it.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp"

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DORIGINALITY_SANITIZE=ON \
    -DORIGINALITY_CORE_ONLY=ON -DORIGINALITY_BENCH=OFF -DORIGINALITY_PCH=ON >/dev/null
cmake --build build-asan -j "$jobs"
phase "build-asan/"
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
phase "build-asan/ tests"

# ThreadSanitizer: the tests that run checks, transfers and the run link on threads (only those are
# built there).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DORIGINALITY_TSAN=ON \
    -DORIGINALITY_CORE_ONLY=ON -DORIGINALITY_BENCH=OFF -DORIGINALITY_PCH=ON >/dev/null
cmake --build build-tsan -j "$jobs"
phase "build-tsan/"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 900 -L threads
phase "build-tsan/ tests"

# The fuzz targets: a clang build in build-fuzz/, each target run for a fixed number of runs from its
# seed corpus; any crash, leak, undefined behaviour or broken property fails.
./tools/fuzz.sh --check
phase "fuzz build and runs"
echo "test.sh: all tests passed"
