// Wayland desktops for the scenarios: Debian's xdg-desktop-portal on the session's bus, with a
// GlobalShortcuts backend of the tests' own (env/shortcuts_backend.py), with none, or with KDE's
// real one (xdg-desktop-portal-kde); weston with XWayland; and KDE Plasma's own compositor,
// kwin_wayland with its XWayland and kglobalaccel, whose input takes real key presses.
import { spawn, execFile as execFileCb } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs';
import path from 'node:path';
import { env, waitFor, within } from './harness.mjs';

const execFile = promisify(execFileCb);
const here = path.dirname(new URL(import.meta.url).pathname);

const PORTAL = 'org.freedesktop.portal.Desktop';
const BACKEND = 'org.freedesktop.impl.portal.desktop.fennicke2e';
const DESKTOP = 'fennick-e2e';
let count = 0;

/** The process id of the program that owns `name` on the session bus, or null. */
async function ownerPid(name) {
  const { stdout } = await execFile(
    'dbus-send',
    ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.GetConnectionUnixProcessID', `string:${name}`],
    { timeout: 5000 },
  ).catch(() => ({ stdout: '' }));
  const m = /uint32 (\d+)/.exec(stdout);
  return m ? Number(m[1]) : null;
}

/** Sets the environment of the services the session bus starts from now on (values '' for unset). */
async function setActivationEnvironment(vars) {
  const entries = Object.entries(vars).map(([k, v]) => `'${k}': '${String(v ?? '').replaceAll("'", "\\'")}'`);
  await execFile(
    'gdbus',
    ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.UpdateActivationEnvironment', `{${entries.join(', ')}}`],
    { timeout: 5000 },
  );
}

async function hasOwner(name) {
  const { stdout } = await execFile(
    'dbus-send',
    ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', `string:${name}`],
    { timeout: 5000 },
  );
  return stdout.includes('boolean true');
}

function started(proc, what) {
  const exited = new Promise((resolve) => {
    proc.on('exit', (code, signal) => resolve({ code, signal }));
    proc.on('error', (e) => resolve({ error: e.message }));
  });
  return {
    proc,
    exited,
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
      await within(10000, `${what} to end`, exited);
    },
  };
}

/**
 * Starts the portal with a backend whose BindShortcuts answers `answer` (0 bound, 1 cancelled,
 * 2 failed; 'silent' leaves CreateSession unanswered, 'hold' BindShortcuts; a malformed answer as
 * env/shortcuts_backend.py names them, e.g. 'shortcuts a(ss)') and leaves the ids in `leftOut`
 * unbound, or with no GlobalShortcuts backend at all (`answer` null); with `faulty`, the backend
 * script plays the portal itself, one that forwards what the real one never does ('session_handle
 * u'). Resolves once the portal owns its name. `calls(name)` are the backend's calls of that name
 * so far; `emit(line)` makes the backend send a signal ("activate show_capture").
 */
export async function startPortal({ answer = null, leftOut = [], faulty = false } = {}) {
  if (await hasOwner(PORTAL)) throw new Error('a portal already runs on the session bus');
  const dir = path.join(env.root, 'portals', String(++count));
  fs.mkdirSync(dir, { recursive: true });
  const log = fs.openSync(path.join(env.logs, `portal-${count}.log`), 'w');
  let backend = null;
  let lines = [];
  if (answer !== null) {
    const name = faulty ? PORTAL : BACKEND;
    const proc = spawn('/usr/bin/python3', [path.join(here, '..', 'env', 'shortcuts_backend.py'), name, String(answer), leftOut.join(',')], {
      stdio: ['pipe', 'pipe', log],
    });
    backend = started(proc, 'the portal backend');
    lines = linesOf(proc.stdout, { json: true });
    await waitFor('the portal backend', () => lines.includes('ready'));
    fs.writeFileSync(
      path.join(dir, `${DESKTOP}.portal`),
      `[portal]\nDBusName=${BACKEND}\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts\nUseIn=${DESKTOP}\n`,
    );
  }
  const portal = faulty
    ? null
    : started(
        spawn('/usr/libexec/xdg-desktop-portal', ['--verbose'], {
          env: { ...process.env, XDG_DESKTOP_PORTAL_DIR: dir, XDG_CURRENT_DESKTOP: DESKTOP },
          stdio: ['ignore', log, log],
        }),
        'the portal',
      );
  await waitFor('the portal on the session bus', () => hasOwner(PORTAL));
  return {
    calls: (name) => lines.filter((l) => l.call === name),
    async waitForCall(name, timeout = 20000) {
      return waitFor(`the portal backend's ${name}`, () => this.calls(name)[0], { timeout });
    },
    async emit(command) {
      const before = lines.length;
      backend.proc.stdin.write(`${command}\n`);
      const ack = await waitFor(`the backend to ${command}`, () => lines.slice(before).find((l) => l.emitted || l.error));
      if (ack.error) throw new Error(ack.error);
    },
    async stop() {
      await portal?.stop();
      await backend?.stop();
      await waitFor('the portal to leave the bus', async () => !(await hasOwner(PORTAL)));
      fs.closeSync(log);
    },
  };
}

