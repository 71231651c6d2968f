// Shared pieces of the end-to-end scenarios: a fresh home per scenario, starting and stopping the
// application, DevTools pages, X11 input and windows, the clipboard owner, notifications, the
// keyring and the fake chat-completions service. run.sh has started the desktop session.
import { spawn, execFile as execFileCb } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import path from 'node:path';
import net from 'node:net';
import https from 'node:https';
import puppeteer from 'puppeteer-core';
import * as devtools from './devtools.mjs';

const execFile = promisify(execFileCb);
const here = path.dirname(new URL(import.meta.url).pathname);

export const env = {
  bin: process.env.FENNICK_BIN ?? '',
  root: process.env.E2E_ROOT ?? '',
  artifacts: process.env.E2E_ARTIFACTS ?? '',
  logs: process.env.E2E_LOGS ?? '',
  helper: process.env.E2E_HELPER ?? '',
  notifyLog: process.env.E2E_NOTIFY_LOG ?? '',
  tlsDir: process.env.E2E_TLS_DIR ?? '',
  tls: process.env.E2E_TLS === '1',
};

/** Why the whole scenario cannot run here, or false. */
export function skipReason() {
  if (!env.root || !process.env.DISPLAY) return 'run through tests/e2e/run.sh (it starts the desktop session)';
  if (!env.bin || !fs.existsSync(env.bin)) return `the application binary ${env.bin || '(unset)'} is not built`;
  return false;
}

export const tlsSkipReason = () =>
  env.tls ? false : 'unshare -m is not allowed here, so the fake TLS chat-completions service cannot be reached';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Polls fn until it gives a truthy value; fails with what was awaited and the last value seen. */
export async function waitFor(what, fn, { timeout = 10000, interval = 100 } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) {
      const seen = last instanceof Error ? last.message : JSON.stringify(last);
      throw new Error(`timed out after ${timeout} ms waiting for ${what} (last: ${seen})`);
    }
    await sleep(interval);
  }
}

