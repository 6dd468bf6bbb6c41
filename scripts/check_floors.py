#!/usr/bin/env python3
"""Checks that the source stands in floors (docs/ARCHITECTURE.md, "Where
things live"): a folder includes only folders on its own floor or below.

Run from anywhere: python3 scripts/check_floors.py

Prints every include that runs back up a floor, every circle among folders,
and every include of another business module's header that
docs/ARCHITECTURE.md does not name as public ("Public headers of a module").
Exits 1 when more than MAX_BACK_UP includes run back up, when there is any
circle, when a module includes another module's private header, or when the
public-header list names more than MAX_PUBLIC_HEADERS headers (a long list
means a misplaced core). Runs as a ctest (server/tests/CMakeLists.txt).
"""

import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "server" / "src"
PLATFORM = ROOT / "server" / "platform"
ARCHITECTURE = ROOT / "docs" / "ARCHITECTURE.md"

# Bottom up; a folder may include its own floor and those below.
FLOORS = [
    ["base"],
    ["text", "app", "platform"],
    ["store", "schema"],
    ["http"],
    ["lock", "shop", "notify", "backup", "media", "vietqr"],
    ["modules/events", "modules/mod"],
    ["modules/orders"],
    ["modules/*"],  # the business modules
    ["lib"],
]
BUSINESS_FLOOR = 7
MAX_BACK_UP = 0
MAX_PUBLIC_HEADERS = 20

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    """The folder of a project path such as "modules/money/mod.hpp"."""
    parts = path.split("/")
    if parts[0] == "modules" and len(parts) > 2:
        return "modules/" + parts[1]
    return parts[0]


def floor_of(folder):
    for level, folders in enumerate(FLOORS):
        if folder in folders:
            return level
    if folder.startswith("modules/"):
        return BUSINESS_FLOOR
    return None


def project_files():
    """(project path, text) of every source file of the floors."""
    for base, prefix in ((SRC, ""), (PLATFORM, "platform/")):
        for file in sorted(base.rglob("*")):
            if file.suffix in (".cpp", ".hpp", ".h"):
                yield prefix + file.relative_to(base).as_posix(), file.read_text(encoding="utf-8")


def public_headers():
    """The headers docs/ARCHITECTURE.md names under "Public headers of a module"."""
    text = ARCHITECTURE.read_text(encoding="utf-8")
    match = re.search(r"^#+ Public headers of a module\n(.*?)(?=^#)", text, re.M | re.S)
    if not match:
        return set()
    return set(re.findall(r"`(modules/[a-z_]+/[a-z_]+\.hpp)`", match.group(1)))


def circles(edges):
    """The strongly connected components of more than one folder (Tarjan)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                component.append(top)
                if top == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


def main():
    known = {path for path, _ in project_files()}
    public = public_headers()
    edges = {}  # folder -> folders it includes
    crossing = []  # (file, header) of every include between two folders
    back_up, private, unknown = [], [], set()
    for path, text in project_files():
        source = folder_of(path)
        source_floor = floor_of(source)
        if source_floor is None:
            unknown.add(source)
            continue
        for included in INCLUDE.findall(text):
            if included not in known:
                continue  # a library header, or a generated one
            target = folder_of(included)
            if target == source:
                continue
            edges.setdefault(source, set()).add(target)
            crossing.append((path, included))
            target_floor = floor_of(target)
            if target_floor is None:
                unknown.add(target)
            elif target_floor > source_floor:
                back_up.append((path, included))
            elif (source_floor == target_floor == BUSINESS_FLOOR and not included.endswith("/mod.hpp")
                  and included not in public):
                private.append((path, included))

    failed = False
    for folder in sorted(unknown):
        print(f"folder on no floor: {folder} (add it to FLOORS)")
        failed = True
    print(f"includes running back up a floor: {len(back_up)} (at most {MAX_BACK_UP})")
    for path, included in back_up:
        print(f"  {path} -> {included}")
    if len(back_up) > MAX_BACK_UP:
        failed = True
    found = circles(edges)
    print(f"circles among folders: {len(found)}")
    for component in found:
        print("  " + " <-> ".join(component) + ", through:")
        for path, included in crossing:
            if folder_of(path) in component and folder_of(included) in component:
                print(f"    {path} -> {included}")
        failed = True
    print(f"public module headers: {len(public)} (at most {MAX_PUBLIC_HEADERS})")
    if len(public) > MAX_PUBLIC_HEADERS:
        failed = True
    missing = sorted(header for header in public if header not in known)
    for header in missing:
        print(f"  named as public but missing: {header}")
        failed = True
    print(f"includes of another module's private header: {len(private)}")
    for path, included in private:
        print(f"  {path} -> {included}")
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
