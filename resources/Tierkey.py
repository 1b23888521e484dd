#!/usr/bin/env python3
"""Builds the Tierkey protocol tables ('Tkyc', 'Tkyn', 'Tkyd' 128) from Tierkey.tbl.

    python3 resources/Tierkey.py          writes resources/Tierkey.skr and packets/TierkeyIDs.h
    python3 resources/Tierkey.py --check  fails when either is not what the table gives

The table's format is described in resources/TIERKEY.md.
"""

import re
import shlex
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
TABLE = HERE / "Tierkey.tbl"
OUTPUT = HERE / "Tierkey.skr"
HEADER = HERE.parent / "packets" / "TierkeyIDs.h"

VERSION = 1
TEXT_WORDS = ("long", "path", "about")
ROOTS = (1, 2)  # 802.3 and Ethernet II: left out of hierarchical names

# Palette indexes of the Tierkey colour table (0 = none: the parent's colour shows).
COLOURS = {
    "none": 0, "maroon": 1, "brown": 2, "navy": 3, "green": 4, "sea": 5, "indigo": 6,
    "steel": 7, "purple": 8, "rust": 9, "olive": 10, "leaf": 11, "darkred": 12, "teal": 13,
    "blue": 14, "violet": 15, "plum": 16, "orange": 17, "lime": 18, "turquoise": 19,
    "ocean": 20, "grape": 21, "magenta": 22, "red": 23,
}


class TableError(Exception):
    pass


class Node:
    def __init__(self, ident, short, line):
        self.id = ident
        self.short = short
        self.line = line
        self.parent = None
        self.colour = 0
        self.long = None
        self.path = None
        self.about = None
        self.groups = []       # lists of (offset, mask, value) byte terms
        self.children = []
        self.vars = {}
        self.guard = []        # terms added to every group of the nodes below
        self.op = (0, 0)       # (operation, offset) run once the node matches


class Statement:
    """One line of the table, kept so templates can be replayed."""

    def __init__(self, words, line, rest=""):
        self.words = words
        self.line = line
        self.rest = rest  # the text after the first word, as written


def fail(line, message):
    raise TableError(f"Tierkey.tbl:{line}: {message}")


def number(text, line):
    try:
        return int(text, 0)
    except ValueError:
        fail(line, f"'{text}' is not a number")


# Marks an offset counted from the end of the header a node's 'skip' found (the base)
# rather than from the first byte of the frame.
REL = 1 << 16

OPERATIONS = {"gre": 1, "geneve": 2, "erspan": 3, "ipv6ext": 7}
NETWORK_OPERATION = 4
# 'datagram KIND OFFSET': the datagram's length field ends the bytes the nodes below test.
DATAGRAMS = {"ipv4": 5, "ipv6": 6}
# Added to a datagram operation whose header also starts a tunnelled network header.
ALSO_NETWORK = 0x80


def offset(text, variables, line):
    """An offset: a number, a variable, or sums and differences of them (no spaces). At most
    one relative variable (one counted from the base), added."""
    total = 0
    relative = 0
    for sign, part in re.findall(r"([+-]?)([^+-]+)", text):
        if re.fullmatch(r"[A-Za-z_]\w*", part):
            if part not in variables:
                fail(line, f"offset variable '{part}' is not set here")
            value = variables[part]
            if value & REL:
                if relative or sign == "-":
                    fail(line, f"'{text}' counts from the base more than once")
                relative = REL
                value &= ~REL
        else:
            value = number(part, line)
        total += -value if sign == "-" else value
    if not 0 <= total < 2048:
        fail(line, f"offset {total} is outside 0 to 2047")
    return total | relative


