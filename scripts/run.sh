#!/usr/bin/env bash
# Builds the Windows programs and starts hotkey_relay under Wine, on $DISPLAY
# or on a private Xvfb. Port 80 needs root on Linux.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh"
source "$root/scripts/wine-env.sh"
trap 'stop_private_display' EXIT

# A build folder of its own: the test command's (build/win, with the tests)
# is configured differently, and switching between them must not reconfigure.
build_for_windows "$root/build/run" OFF hotkey_relay
ensure_wine_prefix

echo "Starting hotkey_relay on display $DISPLAY; open http://127.0.0.1/ in a browser."
"$WINE" "$root/build/run/hotkey_relay.exe"
