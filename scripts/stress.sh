#!/usr/bin/env bash
# Probes both programs under Wine as a hostile client on the same network
# would, over loopback, and prints what they hold and how they answer: idle
# connections, a flood beyond the connection limit, unfinished POSTs and the
# memory they take, shutdown-password guesses (tests/stress/stress.mjs says
# how each figure is measured).
#
#   bash scripts/stress.sh               # the full counts, then a 10-minute soak (about fifteen minutes)
#   bash scripts/stress.sh --quick       # small counts and a 20 s soak, as the test command runs it
#   bash scripts/stress.sh --soak-only   # the soak alone: presses, page clients and a flood; answers lost
#
# Further options go to tests/stress/stress.mjs (--idle N, --posts N,N, ...).
# STRESS_SERVER_DESCRIPTORS=N gives Wine's server that descriptor limit, to see
# the programs when the system runs out of sockets before their own limit.
# Run as root: the programs need port 80, and the run takes a network
# namespace of its own where it can, so that nothing else on the machine
# shares its port 80, its loopback addresses or its ports. Wine's server opens
# the programs' sockets, so it has to start inside that namespace: the Wine
# programs of this checkout's prefix are ended first. Wine's server keeps the
# descriptor limit the machine gives it; only the client raises its own, to
# hold tens of thousands of connections.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh"
source "$root/scripts/wine-env.sh"
trap 'stop_wine; stop_private_display' EXIT

echo "== builds for the stress run"
win=${BUILD_WIN:-$root/build/win}
build_for_windows "$win" ON hotkey_relay hotkey_relay_lite fake_shutdown window_driver
export BUILD_WIN=$win

ensure_wine_prefix
stop_wine
# Wine's server starts first, with the descriptor limit the machine gives it,
# and stays for the whole run; the client then raises its own limit.
run='
    (if [ -n "${STRESS_SERVER_DESCRIPTORS:-}" ]; then ulimit -n "$STRESS_SERVER_DESCRIPTORS"; fi
     exec "$WINESERVER" -p)
    ulimit -Hn 65536 2>/dev/null || true
    ulimit -Sn "$(ulimit -Hn)"
    exec node "$0/tests/stress/stress.mjs" "$@"'
if [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    # More ports for the client; the namespace keeps them, and its loopback, to itself.
    unshare -n bash -c 'ip link set lo up && sysctl -qw net.ipv4.ip_local_port_range="10000 65000" && '"$run" "$root" "$@"
else
    echo "(no network namespace of its own: port 80 must be free)"
    bash -c "$run" "$root" "$@"
fi
