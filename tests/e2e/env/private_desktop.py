#!/usr/bin/python3
"""The private desktop that the end-to-end suite, the Debian package test and the shell benchmarks
run the program on: a home and runtime folder of its own, a session bus of its own, Xvfb on a
display it picks itself and openbox; as asked, trayer for a tray, the recording notification
service (notifier.py) and an unlocked gnome-keyring; and, as asked, private mount and network
namespaces around all of it.

As a command it runs COMMAND on the desktop, with the desktop's environment, and ends everything
it started when COMMAND ends or it is signalled; it exits with COMMAND's status (143 when it was
signalled):

  private_desktop.py [--dir DIR] [--logs DIR] [--tray] [--notifications FILE] [--keyring PASSWORD]
                     [--private-network] [--bind FILE:TARGET]... -- COMMAND [ARG]...

  --dir DIR            the desktop's folder (home/, run/, logs/); a temporary one, removed at the
                       end, by default
  --logs DIR           where each part writes its output (default DIR/logs)
  --tray               trayer, an XEmbed tray, in the top right corner
  --notifications FILE the notification service, recording every notification in FILE
  --keyring PASSWORD   gnome-keyring's Secret Service, unlocked with PASSWORD
  --private-network    a network namespace of its own with its own loopback
  --bind FILE:TARGET   FILE mounted over TARGET, in a mount namespace of its own

As a module: Desktop(...) takes the same choices and starts the desktop (`notifications=True`
records them in its logs/notifications.jsonl); `env` is its environment, `spawn()` starts a process
that ends with it, `close()` ends it all. A desktop of another kind keeps the home, the bus and the
parts' logs and overrides `_start` (bench/portal_bind_bench.py starts KDE's compositor so).
"""
import argparse
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
IN_NAMESPACES = "FENNICK_DESKTOP_IN_NAMESPACES"


class DesktopError(Exception):
    """A part of the desktop did not start; the message says which, with the end of its output."""


def wait_until(predicate, seconds, step=0.1):
    """The first true value of `predicate()`, asked every `step` s for `seconds`; None after that."""
    end = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= end:
            return None
        time.sleep(step)


def read_line(fd, seconds):
    """The first line written to the pipe `fd` within `seconds`, or None."""
    data, end = b"", time.monotonic() + seconds
    while b"\n" not in data:
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        chunk = os.read(fd, 256)
        if not chunk:
            return None
        data += chunk
    return data.split(b"\n", 1)[0].decode()


