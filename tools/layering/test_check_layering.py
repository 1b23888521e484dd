#!/usr/bin/env python3
"""Tests of the layering check on small trees made for each case."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layering  # noqa: E402


class Tree:
    """A source tree and the link graph CMake would write for it."""

    def __init__(self, root):
        self.root = root
        self.lines = []

    def file(self, path, *includes):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            for include in includes:
                f.write(f'#include {include}\n')

    def target(self, name, folder, sources, links=(), kind="STATIC_LIBRARY"):
        full = os.path.join(self.root, folder)
        paths = [os.path.join(full, s) for s in sources]
        self.lines.append("\t".join([name, kind, full, ";".join(paths), ";".join(links)]))

    def targets(self):
        graph = os.path.join(self.root, "link-graph.txt")
        with open(graph, "w", encoding="utf-8") as f:
            f.write("\n".join(self.lines) + "\n")
        return check_layering.read_graph(graph, self.root)

    def check(self, levels=None):
        return check_layering.check(self.targets(), self.root, levels)


class LayeringTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tree = Tree(self.dir.name)

    def tearDown(self):
        self.dir.cleanup()

    @staticmethod
    def layered(t, low_includes_high, high_links_low):
        t.file("low/Low.h", "<vector>")
        t.file("low/Low.cpp", '"low/Low.h"', '"high/High.h"' if low_includes_high else '"low/Low.h"')
        t.file("high/High.h", '"low/Low.h"')
        t.file("high/High.cpp", '"high/High.h"', '"Local.h"')
        t.file("high/Local.h")
        t.target("low", "low", ["Low.cpp"])
        t.target("high", "high", ["High.cpp"], ["low"] if high_links_low else [])

    def test_faults(self):
        cases = [
            # (what, low includes high, high links low, faults expected, a word of each)
            ("layered", False, True, 0, None),
            ("undeclared", False, False, 1, "undeclared dependency: high -> low"),
            ("include cycle", True, True, 1, "include cycle among high, low"),
        ]
        for what, low_includes_high, high_links_low, count, word in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as d:
                t = Tree(d)
                self.layered(t, low_includes_high, high_links_low)
                faults = [f for f in t.check() if not f.startswith("    ")]
                if word is None:
                    self.assertEqual(faults, [])
                else:
                    # A cycle is also an undeclared include the other way.
                    self.assertTrue(any(word in f for f in faults), faults)
                    self.assertGreaterEqual(len(faults), count)

    def test_link_cycle_and_its_includes_are_named(self):
        t = self.tree
        t.file("a/A.cpp", '"b/B.h"')
        t.file("b/B.h")
        t.file("b/B.cpp", '"a/A.h"')
        t.file("a/A.h")
        t.target("a", "a", ["A.cpp"], ["b"])
        t.target("b", "b", ["B.cpp"], ["a"])
        faults = t.check()
        self.assertIn("link cycle among a, b:", faults)
        self.assertIn("include cycle among a, b:", faults)
        self.assertIn("    a -> b (a/A.cpp:1 includes b/B.h)", faults)

    def test_a_dependency_through_another_library_is_declared(self):
        t = self.tree
        t.file("a/A.h")
        t.file("a/A.cpp")
        t.file("b/B.cpp")
        t.file("c/C.cpp", '"a/A.h"', '<a/A.h>')
        t.target("a", "a", ["A.cpp"])
        t.target("b", "b", ["B.cpp"], ["$<LINK_ONLY:a>"])
        t.target("c", "c", ["C.cpp"], ["b", "Qt6::Widgets"])
        self.assertEqual(t.check(), [])

    def test_a_folder_of_two_libraries_gives_each_header_to_its_own(self):
        # The lower library of the folder must not be charged with the upper one's
        # includes; the upper one's header listed with its sources is its own.
        t = self.tree
        t.file("base/Base.h")
        t.file("base/Base.cpp")
        t.file("mixed/Link.h", '"base/Base.h"')
        t.file("mixed/Link.cpp", '"mixed/Link.h"')
        t.file("mixed/Top.h", '"mixed/Link.h"', '"upper/Upper.h"')
        t.file("mixed/Top.cpp", '"mixed/Top.h"')
        t.file("mixed/Iface.h")
        t.file("upper/Upper.h", '"mixed/Iface.h"')
        t.file("upper/Upper.cpp", '"upper/Upper.h"')
        t.target("base", "base", ["Base.cpp"])
        t.target("link", "mixed", ["Link.cpp", "Iface.h"], ["base"])
        t.target("top", "mixed", ["Top.cpp"], ["link", "upper"])
        t.target("upper", "upper", ["Upper.cpp"], ["link"])
        self.assertEqual(t.check(), [])
        t.file("mixed/Link.cpp", '"mixed/Top.h"')
        self.assertTrue(any(f.startswith("undeclared dependency: link -> top") for f in t.check()))

    def test_loaded_modules_tests_and_executables_are_not_libraries(self):
        t = self.tree
        t.file("lib/Lib.h", '"plugin/Plugin.h"')
        t.file("lib/Lib.cpp")
        t.file("plugin/Plugin.h", '"lib/Lib.h"')
        t.file("plugin/Plugin.cpp", '"lib/Lib.h"')
        t.file("tests/lib/LibTest.cpp", '"lib/Lib.h"')
        t.file("tool/main.cpp", '"lib/Lib.h"')
        t.target("lib", "lib", ["Lib.cpp"])
        t.target("plugin", "plugin", ["Plugin.cpp"], kind="MODULE_LIBRARY")
        t.target("lib_test", "tests/lib", ["LibTest.cpp"], kind="EXECUTABLE")
        t.target("tool", "tool", ["main.cpp"], kind="EXECUTABLE")
        faults = t.check()
        self.assertEqual(faults, ["undeclared dependency: tool -> lib (tool/main.cpp:1 includes lib/Lib.h)"])


class LevelsTest(unittest.TestCase):
    LEVELS = "base\nengine\nwindow toolkit\n"

    @staticmethod
    def tree(d, engine_includes=(), engine_links=(), window_links=()):
        t = Tree(d)
        t.file("base/Base.h")
        t.file("base/Base.cpp", '"base/Base.h"')
        t.file("engine/Engine.h", '"base/Base.h"')
        t.file("engine/Engine.cpp", '"engine/Engine.h"', *engine_includes)
        t.file("window/Window.h", '"engine/Engine.h"')
        t.file("window/Window.cpp", '"window/Window.h"')
        t.file("toolkit/Toolkit.h")
        t.file("toolkit/Toolkit.cpp")
        t.target("base", "base", ["Base.cpp"])
        t.target("engine", "engine", ["Engine.cpp"], ["base", *engine_links])
        t.target("window", "window", ["Window.cpp"], ["engine", *window_links])
        t.target("toolkit", "toolkit", ["Toolkit.cpp"])
        return t

    def test_levels(self):
        up_include = "engine/Engine.cpp:2 includes toolkit/Toolkit.h"
        cases = [
            # (what, engine includes, engine links, window links, faults)
            ("clean", [], [], [], []),
            ("upward include", ['"toolkit/Toolkit.h"'], [], [],
             [f"undeclared dependency: engine -> toolkit ({up_include})",
              f"upward dependency: engine (level 2) -> toolkit (level 3) ({up_include})"]),
            ("upward link", [], ["toolkit"], [],
             ["upward dependency: engine (level 2) -> toolkit (level 3) (links toolkit)"]),
            ("same level", [], [], ["toolkit"],
             ["same-level dependency: window (level 3) -> toolkit (level 3) (links toolkit)"]),
        ]
        for what, includes, engine_links, window_links, faults in cases:
            with self.subTest(what), tempfile.TemporaryDirectory() as d:
                t = self.tree(d, includes, engine_links, window_links)
                levels = check_layering.Levels.parse(self.LEVELS)
                self.assertEqual(t.check(levels), faults)

    def test_every_library_must_be_placed(self):
        with tempfile.TemporaryDirectory() as d:
            levels = check_layering.Levels.parse("base\nengine\n")
            self.assertEqual(self.tree(d).check(levels),
                             ["library without a level: toolkit (place it in the levels declaration)",
                              "library without a level: window (place it in the levels declaration)"])

    def test_every_level_entry_must_be_a_library(self):
        # A library that is gone and an executable are both refused.
        with tempfile.TemporaryDirectory() as d:
            t = self.tree(d)
            t.file("tool/main.cpp")
            t.target("tool", "tool", ["main.cpp"], kind="EXECUTABLE")
            levels = check_layering.Levels.parse(self.LEVELS + "gone tool\n")
            self.assertEqual(t.check(levels),
                             ["level entry names no library: gone", "level entry names no library: tool"])

    def test_a_malformed_declaration_is_refused(self):
        for text in ["a\nb a\n", "a\nb -> a\n"]:
            with self.subTest(text), self.assertRaises(ValueError):
                check_layering.Levels.parse(text)


class LinkListTest(unittest.TestCase):
    def test_generator_expressions_are_unwrapped_with_every_condition_true(self):
        cases = [
            # (link list, names, unreadable)
            ("a;b", ["a", "b"], []),
            ("$<LINK_ONLY:a>", ["a"], []),
            ("$<$<BOOL:ON>:ui>;b", ["ui", "b"], []),
            ("$<$<AND:$<BOOL:ON>,$<CONFIG:Debug>>:$<LINK_ONLY:ui>>", ["ui"], []),
            ("$<$<BOOL:OFF>:ui;packets>", ["ui", "packets"], []),
            ("$<IF:$<BOOL:ON>,a,b>", ["a", "b"], []),
            ("$<0:ui>;$<1:b>", ["b"], []),
            ("$<TARGET_PROPERTY:a,LINK_LIBRARIES>", [], ["$<TARGET_PROPERTY:a,LINK_LIBRARIES>"]),
            ("x$<1:ui>", [], ["x$<1:ui>"]),
            ("$<1:ui", [], ["$<1:ui"]),
        ]
        for field, names, unreadable in cases:
            with self.subTest(field):
                self.assertEqual(check_layering.link_names(field), (names, unreadable))

    def test_an_item_that_is_no_target_nor_outside_library_is_a_fault(self):
        with tempfile.TemporaryDirectory() as d:
            t = Tree(d)
            t.file("a/A.cpp")
            t.file("b/B.cpp")
            t.target("b", "b", ["B.cpp"])
            t.target("a", "a", ["A.cpp"], ["b", "dl", "Qt6::Core", "$<$<BOOL:ON>:gone>", "$<CONFIG>"])
            self.assertEqual(sorted(t.check()), [
                "unknown link item: a links $<CONFIG> (neither a target nor an outside library)",
                "unknown link item: a links gone (neither a target nor an outside library)"])

    def test_a_conditional_upward_link_is_an_upward_dependency(self):
        with tempfile.TemporaryDirectory() as d:
            t = LevelsTest.tree(d, engine_links=["$<$<BOOL:ON>:toolkit>"])
            levels = check_layering.Levels.parse(LevelsTest.LEVELS)
            self.assertEqual(t.check(levels),
                             ["upward dependency: engine (level 2) -> toolkit (level 3) (links toolkit)"])


class SymbolTest(unittest.TestCase):
    NM = """\
