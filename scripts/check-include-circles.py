#!/usr/bin/env python3
"""Fails when the sources' includes go round in a circle or against the layers, or when a
library's CMake dependencies say something else than its includes.

Usage: check-include-circles.py [SRC]   (default: src)

A file pair (name.hpp and name.cpp) is one unit, named by its path under SRC
("platform/linux/key_grabs"); an edge is an `#include "<path>"` line that names a file under SRC.
For every folder it prints its units, its include edges and the circles among them (and the pairs
that include each other). Between folders it checks the arrows against LAYERS: a folder includes its
own files and those of folders on lower layers only, so nothing includes the shell and no layer of
the core includes a higher one; and a system's own folder is reached only from the folders that
PRIVATE names. Last, each folder's library must name exactly the folders its files include: the
DEPS of `fennick_subsystem(<folder> DEPS ...)` in SRC/CMakeLists.txt, and the target_link_libraries
of the libraries LIBRARIES names, give a `fennick_<folder>` for each, any `fennick_platform...`
library standing for the platform folders (which of them is platform.cmake's choice, and its own
libraries, one per facility, are not compared). Other names (nlohmann_json, Qt6::Core) are not
compared. A tree without SRC/CMakeLists.txt has no libraries to compare.
"""
import pathlib
import re
import sys
from collections import defaultdict

# Lowest first. A folder not listed here fails the check: a new folder takes its place in the list.
LAYERS = {
    "common": 0,
    "runtime": 1,
    "html_markdown": 1,
    "note_format": 1,  # the daily note's text: each element's writer and reader
    "platform": 1,  # the seams, one header each
    "platform/portable": 2,
    "notifications": 2,  # the system notifications of the core
    "platform/linux": 3,
    "platform/windows": 3,
    "settings": 4,
    "storage": 5,
    "ai": 6,
    "today_inbox": 6,
    "daily_summary": 7,
    "captures": 8,
    "commands": 9,
    "hotkeys": 9,
    "app": 10,
}
# Folders that only the folders listed (and those under them) may include: the core reaches a
# system through the seams; the shell's windows share the Qt glue that every system shares.
PRIVATE = {
    "platform/linux": ["platform"],
    "platform/windows": ["platform"],
    "platform/portable": ["platform", "app"],
}

# Libraries not made by fennick_subsystem: folder -> (the CMake file under SRC, the library).
LIBRARIES = {"app": ("app/CMakeLists.txt", "fennick_app_lib")}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SUBSYSTEM = re.compile(r"\bfennick_subsystem\(\s*(\w+)([^)]*)\)")


def units(src):
    """Unit name -> the units it includes, every unit of the tree."""
    edges = defaultdict(set)
    for f in sorted(src.rglob("*")):
        if f.suffix not in (".cpp", ".hpp", ".h") or not f.is_file():
            continue
        unit = f.relative_to(src).with_suffix("").as_posix()
        edges[unit]
        for target in INCLUDE.findall(f.read_text(encoding="utf-8", errors="replace")):
            if (src / target).is_file():
                other = pathlib.PurePosixPath(target).with_suffix("").as_posix()
                if other != unit:
                    edges[unit].add(other)
    return edges


def folder_of(unit):
    return pathlib.PurePosixPath(unit).parent.as_posix()


