#!/usr/bin/python3
"""Benchmarks of the desktop program under Xvfb (a private X server, window manager, tray and
session bus, as in the integration tests).

  shell_bench.py startup  [--build DIR] [--runs N]   start-up to the first paint of main and to the tray icon
  shell_bench.py memory   [--build DIR] [--idle-minutes M]   PSS of the process tree beside a bare page
  shell_bench.py hotkey   [--build DIR] [--presses N]   quick-append hotkey press to the record in the note
  shell_bench.py today    [--build DIR] [--runs N] [--records R]   the today view opening R records
                          beside an empty note, and the renderer's memory above its empty state

DIR is a CMake build folder with the application (default build/release).
"""
import argparse
import datetime
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def free_display():
    for n in range(170, 240):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise SystemExit("no free display")


def wait_until(predicate, seconds, step=0.01):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return None


class Desktop:
    """Xvfb + openbox + trayer + a recording notification service, in a private home."""

    def __init__(self, build):
        self.build = build
        self.work = tempfile.mkdtemp(prefix="fennick-bench-")
        self.procs = []
        env = dict(os.environ)
        home = os.path.join(self.work, "home")
        os.makedirs(os.path.join(home, "Documents"))
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.display = f":{free_display()}"
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                   XDG_DATA_HOME=os.path.join(self.work, "data"), XDG_CACHE_HOME=os.path.join(self.work, "cache"),
                   XDG_RUNTIME_DIR=runtime, DISPLAY=self.display, QTWEBENGINE_DISABLE_SANDBOX="1")
        self.env = env
        self.notes = os.path.join(home, "Documents", "Fennick")
        self.spawn(["Xvfb", self.display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"])
        if not wait_until(lambda: subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0, 10, 0.1):
            raise SystemExit("Xvfb did not start")
        self.spawn(["openbox"])
        self.spawn(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                    "--height", "24"])
        recorder_log = os.path.join(self.work, "recorder.log")
        self.spawn(["/usr/bin/python3", os.path.join(ROOT, "tests/app/helpers/notification_recorder.py"),
                    os.path.join(self.work, "notifications.jsonl")], stdout=open(recorder_log, "w"))
        wait_until(lambda: "ready" in open(recorder_log).read(), 10, 0.05)
        wait_until(lambda: "trayer" in self.tree(), 10, 0.05)

    def spawn(self, argv, env=None, **kw):
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.DEVNULL)
        p = subprocess.Popen(argv, env=env or self.env, **kw)
        self.procs.append(p)
        return p

    def tree(self):
        return subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True, text=True).stdout

    def tray_icon_present(self):
        for m in re.finditer(r'"fennick": \("fennick" "fennick"\)  (\d+)x(\d+)\+', self.tree()):
            if int(m.group(1)) < 64 and int(m.group(2)) < 64:
                return True
        return False

    def close(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
        for p in self.procs:
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(self.work, ignore_errors=True)


def cdp_eval(port, url, expression, timeout=15):
    """Evaluates an expression in the page with that URL (through the integration tests' client)."""
    r = subprocess.run(["node", "--experimental-websocket", os.path.join(ROOT, "tests/app/cdp.mjs"), str(port), url,
                        expression, str(timeout)], capture_output=True, text=True, timeout=timeout + 5)
    try:
        return json.loads(r.stdout.strip().splitlines()[-1])
    except (IndexError, json.JSONDecodeError):
        return None


def app_path(build):
    return os.path.join(build, "src/app/fennick")


def start_app(desk, port):
    env = dict(desk.env, QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{port}")
    return desk.spawn([app_path(desk.build)], env=env)


def stop(p):
    p.terminate()
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()


# --- start-up -------------------------------------------------------------------------------

def bench_startup(args):
    first_paint, tray = [], []
    for i in range(args.runs):
        desk = Desktop(args.build)
        try:
            port = 30000 + i
            t0 = time.time()
            p = start_app(desk, port)
            t_tray = wait_until(lambda: desk.tray_icon_present() and time.time(), 20, 0.005)
            fcp = wait_until(lambda: cdp_eval(port, "fennick://localhost/",
                                              "(() => { const e = performance.getEntriesByName('first-contentful-paint')[0];"
                                              " return e ? performance.timeOrigin + e.startTime : null })()"), 30, 0.05)
            if t_tray:
                tray.append((t_tray - t0) * 1000)
            if fcp:
                first_paint.append(fcp - t0 * 1000)
            stop(p)
        finally:
            desk.close()
    report = {
        "runs": args.runs,
        "first_paint_ms": {"median": round(statistics.median(first_paint)), "all": [round(x) for x in first_paint]},
        "tray_icon_ms": {"median": round(statistics.median(tray)), "all": [round(x) for x in tray]},
    }
    print(json.dumps(report, indent=2))


# --- memory ---------------------------------------------------------------------------------

def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(ppid, []).append(int(entry))
        except (OSError, IndexError, ValueError):
            pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def tree_memory(pid):
    """PSS and private (unshared) memory of the process tree, in MiB, and its process count."""
    pss = private = count = 0
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                count += 1
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                        private += int(line.split()[1])
        except OSError:
            pass
    return pss / 1024, private / 1024, count


def pss_mib(pid, samples=5):
    """Medians over a few samples a second apart (other programs on the machine move PSS)."""
    taken = []
    for i in range(samples):
        taken.append(tree_memory(pid))
        if i + 1 < samples:
            time.sleep(1)
    return {"pss": round(statistics.median(t[0] for t in taken), 1),
            "private": round(statistics.median(t[1] for t in taken), 1),
            "processes": max(t[2] for t in taken)}


def bench_memory(args):
    """The program and a bare page run side by side, so that both see the same sharing of the
    engine's libraries with each other and with whatever else runs on the machine."""
    desk = Desktop(args.build)
    result = {}
    try:
        bare_binary = os.path.join(args.build, "tests/app/fennick_bare_page")
        port = 31000
        bare = desk.spawn([bare_binary, "1"])
        app = start_app(desk, port)
        wait_until(lambda: cdp_eval(port, "fennick://localhost/", "document.readyState === 'complete'"), 30, 0.2)
        time.sleep(8)
        result["main_shown"] = {"fennick": pss_mib(app.pid), "bare_1_window": pss_mib(bare.pid)}
        stop(bare)

        bare = desk.spawn([bare_binary, "2"])
        cdp_eval(port, "fennick://localhost/",
                 "(() => { const a = [...document.querySelectorAll('a')].find((e) => e.textContent.trim() === 'Settings');"
                 " a.click(); return true })()")
        time.sleep(8)
        result["both_windows"] = {"fennick": pss_mib(app.pid), "bare_2_windows": pss_mib(bare.pid)}
        for title in ("Fennick Settings", "Fennick"):
            wid = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], env=desk.env,
                                 capture_output=True, text=True).stdout.split()
            if wid:
                subprocess.run(["xdotool", "windowactivate", "--sync", wid[0]], env=desk.env, capture_output=True)
                subprocess.run(["xdotool", "key", "alt+F4"], env=desk.env)
                time.sleep(1)
        time.sleep(60)
        result["hidden_60s"] = {"fennick": pss_mib(app.pid), "bare_2_windows": pss_mib(bare.pid)}
        samples = []
        for minute in range(args.idle_minutes):
            time.sleep(55)
            samples.append(pss_mib(app.pid))
        if len(samples) >= 2:
            result["hidden_idle_per_minute"] = samples
            for kind in ("pss", "private"):
                growth = (samples[-1][kind] - samples[0][kind]) / (len(samples) - 1)
                result[f"idle_growth_{kind}_mib_per_hour_extrapolated"] = round(growth * 60, 1)
        for case, bare_key in (("main_shown", "bare_1_window"), ("both_windows", "bare_2_windows"),
                               ("hidden_60s", "bare_2_windows")):
            for kind in ("pss", "private"):
                result[case][f"own_share_{kind}_mib"] = round(
                    result[case]["fennick"][kind] - result[case][bare_key][kind], 1)
        stop(bare)
        stop(app)
    finally:
        desk.close()
    print(json.dumps(result, indent=2))


