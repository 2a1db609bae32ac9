#!/usr/bin/env python3
"""Holds the source tree to the rules CONTRIBUTING.md writes down, so they keep themselves:

- layers: a file includes only its own layer folder and the folders its layer may include;
- system branches (Q_OS_WIN, _WIN32, __linux__, ...) only in platform/system.h and the launcher;
- format: every C++ file is as clang-format writes it (with --format; needs clang-format).

usage: check-tree.py SOURCE_DIR [--format CLANG_FORMAT]
Prints one line per broken rule and exits 1 when there is any.
"""

import pathlib
import re
import subprocess
import sys

# What each layer may include besides itself, as CONTRIBUTING.md's layer table writes it: the
# first column names the layers, the last the folders ("util/") and single headers ("x/y.h").
TABLE_ROW = re.compile(r"^\|(?P<layers>[^|]*)\|[^|]*\|(?P<includes>[^|]*)\|\s*$", re.M)
QUOTED = re.compile(r"`([^`]+)`")


def layer_table(source_dir):
    folders, files = {}, {}
    for row in TABLE_ROW.finditer((source_dir / "CONTRIBUTING.md").read_text(encoding="utf-8")):
        layers = [name for name in QUOTED.findall(row["layers"]) if "/" in name]
        if not layers:
            continue  # the heading
        includes = QUOTED.findall(row["includes"])
        for name in layers:
            layer = name.rstrip("/") if name.endswith("/") else name.rsplit("/", 1)[0]
            folders.setdefault(layer, set()).update(i.rstrip("/") for i in includes if i.endswith("/"))
            files.setdefault(layer, set()).update(i for i in includes if not i.endswith("/"))
    return folders, files


# The one header that asks which system this is, and the launcher (Linux alone, no Qt). Every
# other file is shared, or one system's part (name_linux.cpp, name_win.cpp), and reads the
# header's constants.
SYSTEM_HEADER = "engine/platform/system.h"
SYSTEM_BRANCHES = {"launcher"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_IF = re.compile(r"^\s*#\s*(?:if|ifdef|ifndef|elif)\b.*\b(Q_OS_\w+|_WIN32|_WIN64|__linux__|__unix__|WIN32)\b", re.M)


def layer_of(relative):
    parts = relative.parts
    if parts[0] in ("engine", "window") and len(parts) > 2:
        return f"{parts[0]}/{parts[1]}"
    return parts[0]


def check(source_dir, clang_format):
    src = source_dir / "src"
    problems = []
    MAY_INCLUDE, MAY_INCLUDE_FILES = layer_table(source_dir)
    cxx = sorted(p for p in src.rglob("*") if p.suffix in (".cpp", ".h"))
    for path in cxx:
        relative = path.relative_to(src)
        layer = layer_of(relative)
        if layer not in MAY_INCLUDE:
            problems.append(f"{relative}: in no layer of the table; add its folder to CONTRIBUTING.md and here")
            continue
        own = layer.split("/")[-1]
        text = path.read_text(encoding="utf-8")
        for included in INCLUDE.findall(text):
            if "/" not in included:
                continue  # a generated file (moc) of the same folder
            first = included.split("/")[0]
            if first == own or first in MAY_INCLUDE[layer] or included in MAY_INCLUDE_FILES.get(layer, ()):
                continue
            problems.append(f"{relative}: includes {included}, which {layer}/ may not")
        if layer not in SYSTEM_BRANCHES and relative.as_posix() != SYSTEM_HEADER:
            for match in SYSTEM_IF.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                problems.append(
                    f"{relative}:{line}: a system branch ({match.group(1)}) outside {SYSTEM_HEADER} and the launcher;"
                    " put each system's part in name_linux.cpp and name_win.cpp"
                )
    if clang_format:
        tests = sorted(p for p in (source_dir / "tests").rglob("*") if p.suffix in (".cpp", ".h"))
        bench = sorted(p for p in (source_dir / "bench").rglob("*") if p.suffix in (".cpp", ".h"))
        for path in cxx + tests + bench:
            formatted = subprocess.run([clang_format, "--style=file", str(path)], capture_output=True, check=True).stdout
            if formatted != path.read_bytes():
                problems.append(f"{path.relative_to(source_dir)}: not formatted (clang-format -i {path.relative_to(source_dir)})")
    return problems


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--format"):
        print(__doc__.strip().splitlines()[-2], file=sys.stderr)
        return 2
    problems = check(pathlib.Path(argv[1]).resolve(), argv[3] if len(argv) == 4 else None)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
