#!/usr/bin/python3
"""Builds QR module matrices with python3-qrcode, an encoder independent of ours.

Reads one symbol per line on stdin:

    LEVEL VERSION MASK MODE:HEX [MODE:HEX ...]

LEVEL is L, M, Q or H; MODE is N (numeric), A (alphanumeric) or B (8-bit byte), each followed by the
segment's bytes in hex. Writes one line per symbol: the rows of the matrix from the top, '1' for a
dark module, joined without separators (no quiet zone). A symbol the library refuses gives a line
starting with "error:".
"""

import sys

import qrcode
import qrcode.util

LEVELS = {
    "L": qrcode.constants.ERROR_CORRECT_L,
    "M": qrcode.constants.ERROR_CORRECT_M,
    "Q": qrcode.constants.ERROR_CORRECT_Q,
    "H": qrcode.constants.ERROR_CORRECT_H,
}
MODES = {
    "N": qrcode.util.MODE_NUMBER,
    "A": qrcode.util.MODE_ALPHA_NUM,
    "B": qrcode.util.MODE_8BIT_BYTE,
}


def matrix(line):
    fields = line.split()
    level, version, mask = fields[0], int(fields[1]), int(fields[2])
    qr = qrcode.QRCode(version=version, error_correction=LEVELS[level], border=0, mask_pattern=mask)
    for field in fields[3:]:
        mode, data = field.split(":", 1)
        qr.add_data(qrcode.util.QRData(bytes.fromhex(data), mode=MODES[mode]))
    qr.make(fit=False)
    return "".join("1" if dark else "0" for row in qr.get_matrix() for dark in row)


def main():
    for line in sys.stdin:
        if not line.strip():
            continue
        try:
            print(matrix(line))
        except Exception as e:  # report and go on with the next symbol
            print("error: %s" % e)
    return 0


if __name__ == "__main__":
    sys.exit(main())