/**
 * Starts weston with XWayland (the X11 backend on the session's Xvfb display: see the scenario).
 * Resolves with the Wayland socket's name and XWayland's display once weston listens on both.
 */
export async function startWeston() {
  const socket = `fennick-e2e-${process.pid}-${++count}`;
  const logFile = path.join(env.logs, `weston-${count}.log`);
  const proc = spawn(
    'weston',
    ['--backend=x11-backend.so', '--xwayland', `--socket=${socket}`, '--idle-time=0', '--width=1024', '--height=768', `--log=${logFile}`],
    { stdio: ['ignore', 'ignore', 'ignore'] },
  );
  const weston = started(proc, 'weston');
  try {
    const display = await waitFor(
      "weston's XWayland display",
      () => {
        if (proc.exitCode !== null) throw new Error(`weston exited: ${fs.readFileSync(logFile, 'utf8')}`);
        const m = /xserver listening on display (:\d+)/.exec(fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : '');
        return m && fs.existsSync(path.join(process.env.XDG_RUNTIME_DIR, socket)) ? m[1] : false;
      },
      { timeout: 20000 },
    );
    return { socket, display, stop: () => weston.stop(), running: () => proc.exitCode === null && proc.signalCode === null };
  } catch (e) {
    await weston.stop();
    throw e;
  }
}

/** Lines of a child's output stream, as they come; with `json`, each non-empty one parsed. */
function linesOf(stream, { json = false } = {}) {
  const lines = [];
  let rest = '';
  stream.on('data', (b) => {
    rest += b;
    const parts = rest.split('\n');
    rest = parts.pop();
    if (!json) lines.push(...parts);
    else for (const l of parts) if (l) lines.push(JSON.parse(l));
  });
  return lines;
}

const KDE_BACKEND = 'org.freedesktop.impl.portal.desktop.kde';
const KDE_BACKEND_BIN = '/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde';

/**
 * Debian's xdg-desktop-portal with its installed backends (its own folder of .portal files, as a
 * desktop has it) for a session whose desktop is `desktop`, KDE's backend started first in the
 * desktop's environment `desktopEnv`, as the session's service manager would; the bus starts
 * either again in that environment (D-Bus activation) once it is gone and called. `backendLog()`
 * is what KDE's first backend wrote (it logs every call), `portalLog()` what the first portal
 * wrote. `kill('portal' | 'backend')` kills the one that owns its name now, by its process id, and
 * resolves once that one has left the bus; `back(which)` calls the name, which the bus starts again, and
 * resolves once it has an owner.
 */
