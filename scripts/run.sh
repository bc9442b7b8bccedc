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
cmake -S "$root" -B "$root/build/run" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$root/build/run" -j"$(nproc)" --target hotkey_relay
ensure_wine_prefix

echo "Starting hotkey_relay on display $DISPLAY; open http://127.0.0.1/ in a browser."
"$WINE" "$root/build/run/hotkey_relay.exe"