# --- hotkey to note -------------------------------------------------------------------------

def bench_hotkey(args):
    desk = Desktop(args.build)
    latencies = []
    try:
        app = start_app(desk, 32000)
        wait_until(lambda: cdp_eval(32000, "fennick://localhost/", "document.readyState === 'complete'"), 30, 0.2)
        time.sleep(1)
        note = os.path.join(desk.notes, datetime.date.today().strftime("%Y-%m-%d.md"))
        for i in range(args.presses + 1):  # the first press warms up
            marker = f"bench-{i}-{time.time_ns()}"
            subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=marker.encode(), env=desk.env)
            time.sleep(0.15)

            def landed():
                try:
                    with open(note, encoding="utf-8") as f:
                        return marker in f.read()
                except OSError:
                    return False

            t0 = time.perf_counter()
            subprocess.Popen(["xdotool", "key", "ctrl+alt+v"], env=desk.env)
            ok = wait_until(landed, 10, 0.001)
            t1 = time.perf_counter()
            if ok and i > 0:
                latencies.append((t1 - t0) * 1000)
            time.sleep(0.3)
        stop(app)
    finally:
        desk.close()
    print(json.dumps({
        "presses": len(latencies),
        "p50_ms": round(statistics.median(latencies), 1) if latencies else None,
        "p90_ms": round(sorted(latencies)[int(len(latencies) * 0.9) - 1], 1) if latencies else None,
        "all_ms": [round(x, 1) for x in latencies],
    }, indent=2))


