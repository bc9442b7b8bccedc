#!/usr/bin/env bash
# Checks the download scripts/package.sh wrote: the zip is named after the
# project's version, and SHA256SUMS beside it names it with its sum; it holds
# the two programs, README.txt and LICENSE.txt and nothing else; the text
# files are the repository's, in UTF-8 with a byte-order mark and CR LF line
# ends; and the programs' version resources and manifests carry the project's
# version (the Win32 identity tests, run under Wine on the copies in the zip).
#
#   bash tests/package/check_download.sh PROGRAM_IDENTITY_TESTS_EXE
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
identity_tests=$1
source "$root/scripts/wine-env.sh"

version=$(cat "$root/build/package/project_version.txt")
dist=$root/build/dist
zip=hotkey-relay-$version-win64.zip
fail() {
    echo "the download: $*" >&2
    exit 1
}
bytes() { od -An -tx1 | tr -d ' \n'; }

[ -f "$dist/$zip" ] || fail "no $zip in $dist"
[ "$(awk '{print $2}' "$dist/SHA256SUMS")" = "$zip" ] || fail "SHA256SUMS does not name $zip alone: $(cat "$dist/SHA256SUMS")"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "the zip's SHA-256 is not the one SHA256SUMS gives"

names=$(unzip -Z1 "$dist/$zip" | sort | tr '\n' ' ')
[ "$names" = "LICENSE.txt README.txt hotkey_relay.exe hotkey_relay_lite.exe " ] || fail "it holds: $names"
unzip -tq "$dist/$zip" >/dev/null || fail "the zip does not unpack cleanly"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$dist/$zip" -d "$unpacked"
for text in README.txt:packaging/README.txt LICENSE.txt:LICENSE; do
    file=$unpacked/${text%%:*} source=$root/${text#*:}
    [ "$(head -c 3 "$file" | bytes)" = efbbbf ] || fail "${text%%:*} does not begin with UTF-8's byte-order mark"
    [ "$(tail -c 2 "$file" | bytes)" = 0d0a ] || fail "${text%%:*} does not end its last line with CR LF"
    ! grep -q $'[^\r]$\|^$\|\r.' "$file" || fail "${text%%:*} has a line ended otherwise than by CR LF"
    iconv -f UTF-8 -t UTF-8 "$file" >/dev/null || fail "${text%%:*} is not UTF-8"
    tail -c +4 "$file" | tr -d '\r' | cmp -s - "$source" || fail "${text%%:*} is not $source"
done

ensure_wine_prefix
RELAY_VERSION=$version RELAY_FULL_EXE=$unpacked/hotkey_relay.exe RELAY_LITE_EXE=$unpacked/hotkey_relay_lite.exe \
    "$WINE" "$identity_tests" --gtest_brief=1 || fail "the programs in it do not carry version $version (see above)"
echo "$zip: both programs of version $version, README.txt and LICENSE.txt; SHA256SUMS agrees"