/** Bounds one awaited step so that a hang fails the test with a name instead of stalling the suite. */
export async function within(ms, what, promise) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not finish within ${ms} ms`)), ms);
  });
  try {
    return await Promise.race([promise, limit]);
  } finally {
    clearTimeout(timer);
  }
}

/** The machine's load as /proc/loadavg has it: runnable processes now, and the 1-minute average. */
export function machineLoad() {
  const [avg, , , running] = fs.readFileSync('/proc/loadavg', 'utf8').split(' ');
  return `${running.split('/')[0]} runnable, load average ${avg}`;
}

const pad = (n) => String(n).padStart(2, '0');
export function localDate(d = new Date()) {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}
export function localTime(d = new Date()) {
  return `${pad(d.getHours())}:${pad(d.getMinutes())}`;
}
/** The HH:MM values that a record written between `before` and now may carry. */
export function timesSince(before) {
  const out = new Set();
  for (let t = before.getTime() - 60000; t <= Date.now() + 60000; t += 30000) out.add(localTime(new Date(t)));
  return [...out];
}

let homeCount = 0;
/** A fresh home with XDG folders; the default save folder is ~/Documents/Fennick. */
export function makeHome(name) {
  const home = path.join(env.root, 'homes', `${name}-${++homeCount}`);
  const config = path.join(home, '.config');
  for (const d of [config, path.join(home, '.local/share'), path.join(home, '.cache'), path.join(home, 'Documents')]) {
    fs.mkdirSync(d, { recursive: true });
  }
  fs.writeFileSync(path.join(config, 'user-dirs.dirs'), 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n');
  return {
    home,
    settingsPath: path.join(config, 'Fennick', 'settings.json'),
    saveDir: path.join(home, 'Documents', 'Fennick'),
    notePath(date = localDate()) {
      return path.join(this.saveDir, `${date}.md`);
    },
  };
}

/**
 * Writes a settings file for `home` as a person might keep it by hand: the save folder, the
 * hotkeys, the tags and the AI part without a key, `fields` over those; the rest is left to the
 * program's defaults.
 */
export function writeSettings(h, fields = {}) {
  fs.mkdirSync(path.dirname(h.settingsPath), { recursive: true });
  fs.writeFileSync(
    h.settingsPath,
    JSON.stringify({
      save_dir: h.saveDir,
      hotkeys: { show_capture: 'Ctrl+Alt+J', quick_append_clipboard: 'Ctrl+Alt+V' },
      tags: [],
      ai: { enabled: false, api_key: null, model: 'm', active_prompt_id: 'p', prompts: [] },
      ...fields,
    }),
  );
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.unref();
    s.on('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/**
 * Starts the application with the given home. Resolves once its DevTools endpoint answers and
 * puppeteer is connected; `app.stderr()` holds what it wrote so far, `app.exited` resolves with
 * {code, signal}. A variable given as undefined in `extraEnv` is unset.
 */
export async function launchApp(h, { label = 'app', connect = true, extraEnv = {} } = {}) {
  const port = await freePort();
  const base = { ...process.env };
  delete base.DEEPSEEK_API_KEY;
  const appEnv = {
    ...base,
    HOME: h.home,
    XDG_CONFIG_HOME: path.join(h.home, '.config'),
    XDG_DATA_HOME: path.join(h.home, '.local/share'),
    XDG_CACHE_HOME: path.join(h.home, '.cache'),
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    QT_QPA_PLATFORM: 'xcb',
    ...extraEnv,
  };
  const proc = spawn(env.bin, [], { env: appEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  const logFile = fs.createWriteStream(path.join(env.logs, `${label}-${proc.pid}.log`));
  proc.stdout.on('data', (b) => {
    out += b;
    logFile.write(b);
  });
  proc.stderr.on('data', (b) => {
    err += b;
    logFile.write(b);
  });
  let spawnError = null;
  const exited = new Promise((resolve) => {
    proc.on('exit', (code, signal) => resolve({ code, signal }));
    proc.on('error', (e) => {
      spawnError = e;
      err += `cannot start ${env.bin}: ${e.message}\n`;
      resolve({ code: null, signal: null, error: e.message });
    });
  });
  let running = true;
  exited.then(() => {
    running = false;
    logFile.end();
  });
  const app = {
    proc,
    port,
    home: h,
    exited,
    stderr: () => err,
    stdout: () => out,
    running: () => running,
    browser: null,
    /** Connects puppeteer once the DevTools endpoint answers. */
    async connect() {
      await waitFor(
        'the DevTools endpoint',
        async () => {
          if (!running) throw new Error(`the application exited early:\n${err}`);
          const r = await fetch(`http://127.0.0.1:${port}/json/version`);
          return r.ok;
        },
        { timeout: 30000, interval: 200 },
      );
      this.browser = await within(
        15000,
        'puppeteer.connect',
        puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null, protocolTimeout: 20000 }),
      );
    },
    async stop() {
      if (this.browser) {
        try {
          this.browser.disconnect();
        } catch {}
        this.browser = null;
      }
      if (running) {
        proc.kill('SIGTERM');
        const done = await Promise.race([exited.then(() => true), sleep(5000).then(() => false)]);
        if (!done) proc.kill('SIGKILL');
        await exited;
      }
    },
  };
  if (connect) {
    try {
      await app.connect();
    } catch (e) {
      await app.stop();
      throw e;
    }
  }
  return app;
}

/** The process ids of the application's render processes (its descendants of type renderer). */
export function renderProcesses(app) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const ppid = Number(fs.readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
      children.set(ppid, [...(children.get(ppid) ?? []), Number(entry)]);
    } catch {}
  }
  const found = [];
  const todo = [...(children.get(app.proc.pid) ?? [])];
  while (todo.length) {
    const pid = todo.pop();
    todo.push(...(children.get(pid) ?? []));
    try {
      if (fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) found.push(pid);
    } catch {}
  }
  return found;
}

/** The page of the application whose URL path starts with `route` ("/", "/settings", "/prompts"). */
export async function pageAt(app, route, { timeout = 20000 } = {}) {
  const matches = (url) => {
    try {
      const u = new URL(url);
      if (u.protocol !== 'fennick:') return false;
      return route === '/' ? u.pathname === '/' || u.pathname === '' : u.pathname.startsWith(route);
    } catch {
      return false;
    }
  };
  const target = await app.browser.waitForTarget((t) => t.type() === 'page' && matches(t.url()), { timeout });
  const page = await target.page();
  page.setDefaultTimeout(15000);
  return page;
}

/** The capture page, mounted (its text area is there). */
export async function capturePage(app) {
  const page = await pageAt(app, '/');
  await page.waitForSelector('textarea.capture-input', { timeout: 20000 });
  return page;
}

/** Resolves once the page has drawn `count` more frames: what was changed before is laid out and painted. */
export const frames = (page, count = 2) =>
  page.evaluate(
    (count) =>
      new Promise((resolve) => {
        const step = (left) => (left ? requestAnimationFrame(() => step(left - 1)) : resolve());
        step(count);
      }),
    count,
  );

/**
 * How long the program takes to answer a trivial DevTools evaluate, asked every `every` ms until
 * `stop()`: DevTools calls are served on the program's UI thread, so the slowest answer is the
 * longest the UI was held meanwhile. `stop()` resolves with {slowest, answered} (ms, count).
 */
