#!/usr/bin/python3
"""Start to hotkeys bound on KDE Plasma's real stack, beside a minimal client of the portal.

  portal_bind_bench.py [--build DIR] [--runs N]

A desktop of its own, as the end-to-end suite's KDE one: a private session bus, kwin_wayland on a
virtual output with its XWayland and kglobalaccel, xdg-desktop-portal-kde and Debian's
xdg-desktop-portal. Each run starts the program (its home kept from run to run, as a user's) and
two references, one after the other, the order turned round every run: references/portal_bind.cpp,
a Qt program that creates a GlobalShortcuts session with two shortcuts and nothing else (the least
a native program does), and tests/e2e/env/portal_client.py doing the same in Python with
dbus-python (a minimal client as one is commonly written). Each time
is from the exec to the portal's Response to the session's creation as a monitor of the bus sees
it: KDE's portal binds the shortcuts given with the session, so kwin serves the keys from then on.
The first run of each warms up and is not counted. Prints JSON; DIR is a CMake build folder with
the application (default build/release).
"""
import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests/e2e/env"))
import private_desktop  # noqa: E402
from private_desktop import wait_until  # noqa: E402
KDE_BACKEND = "/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde"
PORTAL = "/usr/libexec/xdg-desktop-portal"
# The last part of each one's request path for the session's creation.
REQUESTS = {"fennick": "fennick_create", "reference": "bench_bind", "python": "e2e1"}
COMPONENTS = {"fennick": "Fennick", "reference": "FennickBenchReference", "python": "FennickBenchPython"}
WHO = ("fennick", "reference", "python")
RESPONSE = re.compile(r"^signal time=([\d.]+) .* path=(\S+); interface=org\.freedesktop\.portal\.Request; member=Response")


class KdeDesktop(private_desktop.Desktop):
    """kwin_wayland --virtual with its XWayland and kglobalaccel, and the portal with KDE's backend,
    on the private desktop's session bus and in its home."""

    def _start(self, _tray, _notifications, _keyring):
        env = self.env
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        os.makedirs(os.path.join(env["HOME"], "Documents"), exist_ok=True)
        env.update(XDG_CURRENT_DESKTOP="KDE", XDG_SESSION_TYPE="wayland", KDE_SESSION_VERSION="5",
                   KDE_FULL_SESSION="true", QTWEBENGINE_DISABLE_SANDBOX="1")
        self._start_bus()
        # The installed binary carries a file capability a container may lack; a copy has none, and
        # kwin's platform plug-in loads only into a program of that name.
        kwin = os.path.join(self.work, "kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", kwin)
        display_file = os.path.join(self.work, "display")
        session = os.path.join(self.work, "session.sh")
        with open(session, "w") as f:
            f.write(f'#!/bin/sh\necho "$DISPLAY" > {display_file}.new\nmv {display_file}.new {display_file}\nexec sleep infinity\n')
        os.chmod(session, 0o755)
        socket = "fennick-bind-bench"
        self._part("kwin", [kwin, "--virtual", "--xwayland", "--width", "1280", "--height", "800", "--socket", socket,
                            "--exit-with-session", session], env=dict(env, KWIN_WAYLAND_NO_PERMISSION_CHECKS="1"))
        self._await("kwin", "kwin", 30, lambda: os.path.exists(display_file))
        self._await("kglobalaccel in kwin", "kwin", 20, lambda: self.has_owner("org.kde.kglobalaccel"))
        with open(display_file) as f:
            env.update(DISPLAY=f.read().strip(), WAYLAND_DISPLAY=socket)
        self._part("portal-kde", [KDE_BACKEND])
        self._await("KDE's portal backend", "portal-kde", 20,
                    lambda: self.has_owner("org.freedesktop.impl.portal.desktop.kde"))
        self._part("portal", [PORTAL])
        self._await("the portal", "portal", 20, lambda: self.has_owner("org.freedesktop.portal.Desktop"))
        self.responses = []
        monitor = self.spawn(["dbus-monitor", "--session",
                              "type='signal',interface='org.freedesktop.portal.Request',member='Response'"],
                             stdout=subprocess.PIPE, text=True)
        threading.Thread(target=self.read_monitor, args=(monitor,), daemon=True).start()

    def read_monitor(self, monitor):
        for line in monitor.stdout:
            m = RESPONSE.match(line)
            if m:
                self.responses.append((m.group(2), float(m.group(1))))

    def active(self, component):
        return "boolean true" in self._output(["dbus-send", "--session", "--print-reply", "--dest=org.kde.kglobalaccel",
                                               f"/component/{component}", "org.kde.kglobalaccel.Component.isActive"])


def stop(p):
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(15)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()


def bind_time(desk, who, argv):
    """Seconds from the exec to the portal's answer to the session's creation; None without one."""
    seen = len(desk.responses)
    load = os.getloadavg()[0]
    t0 = time.time()
    p = desk.spawn(argv, stdin=subprocess.PIPE, text=True)
    if who == "python":
        p.stdin.write(f"bind {COMPONENTS[who]} first=CTRL+ALT+g,second=CTRL+ALT+y\n")
        p.stdin.flush()
    answer = wait_until(lambda: next((t for path, t in desk.responses[seen:] if path.endswith("/" + REQUESTS[who])), None), 30, 0.005)
    if who == "fennick":
        # Its start ends with main's first paint; ended earlier, its engine would be stopped mid-way.
        wait_until(lambda: subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(p.pid), "--name", "^Fennick$"],
                                          env=desk.env, capture_output=True).returncode == 0, 30, 0.1)
    stop(p)
    # The portal closes its session once it has gone: the next start binds afresh.
    wait_until(lambda: not desk.active(COMPONENTS[who]), 10, 0.05)
    return (answer - t0 if answer else None), load


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build/release"))
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    argv = {"fennick": [os.path.join(args.build, "src/app/fennick")],
            "reference": [os.path.join(args.build, "bench/references/fennick_portal_bind"), COMPONENTS["reference"]],
            "python": ["/usr/bin/python3", os.path.join(ROOT, "tests/e2e/env/portal_client.py")]}
    for path in (a[0] for a in argv.values()):
        if not os.access(path, os.X_OK):
            raise SystemExit(f"{path} is not built (make build)")
    taken = {who: [] for who in WHO}
    loads = []
    desk = KdeDesktop()
    try:
        for i in range(args.runs + 1):
            for who in (WHO if i % 2 else tuple(reversed(WHO))):
                seconds, load = bind_time(desk, who, argv[who])
                if i > 0:
                    taken[who].append(seconds)
                    loads.append(load)
    finally:
        desk.close()

    def summary(values):
        values = [v * 1000 for v in values if v is not None]
        return {"median_ms": round(statistics.median(values)), "min_ms": round(min(values)), "max_ms": round(max(values)),
                "all_ms": [round(v) for v in values]} if values else None

    def ratio(to):
        ratios = [o / r for o, r in zip(taken["fennick"], taken[to]) if o is not None and r is not None]
        return {"median": round(statistics.median(ratios), 2), "min": round(min(ratios), 2),
                "max": round(max(ratios), 2)} if ratios else None

    print(json.dumps({
        "runs": args.runs,
        "load": {"median": round(statistics.median(loads), 1), "min": round(min(loads), 1), "max": round(max(loads), 1)},
        **{who: summary(taken[who]) for who in WHO},
        "ratio_to_reference": ratio("reference"),
        "ratio_to_python": ratio("python"),
        "unanswered": {k: sum(v is None for v in vals) for k, vals in taken.items()},
    }, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
