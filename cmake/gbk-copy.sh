#!/bin/sh
# gbk-copy.sh SOURCE COPY: SOURCE (UTF-8) converted to GBK, with a line marker
# so that diagnostics and __FILE__ still name SOURCE. A second byte of 0x5C would
# read as a backslash escape: the host tests compare every page byte for byte.
set -eu
mkdir -p "$(dirname "$2")"
{
    printf '#line 1 "%s"\n' "$1"
    iconv -f UTF-8 -t GBK "$1"
} >"$2.part"
mv "$2.part" "$2"
