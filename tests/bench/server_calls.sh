#!/usr/bin/env bash
# Counts, for one page request, the calls each program makes to Wine's server
# (the figure that bounds every other under Wine, and one that the machine's
# load does not blur) and the program's own system calls. Each program runs
# alone beside a Wine server that traces its requests, with strace counting
# the program's system calls; N page requests go to it one after the other,
# and what was called meanwhile is counted. Run by scripts/bench.sh inside a
# network namespace of its own; the Wine programs of the prefix are ended first.
#
#   server_calls.sh LOAD_CLIENT REQUESTS BUILD_WIN
set -euo pipefail
load_client=$1 requests=$2 win=$3
source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-env.sh"
trace=$(mktemp)
syscalls=$(mktemp)
trap 'rm -f "$trace" "$syscalls"; stop_private_display' EXIT
ensure_display  # the programs' windows need one; run alone, the script has none
stop_wine
"$WINESERVER" -w 2>/dev/null || true

# Request lines of the trace look like "0024: recv_socket( ... )"; replies
# like "0024: recv_socket() = ...".
count_calls() { grep -cE '^[0-9a-f]+: [a-z_]+\( ' "$trace" || true; }
per_request() { awk -v count="$1" -v n="$requests" 'BEGIN { printf "%.1f", count / n }'; }

# Prints "server calls, system calls, recvmsg calls that found nothing" per
# request, or "- - -" when the program never answered.
calls_per_request() {  # program and its arguments
    "$WINESERVER" -f -d1 2>"$trace" &
    local server=$!
    sleep 0.5
    "$WINE" "$@" >/dev/null 2>&1 &
    local program=$!
    local answered=false
    for _ in $(seq 100); do
        "$load_client" --port 80 --count 1 --request $'GET / HTTP/1.1\r\nHost: x\r\n\r\n' >/dev/null 2>&1 &&
            answered=true && break
        sleep 0.1
    done
    if ! $answered; then
        echo "server_calls.sh: $(basename "$1") did not answer on port 80" >&2
        kill "$program" 2>/dev/null || true
        "$WINESERVER" -k 2>/dev/null || true
        wait "$server" 2>/dev/null || true
        echo "- - -"
        return
    fi
    : >"$syscalls"
    strace -f -c -p "$program" -o "$syscalls" 2>/dev/null &
    local counting=$!
    sleep 0.5
    local before after
    before=$(count_calls)
    "$load_client" --port 80 --concurrency 1 --count "$requests" \
        --request $'GET / HTTP/1.1\r\nHost: 192.168.1.20\r\nAccept: text/html\r\n\r\n' >/dev/null
    sleep 0.3
    after=$(count_calls)
    kill -INT "$counting" 2>/dev/null || true  # gone already where tracing is not allowed
    wait "$counting" 2>/dev/null || true
    kill "$program" 2>/dev/null || true
    "$WINESERVER" -k 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    # strace -c: "% time  seconds  usecs/call  calls  errors  syscall", then a total line.
    local all empty
    all=$(awk '$NF == "total" { print $4 }' "$syscalls")
    empty=$(awk '$NF == "recvmsg" && NF == 6 { print $5 }' "$syscalls")
    if [ -n "$all" ]; then
        echo "$(per_request $((after - before))) $(per_request "$all") $(per_request "${empty:-0}")"
    else
        echo "$(per_request $((after - before))) - -"
    fi
}

reference=$(calls_per_request "$win/tests/bench/reference_server.exe" --answer-bytes 1605)
bare=$(calls_per_request "$win/tests/bench/reference_server.exe" --answer-bytes 1605 --without-peer-address)
windowed=$(calls_per_request "$win/tests/bench/reference_server.exe" --answer-bytes 1605 --with-window)
simple=$(calls_per_request "$win/hotkey_relay_lite.exe")
full=$(calls_per_request "$win/hotkey_relay.exe")
row() {  # name, then the three figures
    printf '  %-36s %12s %13s %21s\n' "$1" "$2" "$3" "$4"
}
echo "Calls per page request ($requests requests one after the other):"
row "" "Wine server" "system calls" "display reads, empty"
row "reference" $reference
row "reference, peer's address not asked" $bare
row "reference with a window" $windowed
row "hotkey_relay_lite" $simple
row "hotkey_relay" $full
echo "  (display reads: reads of the X display connection that found nothing: Wine's"
echo "  X11 driver looks there whenever a thread that owns a window waits for messages.)"