def parse_terms(words, variables, line):
    """TERM [and TERM ...] where TERM is 'u8|u16|u32 OFF [& MASK] = VALUE',
    'bytes OFF = XX XX ...' or 'present OFF'. Returns byte terms (offset, mask, value)."""
    terms = []
    i = 0
    while i < len(words):
        kind = words[i]
        if kind not in ("u8", "u16", "u32", "bytes", "present"):
            fail(line, f"expected u8, u16, u32, bytes or present, found '{kind}'")
        if i + 1 >= len(words):
            fail(line, f"'{kind}' needs an offset")
        at = offset(words[i + 1], variables, line)
        i += 2
        if kind == "present":
            # Holds when the frame reaches the byte, whatever its value.
            terms.append((at, 0, 0))
        elif kind == "bytes":
            if i >= len(words) or words[i] != "=":
                fail(line, "'bytes' needs '= XX XX ...'")
            i += 1
            values = []
            while i < len(words) and words[i] != "and":
                values.append(number("0x" + words[i], line))
                i += 1
            if not values or any(v > 255 for v in values):
                fail(line, "'bytes' needs two-digit hex bytes")
            terms += [(at + k, 0xFF, v) for k, v in enumerate(values)]
        else:
            width = {"u8": 1, "u16": 2, "u32": 4}[kind]
            mask = (1 << (8 * width)) - 1
            if i < len(words) and words[i] == "&":
                mask = number(words[i + 1], line)
                i += 2
            if i + 1 >= len(words) or words[i] != "=":
                fail(line, f"'{kind}' needs '= VALUE'")
            value = number(words[i + 1], line)
            i += 2
            if mask >> (8 * width) or value >> (8 * width):
                fail(line, f"mask or value too wide for {kind}")
            if value & ~mask:
                fail(line, f"value 0x{value:X} has bits outside mask 0x{mask:X}: it never holds")
            for k in range(width):
                shift = 8 * (width - 1 - k)
                m = (mask >> shift) & 0xFF
                if m:
                    terms.append((at + k, m, (value >> shift) & 0xFF))
        if i < len(words):
            if words[i] != "and":
                fail(line, f"expected 'and', found '{words[i]}'")
            i += 1
            if i >= len(words):
                fail(line, "'and' at the end of the line")
    return terms