export function uiAnswers(page, { every = 50 } = {}) {
  let stopped = false;
  let slowest = 0;
  let answered = 0;
  const asking = (async () => {
    while (!stopped) {
      const started = performance.now();
      await page.evaluate(() => 1);
      slowest = Math.max(slowest, performance.now() - started);
      answered++;
      await sleep(every);
    }
  })();
  return {
    stop: async () => {
      stopped = true;
      await asking;
      return { slowest, answered };
    },
  };
}

export const text = (page, selector) => page.$eval(selector, (e) => e.textContent.trim());
export const headerStatus = (page) => text(page, '.app-header .status');
export async function waitForText(page, selector, expected, timeout = 15000) {
  const want = (s) => (expected instanceof RegExp ? expected.test(s) : s === expected);
  return waitFor(
    `${selector} to read ${expected}`,
    async () => {
      const s = await page.$eval(selector, (e) => e.textContent.trim()).catch(() => null);
      if (s !== null && want(s)) return s;
      throw new Error(`it reads ${JSON.stringify(s)}`);
    },
    { timeout },
  );
}

/**
 * Saves `name`.png, the page as the engine draws it; given the application and its window's title,
 * also `name`.window.png, the window as it is on the screen (what the toolkit composed from the
 * page), so that runs of two builds can be compared pixel by pixel.
 */
export async function screenshot(page, name, { app, title } = {}) {
  fs.mkdirSync(env.artifacts, { recursive: true });
  await within(15000, `screenshot ${name}`, page.screenshot({ path: path.join(env.artifacts, `${name}.png`) }));
  if (!app) return;
  const [id] = await windowsOf(app.proc.pid, title);
  if (!id) throw new Error(`no window "${title}" to grab for screenshot ${name}`);
  await x('import', '-window', id, path.join(env.artifacts, `${name}.window.png`));
}

// ---- X11 ----

export async function x(cmd, ...args) {
  const { stdout } = await execFile(cmd, args, { timeout: 10000 });
  return stdout;
}
export const xdotool = (...args) => x('xdotool', ...args);

/** Visible top-level windows of the process whose title is `title`, as X window ids. */
export async function windowsOf(pid, title) {
  const ids = await xdotool('search', '--all', '--onlyvisible', '--pid', String(pid), '--name', title).catch(() => '');
  const out = [];
  for (const id of ids.split('\n').filter(Boolean)) {
    // xdotool's name match is a loose regex: keep exact titles of real windows only.
    const name = (await xdotool('getwindowname', id).catch(() => '')).replace(/\n$/, '');
    if (name !== title) continue;
    const g = await geometry(id).catch(() => null);
    if (g && g.mapped && g.width >= 100 && g.height >= 100) out.push(id);
  }
  return out;
}

export async function geometry(id) {
  const info = await x('xwininfo', '-id', id);
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return {
    x: num('Absolute upper-left X'),
    y: num('Absolute upper-left Y'),
    width: num('Width'),
    height: num('Height'),
    mapped: /Map State: IsViewable/.test(info),
  };
}

export async function screenSize() {
  const info = await x('xwininfo', '-root');
  return {
    width: Number(/Width:\s+(\d+)/.exec(info)[1]),
    height: Number(/Height:\s+(\d+)/.exec(info)[1]),
  };
}

/** A close request through the window manager (Alt+F4 in openbox), as a user makes it. */
export async function closeWindow(id) {
  await xdotool('windowactivate', '--sync', id);
  await xdotool('key', '--clearmodifiers', 'alt+F4');
}

/** Moves the pointer and resolves once it is there (xdotool's --sync waits for good when it is there already). */
export async function pointerTo(px, py) {
  const at = await xdotool('getmouselocation', '--shell');
  if (new RegExp(`^X=${px}$`, 'm').test(at) && new RegExp(`^Y=${py}$`, 'm').test(at)) return;
  await xdotool('mousemove', '--sync', String(px), String(py));
}

/** The windows embedded in trayer's panel: the tray icons. */
export async function trayIcons() {
  const tree = await x('xwininfo', '-root', '-tree');
  const lines = tree.split('\n');
  const start = lines.findIndex((l) => /"panel"/.test(l));
  if (start < 0) return [];
  const depth = (l) => l.search(/\S/);
  const base = depth(lines[start]);
  const icons = [];
  for (let i = start + 1; i < lines.length && depth(lines[i]) > base; i++) {
    const m = /^\s+(0x[0-9a-f]+) (.*?):\s.*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)/.exec(lines[i]);
    if (m && Number(m[3]) > 4 && Number(m[4]) > 4) {
      icons.push({ id: m[1], name: m[2], width: +m[3], height: +m[4], absX: +m[7], absY: +m[8] });
    }
  }
  return icons;
}

