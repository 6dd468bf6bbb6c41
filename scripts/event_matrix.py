#!/usr/bin/env python3
"""Prints which module listener follows which event, from the listener
tables themselves, and checks that docs/modules/events.md holds that matrix.

Run from anywhere:
  python3 scripts/event_matrix.py          # check the document (a ctest)
  python3 scripts/event_matrix.py --print  # print the matrix
  python3 scripts/event_matrix.py --write  # write it into the document

The events are the text constants of modules/events/<module>.hpp (the
raising module is the header's name; refer_names.hpp holds no events). The
listeners are the entries of LISTENERS (lib/listeners.cpp) in the bus's
order; a listener follows an event when its listener files
(modules/<module>/listener*.cpp) name the constant in a table entry
("{kEvent, step}") or compare the event with it ("event == kEvent").
Exits 1 when the document's matrix differs from the printed one.
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "server" / "src"
DOC = ROOT / "docs" / "modules" / "events.md"
BEGIN = "<!-- event matrix: printed by scripts/event_matrix.py --write -->"
END = "<!-- end of the event matrix -->"

CONSTANT = re.compile(r'inline\s+constexpr\s+std::string_view\s+(k[A-Za-z0-9]+)\s*=\s*"([^"]+)"')
ENTRY = re.compile(r'\{\s*"([a-z_]+)"\s*,\s*([a-z_]+)\s*\}')
FOLLOWS = re.compile(r'(?:\{\s*(k[A-Z][A-Za-z0-9]*)\s*,|event\s*==\s*(k[A-Z][A-Za-z0-9]*))')


def events():
    """{constant: (event name, raising module)}."""
    out = {}
    for header in sorted((SRC / "modules" / "events").glob("*.hpp")):
        if header.name == "refer_names.hpp":
            continue
        for constant, name in CONSTANT.findall(header.read_text(encoding="utf-8")):
            out[constant] = (name, header.stem)
    return out


def listeners():
    """The modules of LISTENERS with a listener of their own, in the bus's order."""
    text = (SRC / "lib" / "listeners.cpp").read_text(encoding="utf-8")
    return [module for module, fn in ENTRY.findall(text) if fn != "ignore_event"]


def followed(module, known):
    found = set()
    for path in sorted((SRC / "modules" / module).glob("listener*.cpp")):
        for a, b in FOLLOWS.findall(path.read_text(encoding="utf-8")):
            if (a or b) in known:
                found.add(a or b)
    return found


def matrix():
    known = events()
    order = listeners()
    follows = {module: followed(module, known) for module in order}
    rows = sorted({c for cs in follows.values() for c in cs}, key=lambda c: (known[c][1], known[c][0]))
    lines = ["| Event | Raised by | " + " | ".join(order) + " |", "|---|---|" + "---|" * len(order)]
    for c in rows:
        name, raiser = known[c]
        cells = ["x" if c in follows[m] else "" for m in order]
        lines.append(f"| `{name}` | {raiser} | " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"


def main():
    printed = matrix()
    if "--print" in sys.argv:
        sys.stdout.write(printed)
        return 0
    text = DOC.read_text(encoding="utf-8")
    start, end = text.find(BEGIN), text.find(END)
    if start < 0 or end < start:
        print(f"{DOC}: no event matrix between the markers {BEGIN!r} and {END!r}")
        return 1
    written = text[start + len(BEGIN):end].strip("\n") + "\n"
    if "--write" in sys.argv:
        DOC.write_text(text[:start + len(BEGIN)] + "\n" + printed + text[end:], encoding="utf-8")
        return 0
    if written == printed:
        print("the event matrix of docs/modules/events.md matches the listener tables")
        return 0
    print("docs/modules/events.md: the event matrix differs from the listener tables "
          "(python3 scripts/event_matrix.py --write); the listeners follow:")
    sys.stdout.write(printed)
    return 1


if __name__ == "__main__":
    sys.exit(main())
