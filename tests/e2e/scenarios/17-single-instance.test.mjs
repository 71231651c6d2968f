// One Fennick per session: a later start hands over to the running one, which brings main up as
// "Show" does, and ends with 0 without a window, a tray icon or an engine of its own; two starts at
// once leave one running, and so do five at once on a loaded machine. A later start waits for a
// running one that is stopped (as a hung or starved one is) and hands over once it goes on; one
// that stays stopped past the wait makes it give up with one line and 101, never run beside it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import os from 'node:os';
import * as h from '../lib/harness.mjs';

const skip = h.skipReason();
const stops = [];

before(async () => {
  if (!skip) await h.clearKeyring();
});
after(async () => {
  for (const stop of stops.reverse()) await stop();
});

const mainWindows = (app) => h.windowsOf(app.proc.pid, 'Fennick');
// The icon windows that the tray holds for the program (trayer embeds each in a socket of its own).
const ourTrayIcons = async () => (await h.trayIcons()).filter((i) => i.name.includes('fennick')).length;

test('a second start brings the running main up and ends with 0', { skip, timeout: 120000 }, async () => {
  const home = h.makeHome('single');
  const app = await h.launchApp(home, { label: 'single' });
  stops.push(() => app.stop());
  const page = await h.capturePage(app);
  await page.click('textarea.capture-input');
  await page.keyboard.type('写到一半');
  const [mainId] = await h.waitFor('main', async () => {
    const w = await mainWindows(app);
    return w.length ? w : false;
  });
  await h.waitFor('the tray icon', async () => (await ourTrayIcons()) === 1);

  // Hidden, then moved off the centre by the user: the hand-over shows it and centres it again.
  await h.closeWindow(mainId);
  await h.waitFor('main hidden', async () => (await mainWindows(app)).length === 0);
  const watcher = await h.watchWindows();
  stops.push(() => watcher.stop());
  const second = await h.launchApp(home, { label: 'single-second', connect: false });
  stops.push(() => second.stop());
  const exit = await h.within(30000, 'the second start to end', second.exited);
  assert.deepEqual(exit, { code: 0, signal: null });
  assert.equal(second.stderr(), '', 'the second start writes nothing');
  const [shown] = await h.waitFor('main shown again', async () => {
    const w = await mainWindows(app);
    return w.length ? w : false;
  });
  assert.equal(shown, mainId, 'the same window');
  const screen = await h.screenSize();
  const g = await h.geometry(shown);
  assert.ok(Math.abs(g.x + g.width / 2 - screen.width / 2) <= 4, `centred horizontally: ${JSON.stringify(g)}`);
  assert.equal(await page.$eval('textarea.capture-input', (t) => t.value), '写到一半', 'its page kept its text');
  assert.equal(await page.$eval('textarea.capture-input', (t) => document.activeElement === t), true);

  // Nothing of the second start was ever shown: the only window mapped meanwhile is main (or its
  // frame), and the tray has its one icon.
  const frames = new Set(watcher.events(mainId).filter((e) => e.kind === 'reparent').map((e) => e.parent));
  const mapped = watcher.all().filter((e) => e.kind === 'map' && e.id !== Number(mainId) && !frames.has(e.id));
  assert.deepEqual(mapped, [], 'no other window was mapped');
  assert.ok(watcher.events(mainId).some((e) => e.kind === 'map'), 'the watcher saw main mapped');
  assert.equal(await ourTrayIcons(), 1, 'one tray icon');
  assert.ok(app.running());

  // Shown already: a further start brings it back to the centre from where the user put it.
  await h.xdotool('windowmove', '--sync', shown, '10', '40');
  await h.waitFor('main moved away', async () => (await h.geometry(shown)).x < 100);
  const third = await h.launchApp(home, { label: 'single-third', connect: false });
  stops.push(() => third.stop());
  assert.deepEqual(await h.within(30000, 'the third start to end', third.exited), { code: 0, signal: null });
  await h.waitFor('main centred again', async () => {
    const now = await h.geometry(shown);
    return Math.abs(now.x + now.width / 2 - screen.width / 2) <= 4;
  });
  assert.equal(app.stderr().match(/^failed to .*main window.*$/m), null, app.stderr());
  await watcher.stop();
  await app.stop();
});

