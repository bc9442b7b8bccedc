#!/usr/bin/env bash
# Measures what one request costs each program under Wine, set against a
# minimal Win32 server built beside them, and prints the figures (also written
# to build/bench/figures.txt and figures.json).
#
#   bash scripts/bench.sh            # the full figures: 8 rounds, 5 slices of 0.3 s each (about 8 minutes)
#   bash scripts/bench.sh --quick    # 2 rounds, 2 slices of 0.5 s, as the test command runs it
#   bash scripts/bench.sh --presses-only  # the answers to presses alone (about two minutes)
#
# Further options go to tests/bench/bench.mjs: --rounds N, --slices K, --duration SECONDS (of a slice).
# Run as root: the programs need port 80, and the run takes a network namespace
# of its own when it can, so that nothing else on the machine shares its port
# 80 or its loopback. Wine's server opens the programs' sockets, so it has to
# start inside that namespace: the Wine programs of this checkout's prefix are
# ended first, as the test command ends them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"
source "$root/scripts/wine-env.sh"
trap 'stop_wine; stop_private_display' EXIT

echo "== benchmark builds"
# The native tools optimised, whatever the test build is: judging is timed natively.
cmake -S "$root" -B "$root/build/bench-host" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/bench-host" -j"$jobs" --target load_client judging_benchmark
win=${BUILD_WIN:-$root/build/win}
build_for_windows "$win" ON hotkey_relay hotkey_relay_lite reference_server fake_player fake_shutdown \
    title_window window_driver
export BUILD_WIN=$win BENCH_HOST=$root/build/bench-host/tests/bench

ensure_wine_prefix
stop_wine
calls="$root/tests/bench/server_calls.sh $BENCH_HOST/load_client 200 $win"
for option in "$@"; do [ "$option" != --presses-only ] || calls=; done
if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    unshare -n bash -c 'ip link set lo up && node "$0/tests/bench/bench.mjs" "${@:2}" && { [ -z "$1" ] || bash $1; }' \
        "$root" "$calls" "$@"
else
    echo "(no network namespace of its own: port 80 must be free)"
    node "$root/tests/bench/bench.mjs" "$@"
    [ -z "$calls" ] || bash $calls
fi
