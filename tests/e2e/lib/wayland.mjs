// A Wayland desktop for the scenarios: Debian's xdg-desktop-portal on the session's bus, with a
// GlobalShortcuts backend of the tests' own (env/shortcuts_backend.py) or with none, and weston
// with XWayland.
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
 * 2 failed) and leaves the ids in `leftOut` unbound, or with no GlobalShortcuts backend at all
 * (`answer` null). Resolves once the portal
 * owns its name. `calls(name)` are the backend's calls of that name so far; `emit(line)` makes the
 * backend send a signal ("activate show_capture").
 */
export async function startPortal({ answer = null, leftOut = [] } = {}) {
  if (await hasOwner(PORTAL)) throw new Error('a portal already runs on the session bus');
  const dir = path.join(env.root, 'portals', String(++count));
  fs.mkdirSync(dir, { recursive: true });
  const log = fs.openSync(path.join(env.logs, `portal-${count}.log`), 'w');
  let backend = null;
  const lines = [];
  if (answer !== null) {
    const proc = spawn('/usr/bin/python3', [path.join(here, '..', 'env', 'shortcuts_backend.py'), BACKEND, String(answer), leftOut.join(',')], {
      stdio: ['pipe', 'pipe', log],
    });
    backend = started(proc, 'the portal backend');
    let rest = '';
    proc.stdout.on('data', (b) => {
      rest += b;
      const parts = rest.split('\n');
      rest = parts.pop();
      for (const l of parts) if (l) lines.push(JSON.parse(l));
    });
    await waitFor('the portal backend', () => lines.includes('ready'));
    fs.writeFileSync(
      path.join(dir, `${DESKTOP}.portal`),
      `[portal]\nDBusName=${BACKEND}\nInterfaces=org.freedesktop.impl.portal.GlobalShortcuts\nUseIn=${DESKTOP}\n`,
    );
  }
  const portal = started(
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
      await portal.stop();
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
