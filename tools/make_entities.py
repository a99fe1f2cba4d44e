#!/usr/bin/env python3
"""Writes the character entity file that ships beside the library.

The list is the HTML 4 character entity set as Python's html.entities knows
it. The tokenizer lower-cases a name before it looks it up, so only the
lower-case spellings are written: a capital form such as Aacute reads as
aacute. One "name code" pair per line, sorted by name.

The tokenizer puts one byte in a narrow text for each reference, so each
code is the byte of the character in Windows-1252, the ANSI code page the
pages are read in: Latin-1 for 160 to 255, and the code page's own bytes
for the typographic characters it has (bullet, trade mark, dashes, quotes,
ellipsis, euro, daggers, per mille...). An entity with no single-byte form
is left out, so that the tokenizer gives it back as written.

Usage: tools/make_entities.py [output]   (default: html/entities.txt)
"""
import html.entities
import os
import sys


def main() -> int:
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "html", "entities.txt")
    pairs = []
    for name, code in html.entities.name2codepoint.items():
        if name != name.lower():
            continue
        try:
            narrow = chr(code).encode("cp1252")
        except UnicodeEncodeError:
            continue
        pairs.append((name, narrow[0]))
    pairs.sort()
    with open(out, "w", newline="\n", encoding="ascii") as f:
        for name, code in pairs:
            f.write(f"{name} {code}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
