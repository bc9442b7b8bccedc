#!/usr/bin/env bash
# Builds the release executables and writes the download for Windows users:
#   build/dist/hotkey-relay-<version>-win64.zip  both programs, README.txt (how
#                                                to set them up), LICENSE.txt
#   build/dist/SHA256SUMS                        the zip's SHA-256
# The version is the project's (CMakeLists.txt). The text files are written as
# Notepad reads them right on every Windows version: UTF-8 with a byte-order
# mark, lines ended by CR LF.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/install-deps.sh"
source "$root/scripts/wine-env.sh"

# A build folder of its own, without the tests.
build=$root/build/package
build_for_windows "$build" OFF hotkey_relay hotkey_relay_lite
version=$(cat "$build/project_version.txt")
name=hotkey-relay-$version-win64
dist=$root/build/dist

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
windows_text() {
    printf '\xEF\xBB\xBF'
    sed 's/\r*$/\r/' "$1"
}
cp "$build/hotkey_relay.exe" "$build/hotkey_relay_lite.exe" "$staging/"
windows_text "$root/packaging/README.txt" >"$staging/README.txt"
windows_text "$root/LICENSE" >"$staging/LICENSE.txt"

mkdir -p "$dist"
rm -f "$dist"/hotkey-relay-*-win64.zip "$dist/SHA256SUMS"
(cd "$staging" && zip -q -X "$dist/$name.zip" hotkey_relay.exe hotkey_relay_lite.exe README.txt LICENSE.txt)
(cd "$dist" && sha256sum "$name.zip" >SHA256SUMS)
echo "Wrote $dist/$name.zip and $dist/SHA256SUMS:"
cat "$dist/SHA256SUMS"
