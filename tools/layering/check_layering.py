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
  - a link item is neither a target of the project nor an outside library (generator
    expressions are read with every condition taken as true);
  - given the libraries' archives, a library's code uses a symbol that only libraries
    outside its link closure define.
Tests, benchmarks and fuzz targets are not checked. Prints every fault with the include
that makes it.
"""

import argparse
import os
import re
import subprocess
import sys
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor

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


# Outside libraries a link list may name without a namespace; imported targets (Name::Part)
# are checked by CMake itself.
SYSTEM_LIBRARIES = {"dl", "m", "rt", "pthread"}
IMPORTED = re.compile(r"[A-Za-z0-9_.+-]+::[A-Za-z0-9_.+-]+")
# Generator expressions whose argument is a list of link items.
LINK_WRAPPERS = {"LINK_ONLY", "TARGET_NAME_IF_EXISTS", "BUILD_INTERFACE", "COMPILE_ONLY"}


def split_top(text, separator):
    """text split at each separator that stands outside every generator expression."""
    parts, depth, start, i = [], 0, 0, 0
    while i < len(text):
        if text.startswith("$<", i):
            depth += 1
            i += 2
            continue
        if text[i] == ">" and depth:
            depth -= 1
        elif text[i] == separator and not depth:
            parts.append(text[start:i])
            start = i + 1
        i += 1
    parts.append(text[start:])
    return parts


def unwrap(item):
    """The link items a generator expression may give, taking every condition as true; an
    expression this cannot read raises ValueError."""
    if "$<" not in item:
        if ">" in item:
            raise ValueError(item)
        return [item]
    if not item.startswith("$<") or not item.endswith(">") or len(split_top(item[2:-1], ">")) != 1:
        raise ValueError(item)
    inner = item[2:-1]
    head, *rest = split_top(inner, ":")
    if not rest:
        raise ValueError(item)
    argument = ":".join(rest)
    if head == "0":
        return []
    if head == "1" or head.startswith("$<"):
        values = [argument]
    elif head in LINK_WRAPPERS:
        values = [argument]
    elif head == "IF":
        values = split_top(argument, ",")[1:]
    elif head == "LINK_LIBRARY" or head == "LINK_GROUP":
        values = split_top(argument, ",")[1:]
    else:
        raise ValueError(item)
    names = []
    for value in values:
        for part in split_top(value, ";"):
            if part.strip():
                names += unwrap(part.strip())
    return names


def link_names(field):
    """(target names, items that cannot be read) of a CMake link list, generator
    expressions unwrapped with every condition taken as true."""
    names, unreadable = [], []
    for item in split_top(field, ";"):
        item = item.strip()
        if not item:
            continue
        try:
            names += unwrap(item)
        except ValueError:
            unreadable.append(item)
    return names, unreadable


def is_outside(name):
    return name in SYSTEM_LIBRARIES or IMPORTED.fullmatch(name) is not None


def read_graph(path, root):
    """The checked targets; each carries in `unknown` the link items of its list that name
    neither a target of the project nor an outside library."""
    targets = {}
    every_target = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 5:
                continue
            name, kind, folder, sources, links = fields
            every_target.add(name)
            if kind == "MODULE_LIBRARY":
                # A plug-in is loaded, never linked: it sees only the headers it is given.
                continue
            folder = os.path.normpath(folder)
            relative = os.path.relpath(folder, root)
            if relative.startswith("..") or relative.split(os.sep)[0] in SKIPPED_FOLDERS:
                continue
            sources = [s for s in sources.split(";") if s]
            names, unreadable = link_names(links)
            target = Target(name, kind, folder, sources, names)
            target.unknown = unreadable
            targets[name] = target
    for target in targets.values():
        target.unknown += [l for l in target.links if l not in every_target and not is_outside(l)]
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
    faults = [f"unknown link item: {t.name} links {item} (neither a target nor an outside library)"
              for t in targets.values() for item in getattr(t, "unknown", [])]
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


DEFINED_TYPES = set("TDBRGSVWui")


def read_symbols(archive):
    """(defined, undefined) global symbols of an archive, as nm names them."""
    out = subprocess.run(["nm", "-P", "-g", archive], check=True, capture_output=True, text=True).stdout
    return parse_symbols(out)


def parse_symbols(text):
    defined, undefined = set(), set()
    for line in text.splitlines():
        fields = line.split()
        if len(fields) < 2 or len(fields[1]) != 1:
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        elif kind in DEFINED_TYPES:
            defined.add(name)
    return defined, undefined - defined


def check_symbols(targets, symbols):
    """Faults for each library that uses a symbol defined only outside its link closure.
    symbols: library -> (defined, undefined)."""
    providers = defaultdict(set)
    for name, (defined, _) in symbols.items():
        for symbol in defined:
            providers[symbol].add(name)
    faults = []
    for name in sorted(symbols):
        if name not in targets:
            continue
        reachable = closure(targets, name)
        missing = defaultdict(list)  # defining library -> symbols used
        for symbol in sorted(symbols[name][1]):
            where = providers.get(symbol, set()) - {name}
            if where and not where & reachable:
                missing[min(where)].append(symbol)
        for library, used in sorted(missing.items()):
            more = f" and {len(used) - 1} more" if len(used) > 1 else ""
            faults.append(f"undeclared symbol dependency: {name} uses {used[0]}{more} of {library}, "
                          f"which it does not link")
    return faults


def read_archives(path, targets):
    """library -> (defined, undefined) for each checked library listed in the archive list
    (name <TAB> archive path a line); a library whose archive is missing is a fault."""
    archives, faults = {}, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 2 or fields[0] not in targets:
                continue
            name, archive = fields
            if os.path.isfile(archive):
                archives[name] = archive
            else:
                faults.append(f"archive not built: {name} ({archive})")
    with ThreadPoolExecutor() as pool:
        symbols = dict(zip(archives, pool.map(read_symbols, archives.values())))
    return symbols, faults


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--graph", required=True, help="the link graph CMake wrote")
    parser.add_argument("--root", required=True, help="the source tree")
    parser.add_argument("--levels", default=DEFAULT_LEVELS, help="the declared levels")
    parser.add_argument("--archives", help="the libraries' archives (name <TAB> path a line)")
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
    if args.archives:
        symbols, missing = read_archives(args.archives, targets)
        faults += missing + check_symbols(targets, symbols)
    for fault in faults:
        print(fault)
    libraries = sum(1 for t in targets.values() if t.is_library)
    print(f"layering: {libraries} libraries, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