libb.a[B.cpp.o]:
_Z4usedv T 0000000000000010 0000000000000020
_Z6inlinev W 0000000000000030 0000000000000008
_Z7outsidev U
_Z4selfv U
_Z4selfv T 0000000000000040 0000000000000004
"""

    def test_nm_output_is_read(self):
        defined, undefined = check_layering.parse_symbols(self.NM)
        self.assertEqual(defined, {"_Z4usedv", "_Z6inlinev", "_Z4selfv"})
        self.assertEqual(undefined, {"_Z7outsidev"})

    def test_a_symbol_defined_only_outside_the_link_closure_is_a_fault(self):
        with tempfile.TemporaryDirectory() as d:
            t = Tree(d)
            for name in "abc":
                t.file(f"{name}/{name}.cpp")
            t.target("a", "a", ["a.cpp"])
            t.target("b", "b", ["b.cpp"], ["a"])
            t.target("c", "c", ["c.cpp"])
            targets = t.targets()
            symbols = {
                "a": ({"fa", "shared"}, {"fc", "printf"}),
                "b": ({"fb", "shared"}, {"fa", "shared", "printf"}),
                "c": ({"fc", "fc2"}, {"fb", "fa"}),
            }
            self.assertEqual(check_layering.check_symbols(targets, symbols), [
                "undeclared symbol dependency: a uses fc of c, which it does not link",
                "undeclared symbol dependency: c uses fa of a, which it does not link",
                "undeclared symbol dependency: c uses fb of b, which it does not link"])
            targets["c"].links = ["b"]
            self.assertEqual(check_layering.check_symbols(targets, symbols),
                             ["undeclared symbol dependency: a uses fc of c, which it does not link"])


@unittest.skipUnless(os.environ.get("SKELVAR_LINK_GRAPH"), "needs the build's link graph")
class RealTreeTest(unittest.TestCase):
    """The project's own graph passes, and fails once an engine links the toolkit."""

    def run_check(self, lines):
        root = os.path.normpath(os.environ["SKELVAR_SOURCE_ROOT"])
        with tempfile.TemporaryDirectory() as d:
            graph = os.path.join(d, "link-graph.txt")
            with open(graph, "w", encoding="utf-8") as f:
                f.writelines(lines)
            targets = check_layering.read_graph(graph, root)
            return check_layering.check(targets, root, check_layering.Levels.read(check_layering.DEFAULT_LEVELS))

    def test_real_graph(self):
        with open(os.environ["SKELVAR_LINK_GRAPH"], encoding="utf-8") as f:
            lines = f.readlines()
        self.assertEqual(self.run_check(lines), [])
        planted = []
        for line in lines:
            fields = line.rstrip("\n").split("\t")
            if fields[0] == "packets":
                fields[4] += ";ui"
            planted.append("\t".join(fields) + "\n")
        self.assertNotEqual(planted, lines)
        faults = self.run_check(planted)
        self.assertTrue(any(f.startswith("upward dependency: packets (level ") and f.endswith("(links ui)")
                            for f in faults), faults)
        hidden = [l.replace(";ui\n", ";$<$<BOOL:ON>:ui>\n") if l.startswith("packets\t") else l for l in planted]
        self.assertNotEqual(hidden, planted)
        faults = self.run_check(hidden)
        self.assertTrue(any(f.startswith("upward dependency: packets (level ") and f.endswith("(links ui)")
                            for f in faults), faults)

    @unittest.skipUnless(os.environ.get("SKELVAR_LINK_ARCHIVES"), "needs the build's archives")
    def test_real_archives(self):
        # The project's libraries use only symbols of their link closure, and a link taken
        # out of the graph shows as a symbol edge.
        root = os.path.normpath(os.environ["SKELVAR_SOURCE_ROOT"])
        targets = check_layering.read_graph(os.environ["SKELVAR_LINK_GRAPH"], root)
        symbols, missing = check_layering.read_archives(os.environ["SKELVAR_LINK_ARCHIVES"], targets)
        self.assertEqual(missing, [])
        self.assertIn("packets", symbols)
        self.assertEqual(check_layering.check_symbols(targets, symbols), [])
        targets["packets"].links = [l for l in targets["packets"].links if l != "foundation"]
        faults = check_layering.check_symbols(targets, symbols)
        self.assertTrue(any(f.startswith("undeclared symbol dependency: packets uses ") and
                            f.endswith(" of foundation, which it does not link") for f in faults), faults)


if __name__ == "__main__":
    unittest.main()
