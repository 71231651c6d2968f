#!/usr/bin/python3
"""The private desktop of the harnesses (tests/e2e/env/private_desktop.py) gives its command a
display with a window manager, a bus of its own with the parts asked for, and a home of its own;
it passes the command's status on, and leaves nothing running however it ends: the command done,
a signal, or a part that does not start."""
import os
import pathlib
import signal
import subprocess
import tempfile
import time
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]
STARTER = REPO / "tests" / "e2e" / "env" / "private_desktop.py"


def run(*args, env=None, timeout=90):
    return subprocess.run(["/usr/bin/python3", str(STARTER), *args], capture_output=True, text=True, timeout=timeout,
                          env=env)


def bus_has(name):
    return ("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
            f"org.freedesktop.DBus.NameHasOwner string:{name} | grep -q 'boolean true'")


def alive(pids):
    """Those of the process ids that still run (a zombie has ended)."""
    out = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] != "Z":
                    out.append(pid)
        except OSError:
            pass
    return out


# The command prints its own process id, then those of the desktop's parts: its parent's other children.
PARTS = "echo $$ $(pgrep -P $PPID | grep -vx $$)"


class PrivateDesktop(unittest.TestCase):
    def test_the_command_runs_on_the_desktop_with_the_parts_asked_for(self):
        work = tempfile.mkdtemp()
        notes = os.path.join(work, "notifications.jsonl")
        checks = [
            ("xdpyinfo >/dev/null", "the display answers"),
            ("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'", "a window manager runs"),
            ("xwininfo -root -tree | grep -q '\"panel\": (\"panel\" \"trayer\")'", "the tray is there"),
            (bus_has("org.freedesktop.Notifications"), "the notification service is on the bus"),
            (bus_has("org.freedesktop.secrets"), "the keyring is on the bus"),
            (f'[ "$HOME" = {work}/home ] && [ -d "$XDG_RUNTIME_DIR" ]', "the home and runtime folder are the desktop's"),
            (f'[ "$DBUS_SESSION_BUS_ADDRESS" != "{os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")}" ]',
             "the bus is its own"),
        ]
        script = "".join(f'{c} || echo "FAILED: {what}"\n' for c, what in checks) + "exit 7\n"
        r = run("--dir", work, "--tray", "--notifications", notes, "--keyring", "pw", "--", "bash", "-c", script)
        self.assertEqual(r.returncode, 7, r.stderr)
        self.assertNotIn("FAILED", r.stdout)

    def test_without_parts_asked_for_there_is_neither_tray_nor_service(self):
        script = (f"{bus_has('org.freedesktop.Notifications')} && echo notifications\n"
                  "xwininfo -root -tree | grep -q '\"panel\"' && echo tray\n"
                  "xdpyinfo >/dev/null && echo display\n")
        r = run("--", "bash", "-c", script)
        self.assertEqual((r.returncode, r.stdout.split()), (0, ["display"]), r.stderr)

    @unittest.skipUnless(subprocess.run(["unshare", "-m", "-n", "true"], capture_output=True).returncode == 0,
                         "unshare -m -n is not allowed here")
    def test_namespaces_are_the_command_s_alone(self):
        hosts = os.path.join(tempfile.mkdtemp(), "hosts")
        pathlib.Path(hosts).write_text("127.0.0.1 api.example.test\n")
        script = "cat /etc/hosts; ip -o link show up | cut -d: -f2"
        r = run("--bind", f"{hosts}:/etc/hosts", "--private-network", "--", "bash", "-c", script)
        self.assertEqual((r.returncode, r.stdout.split()), (0, ["127.0.0.1", "api.example.test", "lo"]), r.stderr)
        self.assertNotIn("api.example.test", pathlib.Path("/etc/hosts").read_text())

    def test_nothing_is_left_running_however_it_ends(self):
        for how, status in (("the command ends", 128 + signal.SIGKILL), ("a signal", 143)):
            with self.subTest(how):
                p = subprocess.Popen(["/usr/bin/python3", str(STARTER), "--tray", "--notifications", "/dev/null", "--",
                                      "bash", "-c", f"{PARTS}; exec sleep 600"], stdout=subprocess.PIPE, text=True)
                command, *parts = (int(x) for x in p.stdout.readline().split())
                self.assertEqual(len(parts), 5)  # the bus, Xvfb, openbox, the notifier, trayer
                if how == "a signal":
                    p.send_signal(signal.SIGTERM)
                else:
                    os.kill(command, signal.SIGKILL)
                self.assertEqual(p.wait(30), status)
                self.assertEqual(alive(parts + [command]), [])

    def test_a_part_that_does_not_start_is_named_at_once_and_the_rest_ended(self):
        bin_dir = tempfile.mkdtemp()
        siblings = os.path.join(bin_dir, "siblings")
        fake = pathlib.Path(bin_dir, "trayer")
        fake.write_text(f"#!/bin/sh\npgrep -P $PPID | grep -vx $$ > {siblings}\n"
                        "echo 'cannot open the panel' >&2\nexit 1\n")
        fake.chmod(0o755)
        started = time.monotonic()
        r = run("--tray", "--", "echo", "never run", env=dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}"))
        self.assertEqual((r.returncode, r.stdout), (1, ""))
        self.assertIn("private desktop: trayer ended before it started (status 1):\ncannot open the panel", r.stderr)
        self.assertLess(time.monotonic() - started, 10, "it waited for a part that had ended")
        parts = [int(x) for x in pathlib.Path(siblings).read_text().split()]
        self.assertGreaterEqual(len(parts), 3)  # the bus, Xvfb, openbox
        self.assertEqual(alive(parts), [])

if __name__ == "__main__":
    unittest.main()
