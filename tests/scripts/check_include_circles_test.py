#!/usr/bin/env python3
"""The include check fails on circles in any folder, nested ones too, and on arrows against the
layers; the tree as it is passes."""
import importlib.util
import pathlib
import sys
import tempfile
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]
spec = importlib.util.spec_from_file_location("check", REPO / "scripts" / "check-include-circles.py")
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)


def tree(files):
    """A source tree of the given files (path: the files it includes)."""
    root = pathlib.Path(tempfile.mkdtemp())
    for name, includes in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("".join(f'#include "{i}"\n' for i in includes) + "#include <vector>\n")
    return root


class IncludeCheck(unittest.TestCase):
    def test_planted_faults_fail_with_their_line(self):
        cases = [
            ("a circle in a nested folder",
             {"platform/linux/a.hpp": ["platform/linux/b.hpp"], "platform/linux/b.cpp": ["platform/linux/a.hpp"],
              "platform/linux/b.hpp": []},
             "platform/linux: circle: platform/linux/a <-> platform/linux/b"),
            ("a circle through three units",
             {"app/a.hpp": ["app/b.hpp"], "app/b.hpp": ["app/c.hpp"], "app/c.cpp": ["app/a.hpp"], "app/c.hpp": []},
             "app: circle: app/a <-> app/b <-> app/c"),
            ("the core includes the shell",
             {"storage/notes.cpp": ["app/tray.hpp"], "app/tray.hpp": []},
             "storage -> app: includes a folder of its own layer or a higher one (storage/notes includes app/tray)"),
            ("a folder includes one of its own layer",
             {"ai/job.cpp": ["today_inbox/inbox.hpp"], "today_inbox/inbox.hpp": []},
             "ai -> today_inbox: includes a folder of its own layer or a higher one (ai/job includes today_inbox/inbox)"),
            ("the core includes a system's code",
             {"settings/file.cpp": ["platform/linux/grabs.hpp"], "platform/linux/grabs.hpp": []},
             "settings -> platform/linux: includes a system's own folder from outside platform "
             "(settings/file includes platform/linux/grabs)"),
            ("a folder the layers do not know",
             {"extras/thing.cpp": ["common/result.hpp"], "common/result.hpp": []},
             "extras: not in the layers of check-include-circles.py"),
        ]
        for name, files, line in cases:
            with self.subTest(name):
                lines, ok = check.check(tree(files))
                self.assertFalse(ok)
                self.assertIn(line, lines)

    def test_arrows_down_the_layers_pass(self):
        lines, ok = check.check(tree({
            "app/tray.cpp": ["app/tray.hpp", "platform/portable/app_windows.hpp", "common/result.hpp"],
            "app/tray.hpp": [],
            "platform/portable/app_windows.hpp": ["platform/app_windows.hpp"],
            "platform/app_windows.hpp": [],
            "platform/linux/grabs.cpp": ["platform/portable/app_windows.hpp"],
            "common/result.hpp": [],
        }))
        self.assertTrue(ok, lines)

    def test_the_tree_passes(self):
        lines, ok = check.check(REPO / "src")
        self.assertTrue(ok, "\n".join(lines))


if __name__ == "__main__":
    sys.exit(unittest.main())