class Builder:
    def __init__(self):
        self.nodes = {}
        self.order = []
        self.templates = {}
        self.constants = []  # (name, ID, line) in table order

    def read(self, text):
        statements = []
        for number_, raw in enumerate(text.splitlines(), 1):
            stripped = "" if raw.lstrip().startswith("#") else raw.strip()
            if not stripped:
                continue
            key, _, rest = stripped.partition(" ")
            if key in TEXT_WORDS:
                # Free text to the end of the line; quotes around it are optional.
                rest = rest.strip()
                if len(rest) >= 2 and rest[0] == rest[-1] == '"':
                    rest = rest[1:-1]
                statements.append(Statement([key], number_, rest))
                continue
            try:
                words = shlex.split(stripped, comments=False)
            except ValueError as e:
                fail(number_, str(e))
            statements.append(Statement(words, number_))
        i = 0
        top = []
        while i < len(statements):
            s = statements[i]
            if s.words[0] == "template":
                if len(s.words) != 2:
                    fail(s.line, "template NAME")
                body = []
                i += 1
                while i < len(statements) and statements[i].words[0] != "end":
                    if statements[i].words[0] == "template":
                        fail(statements[i].line, "templates do not nest")
                    body.append(statements[i])
                    i += 1
                if i == len(statements):
                    fail(s.line, f"template '{s.words[1]}' has no 'end'")
                self.templates[s.words[1]] = body
            else:
                top.append(s)
            i += 1
        self.run(top, base=None)

    def run(self, statements, base, anchor=None):
        """Runs node statements. base is the node a template is used under (IDs written +N
        count from its ID, or from anchor when given, and it is the default parent); None
        at the top level."""
        current = None
        for s in statements:
            w = s.words
            key = w[0]
            if key == "constant":
                if base is not None:
                    fail(s.line, "'constant' inside a template would name every use alike")
                if len(w) != 4 or w[2] != "=" or not re.fullmatch(r"k[A-Za-z0-9_]+", w[1]):
                    fail(s.line, "constant kNAME = ID")
                self.constants.append((w[1], number(w[3], s.line), s.line))
            elif key == "node":
                current = self.new_node(w, s.line, base, anchor)
            elif current is None:
                fail(s.line, f"'{key}' before any node")
            elif key == "long":
                current.long = s.rest
            elif key == "path":
                current.path = s.rest
            elif key == "about":
                current.about = s.rest
            elif key == "set":
                if len(w) != 4 or w[2] != "=":
                    fail(s.line, "set NAME = OFFSET")
                current.vars[w[1]] = offset(w[3], self.variables(current), s.line)
            elif key in ("skip", "network", "datagram"):
                if key == "network" and len(w) == 2 and current.op[0] in DATAGRAMS.values():
                    at = offset(w[1], self.variables(current), s.line)
                    if at != current.op[1]:
                        fail(s.line, "'network' and 'datagram' of one node name one header")
                    current.op = (current.op[0] | ALSO_NETWORK, at)
                    continue
                if current.op[0]:
                    fail(s.line, "a node runs one 'skip', 'network' or 'datagram' at most")
                if key == "datagram":
                    if len(w) != 3 or w[1] not in DATAGRAMS:
                        fail(s.line, f"datagram {'|'.join(DATAGRAMS)} OFFSET")
                    current.op = (DATAGRAMS[w[1]], offset(w[2], self.variables(current), s.line))
                elif key == "skip":
                    if len(w) != 3 or w[1] not in OPERATIONS:
                        fail(s.line, f"skip {'|'.join(OPERATIONS)} OFFSET")
                    at = offset(w[2], self.variables(current), s.line)
                    current.op = (OPERATIONS[w[1]], at)
                    current.vars["end"] = REL
                else:
                    if len(w) != 2:
                        fail(s.line, "network OFFSET")
                    current.op = (NETWORK_OPERATION, offset(w[1], self.variables(current), s.line))
            elif key == "guard":
                current.guard = parse_terms(w[1:], self.variables(current), s.line)
            elif key == "match":
                terms = parse_terms(w[1:], self.variables(current), s.line)
                current.groups.append(self.guarded(current, terms))
            elif key == "port":
                variables = self.variables(current)
                if "l4" not in variables:
                    fail(s.line, "'port' needs the variable l4 (the transport header's offset)")
                if len(w) < 2:
                    fail(s.line, "port NUMBER ...")
                for p in w[1:]:
                    value = number(p, s.line)
                    for at in ("l4", "l4+2"):
                        terms = parse_terms(["u16", at, "=", str(value)], variables, s.line)
                        current.groups.append(self.guarded(current, terms))
            elif key == "use":
                # use NAME [from ID]: the template's +N IDs count from ID instead.
                if len(w) not in (2, 4) or w[1] not in self.templates:
                    fail(s.line, f"no template named '{' '.join(w[1:])}'")
                start = None
                if len(w) == 4:
                    if w[2] != "from":
                        fail(s.line, "use TEMPLATE [from ID]")
                    start = Node(number(w[3], s.line), "", s.line)
                self.run(self.templates[w[1]], base=current, anchor=start)
            else:
                fail(s.line, f"unknown word '{key}'")

    def new_node(self, w, line, base, anchor=None):
        if len(w) < 3:
            fail(line, "node ID NAME [under PARENT] [colour COLOUR]")
        counted = anchor if anchor is not None else base
        ident = self.ident(w[1], counted, line)
        if ident in self.nodes:
            fail(line, f"ID {ident} is already used at line {self.nodes[ident].line}")
        node = Node(ident, w[2], line)
        parent = base
        i = 3
        while i < len(w):
            if w[i] == "under" and i + 1 < len(w):
                pid = self.ident(w[i + 1], counted, line)
                if pid not in self.nodes:
                    fail(line, f"parent {pid} is not defined before this node")
                parent = self.nodes[pid]
            elif w[i] == "colour" and i + 1 < len(w):
                if w[i + 1] not in COLOURS:
                    fail(line, f"unknown colour '{w[i + 1]}' (one of {', '.join(COLOURS)})")
                node.colour = COLOURS[w[i + 1]]
            else:
                fail(line, f"unexpected '{w[i]}'")
            i += 2
        node.parent = parent
        if parent is None and ident not in ROOTS:
            fail(line, f"node {ident} needs a parent: only 1 and 2 stand at the top")
        if parent is not None:
            parent.children.append(node)
        self.nodes[ident] = node
        self.order.append(node)
        return node

    @staticmethod
    def ident(text, base, line):
        if text.startswith("+"):
            if base is None:
                fail(line, f"relative ID '{text}' outside a template")
            value = base.id + number(text[1:], line)
        else:
            value = number(text, line)
        if not 1 <= value <= 0xFFFE:
            fail(line, f"ID {value} is outside 1 to 65534")
        return value

    @staticmethod
    def variables(node):
        chain = []
        while node is not None:
            chain.append(node)
            node = node.parent
        merged = {}
        for n in reversed(chain):
            merged.update(n.vars)
        return merged

    @staticmethod
    def guarded(node, terms):
        guard = []
        ancestor = node.parent
        while ancestor is not None:
            guard = ancestor.guard + guard
            ancestor = ancestor.parent
        return guard + terms

    def check(self):
        for root in ROOTS:
            if root not in self.nodes:
                raise TableError(f"Tierkey.tbl: node {root} is missing")
        for node in self.order:
            if node.long is None:
                fail(node.line, f"node {node.id} has no 'long' name")
            if len(node.groups) > 255 or any(len(g) > 255 for g in node.groups):
                fail(node.line, f"node {node.id} has more than 255 groups or terms")
        names = {}
        for name, ident, line in self.constants:
            if name in names:
                fail(line, f"constant {name} is already defined at line {names[name]}")
            names[name] = line
            if ident not in self.nodes:
                fail(line, f"constant {name} names ID {ident}, which no node has")


def hier_name(node):
    if node.path is not None:
        return node.path
    if node.parent is None or node.parent.id in ROOTS:
        return node.short
    return hier_name(node.parent) + "/" + node.short


