#!/usr/bin/env python3
"""Writes the character entity file that ships beside the library.

The list is the HTML 4 character entity set as Python's html.entities knows
it. The tokenizer lower-cases a name before it looks it up, so only the
lower-case spellings are written: a capital form such as Aacute reads as
aacute. One "name code" pair per line, sorted by name.

Usage: tools/make_entities.py [output]   (default: html/entities.txt)
"""
import html.entities
import os
import sys


def main() -> int:
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "html", "entities.txt")
    pairs = sorted((name, code) for name, code in html.entities.name2codepoint.items()
                   if name == name.lower())
    with open(out, "w", newline="\n", encoding="ascii") as f:
        for name, code in pairs:
            f.write(f"{name} {code}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