export async function startInstalledPortal(desktop, desktopEnv) {
  if (await hasOwner(PORTAL)) throw new Error('a portal already runs on the session bus');
  const activation = { ...desktopEnv, XDG_CURRENT_DESKTOP: desktop };
  await setActivationEnvironment(activation);
  const n = ++count;
  const log = fs.openSync(path.join(env.logs, `portal-${n}.log`), 'w');
  const backendProc = spawn(KDE_BACKEND_BIN, [], {
    env: { ...process.env, ...desktopEnv, XDG_CURRENT_DESKTOP: desktop, QT_LOGGING_RULES: 'xdp-kde-*.debug=true' },
    stdio: ['ignore', log, 'pipe'],
  });
  const backendLines = linesOf(backendProc.stderr);
  backendProc.stderr.on('data', (b) => fs.writeSync(log, b));
  const backend = started(backendProc, "KDE's portal backend");
  await waitFor("KDE's portal backend on the session bus", async () => {
    if (backendProc.exitCode !== null) throw new Error(`it exited: ${backendLines.join('\n')}`);
    return hasOwner(KDE_BACKEND);
  });
  const portalProc = spawn('/usr/libexec/xdg-desktop-portal', ['--verbose'], {
    env: { ...process.env, ...desktopEnv, XDG_CURRENT_DESKTOP: desktop, XDG_DESKTOP_PORTAL_DIR: undefined },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const portalLines = [...[portalProc.stdout, portalProc.stderr].map((stream) => {
    stream.on('data', (b) => fs.writeSync(log, b));
    return linesOf(stream);
  })];
  const portal = started(portalProc, 'the portal');
  await waitFor('the portal on the session bus', () => hasOwner(PORTAL));
  const names = { portal: PORTAL, backend: KDE_BACKEND };
  const kill = async (which) => {
    const pid = await ownerPid(names[which]);
    if (pid === null) throw new Error(`nothing owns ${names[which]}`);
    process.kill(pid, 'SIGKILL');
    // Gone from the bus; a caller may have had the bus start it again meanwhile.
    await waitFor(`${names[which]} to lose its owner`, async () => (await ownerPid(names[which])) !== pid);
    return pid;
  };
  return {
    backendLog: () => backendLines.join('\n'),
    portalLog: () => portalLines.flat().join('\n'),
    kill,
    // Called as any program's next portal request calls it, the bus starts it.
    async back(which) {
      await execFile('dbus-send', ['--session', '--print-reply', `--dest=${names[which]}`, '/', 'org.freedesktop.DBus.Peer.Ping'], { timeout: 20000 });
      await waitFor(`${names[which]} back on the bus`, () => hasOwner(names[which]));
    },
    async stop() {
      await portal.stop();
      await backend.stop();
      // Those the bus started in their place.
      for (const which of ['portal', 'backend']) if (await hasOwner(names[which])) await kill(which);
      await setActivationEnvironment(Object.fromEntries(Object.keys(activation).map((k) => [k, process.env[k]])));
      fs.closeSync(log);
    },
  };
}

/**
 * kglobalaccel, as KDE's System Settings reads and changes it (env/kglobalaccel.py): `request` is
 * 'components', 'shortcuts', 'active', 'set' or 'forget', with its arguments. Resolves with the
 * answer.
 */
export async function kglobalaccel(request, ...args) {
  const { stdout } = await execFile('/usr/bin/python3', [path.join(here, '..', 'env', 'kglobalaccel.py'), request, ...args], {
    timeout: 10000,
  });
  return JSON.parse(stdout);
}

/**
 * Another program's client of the portal's GlobalShortcuts (env/portal_client.py).
 * `bind(token, {id: trigger})` creates a session with those shortcuts and resolves with the
 * portal's answer; `events()` are its lines so far ({activated: id}, …).
 */
export async function portalClient() {
  const proc = spawn('/usr/bin/python3', [path.join(here, '..', 'env', 'portal_client.py')], { stdio: ['pipe', 'pipe', 'inherit'] });
  const client = started(proc, 'the portal client');
  const events = linesOf(proc.stdout, { json: true });
  await waitFor('the portal client', () => events.some((e) => e.ready));
  return {
    events: () => events,
    async bind(token, shortcuts) {
      const mark = events.length;
      proc.stdin.write(`bind ${token} ${Object.entries(shortcuts).map(([id, trigger]) => `${id}=${trigger}`).join(',')}\n`);
      const answer = await waitFor('the portal to answer the client', () => events.slice(mark).find((e) => 'response' in e || e.error));
      if (answer.error) throw new Error(answer.error);
      return answer;
    },
    stop: () => client.stop(),
  };
}

// Evdev key codes, as a keyboard sends them.
export const KEY = { ctrl: 29, alt: 56, j: 36, k: 37, n: 49, v: 47, f4: 62 };

/**
 * KDE Plasma's compositor as a Plasma session runs it, headless: kwin_wayland on a virtual output
 * with its own XWayland, hosting kglobalaccel on the session bus; a kwin script reports every
 * window it manages. `env` is the desktop's environment for its programs; `press(...keys)` types a
 * combination through kwin's own input; `windows()` are the windows kwin has managed so far.
 */
export async function startKde() {
  for (const name of ['org.kde.KWin', 'org.kde.kglobalaccel'])
    if (await hasOwner(name)) throw new Error(`${name} already runs on the session bus`);
  const n = ++count;
  const dir = path.join(env.root, 'kde', `${process.pid}-${n}`);
  fs.mkdirSync(dir, { recursive: true });
  // The installed binary carries a file capability that a container's bounding set may lack; a
  // copy has none. kwin's platform plug-in only loads into a program of that name.
  const kwin = path.join(dir, 'kwin_wayland');
  fs.copyFileSync('/usr/bin/kwin_wayland', kwin);
  fs.chmodSync(kwin, 0o755);
  const displayFile = path.join(dir, 'display');
  const sessionFile = path.join(dir, 'session.sh');
  // The session program that kwin starts with its display variables set: it tells XWayland's
  // display and lives as long as kwin.
  fs.writeFileSync(sessionFile, `#!/bin/sh\necho "$$ $DISPLAY" > ${displayFile}.new\nmv ${displayFile}.new ${displayFile}\nexec sleep infinity\n`);
  fs.chmodSync(sessionFile, 0o755);
  const socket = `fennick-e2e-kde-${process.pid}-${n}`;
  const desktop = {
    XDG_CURRENT_DESKTOP: 'KDE',
    XDG_SESSION_TYPE: 'wayland',
    KDE_SESSION_VERSION: '5',
    KDE_FULL_SESSION: 'true',
  };
  const proc = spawn(
    kwin,
    ['--virtual', '--xwayland', '--width', '1280', '--height', '800', '--socket', socket, '--exit-with-session', sessionFile],
    {
      env: { ...process.env, ...desktop, KWIN_WAYLAND_NO_PERMISSION_CHECKS: '1', QT_QPA_PLATFORM: undefined, DISPLAY: undefined, WAYLAND_DISPLAY: undefined },
      stdio: ['ignore', 'pipe', 'pipe'],
    },
  );
  const log = fs.createWriteStream(path.join(env.logs, `kwin-${n}.log`));
  proc.stdout.pipe(log);
  const kwinLines = linesOf(proc.stderr);
  proc.stderr.on('data', (b) => log.write(b));
  const compositor = started(proc, 'kwin');
  try {
    const [sessionPid, display] = await waitFor(
      "kwin's XWayland display",
      () => {
        if (proc.exitCode !== null) throw new Error(`kwin exited: ${kwinLines.join('\n')}`);
        return fs.existsSync(displayFile) && fs.readFileSync(displayFile, 'utf8').trim().split(' ');
      },
      { timeout: 30000 },
    );
    await waitFor('kglobalaccel in kwin', () => hasOwner('org.kde.kglobalaccel'), { timeout: 20000 });
    const script = path.join(dir, 'windows.js');
    fs.writeFileSync(
      script,
      `function report(c) { print("fennick-e2e window " + JSON.stringify({ caption: c.caption, class: String(c.resourceClass), pid: c.pid })); }
workspace.clientList().forEach(report);
workspace.clientAdded.connect(report);
`,
    );
    const kwinCall = (method, ...args) =>
      execFile('dbus-send', ['--session', '--print-reply', '--dest=org.kde.KWin', '/Scripting', `org.kde.kwin.Scripting.${method}`, ...args], { timeout: 10000 });
    await kwinCall('loadScript', `string:${script}`, 'string:fennick-e2e-windows');
    await kwinCall('start');
    const appEnv = { ...desktop, WAYLAND_DISPLAY: socket, DISPLAY: display, QT_QPA_PLATFORM: undefined };
    return {
      display,
      env: appEnv,
      windows: () =>
        kwinLines.filter((l) => l.startsWith('js: fennick-e2e window ')).map((l) => JSON.parse(l.slice('js: fennick-e2e window '.length))),
      async press(...keys) {
        await execFile(process.env.E2E_FAKE_KEYS, [keys.join('+')], { env: { ...process.env, WAYLAND_DISPLAY: socket }, timeout: 10000 });
      },
      /** X11 windows of the process on kwin's XWayland whose title is `title`, visible. */
      async visible(pid, title) {
        const { stdout } = await execFile('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid), '--name', `^${title}$`], {
          env: { ...process.env, DISPLAY: display },
          timeout: 10000,
        }).catch(() => ({ stdout: '' }));
        return stdout.split('\n').filter(Boolean);
      },
      async stop() {
        await compositor.stop();
        try {
          process.kill(Number(sessionPid));
        } catch {}
      },
    };
  } catch (e) {
    await compositor.stop();
    throw e;
  }
}

/**
 * Hides main through a channel of the test's own to the shell (the window operation that closing
 * uses; it takes the page's transport over, and the page's own channel is not needed after it).
 */
export async function hideMain(page) {
  const ok = await page.evaluate(async () => {
    if (!window.QWebChannel) {
      await new Promise((resolve, reject) => {
        const s = document.createElement('script');
        s.src = 'qrc:///qtwebchannel/qwebchannel.js';
        s.onload = resolve;
        s.onerror = reject;
        document.head.appendChild(s);
      });
    }
    const shell = await new Promise((resolve) => new window.QWebChannel(qt.webChannelTransport, (c) => resolve(c.objects.shell)));
    return new Promise((resolve) => {
      shell.answered.connect((id, answeredOk) => id === 913 && resolve(answeredOk));
      shell.call(shell.document, 913, 'window.hide', JSON.stringify({ label: 'main' }));
    });
  });
  if (ok !== true) throw new Error('window.hide was not answered with success');
}
