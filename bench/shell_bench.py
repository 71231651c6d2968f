#!/usr/bin/python3
"""Benchmarks of the desktop program on the private desktop of the end-to-end tests
(tests/e2e/env/private_desktop.py: Xvfb, window manager, tray, notification service and session
bus), read through their DevTools client (tests/e2e/lib/devtools.mjs).

  shell_bench.py startup  [--build DIR] [--runs N]   first paint of main and the tray icon, beside the first paint
                          of a bare page like the program's (same engine settings, window and page) and of a
                          bare page with the engine's defaults
  shell_bench.py memory   [--build DIR] [--runs N] [--idle-minutes M]   memory of the process tree (PSS, private
                          and distinct resident pages) beside two bare pages, one with the engine's defaults and
                          one with the program's engine settings, window sizes and pages given the program's
                          answers (its pages' element counts checked against the program's), in three states
                          (medians of N runs, all three side by side), and the growth over M minutes hidden
  shell_bench.py cpu      [--build DIR] [--runs N] [--backends B,...]   CPU time of typing, scrolling the
                          today view (1,000 records) and opening the settings window, per rendering backend
  shell_bench.py hotkey   [--build DIR] [--presses N]   quick-append hotkey press to the record in the note,
                          beside a bare X11 client grabbing the same keys and appending with fdatasync, in turn
  shell_bench.py today    [--build DIR] [--runs N] [--records R]   the today view opening R records (and an
                          empty note) beside a bare page like the program's given the program's answers, and
                          the renderers' memory above their empty state
  shell_bench.py makerun  [--runs N]   `make run` with nothing changed since the last one, to main's
                          window and to its first paint, and the lines it prints

DIR is a CMake build folder with the application (default build/release). A row whose pages
give no answer where it needs one (the DevTools client's time runs out under load) has no result:
the reason goes to standard error and the status is 1.
"""
import argparse
import array
import datetime
import json
import os
import re
import signal
import socket
import statistics
import subprocess
import sys
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests/e2e/env"))
import private_desktop  # noqa: E402
from private_desktop import wait_until  # noqa: E402


def free_port():
    """A free local TCP port for the DevTools endpoint (other runs may share the machine)."""
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        return sock.getsockname()[1]


def load_now():
    """The 1-minute load average: other work on the machine slows some measurements more than others."""
    return os.getloadavg()[0]


def load_summary(loads):
    return {"median": round(statistics.median(loads), 1), "min": round(min(loads), 1),
            "max": round(max(loads), 1)} if loads else None


class Desktop(private_desktop.Desktop):
    """The private desktop with a tray and the notification service (without `services`: the X
    server and window manager alone), its home holding a documents folder."""

    def __init__(self, build, services=True):
        self.build = build
        try:
            super().__init__(tray=services, notifications=services)
        except private_desktop.DesktopError as e:
            raise SystemExit(f"the private desktop did not start: {e}")
        self.env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        self.notes = os.path.join(self.env["HOME"], "Documents", "Fennick")
        os.makedirs(os.path.dirname(self.notes))

    def tree(self):
        return subprocess.run(["xwininfo", "-root", "-tree"], env=self.env, capture_output=True, text=True).stdout

    def tray_icon_present(self):
        for m in re.finditer(r'"fennick": \("fennick" "fennick"\)  (\d+)x(\d+)\+', self.tree()):
            if int(m.group(1)) < 64 and int(m.group(2)) < 64:
                return True
        return False


def cdp_eval(port, url, expression, timeout=15):
    """The value of an expression in the page with that URL, or None when the page gave none (an
    exception, or no answer within `timeout` seconds)."""
    try:
        r = subprocess.run(["node", os.path.join(ROOT, "tests/e2e/lib/devtools.mjs"), str(port), url, expression,
                            str(timeout)], capture_output=True, text=True, timeout=timeout + 5)
        return json.loads(r.stdout.strip().splitlines()[-1]) if r.returncode == 0 else None
    except (subprocess.TimeoutExpired, IndexError, json.JSONDecodeError):
        return None


class NoAnswer(Exception):
    """A page gave no answer where a row needs one: the row has no result."""


def answer(port, url, expression, seconds=30):
    """The page's value of `expression` once it is truthy; NoAnswer when none comes within `seconds`."""
    value = wait_until(lambda: cdp_eval(port, url, expression), seconds, 0.2)
    if not value:
        raise NoAnswer(f"the page {url} (DevTools port {port}) gave no answer to {expression} within {seconds} s "
                       f"(1-minute load average {load_now():.1f})")
    return value


