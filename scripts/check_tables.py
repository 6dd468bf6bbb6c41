#!/usr/bin/env python3
"""Checks that every table has one owner (docs/ARCHITECTURE.md, "Owners of
the tables"): only the owner's folder, and the folders the list names as
sharing a table by design, write it.

Run from anywhere: python3 scripts/check_tables.py

A write is a call of the record store's writers (insert_row,
insert_row_only, update_rows, delete_rows, increment_columns) or a raw
INSERT/UPDATE/DELETE statement in server/src. Its table is read from the
call: a text literal, a named constant ("kProductsTable"), or, for a name
chosen at run time, the table names the enclosing function (or a function
of the same file it calls) spells; a write whose table cannot be read so is
reported as chosen at run time. Prints every write of a table outside its
owner's folder as file:line, grouped by table, and exits 1 when a table has
more such writes than its allowance (ALLOWANCES below), when the list misses
a table of the schema or names one the schema does not know, or when a name
chosen at run time is not read. Runs as a ctest (server/tests/CMakeLists.txt).
"""

import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "server" / "src"
MODELS = ROOT / "server" / "data" / "models.json"
ARCHITECTURE = ROOT / "docs" / "ARCHITECTURE.md"

# Writes of a table outside its owner's folder (and the folders sharing it by
# design) that are tolerated while they move to the owner's operations. A
# table not named here may have none. Lower a number when writes move; never
# raise one or add a table.
ALLOWANCES = {}

# Writes whose table is chosen at run time and read from none of the names
# around them.
MAX_UNREAD = 0

# The folder of the record store, whose writers take the table as a value.
ENGINE = "store"

WRITERS = re.compile(r"\b(insert_row_only|insert_row|update_rows|delete_rows|increment_columns)\s*\(")
RAW = re.compile(r'\b(?:INSERT(?:\s+OR\s+[A-Z]+)?\s+INTO|UPDATE|DELETE\s+FROM)\s+(?:\\?")?([A-Za-z_][A-Za-z0-9_]*)')
CONSTANT = re.compile(r'\b(k[A-Z][A-Za-z0-9]*)\s*(?:=\s*|\{\s*)"([A-Za-z_][A-Za-z0-9_]*)"')
LITERAL = re.compile(r'"([A-Za-z_][A-Za-z0-9_]*)"')
IDENTIFIER = re.compile(r"\b([A-Za-z_][A-Za-z0-9_]*)\b")


def folder_of(path):
    """The owning folder of a path below server/src ("modules/money/x.cpp" -> "modules/money")."""
    parts = path.split("/")
    if parts[0] == "modules" and len(parts) > 2:
        return "modules/" + parts[1]
    return parts[0]


def schema_tables():
    """{table: parent} of every model table (parent None) and side table of models.json."""
    tables = {}
    for model in json.loads(MODELS.read_text(encoding="utf-8")):
        tables[model["table"]] = None
        for field in model["fields"]:
            if field.get("as") in ("list", "rows"):
                tables[model["table"] + "_" + field["name"]] = model["table"]
    return tables


def owners_list():
    """[(tables, owner, sharers)] of the rows of the owners table in docs/ARCHITECTURE.md."""
    text = ARCHITECTURE.read_text(encoding="utf-8")
    match = re.search(r"^#+ Owners of the tables\n(.*?)(?=^#)", text, re.M | re.S)
    if not match:
        return []
    rows = []
    for line in match.group(1).splitlines():
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if not line.startswith("|") or len(cells) < 3 or set(cells[0]) <= set("-: "):
            continue
        tables = re.findall(r"`([A-Za-z_][A-Za-z0-9_]*)`", cells[0])
        owner = re.findall(r"`([a-z_/]+)`", cells[1])
        sharers = re.findall(r"`([a-z_/]+)`", cells[2])
        if tables and owner:
            rows.append((tables, owner[0], sharers))
    return rows


def code_of(text):
    """The text with its // comments blanked (line numbers kept); a // inside a
    text literal stays."""
    out = []
    for line in text.split("\n"):
        quotes = 0
        cut = len(line)
        i = 0
        while i < len(line) - 1:
            c = line[i]
            if c == "\\":
                i += 2
                continue
            if c == '"':
                quotes += 1
            elif c == "/" and line[i + 1] == "/" and quotes % 2 == 0:
                cut = i
                break
            i += 1
        out.append(line[:cut])
    return "\n".join(out)


