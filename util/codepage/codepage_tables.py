#!/usr/bin/env python3
"""Writes codepage_tables.cpp: the character-class, upper-case and lower-case tables of the
code pages the code-page layer supports, and the 16-bit case-mapping pairs.

Run from this folder: python3 codepage_tables.py > codepage_tables.cpp
The byte-to-character mappings come from Python's codecs; the letter classes and case pairs
from unicodedata. The result is plain data; nothing is read at run time but the locale name.
"""
import unicodedata

SPACE, UPPER, LOWER, ALPHA, DIGIT, LEAD = 0x01, 0x02, 0x04, 0x08, 0x10, 0x20

# code page, Python codec, lead-byte ranges of the double-byte pages
PAGES = [
    (1250, "cp1250", []),
    (1251, "cp1251", []),
    (1252, "cp1252", []),
    (20866, "koi8_r", []),
    (28591, "latin_1", []),
    (28592, "iso8859_2", []),
    (28605, "iso8859_15", []),
    (65001, "ascii", []),
    (932, "cp932", [(0x81, 0x9F), (0xE0, 0xFC)]),
    (936, "gbk", [(0x81, 0xFE)]),
    (949, "cp949", [(0x81, 0xFE)]),
    (950, "cp950", [(0x81, 0xFE)]),
]


def decode(codec, b):
    try:
        s = bytes([b]).decode(codec)
    except UnicodeDecodeError:
        return None
    return s if len(s) == 1 else None


def encode(codec, ch):
    try:
        e = ch.encode(codec)
    except UnicodeEncodeError:
        return None
    return e[0] if len(e) == 1 else None


def tables(codec, leads):
    cls, up, low = [], [], []
    for b in range(256):
        lead = any(lo <= b <= hi for lo, hi in leads)
        ch = None if lead else decode(codec, b)
        c = LEAD if lead else 0
        u = l = b
        if ch is not None:
            # The C library's white space, and the page's no-break space.
            if b in (0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20) or ch == "\u00a0":
                c |= SPACE
            cat = unicodedata.category(ch)
            if cat.startswith("L"):
                c |= ALPHA
            if cat == "Lu":
                c |= UPPER
            if cat == "Ll":
                c |= LOWER
            if "0" <= ch <= "9":
                c |= DIGIT
            cu, cl = ch.upper(), ch.lower()
            if len(cu) == 1 and (x := encode(codec, cu)) is not None:
                u = x
            if len(cl) == 1 and (x := encode(codec, cl)) is not None:
                l = x
        cls.append(c)
        up.append(u)
        low.append(l)
    return cls, up, low


def rows(values):
    out = []
    for i in range(0, 256, 16):
        out.append("      " + ", ".join("0x%02X" % v for v in values[i:i + 16]) + ",")
    return "\n".join(out)


def pairs(fn):
    out = []
    for cp in range(0x10000):
        if 0xD800 <= cp <= 0xDFFF:
            continue
        ch = chr(cp)
        m = fn(ch)
        if len(m) == 1 and m != ch and ord(m) < 0x10000:
            out.append((cp, ord(m)))
    return out


def main():
    print("// Written by codepage_tables.py; regenerate rather than edit.")
    print("// The generator lays the tables out:")
    print("// clang-format off")
    print('#include "codepage/codepage_tables.h"')
    print()
    print("const CodePageTable kCodePageTables[] = {")
    for number, codec, leads in PAGES:
        cls, up, low = tables(codec, leads)
        print("  {%d,  // %s" % (number, codec))
        for t in (cls, up, low):
            print("    {")
            print(rows(t))
            print("    },")
        print("  },")
    print("};")
    print("const std::size_t kCodePageTableCount = sizeof(kCodePageTables) / sizeof(kCodePageTables[0]);")
    for name, fn in (("kWideToUpper", str.upper), ("kWideToLower", str.lower)):
        ps = pairs(fn)
        print()
        print("const WideCasePair %s[] = {" % name)
        for i in range(0, len(ps), 6):
            print("  " + " ".join("{0x%04X, 0x%04X}," % p for p in ps[i:i + 6]))
        print("};")
        print("const std::size_t %sCount = sizeof(%s) / sizeof(%s[0]);" % (name, name, name))


if __name__ == "__main__":
    main()
