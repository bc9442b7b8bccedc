#!/usr/bin/env bash
# Builds everything and runs every test: host tests natively (and again under
# sanitizers, with the fuzz targets), Win32 tests under
# Wine, and end-to-end tests that drive the programs under Wine with raw
# requests and three real browser engines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$root/scripts/install-deps.sh"
source "$root/scripts/wine-env.sh"
trap 'stop_wine; stop_private_display' EXIT

echo "== host build and tests"
cmake -S "$root" -B "$root/build/host" -DCMAKE_BUILD_TYPE=Debug
cmake --build "$root/build/host" -j"$jobs"
ctest --test-dir "$root/build/host" --output-on-failure
echo "== benchmark: client table look-ups"
"$root/build/host/tests/bench/client_table_benchmark"

# The same host tests built by Clang with sanitizers, then each fuzz target for
# a bounded time (FUZZ_SECONDS, 60 unless set).
bash "$root/scripts/fuzz.sh"

echo "== Windows build and Win32 tests under Wine"
build_for_windows "$root/build/win" ON
echo "-- preparing the Wine prefix"
ensure_wine_prefix
ctest --test-dir "$root/build/win" --output-on-failure

echo "== the download: scripts/package.sh, and what the zip holds"
bash "$root/scripts/package.sh"
bash "$root/tests/package/check_download.sh" "$root/build/win/tests/win/program_identity_tests.exe"

echo "== end-to-end tests"
# The browsers' driver from the npm registry, unless the locked versions are in place already.
if [ "$root/tests/e2e/node_modules/.package-lock.json" -nt "$root/tests/e2e/package-lock.json" ]; then
    echo "-- tests/e2e/node_modules is up to date"
else
    (cd "$root/tests/e2e" && npm ci --no-audit --no-fund --loglevel=error)
fi
export BUILD_WIN="$root/build/win"
# One file at a time: every file starts a program that needs port 80 alone.
for suite in "$root"/tests/e2e/*.test.mjs; do
    echo "-- $(basename "$suite")"
    node --test "$suite"
done

echo "== benchmark: the programs against a minimal Win32 server (short; scripts/bench.sh for the full figures)"
bash "$root/scripts/bench.sh" --quick

echo "== stress: idle connections, a flood, unfinished POSTs, password guesses (short; scripts/stress.sh for the full counts)"
bash "$root/scripts/stress.sh" --quick
