#!/usr/bin/env python3
"""The include check fails on circles in any folder, nested ones too, on arrows against the
layers, and on a library whose CMake DEPS differ from its files' includes; the tree as it is
passes."""
import importlib.util
import pathlib
import sys
import tempfile
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]
spec = importlib.util.spec_from_file_location("check", REPO / "scripts" / "check-include-circles.py")
check = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check)


def tree(files, cmake=None):
    """A source tree of the given files (path: the files it includes), with `cmake` as its
    CMakeLists.txt (file under the tree: text) when given."""
    root = pathlib.Path(tempfile.mkdtemp())
    for name, includes in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("".join(f'#include "{i}"\n' for i in includes) + "#include <vector>\n")
    for name, text in (cmake or {}).items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text)
    return root


# A small core and shell whose libraries say what their includes say.
LAYERED = {
    "common/result.hpp": [],
    "platform/file_io.hpp": ["common/result.hpp"],
    "storage/notes.cpp": ["storage/notes.hpp", "platform/file_io.hpp"],
    "storage/notes.hpp": ["common/result.hpp"],
    "ai/task.cpp": ["ai/task.hpp", "storage/notes.hpp"],
    "ai/task.hpp": [],
    "commands/organize.cpp": ["ai/task.hpp", "common/result.hpp"],
    "app/tray.cpp": ["commands/organize.hpp", "platform/portable/app_windows.hpp"],
    "commands/organize.hpp": [],
    "platform/portable/app_windows.hpp": ["platform/file_io.hpp"],
}
SUBSYSTEMS = """\
function(fennick_subsystem name)  # DEPS are its libraries
endfunction()
fennick_subsystem(common DEPS nlohmann_json::nlohmann_json)
fennick_subsystem(storage DEPS fennick_common fennick_platform_files)
# fennick_subsystem(ai DEPS fennick_common) is what a comment says, not the call
fennick_subsystem(ai DEPS fennick_storage)
fennick_subsystem(commands DEPS fennick_ai
                  fennick_common)
"""
APP = "add_library(fennick_app_lib STATIC x.cpp)\ntarget_link_libraries(fennick_app_lib PUBLIC fennick_commands fennick_platform_api\n  Qt6::Core)\n"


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

    def test_libraries_that_say_what_their_includes_say_pass(self):
        lines, ok = check.check(tree(LAYERED, {"CMakeLists.txt": SUBSYSTEMS, "app/CMakeLists.txt": APP}))
        self.assertTrue(ok, "\n".join(lines))
        self.assertIn("commands: DEPS as its includes: ai common", lines)
        self.assertIn("storage: DEPS as its includes: common platform", lines)
        self.assertIn("app: the links of fennick_app_lib as its includes: commands platform", lines)

    def test_planted_deps_mismatches_fail_with_their_line(self):
        cases = [
            ("a library it does not include",
             SUBSYSTEMS.replace("fennick_subsystem(ai DEPS fennick_storage)",
                                "fennick_subsystem(ai DEPS fennick_storage fennick_common)"), APP,
             "ai: DEPS name fennick_common, which none of its files include"),
            ("a library it includes, missing",
             SUBSYSTEMS.replace("DEPS fennick_ai\n", "DEPS\n"), APP,
             "commands: DEPS lack fennick_ai, which commands/organize includes (ai/task)"),
            ("a platform header without a platform library",
             SUBSYSTEMS.replace(" fennick_platform_files", ""), APP,
             "storage: DEPS lack a fennick_platform library, which storage/notes includes (platform/file_io)"),
            ("a name that is no folder's library",
             SUBSYSTEMS.replace("fennick_subsystem(ai DEPS fennick_storage)",
                                "fennick_subsystem(ai DEPS fennick_storage fennick_extras)"), APP,
             "ai: DEPS name fennick_extras, which is no folder's library"),
            ("the shell links a library it does not include",
             SUBSYSTEMS, APP.replace("fennick_commands", "fennick_commands fennick_storage"),
             "app: the links of fennick_app_lib name fennick_storage, which none of its files include"),
        ]
        for name, subsystems, app, line in cases:
            with self.subTest(name):
                lines, ok = check.check(tree(LAYERED, {"CMakeLists.txt": subsystems, "app/CMakeLists.txt": app}))
                self.assertFalse(ok)
                self.assertIn(line, lines)
                self.assertTrue(lines[-1].endswith("FAILED"), lines[-1])

    def test_the_tree_passes(self):
        lines, ok = check.check(REPO / "src")
        self.assertTrue(ok, "\n".join(lines))


if __name__ == "__main__":
    sys.exit(unittest.main())
