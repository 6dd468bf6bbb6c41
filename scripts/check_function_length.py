#!/usr/bin/env python3
"""Lists every function body in server/src longer than MAX_LINES lines.

Run from anywhere: python3 scripts/check_function_length.py [--max N] [PATH...]

A body is counted from the line of its opening brace to the line of its
closing brace, both included. Exits 1 when any body is longer, 0 otherwise.
Runs as the ctest `check_function_length` (server/tests/CMakeLists.txt).

The reading is brace matching, not parsing: comments, string and character
literals (raw strings included) and preprocessor lines are blanked first, so
braces inside them never count. At namespace, class or extern scope a brace
opens a function body when the last token before it closes a parameter list:
")", a qualifier after it (const, noexcept, override, final, mutable...), or a
trailing return type ("-> T"). Braces of class, struct, union, enum and
namespace heads are scopes to look inside; any other brace there (an array or
aggregate initializer) is skipped whole. Lambdas and local classes inside a
body belong to the body that holds them.
"""

import argparse
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "server" / "src"
MAX_LINES = 80
SUFFIXES = {".cpp", ".hpp", ".h", ".cc", ".cxx", ".ipp"}

QUALIFIERS = {"const", "noexcept", "override", "final", "mutable", "volatile", "&", "&&"}
SCOPE_WORDS = {"class", "struct", "union", "enum", "namespace", "extern"}
RAW_STRING = re.compile(r'R"([^()\\ \t\n]{0,16})\(')


def blank(text: str) -> str:
    """The text with comments, literals and preprocessor lines replaced by
    spaces, line feeds kept, so that positions and line numbers hold."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A preprocessor line, with its continuation lines.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append(" \n")
                    i += 2
                    continue
                out.append(" ")
                i += 1
            continue
        if c == "\n":
            out.append(c)
            line_start = True
            i += 1
            continue
        if c in " \t":
            out.append(c)
            i += 1
            continue
        line_start = False
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                out.append(" ")
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        raw = RAW_STRING.match(text, i)
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_") or text[i - 1] in "uUL8"):
            close = ")" + raw.group(1) + '"'
            end = text.find(close, raw.end())
            end = n if end < 0 else end + len(close)
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        if c in "\"'":
            # A digit separator (1'000'000) is no literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                out.append(" ")
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
            continue
        out.append(c)
        i += 1
    return "".join(out)


def opens_body(head: str) -> bool:
    """Whether the text before a brace at outer scope ends a function head."""
    head = head.strip()
    if not head or "(" not in head:
        return False
    words = re.findall(r"[A-Za-z_]\w*|->|&&|[^\sA-Za-z_]", head)
    last = words[-1]
    if last == ")" or last in QUALIFIERS:
        return True
    # A trailing return type: "-> T" after the last ")".
    tail = head[head.rfind(")") + 1:]
    return "->" in tail and "=" not in tail


def opens_scope(head: str) -> bool:
    words = re.findall(r"[A-Za-z_]\w*", head)
    if "(" in head.split("{")[-1] and not words[:1] == ["extern"]:
        return False
    return any(w in SCOPE_WORDS for w in words) and "=" not in head


def long_bodies(path: pathlib.Path, max_lines: int):
    """(first line, line count) of each function body over max_lines lines."""
    text = blank(path.read_text(encoding="utf-8", errors="replace"))
    found = []
    head_start = 0
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in ";}":
            head_start = i + 1
        elif c == "{":
            head = text[head_start:i]
            if opens_scope(head) and not opens_body(head):
                head_start = i + 1
            else:
                end = matching_brace(text, i)
                if opens_body(head):
                    first = text.count("\n", 0, i) + 1
                    last = text.count("\n", 0, end) + 1
                    if last - first + 1 > max_lines:
                        found.append((first, last - first + 1))
                i = end
                head_start = i + 1
        i += 1
    return found


def matching_brace(text: str, start: int) -> int:
    depth = 0
    for j in range(start, len(text)):
        if text[j] == "{":
            depth += 1
        elif text[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(text) - 1


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--max", type=int, default=MAX_LINES, help="longest body allowed, in lines")
    parser.add_argument("paths", nargs="*", type=pathlib.Path, help="files or folders (default: server/src)")
    args = parser.parse_args()
    roots = args.paths or [SRC]
    files = []
    for root in roots:
        files += [root] if root.is_file() else sorted(p for p in root.rglob("*") if p.suffix in SUFFIXES)
    offenders = 0
    for path in files:
        for first, count in long_bodies(path, args.max):
            shown = path.resolve().relative_to(ROOT) if path.resolve().is_relative_to(ROOT) else path
            print(f"{shown}:{first}: function body of {count} lines (at most {args.max})")
            offenders += 1
    if offenders:
        print(f"{offenders} function bodies over {args.max} lines")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