/**
 * Moves the pointer to the centre of the application's tray icon, once it is on the panel and
 * mapped: the icon is the embedded window of the application's process (an icon of a program
 * still ending, from an earlier scenario, may stand beside it).
 */
export async function pointerToTray(app) {
  const icon = await waitFor('the tray icon of the application', async () => {
    for (const icon of (await trayIcons()).reverse()) {
      const info = await x('xwininfo', '-id', icon.id).catch(() => '');
      const props = await x('xprop', '-id', icon.id, '_NET_WM_PID').catch(() => '');
      if (/Map State: IsViewable/.test(info) && new RegExp(`= ${app.proc.pid}$`, 'm').test(props)) return icon;
    }
    return false;
  });
  await pointerTo(icon.absX + Math.floor(icon.width / 2), icon.absY + Math.floor(icon.height / 2));
}

/** Clicks at the centre of the application's tray icon with the given mouse button (1 left, 3 right). */
export async function clickTray(app, button) {
  await pointerToTray(app);
  await xdotool('click', String(button));
}

/**
 * The menus of the process on the screen: its top-level override-redirect windows, mapped, that
 * are not tool tips (Qt gives a tray menu no menu type and the program's name as its name).
 */
async function menusOf(pid, name) {
  const tree = await x('xwininfo', '-root', '-children');
  const out = [];
  for (const [, id] of tree.matchAll(new RegExp(`^\\s+(0x[0-9a-f]+) "${name}":`, 'gm'))) {
    const info = await x('xwininfo', '-id', id).catch(() => '');
    if (!/Map State: IsViewable/.test(info) || !/Override Redirect State: yes/.test(info)) continue;
    const props = await x('xprop', '-id', id, '_NET_WM_PID', '_NET_WM_WINDOW_TYPE').catch(() => '');
    if (new RegExp(`_NET_WM_PID\\(CARDINAL\\) = ${pid}$`, 'm').test(props) && !/_NET_WM_WINDOW_TYPE_TOOLTIP/.test(props))
      out.push(id);
  }
  return out;
}

/**
 * Opens the tray menu of the application with a right click and activates its entry `index`
 * (0 Show, 1 Open Capture, 2 Quit). The keys are sent to the menu's own window: a Qt pop-up takes
 * every key its program gets, so they reach it whether or not its keyboard grab is in place yet.
 * Return goes as a press alone: the menu's window is gone with the press, before a release could
 * reach it.
 */
export async function trayMenu(app, index) {
  const before = new Set(await menusOf(app.proc.pid, 'fennick'));
  await clickTray(app, 3);
  const [menu] = await waitFor('the tray menu on the screen', async () => {
    const shown = (await menusOf(app.proc.pid, 'fennick')).filter((id) => !before.has(id));
    return shown.length ? shown : false;
  });
  await xdotool('key', '--window', menu, ...Array(index + 1).fill('Down'));
  await xdotool('keydown', '--window', menu, 'Return');
}

// ---- keys nobody grabbed ----

const comboParts = (combo) =>
  combo
    .toLowerCase()
    .split('+')
    .map((k) => (k === 'super' ? 'meta' : k))
    .sort()
    .join('+');

/**
 * A small window of the helper's that takes the keyboard focus when asked and reports every key
 * combination it gets: a combination that no program has grabbed lands there.
 */
export async function keyWitness({ left = 0, top = 700 } = {}) {
  const proc = await helperProcess(['keys', String(left), String(top)], 'the key witness');
  const [id] = await waitFor('the key witness window', async () => {
    const ids = (await xdotool('search', '--onlyvisible', '--name', '^fennick-e2e-key-witness$').catch(() => ''))
      .split('\n')
      .filter(Boolean);
    return ids.length ? ids : false;
  });
  // Out of the way of the program's windows (and of their screenshots), wherever the window
  // manager put it.
  await xdotool('windowmove', '--sync', id, String(left), String(top));
  const lines = () => proc.output().split('\n').filter(Boolean);
  return {
    id,
    keys: () =>
      lines()
        .filter((l) => l.startsWith('key '))
        .map((l) => comboParts(l.slice(4))),
    async focus() {
      await xdotool('windowactivate', '--sync', id);
      await waitFor('the key witness to have the focus', () =>
        lines()
          .filter((l) => l.startsWith('focus '))
          .at(-1) === 'focus in',
      );
    },
    stop: () => proc.stop(),
  };
}