def circles(edges):
    """The strongly connected parts with more than one unit (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            part = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                part.append(w)
                if w == v:
                    break
            if len(part) > 1:
                found.append(sorted(part))

    sys.setrecursionlimit(10000)
    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


def within(folder, owners):
    return any(folder == o or folder.startswith(o + "/") for o in owners)


def cmake_words(path):
    """The words of a CMake file, comments left out."""
    return re.sub(r"#[^\n]*", "", path.read_text(encoding="utf-8"))


def libraries(src):
    """Folder -> (its library, the fennick_* names its DEPS give); empty without SRC/CMakeLists.txt."""
    top = src / "CMakeLists.txt"
    if not top.is_file():
        return {}
    found = {}
    for name, args in SUBSYSTEM.findall(cmake_words(top)):
        words = args.split()
        deps = words[words.index("DEPS") + 1:] if "DEPS" in words else []
        found[name] = (f"fennick_{name}", [d for d in deps if d.startswith("fennick_")])
    for folder, (file, target) in LIBRARIES.items():
        if (src / file).is_file():
            call = re.search(r"\btarget_link_libraries\(\s*" + target + r"\b([^)]*)\)", cmake_words(src / file))
            deps = call.group(1).split() if call else []
            found[folder] = (target, [d for d in deps if d.startswith("fennick_")])
    return found


def group(folder):
    """A folder as the libraries see it: the platform folders are one."""
    return "platform" if within(folder, ["platform"]) else folder


def library_folder(name, libs):
    """The folder a library name of DEPS stands for, or None."""
    if name == "fennick_platform" or name.startswith("fennick_platform_"):
        return "platform"
    for folder, (target, _) in libs.items():
        if target == name:
            return folder
    return None


def compare_deps(libs, arrows):
    """The lines of the DEPS comparison and whether every library's DEPS are its includes."""
    lines, ok = [], True
    for folder in sorted(libs):
        target, deps = libs[folder]
        what = "DEPS" if folder not in LIBRARIES else f"the links of {target}"
        named = {}
        for d in deps:
            named.setdefault(library_folder(d, libs), []).append(d)
        included = defaultdict(list)
        for other, pairs in arrows.get(folder, {}).items():
            included[group(other)] += pairs
        wrong = []
        for d in named.get(None, []):
            wrong.append(f"{folder}: {what} name {d}, which is no folder's library")
        for other in sorted(set(named) - set(included) - {None}):
            wrong.append(f"{folder}: {what} name {' '.join(named[other])}, which none of its files include")
        for other in sorted(set(included) - set(named)):
            unit, header = sorted(included[other])[0]
            lib = "a fennick_platform library" if other == "platform" else libs.get(other, (f"fennick_{other}",))[0]
            wrong.append(f"{folder}: {what} lack {lib}, which {unit} includes ({header})")
        if wrong:
            lines += wrong
            ok = False
        else:
            lines.append(f"{folder}: {what} as its includes: " + (" ".join(sorted(included)) or "none"))
    return lines, ok


def check(src):
    """The lines to print and whether the tree passes."""
    edges = units(src)
    lines, ok = [], True
    by_folder = defaultdict(dict)
    for unit, targets in edges.items():
        folder = folder_of(unit)
        by_folder[folder][unit] = {t for t in targets if folder_of(t) == folder}
    for folder in sorted(by_folder):
        inner = by_folder[folder]
        found = circles(inner)
        for part in found:
            lines.append(f"{folder}: circle: " + " <-> ".join(part))
        for a in sorted(inner):
            for b in sorted(inner[a]):
                if a < b and a in inner.get(b, ()):
                    lines.append(f"{folder}: include each other: {a} {b}")
        count = sum(map(len, inner.values()))
        lines.append(f"{folder}: {len(inner)} units, {count} include edges, {len(found)} circles")
        ok &= not found

    arrows = defaultdict(lambda: defaultdict(list))
    for unit, targets in edges.items():
        for t in targets:
            if folder_of(t) != folder_of(unit):
                arrows[folder_of(unit)][folder_of(t)].append((unit, t))
    for folder in sorted(set(by_folder) | set(arrows)):
        if folder not in LAYERS:
            lines.append(f"{folder}: not in the layers of {pathlib.Path(__file__).name}")
            ok = False
    for a in sorted(arrows):
        for b in sorted(arrows[a]):
            unit, target = sorted(arrows[a][b])[0]
            wrong = None
            if a in LAYERS and b in LAYERS and LAYERS[b] >= LAYERS[a]:
                wrong = "includes a folder of its own layer or a higher one"
            elif b in PRIVATE and not within(a, PRIVATE[b]):
                wrong = "includes a system's own folder from outside " + " and ".join(PRIVATE[b])
            if wrong:
                lines.append(f"{a} -> {b}: {wrong} ({unit} includes {target})")
                ok = False
    libs = libraries(src)
    deps_lines, deps_ok = compare_deps(libs, arrows)
    lines += deps_lines
    total = sum(len(v) for v in arrows.values())
    lines.append(
        f"{len(by_folder)} folders, {sum(map(len, edges.values()))} include edges, {total} arrows between folders, "
        f"{len(libs)} libraries: "
        + ("every arrow down the layers, every library's DEPS as its includes" if ok and deps_ok else "FAILED")
    )
    ok &= deps_ok
    return lines, ok


if __name__ == "__main__":
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")
    lines, ok = check(src)
    print("\n".join(lines))
    sys.exit(0 if ok else 1)