# --- today view ----------------------------------------------------------------------------

# In the capture page: clicks the tab or button with that text and resolves, once `done()` holds
# and two frames have been drawn, with the milliseconds since the click.
TIMED_CLICK = """(async () => {
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === %s);
  const done = () => { %s };
  const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
  const t0 = performance.now();
  button.click();
  while (!done()) await frame();
  await frame(); await frame();
  return performance.now() - t0;
})()"""


def today_note_text(records):
    lines = []
    for i in range(records):
        lines.append(f"- {i // 60 % 24:02d}:{i % 60:02d} #idea record {i} of the day\n")
    return "".join(lines)


def renderer_pss_mib(pid, samples=3):
    """PSS of the program's render processes, in MiB (median of a few samples a second apart)."""
    taken = []
    for i in range(samples):
        total = 0
        for p in descendants(pid):
            try:
                with open(f"/proc/{p}/cmdline", "rb") as f:
                    if b"--type=renderer" not in f.read():
                        continue
                with open(f"/proc/{p}/smaps_rollup") as f:
                    total += sum(int(l.split()[1]) for l in f if l.startswith("Pss:"))
            except OSError:
                pass
        taken.append(total / 1024)
        if i + 1 < samples:
            time.sleep(1)
    return statistics.median(taken)


def bench_today(args):
    """One fresh program per run: the today view opened on an empty note (the reference), then, with
    the note written, opened again on `records` records; the renderer's PSS with the empty view shown
    and with the records shown."""
    runs = []
    for i in range(args.runs):
        desk = Desktop(args.build)
        try:
            port = 33000 + i
            app = start_app(desk, port)
            url = "fennick://localhost/"
            if not wait_until(lambda: cdp_eval(port, url, "!!document.querySelector('textarea.capture-input')"), 30, 0.2):
                raise SystemExit("the capture page did not load")
            time.sleep(3)
            empty_ms = cdp_eval(port, url, TIMED_CLICK % ("'今日'", "return !!document.querySelector('.empty-state')"))
            time.sleep(3)
            empty_pss = renderer_pss_mib(app.pid)
            cdp_eval(port, url, TIMED_CLICK % ("'捕捉'", "return !!document.querySelector('textarea')"))
            os.makedirs(desk.notes, exist_ok=True)
            note = os.path.join(desk.notes, datetime.date.today().strftime("%Y-%m-%d.md"))
            with open(note, "w", encoding="utf-8") as f:
                f.write(today_note_text(args.records))
            shown = (f"return document.querySelector('.inbox-toolbar .status')?.textContent.endsWith('今日 {args.records} 条')"
                     " && !!document.querySelector('.record-card')")
            open_ms = cdp_eval(port, url, TIMED_CLICK % ("'今日'", shown), timeout=120)
            time.sleep(3)
            runs.append({"empty_open_ms": empty_ms, "open_ms": open_ms, "renderer_empty_mib": empty_pss,
                         "renderer_records_mib": renderer_pss_mib(app.pid),
                         "cards_in_dom": cdp_eval(port, url, "document.querySelectorAll('.record-card').length")})
            stop(app)
        finally:
            desk.close()
    numbers = [r for r in runs if isinstance(r["open_ms"], (int, float)) and isinstance(r["empty_open_ms"], (int, float))]

    def median(key):
        return round(statistics.median(r[key] for r in numbers), 1) if numbers else None

    print(json.dumps({
        "records": args.records,
        "note_bytes": len(today_note_text(args.records).encode()),
        "runs": len(numbers),
        "open_ms_median": median("open_ms"),
        "empty_open_ms_median": median("empty_open_ms"),
        "renderer_above_empty_mib_median": round(statistics.median(
            r["renderer_records_mib"] - r["renderer_empty_mib"] for r in numbers), 1) if numbers else None,
        "all": runs,
    }, indent=2))


def main():
    if "FENNICK_BENCH_SESSION" not in os.environ:
        os.environ["FENNICK_BENCH_SESSION"] = "1"
        os.execvp("dbus-run-session", ["dbus-run-session", "--", sys.executable, *sys.argv])
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["startup", "memory", "hotkey", "today"])
    parser.add_argument("--build", default=os.path.join(ROOT, "build/release"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle-minutes", type=int, default=10)
    parser.add_argument("--presses", type=int, default=20)
    parser.add_argument("--records", type=int, default=50000)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    {"startup": bench_startup, "memory": bench_memory, "hotkey": bench_hotkey, "today": bench_today}[args.what](args)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
