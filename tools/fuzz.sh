#!/usr/bin/env bash
# The fuzz targets under fuzz/, built by clang in build-fuzz/ (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer).
#
#   tools/fuzz.sh TARGET SECONDS   builds and runs one target for that long, e.g.
#                                  tools/fuzz.sh fuzz_settings 600; new inputs are kept in
#                                  build-fuzz/corpus/TARGET between runs
#   tools/fuzz.sh --check          builds every target and runs each for a fixed number of runs from
#                                  its seed corpus (the same inputs on every machine; what test.sh
#                                  does); fails on any crash, leak, undefined behaviour or broken
#                                  property
#   tools/fuzz.sh --build          builds every target (what --check does first)
#   tools/fuzz.sh --list           the targets
#
# A failing input is saved in build-fuzz/artifacts/; run it again with
# build-fuzz/fuzz/TARGET build-fuzz/artifacts/FILE. Put a fix's input into the ordinary tests.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
# Runs per target for --check: about 10-20 s each on a 2-core machine.
declare -A checkRuns=(
    [fuzz_text]=12000
    [fuzz_codepage]=40000
    [fuzz_settings]=150000
    [fuzz_proxy_address]=200000
    [fuzz_url_cookie]=100000
    [fuzz_engine_pages]=12000
    [fuzz_batch]=1200
    [fuzz_cli]=15000
    [fuzz_cookie_file]=100000
    [fuzz_cookie_bridge]=100000
)
# Longest --check runs first, so that the side-by-side runs end at about the same time.
targets=(fuzz_cli fuzz_settings fuzz_engine_pages fuzz_url_cookie fuzz_text fuzz_codepage fuzz_cookie_bridge
    fuzz_cookie_file fuzz_proxy_address fuzz_batch)
# Seed inputs of each target: its own in fuzz/corpus/, and the tests' fixtures where they fit.
declare -A seeds=(
    [fuzz_text]="fuzz/corpus/text"
    [fuzz_codepage]="fuzz/corpus/codepage"
    [fuzz_settings]="fuzz/corpus/settings tests/data/config"
    [fuzz_proxy_address]="fuzz/corpus/proxy_address"
    [fuzz_url_cookie]="fuzz/corpus/url_cookie"
    [fuzz_engine_pages]="fuzz/corpus/engine_pages tests/data/pages"
    [fuzz_batch]="fuzz/corpus/batch"
    [fuzz_cli]="fuzz/corpus/cli"
    [fuzz_cookie_file]="fuzz/corpus/cookie_file"
    [fuzz_cookie_bridge]="fuzz/corpus/cookie_bridge"
)

usage() {
    sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
}

build_targets() {
    # Line tables (-g1) are all a crash report needs.
    cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DORIGINALITY_FUZZ=ON -DORIGINALITY_BENCH=OFF >/dev/null
    cmake --build "$build" -j "$(nproc)" --target "$@"
}

# Options every run shares: the target's dictionary, where failures go, bounds per input.
run_options() {
    local target=$1
    local options=(-artifact_prefix="$build/artifacts/$target-" -max_len=4096 -timeout=25 -rss_limit_mb=2048)
    if [ -f "fuzz/$target.dict" ]; then
        options+=(-dict="fuzz/$target.dict")
    fi
    printf '%s\n' "${options[@]}"
}

known_target() {
    local t
    for t in "${targets[@]}"; do
        [ "$t" = "$1" ] && return 0
    done
    return 1
}

case "${1:-}" in
--list)
    printf '%s\n' "${targets[@]}"
    ;;
--build)
    build_targets fuzz_targets
    ;;
--check)
    build_targets fuzz_targets
    mkdir -p "$build/artifacts" "$build/logs"
    # Each target runs on one core: as many run side by side as there are cores.
    check_target() {
        local target=$1 scratch="$build/check-corpus/$1" start=$SECONDS
        rm -rf "$scratch"
        mkdir -p "$scratch"
        mapfile -t options < <(run_options "$target")
        # shellcheck disable=SC2086 # the seed folders are words
        if "$build/fuzz/$target" "$scratch" ${seeds[$target]} -runs="${checkRuns[$target]}" -seed=1 \
            "${options[@]}" >"$build/logs/$target.log" 2>&1; then
            echo "fuzz: $target: ${checkRuns[$target]} runs in $((SECONDS - start)) s, no fault"
        else
            # One write, so that a report is not interleaved with the next target's line.
            printf '%s\n' "fuzz: $target FAILED after $((SECONDS - start)) s; the end of $build/logs/$target.log:" \
                "$(tail -n 30 "$build/logs/$target.log")"
            return 1
        fi
    }
    failed=()
    declare -A running=()
    # A target that fails leaves a mark beside its log.
    wait_one() {
        local pid
        wait -n -p pid || true
        if [ -f "$build/logs/${running[$pid]}.failed" ]; then
            failed+=("${running[$pid]}")
        fi
        unset "running[$pid]"
    }
    for target in "${targets[@]}"; do
        while [ ${#running[@]} -ge "$(nproc)" ]; do
            wait_one
        done
        rm -f "$build/logs/$target.failed"
        (check_target "$target" || touch "$build/logs/$target.failed") &
        running[$!]=$target
    done
    while [ ${#running[@]} -ne 0 ]; do
        wait_one
    done
    if [ ${#failed[@]} -ne 0 ]; then
        echo "fuzz: failed: ${failed[*]}"
        exit 1
    fi
    ;;
"" | -h | --help)
    usage
    ;;
*)
    target=$1
    seconds=${2:-}
    if ! known_target "$target" || ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
        usage
    fi
    build_targets "$target"
    mkdir -p "$build/artifacts" "$build/corpus/$target"
    mapfile -t options < <(run_options "$target")
    # shellcheck disable=SC2086 # the seed folders are words
    exec "$build/fuzz/$target" "$build/corpus/$target" ${seeds[$target]} -max_total_time="$seconds" \
        "${options[@]}"
    ;;
esac
