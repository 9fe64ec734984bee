#!/usr/bin/env python3
"""Writes every whole program the docs show to OUT_DIR/<name>.cpp and prints the names, ';'-separated.

A program is a ```cpp block whose first line is "// <name>.cpp: ...". Blocks that are fragments
start otherwise and are left alone. A file is rewritten only when its text changes, so a
reconfigure does not rebuild programs whose blocks are the same.
"""
import pathlib
import re
import sys

PROGRAM_LINE = re.compile(r"^// ([a-z0-9_]+)\.cpp:")


def programs(page):
    lines = page.read_text(encoding="utf-8").split("\n")
    for i, line in enumerate(lines[:-1]):
        match = PROGRAM_LINE.match(lines[i + 1])
        if line != "```cpp" or not match:
            continue
        end = lines.index("```", i + 1)
        yield match.group(1), "\n".join(lines[i + 1:end]) + "\n"


def main():
    out_dir = pathlib.Path(sys.argv[1])
    out_dir.mkdir(parents=True, exist_ok=True)
    names = {}
    for page in sorted(sys.argv[2:]):
        for name, source in programs(pathlib.Path(page)):
            if name in names:
                sys.exit(f"doc_snippets: {page} and {names[name]} both show {name}.cpp")
            names[name] = page
            target = out_dir / f"{name}.cpp"
            if not target.exists() or target.read_text(encoding="utf-8") != source:
                target.write_text(source, encoding="utf-8")
    print(";".join(names), end="")


if __name__ == "__main__":
    main()