/**
 * Presses a key combination (xdotool's names: "ctrl+alt+v") with the witness focused. Resolves
 * with 'free' once the witness got the press (no program grabbed it) or with 'taken' once
 * `taken()` holds. With `untilTaken` a free press (the program's grab is not in place yet) is
 * pressed again, until `taken()` holds.
 */
export async function pressKeys(witness, keys, { taken = () => false, untilTaken = false, timeout = 15000 } = {}) {
  const want = comboParts(keys);
  const end = Date.now() + timeout;
  for (;;) {
    await witness.focus();
    const mark = witness.keys().length;
    await xdotool('key', '--clearmodifiers', keys);
    const outcome = await waitFor(
      `${keys} to reach the witness or be taken`,
      async () => {
        if (witness.keys().slice(mark).includes(want)) return 'free';
        return (await taken()) ? 'taken' : false;
      },
      { timeout: Math.max(1000, end - Date.now()) },
    );
    if (outcome === 'taken' || !untilTaken) return outcome;
    if (Date.now() > end) throw new Error(`${keys} was never taken within ${timeout} ms`);
  }
}

// ---- clipboard, drag source ----

/** Starts helper/e2e_helper.cpp with `args` (on another X display if given); resolves once it is ready. */
export async function helperProcess(args, what, { display } = {}) {
  const proc = spawn(env.helper, args, { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, ...(display ? { DISPLAY: display } : {}) } });
  let out = '';
  let err = '';
  proc.stdout.on('data', (b) => (out += b));
  proc.stderr.on('data', (b) => (err += b));
  const exited = new Promise((resolve) => {
    proc.on('exit', resolve);
    proc.on('error', (e) => {
      err += e.message;
      resolve(null);
    });
  });
  await waitFor(`${what} to be ready`, async () => {
    if (proc.exitCode !== null) throw new Error(`${what} exited: ${err}`);
    return out.includes('ready');
  });
  return {
    proc,
    output: () => out,
    exited,
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) {
        proc.kill('SIGTERM');
        await Promise.race([exited, sleep(3000)]);
      }
    },
  };
}

/** Owns the clipboard with the given targets: {text, html, png (a file), mime: [type, data]}. */
export async function ownClipboard({ text, html, png, mime, display } = {}) {
  const args = ['clip'];
  if (text !== undefined) args.push('--text', text);
  if (html !== undefined) args.push('--html', html);
  if (png !== undefined) args.push('--png', png);
  if (mime) args.push('--mime', mime[0], mime[1]);
  const owner = await helperProcess(args, 'the clipboard owner', { display });
  return owner;
}

export async function clipboardTargets() {
  return (await x('xclip', '-selection', 'clipboard', '-o', '-t', 'TARGETS')).split('\n').filter(Boolean);
}

/**
 * Drags the files from a helper window onto the screen point (toX, toY), through a real XDND
 * exchange carried by xdotool's pointer, and lets go once the target has accepted the drop. With
 * `atEnd: 'free'` the source exits as soon as it has sent the drop, so its data cannot be read any
 * more; with `atEnd: 'hang'` it stays but answers nothing more; with `atEnd: 'vanish'` it exits
 * once the target has accepted, before any drop, and the button is let go over a target that
 * heard nothing of the drag's end; otherwise it answers for its data until `whileServing()`
 * (awaited after the drop, its value returned as `result`) is done.
 * Resolves with {output, result}, `output` what the source reported.
 */
export async function dragFiles(files, { fromX = 40, fromY = 600, toX, toY, atEnd, whileServing }) {
  const mode = { free: ['--free-at-end'], hang: ['--hang-at-end'], vanish: ['--vanish-mid-drag'] }[atEnd] ?? [];
  const args = ['drag', ...mode, String(fromX), String(fromY), ...files];
  const source = await helperProcess(args, 'the drag source');
  try {
    // The window manager may have placed the source elsewhere: take it where it is.
    const [id] = await waitFor('the drag source window', async () => {
      const ids = (await xdotool('search', '--onlyvisible', '--name', '^fennick-e2e-drag-source$').catch(() => ''))
        .split('\n')
        .filter(Boolean);
      return ids.length ? ids : false;
    });
    const g = await geometry(id);
    const sx = g.x + Math.floor(g.width / 2);
    const sy = g.y + Math.floor(g.height / 2);
    await pointerTo(sx, sy);
    await xdotool('mousedown', '1');
    const steps = 12;
    for (let i = 1; i <= steps; i++) {
      const px = Math.round(sx + ((toX - sx) * i) / steps);
      const py = Math.round(sy + ((toY - sy) * i) / steps);
      await pointerTo(px, py);
    }
    // The target answers one position at a time; each nudge asks it again until it accepts.
    let nudge = 0;
    await waitFor(
      'the drop target to accept the drag',
      async () => {
        const answers = source.output().match(/^accepted \d+$/gm) ?? [];
        if (answers.length && answers.at(-1) !== 'accepted 0') return true;
        nudge = 1 - nudge;
        await pointerTo(toX + nudge, toY);
        return false;
      },
      { timeout: 15000, interval: 100 },
    );
    if (atEnd === 'vanish') await source.exited;
    await xdotool('mouseup', '1');
    if (atEnd !== 'vanish') await waitFor('the drag to end', () => source.output().includes('dropped'), { timeout: 10000 });
    const result = whileServing ? await whileServing() : undefined;
    return { output: source.output(), result };
  } finally {
    await source.stop();
  }
}

