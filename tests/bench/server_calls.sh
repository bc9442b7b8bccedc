#!/usr/bin/env bash
# Counts the calls each program makes to Wine's server for one page request:
# the figure that bounds every other under Wine, and one that the machine's
# load does not blur. Each program runs alone beside a Wine server that traces
# its requests; N page requests go to it one after the other, and the calls
# made meanwhile are counted. Run by scripts/bench.sh inside a network
# namespace of its own; the Wine programs of the prefix are ended first.
#
#   server_calls.sh LOAD_CLIENT REQUESTS BUILD_WIN
set -euo pipefail
load_client=$1 requests=$2 win=$3
source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-env.sh"
trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
stop_wine
"$WINESERVER" -w 2>/dev/null || true

# Request lines of the trace look like "0024: recv_socket( ... )"; replies
# like "0024: recv_socket() = ...".
count_calls() { grep -cE '^[0-9a-f]+: [a-z_]+\( ' "$trace" || true; }

calls_per_request() {  # program and its arguments
    "$WINESERVER" -f -d1 2>"$trace" &
    local server=$!
    sleep 0.5
    "$WINE" "$@" >/dev/null 2>&1 &
    local program=$!
    for _ in $(seq 100); do
        "$load_client" --port 80 --count 1 --request $'GET / HTTP/1.1\r\nHost: x\r\n\r\n' >/dev/null 2>&1 && break
        sleep 0.1
    done
    local before after
    before=$(count_calls)
    "$load_client" --port 80 --concurrency 1 --count "$requests" \
        --request $'GET / HTTP/1.1\r\nHost: 192.168.1.20\r\nAccept: text/html\r\n\r\n' >/dev/null
    sleep 0.3
    after=$(count_calls)
    kill "$program" 2>/dev/null || true
    "$WINESERVER" -k 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    awk -v calls=$((after - before)) -v n="$requests" 'BEGIN { printf "%.1f", calls / n }'
}

reference=$(calls_per_request "$win/tests/bench/reference_server.exe" --answer-bytes 1605)
simple=$(calls_per_request "$win/hotkey_relay_lite.exe")
full=$(calls_per_request "$win/hotkey_relay.exe")
echo "Wine server calls per page request ($requests requests one after the other):"
echo "  reference $reference, hotkey_relay_lite $simple, hotkey_relay $full"
