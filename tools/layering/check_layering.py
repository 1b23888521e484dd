#!/usr/bin/env python3
"""Checks the libraries' layering: what the sources include against the CMake link lists.

Reads the link graph CMake writes at configure time (cmake/Layering.cmake), gives every
project header to the library of its folder, and fails (status 1) when
  - the libraries' includes make a cycle, or their link lists do;
  - a file includes a header of a library its target does not link, directly or through
    the libraries it links;
  - given the declared levels (levels.txt beside this script), a library is not placed on a
    level, a level names something that is no library, or a library includes or links a
    library on a higher level or on its own level. Libraries on one level are peers: none of
    them may use another.
Tests, benchmarks and fuzz targets are not checked. Prints every fault with the include
that makes it.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SKIPPED_FOLDERS = ("tests", "bench", "fuzz")
SOURCE_SUFFIXES = (".cpp", ".cc", ".c", ".mm")
HEADER_SUFFIXES = (".h", ".hpp")
DEFAULT_LEVELS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "levels.txt")


class Target:
    def __init__(self, name, kind, folder, sources, links):
        self.name = name
        self.is_library = kind != "EXECUTABLE"
        self.folder = folder
        self.sources = [os.path.normpath(s) for s in sources]
        self.links = links


class Levels:
    """The declared order of the libraries: level numbers from 1 (lowest)."""

    def __init__(self, rows):
        self.level = {}
        for number, row in enumerate(rows, 1):
            for name in row:
                if name in self.level:
                    raise ValueError(f"levels: {name} is placed twice")
                self.level[name] = number

    @staticmethod
    def parse(text):
        rows = []
        for number, line in enumerate(text.splitlines(), 1):
            words = line.split("#", 1)[0].split()
            if any(not re.fullmatch(r"[A-Za-z0-9_]+", w) for w in words):
                raise ValueError(f"levels: line {number}: expected library names")
            if words:
                rows.append(words)
        return Levels(rows)

    @staticmethod
    def read(path):
        with open(path, encoding="utf-8") as f:
            return Levels.parse(f.read())


def link_names(field):
    """The target names of a CMake link list, generator expressions unwrapped."""
    names = []
    for item in field.split(";"):
        item = item.strip()
        while item.startswith("$<") and ":" in item:
            item = item[item.index(":") + 1:]
            if item.endswith(">"):
                item = item[:-1]
        if item:
            names.append(item)
    return names


def read_graph(path, root):
    targets = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5:
                continue
            name, kind, folder, sources, links = fields
            if kind == "MODULE_LIBRARY":
                # A plug-in is loaded, never linked: it sees only the headers it is given.
                continue
            folder = os.path.normpath(folder)
            relative = os.path.relpath(folder, root)
            if relative.startswith("..") or relative.split(os.sep)[0] in SKIPPED_FOLDERS:
                continue
            sources = [s for s in sources.split(";") if s]
            targets[name] = Target(name, kind, folder, sources, link_names(links))
    for target in targets.values():
        target.links = [l for l in target.links if l in targets and l != target.name]
    return targets


def closure(targets, name):
    seen = set()
    stack = list(targets[name].links)
    while stack:
        n = stack.pop()
        if n not in seen:
            seen.add(n)
            stack.extend(targets[n].links)
    return seen


def owners(targets):
    """Maps each project file to the libraries it may belong to (most likely first)."""
    by_source = {}
    by_folder = defaultdict(list)
    for t in targets.values():
        folders = {os.path.dirname(s) for s in t.sources if s.endswith(SOURCE_SUFFIXES)}
        if not folders and t.is_library:
            folders = {t.folder}
        for s in t.sources:
            by_source.setdefault(s, []).append(t.name)
        if t.is_library:
            for folder in folders:
                by_folder[folder].append(t.name)
    for folder, names in by_folder.items():
        # The folder's top library first: the one none of the others link.
        linked = {l for n in names for l in targets[n].links}
        names.sort(key=lambda n: (n in linked, n))
    return by_source, by_folder


def header_owners(header, by_source, by_folder):
    if header in by_source:
        return by_source[header]
    stem = os.path.splitext(header)[0]
    for suffix in SOURCE_SUFFIXES:
        if stem + suffix in by_source:
            libraries = [n for n in by_source[stem + suffix] if n in by_folder[os.path.dirname(header)]]
            if libraries:
                return libraries
    return by_folder.get(os.path.dirname(header), [])


def includes(path, root):
    """(line number, resolved project file) for each include of path found in the tree."""
    found = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.readlines()
    except OSError:
        return found
    for number, line in enumerate(lines, 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        name = m.group(2)
        candidates = [os.path.join(root, name)]
        if m.group(1) == '"':
            candidates.insert(0, os.path.join(os.path.dirname(path), name))
        for c in candidates:
            if os.path.isfile(c):
                found.append((number, os.path.normpath(c)))
                break
    return found


def files_of(target, by_source, by_folder):
    files = set(target.sources)
    if target.is_library:
        for folder, names in by_folder.items():
            if target.name in names:
                for entry in os.listdir(folder):
                    header = os.path.join(folder, entry)
                    if entry.endswith(HEADER_SUFFIXES) and \
                            header_owners(header, by_source, by_folder)[:1] == [target.name]:
                        files.add(header)
    return sorted(f for f in files if f.endswith(SOURCE_SUFFIXES + HEADER_SUFFIXES))


def strongly_connected(nodes, edges):
    """Tarjan: the components of more than one node."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(edges.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                result.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return result