/** A small valid PNG of the given size, made with ImageMagick. */
export async function makePng(file, { width = 8, height = 6, color = 'red' } = {}) {
  await x('convert', '-size', `${width}x${height}`, `xc:${color}`, `PNG24:${file}`);
  return file;
}

// ---- a session bus of its own ----

/** A process that has printed what `ready` looks for: resolves with {value, stop}, `value` what `ready` gave. */
async function readyProcess(argv, procEnv, ready) {
  const proc = spawn(argv[0], argv.slice(1), { env: procEnv, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  proc.stdout.on('data', (b) => (out += b));
  proc.stderr.on('data', (b) => (out += b));
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  const stop = async () => {
    if (proc.exitCode === null && proc.signalCode === null) {
      proc.kill('SIGTERM');
      await Promise.race([exited, sleep(3000)]);
    }
  };
  try {
    const value = await waitFor(`${argv.join(' ')} to be ready`, () => {
      if (proc.exitCode !== null) throw new Error(`${argv.join(' ')} exited: ${out}`);
      return ready(out);
    });
    return { value, stop, output: () => out };
  } catch (e) {
    await stop();
    throw e;
  }
}

/**
 * A session bus of its own in `dir` that activates nothing: no keyring or notification service
 * answers on it but those the scenario starts. Resolves with {address, stop}.
 */
export async function privateBus(dir) {
  const config = path.join(dir, 'bus.conf');
  fs.writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>`,
  );
  const bus = await readyProcess(['dbus-daemon', `--config-file=${config}`, '--nofork', '--print-address=1'], process.env, (out) =>
    out.split('\n').find((l) => l.startsWith('unix:')),
  );
  return { address: bus.value, stop: bus.stop };
}

/**
 * A service owning `name` on the bus at `address` that never answers (env/hanging_service.py), or
 * answers each call with an error `seconds` after it came. Resolves with its stop operation.
 */
export async function hangingService(address, name, seconds) {
  const argv = ['/usr/bin/python3', path.join(here, '..', 'env', 'hanging_service.py'), name];
  if (seconds !== undefined) argv.push(String(seconds));
  const service = await readyProcess(argv, { ...process.env, DBUS_SESSION_BUS_ADDRESS: address }, (out) =>
    out.includes('ready'),
  );
  // Stops the service; its output() says which calls it holds ("held <interface>.<member>").
  return Object.assign(service.stop, { output: service.output });
}

// ---- notifications, keyring ----

export function notifications() {
  const raw = fs.existsSync(env.notifyLog) ? fs.readFileSync(env.notifyLog, 'utf8') : '';
  return raw
    .split('\n')
    .filter(Boolean)
    .map((l) => JSON.parse(l));
}
export const notificationMark = () => notifications().length;
export function notificationsSince(mark) {
  return notifications().slice(mark);
}
export async function waitForNotification(mark, body, timeout = 15000) {
  return waitFor(`the notification "${body}"`, () => notificationsSince(mark).find((n) => n.body === body), {
    timeout,
  });
}

async function keyringTool(cmd) {
  const { stdout } = await execFile('/usr/bin/python3', [path.join(here, '..', 'env', 'keyring.py'), cmd], {
    timeout: 10000,
  });
  return stdout;
}
export const keyringItems = async () => JSON.parse(await keyringTool('list'));
export const clearKeyring = () => keyringTool('clear');

// ---- the fake chat-completions service ----

/**
 * Plays the chat-completions service on 127.0.0.1:443 with the suite's certificate for the real
 * host. `respond(request)` gives {status, body} or a promise of it (a promise that never settles
 * makes the call hang); every request is kept in `requests`.
 */
export async function fakeService(respond) {
  const requests = [];
  const sockets = new Set();
  const server = https.createServer(
    {
      key: fs.readFileSync(path.join(env.tlsDir, 'server.key')),
      cert: fs.readFileSync(path.join(env.tlsDir, 'server.crt')),
    },
    (req, res) => {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', async () => {
        const entry = {
          method: req.method,
          url: req.url,
          headers: req.headers,
          body: Buffer.concat(chunks).toString('utf8'),
        };
        requests.push(entry);
        try {
          const { status = 200, body } = await respond(entry);
          res.writeHead(status, { 'content-type': 'application/json' });
          res.end(typeof body === 'string' ? body : JSON.stringify(body));
        } catch (e) {
          res.writeHead(500);
          res.end(String(e));
        }
      });
    },
  );
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(443, '127.0.0.1', resolve);
  });
  return {
    requests,
    async close() {
      for (const s of sockets) s.destroy();
      await new Promise((r) => server.close(r));
    },
  };
}

export const chatAnswer = (content) => ({
  status: 200,
  body: { id: 'e2e', object: 'chat.completion', choices: [{ index: 0, message: { role: 'assistant', content } }] },
});

export async function readNote(h, date) {
  return fsp.readFile(h.notePath(date), 'utf8');
}

/**
 * One call through a page's bridge object, as the pages make it: `kind` 'invoke' for a command of
 * the program, 'call' for one of the shell's own operations. Resolves with {ok, payload, url, ms}:
 * `payload` the JSON text of an answer that came through `answered`, `url` where an answer that
 * came through `answeredAt` is held (it is not fetched), `ms` the time from the call to its answer
 * as the page saw it. `id` is the call id (by default one no page of the program uses). `args` given
 * as a string is sent as it is, as JSON text that no object could give.
 */
export async function bridgeCall(page, kind, name, args = {}, { id } = {}) {
  return page.evaluate(
    (kind, name, argsJson, id) => {
      // One channel of the test's own per page, with Qt's client script (the page's is inside its
      // bundle); from then on the page's own channel gets no answers.
      window.__fennickE2eShell ??= new Promise((resolve, reject) => {
        // eslint-disable-next-line no-undef
        const connect = () => new QWebChannel(qt.webChannelTransport, (ch) => resolve(ch.objects.shell));
        if (window.QWebChannel) return connect();
        const script = document.createElement('script');
        script.src = 'qrc:///qtwebchannel/qwebchannel.js';
        script.onload = connect;
        script.onerror = () => reject(new Error('qwebchannel.js did not load'));
        document.head.append(script);
      });
      return window.__fennickE2eShell.then(
        (s) =>
          new Promise((resolve) => {
            const callId = id ?? 900000 + Math.floor(Math.random() * 99999);
            const started = performance.now();
            const finish = (answer) => {
              s.answered.disconnect(onAnswer);
              s.answeredAt.disconnect(onAnswerAt);
              resolve({ ...answer, ms: performance.now() - started });
            };
            const onAnswer = (answerId, ok, payload) => {
              if (answerId === callId) finish({ ok, payload });
            };
            const onAnswerAt = (answerId, ok, url) => {
              if (answerId === callId) finish({ ok, url });
            };
            s.answered.connect(onAnswer);
            s.answeredAt.connect(onAnswerAt);
            s[kind](s.document, callId, name, argsJson);
          }),
      );
    },
    kind,
    name,
    typeof args === 'string' ? args : JSON.stringify(args),
    id ?? null,
  );
}

/** A command of the program, called through the page's bridge object. */
export const invoke = (page, command, args = {}) => bridgeCall(page, 'invoke', command, args);

// ---- window events ----

/**
 * Records every top-level window's creation, mapping and changes from now on (the helper's
 * `watch`); `events(id)` gives those of one X window as {kind, id, width, height, x, y, parent}.
 */
export async function watchWindows() {
  const watcher = await helperProcess(['watch'], 'the window watcher');
  const parse = () =>
    watcher
      .output()
      .split('\n')
      .map((l) => {
        let m = /^(create|map|unmap|configure) (0x[0-9a-f]+) (\d+)x(\d+)([+-]\d+)([+-]\d+)$/.exec(l);
        if (m) return { kind: m[1], id: Number(m[2]), width: +m[3], height: +m[4], x: +m[5], y: +m[6] };
        m = /^reparent (0x[0-9a-f]+) (0x[0-9a-f]+)$/.exec(l);
        return m ? { kind: 'reparent', id: Number(m[1]), parent: Number(m[2]) } : null;
      })
      .filter(Boolean);
  return {
    events: (id) => parse().filter((e) => e.id === Number(id)),
    all: parse,
    stop: () => watcher.stop(),
  };
}

// ---- menus, as a screen reader reads them ----

/**
 * Records every menu an application shows from now on, read from the accessibility bus
 * (helper/shown_menus.py). Start it before the application, and start that with
 * QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1: Qt tells the bus nothing while no screen reader runs.
 * `shown()` gives each menu shown so far as {path, entries, hidden}: each entry "-" for a
 * separator, else {name, enabled}; `hidden` once the menu has gone.
 */
export async function watchMenus() {
  const reader = await readyProcess(['/usr/bin/python3', path.join(here, '..', 'helper', 'shown_menus.py')], process.env, (out) =>
    out.includes('ready'),
  );
  const shown = () => {
    const menus = [];
    for (const line of reader.output().split('\n')) {
      let m = /^shown (\S+) (.*)$/.exec(line);
      if (m) menus.push({ path: m[1], ...JSON.parse(m[2]), hidden: false });
      m = /^hidden (\S+)$/.exec(line);
      if (m) for (const menu of menus) if (menu.path === m[1]) menu.hidden = true;
    }
    return menus;
  };
  return { shown, stop: reader.stop };
}

/** Closes the application's open menus with Escape, each sent to the menu's own window. */
export async function closeMenus(app) {
  // One may have gone since it was listed.
  for (const id of await menusOf(app.proc.pid, 'fennick')) await xdotool('key', '--window', id, 'Escape').catch(() => {});
}

/** A click with `button` (3: right) at the middle of the first element matching `selector`, through X. */
export async function clickElement(app, page, windowTitle, selector, button = 1) {
  const [id] = await waitFor(`the window ${windowTitle}`, async () => {
    const ids = await windowsOf(app.proc.pid, windowTitle);
    return ids.length ? ids : false;
  });
  const g = await geometry(id);
  const at = await page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return { x: (r.left + r.width / 2) * devicePixelRatio, y: (r.top + r.height / 2) * devicePixelRatio };
  });
  await pointerTo(g.x + Math.round(at.x), g.y + Math.round(at.y));
  await xdotool('click', String(button));
}

/** The X window ids of the process's windows titled `title`, mapped or not. */
export async function allWindowsOf(pid, title) {
  const ids = await xdotool('search', '--all', '--pid', String(pid), '--name', `^${title}$`).catch(() => '');
  return ids.split('\n').filter(Boolean);
}

/** The label of the window that the page's bridge object belongs to ("main", "settings"). */
export async function bridgeLabel(page) {
  await bridgeCall(page, 'invoke', 'greet', { name: 'e2e' }); // the test's own channel is up
  return page.evaluate(() => window.__fennickE2eShell.then((shell) => shell.label));
}

// ---- tray hosts, a display of its own ----

/**
 * A tray host of the StatusNotifierItem kind on the bus at `address` (env/status_notifier_watcher.py).
 * `items()` gives the bus names of the items registered with it so far; `click(item, method)`
 * reports a click on an item as the host does ("Activate" a left click, "SecondaryActivate" a
 * middle one) and resolves once the item has handled it.
 */
export async function statusNotifierHost(address) {
  const busEnv = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
  const argv = ['/usr/bin/python3', path.join(here, '..', 'env', 'status_notifier_watcher.py')];
  const host = await readyProcess(argv, busEnv, (out) => out.includes('ready'));
  return {
    items: () => [...host.output().matchAll(/^item (\S+)$/gm)].map((m) => m[1]),
    async click(item, method) {
      const call = [`--dest=${item}`, '/StatusNotifierItem', `org.kde.StatusNotifierItem.${method}`, 'int32:10', 'int32:10'];
      await execFile('dbus-send', ['--session', '--print-reply', ...call], { env: busEnv, timeout: 10000 });
    },
    stop: host.stop,
  };
}

/** An X display of its own (Xvfb) with nothing on it: no window manager, no tray. Resolves with {display, stop}. */
export async function bareDisplay() {
  const argv = ['Xvfb', '-displayfd', '1', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'];
  const server = await readyProcess(argv, process.env, (out) => /^(\d+)$/m.exec(out)?.[1]);
  return { display: `:${server.value}`, stop: server.stop };
}

/** Whether the process shows a window titled exactly `title` on the X display `display`. */
export async function shownOn(display, pid, title) {
  const { stdout } = await execFile('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid), '--name', `^${title}$`], {
    env: { ...process.env, DISPLAY: display },
    timeout: 10000,
  }).catch(() => ({ stdout: '' }));
  return stdout.trim() !== '';
}

/**
 * A DevTools connection straight to the application's page at `url` (lib/devtools.mjs), for a test
 * that has let go of puppeteer's (`app.browser.disconnect()`): that one holds every new window
 * paused until it is attached to, and one the program never shows is never attached to, so a
 * page's window.open would wait for good. `evaluate(expression)` gives the expression's value;
 * `once(event)` resolves with the next event of that name (its domain enabled by the caller).
 */
export const pageConnection = (app, url) => devtools.pageConnection(app.port, url);