test('two starts at once leave one running, with its main up', { skip, timeout: 120000 }, async () => {
  const home = h.makeHome('single-race');
  await h.waitFor('no tray icon of ours', async () => (await ourTrayIcons()) === 0);
  const a = await h.launchApp(home, { label: 'race-a', connect: false });
  const b = await h.launchApp(home, { label: 'race-b', connect: false });
  stops.push(() => a.stop(), () => b.stop());
  const first = await h.within(
    60000,
    'one of the two starts to end',
    Promise.race([a.exited.then((e) => ({ ended: a, running: b, e })), b.exited.then((e) => ({ ended: b, running: a, e }))]),
  );
  assert.deepEqual(first.e, { code: 0, signal: null }, first.ended.stderr());
  assert.equal(first.ended.stderr(), '');
  const survivor = first.running;
  const [id] = await h.waitFor(
    'the survivor main',
    async () => {
      if (!survivor.running()) throw new Error(`the survivor ended too:\n${survivor.stderr()}`);
      const w = await mainWindows(survivor);
      return w.length ? w : false;
    },
    { timeout: 30000 },
  );
  // The tray icon is embedded only after the setup that registers the hotkeys has run.
  await h.waitFor('its tray icon', async () => (await ourTrayIcons()) === 1, { timeout: 20000 });
  assert.equal(survivor.stderr().match(/^failed to .*$/m), null, survivor.stderr());
  // Its hotkeys are its own: hidden, main comes back on the show hotkey.
  await h.closeWindow(id);
  await h.waitFor('main hidden', async () => (await mainWindows(survivor)).length === 0);
  await h.xdotool('key', '--clearmodifiers', 'ctrl+alt+j');
  await h.waitFor('main shown by the hotkey', async () => (await mainWindows(survivor)).length === 1);
  assert.equal(await ourTrayIcons(), 1, 'one tray icon');
  await survivor.stop();
});

// How long in all a later start waits for the running one (the program's bound).
const INSTANCE_WAIT_MS = 60000;
const GIVE_UP_LINE =
  'failed to hand over to the running fennick, ending without starting a second one: ' +
  'the running instance org.fennick.Fennick did not answer within 60 s\n';

/** Busy shells of the test's own, three per processor, each ending by itself after `seconds`. */
function cpuHog(seconds) {
  const hogs = Array.from({ length: 3 * os.cpus().length }, () =>
    spawn('bash', ['-c', `while [ $SECONDS -lt ${seconds} ]; do :; done`], { stdio: 'ignore' }),
  );
  return {
    count: hogs.length,
    stop() {
      for (const p of hogs) if (p.exitCode === null && p.signalCode === null) p.kill('SIGKILL');
    },
  };
}

/**
 * Watches the session bus for Activate calls to the program's name (dbus-monitor); resolves once
 * it sees its own probe, so that no later call is missed.
 */