def call_arguments(code, start):
    """The arguments of the call whose "(" is at `start`, split at top-level commas."""
    depth, args, current, i = 0, [], [], start
    in_text = False
    while i < len(code):
        c = code[i]
        if in_text:
            current.append(c)
            if c == "\\":
                current.append(code[i + 1])
                i += 1
            elif c == '"':
                in_text = False
        elif c == '"':
            in_text = True
            current.append(c)
        elif c in "([{":
            depth += 1
            if depth > 1:
                current.append(c)
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                args.append("".join(current).strip())
                return args
            current.append(c)
        elif c == "," and depth == 1:
            args.append("".join(current).strip())
            current = []
        else:
            current.append(c)
        i += 1
    return args


def function_span(lines, index):
    """(first, last) line indexes of the function around line `index`: from the
    last line at column 0 that is no brace, directive or namespace, to the next
    closing brace at column 0."""
    first = index
    while first > 0:
        line = lines[first]
        if line and not line[0].isspace() and line[0] not in "}#/" and not line.startswith("namespace"):
            break
        first -= 1
    last = index
    while last < len(lines) - 1 and not lines[last].startswith("}"):
        last += 1
    return first, last


def function_bodies(code):
    """{name: (first line index, body)} of the functions defined at column 0 of the file."""
    lines = code.split("\n")
    bodies = {}
    for i, line in enumerate(lines):
        match = re.match(r"^[A-Za-z][^;(]*?\b([a-z_][a-z0-9_]*)\s*\(", line)
        if match and not line.rstrip().endswith(";"):
            _, last = function_span(lines, i)
            bodies.setdefault(match.group(1), (i, "\n".join(lines[i:last + 1])))
    return bodies


class Reader:
    """Reads the tables an expression names: a text literal, a constant of
    a table name, a local name assigned from such an expression, a parameter
    of the enclosing function (read at its calls in the same file), or a
    function of the same file (the names its body spells)."""

    def __init__(self, tables, constants, files):
        self.tables = tables
        self.constants = constants  # name -> {file: table}
        self.files = files
        self.bodies = {}

    def direct(self, text, file):
        found = [name for name in LITERAL.findall(text) if name in self.tables]
        for ident in IDENTIFIER.findall(text):
            table = self.constant(ident, file)
            if table:
                found.append(table)
        return list(dict.fromkeys(found))

    def constant(self, ident, file):
        values = self.constants.get(ident)
        if not values:
            return None
        if file in values:
            return values[file]
        distinct = set(values.values())
        return distinct.pop() if len(distinct) == 1 else None

    def functions(self, file):
        if file not in self.bodies:
            self.bodies[file] = function_bodies(self.files[file])
        return self.bodies[file]

    def names(self, expr, file, line, depth=0):
        """The tables `expr`, written at line index `line` of `file`, names."""
        found = self.direct(expr, file)
        if found or depth > 4:
            return found
        code_lines = self.files[file].split("\n")
        first, _ = function_span(code_lines, line)
        head = " ".join(code_lines[first:line + 1])
        for ident in IDENTIFIER.findall(expr):
            # A local name: the expression it was last given before the line.
            assigned = None
            for i in range(line, first - 1, -1):
                m = re.search(r"\b" + ident + r"\s*=\s*([^;]+);", code_lines[i])
                if m and "==" not in m.group(0):
                    assigned = m.group(1)
                    break
                m = re.search(r"\bfor\s*\(.*\b" + ident + r"\s*:\s*(.*)\)", code_lines[i])
                if m:  # a loop over a list of names
                    assigned = m.group(1)
                    break
            if assigned is not None:
                found += self.names(assigned, file, i, depth + 1)
                continue
            # A parameter of the enclosing function: its arguments at its calls.
            sig = re.match(r"^[A-Za-z][^;(]*?\b([a-z_][a-z0-9_]*)\s*\(", code_lines[first])
            if sig:
                params = call_arguments(head, head.index("(", sig.start(1)))
                index = next((k for k, p in enumerate(params) if re.search(r"\b" + ident + r"$", p)), None)
                if index is not None:
                    code = self.files[file]
                    for call in re.finditer(r"\b" + sig.group(1) + r"\s*\(", code):
                        at = code.count("\n", 0, call.start())
                        args = call_arguments(code, call.end() - 1)
                        if at != first and index < len(args) and not args[0].startswith("DbConn"):
                            found += self.names(args[index], file, at, depth + 1)
                    continue
            # A function of the same file: the names its body spells.
            body = self.functions(file).get(ident)
            if body:
                found += self.direct(body[1], file)
        return list(dict.fromkeys(found))