def tree_order(builder):
    out = []

    def walk(node):
        out.append(node)
        for child in node.children:
            walk(child)

    for root in ROOTS:
        walk(builder.nodes[root])
    return out


def offset_bytes(at):
    return [((at & 0x7FF) >> 8) << 5 | (0x10 if at & REL else 0), at & 0xFF]


def match_bytes(node):
    kind, at = node.op
    data = bytes([kind] + (offset_bytes(at) if kind else [0, 0]) + [len(node.groups)])
    for group in node.groups:
        data += bytes([0, 0, 0, len(group)])
        for at, mask, value in group:
            data += bytes(offset_bytes(at) + [mask, value])
    return data


def quoted(text):
    text.encode("mac_roman")  # every character must have a Mac Roman form
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def text_field(text):
    """A u16 byte count and the bytes, the text split into short literals."""
    size = len(text.encode("mac_roman"))
    if size > 65535:
        raise TableError(f"text too long: {text[:40]}...")
    chunks = [text[i:i + 80] for i in range(0, len(text), 80)] or [""]
    lines = [f"  u16 {size}"]
    lines.append("  text " + "\n       ".join(quoted(c) for c in chunks))
    return lines


def generate(builder):
    nodes = tree_order(builder)
    out = ["// Generated by resources/Tierkey.py from resources/Tierkey.tbl: edit the table and",
           "// run the script (see resources/TIERKEY.md). Do not edit this file.", ""]

    out.append("resource 'Tkyc' (128, \"Tierkey protocol tree\") {")
    out.append(f"  u32 {VERSION}")
    out.append(f"  u16 {len(nodes)}")
    for node in nodes:
        match = match_bytes(node)
        body = 8 + len(match)
        if body > 65535:
            raise TableError(f"node {node.id} has too much match data")
        parent = node.parent.id if node.parent else 0
        described = node.id if node.about else 0
        out.append(f"  // {node.id} {hier_name(node)}")
        out.append(f"  u16 {body}, {node.id}, {parent}, {node.id}, {described}, {node.colour}")
        out.append(f"  hex \"{' '.join(match[i:i + 4].hex().upper() for i in range(0, len(match), 4))}\"")
    out.append("}")
    out.append("")

    out.append("resource 'Tkyn' (128, \"Tierkey protocol names\") {")
    out.append(f"  u32 {VERSION}")
    out.append(f"  u16 {len(nodes)}")
    for node in nodes:
        out.append(f"  u16 {node.id}")
        for name in (node.short, hier_name(node), node.long):
            out += text_field(name)
    out.append("}")
    out.append("")

    described = [n for n in nodes if n.about]
    out.append("resource 'Tkyd' (128, \"Tierkey protocol descriptions\") {")
    out.append(f"  u32 {VERSION}")
    out.append(f"  u16 {len(described)}")
    for node in described:
        out.append(f"  u16 {node.id}")
        out += text_field(node.about)
    out.append("}")
    return "\n".join(out) + "\n"


def generate_header(builder):
    out = ["// Generated by resources/Tierkey.py from resources/Tierkey.tbl: edit the table and",
           "// run the script (see resources/TIERKEY.md). Do not edit this file.",
           "//",
           "// The Tierkey IDs the program names in its code.",
           "#pragma once",
           "",
           '#include "platform/toolbox/MacTypes.h"',
           "",
           "namespace TierkeyID {",
           ""]
    width = max((len(name) for name, _, _ in builder.constants), default=0)
    for name, ident, _ in builder.constants:
        out.append(f"inline constexpr UInt16 {name.ljust(width)} = {ident};  "
                   f"// {hier_name(builder.nodes[ident])}")
    out += ["", "}  // namespace TierkeyID"]
    return "\n".join(out) + "\n"


def main(argv):
    builder = Builder()
    try:
        builder.read(TABLE.read_text(encoding="utf-8"))
        builder.check()
        text = generate(builder)
        header = generate_header(builder)
    except (TableError, UnicodeEncodeError) as e:
        print(f"Tierkey.py: {e}", file=sys.stderr)
        return 1
    outputs = ((OUTPUT, text), (HEADER, header))
    if "--check" in argv:
        stale = [path for path, content in outputs
                 if not path.exists() or path.read_text(encoding="utf-8") != content]
        for path in stale:
            print(f"Tierkey.py: {path.parent.name}/{path.name} is out of date: run "
                  "python3 resources/Tierkey.py", file=sys.stderr)
        return 1 if stale else 0
    for path, content in outputs:
        path.write_text(content, encoding="utf-8")
    print(f"Tierkey.py: {len(builder.nodes)} protocols written to {OUTPUT.name}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
