#!/usr/bin/python3
"""Prints the QR code of a text as Debian's python3-qrcodegen makes it, for the
host tests to compare with ours.

    qr_reference.py HEX_BYTES [VERSION MASK]

Byte mode, level M, never raised to a higher level. With a version and a mask,
exactly those; without, the reference's own choice of the smallest version and
of the mask. Prints "version mask size", then one line of 0 and 1 per row,
top row first (1 is dark); nothing when the text does not fit."""
import sys

from qrcodegen import QrCode, QrSegment

data = bytes.fromhex(sys.argv[1])
if len(sys.argv) > 2:
    version, mask = int(sys.argv[2]), int(sys.argv[3])
else:
    version, mask = None, -1
segments = [QrSegment.make_bytes(data)]
if version is None:
    code = QrCode.encode_segments(segments, QrCode.Ecc.MEDIUM, mask=mask, boostecl=False)
else:
    try:
        code = QrCode.encode_segments(segments, QrCode.Ecc.MEDIUM, version, version, mask, False)
    except ValueError:  # too long for that version
        sys.exit(0)
size = code.get_size()
print(code.get_version(), code.get_mask(), size)
for y in range(size):
    print("".join("1" if code.get_module(x, y) else "0" for x in range(size)))