def app_path(build):
    return os.path.join(build, "src/app/fennick")


def reference_path(build, name):
    """A program of bench/references."""
    return os.path.join(build, "bench/references", name)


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

FIRST_PAINT = ("(() => { const e = performance.getEntriesByName('first-contentful-paint')[0];"
               " return e ? performance.timeOrigin + e.startTime : null })()")


# The commands the pages call as they start; the like-the-program page is given the program's answers.
START_COMMANDS = ("get_settings", "get_today_inbox")


def program_answers(desk):
    """The program's own answers to its pages' first commands in this desktop's home, taken before
    it runs (bench/references/command_answers.cpp), in a folder for the like-the-program page."""
    answers = os.path.join(desk.work, "answers")
    os.makedirs(answers, exist_ok=True)
    if subprocess.run([reference_path(desk.build, "fennick_command_answers"), answers, *START_COMMANDS],
                      env=desk.env).returncode != 0:
        raise SystemExit("the program's answers to its pages' first commands could not be taken")
    return answers


def first_paint_of(desk, argv, port, url, env_extra=None, with_tray=False):
    """Milliseconds from the spawn to the page's first contentful paint (and to the tray icon)."""
    env = dict(desk.env, QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{port}", **(env_extra or {}))
    t0 = time.time()
    p = desk.spawn(argv, env=env)
    try:
        t_tray = wait_until(lambda: desk.tray_icon_present() and time.time(), 20, 0.005) if with_tray else None
        fcp = wait_until(lambda: cdp_eval(port, url, FIRST_PAINT), 30, 0.05)
    finally:
        stop(p)
    return (fcp - t0 * 1000 if fcp else None), ((t_tray - t0) * 1000 if t_tray else None)


def bench_startup(args):
    """Each run starts, on a fresh desktop and one after the other (the order turned round every
    run, so that all see the same machine load): the program; a bare page like it (its engine
    settings, window and capture page, given the program's answers: the same page to load and
    paint, without the program); and a bare web view with the engine's defaults on a small page."""
    taken = {"app": [], "bare_like": [], "bare": [], "tray": []}
    ratios = {"bare_like": [], "bare": []}
    loads = []
    bare_binary = reference_path(args.build, "fennick_bare_page")
    frontend = os.path.join(ROOT, "frontend/build")
    kinds = ("app", "bare_like", "bare")
    for i in range(args.runs):
        desk = Desktop(args.build)
        try:
            answers = program_answers(desk)
            loads.append(load_now())
            measured = {}
            for which in kinds[i % 3:] + kinds[:i % 3]:
                if which == "app":
                    measured["app"] = first_paint_of(desk, [app_path(args.build)], free_port(), "fennick://localhost/",
                                                     with_tray=True)
                elif which == "bare_like":
                    measured["bare_like"] = first_paint_of(desk, [bare_binary, "--like-fennick", frontend, answers, "1"],
                                                           free_port(), "fennick://localhost/")
                else:
                    measured["bare"] = first_paint_of(desk, [bare_binary, "1"], free_port(), "about:blank")
            fcp, t_tray = measured["app"]
            if t_tray:
                taken["tray"].append(t_tray)
            for k in kinds:
                if measured[k][0]:
                    taken[k].append(measured[k][0])
            for k in ratios:
                if fcp and measured[k][0]:
                    ratios[k].append(fcp / measured[k][0])
        finally:
            desk.close()
    summary = lambda xs: {"median": round(statistics.median(xs)) if xs else None, "all": [round(x) for x in xs]}
    spread = lambda xs: {"median": round(statistics.median(xs), 2), "min": round(min(xs), 2),
                         "max": round(max(xs), 2)} if xs else None
    print(json.dumps({
        "runs": args.runs,
        "load": load_summary(loads),
        "first_paint_ms": summary(taken["app"]),
        "bare_like_first_paint_ms": summary(taken["bare_like"]),
        "bare_first_paint_ms": summary(taken["bare"]),
        "tray_icon_ms": summary(taken["tray"]),
        "ratio_to_bare_like": spread(ratios["bare_like"]),
        "ratio_to_bare": spread(ratios["bare"]),
    }, indent=2))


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


def process_kind(pid, root):
    if pid == root:
        return "browser"
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argv = f.read().replace(b"\0", b" ").split()  # the engine rewrites its title into one string
    except OSError:
        return "other"
    for arg in argv:
        if arg.startswith(b"--type="):
            return arg[7:].decode(errors="replace")  # zygote, renderer, gpu-process, utility
    return "other"


PAGE = os.sysconf("SC_PAGE_SIZE")
PFN_MASK = (1 << 55) - 1


def resident_frames(pid):
    """The physical page frames of the process's resident pages (root reads them from pagemap),
    or None where they cannot be read."""
    ranges = []
    try:
        with open(f"/proc/{pid}/smaps") as f:
            start = end = None
            for line in f:
                head = line.split(None, 1)[0]
                if "-" in head and not head.endswith(":"):
                    start, end = (int(v, 16) for v in head.split("-"))
                elif head == "Rss:" and int(line.split()[1]) > 0:
                    ranges.append((start, end))
        frames = set()
        with open(f"/proc/{pid}/pagemap", "rb") as pagemap:
            for start, end in ranges:
                for chunk in range(start, end, PAGE * 65536):
                    count = min(65536, (end - chunk) // PAGE)
                    pagemap.seek(chunk // PAGE * 8)
                    entries = array.array("Q", pagemap.read(count * 8))
                    frames.update(e & PFN_MASK for e in entries if e >> 63)
    except OSError:
        return None
    frames.discard(0)  # what an unprivileged reader gets for every page
    return frames or None


def tree_memory(pid):
    """Memory of the process tree in MiB: PSS, private (pages no other process maps, summed over
    the processes), distinct resident pages (every page any process of the tree maps, counted
    once: pages its processes share among themselves count too), anonymous and the PSS of shared
    memory, in total and PSS by kind of process (browser, zygote, renderer, ...), with the process
    count."""
    total = {"pss": 0, "private": 0, "anon": 0, "shmem": 0}
    by_kind, count = {}, {}
    frames = set()
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                lines = f.readlines()
        except OSError:
            continue
        values = {"pss": 0, "private": 0, "anon": 0, "shmem": 0}
        for line in lines:
            if line.startswith("Pss:"):
                values["pss"] += int(line.split()[1])
            elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                values["private"] += int(line.split()[1])
            elif line.startswith("Anonymous:"):
                values["anon"] += int(line.split()[1])
            elif line.startswith("Pss_Shmem:"):
                values["shmem"] += int(line.split()[1])
        kind = process_kind(p, pid)
        by_kind[kind] = by_kind.get(kind, 0) + values["pss"] / 1024
        count[kind] = count.get(kind, 0) + 1
        for k in total:
            total[k] += values[k] / 1024
        if frames is not None:
            own = resident_frames(p)
            frames = None if own is None else frames | own
    total["distinct"] = len(frames) * PAGE / 2**20 if frames is not None else None
    return total, by_kind, count


MEASURES = ("pss", "private", "distinct", "anon", "shmem")


def median_or_none(values):
    values = [v for v in values if v is not None]
    return round(statistics.median(values), 1) if values else None


def summarise(taken):
    kinds = sorted({k for t in taken for k in t[1]})
    out = {m: median_or_none(t[0][m] for t in taken) for m in MEASURES}
    out["pss_by_kind"] = {k: round(statistics.median(t[1].get(k, 0) for t in taken), 1) for k in kinds}
    out["processes"] = {k: max(t[2].get(k, 0) for t in taken) for k in kinds}
    return out


def memory_of(pids, samples=5, loads=None):
    """Medians over a few samples a second apart, the trees sampled together each time (other
    programs on the machine move PSS); the load average of each sample goes to `loads`."""
    taken = [[] for _ in pids]
    for i in range(samples):
        if loads is not None:
            loads.append(load_now())
        for pid, into in zip(pids, taken):
            into.append(tree_memory(pid))
        if i + 1 < samples:
            time.sleep(1)
    return [summarise(t) for t in taken]


def visible_windows(desk, pid):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", ".*"], env=desk.env,
                         capture_output=True, text=True).stdout.split()
    shown = []
    for wid in out:
        info = subprocess.run(["xwininfo", "-id", wid], env=desk.env, capture_output=True, text=True).stdout
        size = re.search(r"Width: (\d+)\s+Height: (\d+)", info.replace("\n", " "))
        if "IsViewable" in info and size and int(size.group(1)) >= 100 and int(size.group(2)) >= 100:
            shown.append(wid)
    return shown


def close_windows(desk, pid):
    """Closes every window of the process through the window manager (Alt+F4 in openbox)."""
    for wid in visible_windows(desk, pid):
        subprocess.run(["xdotool", "windowactivate", "--sync", wid], env=desk.env, capture_output=True)
        subprocess.run(["xdotool", "key", "alt+F4"], env=desk.env)
    wait_until(lambda: not visible_windows(desk, pid), 10, 0.2)


STATES = (("main_shown", 1), ("both_windows", 2), ("hidden_60s", 2))
# The references: a bare page with the engine's defaults, and one with the program's engine
# settings, window sizes and pages, given the program's answers (bench/references/bare_page.cpp).
REFERENCES = ("bare", "bare_like")
ELEMENTS = "document.querySelectorAll('*').length"


def same_pages(port, like_port, urls):
    """The element count of each page of the program, checked against the like-the-program page's:
    a page that did not get what the program's got shows less, and the comparison would flatter us."""
    counts = {}
    for url in urls:
        ours = answer(port, url, ELEMENTS)
        like = answer(like_port, url, ELEMENTS)
        if not isinstance(ours, int) or ours != like:
            raise SystemExit(f"memory: the like-the-program page {url} shows {like} elements, the program's {ours}: "
                             "it no longer gets what the program's page gets")
        counts[url] = ours
    return counts


def memory_run(args, run, idle_minutes):
    """One run: the program and both bare pages with as many windows, side by side on one desktop,
    so that all three see the same sharing of the engine's libraries and the same machine load.
    Every page runs with a DevTools endpoint, as the program does here."""
    desk = Desktop(args.build)
    result, loads = {}, []
    bare_binary = reference_path(args.build, "fennick_bare_page")
    frontend = os.path.join(ROOT, "frontend/build")
    answers = program_answers(desk)
    ports = {}

    def references(windows):
        ports.update(bare=free_port(), bare_like=free_port())
        argv = {"bare": [bare_binary, str(windows)],
                "bare_like": [bare_binary, "--like-fennick", frontend, answers, str(windows)]}
        procs = {k: desk.spawn(argv[k], env=dict(desk.env, QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{ports[k]}"))
                 for k in REFERENCES}
        pages = {"bare": "about:blank", "bare_like": "fennick://localhost/settings" if windows > 1 else "fennick://localhost/"}
        for k in REFERENCES:
            answer(ports[k], pages[k], "document.readyState === 'complete'")
        return procs

    try:
        port = free_port()
        refs = references(1)
        app = start_app(desk, port)
        answer(port, "fennick://localhost/", "document.readyState === 'complete'")
        time.sleep(8)
        measured = memory_of([app.pid] + [refs[k].pid for k in REFERENCES], loads=loads)
        result["main_shown"] = dict(zip(("fennick",) + REFERENCES, measured))
        # Counted after the samples, in every state, so that the counting itself is never measured.
        result["elements"] = {"main_shown": same_pages(port, ports["bare_like"], ["fennick://localhost/"])}
        for p in refs.values():
            stop(p)

        refs = references(2)
        cdp_eval(port, "fennick://localhost/",
                 "(() => { const a = [...document.querySelectorAll('a')].find((e) => e.textContent.trim() === 'Settings');"
                 " a.click(); return true })()")
        answer(port, "fennick://localhost/settings", "document.readyState === 'complete'")
        time.sleep(8)
        both = ["fennick://localhost/", "fennick://localhost/settings"]
        measured = memory_of([app.pid] + [refs[k].pid for k in REFERENCES], loads=loads)
        result["both_windows"] = dict(zip(("fennick",) + REFERENCES, measured))
        result["elements"]["both_windows"] = same_pages(port, ports["bare_like"], both)
        for p in [app] + list(refs.values()):
            close_windows(desk, p.pid)
        time.sleep(60)
        measured = memory_of([app.pid] + [refs[k].pid for k in REFERENCES], loads=loads)
        result["hidden_60s"] = dict(zip(("fennick",) + REFERENCES, measured))
        result["elements"]["hidden_60s"] = result["elements"]["both_windows"]  # hiding changes no page
        idle = []
        for minute in range(idle_minutes):
            time.sleep(55)
            idle.append(memory_of([app.pid], loads=loads)[0])
        if idle:
            result["idle"] = idle
        for p in refs.values():
            stop(p)
        stop(app)
    finally:
        desk.close()
    for case, _ in STATES:
        for ref in REFERENCES:
            for m in MEASURES:
                ours, theirs = result[case]["fennick"][m], result[case][ref][m]
                result[case][f"above_{ref}_{m}"] = round(ours - theirs, 1) if None not in (ours, theirs) else None
    result["loads"] = loads
    return result


def slope_per_hour(values):
    """Least-squares slope of per-minute samples, extrapolated to an hour."""
    n = len(values)
    mean_x, mean_y = (n - 1) / 2, statistics.mean(values)
    num = sum((i - mean_x) * (v - mean_y) for i, v in enumerate(values))
    den = sum((i - mean_x) ** 2 for i in range(n))
    return round(num / den * 60, 2)


def bench_memory(args):
    runs = [memory_run(args, i, args.idle_minutes if i == 0 else 0) for i in range(args.runs)]
    report = {"runs": args.runs, "unit": "MiB", "load": load_summary([l for r in runs for l in r["loads"]]),
              "states": {}}
    for case, windows in STATES:
        state = {"bare_windows": windows, "elements": runs[0]["elements"][case]}
        for who in ("fennick",) + REFERENCES:
            taken = [r[case][who] for r in runs]
            kinds = sorted({k for t in taken for k in t["pss_by_kind"]})
            state[who] = {m: median_or_none([t[m] for t in taken]) for m in MEASURES}
            state[who]["pss_by_kind"] = {k: median_or_none([t["pss_by_kind"].get(k, 0) for t in taken]) for k in kinds}
            state[who]["processes"] = {k: max(t["processes"].get(k, 0) for t in taken) for k in kinds}
        for ref in REFERENCES:
            for m in MEASURES:
                above = [r[case][f"above_{ref}_{m}"] for r in runs]
                state[f"above_{ref}_{m}"] = {"median": median_or_none(above), "all": above}
        report["states"][case] = state
    idle = runs[0].get("idle")
    if idle and len(idle) >= 2:
        report["hidden_idle"] = {"minutes": len(idle)}
        for m in MEASURES:
            values = [s[m] for s in idle]
            if None in values:
                continue
            report["hidden_idle"][f"{m}_per_minute"] = values
            report["hidden_idle"][f"{m}_growth_per_hour_extrapolated"] = slope_per_hour(values)
    print(json.dumps(report, indent=2))


# --- CPU time under each rendering backend -------------------------------------------------

def tree_cpu_ms(pid):
    """User and system CPU time of the process tree so far, in milliseconds."""
    tick = os.sysconf("SC_CLK_TCK")
    total = 0
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except (OSError, IndexError, ValueError):
            pass
    return total * 1000 / tick


def cpu_of(pid, action, settle=1.0):
    before = tree_cpu_ms(pid)
    action()
    time.sleep(settle)
    return tree_cpu_ms(pid) - before


def write_big_note(desk, records):
    os.makedirs(desk.notes, exist_ok=True)
    note = os.path.join(desk.notes, datetime.date.today().strftime("%Y-%m-%d.md"))
    with open(note, "w", encoding="utf-8") as f:
        for i in range(records):
            f.write(f"- {9 + i // 3600 % 12:02d}:{i // 60 % 60:02d} record {i} with a few words of text #tag{i % 7}\n")


def xdo(desk, *args):
    subprocess.run(["xdotool", *args], env=desk.env, capture_output=True)


def cpu_run(args, backend):
    """Typing into the capture page, scrolling the today view of a 1,000-record note with the
    mouse wheel, and opening the settings window, each as CPU time of the whole process tree."""
    desk = Desktop(args.build)
    out = {}
    try:
        write_big_note(desk, 1000)
        port = free_port()
        env = dict(desk.env, QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{port}")
        if backend != "default":
            env["QT_QUICK_BACKEND"] = backend
        app = desk.spawn([app_path(args.build)], env=env)
        page = "fennick://localhost/"
        wait_until(lambda: cdp_eval(port, page, "!!document.querySelector('textarea.capture-input')"), 30, 0.2)
        time.sleep(3)
        wid = wait_until(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Fennick$"],
                                                env=desk.env, capture_output=True, text=True).stdout.split(), 10, 0.1)
        xdo(desk, "windowactivate", "--sync", wid[0])
        geo = dict(re.findall(r"(\w+)=(\d+)", subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid[0]],
                                                              env=desk.env, capture_output=True, text=True).stdout))
        cx, cy = int(geo["X"]) + int(geo["WIDTH"]) // 2, int(geo["Y"]) + int(geo["HEIGHT"]) // 2
        out["idle_3s"] = cpu_of(app.pid, lambda: time.sleep(2), settle=1.0)
        cdp_eval(port, page, "(() => { document.querySelector('textarea.capture-input').focus(); return true })()")
        out["type_200_chars"] = cpu_of(app.pid, lambda: xdo(desk, "type", "--delay", "15", "x" * 200))
        cdp_eval(port, page, "(() => { document.querySelector('.view-tabs button:nth-child(2)').click(); return true })()")
        wait_until(lambda: cdp_eval(port, page, "document.querySelectorAll('.record-card').length > 0"), 30, 0.2)
        time.sleep(2)
        xdo(desk, "mousemove", str(cx), str(cy + 80))
        out["scroll_today_1000"] = cpu_of(app.pid, lambda: xdo(desk, "click", "--repeat", "60", "--delay", "30", "5"))
        # The wheel must have moved the list (the figure is no use otherwise).
        out["scrolled_px"] = cdp_eval(port, page, "Math.max(...[...document.querySelectorAll('*')].map((e) => e.scrollTop))")
        click = ("(() => { const a = [...document.querySelectorAll('a')].find((e) => e.textContent.trim() === 'Settings');"
                 " a.click(); return true })()")

        def open_settings():
            cdp_eval(port, page, click)
            wait_until(lambda: cdp_eval(port, "fennick://localhost/settings*",
                                        "!!document.querySelector('.settings-shell')"), 30, 0.1)
        out["open_settings"] = cpu_of(app.pid, open_settings, settle=2.0)
        stop(app)
    finally:
        desk.close()
    return out


def bench_cpu(args):
    backends = args.backends.split(",")
    taken = {b: [] for b in backends}
    for i in range(args.runs):
        for b in (backends if i % 2 == 0 else list(reversed(backends))):
            taken[b].append(cpu_run(args, b))
    report = {"runs": args.runs, "unit": "ms of CPU time, whole process tree", "backends": {}}
    for b, runs in taken.items():
        report["backends"][b] = {}
        for k in runs[0]:
            values = [round(r[k]) for r in runs if isinstance(r.get(k), (int, float))]
            report["backends"][b][k] = {"median": round(statistics.median(values)) if values else None, "all": values}
    print(json.dumps(report, indent=2))


# --- hotkey to note -------------------------------------------------------------------------

def press_to_note(desk, note, marker, loads):
    """Milliseconds from the quick-append press (xdotool's start included) to `marker` in `note`,
    with the clipboard holding it; None when it never lands."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=marker.encode(), env=desk.env)
    wait_until(lambda: subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=desk.env,
                                      capture_output=True).stdout == marker.encode(), 5, 0.01)

    def landed():
        try:
            with open(note, encoding="utf-8") as f:
                return marker in f.read()
        except OSError:
            return False

    loads.append(load_now())
    t0 = time.perf_counter()
    subprocess.Popen(["xdotool", "key", "ctrl+alt+v"], env=desk.env)
    ok = wait_until(landed, 10, 0.001)
    return (time.perf_counter() - t0) * 1000 if ok else None


def bench_hotkey(args):
    """The program on one desktop and the reference (bench/references/hotkey_append.cpp: a bare X11
    client grabbing the same keys on the root window and appending the clipboard's text with
    fdatasync) on another, each pressed in turn, the order turned round every press, so that both
    see the same machine; each waits for the record in its own file."""
    desk, bare = Desktop(args.build), Desktop(args.build, services=False)
    taken = {"fennick": [], "reference": []}
    loads = []
    try:
        port = free_port()
        app = start_app(desk, port)
        wait_until(lambda: cdp_eval(port, "fennick://localhost/", "document.readyState === 'complete'"), 30, 0.2)
        os.makedirs(os.path.join(bare.work, "notes"))
        today = datetime.date.today().strftime("%Y-%m-%d.md")
        notes = {"fennick": os.path.join(desk.notes, today), "reference": os.path.join(bare.work, "notes", today)}
        ref = bare.spawn([reference_path(args.build, "fennick_hotkey_append"), notes["reference"]],
                         stdout=subprocess.PIPE, text=True)
        if ref.stdout.readline().strip() != "ready":
            raise SystemExit("hotkey: the reference could not grab Ctrl+Alt+V")
        desks = {"fennick": desk, "reference": bare}
        for i in range(args.presses + 1):  # the first press of each warms up
            for who in (("fennick", "reference") if i % 2 else ("reference", "fennick")):
                ms = press_to_note(desks[who], notes[who], f"bench-{who}-{i}-{time.time_ns()}", loads)
                taken[who].append(ms if i > 0 else None)
                time.sleep(0.3)  # the program's notification goes out after the record
        stop(app)
    finally:
        desk.close()
        bare.close()
    pairs = [(o, r) for o, r in zip(taken["fennick"], taken["reference"]) if o is not None and r is not None]
    ratios = [o / r for o, r in pairs]

    def summary(values):
        values = [v for v in values if v is not None]
        return {"p50_ms": round(statistics.median(values), 1) if values else None,
                "p90_ms": round(sorted(values)[max(0, int(len(values) * 0.9) - 1)], 1) if values else None,
                "all_ms": [round(v, 1) for v in values]}

    print(json.dumps({
        "presses": len(pairs),
        "load": load_summary(loads),
        "fennick": summary(taken["fennick"]),
        "reference": summary(taken["reference"]),
        "ratio": {"median": round(statistics.median(ratios), 2), "min": round(min(ratios), 2),
                  "max": round(max(ratios), 2)} if ratios else None,
    }, indent=2))


# --- make run -------------------------------------------------------------------------------

def main_window_mapped(desk):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Fennick$"], env=desk.env,
                       capture_output=True, text=True)
    return r.returncode == 0 and r.stdout.strip() != ""


def bench_makerun(args):
    """Each run is a `make run` in this tree after one that built whatever was due, on a fresh
    desktop: the time to main's window and to its first paint, and what it printed."""
    window, paint, printed, loads = [], [], [], []
    for i in range(args.runs + 1):  # the first run builds what is due and is not counted
        desk = Desktop(args.build)
        try:
            port = free_port()
            out = os.path.join(desk.work, "make.out")
            env = dict(desk.env, QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{port}")
            loads.append(os.getloadavg()[0])
            t0 = time.time()
            p = desk.spawn(["make", "run"], env=env, cwd=ROOT, stdout=open(out, "w"), stderr=subprocess.STDOUT,
                           start_new_session=True)
            t_window = wait_until(lambda: main_window_mapped(desk) and time.time(), 600, 0.01)
            fcp = wait_until(lambda: cdp_eval(port, "fennick://localhost/", FIRST_PAINT), 60, 0.05)
            os.killpg(p.pid, signal.SIGTERM)  # make and the program it started
            p.wait()
            with open(out, encoding="utf-8", errors="replace") as f:
                lines = [line.rstrip("\n") for line in f if line.strip()]
            if i > 0 and t_window:
                window.append((t_window - t0) * 1000)
                if fcp:
                    paint.append(fcp - t0 * 1000)
                printed.append(lines)
        finally:
            desk.close()
    median = lambda xs: round(statistics.median(xs)) if xs else None
    print(json.dumps({
        "runs": len(window),
        "window_ms": {"median": median(window), "all": [round(x) for x in window]},
        "first_paint_ms": {"median": median(paint), "all": [round(x) for x in paint]},
        "load_average": {"median": round(statistics.median(loads[1:]), 1) if len(loads) > 1 else None,
                         "min": round(min(loads[1:]), 1) if len(loads) > 1 else None,
                         "max": round(max(loads[1:]), 1) if len(loads) > 1 else None},
        "printed_lines": printed[-1] if printed else None,
    }, indent=2, ensure_ascii=False))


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
    return memory_of([pid], samples)[0]["pss_by_kind"].get("renderer", 0)


def bench_today(args):
    """One fresh desktop per run with the program and, beside it, a bare page like it (its engine
    settings, window and capture page, given the program's own answers; a long one fetched by URL,
    as the program's are): the page's work is the same, the program's native side is what differs.
    On each in turn (the order turned round every run), the today view opened on an empty note,
    then, with the note written (and the program's answer for it taken), on `records` records; the
    renderers' PSS with the empty view shown and with the records shown."""
    runs, loads = [], []
    bare_binary = reference_path(args.build, "fennick_bare_page")
    frontend = os.path.join(ROOT, "frontend/build")
    shown = (f"return document.querySelector('.inbox-toolbar .status')?.textContent.endsWith('今日 {args.records} 条')"
             " && !!document.querySelector('.record-card')")
    url = "fennick://localhost/"
    for i in range(args.runs):
        desk = Desktop(args.build)
        try:
            answers = program_answers(desk)
            loads.append(load_now())
            ports = {"fennick": free_port(), "like": free_port()}
            procs = {"fennick": start_app(desk, ports["fennick"]),
                     "like": desk.spawn([bare_binary, "--like-fennick", frontend, answers, "1"],
                                        env=dict(desk.env, QTWEBENGINE_REMOTE_DEBUGGING=f"127.0.0.1:{ports['like']}"))}
            order = ("fennick", "like") if i % 2 == 0 else ("like", "fennick")
            for who in order:
                if not wait_until(lambda: cdp_eval(ports[who], url, "!!document.querySelector('textarea.capture-input')"),
                                  30, 0.2):
                    raise SystemExit(f"today: the capture page of {who} did not load")
            time.sleep(3)
            run = {}
            for who in order:
                run[f"{who}_empty_open_ms"] = cdp_eval(
                    ports[who], url, TIMED_CLICK % ("'今日'", "return !!document.querySelector('.empty-state')"))
            time.sleep(3)
            for who in order:
                run[f"{who}_renderer_empty_mib"] = renderer_pss_mib(procs[who].pid)
                cdp_eval(ports[who], url, TIMED_CLICK % ("'捕捉'", "return !!document.querySelector('textarea')"))
            os.makedirs(desk.notes, exist_ok=True)
            note = os.path.join(desk.notes, datetime.date.today().strftime("%Y-%m-%d.md"))
            with open(note, "w", encoding="utf-8") as f:
                f.write(today_note_text(args.records))
            program_answers(desk)  # the long day's answer, for the like-the-program page
            for who in order:
                run[f"{who}_open_ms"] = cdp_eval(ports[who], url, TIMED_CLICK % ("'今日'", shown), timeout=120)
            time.sleep(3)
            for who in order:
                run[f"{who}_renderer_records_mib"] = renderer_pss_mib(procs[who].pid)
                run[f"{who}_cards_in_dom"] = cdp_eval(ports[who], url, "document.querySelectorAll('.record-card').length")
            runs.append(run)
            for p in procs.values():
                stop(p)
        finally:
            desk.close()
    keys = [f"{who}_{k}" for who in ("fennick", "like") for k in ("open_ms", "empty_open_ms")]
    numbers = [r for r in runs if all(isinstance(r.get(k), (int, float)) for k in keys)]

    def median(key):
        return round(statistics.median(r[key] for r in numbers), 1) if numbers else None

    ratios = [r["fennick_open_ms"] / r["like_open_ms"] for r in numbers]
    print(json.dumps({
        "records": args.records,
        "load": load_summary(loads),
        "note_bytes": len(today_note_text(args.records).encode()),
        "runs": len(numbers),
        "open_ms_median": median("fennick_open_ms"),
        "like_open_ms_median": median("like_open_ms"),
        "empty_open_ms_median": median("fennick_empty_open_ms"),
        "like_empty_open_ms_median": median("like_empty_open_ms"),
        "ratio_to_like": {"median": round(statistics.median(ratios), 2), "min": round(min(ratios), 2),
                          "max": round(max(ratios), 2)} if ratios else None,
        "renderer_above_empty_mib_median": round(statistics.median(
            r["fennick_renderer_records_mib"] - r["fennick_renderer_empty_mib"] for r in numbers), 1) if numbers else None,
        "like_renderer_above_empty_mib_median": round(statistics.median(
            r["like_renderer_records_mib"] - r["like_renderer_empty_mib"] for r in numbers), 1) if numbers else None,
        "all": runs,
    }, indent=2))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["startup", "memory", "cpu", "hotkey", "today", "makerun"])
    parser.add_argument("--build", default=os.path.join(ROOT, "build/release"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle-minutes", type=int, default=10)
    parser.add_argument("--presses", type=int, default=20)
    parser.add_argument("--records", type=int, default=50000)
    parser.add_argument("--backends", default="default,rhi",
                        help="QT_QUICK_BACKEND values for cpu; default is the program's own choice")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    # The pages are read through the end-to-end tests' DevTools client.
    if subprocess.run(["bash", os.path.join(ROOT, "scripts/install-npm.sh"), "tests/e2e"], cwd=ROOT).returncode != 0:
        raise SystemExit("the DevTools client's npm packages could not be installed")
    try:
        {"startup": bench_startup, "memory": bench_memory, "cpu": bench_cpu, "hotkey": bench_hotkey,
         "today": bench_today, "makerun": bench_makerun}[args.what](args)
    except NoAnswer as e:
        raise SystemExit(f"{args.what}: no result: {e}")


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
