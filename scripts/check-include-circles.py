#!/usr/bin/env python3
"""Fails when files of one source folder include each other in a circle.

Usage: check-include-circles.py [FOLDER ...]   (default: src/app)
A file pair (name.hpp and name.cpp) is one unit; an edge is an `#include "<folder>/<name>.hpp"`
line. Prints every circle, the pairs that include each other, and a summary line per folder.
"""
import pathlib
import re
import sys
from collections import defaultdict


def graph(folder):
    prefix = re.escape(folder.name)
    include = re.compile(r'^#include "' + prefix + r'/([^"/]+)\.h(?:pp)?"', re.M)
    edges = defaultdict(set)
    for f in sorted(folder.glob("*.[ch]pp")):
        edges[f.stem].update(b for b in include.findall(f.read_text()) if b != f.stem)
    return edges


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

    for v in sorted(edges):
        if v not in index:
            visit(v)
    return found


status = 0
for name in sys.argv[1:] or ["src/app"]:
    folder = pathlib.Path(name)
    edges = graph(folder)
    found = circles(edges)
    for part in found:
        print(f"{name}: circle: " + " <-> ".join(part))
    for a in sorted(edges):
        for b in sorted(edges[a]):
            if a < b and a in edges.get(b, ()):
                print(f"{name}: include each other: {a} {b}")
    print(f"{name}: {len(edges)} units, {sum(map(len, edges.values()))} include edges, {len(found)} circles")
    status |= bool(found)
sys.exit(status)