async function activateCalls() {
  const rule = "type='method_call',interface='org.freedesktop.Application',member='Activate'";
  const proc = spawn('dbus-monitor', ['--session', rule], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  proc.stdout.on('data', (b) => (out += b));
  const calls = (dest) => out.split('\n').filter((l) => l.includes(`destination=${dest} `)).length;
  await h.waitFor('dbus-monitor to see its probe', async () => {
    await h
      .x('dbus-send', '--session', '--type=method_call', '--dest=org.fennick.E2eProbe', '/', 'org.freedesktop.Application.Activate')
      .catch(() => '');
    return calls('org.fennick.E2eProbe') > 0;
  });
  return { toFennick: () => calls('org.fennick.Fennick'), stop: () => proc.kill('SIGTERM') };
}

/**
 * A running instance, its main up, set up (its tray icon embedded), then hidden; it ends with the
 * test `t`, whatever the test's outcome, so that the next test finds no instance of ours.
 */
async function runningHidden(t, label) {
  const home = h.makeHome(label);
  await h.waitFor('no tray icon of ours', async () => (await ourTrayIcons()) === 0);
  const app = await h.launchApp(home, { label });
  // A stopped process takes no SIGTERM: whatever happened, it goes on before it is stopped for good.
  t.after(async () => {
    if (app.running()) app.proc.kill('SIGCONT');
    await app.stop();
  });
  const [mainId] = await h.waitFor(
    'main',
    async () => {
      const w = await mainWindows(app);
      return w.length ? w : false;
    },
    { timeout: 30000 },
  );
  await h.waitFor('its tray icon', async () => (await ourTrayIcons()) === 1, { timeout: 20000 });
  await h.closeWindow(mainId);
  await h.waitFor('main hidden', async () => (await mainWindows(app)).length === 0);
  return { app, home, mainId };
}

/** The later start `start` ends with 0, writing nothing, and the running `app` shows its main `mainId`. */
async function handedOver(start, app, mainId) {
  assert.deepEqual(await h.within(60000, 'the later start to end', start.exited), { code: 0, signal: null });
  assert.equal(start.stderr(), '');
  const [shown] = await h.waitFor('main shown again', async () => {
    const w = await mainWindows(app);
    return w.length ? w : false;
  });
  assert.equal(shown, mainId, 'the same window');
}

test('five starts at once on a loaded machine leave one instance and one window', { skip, timeout: 300000 }, async (t) => {
  const home = h.makeHome('single-load');
  await h.waitFor('no tray icon of ours', async () => (await ourTrayIcons()) === 0);
  const hog = cpuHog(150);
  t.after(() => hog.stop());
  const starts = [];
  for (let i = 0; i < 5; i++) {
    const start = await h.launchApp(home, { label: `load-${i}`, connect: false });
    t.after(() => start.stop());
    starts.push(start);
  }
  t.diagnostic(`${hog.count} busy processes; at the starts ${h.machineLoad()}`);
  // Four hand over and end with 0, writing nothing; one runs on, with its main up.
  await h.waitFor(
    'four of the five starts to end',
    () => {
      const ended = starts.filter((s) => !s.running());
      if (ended.length === 5) throw new Error('all five ended');
      return ended.length === 4;
    },
    { timeout: INSTANCE_WAIT_MS + 120000, interval: 250 },
  );
  t.diagnostic(`once four had ended ${h.machineLoad()}`);
  for (const s of starts.filter((s) => !s.running())) {
    assert.deepEqual(await s.exited, { code: 0, signal: null }, s.stderr());
    assert.equal(s.stderr(), '');
  }
  const survivor = starts.find((s) => s.running());
  await h.waitFor(
    'the survivor main',
    async () => {
      if (!survivor.running()) throw new Error(`the survivor ended too:\n${survivor.stderr()}`);
      return (await mainWindows(survivor)).length === 1;
    },
    { timeout: 60000 },
  );
  await h.waitFor('its tray icon', async () => (await ourTrayIcons()) === 1, { timeout: 60000 });
  hog.stop();
  // Afterwards: one instance, one window, one tray icon.
  const windows = new Set((await Promise.all(starts.map(mainWindows))).flat());
  assert.equal(windows.size, 1, `one main window among the five: ${[...windows]}`);
  assert.equal(await ourTrayIcons(), 1, 'one tray icon');
  assert.equal(starts.filter((s) => s.running()).length, 1);
  assert.equal(survivor.stderr().match(/^failed to .*$/m), null, survivor.stderr());
});

test('a start waits for a running one that is stopped and hands over once it goes on', { skip, timeout: 180000 }, async (t) => {
  const { app, home, mainId } = await runningHidden(t, 'single-stopped');
  const monitor = await activateCalls();
  t.after(() => monitor.stop());
  app.proc.kill('SIGSTOP');
  const second = await h.launchApp(home, { label: 'stopped-second', connect: false });
  t.after(() => second.stop());
  await h.waitFor('the second start to ask the running one', () => monitor.toFennick() >= 1, { timeout: 60000 });
  // The running one stays stopped longer than a single answer was once waited for (10 s): a bus
  // caller of its own that waits 15 s for it gets no answer, and the second start is still waiting.
  const ping = await new Promise((resolve) =>
    execFile(
      'dbus-send',
      ['--session', '--print-reply', '--reply-timeout=15000', '--dest=org.fennick.Fennick', '/', 'org.freedesktop.DBus.Peer.Ping'],
      { timeout: 60000 },
      (error, stdout, stderr) => resolve(error ? stderr : `answered: ${stdout}`),
    ),
  );
  assert.match(ping, /NoReply/, 'the stopped one answers no bus caller');
  assert.ok(second.running(), `the second start is still waiting:\n${second.stderr()}`);
  assert.equal(second.stderr(), '', 'the second start writes nothing while it waits');
  app.proc.kill('SIGCONT');
  await handedOver(second, app, mainId);
  assert.equal(await ourTrayIcons(), 1, 'one tray icon');
  assert.equal(monitor.toFennick(), 1, 'asked once');
});

test('a start gives up on a running one that stays stopped: one line, 101, no second instance', { skip, timeout: 240000 }, async (t) => {
  const { app, home, mainId } = await runningHidden(t, 'single-hung');
  app.proc.kill('SIGSTOP');
  const second = await h.launchApp(home, { label: 'hung-second', connect: false });
  t.after(() => second.stop());
  const exit = await h.within(INSTANCE_WAIT_MS + 60000, 'the second start to give up', second.exited);
  assert.deepEqual(exit, { code: 101, signal: null }, second.stderr());
  assert.equal(second.stderr(), GIVE_UP_LINE);
  assert.equal(await ourTrayIcons(), 1, 'one tray icon: the stopped one');
  // The running one goes on, and is the one a further start hands over to.
  app.proc.kill('SIGCONT');
  const third = await h.launchApp(home, { label: 'hung-third', connect: false });
  t.after(() => third.stop());
  await handedOver(third, app, mainId);
  assert.ok(app.running());
});
