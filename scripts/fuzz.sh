#!/usr/bin/env bash
# The native Clang build with address and undefined-behaviour sanitizers: runs
# the host tests in it once (and each fuzz target over its seeds), then each
# fuzz target for FUZZ_SECONDS seconds (60 unless set; 0 runs none).
#
#   bash scripts/fuzz.sh              every target
#   FUZZ_SECONDS=600 bash scripts/fuzz.sh full
#
# Targets: text, lite, full. What a target finds is kept in build/fuzz/<target>/
# as crash-... or leak-...; replay one with build/sanitize/tests/fuzz/<target>_fuzz FILE.
# The corpus each run grows stays in build/fuzz/<target>/corpus for the next.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
targets=("$@")
((${#targets[@]})) || targets=(text lite full)
build=$root/build/sanitize

bash "$root/scripts/install-deps.sh"
export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
export UBSAN_OPTIONS=print_stacktrace=1

echo "== host tests under address and undefined-behaviour sanitizers (Clang)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DRELAY_SANITIZE=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure

((seconds > 0)) || exit 0
for target in "${targets[@]}"; do
    echo "== fuzzing $target for ${seconds}s"
    work=$root/build/fuzz/$target
    mkdir -p "$work/corpus"
    log=$work/run.log
    if ! "$build/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -dict="$root/tests/fuzz/requests.dict" -artifact_prefix="$work/" -print_final_stats=1 \
        "$work/corpus" "$root/tests/fuzz/seeds/$target" >"$log" 2>&1; then
        tail -n 80 "$log"
        echo "fuzz target $target found a fault; the input is kept in $work/ (full log: $log)" >&2
        exit 1
    fi
    grep -E '^(#[0-9]+\s+DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || tail -n 3 "$log"
done