def writes(tables):
    """(table or None, file, line, how) of every write in server/src."""
    files = {}
    constants = {}
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in (".cpp", ".hpp"):
            continue
        rel = path.relative_to(SRC).as_posix()
        files[rel] = code_of(path.read_text(encoding="utf-8"))
        for name, value in CONSTANT.findall(files[rel]):
            if value in tables:
                constants.setdefault(name, {})[rel] = value
    reader = Reader(tables, constants, files)
    found = []
    for rel, code in files.items():
        for match in WRITERS.finditer(code):
            args = call_arguments(code, match.end() - 1)
            if len(args) < 2 or args[0].startswith("DbConn"):
                continue  # a declaration or definition of the writer itself
            line = code.count("\n", 0, match.start()) + 1
            named = reader.names(args[1], rel, line - 1)
            if not named and folder_of(rel) == ENGINE:
                continue  # the record store's writers, writing the table they are given
            for table in named or [None]:
                found.append((table, rel, line, match.group(1)))
        for match in RAW.finditer(code):
            if match.group(1) in tables:
                line = code.count("\n", 0, match.start()) + 1
                found.append((match.group(1), rel, line, "SQL"))
    return found


def main():
    tables = schema_tables()
    listed = owners_list()
    owner, sharers = {}, {}
    failed = False
    for names, folder, shared in listed:
        for name in names:
            if name in owner:
                print(f"table listed twice: {name}")
                failed = True
            owner[name] = folder
            sharers[name] = set(shared)
        if not (SRC / folder).is_dir():
            print(f"owner folder missing: {folder}")
            failed = True
    for name, parent in tables.items():
        if parent is not None and name not in owner and parent in owner:
            owner[name], sharers[name] = owner[parent], sharers[parent]
    model_tables = {name for name, parent in tables.items() if parent is None}
    for name in sorted(model_tables - owner.keys()):
        print(f"table without an owner: {name} (add it to docs/ARCHITECTURE.md, \"Owners of the tables\")")
        failed = True
    known = set(tables) | {name for names, _, _ in listed for name in names}
    for name in sorted(owner.keys() - set(tables)):
        if name.startswith("Local") or name == "Attrs":
            continue  # the tables of the store and the frame, outside the schema document
        print(f"listed table not in the schema: {name}")
        failed = True

    outside = {}
    unread = []
    for table, rel, line, how in writes(known):
        if table is None:
            unread.append((rel, line, how))
            continue
        folder = folder_of(rel)
        if folder == owner.get(table) or folder in sharers.get(table, ()):
            continue
        outside.setdefault(table, []).append((rel, line, how))

    print(f"tables with an owner: {len(owner)} ({len(model_tables)} of the schema's models)")
    for table in sorted(set(outside) | set(ALLOWANCES)):
        found = outside.get(table, [])
        allowed = ALLOWANCES.get(table, 0)
        mark = "" if len(found) <= allowed else "  TOO MANY"
        print(f"{table} (owner {owner.get(table, '?')}): {len(found)} writes outside (allowed {allowed}){mark}")
        for rel, line, how in found:
            print(f"  server/src/{rel}:{line} {how}")
        if len(found) > allowed:
            failed = True
    print(f"writes whose table is chosen at run time and not read: {len(unread)} (at most {MAX_UNREAD})")
    for rel, line, how in unread:
        print(f"  server/src/{rel}:{line} {how}")
    if len(unread) > MAX_UNREAD:
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