class Desktop:
    def __init__(self, work=None, logs=None, tray=False, notifications=None, keyring=None):
        self.own_work = work is None
        self.work = work or tempfile.mkdtemp(prefix="fennick-desktop-")
        self.logs = logs or os.path.join(self.work, "logs")
        self.procs, self.parts = [], {}
        home = os.path.join(self.work, "home")
        runtime = os.path.join(self.work, "run")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_RUNTIME_DIR=runtime)
        for d in (self.logs, env["XDG_CONFIG_HOME"], env["XDG_DATA_HOME"], env["XDG_CACHE_HOME"]):
            os.makedirs(d, exist_ok=True)
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        os.chmod(runtime, 0o700)
        self.env = env
        try:
            self._start(tray, notifications, keyring)
        except BaseException:
            self.close()
            raise

    def _start_bus(self):
        bus = self._part("bus", ["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE)
        address = read_line(bus.stdout.fileno(), 10)
        if not address:
            self._failed("the session bus", "bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start(self, tray, notifications, keyring):
        # The bus first, as dbus-run-session would have it: the services it activates see the
        # desktop's home and no display.
        self._start_bus()

        # Xvfb names the display it took, so runs side by side never share one.
        r, w = os.pipe()
        try:
            self._part("xvfb", ["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-nolisten", "tcp",
                                "-noreset"], pass_fds=(w,))
            os.close(w)
            w = None
            number = read_line(r, 15)
        finally:
            os.close(r)
            if w is not None:
                os.close(w)
        if not number:
            self._failed("Xvfb", "xvfb")
        self.env["DISPLAY"] = f":{number}"
        self._await("the X display", "xvfb", 10, lambda: self._quiet(["xdpyinfo"]))

        self._part("openbox", ["openbox", "--sm-disable"])
        self._await("openbox", "openbox", 10,
                    lambda: "window id" in self._output(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]))

        if notifications:
            if notifications is True:
                notifications = os.path.join(self.logs, "notifications.jsonl")
            open(notifications, "w").close()
            self._part("notifier", ["/usr/bin/python3", os.path.join(HERE, "notifier.py"), notifications])
            self._await("the notification service", "notifier", 10, lambda: "ready" in self._log("notifier"))

        if keyring is not None:
            daemon = self._part("keyring", ["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                stdin=subprocess.PIPE)
            try:
                daemon.stdin.write(keyring.encode())
                daemon.stdin.close()
            except BrokenPipeError:
                pass  # it has ended: the wait below says so
            # Asking the bus whether the name has an owner activates nothing.
            self._await("the keyring", "keyring", 10, lambda: self.has_owner("org.freedesktop.secrets"))
            if not self._quiet(["/usr/bin/python3", os.path.join(HERE, "keyring.py"), "list"]):
                self._failed("the keyring's Secret Service", "keyring")

        if tray:
            self._part("trayer", ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                                  "--height", "24", "--SetDockType", "true", "--transparent", "false",
                                  "--tint", "0x333333"])
            self._await("trayer", "trayer", 10,
                        lambda: '"panel": ("panel" "trayer")' in self._output(["xwininfo", "-root", "-tree"]))

    def has_owner(self, name):
        """Whether the desktop's bus has an owner of `name`; asking activates nothing."""
        return "boolean true" in self._output([
            "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.NameHasOwner", f"string:{name}"])

    def spawn(self, argv, env=None, **kw):
        """A process on this desktop (its output dropped unless redirected), ended by close()."""
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.DEVNULL)
        p = subprocess.Popen(argv, env=env or self.env, **kw)
        self.procs.append(p)
        return p

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
        end = time.monotonic() + 5
        for p in self.procs:
            try:
                p.wait(max(0.1, end - time.monotonic()))
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.procs = []
        if self.own_work:
            shutil.rmtree(self.work, ignore_errors=True)

    # A part writes its output to logs/NAME.log.
    def _part(self, name, argv, stdout=None, **kw):
        log = open(os.path.join(self.logs, f"{name}.log"), "w")
        try:
            self.parts[name] = self.spawn(argv, stdout=stdout or log, stderr=log, **kw)
            return self.parts[name]
        finally:
            log.close()

    def _log(self, name):
        try:
            with open(os.path.join(self.logs, f"{name}.log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def _output(self, argv):
        """What the command printed, or "" when it failed or did not end within 10 s."""
        try:
            r = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=10)
        except subprocess.TimeoutExpired:
            return ""
        return r.stdout if r.returncode == 0 else ""

    def _quiet(self, argv):
        try:
            return subprocess.run(argv, env=self.env, capture_output=True, timeout=10).returncode == 0
        except subprocess.TimeoutExpired:
            return False

    def _await(self, what, name, seconds, ready):
        part = self.parts.get(name)
        ended = lambda: part is not None and part.poll() is not None
        if not wait_until(lambda: ended() or ready(), seconds) or ended():
            self._failed(what, name, seconds)

    def _failed(self, what, name, seconds=None):
        part = self.parts.get(name)
        if part is not None and part.poll() is not None:
            why = f"{what} ended before it started (status {part.returncode})"
        else:
            why = f"{what} did not start" + (f" within {seconds} s" if seconds else "")
        tail = "".join(self._log(name).splitlines(keepends=True)[-10:]).rstrip()
        raise DesktopError(why + (f":\n{tail}" if tail else ""))


def in_namespaces(args):
    """Re-runs this command inside the namespaces asked for; once inside, sets them up."""
    if not (args.private_network or args.bind):
        return
    if os.environ.pop(IN_NAMESPACES, None) != "1":
        flags = (["-m", "--propagation", "private"] if args.bind else []) + (["-n"] if args.private_network else [])
        os.environ[IN_NAMESPACES] = "1"
        os.execvp("unshare", ["unshare", *flags, sys.executable, os.path.abspath(__file__), *sys.argv[1:]])
    if args.private_network:
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    for pair in args.bind:
        source, target = pair.split(":", 1)
        subprocess.run(["mount", "--bind", source, target], check=True)


def main():
    parser = argparse.ArgumentParser(description="Runs a command on a private desktop.")
    parser.add_argument("--dir")
    parser.add_argument("--logs")
    parser.add_argument("--tray", action="store_true")
    parser.add_argument("--notifications")
    parser.add_argument("--keyring")
    parser.add_argument("--private-network", action="store_true")
    parser.add_argument("--bind", action="append", default=[], metavar="FILE:TARGET")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    in_namespaces(args)

    signalled = []
    child = None

    def on_signal(number, _frame):
        signalled.append(number)
        if child and child.poll() is None:
            child.send_signal(number)
        else:
            raise KeyboardInterrupt

    for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(s, on_signal)
    desktop = None
    try:
        desktop = Desktop(args.dir, args.logs, args.tray, args.notifications, args.keyring)
        child = desktop.spawn(command, stdout=None, stderr=None)
        while True:
            try:
                status = child.wait()
                break
            except KeyboardInterrupt:
                pass
    except DesktopError as e:
        print(f"private desktop: {e}", file=sys.stderr)
        status = 1
    except KeyboardInterrupt:
        status = 143
    finally:
        if desktop:
            desktop.close()
    if signalled:
        return 143
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main())