def check_levels(targets, include_edges, levels):
    faults = []
    libraries = sorted(t.name for t in targets.values() if t.is_library)
    for name in libraries:
        if name not in levels.level:
            faults.append(f"library without a level: {name} (place it in the levels declaration)")
    for name in sorted(set(levels.level) - set(libraries)):
        faults.append(f"level entry names no library: {name}")
    for a in libraries:
        edges = [(b, f"({where})") for b, where in sorted(include_edges[a].items())]
        edges += [(b, f"(links {b})") for b in sorted(targets[a].links) if targets[b].is_library]
        for b, why in edges:
            if a not in levels.level or b not in levels.level:
                continue
            x, y = levels.level[a], levels.level[b]
            if y < x:
                continue
            kind = "upward" if y > x else "same-level"
            faults.append(f"{kind} dependency: {a} (level {x}) -> {b} (level {y}) {why}")
    return faults


def check(targets, root, levels=None):
    """The faults of the tree."""
    by_source, by_folder = owners(targets)
    faults = []
    include_edges = defaultdict(dict)  # library -> used library -> first include seen
    for target in targets.values():
        reachable = closure(targets, target.name)
        for path in files_of(target, by_source, by_folder):
            for number, header in includes(path, root):
                candidates = header_owners(header, by_source, by_folder)
                if not candidates or target.name in candidates:
                    continue
                declared = [c for c in candidates if c in reachable]
                used = declared[0] if declared else candidates[0]
                where = f"{os.path.relpath(path, root)}:{number} includes {os.path.relpath(header, root)}"
                if target.is_library:
                    include_edges[target.name].setdefault(used, where)
                if not declared:
                    faults.append(f"undeclared dependency: {target.name} -> {used} ({where})")
    libraries = [t.name for t in targets.values() if t.is_library]
    for component in strongly_connected(libraries, include_edges):
        inside = set(component)
        faults.append("include cycle among " + ", ".join(component) + ":")
        for a in component:
            for b, where in sorted(include_edges[a].items()):
                if b in inside:
                    faults.append(f"    {a} -> {b} ({where})")
    link_edges = {t.name: set(t.links) for t in targets.values() if t.is_library}
    for component in strongly_connected(libraries, link_edges):
        inside = set(component)
        faults.append("link cycle among " + ", ".join(component) + ":")
        for a in component:
            for b in sorted(link_edges[a] & inside):
                faults.append(f"    {a} links {b}")
    if levels is not None:
        faults += check_levels(targets, include_edges, levels)
    return faults


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--graph", required=True, help="the link graph CMake wrote")
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--levels", default=DEFAULT_LEVELS, help="the declared levels")
    args = parser.parse_args(argv)
    root = os.path.normpath(os.path.abspath(args.root))
    targets = read_graph(args.graph, root)
    if not targets:
        print(f"layering: no targets in {args.graph}")
        return 1
    try:
        levels = Levels.read(args.levels)
    except (OSError, ValueError) as e:
        print(f"layering: {e}")
        return 1
    faults = check(targets, root, levels)
    for fault in faults:
        print(fault)
    libraries = sum(1 for t in targets.values() if t.is_library)
    print(f"layering: {libraries} libraries, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
