#!/usr/bin/env bash
# Runs dpi_window_tests under Wine at each of several DPIs (DPIS, by default
# 96 120 144 192), and keeps the pictures of the windows it takes as PNG files
# in ARTIFACTS_DIR (by default build/artifacts). The pictures of the QR code's
# window are read with zbarimg, as a phone's camera would read the screen:
# each must give the address the test wrote beside it.
#
#   at_each_dpi.sh DPI_WINDOW_TESTS_EXE
#
# Wine reads the DPI from the registry (LogPixels of HKCU\Control Panel\Desktop,
# ahead of the machine-wide one) as each process starts, and its desktop keeps
# the DPI it started with: the Wine server of the prefix is ended around each
# DPI, so the test is RUN_SERIAL. A change of DPI also makes Wine rewrite its
# font tables in the registry (which font files stand for which faces at that
# DPI): the registry is put back as it was at the end.
set -euo pipefail
tests_exe=$1

source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-env.sh"
ensure_wine_prefix
artifacts=${ARTIFACTS_DIR:-$root/build/artifacts}
mkdir -p "$artifacts"
saved=$(mktemp -d)

end_wine_server() {
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
}

end_wine_server
cp "$WINEPREFIX"/system.reg "$WINEPREFIX"/user.reg "$WINEPREFIX"/userdef.reg "$saved"/
put_registry_back() {
    end_wine_server
    cp "$saved"/*.reg "$WINEPREFIX"/
    rm -rf "$saved"
    stop_private_display
}
trap put_registry_back EXIT

failed=0
for dpi in ${DPIS:-96 120 144 192}; do
    echo "== at $dpi DPI"
    "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
    end_wine_server
    rm -f "$artifacts"/*-qr-"$dpi"dpi.png
    RELAY_DPI=$dpi ARTIFACTS_DIR=$artifacts "$WINE" "$tests_exe" || failed=1
    for picture in "$artifacts"/*-"$dpi"dpi.bmp; do
        [ -f "$picture" ] && convert "$picture" "${picture%.bmp}.png" && rm "$picture"
    done
    for expected in "$artifacts"/*-qr-"$dpi"dpi.txt; do
        [ -f "$expected" ] || continue
        picture=${expected%.txt}.png
        decoded=$(zbarimg --quiet --raw "$picture" 2>/dev/null) || true
        if [ "$decoded" = "$(cat "$expected")" ]; then
            echo "zbarimg reads $(basename "$picture"): $decoded"
        else
            echo "zbarimg read '$decoded' from $(basename "$picture"), not '$(cat "$expected")'"
            failed=1
        fi
        rm "$expected"
    done
    end_wine_server
done
exit "$failed"
