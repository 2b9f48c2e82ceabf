"""The checks' result cache takes a file as passed only while every input it recorded reads the same:
a check it lets pass without judging must be one that would pass."""
import os
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
import check_cache  # noqa: E402


class CheckCacheTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.old_root = check_cache.ROOT
        self.make("first")

    def make(self, name):
        """A tree, a system folder and an empty cache of their own."""
        base = Path(self.tmp.name) / name
        self.tree = base / "tree"
        self.system = base / "system"
        self.tree.mkdir(parents=True)
        self.system.mkdir()
        os.environ["ZELMO_CHECK_CACHE"] = str(base / "cache")
        check_cache.ROOT = self.tree
        self.source = self.write(self.tree / "a.cpp", '#include "a.h"\n')
        self.header = self.write(self.tree / "a.h", "int a();\n")
        self.sys_header = self.write(self.system / "vector", "namespace std {}\n")

    def tearDown(self):
        check_cache.ROOT = self.old_root
        os.environ.pop("ZELMO_CHECK_CACHE", None)
        self.tmp.cleanup()

    @staticmethod
    def write(path, text):
        path.write_text(text)
        return path

    def cache(self, salt="tool 1"):
        return check_cache.Cache("lint", [salt])

    def kept(self, flags=("-O0",)):
        c = self.cache()
        c.keep(c.key(self.source, list(flags)), [str(self.source), str(self.header), str(self.sys_header)])

    def test_a_pass_is_taken_only_while_all_it_read_is_unchanged(self):
        def source_edited():
            self.write(self.source, '#include "a.h"\n// NOLINT gone\n')

        def header_edited():
            self.write(self.header, "int a(); int Bad_Name();\n")

        def header_removed():
            self.header.unlink()

        def system_header_replaced():
            self.write(self.sys_header, "namespace std { struct vector; }\n")

        cases = [
            ("nothing changed", lambda: None, True),
            ("the file's own text", source_edited, False),
            ("an included header", header_edited, False),
            ("a header gone", header_removed, False),
            ("a system header", system_header_replaced, False),
        ]
        for name, change, taken in cases:
            with self.subTest(name):
                self.make(name)
                self.kept()
                change()
                c = self.cache()
                self.assertEqual(c.passed(c.key(self.source, ["-O0"])), taken)

    def test_flags_tool_and_kind_each_make_another_key(self):
        self.kept()
        c = self.cache()
        self.assertTrue(c.passed(c.key(self.source, ["-O0"])))
        self.assertFalse(c.passed(c.key(self.source, ["-O0", "-DNDEBUG"])))
        other_tool = self.cache("tool 2")
        self.assertFalse(other_tool.passed(other_tool.key(self.source, ["-O0"])))
        alone = check_cache.Cache("alone", ["tool 1"])
        self.assertFalse(alone.passed(alone.key(self.source, ["-O0"])))

    def test_clones_of_one_tree_share_results(self):
        self.kept(flags=[f"-I{self.tree}/app"])
        clone = Path(self.tmp.name) / "clone"
        clone.mkdir()
        for f in (self.source, self.header):
            self.write(clone / f.name, f.read_text())
        check_cache.ROOT = clone
        c = self.cache()
        self.assertTrue(c.passed(c.key(clone / "a.cpp", [f"-I{clone}/app"])))

    def test_a_damaged_entry_or_none_is_not_a_pass(self):
        c = self.cache()
        key = c.key(self.source, ["-O0"])
        self.assertFalse(c.passed(key))
        self.kept()
        entry = Path(os.environ["ZELMO_CHECK_CACHE"]) / "lint" / key[:2] / key
        entry.write_text("[[")
        self.assertFalse(self.cache().passed(key))

    def test_a_folder_that_cannot_be_written_keeps_nothing_and_fails_nothing(self):
        blocker = Path(self.tmp.name) / "a file"
        blocker.write_text("")
        os.environ["ZELMO_CHECK_CACHE"] = str(blocker / "cache")
        self.kept()
        c = self.cache()
        self.assertFalse(c.passed(c.key(self.source, ["-O0"])))

    def test_off_keeps_and_reads_nothing(self):
        os.environ["ZELMO_CHECK_CACHE"] = "off"
        self.kept()
        c = self.cache()
        self.assertFalse(c.passed(c.key(self.source, ["-O0"])))


if __name__ == "__main__":
    unittest.main()
